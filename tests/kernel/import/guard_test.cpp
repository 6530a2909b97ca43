// No C++ exception leaves the library's entries: an allocation made to
// throw inside the view walk fails the walk's call (result 0), the fault is
// kept in words for vgk_take_fault (memory that ran out is noted as the
// machine's fault too, so that the tool says memory with what to do), and
// the next call works again.
//
// The program carries the allocation fault hook (alloc_faults.h, its own
// binary, so no other test sees it): armed, the next allocation throws the
// chosen exception once.
#include "import_fixture.h"

#include "alloc_faults.h"
#include "vgk_guard.h"
#include "win/machinefault.h"

using vgtest::Throw;

TEST_F(ImportModel, AnExceptionInsideTheViewWalkFailsTheCallWithItsCause) {
  struct Case {
    Throw what;
    const char* words;
    int32_t machine;  // the machine's cause noted
  } cases[] = {
      {Throw::bad_alloc, "out of memory in QDIMPORT_GetFirstView", VGW_MACHINE_MEMORY},
      {Throw::length_error, "a size out of range (vector::_M_default_append) in QDIMPORT_GetFirstView",
       VGW_MACHINE_NONE},
      {Throw::runtime_error, "an internal error (injected) in QDIMPORT_GetFirstView", VGW_MACHINE_NONE},
  };
  line();
  char words[200] = "";
  ASSERT_EQ(vgk_take_fault(words, sizeof words), 0);
  for (const Case& c : cases) {
    _qdimport_view view{};
    vgw_clear_machine_fault();
    vgtest::fail_allocation(1, c.what);
    const int32_t walked = QDIMPORT_GetFirstView(&view);
    const bool thrown = !vgtest::allocation_fault_pending();
    vgtest::clear_allocation_fault();
    ASSERT_TRUE(thrown) << c.words << ": the walk allocated nothing";
    EXPECT_EQ(walked, 0) << c.words;
    ASSERT_EQ(vgk_take_fault(words, sizeof words), 1) << c.words;
    EXPECT_STREQ(words, c.words);
    EXPECT_EQ(vgk_take_fault(words, sizeof words), 0) << "taken once";
    char noted[200] = "";
    EXPECT_EQ(vgw_machine_fault(noted, sizeof noted), c.machine) << c.words;
    EXPECT_STREQ(noted, c.machine == VGW_MACHINE_MEMORY ? "in QDIMPORT_GetFirstView" : "") << c.words;
    vgw_clear_machine_fault();
    // The walk works again.
    EXPECT_EQ(QDIMPORT_GetFirstView(&view), 1) << c.words;
    segmentinfo s{};
    EXPECT_EQ(QDIMPORT_GetFirstSegment(&view, &s), 1) << c.words;
    EXPECT_EQ(vgk_take_fault(words, sizeof words), 0);
  }
}
