// Drawing files and model images: byte order of model images, model types,
// the version-3 drafting-file reader and its load fix-ups, application-data
// record I/O, file names and new drawings, the drawing-management checks and
// the current-file record, and the model load road of the front ends.
//
// Defined in kernel/dwgfile/. Global state (process-wide, one load at a time):
//   DWIO        check_swap_flag / encode_mode of the reader and writer.
//   MDCVT       conversion switches of the front end's state reset.
//   MDINF2      the current drawing type "30".
//
// Byte order. A model image in memory is the little-endian image of the
// file: a file whose byte-order mark is set is copied as it is; a big-endian
// file is converted field by field by C_dwgswap. Every walk of the swapper
// is bounded by the area sizes it is given: a block or record length below 1
// (or running past its block or area) ends the walk of that block or area.
//
// View list (element 3002): its pairs are {view id, view header pointer};
// the id is four characters and stays as stored, the pointer is a 32-bit
// number and is byte-reversed (odd content words), so a big-endian file
// written by hand with character ids and big-endian pointers loads to the
// same image as its little-endian twin.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "cfrec.h"
#include "v2v3.h"

// ---- process-wide state -------------------------------------------------------

struct DWIO_BLOCK {
  int32_t check_swap_flag;  // 1 while the file being read is big-endian
  int32_t encode_mode;      // 1: the data area is stored word-reversed
};
VGK_API DWIO_BLOCK DWIO;


struct MDCVT_BLOCK {
  int32_t gt, sgt;         // the version-2 element being converted
  int32_t length, hptr;
  int32_t spc_symbol;
  int32_t ref_entity;      // placed parts converted
  int32_t model_ver;       // 0, 1 or 2: where the loaded image keeps its fixed elements
  int32_t v3_mdl_open;
  int32_t RC_Sect_Line;    // element 9450 is converted while set
  int32_t mdl3D_cvt_flag;  // elements 10000-10850 are converted while set
};
VGK_API MDCVT_BLOCK MDCVT;

struct MDINF2_BLOCK {
  int32_t mdlver;
  char dwgtyp[4];  // "30"
};
VGK_API MDINF2_BLOCK MDINF2;

// ---- byte order (dwgswap.cpp) ------------------------------------------------------

// dir 1 file to native, 2 native to file, over the current model: headers
// below hsize (MODEL.munint), data blocks below dsize (MODEL.mdatao), the
// free-header list from MODEL.mfree.
// Returns the number of words converted, or -1 when memory was missing
// (memory flag 4 raised): for a layer page the conversion went on; for the
// conversion's own state (two bits per data word) nothing was converted. A save converts back through SwapForWrite (dwgswap_int.h).
VGK_API int32_t C_dwgswap(int32_t dir, int32_t hsize, int32_t dsize);
VGK_API void C_dwgswap_s(int32_t n, void* buf);
VGK_API void C_dwgswap_l(int32_t n, void* buf);
VGK_API void C_dwgswap_r(int32_t n, void* buf);
// n data words of the current model from data word w (guarded writes).
VGK_API void C_dwgswap_s1(int32_t n, int32_t w);
VGK_API void C_dwgswap_l1(int32_t n, int32_t w);
VGK_API void C_dwgswap_r1(int32_t n, int32_t w);

// ---- model types (sgldbl.cpp) ----------------------------------------------------------

VGK_API int32_t C_sgldbl_chgmdtyp(int32_t type);
VGK_API int32_t C_sgldbl_qrymtype();
VGK_API int32_t C_sgldbl_qrysetmx();
VGK_API int32_t C_sgldbl_chkmdchg(int32_t type, int32_t* which);

// ---- reader and fix-ups (dwio.cpp) ---------------------------------------------------------

// Store kinds.
enum : int32_t { DWIO_FSYS_STORE = 0, DWIO_FSYS_OSFILE = 1, DWIO_FSYS_CLIENT = 2 };

