// The store client's texts (cbasestr.h) that cannot be made for want of
// memory: a text the client could not make would reach the store as an
// empty one (a drawing of no name, which the store does not find, said as
// no drafting file), so once the store client has started (in local mode,
// as the import starts it) the kernel's memory-full flag is raised, and the
// call that fails on it is said as memory. Each allocation of a text's
// making fails in turn, of C++ (which throws) or of C (which answers
// null), in a child of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "alloc_faults.h"
#include "cbasestr.h"
#include "child.h"
#include "storeclient.h"
#include "subcore.h"
#include "win/machinefault.h"

namespace {

// How the making of a text went with allocation n failing.
enum Made { kWhole = 0, kThrew = 1, kLostWithTheFlag = 2, kLostWithoutTheFlag = 3, kNoFault = 4 };

TEST(StoreClientTexts, ATextThatCannotBeMadeRaisesTheMemoryFlag) {
  int lost = 0;
  for (int64_t n = 1; n <= 6; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const int made = vgsupport::in_child([n] {
      (void)C_dwg_socket(17);
      vgtest::fault_c_allocations(true);
      (void)C_subcore_msgflg(9);
      vgtest::fail_allocation(n);
      int result = kWhole;
      try {
        CBaseStr dir("C:\\DWG", 0);
        CBaseStr copy(dir.bstr(), 0);
        const char* text = copy.IsInvalid() ? nullptr : copy.Ptr();
        if (dir.IsInvalid() || copy.IsInvalid() || text == nullptr)
          result = C_subcore_msgflg(5) == 1 && vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY
                       ? kLostWithTheFlag
                       : kLostWithoutTheFlag;
      } catch (const std::bad_alloc&) {
        result = kThrew;
      }
      if (vgtest::allocation_fault_pending()) result = kNoFault;
      vgtest::clear_allocation_fault();
      return result;
    });
    EXPECT_NE(made, int(kLostWithoutTheFlag)) << "a text was lost and the memory-full flag left down, or memory not "
                                                 "noted as the machine's fault";
    EXPECT_TRUE(made >= kWhole && made <= kNoFault) << made;
    lost += made == kLostWithTheFlag;
  }
  EXPECT_GT(lost, 0) << "no fault made a text that could not be made";
}

}  // namespace
