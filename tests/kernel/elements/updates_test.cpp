// Header field updates: bits, bytes, half-words, permission, modified flag,
// header rewrite and show/hide/erase.
#include "store_fixture.h"
#include "neighbour_svc.h"

// Exercises the calls that change single fields of a stored element's header, reading each result
// back through the query calls or straight from the header half-words. Each test opens its own
// empty model and stores its elements there, then checks both the field written and its
// neighbours. Permission depends on shared state: the active model and the current part holder
// kept in MODEL and PARTSC1. The modified flag is read as model attribute 8, and show, hide and
// erase run on one element or on the list of new ones.
static uint32_t status_of(ELMPTR e) {
  int32_t s = 0;
  C_mgqry_getstats(e, &s);
  return uint32_t(s);
}

TEST(FieldUpdate, StatusBitsByOnOff) {
  open_empty_model();
  const ELMPTR e = store(2, {1}, 0, nullptr, 0, 0, 0, 0);
  const uint32_t s0 = status_of(e);
  // A value of -1 toggles the bit, so two calls in a row bring back the starting word.
  C_mgrpl_setpshob(-1, e);
  EXPECT_EQ(status_of(e), s0 | (1u << 15));
  C_mgrpl_setpshob(-1, e);
  EXPECT_EQ(status_of(e), s0);
  C_mgrpl_setshob(2, e);  // not 0, 1 or -1: unchanged
  EXPECT_EQ(status_of(e), s0);
  struct Case {
    void (*set)(ELMPTR);
    uint32_t bit;
  } cases[] = {
      {[](ELMPTR p) { C_mgrpl_setgrpb(3, 1, p); }, 19},  {[](ELMPTR p) { C_mgrpl_setdspb2(1, p, 4); }, 6},
      {[](ELMPTR p) { C_mgrpl_setshob(1, p); }, 0},      {[](ELMPTR p) { C_mgrpl_sethidb(1, p); }, 1},
      {[](ELMPTR p) { C_mgrpl_setbrtb(1, p); }, 11},     {[](ELMPTR p) { C_mgrpl_setnbxb(1, p); }, 14},
      {[](ELMPTR p) { C_mgrpl_setpdb(1, p); }, 16},      {[](ELMPTR p) { C_mgrpl_setwrkb(1, p); }, 22},
      {[](ELMPTR p) { C_mgrpl_setinrfb(1, p); }, 23},    {[](ELMPTR p) { C_mgrpl_setsymb(1, p); }, 24},
      {[](ELMPTR p) { C_mgrpl_setnshob(1, p); }, 27},    {[](ELMPTR p) { C_mgrpl_setdimhb(1, p); }, 29},
      {[](ELMPTR p) { C_mgrpl_setgrpb2(1, 1, p); }, 17},
  };
  for (const Case& c : cases) {
    // Starting from an all-zero word lets the exact comparison catch a setter that touches a
    // second bit.
    C_mgrpl_chgstats(e, 0);
    c.set(e);
    EXPECT_EQ(status_of(e), 1u << c.bit) << c.bit;
  }
  C_mgrpl_chgstats(e, int32_t(0xFFFFFFFF));
  // Starting from all ones, bits 0 and 11 drop out and the rest must stay: 0xFFFFFFFF becomes
  // 0xFFFFF7FE.
  C_mgrpl_flgset(e, 4, 0);
  EXPECT_EQ(status_of(e), 0xFFFFFFFFu & ~1u & ~(1u << 11));
}

