// Stand-ins of the file-access tests (road_fakes.h).
#include "road_fakes.h"

#include "dwgfile.h"
#include "kzinit.h"
#include "units.h"

#include <cstdio>

namespace roadfake {
State& state() {
  static State s;
  return s;
}
}  // namespace roadfake

using roadfake::state;

extern "C" {

int32_t QDIMPORT_creat_vgraph(void) { return ++state().creat_calls, 1; }
int32_t QDIMPORT_delete_vgraph(void) { return ++state().delete_calls, 0; }
int32_t QDIMPORT_make_stroktab(void) { return state().make_stroktab_result; }
int32_t QDIMPORT_delete_stroktab(void) { return ++state().stroktab_deletes, 0; }
// No other import holds the import mutex here.
int32_t QDIMPORT_GetMutexFailure(char* holder, int32_t size) {
  if (holder != nullptr && size > 0) holder[0] = '\0';
  return 0;
}
void vgk_qdimport_forget_prep_failures(void) {}
// The drawings are in memory: no file shows a fault of its own.
int32_t KZ_QDDModel_FileFault(const char*, const char*, int32_t* rcode) {
  if (rcode != nullptr) *rcode = 0;
  return 0;
}
// The work folder of the start-up stand-ins (the lists' release deletes the
// work files there).
void vgk_workfile_path(const char* name, char* out) {
  if (out != nullptr) std::snprintf(out, QDVGRAPH_WORK_PATH, "c:\\vgimport_temp\\road\\%s", name ? name : "");
}

int32_t KZ_Init_SysFile(_kz_convert* request) {
  ++state().sysfile_calls;
  if (request->ImportType == 103) request->rcode = 1000;
  return 1;
}

int32_t vgk_startup_machine_fault(void) { return 0; }

int32_t KZ_Init_StartVGServer(_kz_convert* request) {
  ++state().server_calls;
  request->rcode = state().start_server_result == 1 ? 1000 : 1013;
  return state().start_server_result;
}

int32_t KZ_QDDModel_CallModel(_kz_convert_file* cf) {
  const auto* os = static_cast<const _kz_os*>(cf->SourceFile);
  if (cf->SourceFileType != 105 || os == nullptr) {
    cf->rcode = 1009;
    return 0;
  }
  state().loads.push_back(std::string(os->path) + "|" + os->dwg);
  state().userid = os->userid;
  state().password = os->userpaswd;
  const auto it = state().files.find(os->dwg);
  if (it == state().files.end()) {
    cf->rcode = 1020;
    return 0;
  }
  if (roadfix::build_model(it->second) == 0) {
    cf->rcode = 1015;
    return 0;
  }
  UNITS.upi = 25.4;
  cf->rcode = 1000;
  return 1;
}

}  // extern "C"
