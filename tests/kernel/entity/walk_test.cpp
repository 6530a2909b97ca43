// Walking a model: two views, a detail and a part holder built by hand;
// class-chain order, view and detail walks, view ids, axes and scales,
// compounds, sets, attributes, directory tables, the cell index and a
// damaged chain.
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "subcore.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {
ELMPTR store(int32_t type, std::vector<int32_t> payload, int32_t sub = 0) {
  int32_t hd[8] = {type, sub, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(payload.size()), payload.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}
std::vector<int32_t> dbl(std::initializer_list<double> v) {
  std::vector<int32_t> w(v.size() * 2);
  std::memcpy(w.data(), std::data(v), v.size() * sizeof(double));
  return w;
}
int32_t data1(int32_t hp) { return vgk_h4(hp + HW_DATA1); }
void put_payload(int32_t hp, int32_t n, int32_t v) { vgk_d4_put(data1(hp) + 2 + n, v); }
int32_t idword(const char* two) {
  char c[4] = {two[0], two[1], ' ', ' '};
  int32_t w;
  std::memcpy(&w, c, 4);
  return w;
}

// An owner (view, detail or part holder) with empty class chains.
ELMPTR owner(int32_t type, int32_t len) {
  const int32_t header[8] = {type, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR o{};
  EXPECT_EQ(C_mgcrt_stodata(header, len, &o), 0);
  for (int32_t k = 0; k < 24; ++k) put_payload(o.hp, k, o.hp);
  return o;
}
// Appends words at the end of a directory element's payload.
void append(int32_t gt, std::vector<int32_t> words) {
  ELMPTR e{};
  ASSERT_EQ(C_meqry_getmdlh(gt, &e), 0);
  const int32_t plen = vgk_d4(data1(e.hp)) - 2;
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(2, e, int32_t(words.size()), plen, &dp), 0);
  for (size_t k = 0; k < words.size(); ++k) vgk_d4_put(dp + 2 + plen + int32_t(k), words[k]);
}
// Enters hp in the next slot of a count-prefixed list (3003, 3400),
// growing the list when it has no spare slot.
void add_to_count_list(int32_t gt, int32_t hp) {
  ELMPTR e{};
  ASSERT_EQ(C_meqry_getmdlh(gt, &e), 0);
  int32_t a = data1(e.hp);
  const int32_t n = vgk_d4(a + 2) + 1;
  if (n > vgk_d4(a) - 3) append(gt, {0});
  a = data1(e.hp);
  vgk_d4_put(a + 2 + n, hp);
  vgk_d4_put(a + 2, n);
}
// Makes the set `set` own `members` (payload and members' set blocks).
void make_set(ELMPTR set, std::vector<int32_t> members) {
  const int32_t a = data1(set.hp);
  vgk_d4_put(a + 2, int32_t(members.size()));
  for (size_t k = 0; k < members.size(); ++k) vgk_d4_put(a + 3 + int32_t(k), members[k]);
  for (int32_t m : members) {
    if (m == 0) continue;
    ELMPTR e{set.mno, m};
    int32_t dp = vgk_h4(m + HW_SET);
    if (dp == 0) {
      ASSERT_EQ(C_mgcrt_expdata(3, e, 2, 0, &dp), 0);
      vgk_d4_put(dp + 2, 0);
    } else {
      ASSERT_EQ(C_mgcrt_expdata(3, e, 1, vgk_d4(dp) - 2, &dp), 0);
    }
    const int32_t n = vgk_d4(dp + 2) + 1;
    vgk_d4_put(dp + 2, n);
    vgk_d4_put(dp + 2 + n, set.hp);
  }
}

struct Drawing {
  int32_t m = 0;
  ELMPTR view2{}, detail{}, holder{};
  ELMPTR pt{}, line{}, text{}, dim{}, dimline{}, v2line{}, dline{}, axis2{};
};

Drawing build() {
  Drawing d;
  d.m = C_mltmi_miopen(0, 0);
  EXPECT_EQ(C_mltmi_miactv(d.m), 0);
  EXPECT_EQ(C_mgcrt_initm(), 0);
  // View 1 ("PV"): a point, a line, a text, and a dimension with a line.
  d.pt = store(1, dbl({1, 2}));
  d.line = store(2, dbl({0, 1, 0, 0, 1}));
  d.text = store(1000, {0, 0, 0, 0});
  d.dimline = store(2, dbl({1, 0, 0, 0, 1}));
  d.dim = store(3015, {0, 0, 0});
  make_set(d.dim, {d.dimline.hp});
  // View 2 ("SV") with its own axis {10, 20, 1, 0, 2}.
  d.view2 = owner(3005, 31);
  append(3002, {idword("SV"), d.view2.hp});
  MODEL.mcurv = d.view2.hp;
  d.axis2 = store(2000, dbl({10, 20, 1, 0, 2}));
  put_payload(d.view2.hp, 24, d.axis2.hp);
  d.v2line = store(2, dbl({0, 1, 5, 0, 1}));
  MODEL.mcurv = 49;
  // A detail with one line, and a part holder.
  d.detail = owner(3007, 30);
  add_to_count_list(3003, d.detail.hp);
  MODEL.mcurd = d.detail.hp;
  d.dline = store(2, dbl({0, 1, 7, 0, 1}));
  MODEL.mcurd = 0;
  d.holder = owner(3410, 33);
  add_to_count_list(3400, d.holder.hp);
  EXPECT_EQ(C_cel_mkcel(d.m), 0);
  C_mgqry_update(1);
  return d;
}

std::vector<int32_t> walk() {
  std::vector<int32_t> got;
  ELMPTR e{};
  for (C_mgqry_nexte(ELMPTR{0, 0}, &e); e.hp != 0 && got.size() < 100; C_mgqry_nexte(e, &e)) got.push_back(e.hp);
  return got;
}
}  // namespace

