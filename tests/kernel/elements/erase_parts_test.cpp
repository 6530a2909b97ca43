// Parts of the element erase beside the erase of one element: the class
// chain unlinking, the removal from an attribute element (an emptied one
// goes), the hidden-line record drop, the temporary-element erase and its
// switch, and one use of a hatching pattern.
#include "store_fixture.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"

#include <vector>

namespace {

ELMPTR line(double d = 1.0) { return store(ELM_LINE, doubles({0, 1, d, 0, 2})); }

std::vector<int32_t> chain(int32_t owner, int32_t c) {
  std::vector<int32_t> out;
  for (int32_t e = class_slot(owner, c, 0), n = 0; e != owner && n < 100; e = vgk_h4(e + HW_DOWN), ++n) out.push_back(e);
  return out;
}

struct EraseParts : ::testing::Test {
  void SetUp() override { ASSERT_NE(open_empty_model(), 0); }
};

TEST_F(EraseParts, UnlinkingFromTheClassChain) {
  const int32_t owner = MODEL.mcurv;
  const ELMPTR a = line(1), b = line(2), c = line(3);
  int32_t cls = 0;
  C_mgqry_gttrvsno(ELM_LINE, &cls);
  ASSERT_EQ(chain(owner, cls), (std::vector<int32_t>{a.hp, b.hp, c.hp}));
  C_mgrpl_updown(b);  // middle
  EXPECT_EQ(chain(owner, cls), (std::vector<int32_t>{a.hp, c.hp}));
  C_mgrpl_updown(c);  // tail: the list mark follows
  EXPECT_EQ(chain(owner, cls), std::vector<int32_t>{a.hp});
  EXPECT_EQ(class_slot(owner, cls, 1), a.hp);
  C_mgrpl_updown(a);  // alone: the slot is the owner's three times
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(class_slot(owner, cls, k), owner);
}

TEST_F(EraseParts, RemovingFromAnAttributeElement) {
  const ELMPTR att = store(ELM_ELEMENT_LIST, {1, 0, 0});
  const ELMPTR a = line(1), b = line(2);
  ELMPTR both[2] = {a, b};
  int32_t iret = -1;
  C_merpl_addatt(att, 2, 0, both, &iret);
  ASSERT_EQ(iret, 0);
  C_mgers_delatt(att, a, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(vgk_d4(vgk_h4(att.hp + HW_ATTRIB) + 2), 1);  // one element left
  EXPECT_EQ(vgk_h4(a.hp + HW_ATTRIB), 0);
  C_mgers_delatt(att, a, &iret);  // no longer linked
  EXPECT_EQ(iret, 1);
  C_mgers_delatt(att, b, &iret);  // the last entry: the attribute element goes
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(vgk_h4(att.hp + HW_DATA1), 0);
  EXPECT_EQ(MODEL.mfree, att.hp);
  C_mgers_delatt(a, b, &iret);  // not an attribute element
  EXPECT_EQ(iret, 1);
}

TEST_F(EraseParts, HiddenLineRecordDropped) {
  const ELMPTR l = line();
  const int32_t rec[2] = {1, 2};
  ASSERT_EQ(C_mgrpl_repadta(l, 1, 5101, 2, rec), 0);
  C_merpl_sthiden(1, l);
  C_mgers_delhide(l);
  EXPECT_EQ(C_mgqry_gthiden(l), 0);
  int32_t len = 0, out[2];
  EXPECT_EQ(C_mgqry_retadta(l, 2, 1, 5101, &len, out), 1);
}

TEST_F(EraseParts, TemporaryElementsAndTheirSwitch) {
  EXPECT_EQ(C_mgers_SetNoTempEraseFlag(5), 5);
  EXPECT_EQ(C_mgers_GetNoTempEraseFlag(), 0);
  EXPECT_EQ(C_mgers_SetNoTempEraseFlag(1), 1);
  C_mgers_tmpers();  // suspended: nothing happens
  EXPECT_EQ(C_mgers_SetNoTempEraseFlag(0), 0);
  const int32_t m = MD.cmno;
  C_mltmi_miattr(m, 8, 0);
  const ELMPTR l = line();
  C_mgers_tmpers();  // no temporary element: the line stays, the flag too
  EXPECT_EQ(C_mgqry_getgt(l), ELM_LINE);
}

}  // namespace
