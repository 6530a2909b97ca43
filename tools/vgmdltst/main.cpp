// vgmdltst: runs the kernel's model integrity test on a drafting file.
//
//   vgmdltst [--level N] [--errlev N] [--repair] DRAWING
//
// The file is loaded as the import loads it (through the local drawing store,
// which must be registered, see scripts/run.sh); its own model is tested at
// level N (0, the default, runs every level) with the report on standard
// output and the error counter at 0. Exit status: 0 for "TEST COMPLETE --
// MODEL OK", 1 when the test found something, 2 for a bad command line or a
// drawing that cannot be loaded (message on standard error).
//
// --repair: the test, then every repair option of level 6 in repair mode in
// the driver's order, the header and data rebuild, and the test again; both
// reports are printed and the exit status is the second test's. The
// repaired model is not saved (saving a model is not built), so the file is
// never changed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "com/combase.h"
#include "integrity_blocks.h"
#include "mltmi.h"
#include "qdimport.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vgmdltst [--level N] [--errlev N] [--repair] DRAWING\n");
  return 2;
}

bool number(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < lo || v > hi) return false;
  *out = int32_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t level = 0, errlev = 0;
  bool repair = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
      if (!number(argv[++i], 0, 6, &level)) return usage();
    } else if (std::strcmp(argv[i], "--errlev") == 0 && i + 1 < argc) {
      if (!number(argv[++i], INT32_MIN, INT32_MAX, &errlev)) return usage();
    } else if (std::strcmp(argv[i], "--repair") == 0) {
      repair = true;
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (!file) return usage();
  if (CoInitialize(nullptr) != S_OK) {
    std::fprintf(stderr, "vgmdltst: COM cannot be initialised\n");
    return 2;
  }
  std::string path = file;
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  int32_t mno = 0, count = 0;
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, nullptr) != 1 || MD.cmno == 0) {
    std::fprintf(stderr, "vgmdltst: cannot load %s\n", file);
    QDIMPORT_CloseDraftFile(mno);
    CoUninitialize();
    return 2;
  }
  FILE* out = stdout;
  C_com_filehdl(1, &out);
  VGDUMP.errlev = errlev;
  auto test = [level] {
    int32_t zero = 0, found = 0;
    C_com_errnum(1, &zero);
    VGDUMP.cmd.address = level;
    C_dump_tcommand();
    C_com_errnum(2, &found);
    return found;
  };
  int32_t found = test();
  if (repair) {
    typedef void (*Option)(int32_t, int32_t*);
    const Option options[] = {
        C_test_ditto_count_recover, C_test_parent_vw_ptr_recover, C_test_set_list_recover,
        C_test_text_ls_recover, C_test_text_ls_box_recover, C_test_bad_set_data_fix, C_test_bad_pat_data_fix,
        C_test_text_char_fix, C_test_overlay_dup_member, C_test_spline_chain_fix, C_test_user_sets_fix,
        C_test_circle_angle_fix, C_test_dimtxt_box_bit_fix, C_test_no_mem_set_list_fix, C_test_para_bit_fix,
        C_test_subgt_3_fix, C_test_attribute_list_fix, C_test_rc_plot_data2_recover, C_test_spline_point_recover,
        C_test_no_show_line_recover, C_test_circle_bk_line_recover, C_test_text_19word_space_recover,
        C_test_bad_setnum_recover, C_test_view_matrix_check,
    };
    std::printf("REPAIR\n");
    for (Option option : options) {
      int32_t n = 0;
      option(2, &n);
    }
    C_test_rcommand();
    std::printf("TEST AFTER REPAIR\n");
    found = test();
  }
  std::fflush(stdout);
  QDIMPORT_CloseDraftFile(mno);
  CoUninitialize();
  return found == 0 ? 0 : 1;
}
