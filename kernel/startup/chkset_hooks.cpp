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

int32_t vgk_chkset_convert(const esys_db* table, int32_t count, int32_t code) {
  for (int32_t k = 0; k < count; ++k)
    if (table[k].Convert_flag == 1 && table[k].Call_back != nullptr) (void)table[k].Call_back(code, chkset_module_value);
  return 0;
}

int32_t C_chkset_Convert(void) { return vgk_chkset_convert(KZ_ESYSDB_VGRAPH, 1, 2); }
int32_t C_chkset_ReConvert(void) { return vgk_chkset_convert(KZ_ESYSDB_VGRAPH, 1, 3); }

int32_t C_chkset_ReReadSysFile(void) { return CFU_init_ReInitSystemFile(CFU_FILE_VGRAPH, KZ_ESYSDB_VGRAPH, 1); }