// Statuses of the drafting-file reader C_dwio_miload (0 success).
enum DwioStatus : int32_t {
  DWIO_OK = 0,
  DWIO_NOT_FOUND = 1,           // the store has no such drawing; a plain file does not open
  DWIO_TOO_LARGE = 10,          // an area above the slot's limit, or refused by the version-2 size account
  DWIO_DAMAGED = 31,            // a short read (store status 31 too) or a failed word-order restore
  DWIO_NEEDS_NEWER_READER = 40, // a compatibility flag this reader cannot handle, or a refused model kind
  DWIO_NOT_VERSION3 = 50,       // the drawing type is not "30" (a version-2 drawing)
  DWIO_STORE_60 = 60,           // store status 60, passed on
  DWIO_STORE_65 = 65,           // store status 65, passed on
  DWIO_STORE_FAILED = 99,       // any other store failure, or an unknown store kind
  DWIO_TABLE_FULL = 100,        // the model table already holds 1000 models
  DWIO_NO_MEMORY = 200,         // no slot, an area could not grow, or a later load step ran out of memory
  DWIO_V2_INCONSISTENT = 300,   // the version-2 reader found the image inconsistent
};

VGK_API int32_t C_dwio_miload(int32_t fsys, int32_t type, const char* host, const char* vol, const char* group,
                              const char* user, const char* dwgid, int32_t* mno);
// The recorded drawing size of model m follows the headers and data words
// its load added since the header and data counters stood at `headers` and
// `data` (model m is current afterwards).
void dwio_size_follows(int32_t m, int64_t headers, int64_t data);
// The model kept for a reload of the same drawing (kernel/dwgfile/dwkeep.cpp).
// C_dwio_mark: model mno holds the drawing its last load read; remember its
// image. C_dwio_keep: before model mno closes, take its areas out when it
// is still the marked load (1) for the next load of the same unchanged
// drawing to take instead of reading the file. C_dwio_served after that
// load: 0 when it read the file, 1 when it took the kept areas and ended
// with the marked image, -1 when it took them and did not (the caller
// closes the model and loads again; the file is then read). C_dwio_drop
// frees kept areas that no load took; C_dwio_forget also clears the mark.
// C_dwio_keepstat: loads of the process served from kept areas, and served
// loads that did not end with the marked image (made again from the file).
VGK_API void C_dwio_mark(int32_t mno);
VGK_API int32_t C_dwio_keep(int32_t mno);
VGK_API int32_t C_dwio_served();
VGK_API void C_dwio_drop();
VGK_API void C_dwio_forget();
VGK_API void C_dwio_keepstat(int32_t* served_loads, int32_t* reread_loads);
VGK_API int32_t C_cvt_encmode(int32_t flg);
// id 0 save *area and replace it by a reversed copy, 1 restore, 2/4 reverse
// in place unless the area starts with the model header's prefix.
VGK_API int32_t C_cvt_encode(int32_t id, int32_t** area, int32_t len);
VGK_API int32_t C_cvt_vtmax(int32_t flag);
// The load's padding of note hp alone (C_cvt_vtmax(0) for one header), for a
// walk of the headers that does more than the padding.
VGK_API void vgk_cvt_vtmax_note(int32_t hp);

// ---- application data, verification, names, new drawings (dwioapl.cpp) ---------------------

VGK_API int32_t C_dwio_aplopen(int32_t fsys, int32_t ckind, int32_t acm, const char* host, const char* vol,
                               const char* group, const char* user, const char* dwg, int32_t id, int32_t len,
                               int32_t* hd);
VGK_API int32_t C_dwio_aplread(int32_t fsys, int32_t hd, int32_t* len, void* buf);
VGK_API int32_t C_dwio_aplwrite(int32_t fsys, int32_t hd, const void* buf, int32_t len);
VGK_API int32_t C_dwio_aplclose(int32_t fsys, int32_t hd, int32_t* len);
VGK_API int32_t C_dwio_crc_start();
VGK_API int32_t C_dwio_crc_end();
VGK_API int32_t C_dwio_crc_aplid(int32_t id, int32_t ckind);
VGK_API int32_t C_dwio_crc_write(int32_t which, int32_t len, const void* bytes);
VGK_API int32_t C_dwio_crc_read(int32_t fsys, const char* host, const char* vol, const char* group,
                                const char* user, const char* dwg);
