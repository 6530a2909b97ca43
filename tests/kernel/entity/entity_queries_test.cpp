// User-set numbering, erase marks, attributes, details by name, system
// symbols, pictures and the duplicate display.
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "units.h"
#include "vgparams.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The display layer does nothing in the system; here it records the
// highlight requests of the duplicate display.
static std::vector<int32_t> highlighted;
extern "C" void SSR_ssr_ssr(int32_t operation, int32_t mode, const int32_t* elmptr, int32_t) {
  if (operation == 5 && mode == 0) highlighted.push_back(elmptr[1]);
}

namespace {
int32_t fresh() {
  const int32_t m = C_mltmi_miopen(0, 0);
  EXPECT_EQ(C_mltmi_miactv(m), 0);
  EXPECT_EQ(C_mgcrt_initm(), 0);
  C_mltmi_miinit();  // walks take the active model
  return m;
}
ELMPTR store(int32_t type, std::vector<int32_t> payload, int32_t sub = 0, int32_t style = 0) {
  int32_t hd[8] = {type, sub, 1, style, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(payload.size()), payload.data(), &name, &p, &err);
  EXPECT_EQ(err, 0);
  return p;
}
std::vector<int32_t> dbl(std::initializer_list<double> v) {
  std::vector<int32_t> w(v.size() * 2);
  std::memcpy(w.data(), std::data(v), v.size() * sizeof(double));
  return w;
}
// The payload of an attribute: its number and text type, the length code
// and up to eight bytes of text.
std::vector<int32_t> attribute(uint32_t number, uint32_t type, int32_t length, const char (&text)[9]) {
  std::vector<int32_t> p(4, 0);
  p[0] = int32_t(number | (type << 16));
  p[1] = length;
  std::memcpy(&p[2], text, 8);
  return p;
}
int32_t number_of(ELMPTR set) {
  ELMPTR s = set;
  int32_t no = -1, iret = -1;
  C_meqry_setchk(1, &s, &no, &iret);
  return no;
}
}  // namespace

