// The model integrity test: its exported settings blocks, the shared
// registers of the report, the bounds-checked model accessors, the shared
// checks, the test levels and the element checkers (kernel/integrity/).
//
// The test reads the current model only through the C_dump_ accessors, which
// check every position against the model's counters (munint, mdatao): a bad
// pointer reads as 0 and is never followed past the areas. It writes nothing
// but the header `work` words (level 2's visit marks) unless a caller uses
// the put and move accessors.
//
// Report: the caller opens a text stream, registers it (C_com_filehdl 1),
// sets the error counter (C_com_errnum 1), sets VGDUMP.cmd.address (0 all
// levels, 1..6 one level) and calls C_dump_tcommand. Each finding is one to
// three fixed lines ("ERR(%4ld) ..."); the last line is "TEST COMPLETE --
// MODEL OK" or "TEST TERMINATED -- %ld ERRORS FOUND".
#pragma once
#include <cstdio>

#include "vgk_types.h"

struct VGDUMP_CMD {
  int32_t command, area, cast, from, to, address;  // address: the test level
  int32_t i_value;
  double r_value;
  int32_t bit;
};
struct VGDUMP_ERR {
  int32_t l_num, r_num;   // numbers of the long / real value set last
  int32_t l_val[100];     // long value n is l_val[n-1]
  double r_val[100];      // real value n is r_val[n-1]
};
struct VGDUMP_BLOCK {
  VGDUMP_CMD cmd;
  VGDUMP_ERR err;
  int32_t errlev;  // 1: grading repair options report what they only check
};
VGK_API VGDUMP_BLOCK VGDUMP;

struct MDLTST_BLOCK {  // model test settings (set by KZ_InitUM)
  int32_t option[50];
  int32_t model_type;
  int32_t mdltst;  // non-zero: later report lines indented by 25 blanks
  double txtht, txvspc;
};
VGK_API MDLTST_BLOCK MDLTST;

// ---- driver and report (report.cpp) -------------------------------------------
VGK_API void C_dump_tcommand();
VGK_API void C_com_filehdl(int32_t iopt, FILE** value);
VGK_API void C_com_errnum(int32_t iopt, int32_t* value);
VGK_API void C_com_noerr(int32_t iopt, int32_t* value);
VGK_API void C_com_errno(int32_t iopt, int32_t num, int32_t* value);
VGK_API void C_com_chkvalue(int32_t iopt, double* value);
VGK_API void C_dump_errset(int32_t iopt, int32_t no, int32_t l_value, double r_value);
VGK_API void C_dump_printerr(int32_t error);
VGK_API void C_dump_st_printspace(FILE* file_hdl);