VGK_API int32_t C_dwio_crc_osread(const char* host, const char* user, const char* dwg);
// dir 1: drawing name -> file name (fname, 1025 bytes); 2: file name in
// fname -> drawing name written into dwg (21 bytes).
VGK_API int32_t C_dwio_exosnm(int32_t dir, char* dwg, char* fname);
VGK_API int32_t CMPRS_cmprs_M_Expand(const uint8_t* image, int32_t length, int32_t sel, uint8_t** out,
                                     int32_t* outlen);
VGK_API int32_t CMPRS_cmprs_M_Query(const uint8_t* image, int32_t length, int32_t* kinds, int32_t* explen);
VGK_API int32_t C_dwio_mistart(int32_t fsys, int32_t type, const char* host, const char* vol, const char* group,
                               const char* user, const char* dwg, int32_t* mno);

// ---- drawing-management checks (drm.cpp; the current-file record is cfrec.h) -------------------

VGK_API int32_t C_drm_volchk(int32_t row);
VGK_API int32_t C_drm_dirchk(int32_t row, const char* group, const char* user);
VGK_API int32_t C_drm_dirchk_term();
VGK_API int32_t C_drm_chkprv1(int32_t flag, int32_t row, const char* group, const char* user);
VGK_API int32_t C_drm_chkprv1_term();
VGK_API int32_t C_drm_drmchk(int32_t opt, int32_t row, const char* group, const char* user, const char* dwg,
                             int32_t* flags, char* password);
VGK_API int32_t C_drm_drmflm(int32_t vchk, int32_t row, const char* group, const char* user);
VGK_API int32_t C_drm_drmfsp(int32_t kind, int32_t row, const char* group, const char* user);
VGK_API int32_t C_drm_getprv(int32_t row, const char* group, const char* user, int32_t* flags /* 12 */);
VGK_API int32_t C_drm_statpass(int32_t dir, int32_t* status, char* password /* 8 */, int32_t* time);
VGK_API int32_t C_drm_dcgethv(int32_t query, int32_t row, char* out1, char* out2);
VGK_API int32_t C_drm_drmgtm(int32_t vchk, int32_t row, const char* group, const char* user, const char* dwg,
                             int32_t* time6);
VGK_API int32_t C_drm_flclose(int32_t mno);

// ---- load road of the front ends (qddload.cpp) -------------------------------------------------

struct _kz_vg {
  int32_t overfile;
  char userid[9];
  char userpaswd[9];
  char vol[5];
  char group[5];
  char user[7];
  char dwg[1025];
  int32_t change_dwg_flag;
  char change_dwg[1025];
};
struct _kz_os {
  int32_t overfile;
  char userid[9];
  char userpaswd[9];
  char host[33];
  char path[1025];
  char dwg[1025];
  int32_t change_dwg_flag;
  char change_dwg[1025];
};
struct _kz_file {
  int32_t overfile;
  char path[1025];
  char dwg[1025];
  int32_t change_dwg_flag;
  char change_dwg[1025];
};
// One descriptor of any type; copies always have the full size of their type.
union _unidata {
  _kz_vg VGTypeData;
  _kz_os OSTypeData;
  _kz_file FILETypeData;
};
static_assert(sizeof(_kz_vg) == 2096 && offsetof(_kz_vg, change_dwg_flag) == 1064 &&
              offsetof(_kz_vg, change_dwg) == 1068);
static_assert(sizeof(_kz_os) == 3140 && offsetof(_kz_os, host) == 22 && offsetof(_kz_os, path) == 55 &&
              offsetof(_kz_os, dwg) == 1080 && offsetof(_kz_os, change_dwg_flag) == 2108);
static_assert(sizeof(_kz_file) == 3088 && offsetof(_kz_file, dwg) == 1029 &&
              offsetof(_kz_file, change_dwg_flag) == 2056 && offsetof(_kz_file, change_dwg) == 2060);
static_assert(sizeof(_unidata) == 3140);

// Filled by the converter of an entry: modeltype 201 or 202 marks a drafting
// file converted overlay member by overlay member (202: one member).
struct _kz_unimodel_status {
  int32_t modeltype;
  int32_t ov_islast;
  int32_t ov_number;
  int32_t ov_status;
  int32_t ov_prty;
  int32_t ov_color;
  int32_t ov_colorRGB[3];
  int32_t ov_sho;
  int32_t ov_plot;
  int32_t ov_protect;
};
static_assert(sizeof(_kz_unimodel_status) == 48);

