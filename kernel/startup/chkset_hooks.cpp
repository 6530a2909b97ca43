// The front end's system-file key handlers of the kernel library: the
// initial read of a system file through its key table, the convert and
// re-convert passes over the main system file's handlers and its re-read.
//
// Reads the key tables KZ_ESYSDB_VGRAPH, KZ_ESYSDB_VGFILE, KZ_ESYSDB_VGHC;
// writes only what their handlers write. Stateless apart from the value
// block handed to the convert handlers.
#include "placeholders.h"
#include "sysfiles.h"

int32_t C_chkset_InitSysFileMain(int32_t type) {
  switch (type) {
    case CFU_FILE_VGFILE:
      (void)CFU_init_InitSystemFile(type, KZ_ESYSDB_VGFILE, 5);
      break;
    case CFU_FILE_VGRAPH:
      (void)CFU_init_InitSystemFile(type, KZ_ESYSDB_VGRAPH, 1);
      break;
    case CFU_FILE_VGHC:
      (void)CFU_init_InitSystemFile(type, KZ_ESYSDB_VGHC, 1);
      break;
    default:
      break;
  }
  return 0;
}

// Value block handed to the convert handlers.
static esys_values chkset_module_value;

static int32_t chkset_convert(int32_t code) {
  for (const esys_db& e : KZ_ESYSDB_VGRAPH)
    if (e.Convert_flag == 1 && e.Call_back != nullptr) (void)e.Call_back(code, chkset_module_value);
  return 0;
}

int32_t C_chkset_Convert(void) { return chkset_convert(2); }
int32_t C_chkset_ReConvert(void) { return chkset_convert(3); }

int32_t C_chkset_ReReadSysFile(void) { return CFU_init_ReInitSystemFile(CFU_FILE_VGRAPH, KZ_ESYSDB_VGRAPH, 1); }
