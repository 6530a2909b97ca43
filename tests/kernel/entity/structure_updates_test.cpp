// Structure updates: sets and attributes kept on both sides, the model
// header and directory tables, use counts, detail names, text payloads and
// status marks.
#include "../elements/store_fixture.h"
#include "cel_blocks.h"
#include "merpl.h"
#include "meqry.h"
#include "geometry_blocks.h"
#include "mltmi.h"
#include "nls_strk.h"
#include "vgparams.h"
#include <cmath>
#include <cstring>

namespace {

// Type 2 stands with five doubles as its payload. Only the third double varies with d, so calls
// with different values give elements that differ in content as well as in address.
ELMPTR line(double d = 0.0) { return store(2, doubles({0.0, 1.0, d, 0.0, 1.0})); }

// slots is the room asked for, not a member count: the new set's data block is slots + 3 words
// long (10 slots give 13, 1 slot gives 4) and its entry list starts out empty.
ELMPTR make_set(int32_t type, int32_t slots) {
  int32_t name = 0, err = -1;
  ELMPTR s{};
  C_mecrt_makset(type, 0, slots, &name, &s, &err);
  EXPECT_EQ(err, 0);
  return s;
}

// The entries of the count-prefixed block at header word w of e.
std::vector<int32_t> entries(ELMPTR e, int32_t w) {
  // The header and data reads below take a bare address and no model number, so the element's own
  // model has to be made current first.
  C_mltmi_micrnt(e.mno);
  const int32_t a = vgk_h4(e.hp + w);
  std::vector<int32_t> v;
  // A zero header word means the element has no such block, which reads here as an empty list
  // rather than as an error.
  if (a == 0) return v;
  // Word a holds the block length and word a + 2 the entry count, so entry k is at a + 2 + k.
  // Three words of each such block are therefore not entries, which is where the "+ 3" in the
  // length checks below comes from.
  for (int32_t k = 1; k <= vgk_d4(a + 2); ++k) v.push_back(vgk_d4(a + 2 + k));
  return v;
}
int32_t block_len(ELMPTR e, int32_t w) {
  C_mltmi_micrnt(e.mno);
  const int32_t a = vgk_h4(e.hp + w);
  // The first word of a block is its whole length, free slots included. Comparing it with the
  // number of entries shows whether a call used spare room or enlarged the block.
  return a ? vgk_d4(a) : 0;
}

}  // namespace

// ---- sets and attributes ------------------------------------------------------------