// Status words (rcode) of the model load road KZ_QDDModel_CallModel and its
// checks (the batch front end's message table, kzbatch.h, gives their texts).
enum KzLoadStatus : int32_t {
  KZ_LOAD_OK = 1000,
  KZ_LOAD_BAD_SOURCE_TYPE = 1009,    // the source type is not 103, 104 or 105
  KZ_LOAD_NO_FILE_VOLUME = 1010,     // a file's volume is not in the volume table
  KZ_LOAD_NO_VOLUME = 1014,          // a store drawing's volume is unknown or its host cannot be reached
  KZ_LOAD_FAILED = 1015,             // the load itself failed
  KZ_LOAD_NOT_READABLE = 1018,       // not a drawing the kernel can read
  KZ_LOAD_BAD_ATTRIBUTE = 1019,      // the drawing's attribute character is not 1 to 4
  KZ_LOAD_NO_ATTRIBUTES = 1020,      // the attribute query failed
  KZ_LOAD_NO_PRIVILEGE = 1021,       // log-on, privilege volume or privilege check failed
  KZ_LOAD_BAD_NAME_LENGTH = 1041,    // the drawing name is empty or too long, or its folder is (KZ_OS_NAME_MAX)
  KZ_LOAD_BAD_USER = 1070,           // privilege check 182, or user id and password refused
  KZ_LOAD_BAD_PASSWORD = 1071,       // privilege check 183
  KZ_LOAD_NO_GROUP = 1072,           // privilege check 203
  KZ_LOAD_NO_USER = 1073,            // privilege check 206
};

// Status words (rcode) of the save road KZ_QDDModel_SaveModel and its
// checks; the checks answer KZ_SAVE_NEW or KZ_SAVE_REPLACES when the
// drawing may be saved.
enum KzSaveStatus : int32_t {
  KZ_SAVE_NEW = 1000,              // may be saved, a new drawing
  KZ_SAVE_BAD_TARGET_TYPE = 1009,  // the target type is not 103, 104 or 105
  KZ_SAVE_NO_TARGET_VOLUME = 1010, // the target volume is not in the volume table
  KZ_SAVE_FAILED = 1011,           // the save itself failed
  KZ_SAVE_NO_VOLUME = 1014,        // the volume is unknown or its host cannot be reached
  KZ_SAVE_NO_PRIVILEGE = 1021,     // log-on, privilege volume or privilege check failed
  KZ_SAVE_EXISTS = 1022,           // the drawing exists and overfile is 1
  KZ_SAVE_PROTECTED = 1023,        // the existing drawing is protected
  KZ_SAVE_ATTRIBUTE_2 = 1024,      // the existing drawing's attribute character is "2"
  KZ_SAVE_ATTRIBUTE_4 = 1025,      // the existing drawing's attribute character is "4"
  KZ_SAVE_NO_ATTRIBUTES = 1026,    // the attribute or drawing count query failed
  KZ_SAVE_NO_DIRECTORY = 1027,     // the group or user directory could not be made
  KZ_SAVE_DIRECTORY_FULL = 1028,   // the directory's drawing limit is reached
  KZ_SAVE_REPLACES = 1029,         // may be saved (saved), an existing drawing replaced
  KZ_SAVE_NO_SPACE = 1039,         // the save failed for lack of space
  KZ_SAVE_BAD_NAME = 1041,         // the target name is empty, too long or names a path
};

// Source types of a conversion file record.
enum KzSourceType : int32_t {
  KZ_SOURCE_STORE_MODEL = 103,  // a store drawing (descriptor _kz_vg)
  KZ_SOURCE_STORE = 104,        // a store drawing (descriptor _kz_vg)
  KZ_SOURCE_OSFILE = 105,       // an operating-system file (descriptor _kz_os)
};

// Model types of a conversion (status.modeltype).
enum KzModelType : int32_t {
  KZ_MODELTYPE_MAIN = 0,       // the main drawing
  KZ_MODELTYPE_OVERLAY = 202,  // a member of the main drawing's overlay
};

