// The watcher and judge hooks through which a front end follows the data
// manager's operations on lists of drawings.
//
// Reads and writes myWatcher and myJudge (kernel/datamgr/datamgr_globals.cpp).
#include "idmutil.h"

int32_t IDM_idm_process_appoint_watcher(IDM_WATCHER fn) {
  myWatcher = fn;
  return 1;
}

int32_t IDM_idm_process_release_watcher(void) {
  myWatcher = nullptr;
  return 1;
}

int32_t IDM_idm_process_appoint_judge(IDM_JUDGE fn) {
  myJudge = fn;
  return 1;
}

int32_t IDM_idm_process_release_judge(void) {
  myJudge = nullptr;
  return 1;
}

int32_t IDM_idm_process_watcher(void* Model) { return myWatcher ? myWatcher(Model) : 0; }

int32_t IDM_idm_process_judge(_idm_modelx* Modelx1, _idm_modelx_clear_file* Modelxc1, _idm_modelx* Modelx2,
                              _idm_modelx_clear_file* Modelxc2, _idm_error* Rcodes) {
  return myJudge ? myJudge(Modelx1, Modelxc1, Modelx2, Modelxc2, Rcodes) : 0;
}