TEST(FieldUpdate, BytesAndHalfWordsKeepTheirNeighbours) {
  open_empty_model();
  const ELMPTR e = store(2, {1}, 3, nullptr, 0, 5);
  // The half-word reads below go to the current model, so the element's model is made current
  // first.
  C_mltmi_micrnt(e.mno);
  // Two byte fields share this half-word: 3 in the high byte, changed by chgsgt, and 5 in the low
  // byte, changed by chghlw.
  EXPECT_EQ(vgk_h4(e.hp) & 0xFFFF, 0x0305);
  C_mgrpl_chgsgt(e, 7);
  EXPECT_EQ(vgk_h4(e.hp) & 0xFFFF, 0x0705);
  C_mgrpl_chgsgt(e, 3);
  C_mgrpl_chghlw(e, 9);
  EXPECT_EQ(vgk_h4(e.hp) & 0xFFFF, 0x0309);
  EXPECT_EQ(C_mgqry_getgt(e), 2);
  C_mgrpl_chghend1(e, 1);
  C_mgrpl_chghend2(e, 2);
  // Written again after end 2, so a write that spills over in either direction shows up.
  C_mgrpl_chghend1(e, 5);
  EXPECT_EQ(C_mgqry_gethend1(e), 5);
  EXPECT_EQ(C_mgqry_gethend2(e), 2);
  // The field holds 16 bits: 0x12345 loses its top digit and reads back as 0x2345, and the carry
  // must not reach the half-word checked next.
  C_mgrpl_chggt(e, 0x12345);
  EXPECT_EQ(C_mgqry_getgt(e), 0x2345);
  EXPECT_EQ(vgk_h4(e.hp) & 0xFFFF, 0x0309);
  C_mgrpl_chghcolr(e, 11);
  C_mgrpl_chghls(e, 4);
  EXPECT_EQ(C_mgqry_gethcolr(e), 11);
  EXPECT_EQ(C_mgqry_gethls(e), 4);
}