// Results of KZ_QDDModel_Call other than 1 (loaded) and the reader's statuses.
enum KzCallStatus : int32_t {
  KZ_CALL_LOADED = 1,
  KZ_CALL_NOT_FOUND = 2,      // the reader's DWIO_NOT_FOUND
  KZ_CALL_NO_VOLUME = 60,     // the volume has no host or fails its check
  KZ_CALL_NO_RASTER = 900,    // the drawing's raster images could not be read
  KZ_CALL_NO_RASTER_WORKFILE = 901,  // a raster image's work file could not be made or written
};

// One conversion of one drawing, as the front end hands it to a converter
// library (the field order of the interface, natural 64-bit layout).
struct _kz_convert_file {
  int32_t rcode;           // 1000 while nothing failed
  int32_t SourceFileType;  // 101 to 110
  void* SourceFile;        // heap copy of the source descriptor
  int32_t TargetFileType;
  void* TargetFile;
  _kz_unimodel_status status;
};
static_assert(offsetof(_kz_convert_file, SourceFile) == 8 && offsetof(_kz_convert_file, TargetFileType) == 16 &&
              offsetof(_kz_convert_file, TargetFile) == 24 && offsetof(_kz_convert_file, status) == 32 &&
              sizeof(_kz_convert_file) == 80);

// The longest name of an operating-system drawing file, its extension
// included, that a load takes (bytes of the code page): the data manager's
// record of the file holds no more (_idm_models_clear_file::modelname). Its
// folder, with the separator that ends it, holds at most SRVSTR_DIR_MAX
// bytes, as the store joins no longer one to a name. A longer name or
// folder is refused with KZ_LOAD_BAD_NAME_LENGTH before the store is asked
// anything: cut, it would name another file.
inline constexpr size_t KZ_OS_NAME_MAX = 40;

VGK_API int32_t KZ_QDDModel_CallModel(_kz_convert_file* cf);
// Whether the operating-system file `dwg` of folder `path` (as a load of
// them reads it) shows a fault of its own that no load gets past: 1 when its
// name or folder is longer than the store holds (*rcode, when given,
// KZ_LOAD_BAD_NAME_LENGTH; nothing else is looked at), or it is missing,
// not a plain file, not readable or empty, or holds no drawing record (the
// store's attribute query refuses it: *rcode is then the load's status word
// for it, KZ_LOAD_NOT_READABLE or KZ_LOAD_NO_ATTRIBUTES, else 0); 0
// otherwise (also when only the load can tell).
VGK_API int32_t KZ_QDDModel_FileFault(const char* path, const char* dwg, int32_t* rcode);
// The status of KZ_QDDModel_Call in the latest KZ_QDDModel_CallModel that
// failed with KZ_LOAD_FAILED: a reader status (DwioStatus) or a
// KzCallStatus; 0 when the latest call did not get that far or loaded.
VGK_API int32_t KZ_QDDModel_CallStatus(void);
void vgk_qdd_set_call_status(int32_t status);
VGK_API int32_t KZ_ImportToUM(_kz_convert_file* cf);
VGK_API int32_t KZ_QDDModel_Check_VGModel(_kz_vg* vg);
VGK_API int32_t KZ_QDDModel_Check_OSModel(_kz_os* os);
VGK_API int32_t KZ_QDDModel_Call(int32_t row, const char* group, const char* user, const char* dwg);

// The drafting-file writer: model mno written to a drawing store (kind 0)
// or a client store (kind 2), inline or with its areas as compressed
// records (compressed 1). 1 written, 120 no space, 0 failed; a failure
// never replaces the drawing inside a write session.
VGK_API int32_t KZ_QDDModel_Save2(int32_t kind, int32_t compressed, int32_t mno, const char* host, const char* vol,
                                  const char* group, const char* user, const char* name);
// The save road of the batch front end (model 1): adapted, checked, written.
// 1 saved (rcode 1029 when a drawing was replaced), 0 refused with rcode.
VGK_API int32_t KZ_ExportFromUM(_kz_convert_file* cf);
VGK_API int32_t KZ_QDDModel_SaveModel(_kz_convert_file* cf);
VGK_API int32_t KZ_UMtoQDD_main(_kz_convert_file* cf);
// Model 1 saved on volume row `row`: 1 saved (dwg returned blank-padded to
// 20 characters), 120 no space, 0 failed.
VGK_API int32_t KZ_QDDModel_Save(int32_t row, const char* group, const char* user, char* dwg);
VGK_API int32_t KZ_QDDModel_Save_isexist(int32_t flags, int32_t row, const char* group, const char* user,
                                         const char* name);