TEST(Walk, ViewsAreWalkedInClassOrderAcrossTheViewList) {
  const Drawing d = build();
  C_mltmi_miinit();
  C_mgoper_rstrvs();  // classes 1..7, current view only
  EXPECT_EQ(walk(), (std::vector<int32_t>{d.pt.hp, d.line.hp, d.dimline.hp, d.text.hp, 85, 97, d.dim.hp}));
  C_mgoper_sttrvs(5, 1, 2, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(walk(), (std::vector<int32_t>{d.text.hp, d.pt.hp, d.line.hp, d.dimline.hp}));
  C_mgoper_sttrvs(2, 0, 0, 0, 0, 0, 0, 0, 1);  // lines of all views
  EXPECT_EQ(walk(), (std::vector<int32_t>{d.line.hp, d.dimline.hp, d.v2line.hp}));
  EXPECT_EQ(MODEL.mcurv, 49);  // back on the view the walk began in
  C_mgoper_activd(1, d.detail);  // a detail current: the detail only
  EXPECT_EQ(walk(), (std::vector<int32_t>{d.dline.hp}));
  C_mgoper_activd(0, d.detail);
  // Backward: each chain from its tail.
  C_mgoper_sttrvs(2, 1, 0, 0, 0, 0, 0, 0, 0);
  std::vector<int32_t> back;
  ELMPTR e{};
  for (C_mgqry_bnexte(ELMPTR{0, 0}, &e); e.hp != 0; C_mgqry_bnexte(e, &e)) back.push_back(e.hp);
  EXPECT_EQ(back, (std::vector<int32_t>{d.dimline.hp, d.line.hp, d.pt.hp}));
  ELMPTR t{};
  EXPECT_EQ(C_mgqry_nxtelm(1000, ELMPTR{0, 0}, &t), 0);  // class 5 not in the order
  C_mgoper_rstrvs();
  EXPECT_EQ(C_mgqry_nxtelm(1000, ELMPTR{0, 0}, &t), d.text.hp);
}

TEST(Walk, NewElementWalkCommitAndDiscard) {
  const Drawing d = build();
  ELMPTR e{};
  C_mgqry_lst2nx(ELMPTR{0, 0}, &e);
  EXPECT_EQ(e.hp, 0);  // committed in build()
  const ELMPTR a = store(2, {1});
  int32_t hd[8] = {1, 0, 1, 0, 0, 0, 0, 0}, name, err;
  ELMPTR tmp{};
  const int32_t one = 0;
  C_mgcrt_stoelt_l(hd, 1, &one, &name, &tmp, &err);
  C_mgqry_lst2nx(ELMPTR{0, 0}, &e);
  EXPECT_EQ(e.hp, tmp.hp);  // class 8 first
  C_mgqry_lst2nx(e, &e);
  EXPECT_EQ(e.hp, a.hp);
  C_mgqry_lst2nx(e, &e);
  EXPECT_EQ(e.hp, 0);
  EXPECT_EQ(C_mgqry_update(0), 0);  // discard: both erased
  int32_t bad = 0;
  C_mgqry_ptrchk(a, &bad);
  EXPECT_EQ(bad, 1);
  C_mgqry_ptrchk(d.line, &bad);
  EXPECT_EQ(bad, 0);
}

TEST(Walk, ViewDetailAndPartListsIdsAxesAndScales) {
  const Drawing d = build();
  ELMPTR v{};
  int32_t viewn = 0;
  C_meqry_nextv(ELMPTR{d.m, 49}, &v, &viewn);
  EXPECT_EQ(v.hp, d.view2.hp);
  C_meqry_nextv(v, &v, &viewn);
  EXPECT_EQ(v.hp, 49);  // wraps
  char pv[2] = {'P', 'V'};
  EXPECT_EQ(viewn, int32_t(pv[0] | (pv[1] << 8)));
  int32_t iret = 1;
  ELMPTR found{};
  C_meqry_vuid(1, const_cast<char*>("SV"), &found, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(found.hp, d.view2.hp);
  C_meqry_vuid(1, const_cast<char*>("XX"), &found, &iret);
  EXPECT_EQ(iret, 1);
  char id[2] = {};
  C_meqry_vuid(2, id, &found, &iret);
  EXPECT_EQ(std::string(id, 2), "SV");
  int32_t vnum = 0, dnum = 0;
  C_meqry_getvdn(&vnum, &dnum, &iret);
  EXPECT_EQ(vnum, 2);
  EXPECT_EQ(dnum, 1);

  ELMPTR dt{};
  int32_t no = 0;
  C_meqry_nextd(ELMPTR{d.m, 0}, &dt, &no);
  EXPECT_EQ(dt.hp, d.detail.hp);
  C_meqry_nextd(dt, &dt, &no);
  EXPECT_EQ(dt.hp, d.detail.hp);  // a single detail answers itself again
  EXPECT_EQ(no, 1);
  ELMPTR ph{};
  C_meqry_nextp(ELMPTR{0, 0}, &ph, &no);
  EXPECT_EQ(ph.hp, d.holder.hp);
  int32_t n = -1;
  ELMPTR p{};
  C_meqry_dcheck(&n, &p, &iret);
  EXPECT_EQ(n, 1);
  n = -2;
  C_meqry_dcheck(&n, &p, &iret);
  EXPECT_EQ(n, 1);

  double ax[5];
  C_meqry_getcp2(d.v2line, ax, 0);
  EXPECT_EQ(ax[0], 10);
  EXPECT_EQ(ax[4], 2);
  C_meqry_getcp2(d.dline, ax, 1);
  EXPECT_EQ(ax[4], 1);  // a detail answers the identity
  EXPECT_EQ(ax[0], 0);
  double scl = 0;
  C_meqry_gtaxscl(0, d.v2line, &scl);
  EXPECT_EQ(scl, 2.0);
  C_meqry_gtaxscl(0, d.line, &scl);
  EXPECT_EQ(scl, 1.0);
  // Activating view 2 makes its axis the current one.
  EXPECT_EQ(C_mgoper_activv(d.view2), 0);
  EXPECT_EQ(MODEL.curaxp, d.axis2.hp);
  C_meqry_getcax(d.v2line, ax);
  EXPECT_EQ(ax[1], 20);
  ELMPTR cur{};
  C_meoper_ptrax(1, &cur);
  EXPECT_EQ(cur.hp, d.axis2.hp);
  avw_def_adminf cell{};
  int32_t pos = 0;
  ASSERT_EQ(C_cel_gtavinf(1, d.view2.hp, &cell, &pos), 0);
  EXPECT_EQ(cell.axis_ptr, d.axis2.hp);
  EXPECT_EQ(pos, 2);
}

TEST(Walk, CompoundsSetsAttributesAndTables) {
  const Drawing d = build();
  ELMPTR par{};
  int32_t typ[2] = {-1, -1};
  C_meqry_cmpchk(d.dimline, &par, typ);
  EXPECT_EQ(par.hp, d.dim.hp);
  EXPECT_EQ(typ[0], 3015);
  C_meqry_cmpchk(d.line, &par, typ);
  EXPECT_EQ(par.hp, d.line.hp);
  EXPECT_EQ(typ[0], 0);
  // A user set holding the same line first makes it no compound member.
  const ELMPTR user = store(3012, {0, 0, 0});
  const ELMPTR dim2 = store(3016, {0, 0, 0, 0});
  make_set(user, {d.line.hp});
  make_set(dim2, {d.line.hp, 0, d.pt.hp});
  C_meqry_cmpchk(d.line, &par, typ);
  EXPECT_EQ(par.hp, d.line.hp);
  int32_t isaset, kids, parnts, dtalen;
  C_meqry_qryset(d.line, &isaset, &kids, &parnts, &dtalen);
  EXPECT_EQ(isaset + kids + dtalen, 0);
  EXPECT_EQ(parnts, 2);
  C_meqry_qryset(dim2, &isaset, &kids, &parnts, &dtalen);
  EXPECT_EQ(isaset, 3016);
  EXPECT_EQ(kids, 2);
  ELMPTR mem[5];
  C_meqry_getmem(dim2, 5, 0, mem);
  EXPECT_EQ(mem[0].hp, d.line.hp);
  EXPECT_EQ(mem[2].hp, d.pt.hp);
  EXPECT_EQ(mem[3].mno, d.m);
  EXPECT_EQ(mem[4].hp, 0);
  C_meqry_getmem(d.line, 2, 0, mem);
  EXPECT_EQ(mem[0].mno + mem[1].mno, 0);
  char name[20];
  int32_t iret = 0;
  C_meqry_getnam(user, name, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(std::string(name, 20), std::string(20, ' '));
  int32_t ne = 0, size = 0;
  EXPECT_EQ(C_meqry_ckcmpsiz(d.dim, &ne, &size), 0);
  EXPECT_EQ(ne, 2);
  EXPECT_EQ(size, 5 + 12);

  // An attribute element linked to the line.
  const ELMPTR att = store(3008, {7, 0});
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(4, d.line, 2, 0, &dp), 0);
  vgk_d4_put(dp + 2, 1);
  vgk_d4_put(dp + 3, att.hp);
  EXPECT_EQ(C_meqry_attcnt(d.line), 1);
  C_meqry_getatt(d.line, 3, 0, mem);
  EXPECT_EQ(mem[0].hp, att.hp);
  EXPECT_EQ(mem[1].hp + mem[2].hp, 0);

  // Overlay and width tables through the directory.
  const int32_t ovh[8] = {3200, 0, 0, 0, 0, 0, 0, 0}, wth[8] = {3120, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR ov{}, wt{};
  ASSERT_EQ(C_mgcrt_stodata(ovh, 2 + 26, &ov), 0);
  ASSERT_EQ(C_mgcrt_stodata(wth, 2 + 6, &wt), 0);
  put_payload(1, VGK_DIR_OVERLAY, ov.hp);
  put_payload(1, VGK_DIR_WIDTHS, wt.hp);
  put_payload(ov.hp, 13, 4242);
  int32_t num = 0, recs[26];
  EXPECT_EQ(C_meqry_getovly(1, &num, recs), 2);
  EXPECT_EQ(num, 2);
  EXPECT_EQ(C_meqry_getovly(2, &num, recs), 0);
  EXPECT_EQ(recs[13], 4242);
  ELMPTR w{};
  int32_t wd = 0, wl = 0;
  EXPECT_EQ(C_meqry_qrywtbl(&w, &wd, &wl), 0);
  EXPECT_EQ(w.hp, wt.hp);
  EXPECT_EQ(wl, 6);
  int32_t colr[40], lc = 0;
  C_meqry_rtcolr(40, colr, &lc);
  EXPECT_EQ(lc, 30);
  C_meqry_rtcolr2(5, 30, colr, &lc);
  EXPECT_EQ(lc, 0);
}

TEST(Walk, CellIndexSurvivesAddingAndRemovingEntries) {
  const Drawing d = build();
  int32_t n = 0, pos = 0;
  C_cel_gtavcnt(&n);
  EXPECT_EQ(n, 2);
  C_cel_gtdtcnt(&n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(vgk_cel_position(d.m, d.view2.hp), 2);
  EXPECT_EQ(vgk_cel_position(d.m, d.holder.hp), 1);
  dtl_def_adminf rec{};
  rec.ptr = 901;
  std::memcpy(rec.name, "DETAILNAMEXY", 12);
  EXPECT_EQ(C_cel_addtinf(1, 901, &rec, &pos), 0);
  EXPECT_EQ(pos, 2);
  dtl_def_adminf got{};
  ASSERT_EQ(C_cel_gtdtinf(0, 2, &got, &pos), 0);
  EXPECT_EQ(std::string(got.name, 12), std::string("DETAILNA\0\0\0\0", 12));
  EXPECT_EQ(C_cel_erdtinf(0, 1, &pos), 0);  // empty cell stays in the chain
  C_cel_gtdtcnt(&n);
  EXPECT_EQ(n, 1);
  rec.ptr = 913;
  EXPECT_EQ(C_cel_addtinf(1, 913, &rec, &pos), 0);
  EXPECT_EQ(pos, 1);  // reuses the first empty cell
  EXPECT_EQ(C_cel_frdtinf(0, 1, &pos), 0);  // the head goes; 901 moves up
  EXPECT_EQ(vgk_cel_position(d.m, 901), 1);
  ASSERT_EQ(C_cel_gtdtinf(0, 1, &got, &pos), 0);
  EXPECT_EQ(got.ptr, 901);
  EXPECT_EQ(C_cel_fravinf(1, 49, &pos), 0);
  EXPECT_EQ(vgk_cel_position(d.m, d.view2.hp), 1);
  EXPECT_EQ(C_cel_fravinf(1, 49, &pos), 2);
  EXPECT_EQ(C_cel_frcel(d.m), 0);
  C_cel_gtavcnt(&n);
  EXPECT_EQ(n, 0);
}

TEST(Walk, ALoopingChainEndsWithAFailure) {
  const Drawing d = build();
  const ELMPTR l3 = store(2, {3});
  vgk_h4_put(l3.hp + HW_DOWN, d.line.hp);  // the chain loops back
  C_mltmi_miinit();
  C_mgoper_sttrvs(2, 0, 0, 0, 0, 0, 0, 0, 0);
  const std::vector<int32_t> got = walk();
  EXPECT_LT(got.size(), 100u);
  EXPECT_EQ(C_subcore_msgflg(7), 1);
  C_subcore_msgflg(0);
  vgk_h4_put(l3.hp + HW_DOWN, 7);  // not a header pointer
  EXPECT_LT(walk().size(), 100u);
  EXPECT_EQ(C_subcore_msgflg(7), 1);
}
