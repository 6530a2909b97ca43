// Global blocks of the configuration layer: system files, drive and
// file-settings blocks, the start-up error queue, the data manager's
// configuration values and the settings-store names. Each is trivially
// constructible and holds its initial values at load.
#include "cfgblocks.h"
#include "cfgstate.h"
#include "cfinfo.h"
#include "regset.h"
#include "sysfiles.h"
#include "sysvol.h"

// Lines of the system files read so far; filled by CFU_init_ReadFileData,
// once per file for the life of the process.
CFU_ESYSDT_BLOCK CFU_ESYSDT = {.ReadFile = {}, .ReadFileNum = 0};

// Search cursor of CFU_init1_GetKeywordData and the splitter state of
// my_strtok; reset by every first search and every new text.
CFU_SEARCH_BLOCK CFU_SEARCH = {.cursor = 0, .tok_text = {}, .tok_pos = 0, .tok_done = 0};

// Volumes added by the volume-table construction; construction runs only
// while it is 0.
int32_t CFU_VVCOUNT = 0;

// Volume number of the system volume; set by the start-up after the data
// manager has started, read by the front end's drive-setting handlers.
DRVCM_BLOCK DRVCM = {.sysdrv = 0};

// File settings; written by the front end's key handlers (PRPRPRPR, KJFNT,
// VGCHAR1, VGGTLFNT, VGGAIJI) at start-up.
VGFILE_BLOCK VGFILE = {
    .vggaiji_fnt = 0,
    .prprprpr_prp = 0,
    .logon_prpr = 0,
    .vgchar1_tbl = 0,
    .vggeotol_fnt = 0,
    .vgchcmp_tbl = 0,
    .wrkdrv = 0,
    .sympth_vol = 0,
    .flsys = 0,
    .impdwg = 0,
    .kjfnt_type = {},
    .kjfnt = {},
    .sympth_pth = {},
};

// Start-up error queue; C_chkset_Error_Put appends, a stopping entry
// empties and stops it; C_chkset_Error_Clear resets it.
CHKSET_ERR_BLOCK CHKSET_ERR = {.entry = {}, .count = 0, .stopped = 0};

// Data manager configuration; set by the key tables IDMVGFL and IDMVGRAPH,
// IDMINI_idm_dtrtype, IDMINI_idm_dfmodule and the "VGOSRP.TBL" reader at
// start-up, and by the system volume's number. Texts blank-padded.
IDMINI_CFINFO_BLOCK IDMINI_CFINFO = {
    .cf_drwsys = 1,
    .cf_impdwg = 1,
    .cf_ovlexp = 0,
    .cf_verify = 0,
    .cf_sysvol = 0,
    .cf_wrkvol = 0,
    .cf_symvol = 0,
    .cf_vol = 0,
    .cf_vol_os = 0,
    .cf_ext = "    ",
    .cf_grp = "    ",
    .cf_sgp = "      ",
    .cf_dtrtyp = "  ",
    .cf_dfh = "                                ",
    .cf_dfp = "                                ",
    .cf_sympth_h = "                                ",
    .cf_sympth_p = {},  // empty: reads as blank until first set
    .cf_dir = {},
    .cf_rpatbl = {},
    .cf_dwgnam = {},
};

// List and display values; set by the IDMVGRAPH handlers.
IDMINI_MMINFO_BLOCK IDMINI_MMINFO = {
    .mm_sort = 21,
    .mm_start = 1,
    .mm_end = 20,
    .mm_date = 1,
    .mm_shotxt = 0,
    .mm_prvlst = 0,
    .mm_usrlst = 0,
    .mm_prview = 0,
    .mm_layout = 0,
    .mm_mngque = 1,
    .mm_rcssr = {},
};

// Texts saved by the DRWVOL and DRWHST handlers.
IDMINI_BUFFER_BLOCK IDMINI_BUFFER = {.save_drwvol = {}, .save_drwhst = {}};

// Settings-store names: the suite (set by the store client before its
// look-ups), the module, and the triple of the older family.
char szEnvSuite[REGIST_NAME_SIZE] = {};
char szEnvModuleQM[REGIST_NAME_SIZE] = {};
char szEnvCompany[REGIST_TRIPLE_SIZE] = {};
char szEnvProduct[REGIST_TRIPLE_SIZE] = {};
char szEnvVersion[REGIST_TRIPLE_SIZE] = {};