// The save checks of a store drawing and of an operating-system file.
VGK_API int32_t KZ_QDDModel_SaveCheck_VG(_kz_vg* vg);
VGK_API int32_t KZ_QDDModel_SaveCheck_OS(_kz_os* os);
// After a failed save inside the store's write session: the session's
// temporary file is deleted, so its end commits nothing.
VGK_API void dwgfile_discard_session(int32_t kind);
// 1 when the current model's areas pass the checks the reader makes on the
// areas of a file (whole headers; every used header's blocks, owner and
// chain neighbours inside the areas; the directory lists' element pointers
// inside the header area), else 0: a model saved in another state is
// refused as damaged when it is loaded again.
VGK_API int32_t dwgfile_model_loadable(void);
// What is wrong with the areas of a drawing or model, as the reader judges
// them (0 sound); dwgfile_damage_words names it ("" for 0).
enum DwioDamage : int32_t {
  DWIO_SOUND = 0,
  DWIO_PARTIAL_HEADERS = 1,   // the header area is not whole headers of 12 words
  DWIO_AREAS_PAST_TOTAL = 2,  // the areas run past the total length the preamble gives
  DWIO_POINTER_OUTSIDE = 3,   // a used header names a block, owner or neighbour outside the areas
  DWIO_BLOCK_PAST_AREA = 4,   // a block a used header names is shorter than its prefix or ends past the data area
  DWIO_LIST_OUTSIDE = 5,      // a directory list names an element outside the header area
  DWIO_FREE_WORD = 6,         // the free-header word names no header of the area (read as the empty list)
  DWIO_AREA_RECORD_MISSING = 7,  // an area size word of 1 names an application-data record the drawing lacks
};
VGK_API const char* dwgfile_damage_words(int32_t damage);
// The damage of the current model's areas (as dwgfile_model_loadable, with
// its cause): 0 when the reader would take them.
VGK_API int32_t dwgfile_model_damage(void);
// What the last C_dwio_miload found in the file's areas: the damage it
// refused the drawing for, or read it with (DWIO_FREE_WORD, the list
// dropped; in the as-read mode any); *free_word the free-header word as the
// file holds it.
VGK_API int32_t dwgfile_last_damage(int32_t* free_word);
// The as-read mode of the reader (1 on, 0 off), for the integrity test: a
// drawing whose areas the reader refuses (dwgfile_last_damage) is read as
// the file holds it, free-header word included, and none of the load steps
// that follow pointers (the model repair, texts, cells, plot values and the
// conversions) runs on it; such a model is only to be tested, repaired and,
// once dwgfile_model_loadable, saved. A drawing that is cut short, or
// whose record or sizes cannot be read, is refused as ever.
VGK_API void dwgfile_load_as_read(int32_t on);
// Runs on model m, read in the as-read mode and since mended so that it
// passes the reader's checks (free-header word included), the load steps
// the as-read mode left out, as a load of the mended file would: 0, or
// DWIO_DAMAGED when the model still fails the checks (nothing is run), or
// the status of a failing step. Model m is current afterwards on success.
VGK_API int32_t dwgfile_finish_as_read(int32_t m);
// Begins the store's write session of a save (flags: 2 compressed, +1
// raster images). Returns 1.
VGK_API int32_t KZ_QDDModel_Save_dwgbgn(int32_t mno, int32_t compressed);
// Writes the raster records of a saved model and records its sizes: 1, or
// 0 when a raster record failed.
VGK_API int32_t KZ_QDDModel_Save_apldata(int32_t kind, int32_t mno, int32_t flags, int32_t row, const char* host,
                                         const char* vol, const char* group, const char* user, const char* name);
// Copies title, logs, security and plot values of the current model to the
// model with id 9000.
VGK_API int32_t KZ_QDDModel_Save_drmcm();