// ---- accessors and shared checks (access.cpp) ---------------------------------
VGK_API int32_t C_dump_ivmih2(int32_t ptr);
VGK_API int32_t C_dump_ivmid2(int32_t ptr);
VGK_API int32_t C_dump_ivmih4(int32_t ptr);
VGK_API int32_t C_dump_ivmid4(int32_t ptr);
VGK_API void C_dump_gvmih2(int16_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_gvmid2(int16_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_gvmih4(int32_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_gvmid4(int32_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_pvmih2(const int16_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_pvmid2(const int16_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_pvmih4(const int32_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_pvmid4(const int32_t* data, int32_t ptr, int32_t len);
VGK_API void C_dump_mvmih2(int32_t ptr1, int32_t ptr2, int32_t len);
VGK_API void C_dump_mvmid2(int32_t ptr1, int32_t ptr2, int32_t len);
VGK_API void C_dump_mvmih4(int32_t ptr1, int32_t ptr2, int32_t len);
VGK_API void C_dump_mvmid4(int32_t ptr1, int32_t ptr2, int32_t len);
VGK_API int32_t C_dump_st_chklen(int32_t len);
VGK_API int32_t C_dump_st_chkhptr(int32_t ptr);
VGK_API int32_t C_dump_st_chkdptr(int32_t ptr);
VGK_API int32_t C_dump_ptrchk(int32_t iopt, int32_t ptr);
VGK_API void C_dump_chkhdta0(int32_t mask, int32_t elmptr);
VGK_API void C_dump_chkhdta(int32_t mask, int32_t elmptr);
VGK_API void C_dump_chkhtod(int32_t mask, int32_t elmptr);
VGK_API void C_dump_chkrdata(int32_t iopt, int32_t elmptr, int32_t data_ptr);
VGK_API int32_t C_dump_chkdvl(double val);
VGK_API void C_dump_chktrvsl(int32_t iopt, int32_t elmptr, int32_t data_ptr, int32_t vdsp_h_ptr);
VGK_API void C_dump_chkaread(int32_t elmptr, int32_t data_ptr);

// ---- levels (levels.cpp, checkers.cpp) ----------------------------------------
VGK_API int32_t C_dump_test_level_1();
VGK_API int32_t C_dump_test_level_2(int32_t iopt);
VGK_API int32_t C_dump_chkdtoh();
VGK_API void C_dump_st_elmchain(int32_t curptr, int32_t* number);
VGK_API int32_t C_dump_test_level_3(int32_t level);
// ---- level 6: repair options (repair.cpp, structural.cpp) ------------------------
// Each option: opt 1 checks, 2 checks and repairs; *number gets its count.
VGK_API int32_t C_dump_test_level_4();
VGK_API void C_test_ditto_count_recover(int32_t opt, int32_t* number);
VGK_API void C_test_parent_vw_ptr_recover(int32_t opt, int32_t* number);
VGK_API void C_test_set_list_recover(int32_t opt, int32_t* number);
VGK_API void C_test_text_ls_recover(int32_t opt, int32_t* number);
VGK_API void C_test_text_ls_box_recover(int32_t opt, int32_t* number);
VGK_API void C_test_bad_set_data_fix(int32_t opt, int32_t* number);
VGK_API void C_test_bad_pat_data_fix(int32_t opt, int32_t* number);
VGK_API void C_test_text_char_fix(int32_t opt, int32_t* number);
VGK_API void C_test_overlay_dup_member(int32_t opt, int32_t* number);
VGK_API void C_test_spline_chain_fix(int32_t opt, int32_t* number);
VGK_API void C_test_user_sets_fix(int32_t opt, int32_t* number);
VGK_API void C_test_circle_angle_fix(int32_t opt, int32_t* number);
VGK_API void C_test_dimtxt_box_bit_fix(int32_t opt, int32_t* number);
VGK_API void C_test_no_mem_set_list_fix(int32_t opt, int32_t* number);
VGK_API void C_test_para_bit_fix(int32_t opt, int32_t* number);
VGK_API void C_test_subgt_3_fix(int32_t opt, int32_t* number);
VGK_API void C_test_attribute_list_fix(int32_t opt, int32_t* number);
VGK_API void C_test_rc_plot_data2_recover(int32_t opt, int32_t* number);
VGK_API void C_test_spline_point_recover(int32_t opt, int32_t* number);
VGK_API void C_test_no_show_line_recover(int32_t opt, int32_t* number);
VGK_API void C_test_circle_bk_line_recover(int32_t opt, int32_t* number);
VGK_API void C_test_text_19word_space_recover(int32_t opt, int32_t* number);
VGK_API void C_test_bad_setnum_recover(int32_t opt, int32_t* number);
VGK_API void C_test_view_matrix_check(int32_t opt, int32_t* number);
VGK_API void C_fix_spline_chain(int32_t view_header_ptr, int32_t view_header_dptr, int32_t opt, int32_t* number);
// The 24 options above in the driver's order: level 6 runs them as checks,
// a repair run (vgmdltst --repair) runs each with opt 2.
typedef void (*VgkRepairOption)(int32_t opt, int32_t* number);
enum { VGK_REPAIR_OPTIONS = 24 };
VGK_API const VgkRepairOption vgk_repair_options[VGK_REPAIR_OPTIONS];

// ---- header and data rebuild (rebuild.cpp) -------------------------------------
VGK_API void C_test_rcommand();
VGK_API int32_t C_dump_fixunchn(int32_t* elmnum, int32_t* dtanum);
VGK_API int32_t C_dump_chkh2d(int32_t elmptr, int32_t* dtaptr, int32_t* setptr, int32_t* atrptr, int32_t* dt2ptr);
VGK_API int32_t C_dump_chkcmp(int32_t elmptr, int32_t dtaptr, int32_t setptr, int32_t atrptr, int32_t dt2ptr);
VGK_API int32_t C_dump_chkd2h(int32_t dtaptr, int32_t* elmptr);
VGK_API void C_dump_freehd(int32_t elmptr, int32_t* elmnum);
VGK_API void C_dump_hdfree(int32_t hptr);
VGK_API void C_dump_dtfree(int32_t dptr);
// Makes the current model's free chain hold exactly the headers whose data
// pointer is 0, each once, lowest first, ending with munint, unless it
// already does (then it keeps its order); the rebuild ends with it. 1 when
// the chain was made anew; 0 when it was sound, or munint is not 12k + 1.
VGK_API int32_t vgk_repair_free_chain();

// ---- what a repair removed (removed.cpp) ----------------------------------------
// The elements a repair removed: those with a main block in the model as
// it was and none in the current model, counted by the type they had.
enum { VGK_REMOVED_TYPES = 32 };
struct VgkRemoved {
  int32_t total;                     // the elements removed
  int32_t types;                     // entries used below
  int32_t type[VGK_REMOVED_TYPES];   // by type; 0 for the types beyond the room (the last entry)
  int32_t count[VGK_REMOVED_TYPES];  // elements of that type
};
// Counts them: `before` holds the header area's words 1 to `words` as they
// were before the repair. The total.
VGK_API int32_t vgk_repair_removed(const int32_t* before, int32_t words, VgkRemoved* removed);
// Their kinds in words ("14 texts, 1 dimension") into `text` of `size`
// bytes: 1, or 0 when cut short.
VGK_API int32_t vgk_repair_removed_words(const VgkRemoved* removed, char* text, int32_t size);
// The report line "REPAIR REMOVED 15 ELEMENTS: 14 TEXTS, 1 DIMENSION" on the
// report stream; nothing when none was removed.
VGK_API void vgk_repair_report_removed(const VgkRemoved* removed);
