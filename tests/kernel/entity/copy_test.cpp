// Element copies within and across models, attribute elements and their
// copies, splines with their offset splines, system-symbol entries.
#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include "vgparams.h"
#include <array>
#include <cstring>
#include <memory>

namespace {

ELMPTR line(double d = 1.0, int32_t style = 0, int32_t colour = 0) {
  return store(ELM_LINE, doubles({0, 1, d, 0, 2}), 0, nullptr, style, 0, colour);
}

std::vector<int32_t> payload_words(ELMPTR e) {
  C_mltmi_micrnt(e.mno);
  std::vector<int32_t> w(size_t(C_mgqry_getdleng(e)));
  C_mgqry_retrve_l(e, int32_t(w.size()), 0, w.data());
  return w;
}

// A symbol table (3004) of n 4-word entries in the active model, named in
// the directory; entry k (1-based) = {0, page, number, count}.
void symbol_table(std::vector<std::array<int32_t, 4>> entries, int32_t slots) {
  std::vector<int32_t> w(size_t(4 * slots), 0);
  for (size_t k = 0; k < entries.size(); ++k) std::memcpy(&w[4 * k], entries[k].data(), 16);
  const int32_t header[8] = {ELM_SYSTEM_SYMBOLS, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR t{};
  ASSERT_EQ(C_mgcrt_stodata(header, int32_t(w.size()) + 2, &t), 0);
  ASSERT_EQ(C_mgrpl_replce_l(t, int32_t(w.size()), 0, w.data()), 0);
  vgk_d4_put(1 + 2 + VGK_DIR_SYMBOLS, t.hp);
  SYDTA.ssyptr = t.hp;
  SYDTA.ssylen = int32_t(w.size()) + 2;
  SYDTA.ssyuse = int32_t(entries.size());
  SYDTA.nxtidx = SYDTA.ssyuse + 1;
}

ELMPTR symbol(int32_t idx) {
  std::vector<int32_t> w = doubles({5, 6, 1, 0, 1});
  w.push_back(0);
  w.push_back(idx);
  return store(ELM_SYMBOL, w);
}

}  // namespace

TEST(Copies, ALineCopyIsAnEqualLineAtTheTailOfItsClass) {
  open_empty_model();
  const ELMPTR src = line(3.0, 0, 5);
  line(4.0);
  ELMPTR copy{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(src, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(payload_words(copy), payload_words(src));
  EXPECT_EQ(C_mgqry_gethcolr(copy), 5);
  EXPECT_EQ(C_mgqry_getshob(copy), 1);
  const int32_t owner = C_mgqry_getvwptr(copy);
  EXPECT_EQ(class_slot(owner, 2, 1), copy.hp);  // the tail of class 2
}

TEST(Copies, StyleAndEndConditionsOfPlainCopies) {
  open_empty_model();
  // Style 250 with its adjustment survives the plain copy, which stores
  // with style 0 first.
  const ELMPTR styled = line(1.0, 250);
  ASSERT_EQ(C_styl2_chgstyl(styled, 250, 2.5), 0);
  ELMPTR copy{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(styled, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(C_mgqry_gethls(copy), 250);
  int32_t ls = 0;
  double adjust = 0;
  EXPECT_EQ(C_styl2_getstyl(copy, &ls, &adjust), 0);
  EXPECT_EQ(ls, 250);
  EXPECT_EQ(adjust, 2.5);
  // Style 0 stays 0 with its end conditions, whatever the default style.
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 3, 4};
  auto w = doubles({0, 1, 0, 0, 2});
  ELMPTR plain{};
  C_mgcrt_stoelm_l(hd, 10, w.data(), &name, &plain, &err);
  ASSERT_EQ(err, 0);
  LWLS2.mls2 = 6;
  C_mgcrt_cpyelt(plain, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(C_mgqry_gethls(copy), 0);
  EXPECT_EQ(C_mgqry_gethend1(copy), 3);
  EXPECT_EQ(C_mgqry_gethend2(copy), 4);
  EXPECT_EQ(LWLS2.mls2, 6);  // the defaults are put back
}

TEST(Copies, AcrossModels) {
  const int32_t m1 = open_empty_model();
  symbol_table({{13, 7, 9, 2}}, 4);
  const ELMPTR s1 = symbol(1);
  const int32_t m2 = open_empty_model();
  symbol_table({{13, 3, 3, 0}, {13, 7, 9, 5}}, 4);
  const ELMPTR s2 = symbol(2);
  ASSERT_EQ(C_mltmi_miactv(m1), 0);
  // A symbol of model 2 cannot be copied by the element copy.
  const int32_t next = MODEL.munint;
  ELMPTR copy{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(s2, &name, &copy, &err);
  EXPECT_EQ(err, 10);
  C_mltmi_micrnt(m1);
  EXPECT_EQ(MODEL.munint, next);

  // The cross-model copy finds page 7 / number 9 in model 2 at entry 2.
  ASSERT_EQ(C_mltmi_miactv(m2), 0);
  SYDTA.ssyptr = vgk_d4(1 + 2 + VGK_DIR_SYMBOLS);
  SYDTA.ssyuse = 2;
  C_ctpst_cpcpelt(s1, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(copy.mno, m2);
  EXPECT_EQ(payload(copy, 11), 2);
  EXPECT_EQ(C_meqry_gtssydat(1, 3), 6);
  EXPECT_EQ(CPST.sinitf, 0);

  // Word copies between models: 300 words in chunks, model 2 current after.
  ASSERT_EQ(C_mltmi_miactv(m1), 0);
  std::vector<int32_t> src(300);
  for (int32_t k = 0; k < 300; ++k) src[size_t(k)] = k * 7 + 1;
  const ELMPTR words = store(ELM_SYSTEM_SET, src);
  C_mltmi_micrnt(m1);
  const int32_t at1 = vgk_h4(words.hp + HW_DATA1) + 2;
  C_mgcrt_cpydta(2, m1, at1, m2, 5000, 300);
  EXPECT_EQ(MD.cmno, m2);
  for (int32_t k : {0, 127, 128, 299}) EXPECT_EQ(vgk_d4(5000 + k), src[size_t(k)]) << k;
  // A data2 block is copied only within one model.
  EXPECT_EQ(C_mgcrt_cpyablk(s1, copy), 0);
}

TEST(Copies, SystemSymbolEntriesAreFoundOrCreated) {
  open_empty_model();
  symbol_table({{0, 1, 1, 1}}, 2);
  SYDTA.ssymax = 2;
  int32_t idx = 0, iret = -1;
  C_ctpst_cpstarts(1, 1, &idx, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(idx, 1);
  C_ctpst_cpstarts(4, 5, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(C_meqry_gtssydat(1, 1), 4);
  EXPECT_EQ(C_meqry_gtssydat(1, 2), 5);
  const int32_t next = SYDTA.nxtidx;
  C_ctpst_cpstarts(6, 6, &idx, &iret);  // nxtidx above ssymax
  EXPECT_EQ(iret, 90);
  EXPECT_EQ(SYDTA.nxtidx, next);
}

TEST(Copies, AttributeElementsAndTheirCopies) {
  open_empty_model();
  C_mltmi_miinit();  // the attribute search walks the active model
  struct Case {
    int32_t subtype, nbytes, stored, code;
  };
  // 600 single-byte bytes store 512 with code 0; 7 two-byte bytes store 6, code 3;
  // a two-byte text whose last whole pair is blank (00 20) stores 4, code 2.
  for (Case c : {Case{0, 600, 512, 0}, Case{10, 7, 6, 3}, Case{10, 7, 4, 2}}) {
    // The text is a block of exactly the bytes given, with no blank pair after
    // it: nothing past it may be read (the address checker watches the block).
    std::string src = c.subtype == 0 ? std::string(600, 'A') : std::string(size_t(c.nbytes), 'A');
    if (c.stored == 4) src.replace(4, 2, std::string("\x00\x20", 2));
    const std::unique_ptr<char[]> text(new char[size_t(c.nbytes)]);
    std::memcpy(text.get(), src.data(), size_t(c.nbytes));
    const int32_t type[2] = {ELM_ELEMENT_LIST, c.subtype};
    ELMPTR att{};
    int32_t name = 0, iret = -1;
    C_mecrt_makatt(type, 4, text.get(), c.nbytes, 2, &name, &att, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_EQ(C_mgqry_getdleng(att), (c.stored + 3) / 4 + 2);
    EXPECT_EQ(payload(att, 1) & 0xFFFF, c.code);
    EXPECT_EQ(payload(att, 0) & 0xFFFF, 4);
  }

  // Copying an element whose attribute the owner already holds links it.
  const ELMPTR a = line(1), b = line(2);
  const int32_t type[2] = {ELM_ELEMENT_LIST, 0};
  ELMPTR att{};
  int32_t name = 0, iret = -1;
  C_mecrt_makatt(type, 1, "NOTE", 4, 2, &name, &att, &iret);
  ASSERT_EQ(iret, 0);
  ELMPTR one[1] = {a};
  C_merpl_addatt(att, 1, 0, one, &iret);
  ASSERT_EQ(iret, 0);
  C_mecrt_cpyatr(a, b, &iret);
  ASSERT_EQ(iret, 0);
  ELMPTR got{};
  C_meqry_getatt(b, 1, 0, &got);
  EXPECT_EQ(got.hp, att.hp);
  EXPECT_EQ(C_meqry_attcnt(b), 1);
  // The element copy carries the attribute too.
  ELMPTR copy{};
  int32_t err = -1;
  C_mgcrt_cpyelt(a, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  C_meqry_getatt(copy, 1, 0, &got);
  EXPECT_EQ(got.hp, att.hp);

  // Between two models: refused.
  const int32_t m2 = open_empty_model();
  const ELMPTR other = line();
  C_mecrt_cpyatr(a, other, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(C_meqry_attcnt(other), 0);
  (void)m2;
}

TEST(Copies, SplinesWithTheirOffsetSplines) {
  open_empty_model();
  // A spline through three points and one offset spline of it.
  const double pts[6] = {0, 0, 1, 0, 2, 1}, vec[6] = {1, 0, 1, 0, 0, 1}, cords[2] = {1, 1};
  int32_t hd[8] = {ELM_SPLINE, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR base{};
  int32_t iret = -1;
  C_mecrt_stospl(hd, 3, pts, vec, cords, &base, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getdleng(base), 54);
  double d[16];
  C_mgqry_retrve(base, 16, 0, d);
  EXPECT_EQ(d[2], 2.0);
  EXPECT_EQ(d[14], 1.0);  // segment 1 starts at point 1
  std::vector<int32_t> off = doubles({1, 0, 2, 1, 0.5});
  off.push_back(base.hp);
  off.push_back(0);
  const ELMPTR o = store(ELM_SPLINE, off, 2);
  C_merpl_addosp(o, &iret);
  ASSERT_EQ(iret, 0);

  ELMPTR none{};
  int32_t name = 0;
  C_mecrt_cpyels(o, &name, &none, &iret);  // an offset spline alone: nothing
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(none.hp, 0);

  ELMPTR copy{};
  C_mecrt_cpyels(base, &name, &copy, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(payload(copy, 52), 1);  // the copy has its own list of one
  const ELMPTR list{copy.mno, payload(copy, 53)};
  ASSERT_NE(list.hp, payload(base, 53));
  const ELMPTR ocopy{copy.mno, payload(list, 1)};
  EXPECT_NE(ocopy.hp, o.hp);
  EXPECT_EQ(payload(ocopy, 10), copy.hp);
  EXPECT_EQ(payload(base, 52), 1);  // the source keeps its own
}

TEST(Copies, WindowSettingsElementIsMadeOnce) {
  open_empty_model();
  ELMPTR w1{}, w2{};
  int32_t iret = -1;
  C_mecrt_getwst(&w1, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getgt(w1), ELM_WINDOW_SETTINGS);
  EXPECT_EQ(C_mgqry_getdleng(w1), 56);
  C_mecrt_getwst(&w2, &iret);
  EXPECT_EQ(w2.hp, w1.hp);
}

// A copied embedded-object frame keeps its frame record but names the
// storage object's copy, which this system does not make (id 0).
TEST(Copies, FramesNameTheirOwnStorageObject) {
  open_empty_model();
  std::vector<int32_t> w(58);
  for (size_t k = 0; k < w.size(); ++k) w[k] = int32_t(100 + k);
  const ELMPTR frame = store(ELM_POINT_2008, w);
  ASSERT_NE(frame.hp, 0);
  ELMPTR copy{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(frame, &name, &copy, &err);
  ASSERT_EQ(err, 0);
  std::vector<int32_t> want = w;
  want[26] = 0;
  EXPECT_EQ(payload_words(copy), want);
  EXPECT_EQ(payload_words(frame), w);  // the source keeps its object
}
