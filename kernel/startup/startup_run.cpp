// The kernel start-up as the import runs it, once per process: a start-up
// that a fault cut short (memory that ran out, or an exception) is not done,
// and nothing of it is kept half built, so that the next open runs the whole
// start-up afresh, as a fresh process would; so does the next run after one
// that the machine kept from reading a file of the system's own.
//
// The steps that run only while their table is empty get their tables
// emptied again: the system-file store, the volume table (with its count of
// volumes added), the stroke table; and the start-up's error queue is
// cleared. The other steps set values that a new run sets again, and a font
// slot already loaded is found loaded.
//
// Reads and lowers for the run, then raises again, the memory-full flag
// (SUBCORE); writes CFU_ESYSDT, CFU_SEARCH, the volume table, CFU_VVCOUNT,
// STRKCACHE and CHKSET_ERR when a run is cut short.
#include "kzinit.h"
#include "nls_strk.h"
#include "subcore.h"
#include "sysfiles.h"
#include "sysvol.h"
#include "vvtbl.h"

namespace {

// Empties what a start-up cut short had built. Nothing here throws.
void forget_startup() {
  vgk_sysfiles_forget();
  IDM_idm_vvtbl_vvinit();
  CFU_VVCOUNT = 0;
  vgk_strk_forget();
  // The tolerance font it read goes too: read again by the next start-up,
  // and never left behind by a module unloaded after a start-up cut short.
  C_subcore_free(STRK.GeoFont);
  STRK.GeoFont = nullptr;
  C_chkset_Error_Clear();
}

}  // namespace

int32_t vgk_startup_run(_kz_convert* request) {
  // One that the machine kept from reading a file of the system's own ran
  // to its end without what it could not read: it starts afresh.
  if (vgk_startup_machine_fault() == 1) forget_startup();
  // Memory that runs out shows in the memory-full flag, which stays raised:
  // it is lowered for the run and raised again when it was up before.
  const bool full_before = C_subcore_msgflg(5) == 1;
  (void)C_subcore_msgflg(9);
  bool ran_out = false;
  try {
    (void)KZ_Init_SysFile(request);
    ran_out = C_subcore_msgflg(5) == 1;
  } catch (...) {
    forget_startup();
    if (full_before) (void)C_subcore_msgflg(4);
    throw;
  }
  if (ran_out) forget_startup();
  if (full_before) (void)C_subcore_msgflg(4);
  return ran_out ? 0 : 1;
}
