// Fuzz target of the model integrity test and its repair on a loaded
// drawing, as vgmdltst --repair drives them: the input (all but its last
// byte, see fuzz_env.h: the machine's code page) is written as a plain file
// into the process's VG_HOME, in which the local store server is registered
// once, and loaded through QDIMPORT_OpenDraftFile; then
//   the test of each level alone (C_dump_tcommand, levels 1 to 6: the whole
//   test stops at the first level that finds something, and the later
//   levels would never see a damaged model) with its report going to
//   /dev/null,
//   every repair option of level 6 in repair mode, in the driver's order,
//   the header and data rebuild (C_test_rcommand),
//   the test of each level alone again,
//   the view walk of the repaired model (every segment and polyline), and
//   QDIMPORT_CloseDraftFile.
// A drawing whose areas the import refuses is then read as the file holds
// it (the reader's as-read mode, as vgmdltst reads it) and tested,
// repaired and tested again the same way; no view walk follows on it.
// The test only reads the model through its bounds-checked accessors, the
// repairs write it: both must stay inside the model's areas whatever the
// drawing holds. Besides the sanitizers' findings, the close must leave no
// model slot in use and the repaired model must keep its areas inside its
// slot.
#include "dwgfile.h"
#include "elmstore.h"
#include "integrity_blocks.h"
#include "mltmi.h"
#include "qdimport.h"

#include "fuzz_env.h"
#include "view_walk.h"

#include <sys/stat.h>

#include <string>

using vgfuzz::fuzz_check;

namespace {

const std::string& files() {
  static const std::string dir = vgfuzz::home() + "/files";
  return dir;
}

FILE* report() {
  static FILE* const f = std::fopen("/dev/null", "w");
  return f;
}

// The test of each level alone, each with the counter at 0.
void test_each_level() {
  FILE* out = report();
  C_com_filehdl(1, &out);
  for (int32_t level = 1; level <= 6; ++level) {
    int32_t zero = 0;
    C_com_errnum(1, &zero);
    VGDUMP.cmd.address = level;
    C_dump_tcommand();
  }
}

void repair_all() {
  for (VgkRepairOption option : vgk_repair_options) {
    int32_t n = 0;
    option(2, &n);
  }
  C_test_rcommand();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir(files().c_str(), 0700);
  if (report() == nullptr) {
    std::fprintf(stderr, "fuzz: cannot open /dev/null\n");
    std::exit(1);
  }
  vgfuzz::register_store_server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (4u << 20)) return 0;
  vgfuzz::set_code_page(data[size - 1]);
  const std::string path = files() + "/F.VGD";
  if (!vgfuzz::write_input(path, data, size - 1)) return 0;

  const int32_t slots = MD.mdcnt;
  int32_t mno = 0, count = 0, rcode = 0, status = 0;
  const bool opened = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, nullptr) == 1 && vgk_model_valid(MD.cmno);
  if (!opened && QDIMPORT_GetLoadFailure(&rcode, &status) == 1 && status == DWIO_DAMAGED &&
      dwgfile_last_damage(nullptr) != DWIO_SOUND) {
    dwgfile_load_as_read(1);
    int32_t m = 0;
    const int32_t st = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m);
    dwgfile_load_as_read(0);
    fuzz_check((st == DWIO_OK) == (m != 0), "an as-read load's model number and status disagree");
    if (m != 0) {
      C_mltmi_miactv(m);
      test_each_level();
      repair_all();
      test_each_level();
      C_mltmi_micrnt(m);
      fuzz_check(MODEL.mdatao >= 1 && MODEL.mdatao - 1 <= MODEL.mdasiz, "data area beyond its slot after the repair");
      (void)dwgfile_model_damage();
      C_mltmi_miclos(m);
    }
  }
  if (opened) {
    const int32_t m = MD.cmno;
    test_each_level();
    repair_all();
    test_each_level();
    C_mltmi_micrnt(m);
    fuzz_check(MODEL.munint >= 1 && MODEL.munint - 1 <= MODEL.mhasiz, "header area beyond its slot after the repair");
    fuzz_check(MODEL.mdatao >= 1 && MODEL.mdatao - 1 <= MODEL.mdasiz, "data area beyond its slot after the repair");
    fuzz_check(vgsupport::walk_views(/*polylines=*/true) >= 0, "polyline without points after the repair");
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  fuzz_check(MD.mdcnt == slots, "a model slot is left in use after the close");
  return 0;
}