TEST(FieldUpdate, PermissionRefusesOtherModelsAndForeignPartHolders) {
  const int32_t m1 = open_empty_model();
  const ELMPTR e = store(2, {1});
  const int32_t m2 = C_mltmi_miopen(0, 0);
  ASSERT_EQ(C_mltmi_miactv(m2), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  C_mgrpl_setpshob(1, e);  // e lies in a model that is not active
  C_mgrpl_chghls(e, 9);
  EXPECT_EQ(C_mgqry_getpshob(e), 0);
  EXPECT_EQ(C_mgqry_gethls(e), 0);
  PARTSC1.parts_modelm = 1;  // does not lift the active-model rule
  C_mgrpl_setpshob(1, e);
  EXPECT_EQ(C_mgqry_getpshob(e), 0);
  PARTSC1.parts_modelm = 0;
  C_mgrpl_setsymb(1, e);  // not tested
  EXPECT_EQ(C_mgqry_getsymb(e), 1);

  // An element owned by a part holder.
  ASSERT_EQ(C_mltmi_miactv(m1), 0);
  const int32_t header[8] = {3410, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR holder{}, other{};
  ASSERT_EQ(C_mgcrt_stodata(header, 33, &holder), 0);
  ASSERT_EQ(C_mgcrt_stodata(header, 33, &other), 0);
  // Makes the holder the owner of e, which brings the part rule into play although e's model is
  // active again.
  C_mgrpl_chgvwptr(e, holder.hp);
  C_mgrpl_setpshob(1, e);
  EXPECT_EQ(C_mgqry_getpshob(e), 0);  // no part current
  C_mgrpl_chgstats(e, 1 << 15);        // the whole status word is not tested
  EXPECT_EQ(C_mgqry_getpshob(e), 1);
  MODEL.mcurp = holder.hp;
  MODEL.stoelm_ph = holder.hp;
  C_mgrpl_setdimhb(1, e);
  C_mgrpl_sethidb(1, e);
  EXPECT_EQ(C_mgqry_gethidb(e), 1);  // owned by the current part holder
  // MODEL.mcurp still names the first holder, so the refusal below follows from stoelm_ph alone.
  MODEL.stoelm_ph = other.hp;
  C_mgrpl_sethidb(0, e);
  EXPECT_EQ(C_mgqry_gethidb(e), 1);  // another part holder's element
  EXPECT_EQ(C_mgqry_getdimhb(e), 1);
}

TEST(FieldUpdate, ModifiedFlagOnlyForWidthStyleColourAndRewrite) {
  const int32_t m = open_empty_model();
  int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
  int32_t name, err;
  ELMPTR w{};
  const int32_t one = 1;
  C_mgcrt_stoelt_l(hd, 1, &one, &name, &w, &err);  // a work element
  ASSERT_EQ(err, 0);
  ASSERT_EQ(C_mltmi_miqatr(m, 8), 0);
  C_mgrpl_chggt(w, 3);
  C_mgrpl_chgsgt(w, 1);
  C_mgrpl_chghend1(w, 1);
  C_mgrpl_chghend2(w, 1);
  C_mgrpl_setshob(0, w);
  C_mgrpl_chgwork(w, 5);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
  for (void (*f)(ELMPTR, int32_t) : {C_mgrpl_chghls, C_mgrpl_chghlw, C_mgrpl_chghcolr}) {
    // Cleared on each pass, otherwise the flag left by the previous setter would hide one that
    // fails to raise it.
    C_mltmi_miattr(m, 8, 0);
    f(w, 2);
    EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
  }
  C_mltmi_miattr(m, 8, 0);
  // The third word, 7, differs from the 1 the element was stored with; the rewrite keeps the
  // stored 1 and puts it back into the caller's record.
  int32_t rec[8] = {1000, 4, 7, 3, 2, 6, 1, 2};
  C_mgrpl_replch(w, rec);
  EXPECT_EQ(rec[2], 1);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
  int32_t d[20], len;
  C_mgqry_rtrvhd(w, d, &len);
  const int32_t want[8] = {1000, 4, 1, 3, 2, 6, 1, 2};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(d[k], want[k]) << k;
}

TEST(FieldUpdate, ShowHideAndEraseThroughTheShowBit) {
  const int32_t m = open_empty_model();
  const ELMPTR e = store(2, {1}, 0, nullptr, 0, 0, 0, 0);
  EXPECT_EQ(C_mgrpl_elmsho(e), 0);
  EXPECT_EQ(C_mgrpl_sho(1, e, 0), 0);
  EXPECT_EQ(C_mgrpl_elmsho(e), 1);
  // Bit 15 overrides the show bit: the element was visible after mode 1 and now counts as not
  // shown.
  C_mgrpl_setpshob(1, e);
  EXPECT_EQ(C_mgrpl_elmsho(e), 0);
  C_mgrpl_setdspb2(1, e, 1);
  C_mgrpl_sho(2, e, 0);
  EXPECT_EQ(C_mgqry_getshob(e), 0);
  EXPECT_EQ(status_of(e) & (1u << 3), 0u);
  // List mode over the new-element list: everything stored since the commit.
  C_mgqry_update(1);
  const ELMPTR a = store(2, {2}, 0, nullptr, 0, 0, 0, 0);
  const ELMPTR b = store(1, {3}, 0, nullptr, 0, 0, 0, 0);
  // A header pointer of 0 names no element, so the call works through the model's list of new
  // elements.
  C_mgrpl_sho(11, {m, 0}, 0);
  EXPECT_EQ(C_mgqry_getshob(a) + C_mgqry_getshob(b), 2);
  EXPECT_EQ(C_mgqry_getshob(e), 0);  // committed before: untouched
  // Mode 3 erases; with pointer 0 it also takes the list, and both pointers must then fail the
  // pointer check.
  C_mgrpl_sho(3, {m, 0}, 0);
  int32_t err = 0;
  C_mgqry_ptrchk(a, &err);
  EXPECT_EQ(err, 1);
  C_mgqry_ptrchk(b, &err);
  EXPECT_EQ(err, 1);
  C_mgqry_ptrchk(e, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(C_mgrpl_sho(3, {m, 0}, 0), 0);  // empty list: nothing erased
  C_mgqry_ptrchk(e, &err);
  EXPECT_EQ(err, 0);
  C_mltmi_miclos(m);
  // With its model closed, the element can no longer be reached and the call reports 1.
  EXPECT_EQ(C_mgrpl_sho(1, e, 0), 1);
}