TEST(SetUpdates, MembersAddedAtOffsetZeroLandAfterTheSetDataAndKnowTheirSet) {
  open_empty_model();
  ELMPTR set = make_set(3012, 1);
  int32_t iret = 7;
  C_merpl_putnam(set, "FIRST NAME          ", &iret);
  ASSERT_EQ(iret, 0);
  // Naming a set that has no members creates a set-data element (type 3009) and makes it entry 0.
  // Its address is kept to check that later calls neither move nor replace it.
  const int32_t sd = entries(set, HW_DATA1)[0];
  ASSERT_EQ(vgk_elm_type(sd), 3009);
  ELMPTR add[3] = {line(1), line(2), line(3)};
  int32_t err = -1;
  // Offset 0 counts from behind the set data: the three lines become entries 1 to 3 and sd stays
  // first. Each line also receives the set's address in its own HW_SET block.
  C_merpl_addmem(set, 3, 0, add, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(entries(set, HW_DATA1), (std::vector<int32_t>{sd, add[0].hp, add[1].hp, add[2].hp}));
  for (const ELMPTR& m : add) EXPECT_EQ(entries(m, HW_SET), std::vector<int32_t>{set.hp});
  EXPECT_EQ(C_mltmi_miqatr(set.mno, 8), 1);

  // Renamed in place: same set-data element, new name.
  C_merpl_putnam(set, "SECOND              ", &iret);
  EXPECT_EQ(entries(set, HW_DATA1)[0], sd);
  char name[20];
  C_meqry_getnam(set, name, &iret);
  EXPECT_EQ(std::string(name, 6), "SECOND");
  // A name stored shorter than its 20 characters reads blank-padded.
  const char shorter[20] = "SHORT";
  // The array initialiser fills the 15 characters after SHORT with zero bytes, so the blanks
  // expected below can't have come from the caller's text.
  C_merpl_putnam(set, shorter, &iret);
  C_meqry_getnam(set, name, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(std::string(name, 20), "SHORT" + std::string(15, ' '));
}

TEST(SetUpdates, AFullSetGrowsByItsMemberCountAndAZeroEntryEndsTheList) {
  open_empty_model();
  ELMPTR set = make_set(3011, 10);
  ASSERT_EQ(block_len(set, HW_DATA1), 13);
  std::vector<ELMPTR> ten;
  for (int32_t k = 0; k < 10; ++k) ten.push_back(line(k));
  int32_t err = -1;
  C_merpl_addmem(set, 10, 0, ten.data(), &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(block_len(set, HW_DATA1), 13);  // the ten free slots were enough
  // The second entry has header address 0 and ends the list, so of the two announced only line(20)
  // is added and the count goes from 10 to 11.
  ELMPTR two[2] = {line(20), ELMPTR{set.mno, 0}};
  const ELMPTR extra = line(21);
  C_merpl_addmem(set, 2, 10, two, &err);
  ASSERT_EQ(err, 0);
  // Eleven entries would fit in 14 words. The full block of 13 grows by the 10 members it already
  // holds, giving 23 words: 20 slots, 9 of them still free.
  EXPECT_EQ(block_len(set, HW_DATA1), 23);  // grown by 10 words, not by 1
  const auto m = entries(set, HW_DATA1);
  ASSERT_EQ(m.size(), 11u);
  EXPECT_EQ(m[10], two[0].hp);
  EXPECT_TRUE(entries(extra, HW_SET).empty());
}

TEST(SetUpdates, RefusalsChangeNothing) {
  open_empty_model();
  const ELMPTR l = line();
  ELMPTR add[1] = {line(1)};
  int32_t err = -1;
  C_merpl_addmem(l, 1, 0, add, &err);  // not a set
  EXPECT_EQ(err, 2);
  // The refusal has to come before any back link is written; otherwise the line would name an
  // owner that doesn't list it.
  EXPECT_TRUE(entries(add[0], HW_SET).empty());

  // putnam on another set type leaves iret as the caller set it.
  ELMPTR dim = make_set(3015, 1);
  int32_t iret = 42;
  C_merpl_putnam(dim, "NAME                ", &iret);
  EXPECT_EQ(iret, 42);
  EXPECT_TRUE(entries(dim, HW_DATA1).empty());
  EXPECT_EQ(block_len(dim, HW_DATA1), 4);
}

TEST(SetUpdates, SetDataIsStoredAsTheFirstMemberThenInserted) {
  open_empty_model();
  ELMPTR set = make_set(3011, 2);
  ELMPTR add[1] = {line()};
  int32_t err = -1;
  C_merpl_addmem(set, 1, 0, add, &err);
  const double first[2] = {1.5, 2.5};
  // The set already has a line as its only member. Storing the first set data creates the 3009
  // element in front of it, so the set ends with two entries and the data element is entry 0.
  C_merpl_putsdt(set, 2, 0, first, &err);
  ASSERT_EQ(err, 0);
  const auto m = entries(set, HW_DATA1);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(vgk_elm_type(m[0]), 3009);
  const double more[1] = {9.0};
  // One double at offset 1 is inserted, not written over: {1.5, 2.5} becomes {1.5, 9.0, 2.5}, so
  // values from the offset onwards move up.
  C_merpl_putsdt(set, 1, 1, more, &err);
  double got[3] = {};
  C_meqry_getsdt(set, 3, 0, got);
  EXPECT_EQ(got[0], 1.5);
  EXPECT_EQ(got[1], 9.0);
  EXPECT_EQ(got[2], 2.5);
}

TEST(AttributeUpdates, LinkBothWaysOrRefuseAMixedList) {
  open_empty_model();
  const ELMPTR att = store(3008, {1, 0, 0});
  const ELMPTR other_att = store(3008, {2, 0, 0});
  const ELMPTR a = line(1), b = line(2);
  // A line and an attribute in one list: the whole call is refused, and neither the attribute nor
  // the valid line before the offending entry gets an attribute block.
  ELMPTR mixed[2] = {a, other_att};
  int32_t iret = 0;
  C_merpl_addatt(att, 2, 0, mixed, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(block_len(att, HW_ATTRIB), 0);
  EXPECT_EQ(block_len(a, HW_ATTRIB), 0);

  ELMPTR both[2] = {a, b};
  C_merpl_addatt(att, 2, 0, both, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(entries(att, HW_ATTRIB), (std::vector<int32_t>{a.hp, b.hp}));
  EXPECT_EQ(entries(a, HW_ATTRIB), std::vector<int32_t>{att.hp});
  // An element carries a second attribute after its first.
  ELMPTR one[1] = {other_att};
  // The line has one attribute, so offset 5 lies beyond its list; the new entry simply goes to the
  // end. The call works from either side, here with the line as the first argument and the
  // attribute in the list.
  C_merpl_addatt(a, 1, 5, one, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(entries(a, HW_ATTRIB), (std::vector<int32_t>{att.hp, other_att.hp}));
  EXPECT_EQ(entries(other_att, HW_ATTRIB), std::vector<int32_t>{a.hp});
  EXPECT_EQ(C_meqry_attcnt(a), 2);

  for (int32_t bad : {0, -1}) {
    C_merpl_addatt(att, bad, 0, both, &iret);
    EXPECT_EQ(iret, 1);
  }
}

TEST(AttributeUpdates, ALongListGrowsTheBlockForEveryEntry) {
  open_empty_model();
  const ELMPTR att = store(3008, {1, 0, 0});
  std::vector<ELMPTR> first(160), second(200);
  for (auto& e : first) e = line();
  for (auto& e : second) e = line();
  int32_t iret = -1;
  C_merpl_addatt(att, 160, 0, first.data(), &iret);
  ASSERT_EQ(iret, 0);
  // Offset 0 puts the second batch in front of the first, so entry 0 is second[0] and the old last
  // entry moves from 159 to 359. The block needs 360 + 3 = 363 words, and a single 150-word step
  // would not provide the 200 extra slots.
  C_merpl_addatt(att, 200, 0, second.data(), &iret);  // more than the 150-word step
  ASSERT_EQ(iret, 0);
  const auto e = entries(att, HW_ATTRIB);
  ASSERT_EQ(e.size(), 360u);
  EXPECT_EQ(e[0], second[0].hp);
  EXPECT_EQ(e[359], first[159].hp);
  EXPECT_GE(block_len(att, HW_ATTRIB), 363);
}

TEST(AttributeUpdates, TrimKeepsCountPlusThreeAndFreesTheRest) {
  open_empty_model();
  const ELMPTR att = store(3008, {1, 0, 0});
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(4, att, 8, 0, &dp), 0);  // a block of 10 words
  for (int32_t entries_n : {4, 7}) {
    C_mltmi_micrnt(att.mno);
    const int32_t a = vgk_h4(att.hp + HW_ATTRIB);
    // The length and count are written by hand to set up each round; the 10 also takes back the
    // three words freed in the first round. With 4 entries 4 + 3 = 7 words stay and 3 are freed as
    // {3, 0}; with 7 entries 7 + 3 = 10, so nothing is left to free.
    vgk_d4_put(a, 10);
    vgk_d4_put(a + 2, entries_n);
    C_merpl_chgatt(att);
    EXPECT_EQ(vgk_d4(a), entries_n == 4 ? 7 : 10);
    if (entries_n == 4) { EXPECT_EQ(vgk_d4(a + 7), 3); }  // the free block behind it
    if (entries_n == 4) { EXPECT_EQ(vgk_d4(a + 8), 0); }
  }
}

TEST(SplineLinks, AnOffsetSplineGetsAListOnItsParent) {
  open_empty_model();
  // A base spline: 1 bay (20n + 14 payload words), count and list last.
  std::vector<int32_t> base(34, 0);
  const ELMPTR parent = store(15, base);
  std::vector<int32_t> off(12, 0);
  // Payload word 10 of an offset spline, right behind its five leading doubles, names the parent.
  // C_merpl_addosp finds the parent through it, so it must be set before the element is stored and
  // registered.
  off[10] = parent.hp;
  const ELMPTR o1 = store(15, off, 2);
  int32_t iret = -1;
  C_merpl_addosp(o1, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(payload(parent, 32), 1);
  // Of the parent's 34 payload words, word 32 is the number of offset splines and word 33 the
  // address of the list that holds them. Both must change together.
  const ELMPTR list{parent.mno, payload(parent, 33)};
  ASSERT_EQ(C_mgqry_getgt(list), 3011);
  EXPECT_EQ(entries(list, HW_DATA1), std::vector<int32_t>{o1.hp});
  // Four more fill the three slots and grow the list by one word each.
  for (int32_t k = 0; k < 4; ++k) {
    const ELMPTR o = store(15, off, 2);
    C_merpl_addosp(o, &iret);
    ASSERT_EQ(iret, 0);
  }
  EXPECT_EQ(payload(parent, 32), 5);
  EXPECT_EQ(entries(list, HW_DATA1).size(), 5u);
  // Five entries and the three other words make 8, so the list has no spare slot after growing.
  EXPECT_EQ(block_len(list, HW_DATA1), 8);

  // Writes the count and list words directly, here both to zero. An offset spline is refused by
  // this call, while C_merpl_chgparsp below accepts only an offset spline; it returns 0 even when
  // the new parent is a line.
  EXPECT_EQ(C_merpl_chgoffsp(parent, 0, 0), 0);
  EXPECT_EQ(payload(parent, 33), 0);
  EXPECT_EQ(C_merpl_chgoffsp(o1, 1, 1), 1);  // an offset spline has no list
  EXPECT_EQ(C_merpl_chgparsp(o1, line()), 0);
  EXPECT_EQ(C_merpl_chgparsp(parent, o1), 1);
}

// ---- model header and tables ------------------------------------------------------

TEST(TableUpdates, DirectoryWordsAndTheModelHeader) {
  const int32_t m = open_empty_model();
  // The model header's payload starts two words into the block at address 1, so payload word k is
  // read at 1 + 2 + k. Word 26 is remembered to show that growing the header later keeps the
  // existing words.
  const int32_t before = vgk_d4(1 + 2 + 26);
  EXPECT_EQ(C_merpl_setmdlh(3002, ELMPTR{m, 13}), 1);
  EXPECT_EQ(vgk_d4(1 + 2 + 22), 13);
  // Word 36 lies beyond a new header's 35 payload words: the header grows,
  // the blocks behind it move, and the directory still finds its tables.
  const ELMPTR vl_before = [] { ELMPTR p{}; C_meqry_getmdlh(3002, &p); return p; }();
  const int32_t layer = store(3011, {0, 0}).hp;
  ASSERT_EQ(C_merpl_setmdlh(3500, ELMPTR{m, layer}), 0);
  EXPECT_EQ(vgk_d4(1 + 2 + 36), layer);
  EXPECT_EQ(vgk_d4(1 + 2 + 26), before);
  ELMPTR vl{};
  EXPECT_EQ(C_meqry_getmdlh(3002, &vl), 0);
  EXPECT_EQ(vl.hp, vl_before.hp);

  C_merpl_setupi(12.5);
  double upi = 0;
  C_meqry_getupi(&upi);
  EXPECT_EQ(upi, 12.5);

  // Sets the second byte of header word 0 to 3 and leaves the other bytes alone. C_merpl_setdim
  // must then change only the lowest byte, where the argument 5 comes out as 2.
  vgk_d4_put(1 + 2, int32_t((uint32_t(vgk_d4(3)) & 0xFFFF00FFu) | (3u << 8)));
  EXPECT_EQ(C_merpl_setdim(5), 0);
  EXPECT_EQ(vgk_d4(3) & 0xFF, 2);
  EXPECT_EQ((vgk_d4(3) >> 8) & 0xFF, 3);
}

TEST(TableUpdates, VersionStampWritesAndCompares) {
  open_empty_model();
  std::memset(MDINF.c, 'x', sizeof MDINF.c);
  std::memcpy(MDINF.c, "STAMP-ONE", 9);
  // flg is both request and answer, so it must be set again before each call. A 2 stores the
  // stamp; a 0 compares it with MDINF and returns 0 for a match or 1 for a difference.
  int32_t flg = 2;
  ASSERT_EQ(C_merpl_verson(&flg), 0);
  flg = 0;
  C_merpl_verson(&flg);
  EXPECT_EQ(flg, 0);
  std::memcpy(MDINF.c, "STAMP-TWO", 9);
  flg = 0;
  C_merpl_verson(&flg);
  EXPECT_EQ(flg, 1);
  flg = 1;  // characters 33-64 take the new stamp
  C_merpl_verson(&flg);
  flg = 0;
  C_merpl_verson(&flg);
  EXPECT_EQ(flg, 0);
}

TEST(TableUpdates, OverlayRewriteShorterLeavesAFreeBlock) {
  open_empty_model();
  // An overlay record is 13 words: five records take 65 and two take 26. With two leading words
  // the blocks are 67 and 28 long, so the shorter rewrite leaves 67 - 28 = 39 words, marked as the
  // free block {39, 0}.
  std::vector<int32_t> five(65, 7), two(26, 9);
  ASSERT_EQ(C_merpl_putovly(5, five.data()), 0);
  ELMPTR e{};
  int32_t a = 0, len = 0;
  ASSERT_EQ(C_meqry_qryovly(&e, &a, &len), 0);
  ASSERT_EQ(len, 65);
  ASSERT_EQ(C_merpl_putovly(2, two.data()), 0);
  ASSERT_EQ(C_meqry_qryovly(&e, &a, &len), 0);
  EXPECT_EQ(vgk_d4(a), 28);
  EXPECT_EQ(vgk_d4(a + 28), 39);
  EXPECT_EQ(vgk_d4(a + 29), 0);
  int32_t num = 0, rec[26];
  EXPECT_EQ(C_meqry_getovly(2, &num, rec), 0);
  EXPECT_EQ(num, 2);
  EXPECT_EQ(rec[25], 9);
}

TEST(TableUpdates, WidthsAreFoundReusedAndGrownInSteps) {
  open_empty_model();
  int32_t idx = 0, count = -1;
  ASSERT_EQ(C_merpl_addwdth(0.3504, &idx, &count), 0);
  EXPECT_EQ(idx, 1);
  ASSERT_EQ(C_merpl_addwcnt(1, 3), 0);
  // 0.35 is 0.0004 from the stored 0.3504 and counts as the same width, so entry 1 is returned
  // with its use count of 3 instead of a new entry being made.
  ASSERT_EQ(C_merpl_addwdth(0.35, &idx, &count), 0);
  EXPECT_EQ(idx, 1);
  EXPECT_EQ(count, 3);
  // 0.001 apart is another width.
  const _vgwtbl held{5, 0.3510};
  ASSERT_EQ(C_merpl_putwtbl(1, &held), 0);
  ASSERT_EQ(C_merpl_addwdth(0.35, &idx, &count), 0);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(count, 0);
  // The one-entry table grew by ten to 11 entries, so index 12 is just outside it and is answered
  // with 9.
  EXPECT_EQ(C_merpl_addwcnt(12, 1), 9);  // the table grew to 11 entries

  struct Case {
    int32_t before, after;
  };
  // The usual step is ten entries, 5 to 15, but growth stops at the limit of 239, so 235 gains
  // only 4. An entry takes three words, hence the division by 3 below.
  for (Case c : {Case{5, 15}, Case{235, 239}}) {
    std::vector<_vgwtbl> t;
    for (int32_t k = 0; k < c.before; ++k) t.push_back(_vgwtbl{1, 0.1 * (k + 1)});
    ASSERT_EQ(C_merpl_putwtbl(c.before, t.data()), 0);
    ASSERT_EQ(C_merpl_addwdth(1000.0, &idx, &count), 0);
    EXPECT_EQ(idx, c.before + 1);
    ELMPTR e{};
    int32_t a = 0, len = 0;
    ASSERT_EQ(C_meqry_qrywtbl(&e, &a, &len), 0);
    EXPECT_EQ(len / 3, c.after);
  }
  // A full table refuses a new width; more than 239 entries are refused.
  ASSERT_EQ(C_merpl_addwdth(2000.0, &idx, &count), 0);
  ASSERT_EQ(C_merpl_addwdth(3000.0, &idx, &count), 0);
  ASSERT_EQ(C_merpl_addwdth(4000.0, &idx, &count), 0);
  EXPECT_EQ(idx, 239);
  EXPECT_EQ(C_merpl_addwdth(5000.0, &idx, &count), 1);
  std::vector<_vgwtbl> big(240, _vgwtbl{0, 1.0});
  EXPECT_EQ(C_merpl_putwtbl(240, big.data()), 1);
}

TEST(TableUpdates, PatternEntriesReuseAReleasedSlot) {
  const int32_t m = open_empty_model();
  int32_t ier = -1;
  C_merpl_stptrn(5, ELMPTR{m, 13}, &ier);
  ASSERT_EQ(ier, 0);
  C_merpl_stptrn(6, ELMPTR{m, 25}, &ier);
  ASSERT_EQ(ier, 0);
  ELMPTR t{};
  ASSERT_EQ(C_meqry_getmdlh(3110, &t), 0);
  EXPECT_EQ(C_mgqry_getdleng(t), 4);
  // An entry is two words, the pattern's address and its number with the use count. Zeroing the
  // address alone releases the slot, even though the old number 5 is still in the second word.
  ASSERT_EQ(C_mgrpl_replce_l(t, 1, 0, std::vector<int32_t>{0}.data()), 0);  // entry 1 released
  C_merpl_stptrn(7, ELMPTR{m, 37}, &ier);
  ASSERT_EQ(ier, 0);
  EXPECT_EQ(payload(t, 0), 37);
  // The number sits in the low half and the use count in the high half: 7 + 1 * 65536 = 65543.
  // Pattern 7 took over slot 1, so the table is still 4 words long and pattern 6 keeps its place.
  EXPECT_EQ(payload(t, 1), int32_t(7u | (1u << 16)));
  EXPECT_EQ(C_mgqry_getdleng(t), 4);
  ELMPTR found{};
  int32_t iret = 1;
  C_meqry_gptptr(6, &found, &iret);
  EXPECT_EQ(found.hp, 25);
}

TEST(TableUpdates, ColourWordsAndSystemSymbolEntries) {
  open_empty_model();
  ELMPTR col{};
  int32_t iret = -1;
  const int32_t data[2] = {1, 2};
  C_merpl_stcolr2(2, 26, data, &col, &iret);
  EXPECT_EQ(iret, 1);
  // The two words go to payload words 40 and 41, so word 41 holds data[1]. The same call at offset
  // 26 was refused with 1.
  C_merpl_stcolr2(2, 40, data, &col, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(payload(col, 41), 2);

  // A symbol table of two entries with one in use.
  const ELMPTR table = store(3011, std::vector<int32_t>(8, 0));
  SYDTA.ssyptr = table.hp;
  SYDTA.ssyuse = 1;
  EXPECT_EQ(C_merpl_ptssydat(0, 3, 2), 0);
  EXPECT_EQ(C_merpl_ptssydat(1, 3, 2), 1);  // idxno equal to ssyuse
  EXPECT_EQ(C_merpl_ptssydat(0, 4, 2), 1);
  std::vector<int32_t> sym(12, 0);
  // Word 11 of the symbol is an index counted from 1, while C_merpl_ptssydat and C_meqry_gtssydat
  // count entries from 0. Index 1 therefore means entry 0, whose word 3 is the use count: 2 - 5 is
  // held at 0, and adding 4 then gives 4.
  sym[11] = 1;
  const ELMPTR s = store(2002, sym);
  EXPECT_EQ(C_merpl_adscnt(s, -5), 0);
  EXPECT_EQ(C_meqry_gtssydat(0, 3), 0);  // never below 0
  EXPECT_EQ(C_merpl_adscnt(s, 4), 0);
  EXPECT_EQ(C_meqry_gtssydat(0, 3), 4);
  EXPECT_EQ(C_merpl_chsymidx(s, 9), 0);
  EXPECT_EQ(C_merpl_adscnt(s, 1), 9);  // outside 1..ssyuse: the index, nothing changed
  EXPECT_EQ(C_meqry_gtssydat(0, 3), 4);
  // Entries beyond the table's block are refused.
  SYDTA.ssyuse = 5;
  EXPECT_EQ(C_merpl_ptssydat(3, 0, 1), 1);
}

// ---- details, texts and marks --------------------------------------------------------

TEST(DetailUpdates, UseCountsNeverGoBelowZero) {
  const int32_t m = open_empty_model();
  const int32_t header[8] = {3007, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR dt{};
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &dt), 0);
  EXPECT_EQ(C_merpl_chgdtcnt(dt, 2), 0);
  std::vector<int32_t> ref(12, 0);
  ref[11] = dt.hp;
  const ELMPTR dito = store(2001, ref);
  // The count is reached through the reference: word 11 of dito names the detail, whose word 26 is
  // the use count. 2 - 3 stops at 0, so the following + 4 gives 4 and not 3.
  EXPECT_EQ(C_merpl_addcnt(dito, -3), 0);
  EXPECT_EQ(payload(dt, 26), 0);
  EXPECT_EQ(C_merpl_addcnt(dito, 4), 0);
  EXPECT_EQ(payload(dt, 26), 4);
  EXPECT_EQ(C_merpl_chgdtcnt(dito, 1), 1);
  EXPECT_EQ(C_merpl_chgpacnt(dt, 1), 1);
  (void)m;
}

TEST(DetailUpdates, ANameHeldByAnyDetailIsRefused) {
  const int32_t m = open_empty_model();
  const int32_t header[8] = {3007, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d1{}, d2{};
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &d1), 0);
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &d2), 0);
  for (ELMPTR d : {d1, d2}) {
    dtl_def_adminf cell{};
    cell.ptr = d.hp;
    int32_t pos = 0;
    // Each detail needs its cell entered before it can be named. The name is then found both
    // through C_meqry_gtdlnm and in the detail's attached data of type 5007, in the eight
    // characters after the first word.
    ASSERT_EQ(C_cel_addtinf(1, d.hp, &cell, &pos), 0);
  }
  int32_t iret = -1;
  EXPECT_EQ(C_merpl_ptdlnm(d1, "BOLT    ", &iret), 0);
  EXPECT_EQ(iret, 0);
  char name[8];
  ELMPTR p = d1;
  C_meqry_gtdlnm(1, &p, name, &iret);
  EXPECT_EQ(std::string(name, 8), "BOLT    ");
  int32_t rec[3] = {};
  int32_t len = 0;
  ASSERT_EQ(C_mgqry_retadta(d1, 3, 1, 5007, &len, rec), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&rec[1]), 8), "BOLT    ");

  EXPECT_EQ(C_merpl_ptdlnm(d2, "BOLT    ", &iret), 1);  // another detail's name
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(C_merpl_ptdlnm(d1, "BOLT    ", &iret), 1);  // its own name
  EXPECT_EQ(C_merpl_ptdlnm(ELMPTR{m, 13 * 12 + 1}, "NUT     ", &iret), 1);
  C_meqry_gtdlnm(1, &d2, name, &iret);
  EXPECT_EQ(iret, 1);  // d2 still has no name
}

namespace {
// Text parameters: 5 floats then 9 longs.
std::vector<int32_t> text_params() {
  std::vector<int32_t> p(14, 0);
  const float reals[5] = {2.5f, 3.0f, 1.0f, 0.5f, 0.25f};
  std::memcpy(p.data(), reals, sizeof reals);
  const int32_t longs[9] = {450, 0, 1, 0, 2, 3, 4, -7, 2};
  std::memcpy(p.data() + 5, longs, sizeof longs);
  return p;
}
}  // namespace

TEST(TextUpdates, FiveCharactersGiveEighteenWordsPaddedWithBlanks) {
  open_empty_model();
  const double txdata[2] = {10.0, 20.0};
  const auto prm = text_params();
  ELMPTR t{};
  int32_t iret = -1;
  // Sixteen fixed words come before the characters, which are packed four to a word: 5 characters
  // take 2 words, 18 in all, and the last word is O and three blanks. Nine characters take 3
  // words, giving 19.
  C_merpl_puttxt(1, txdata, prm.data(), 5, "HELLO", &t, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getgt(t), 1000);
  EXPECT_EQ(C_mgqry_getdleng(t), 18);
  char last[4];
  const int32_t w = payload(t, 17);
  std::memcpy(last, &w, 4);
  EXPECT_EQ(std::string(last, 4), "O   ");
  int32_t words[16];
  C_mgqry_retrve_l(t, 16, 0, words);
  double v;
  std::memcpy(&v, &words[0], 8);
  EXPECT_EQ(v, 2.5);
  std::memcpy(&v, &words[3], 8);
  EXPECT_EQ(v, 10.0);
  std::memcpy(&v, &words[14], 8);
  EXPECT_EQ(v, 0.25);
  // Word 2: angle 450, then scale 1, justification 2, positions 3 and 4.
  EXPECT_EQ(words[2], int32_t(450u | (uint32_t(2048 + 512 + 48 + 4) << 16)));
  int32_t slant = 0, span = 0;
  C_meqry_txtp6(1, &words[9], &slant, &span);
  EXPECT_EQ(slant, -7);
  EXPECT_EQ(span, 2);

  // Rewrite in place with 9 characters: 19 words.
  C_merpl_puttxt(2, txdata, prm.data(), 9, "NINE CHAR", &t, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getdleng(t), 19);
}

TEST(TextUpdates, RefusedCallsLeaveIretAndTheModelAlone) {
  open_empty_model();
  const double txdata[2] = {0, 0};
  const auto prm = text_params();
  const std::string big(513, 'x');
  ELMPTR t{};
  const int32_t next = MODEL.munint;
  struct Case {
    int32_t iopt, nchars, iret;
  };
  // An unknown option and a negative length return without touching iret, so 77 survives; 513
  // characters set it to 1. An unchanged MODEL.munint shows that no element was made in any of the
  // three cases.
  for (Case c : {Case{4, 5, 77}, Case{1, -1, 77}, Case{1, 513, 1}}) {
    int32_t iret = 77;
    C_merpl_puttxt(c.iopt, txdata, prm.data(), c.nchars, big.c_str(), &t, &iret);
    EXPECT_EQ(iret, c.iret) << c.iopt << " " << c.nchars;
    EXPECT_EQ(MODEL.munint, next);
  }
  // A two-byte text kind pads with the two-byte blank; a temporary text.
  KANJI.putsgt = 11;
  int32_t iret = -1;
  C_merpl_puttxt(3, txdata, prm.data(), 2, "AB", &t, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getsgt(t), 11);
  EXPECT_EQ(C_mgqry_getwrkb(t), 1);
  const uint32_t w = uint32_t(payload(t, 16));
  // The two letters fill the low bytes and the blank 0x81 0x40 the high ones, lowest byte first.
  // Padding with 0x20 would split a two-byte character.
  EXPECT_EQ(w, uint32_t('A') | uint32_t('B') << 8 | 0x81u << 16 | 0x40u << 24);
}

TEST(MarkUpdates, EraseMarkAsksPermissionHiddenLineMarkDoesNot) {
  open_empty_model();
  const int32_t header[8] = {3410, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR holder{};
  ASSERT_EQ(C_mgcrt_stodata(header, 40, &holder), 0);
  const ELMPTR l = line();
  C_merpl_setersb(1, l);
  EXPECT_EQ(C_mgqry_getersb(l), 1);
  C_merpl_setersb(-1, l);
  EXPECT_EQ(C_mgqry_getersb(l), 0);
  // Ownership is what decides: the same line accepted the erase mark before it was moved into the
  // holder. Now the call changes nothing and reports nothing, so only reading the mark back shows
  // the refusal.
  C_mgrpl_chgvwptr(l, holder.hp);  // now inside a part holder, no part edited
  C_merpl_setersb(1, l);
  EXPECT_EQ(C_mgqry_getersb(l), 0);
  C_merpl_sthiden(1, l);
  EXPECT_EQ(C_mgqry_gthiden(l), 1);
  C_merpl_sthiden(-1, l);
  EXPECT_EQ(C_mgqry_gthiden(l), 0);

  // The current axis of a holder: written without counting as a change.
  C_mltmi_miattr(holder.mno, 8, 0);
  C_merpl_stpcaptr(holder, 61);
  EXPECT_EQ(payload(holder, 24), 61);
  EXPECT_EQ(C_mltmi_miqatr(holder.mno, 8), 0);
  EXPECT_EQ(MD.amno, holder.mno);
}

TEST(HatchUpdates, MemberRecordsGoInsideTheAreaFillOnly) {
  open_empty_model();
  const ELMPTR ic = store(2110, std::vector<int32_t>(17 + 1 + 12, 0));
  // The cursor is shared state that both the write and the read take their position from, so it
  // must be set before each call. Five doubles are stored from word 19 on, the fifth at 19 + 2 * 4
  // = 27; the sixth of rec is not compared.
  SRPAT.nxeptr[0] = 18;  // the member's type word; its doubles from payload word 19
  const double rec[6] = {1, 2, 3, 4, 5, 0};
  int32_t iret = -1;
  C_merpl_ptbelm(2, ic, 1, rec, &iret);
  ASSERT_EQ(iret, 0);
  C_mltmi_micrnt(ic.mno);
  const int32_t a = vgk_h4(ic.hp + HW_DATA1);
  EXPECT_EQ(vgk_d8(a + 2 + 19), 1.0);
  EXPECT_EQ(vgk_d8(a + 2 + 27), 5.0);
  double back[6] = {};
  C_meqry_gtbelm(2, ic, 1, back, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(std::memcmp(back, rec, 5 * sizeof(double)), 0);
  // Other options, a cursor past the element or before the boundaries, another type.
  // Deliberate: option 1 is refused and only the area-fill member form is
  // read or written, whatever element kind the member word names.
  for (auto [opt, cursor] : {std::pair{1, 18}, {4, 18}, {2, 19}, {2, 10}}) {
    SRPAT.nxeptr[0] = cursor;
    C_merpl_ptbelm(opt, ic, 1, rec, &iret);
    EXPECT_EQ(iret, 1) << opt << " " << cursor;
  }
  // The cursor is put back to a value that works, so that the refusal below can come only from the
  // element being a line.
  SRPAT.nxeptr[0] = 18;
  C_merpl_ptbelm(2, line(), 1, rec, &iret);
  EXPECT_EQ(iret, 1);
}

TEST(TableUpdates, ModelInformationWords) {
  open_empty_model();
  char info[72];
  for (int32_t k = 0; k < 72; ++k) info[k] = char('a' + k % 26);
  ASSERT_EQ(C_merpl_setmdinf(info), 0);
  int32_t w[18];
  // The 72 characters fill 18 words, header payload words 3 to 20. They are read straight from the
  // block, so the check does not depend on a matching query function.
  for (int32_t k = 0; k < 18; ++k) w[k] = vgk_d4(1 + 2 + 3 + k);
  EXPECT_EQ(std::memcmp(w, info, 72), 0);
}
