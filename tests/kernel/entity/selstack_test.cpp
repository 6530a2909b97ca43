// The selection-mask stacks of the traversal (layer and parametric-design
// selection): reset, push and pop levels with their limits.
#include "entity_svc.h"
#include "neighbour_svc.h"
#include <gtest/gtest.h>

namespace {

struct SelStackCase {
  const char* name;
  int32_t (*count)(int32_t);
};

const SelStackCase kStacks[] = {{"layer", C_layer_selcnt}, {"parametric design", C_pdu_selcnt}};

TEST(SelStack, PushesTo199LevelsAndPopsBackToTheBase) {
  for (const SelStackCase& c : kStacks) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.count(1), 1);
    EXPECT_EQ(c.count(0), 0);  // reset drops the pushed level
    EXPECT_EQ(c.count(7), 0);
    for (int32_t level = 1; level <= 199; ++level) ASSERT_EQ(c.count(1), level);
    EXPECT_EQ(c.count(1), -1);  // full: nothing pushed
    EXPECT_EQ(c.count(3), 199);
    for (int32_t level = 198; level >= 0; --level) ASSERT_EQ(c.count(2), level);
    EXPECT_EQ(c.count(2), -1);  // empty: nothing popped
    EXPECT_EQ(c.count(3), 0);
  }
}

}  // namespace