TEST(UserSets, NumberingFindsTheHighestAndClosesAGap) {
  fresh();
  ELMPTR none{};
  int32_t no = 9, iret = 0;
  C_meqry_setchk(3, &none, &no, &iret);
  EXPECT_EQ(no, 0);
  EXPECT_EQ(none.hp, 0);
  EXPECT_EQ(iret, 1);
  std::vector<ELMPTR> sets;
  for (int32_t n : {1, 2, 4, 5}) sets.push_back(store(3012, {0}, 0, n));
  ELMPTR hi{};
  C_meqry_setchk(3, &hi, &no, &iret);
  EXPECT_EQ(no, 5);
  EXPECT_EQ(hi.hp, sets[3].hp);
  EXPECT_EQ(iret, 0);
  ELMPTR two{};
  no = 2;
  C_meqry_setchk(2, &two, &no, &iret);
  EXPECT_EQ(two.hp, sets[1].hp);
  no = 3;
  C_meqry_setchk(12, &two, &no, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(two.hp, 0);
  ELMPTR removed = sets[1];
  no = 3;
  const int32_t order0 = MODEL.mtravs[0], view0 = MODEL.mcurv;
  C_meqry_setchk(4, &removed, &no, &iret);
  EXPECT_EQ(iret, 0);
  std::vector<int32_t> nums;
  for (const ELMPTR& s : sets) nums.push_back(number_of(s));
  EXPECT_EQ(nums, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(MODEL.mtravs[0], order0);  // the walk settings are put back
  EXPECT_EQ(MODEL.mcurv, view0);
  EXPECT_EQ(PARTSC1.parts_modelm, 0);
  EXPECT_EQ(number_of(store(2, {0})), 0);
}

namespace {
// An owner (detail 3007 or part holder 3410) with empty class chains,
// entered in the next slot of its list (3003 or 3400).
ELMPTR listed_owner(int32_t type, int32_t len, int32_t list) {
  const int32_t header[8] = {type, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR o{};
  EXPECT_EQ(C_mgcrt_stodata(header, len, &o), 0);
  for (int32_t k = 0; k < 24; ++k) vgk_d4_put(vgk_h4(o.hp + HW_DATA1) + 2 + k, o.hp);
  ELMPTR l{};
  EXPECT_EQ(C_meqry_getmdlh(list, &l), 0);
  int32_t a = vgk_h4(l.hp + HW_DATA1);
  const int32_t n = vgk_d4(a + 2) + 1;
  if (n > vgk_d4(a) - 3) {
    int32_t dp = 0;
    EXPECT_EQ(C_mgcrt_expdata(2, l, 1, vgk_d4(a) - 2, &dp), 0);
    a = vgk_h4(l.hp + HW_DATA1);
  }
  vgk_d4_put(a + 2 + n, o.hp);
  vgk_d4_put(a + 2, n);
  return o;
}
}  // namespace

// The searches over the whole model see every view, detail and part holder
// whatever the current owner: a current part hides nothing, and a search
// begun in a detail ends in the views.
TEST(UserSets, SearchesCoverTheModelFromAPartOrADetail) {
  const int32_t m = fresh();
  const ELMPTR one = store(3012, {0}, 0, 1), two = store(3012, {0}, 0, 2);
  const ELMPTR detail = listed_owner(3007, 30, 3003);
  MODEL.mcurd = detail.hp;
  const ELMPTR three = store(3012, {0}, 0, 3);
  MODEL.mcurd = 0;
  const ELMPTR holder = listed_owner(3410, 33, 3400);
  ASSERT_EQ(C_cel_mkcel(m), 0);

  C_mgoper_setmcurp(holder.hp, m);  // parts mode: the part is the current owner
  ELMPTR hi{};
  int32_t no = -1, iret = -1;
  C_meqry_setchk(3, &hi, &no, &iret);
  EXPECT_EQ(no, 3);
  EXPECT_EQ(hi.hp, three.hp);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(MODEL.mcurp, holder.hp);
  ELMPTR found{};
  no = 2;
  C_meqry_setchk(2, &found, &no, &iret);  // the current part only
  EXPECT_EQ(iret, 1);
  C_mgoper_setmcurp(0, m);

  ASSERT_EQ(C_mgoper_activd(1, detail), 0);
  for (const ELMPTR& want : {two, one, three}) {
    no = number_of(want);
    found = ELMPTR{};
    C_meqry_setchk(12, &found, &no, &iret);
    EXPECT_EQ(iret, 0) << no;
    EXPECT_EQ(found.hp, want.hp) << no;
    EXPECT_EQ(MODEL.mcurd, detail.hp) << "the detail is current again";
  }
}

TEST(UserSets, EraseMarkClearedUnlessAnotherMarkedSetHoldsTheElement) {
  const int32_t m = fresh();
  const ELMPTR line = store(2, {0});
  const ELMPTR s1 = store(3012, {1, 0}), s2 = store(3012, {1, 0});
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(3, line, 3, 0, &dp), 0);
  vgk_d4_put(dp + 2, 2);
  vgk_d4_put(dp + 3, s1.hp);
  vgk_d4_put(dp + 4, s2.hp);
  C_merpl_setersb(1, line);
  C_merpl_setersb(1, s2);
  int32_t iret = -1;
  C_meqry_seters(line, s1, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(C_mgqry_getersb(line), 1);
  C_merpl_setersb(0, s2);
  C_meqry_seters(line, s1, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getersb(line), 0);
  C_meqry_seters(line, s1, &iret);  // no mark left
  EXPECT_EQ(iret, 1);
  (void)m;
}

TEST(Attributes, DecodedAndFoundByNumberTypeAndText) {
  fresh();
  const ELMPTR att = store(3008, attribute(7, 1, 5, "HELLO\0\0\0"));
  store(3008, attribute(8, 1, 5, "HELLO\0\0\0"));
  int32_t no = 0, ty = 0, nb = 0, ne = -1;
  char text[512];
  C_meqry_attqry(att, &no, &ty, text, &nb, &ne);
  EXPECT_EQ(no, 7);
  EXPECT_EQ(ty, 1);
  EXPECT_EQ(nb, 5);
  EXPECT_EQ(std::string(text, 5), "HELLO");
  EXPECT_EQ(ne, 0);
  ELMPTR found{};
  C_meqry_fndatt(7, 1, "HELLO   ", 8, &found);
  EXPECT_EQ(found.hp, att.hp);
  C_meqry_fndatt(7, 1, "HELL", 4, &found);
  EXPECT_EQ(found.hp, 0);
  C_meqry_fndatt(9, 1, "HELLO", 5, &found);
  EXPECT_EQ(found.hp, 0);
}

TEST(Attributes, TwoByteTextOfOddLengthIsFoundByItsWholeCharacters) {
  fresh();
  // A two-byte text (type 11) of three characters (6 bytes).
  const ELMPTR att = store(3008, attribute(4, 11, 3, "AAAAAA\0\0"));
  // Seven bytes given, in a block of exactly those bytes: the odd last byte
  // is not a character, and nothing past the block is read (the address
  // checker watches it).
  const std::unique_ptr<char[]> text(new char[7]);
  std::memcpy(text.get(), "AAAAAAA", 7);
  ELMPTR found{};
  C_meqry_fndatt(4, 11, text.get(), 7, &found);
  EXPECT_EQ(found.hp, att.hp);
}

TEST(Details, FoundByNameWithBlanksCounting) {
  const int32_t m = fresh();
  dtl_def_adminf rec{};
  rec.ptr = 601;
  std::memcpy(rec.name, "AB\0\0\0\0\0\0", 8);
  int32_t pos = 0;
  ASSERT_EQ(C_cel_addtinf(0, 1, &rec, &pos), 0);
  ELMPTR d{};
  int32_t iret = -1;
  char blanks[8] = {'A', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  C_meqry_gtdlnm(2, &d, blanks, &iret);
  EXPECT_EQ(iret, 1);
  char zeros[8] = {'A', 0, 0, 0, 0, 0, 0, 0};
  C_meqry_gtdlnm(2, &d, zeros, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(d.hp, 601);
  EXPECT_EQ(d.mno, m);
}

TEST(SystemSymbols, EntriesReadAndLookedUp) {
  const int32_t m = fresh();
  // Two entries: {detail 601, page 0, number 3, count 2}, {0, -1, 0, 0}.
  ELMPTR t{};
  ASSERT_EQ(C_meqry_getmdlh(3004, &t), 0);
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(2, t, 4, 4, &dp), 0);
  const int32_t words[8] = {601, 0, 3, 2, 0, -1, 0, 0};
  for (int k = 0; k < 8; ++k) vgk_d4_put(dp + 2 + k, words[k]);
  C_init1_intsym(1);
  EXPECT_EQ(SYDTA.ssyptr, 37);
  EXPECT_EQ(SYDTA.ssylen, 10);  // words: two entries and the block's two words
  EXPECT_EQ(SYDTA.nxtidx, 1);  // page 0 counts as a free entry here
  SYDTA.ssyuse = 2;
  EXPECT_EQ(C_meqry_gtssydat(0, 0), 601);
  EXPECT_EQ(C_meqry_gtssydat(5, 1), -1);
  EXPECT_EQ(C_meqry_gtssydat(5, 0), 0);
  int32_t idx = 1, hed = 0, pg = 0, no = 0, cnt = 0, iret = -1;
  C_meqry_qrysym(1, &idx, &hed, &pg, &no, &cnt, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(hed * 100 + no * 10 + cnt, 60132);
  idx = 2;
  C_meqry_qrysym(1, &idx, &hed, &pg, &no, &cnt, &iret);
  EXPECT_EQ(iret, 1);
  pg = 0;
  no = 3;
  C_meqry_qrysym(3, &idx, &hed, &pg, &no, &cnt, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(idx, 1);
  hed = 601;
  C_meqry_qrysym(2, &idx, &hed, &pg, &no, &cnt, &iret);
  EXPECT_EQ(iret, 1);  // page 0 does not qualify for the look-up by detail
  (void)m;
}

// Mode 1 starts the symbol-name state afresh (blank name, page 0, number 1,
// offset 0) unless a symbol-table drawing is being opened; mode 0 keeps it.
TEST(SystemSymbols, ModeOneResetsTheSymbolNameState) {
  (void)fresh();
  struct Case {
    int32_t mode, symsw1;
    bool reset;
  } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    std::memcpy(SYDTA.curfil, "SYMTABLE01          ", 20);
    SYDTA.curspg = 4;
    SYDTA.cursno = 9;
    SYDTA.curofs = 100;
    SYDTA.symsw1 = c.symsw1;
    ASSERT_EQ(C_init1_intsym(c.mode), 0);
    EXPECT_EQ(std::string(SYDTA.curfil, 20), c.reset ? std::string(20, ' ') : "SYMTABLE01          ") << c.mode;
    EXPECT_EQ(SYDTA.curspg * 1000000 + SYDTA.cursno * 1000 + SYDTA.curofs, c.reset ? 1000 : 4009100) << c.mode;
  }
  SYDTA.symsw1 = 0;
}

TEST(Pictures, FrameColourModeMoveAndRemovalFromDetails) {
  const int32_t m = fresh();
  UNITS.upi = 25.4;
  std::vector<int32_t> pic = dbl({10, 20, 0, 1, 1, 1, 100, 100});
  pic.push_back(50);   // rows
  pic.push_back(200);  // columns
  pic.push_back(2);    // colour mode byte
  const ELMPTR p = store(2005, pic);
  double c[8], ctr[2];
  C_pctut_gtdfpt(p, c, ctr);
  EXPECT_EQ(ctr[0], 10);
  EXPECT_DOUBLE_EQ(c[0], 10 - 6.35);  // (-hw, +hh) turned a quarter: (-hh, -hw)
  EXPECT_DOUBLE_EQ(c[1], 20 - 25.4);
  EXPECT_EQ(C_pctut_gtclmod(p), 1);
  const double from[5] = {0, 0, 1, 0, 1}, to[5] = {100, 0, 1, 0, 2};
  EXPECT_EQ(C_pctut_transl(from, to, p), 0);
  double v[6];
  C_mgqry_retrve(p, 6, 0, v);
  EXPECT_EQ(v[4], 2.0);
  EXPECT_NE(v[0], 10.0);

  // A picture in a detail goes, one in the view stays.
  const int32_t header[8] = {3007, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR d{};
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &d), 0);
  for (int k = 0; k < 24; ++k) vgk_d4_put(vgk_h4(d.hp + HW_DATA1) + 2 + k, d.hp);
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(3003, &list), 0);
  vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2, 1);
  vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 3, d.hp);
  ASSERT_EQ(C_cel_mkcel(m), 0);
  MODEL.mcurd = d.hp;
  const ELMPTR inner = store(2005, pic);
  MODEL.mcurd = 0;
  C_pctut_erasepct();
  int32_t err = 0;
  C_mgqry_ptrchk(inner, &err);
  EXPECT_EQ(err, 1);
  C_mgqry_ptrchk(p, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(MODEL.mcurd, 0);
  EXPECT_EQ(MODEL.mcurv, 49);
}

TEST(DuplicateDisplay, ParallelLinesAndTouchingCircles) {
  fresh();
  highlighted.clear();
  UNITS.upi = 25.4;  // tolerance 0.5
  const ELMPTR a = store(2, dbl({0, 1, 0, 0, 10}));
  const ELMPTR b = store(2, dbl({0, 1, 0.3, 20, 30}));  // parallel, 0.3 apart, no overlap
  const ELMPTR c1 = store(3, dbl({0, 0, 2, 0, 6.28}));
  const ELMPTR c2 = store(3, dbl({5, 0, 3, 0, 6.28}));
  C_mgqry_update(1);
  for (ELMPTR e : {a, b, c1, c2}) C_mgrpl_setdspb2(1, e, 1);
  VGPF3.autorp = 0;
  EXPECT_EQ(C_disp_shdupelm(0, a, 0), 0);
  EXPECT_TRUE(highlighted.empty());
  VGPF3.autorp = 1;
  C_disp_shdupelm(0, a, 0);
  EXPECT_TRUE(highlighted.empty());
  C_disp_shdupelm(1, a, 0);
  EXPECT_EQ(highlighted, (std::vector<int32_t>{b.hp}));
  highlighted.clear();
  C_disp_shdupelm(0, c1, 0);
  EXPECT_EQ(highlighted, (std::vector<int32_t>{c2.hp}));
  EXPECT_EQ(C_disp_shdupelm(0, ELMPTR{1, 14}, 0), 1);
  // A dimension's lines and circles, empty member slots between them.
  const ELMPTR dim = store(3015, {4, 0, a.hp, 0, c1.hp});
  highlighted.clear();
  EXPECT_EQ(C_disp_shdupelm(1, dim, 0), 0);
  EXPECT_EQ(highlighted, (std::vector<int32_t>{b.hp, c2.hp}));
}
