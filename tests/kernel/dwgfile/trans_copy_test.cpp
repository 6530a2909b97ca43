// Elements carried between models through the transfer mailbox: the writer
// (drawing coordinates, sets, attributes, patterns, additional data, the
// source left untouched), the reader (re-linking of offset splines, points,
// dittos, compounds, symbols) and the symbol fetch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cel_blocks.h"
#include "cfgblocks.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "drfprm.h"
#include "entity_svc.h"
#include "geom_telem.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "parts.h"
#include "pdu.h"
#include "raster.h"
#include "symbols.h"
#include "trans.h"
#include "vgtest_env.h"
#include "vgparams.h"
#include "vvtbl.h"

namespace fs = std::filesystem;

// Test doubles of the symbol drawings: one drawing (model symbol_model),
// loaded, whose details 1.. are the definitions of page 1.
namespace {
int32_t symbol_model;
int32_t symchk_calls;
}
extern "C" void C_fksy2_symchk(int32_t, char*, int32_t*, int32_t*, int32_t* iret) {
  ++symchk_calls;
  *iret = 0;
}
extern "C" void C_fksy1_sylistm(void) {}
extern "C" void C_fksy1_sylistc(void) {}
extern "C" void C_fksy1_qryspg(int32_t, int32_t*, int32_t*, char*, int32_t* symofs, int32_t* iret) {
  *symofs = 0;
  *iret = 0;
}
extern "C" int32_t C_fksy1_getsy2(int32_t, int32_t, const char*, const char*, const char*, int32_t* mno) {
  *mno = symbol_model;
  return symbol_model != 0 ? 0 : 1;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kIdentity[5] = {0, 0, 1, 0, 1};
const double kAxis[5] = {10, 5, std::cos(kPi / 6), std::sin(kPi / 6), 2};

std::vector<int32_t> words_of(std::initializer_list<double> v) {
  std::vector<int32_t> w(v.size() * 2);
  std::memcpy(w.data(), std::data(v), v.size() * sizeof(double));
  return w;
}

ELMPTR store(int32_t type, std::vector<int32_t> payload, int32_t sub = 0, int32_t style = 0) {
  int32_t hd[8] = {type, sub, 1, style, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(payload.size()), payload.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << "type " << type;
  return p;
}

ELMPTR line(double x1, double y1, double x2, double y2, int32_t style = 0) {
  double blk[5];
  int32_t bad = 0;
  const double p1[2] = {x1, y1}, p2[2] = {x2, y2};
  C_geom_ptlpt(p1, p2, blk, &bad);
  return store(ELM_LINE, words_of({blk[0], blk[1], blk[2], blk[3], blk[4]}), 0, style);
}

// A spline of three straight bays along x (sub-type 0), its offset list
// words at the end.
ELMPTR spline(int32_t sub = 0, int32_t parent = 0) {
  std::vector<double> d = {0, 3};
  for (int32_t k = 0; k < 3; ++k) {
    const double bay[10] = {double(k), 0, 1, 0, 1, 0, 1, 0, 1, 0};
    d.insert(d.end(), bay, bay + 10);
  }
  d.push_back(3);
  d.push_back(0);
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * 8);
  if (sub == 2) w[10] = parent;
  w.push_back(0);
  w.push_back(0);
  return store(ELM_SPLINE, w, sub);
}

ELMPTR text() {
  std::vector<int32_t> note(20, 0);
  const double x = 1.0, y = 1.0, h = 2.5;
  std::memcpy(&note[0], &h, 8);
  std::memcpy(&note[3], &x, 8);
  std::memcpy(&note[5], &y, 8);
  note[2] = 3500;
  return store(ELM_TEXT, note);
}

// An empty detail: a 3007 owner whose eight class chains are empty.
ELMPTR detail() {
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  EXPECT_EQ(C_mgcrt_stodata(header, 30, &d), 0);
  const int32_t a = vgk_h4(d.hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) vgk_d4_put(a + 2 + k, d.hp);
  return d;
}

int32_t open_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

// Puts an axis into the current view: elements are drawn in it.
void view_axis(const double* ax) {
  const ELMPTR a = store(ELM_AXIS, words_of({ax[0], ax[1], ax[2], ax[3], ax[4]}));
  const ELMPTR v{MD.cmno, MODEL.mcurv};
  ASSERT_EQ(C_mgrpl_replce_l(v, 1, 24, &a.hp), 0);
  MODEL.curaxp = a.hp;
}

// Makes set s (3012) hold members, with each member's set list naming it.
void make_set(ELMPTR s, const std::vector<ELMPTR>& members) {
  int32_t err = 0;
  std::vector<ELMPTR> m = members;
  C_merpl_addmem(s, int32_t(m.size()), 0, m.data(), &err);
  ASSERT_EQ(err, 0);
}

ELMPTR user_set(int32_t sub) {
  int32_t name = 0, err = -1;
  ELMPTR s{};
  C_mecrt_makset(ELM_USER_SET, sub, 3, &name, &s, &err);
  EXPECT_EQ(err, 0);
  return s;
}

double adjustment(ELMPTR e) {
  int32_t ls = 0;
  double adjust = 0.0;
  C_mltmi_micrnt(e.mno);
  C_styl2_getstyl(e, &ls, &adjust);
  return adjust;
}

std::vector<int32_t> payload_of(ELMPTR e) {
  C_mltmi_micrnt(e.mno);
  std::vector<int32_t> w(size_t(std::max(C_mgqry_getdleng(e), int32_t(0))));
  if (!w.empty()) C_mgqry_retrve_l(e, int32_t(w.size()), 0, w.data());
  return w;
}

// The model's areas, word for word.
struct Image {
  std::vector<int32_t> h, d;
  int32_t mdatao, munint, mfree;
  bool operator==(const Image&) const = default;
};
Image image_of(int32_t m) {
  C_mltmi_micrnt(m);
  Image i;
  i.h.assign(MD4H.base, MD4H.base + MODEL.munint - 1);
  i.d.assign(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  i.mdatao = MODEL.mdatao, i.munint = MODEL.munint, i.mfree = MODEL.mfree;
  return i;
}

// The symbol-table purge that a transfer's preparation runs on its source
// (the active model), done beforehand so that the source stays as it is.
void purge_symbols() {
  C_init1_intsym(1);
  int32_t purged = -1;
  C_meers_erases(1, &purged);
  EXPECT_EQ(purged, 0);
}

// The words of a ditto, part or symbol at (x, y) that places `target`.
std::vector<int32_t> instance_of(ELMPTR target, double x = 3, double y = 3) {
  std::vector<int32_t> w = words_of({x, y, 1, 0, 1});
  w.push_back(0);
  w.push_back(target.hp);
  return w;
}

// A part of kind 10 in `owner`, with its holder, both on the identity axis.
void make_part(ELMPTR owner, ELMPTR* holder, ELMPTR* part) {
  ASSERT_EQ(C_parts_createph(1, 10, kIdentity, holder), 0);
  ASSERT_EQ(C_parts_createp(10, *holder, owner, kIdentity, part), 0);
}

// Runs `draw` with the part holder as the current owner of its model.
template <class F>
void draw_in_holder(ELMPTR holder, F draw) {
  C_mltmi_micrnt(holder.mno);
  MODEL.mcurd = holder.hp;
  C_parts_stmodelm(1);
  draw();
  C_parts_stmodelm(0);
  MODEL.mcurd = 0;
}

// Elements under an owner, class by class, in chain order.
std::vector<ELMPTR> elements_under(ELMPTR owner) {
  C_mltmi_micrnt(owner.mno);
  std::vector<ELMPTR> out;
  const int32_t a = vgk_h4(owner.hp + HW_DATA1);
  for (int32_t c = 0; c < 8; ++c)
    for (int32_t e = vgk_d4(a + 2 + 3 * c); e != owner.hp && e != 0; e = vgk_h4(e + HW_DOWN))
      out.push_back(ELMPTR{owner.mno, e});
  return out;
}
std::vector<ELMPTR> of_type(const std::vector<ELMPTR>& v, int32_t type) {
  std::vector<ELMPTR> out;
  for (ELMPTR e : v) {
    C_mltmi_micrnt(e.mno);
    if (vgk_elm_type(e.hp) == type) out.push_back(e);
  }
  return out;
}

// What a source element must look like in drawing coordinates: its
// payload moved from the axis by the element transform, in a model of its
// own.
std::vector<int32_t> in_drawing(ELMPTR src, const double* ax) {
  C_mltmi_micrnt(src.mno);
  const int32_t type = vgk_elm_type(src.hp), sub = vgk_elm_subtype(src.hp);
  const std::vector<int32_t> w = payload_of(src);
  const int32_t before = MD.amno;
  const int32_t m = open_model();
  EXPECT_NE(m, 0);
  const ELMPTR e = store(type, w, sub);
  C_geom_telem(ax, kIdentity, e);
  std::vector<int32_t> out = payload_of(e);
  C_mltmi_miclos(m);
  C_mltmi_miactv(before);
  return out;
}

class TransferBase : public ::testing::Test {
 protected:
  virtual const char* backend() const { return "memory"; }
  void SetUp() override {
    home_ = vgsupport::fresh_home("transcopy");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    const std::string c = vgsupport::make_drive_c(home_);
    fs::create_directories(c + "/VGRAPH");
    vgraph_ = c + "/VGRAPH";
    unsetenv("TRANS_V3SIM");
    if (std::string(backend()) == "simulated")
      setenv("TRANS_V3SIM", "1", 1);
    else
      setenv("TRANS_PROC", backend(), 1);
    IDM_idm_vvtbl_vvinit();
    const int32_t vol = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
    ASSERT_GT(vol, 0);
    VGFILE.wrkdrv = uint8_t(vol);
    IOBF2.bfsmbl = 0;
    IUETRN = IUETRN_BLOCK{};
    SMTRN.lsmtrn = 0;
  }
  void TearDown() override {
    C_trans_mbxclose(1);
    C_cel_frcelall();
  }

  // Opens the mailbox and writes each root as a cell of its own.
  void write_cells(const std::vector<ELMPTR>& roots, int32_t iopt = 1) {
    ASSERT_EQ(C_trans_mbxopen(1), 0);
    int32_t cell = 0;
    for (ELMPTR r : roots) {
      cel_def_chkinf rec{};
      rec.ptr = r.hp;
      ASSERT_EQ(C_cel_adcelinf(cell, &rec), 0);
      ASSERT_EQ(C_trans_mbxmark(&cell), 0);
      C_mltmi_micrnt(r.mno);
      if (vgk_elm_type(r.hp) == ELM_VIEW) MODEL.mcurv = r.hp, MODEL.mcurd = 0;
      if (vgk_elm_type(r.hp) == ELM_DETAIL) MODEL.mcurd = r.hp;
      ASSERT_EQ(C_trans_mbxput(iopt, r), 0);
    }
    ASSERT_EQ(C_trans_mbxclose(2), 0);
  }
  // Reads the cells in order, each into the target given; a target of
  // {0, 0} skips its cell. The copy of each cell root is noted in its cell.
  void read_cells(const std::vector<ELMPTR>& targets, int32_t iopt = 1) {
    ASSERT_EQ(C_trans_mbxopen(2), 0);
    int32_t cell = 0;
    ASSERT_EQ(C_trans_mbxskip(&cell), 0);
    for (ELMPTR t : targets) {
      ASSERT_NE(cell, 0);
      if (t.hp != 0) {
        C_mltmi_miactv(t.mno);
        ASSERT_EQ(C_trans_mbxget(iopt, t), 0);
        cel_def_chkinf rec{};
        ASSERT_EQ(C_cel_edcelinf(1, cell - 1, &rec), 0);
        rec.ptr_work = t.hp;
        ASSERT_EQ(C_cel_edcelinf(2, cell - 1, &rec), 0);
      }
      ASSERT_EQ(C_trans_mbxskip(&cell), 0);
    }
    EXPECT_EQ(cell, 0);
  }

  std::string home_, vgraph_;
};

class Transfer : public TransferBase, public ::testing::WithParamInterface<const char*> {
 protected:
  const char* backend() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Backends, Transfer, ::testing::Values("memory", "file", "simulated"));

// The main road: a view of model 1 in a rotated, scaled axis read into a
// detail of model 2.
TEST_P(Transfer, ViewIntoDetailInDrawingCoordinates) {
  const int32_t m1 = open_model();
  ASSERT_NE(m1, 0);
  const ELMPTR view{m1, MODEL.mcurv};
  // A detail of its own, sent first, that the ditto uses.
  const ELMPTR dsrc = detail();
  C_mecrt_ststoelm(dsrc);
  line(0, 0, 1, 1);
  C_mecrt_ststoelm(view);
  view_axis(kAxis);
  const ELMPTR l1 = line(0, 0, 4, 0);
  const ELMPTR l2 = line(1, 1, 1, 5, 250);
  ASSERT_EQ(C_styl2_chgstyl(l2, 250, 0.75), 0);
  const ELMPTR l3 = line(2, 2, 3, 3, 10);
  // Both carry additional data of their own (record 5400 of value 1, which
  // does not travel): style 250 adds its record, style 10 none.
  const int32_t one = 1;
  ASSERT_EQ(C_mgrpl_repadta(l2, 1, 5400, 1, &one), 0);
  ASSERT_EQ(C_mgrpl_repadta(l3, 1, 5400, 1, &one), 0);
  const ELMPTR sp = spline();
  const ELMPTR osp = spline(2, sp.hp);
  int32_t iret = 1;
  C_merpl_addosp(osp, &iret);
  ASSERT_EQ(iret, 0);
  const ELMPTR tx = text();
  {
    const int32_t type[2] = {ELM_ELEMENT_LIST, 0};
    int32_t name = 0;
    ELMPTR att{};
    C_mecrt_makatt(type, 7, "GRADE", 5, 0, &name, &att, &iret);
    ASSERT_EQ(iret, 0);
    ELMPTR target = tx;
    C_merpl_addatt(att, 1, 0, &target, &iret);
    ASSERT_EQ(iret, 0);
  }
  // Pattern 150 is a user pattern of model 1; pattern 20 a system one.
  ELMPTR pat{};
  {
    int32_t ier = 0;
    const int32_t empty[2] = {0, 0};
    ELMPTR t{};
    ASSERT_EQ(C_arfl_ptstelm(ELM_PATTERN_TABLE, empty, 2, &t), 0);
    ASSERT_EQ(C_merpl_setmdlh(ELM_PATTERN_TABLE, t), 0);
    ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, std::vector<int32_t>{150, 0x4159594D, 0x20205441, 0, 1, 2, 3, 4, 5, 6}.data(), 10, &pat), 0);
    C_merpl_stptrn(150, pat, &ier);
    ASSERT_EQ(ier, 0);
  }
  std::vector<int32_t> hatch(20, 0);
  hatch[0] = 150;
  const ELMPTR h150 = store(ELM_HATCH, hatch);
  hatch[0] = 20;
  const ELMPTR h20 = store(ELM_HATCH, hatch);
  // A dimension of two lines, a line held by a user set, a ditto of dsrc.
  const ELMPTR dm1 = line(0, -1, 4, -1), dm2 = line(0, -2, 4, -2);
  ELMPTR dim{};
  {
    int32_t name = 0;
    C_mecrt_makset(ELM_DIMENSION, 0, 3, &name, &dim, &iret);
    ASSERT_EQ(iret, 0);
    std::vector<ELMPTR> m = {dm1, dm2};
    C_merpl_addmem(dim, 2, 0, m.data(), &iret);
    ASSERT_EQ(iret, 0);
  }
  const ELMPTR member = line(5, 5, 6, 6);
  const ELMPTR set = user_set(0);
  make_set(set, {member});
  const ELMPTR ditto = store(ELM_DITTO, instance_of(dsrc));

  // Model 2: a pattern named like model 1's already holds number 101.
  const int32_t m2 = open_model();
  ASSERT_NE(m2, 0);
  {
    const int32_t empty[2] = {0, 0};
    ELMPTR t{}, p2{};
    int32_t ier = 0;
    ASSERT_EQ(C_arfl_ptstelm(ELM_PATTERN_TABLE, empty, 2, &t), 0);
    ASSERT_EQ(C_merpl_setmdlh(ELM_PATTERN_TABLE, t), 0);
    ASSERT_EQ(C_arfl_ptstelm(ELM_USER_PATTERN, std::vector<int32_t>{101, 0x4159594D, 0x20205441, 0, 9}.data(), 5, &p2), 0);
    C_merpl_stptrn(101, p2, &ier);
  }
  const ELMPTR d1 = detail(), d2 = detail();

  const Image before = image_of(m1);
  C_trans_mbxputnm(0);
  C_mltmi_micrnt(m1);
  MODEL.mcurd = 0;
  write_cells({dsrc, view});
  EXPECT_TRUE(image_of(m1) == before) << "the source model changed";
  read_cells({d1, d2});

  const std::vector<ELMPTR> got = elements_under(d2);
  const std::vector<ELMPTR> lines = of_type(got, ELM_LINE);
  // Lines in stream order: l1, l2, l3, the dimension's members come with
  // the dimension, the set member.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(payload_of(lines[0]), in_drawing(l1, kAxis));
  EXPECT_EQ(payload_of(lines[1]), in_drawing(l2, kAxis));
  EXPECT_EQ(C_mgqry_gethls(lines[1]), 250);
  EXPECT_EQ(adjustment(lines[1]), 0.75);
  EXPECT_EQ(payload_of(lines[2]), in_drawing(l3, kAxis));
  EXPECT_EQ(C_mgqry_gethls(lines[2]), 10);
  C_mltmi_micrnt(m2);
  EXPECT_EQ(vgk_h4(lines[2].hp + HW_DATA2), 0) << "no additional data for style 10";

  // The spline and its offset spline, re-linked to each other.
  const std::vector<ELMPTR> splines = of_type(got, ELM_SPLINE);
  ASSERT_EQ(splines.size(), 2u);
  std::vector<int32_t> want = in_drawing(sp, kAxis), have = payload_of(splines[0]);
  want.resize(want.size() - 2), have.resize(have.size() - 2);
  EXPECT_EQ(have, want);
  EXPECT_EQ(C_meqry_getparsp(splines[1]), splines[0].hp);
  int32_t count = 0, list = 0;
  ASSERT_EQ(C_meqry_getoffsp(splines[0], &count, &list), 0);
  EXPECT_EQ(count, 1);
  ELMPTR first{};
  C_meqry_getmem(ELMPTR{m2, list}, 1, 0, &first);
  EXPECT_EQ(first.hp, splines[1].hp);

  // The text with its attribute.
  const std::vector<ELMPTR> texts = of_type(got, ELM_TEXT);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(payload_of(texts[0]), in_drawing(tx, kAxis));
  ASSERT_EQ(C_meqry_attcnt(texts[0]), 1);
  ELMPTR att{};
  C_meqry_getatt(texts[0], 1, 0, &att);
  int32_t no = 0, ty = 0, nb = 0, ne = 0;
  char txt[512] = {};
  C_meqry_attqry(att, &no, &ty, txt, &nb, &ne);
  EXPECT_EQ(no, 7);
  EXPECT_EQ(std::string(txt, size_t(nb)), "GRADE");

  // Pattern 150 travelled and took the number its name has in model 2.
  const std::vector<ELMPTR> hatches = of_type(got, ELM_HATCH);
  ASSERT_EQ(hatches.size(), 2u);
  EXPECT_EQ(payload_of(hatches[0])[0] & 0xFFFF, 101);
  EXPECT_EQ(payload_of(hatches[1])[0] & 0xFFFF, 20);

  // The dimension with its two members; the set member with its set list.
  const std::vector<ELMPTR> dims = of_type(got, ELM_DIMENSION);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(payload_of(dims[0])[0], 2);
  const std::vector<ELMPTR> sets = of_type(got, ELM_USER_SET);
  ASSERT_EQ(sets.size(), 1u);
  C_mltmi_micrnt(m2);
  EXPECT_EQ(vgk_h4(sets[0].hp + HW_WORK), set.hp) << "the set carries its source pointer";
  const ELMPTR mcopy = lines[3];
  const int32_t sa = vgk_h4(mcopy.hp + HW_SET);
  ASSERT_NE(sa, 0);
  EXPECT_EQ(vgk_d4(sa + 3), set.hp);
  EXPECT_EQ(vgk_h4(mcopy.hp + HW_WORK), member.hp);

  // The ditto points at the copy of its detail.
  const std::vector<ELMPTR> dittos = of_type(got, ELM_DITTO);
  ASSERT_EQ(dittos.size(), 1u);
  EXPECT_EQ(payload_of(dittos[0])[11], d1.hp);
  (void)ditto, (void)h150, (void)h20;

  // Counted: the detail's line, lines, spline, offset spline, text,
  // hatchings, the dimension once, the set member; not the axis or ditto.
  EXPECT_EQ(C_trans_mbxputnm(1), 11);
}

TEST_P(Transfer, ADittoWhoseDetailDidNotTravelIsErased) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  const ELMPTR dsrc = detail();
  C_mecrt_ststoelm(view);
  store(ELM_DITTO, instance_of(dsrc));
  line(0, 0, 1, 0);
  const int32_t m2 = open_model();
  const ELMPTR d = detail();
  C_mltmi_micrnt(m1);
  write_cells({view});
  read_cells({d});
  const std::vector<ELMPTR> got = elements_under(d);
  EXPECT_EQ(of_type(got, ELM_DITTO).size(), 0u);
  EXPECT_EQ(of_type(got, ELM_LINE).size(), 1u);
  (void)m2;
}

TEST_P(Transfer, PointsTakeTheDetailsFreeSlots) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  const ELMPTR a = store(ELM_POINT, words_of({1, 1}), 2);
  const ELMPTR b = store(ELM_POINT, words_of({2, 2}), 2);
  const ELMPTR c = store(ELM_POINT, words_of({3, 3}), 1);
  const int32_t m2 = open_model();
  const ELMPTR d = detail();
  C_mltmi_micrnt(m1);
  write_cells({view});
  read_cells({d});
  const std::vector<ELMPTR> pts = of_type(elements_under(d), ELM_POINT);
  ASSERT_EQ(pts.size(), 3u);
  C_mltmi_micrnt(m2);
  EXPECT_EQ(vgk_elm_subtype(pts[0].hp), 2);
  EXPECT_EQ(vgk_elm_subtype(pts[1].hp), 0) << "word 24 was taken";
  EXPECT_EQ(vgk_elm_subtype(pts[2].hp), 1);
  EXPECT_EQ(vgk_payload(d.hp, 24), pts[0].hp);
  EXPECT_EQ(vgk_payload(d.hp, 25), pts[2].hp);
  (void)a, (void)b, (void)c;
}

// A listed transfer: an offset spline read after its parent is attached to
// the parent's copy; one whose parent was not listed is erased.
TEST_P(Transfer, OffsetSplinesFollowTheirParentOrGo) {
  struct Case {
    const char* what;
    bool with_parent;
    size_t splines;
  };
  for (const Case& k : {Case{"parent sent", true, 2}, Case{"parent not sent", false, 0}}) {
    SCOPED_TRACE(k.what);
    const int32_t m1 = open_model();
    const ELMPTR view{m1, MODEL.mcurv};
    const ELMPTR sp = spline();
    const ELMPTR osp = spline(2, sp.hp);
    int32_t iret = 1;
    C_merpl_addosp(osp, &iret);
    ASSERT_EQ(iret, 0);
    IUETRN.trans_flag = IUETRN.setflg = 1;
    int32_t no = 0, v = 0;
    C_trans_stoptr(9, &no, &v);
    if (k.with_parent) {
      v = sp.hp;
      C_trans_stoptr(1, &no, &v);
    }
    v = osp.hp;
    C_trans_stoptr(1, &no, &v);
    const int32_t m2 = open_model();
    const ELMPTR d = detail();
    C_mltmi_micrnt(m1);
    write_cells({view});
    IUETRN = IUETRN_BLOCK{};
    read_cells({d});
    C_trans_stoptr(9, &no, &v);
    const std::vector<ELMPTR> got = of_type(elements_under(d), ELM_SPLINE);
    C_mltmi_micrnt(m2);
    size_t live = 0;
    for (ELMPTR e : got) live += (vgk_h4(e.hp + HW_STATUS) >> VGK_ST_ERSB & 1) == 0;
    EXPECT_EQ(live, k.splines);
  }
}

}  // namespace

namespace {

class TransferCases : public TransferBase {};

// What the writer leaves out: sets local to the source when the axis
// changes, instances of a symbol transfer.
TEST_F(TransferCases, WhatTheWriterLeavesOut) {
  struct Case {
    const char* what;
    int32_t iopt, bfsmbl;
    size_t sets, dittos, parts, symbols;
    bool set_list;
  };
  const Case cases[] = {
      {"plain", 1, 0, 1, 1, 1, 2, true},
      {"axis change: a sub-type 100 set stays", 10, 0, 0, 1, 1, 2, false},
      {"symbol transfer: no dittos, parts, symbols of sub-type 1", 1, 1, 0, 0, 0, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t m1 = open_model();
    const ELMPTR view{m1, MODEL.mcurv};
    const ELMPTR dsrc = detail();
    C_mecrt_ststoelm(view);
    const ELMPTR l = line(0, 0, 1, 0);
    make_set(user_set(100), {l});
    const std::vector<int32_t> inst = instance_of(dsrc);
    store(ELM_DITTO, inst);
    store(ELM_PART, inst);
    store(ELM_SYMBOL, inst, 1);
    store(ELM_SYMBOL, inst, 2);
    const int32_t m2 = open_model();
    const ELMPTR d1 = detail(), d2 = detail();
    C_mltmi_micrnt(m1);
    const Image before = image_of(m1);
    IOBF2.bfsmbl = k.bfsmbl;
    write_cells({dsrc, view}, k.iopt);
    EXPECT_TRUE(image_of(m1) == before);
    read_cells({d1, d2});
    const std::vector<ELMPTR> got = elements_under(d2);
    EXPECT_EQ(of_type(got, ELM_USER_SET).size(), k.sets);
    const std::vector<ELMPTR> lines = of_type(got, ELM_LINE);
    ASSERT_EQ(lines.size(), 1u);
    C_mltmi_micrnt(m2);
    EXPECT_EQ(vgk_h4(lines[0].hp + HW_SET) != 0, k.set_list);
    EXPECT_EQ(of_type(got, ELM_DITTO).size(), k.dittos);
    EXPECT_EQ(of_type(got, ELM_PART).size(), k.parts);
    EXPECT_EQ(of_type(got, ELM_SYMBOL).size(), k.symbols);
    IOBF2.bfsmbl = 0;
    C_trans_mbxclose(1);
    C_cel_frcelall();
  }
}

TEST_F(TransferCases, ACompoundStopsAtTheNextCompound) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  for (int32_t k = 0; k < 2; ++k) {
    const ELMPTR a = line(0, k, 4, k), b = line(0, k + 0.5, 4, k + 0.5);
    ELMPTR dim{};
    int32_t name = 0, iret = 0;
    C_mecrt_makset(ELM_DIMENSION, 0, 3, &name, &dim, &iret);
    ASSERT_EQ(iret, 0);
    std::vector<ELMPTR> m = {a, b};
    C_merpl_addmem(dim, 2, 0, m.data(), &iret);
    ASSERT_EQ(iret, 0);
    // The first dimension claims a third member it does not have: its read
    // must stop at the second dimension.
    if (k == 0) {
      C_mltmi_micrnt(m1);
      vgk_d4_put(vgk_h4(dim.hp + HW_DATA1) + 2, 3);
    }
  }
  const int32_t m2 = open_model();
  const ELMPTR d = detail();
  C_mltmi_micrnt(m1);
  write_cells({view});
  read_cells({d});
  const std::vector<ELMPTR> dims = of_type(elements_under(d), ELM_DIMENSION);
  ASSERT_EQ(dims.size(), 2u);
  for (ELMPTR e : dims) {
    C_mltmi_micrnt(m2);
    ELMPTR members[2] = {};
    C_meqry_getmem(e, 2, 0, members);
    EXPECT_NE(members[0].hp, 0);
    EXPECT_NE(members[1].hp, 0);
    EXPECT_EQ(vgk_elm_type(members[0].hp), ELM_LINE);
  }
}

// Inherit mode: the style and its value arrive only where style
// inheritance is on.
TEST_F(TransferCases, InheritModeKeepsTheTargetsStyleUnlessInherited) {
  for (int32_t inherit : {1, 0}) {
    SCOPED_TRACE(inherit);
    const int32_t m1 = open_model();
    const ELMPTR view{m1, MODEL.mcurv};
    const ELMPTR l = line(0, 0, 1, 0, 250);
    const int32_t one = 1;
    ASSERT_EQ(C_mgrpl_repadta(l, 1, 5400, 1, &one), 0);
    ASSERT_EQ(C_styl2_chgstyl(l, 250, 1.5), 0);
    ASSERT_NE(open_model(), 0);
    const ELMPTR d = detail();
    C_mltmi_micrnt(m1);
    write_cells({view});
    C_styl2_stinhert(0, inherit);
    read_cells({d}, 2);
    C_styl2_stinhert(0, 0);
    const std::vector<ELMPTR> lines = of_type(elements_under(d), ELM_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(C_mgqry_gethls(lines[0]) == 250, inherit == 1);
    EXPECT_EQ(adjustment(lines[0]) == 1.5, inherit == 1);
    C_trans_mbxclose(1);
    C_cel_frcelall();
  }
}

TEST_F(TransferCases, ALongSetListTravelsWhole) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  const ELMPTR l = line(0, 0, 1, 0);
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(3, l, 2001, 0, &dp), 0);
  vgk_d4_put(dp + 2, 2000);
  for (int32_t k = 0; k < 2000; ++k) vgk_d4_put(dp + 3 + k, 12 * k + 1);
  std::vector<int32_t> want(MD4D.base + dp - 1, MD4D.base + dp - 1 + 2003);
  const int32_t m2 = open_model();
  const ELMPTR d = detail();
  C_mltmi_micrnt(m1);
  write_cells({view});
  read_cells({d});
  const std::vector<ELMPTR> lines = of_type(elements_under(d), ELM_LINE);
  ASSERT_EQ(lines.size(), 1u);
  C_mltmi_micrnt(m2);
  const int32_t a = vgk_h4(lines[0].hp + HW_SET);
  ASSERT_NE(a, 0);
  std::vector<int32_t> have(MD4D.base + a - 1, MD4D.base + a - 1 + 2003);
  want[1] = have[1] = 0;  // the owner words differ
  EXPECT_EQ(have, want);
}

// Broken streams: a data length below 2 or past the cell's data end, a
// work file cut short; bad options.
TEST_F(TransferCases, BrokenStreamsAndOptionsGiveAStatus) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  line(0, 0, 1, 0);
  EXPECT_EQ(C_trans_mbxput(2, view), TRANS_BADOPT);
  EXPECT_EQ(C_trans_mbxget(3, view), TRANS_BADOPT);
  int32_t hrno[2], drno[2];
  EXPECT_EQ(C_trans_mbxputel(5, view, hrno, drno, nullptr, -1), TRANS_BADOPT);
  const int32_t h[10] = {ELM_LINE};
  ELMPTR e{};
  EXPECT_EQ(C_trans_mbxgetel(3, &e, hrno, drno, h, 10, view), TRANS_BADOPT);

  for (int32_t first : {1, 400}) {
    SCOPED_TRACE(first);
    ASSERT_EQ(C_trans_mbxopen(1), 0);
    int32_t cell = 0;
    cel_def_chkinf rec{};
    ASSERT_EQ(C_cel_adcelinf(0, &rec), 0);
    ASSERT_EQ(C_trans_mbxmark(&cell), 0);
    int32_t head[12] = {int32_t(uint32_t(ELM_LINE) << 16), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(vgk_trans_puthead(head), 0);
    std::vector<int32_t> block(12, 0);
    block[0] = first, block[1] = 13;
    ASSERT_EQ(C_trans_mbxputdt(12, block.data()), 0);
    ASSERT_EQ(C_cel_edcelinf(1, 0, &rec), 0);
    rec.bfinf.data_enblk = IOBF2.bfdcno, rec.bfinf.data_enrec = IOBF2.bfdnwd - 1;
    ASSERT_EQ(C_cel_edcelinf(2, 0, &rec), 0);
    ASSERT_EQ(C_trans_mbxclose(2), 0);
    ASSERT_EQ(C_trans_mbxopen(2), 0);
    cell = 0;
    C_trans_mbxskip(&cell);
    const int32_t m2 = open_model();
    const ELMPTR d = detail();
    const int32_t before = MODEL.munint;
    EXPECT_EQ(C_trans_mbxget(1, d), TRANS_IO);
    C_mltmi_micrnt(m2);
    EXPECT_EQ(MODEL.munint, before);
    C_trans_mbxclose(1);
    C_cel_frcelall();
  }
}

// Additional-data records whose count claims more than their length holds
// (a hidden-line record of one stretch claiming 1000, a spline-angle record
// of four knots claiming 1000): the reader handed the count on and the
// setters read that many entries from a buffer sized by the record. The
// count is now cut to what the record holds.
TEST_F(TransferCases, AdditionalDataCountsBeyondTheirRecord) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  const ELMPTR l = line(0, 0, 10, 0);
  const double stretch[3] = {0, 4, 6};  // {0, code 0}, from 4 to 6
  ASSERT_EQ(C_parts_sethdinf(l, 1, stretch), 0);
  const ELMPTR sp = spline();
  const double angles[10] = {0.1, 0, 0, 0.2, 0, 0, 0.3, 0, 0, 0.4};
  ASSERT_EQ(C_spflg_flgrpl(sp, 5300, 4, angles), 1);
  const int32_t keep = SYCOM.keep_hideinfo;
  SYCOM.keep_hideinfo = 1;
  write_cells({view});
  SYCOM.keep_hideinfo = keep;
  // The two records' counts in the stored stream: {length, id, count, 0}.
  int32_t changed = 0;
  const trans_def_blkinf& data = IOBF2.trans_admin.data_inf;
  ASSERT_NE(data.block, nullptr);
  for (int32_t b = 0; b < data.cnt; ++b)
    for (int32_t i = 0; i + 3 < TRANS_BLOCK_WORDS; ++i) {
      int32_t* w = data.block[b].i4 + i;
      if ((w[0] == 10 && w[1] == 5101 && w[2] == 1 && w[3] == 0) || (w[0] == 24 && w[1] == 5300 && w[2] == 4 && w[3] == 0))
        w[2] = 1000, ++changed;
    }
  ASSERT_EQ(changed, 2);
  const int32_t m2 = open_model();
  const ELMPTR d = detail();
  C_mltmi_micrnt(m1);
  read_cells({d});
  const std::vector<ELMPTR> got = elements_under(d);
  const std::vector<ELMPTR> lines = of_type(got, ELM_LINE), splines = of_type(got, ELM_SPLINE);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(splines.size(), 1u);
  C_mltmi_micrnt(m2);
  EXPECT_EQ(C_parts_gethdnum(lines[0]), 1);
  EXPECT_EQ(C_parts_adsublen(lines[0], 1, 5101), 7);
  EXPECT_EQ(C_parts_adsublen(splines[0], 1, 5300), 20);
}

class TransferFiles : public TransferBase {
 protected:
  const char* backend() const override { return "file"; }
};

TEST_F(TransferFiles, AWorkFileCutShortGivesAStatus) {
  const int32_t m1 = open_model();
  const ELMPTR view{m1, MODEL.mcurv};
  for (int32_t k = 0; k < 500; ++k) line(0, k, 1, k);
  write_cells({view});
  const std::string data = IOBF2.trans_admin.data_inf.filename;
  ASSERT_FALSE(data.empty());
  const std::string path = vgraph_ + "/" + data.substr(data.find_last_of('\\') + 1);
  ASSERT_TRUE(fs::exists(path)) << path;
  fs::resize_file(path, 5000);
  const int32_t m2 = open_model();
  const ELMPTR d = detail();
  int32_t rc = C_trans_mbxopen(2);
  if (rc == 0) {
    int32_t cell = 0;
    C_trans_mbxskip(&cell);
    rc = C_trans_mbxget(1, d);
  }
  EXPECT_NE(rc, 0);
  (void)m2;
}

// Symbol fetch with test doubles of the symbol drawings.
class SymbolFetch : public TransferBase {
 protected:
  void SetUp() override {
    TransferBase::SetUp();
    symchk_calls = 0;
    // The symbol drawing: definitions 1, 2, 3 holding 1, 2, 3 lines.
    symbol_model = open_model();
    std::vector<int32_t> list = {3};
    for (int32_t k = 1; k <= 3; ++k) {
      const ELMPTR def = detail();
      list.push_back(def.hp);
      C_mecrt_ststoelm(def);
      for (int32_t n = 0; n < k; ++n) line(0, n, k, n);
    }
    directory(ELM_DETAIL_LIST, VGK_DIR_DETAILS, list);
    // The target: an empty symbol table of four entries, active.
    target = open_model();
    directory(ELM_SYSTEM_SYMBOLS, VGK_DIR_SYMBOLS, std::vector<int32_t>(16, 0));
    SYDTA.ssyptr = vgk_d4(1 + 2 + VGK_DIR_SYMBOLS);
    SYDTA.ssylen = 18;
    SYDTA.ssymax = 4;
    SYDTA.ssyuse = 0;
    SYDTA.nxtidx = 1;
  }
  static void directory(int32_t type, int32_t word, const std::vector<int32_t>& payload) {
    const int32_t header[8] = {type, 0, 0, 0, 0, 0, 0, 0};
    ELMPTR t{};
    ASSERT_EQ(C_mgcrt_stodata(header, int32_t(payload.size()) + 2, &t), 0);
    ASSERT_EQ(C_mgrpl_replce_l(t, int32_t(payload.size()), 0, payload.data()), 0);
    vgk_d4_put(1 + 2 + word, t.hp);
  }
  size_t lines_of_entry(int32_t idx) {
    C_mltmi_micrnt(target);
    const ELMPTR def{target, C_meqry_gtssydat(idx - 1, 0)};
    return def.hp ? of_type(elements_under(def), ELM_LINE).size() : 0;
  }
  int32_t target = 0;
};

TEST_F(SymbolFetch, PhasedFetchWritesThreeCellsAndReadsThemInOrder) {
  int32_t idx = 0, iret = -1;
  C_trans_getsym(3, 0, 1, 1, &idx, &iret);
  ASSERT_EQ(iret, 0);
  C_trans_getsym(4, 0, 1, 2, &idx, &iret);
  ASSERT_EQ(iret, 0);
  C_trans_getsym(4, 0, 1, 3, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(MD.amno, target);
  C_trans_getsym(5, 0, 1, 1, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(idx, 1);
  EXPECT_NE(IOBF2.trans_admin.proc_mode, 0) << "the mailbox waits for option 6";
  C_trans_getsym(6, 0, 1, 2, &idx, &iret);
  ASSERT_EQ(iret, 0);
  C_trans_getsym(6, 0, 1, 3, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0) << "the third read closes the mailbox";
  EXPECT_EQ(lines_of_entry(1), 1u);
  EXPECT_EQ(lines_of_entry(2), 2u);
  EXPECT_EQ(lines_of_entry(3), 3u);
  EXPECT_EQ(SYDTA.no_pack, 0);
}

TEST_F(SymbolFetch, AHeldSymbolIsCheckedNotCopied) {
  int32_t idx = 0, iret = -1;
  C_trans_getsym(1, 0, 1, 2, &idx, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(lines_of_entry(idx), 2u);
  C_mltmi_micrnt(target);
  const Image before = image_of(target);
  C_trans_getsym(1, 0, 1, 2, &idx, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(symchk_calls, 1);
  EXPECT_TRUE(image_of(target) == before);
}

TEST_F(SymbolFetch, AFailedReadLeavesNoDefinitionBehind) {
  // Room for the definition, not for its three lines.
  C_mltmi_micrnt(target);
  MODEL.mdamax = MODEL.mdatao + 40;
  int32_t idx = 0, iret = -1;
  C_trans_getsym(1, 0, 1, 3, &idx, &iret);
  EXPECT_EQ(iret, 100);
  C_mltmi_micrnt(target);
  EXPECT_EQ(C_meqry_gtssydat(0, 0), 0) << "no table reference";
  const int32_t freed = MODEL.mfree;
  ASSERT_NE(freed, MODEL.munint);
  EXPECT_EQ(vgk_elm_type(freed), 0) << "the definition's header is free";
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0);
}

TEST_F(SymbolFetch, PreparingATransferReadsTheSymbolTable) {
  SYDTA.no_pack = 2;  // unused entries are purged, the table keeps its room
  C_mltmi_micrnt(symbol_model);
  vgk_d4_put(1 + 2 + VGK_DIR_SYMBOLS, 0);
  EXPECT_EQ(C_trans_dtsset(), 1) << "no symbol table";
  EXPECT_EQ(SMTRN.lsmtrn, 0);
  C_mltmi_micrnt(target);
  EXPECT_EQ(C_trans_dtsset(), 0);
  EXPECT_EQ(SMTRN.lsmtrn, 0) << "no entry in use";
  const int32_t entry[4] = {0, 7, 9, 1};
  ASSERT_EQ(C_mgrpl_replce_l(ELMPTR{target, SYDTA.ssyptr}, 4, 4, entry), 0);
  EXPECT_EQ(C_trans_dtsset(), 0);
  EXPECT_EQ(SMTRN.lsmtrn, 1);
  int32_t pn[2] = {0, 0};
  EXPECT_EQ(C_fkdt1_spgsno(2, 1, pn), 0);
  EXPECT_EQ(pn[0], 7);
  EXPECT_EQ(pn[1], 9);
}

}  // namespace

// The part transfer: a part's holder copied into the current owner of
// another model through the mailbox.
namespace {

class PartTransfer : public TransferBase {};

TEST_F(PartTransfer, APartWithoutNestedPartsGivesOneCellOneHolderOnePart) {
  const int32_t m1 = open_model();
  ASSERT_NE(m1, 0);
  ELMPTR holder{}, part{};
  ASSERT_NO_FATAL_FAILURE(make_part(ELMPTR{m1, MODEL.mcurv}, &holder, &part));
  C_mltmi_micrnt(m1);
  C_mgrpl_chghcolr(part, 5);
  draw_in_holder(holder, [] {
    line(0, 0, 10, 0);
    line(0, 1, 10, 1);
  });
  purge_symbols();
  const Image before = image_of(m1);

  const int32_t m2 = open_model();
  ASSERT_NE(m2, 0);
  const ELMPTR owner{m2, MODEL.mcurv};
  ELMPTR made{};
  ASSERT_EQ(C_parts_transfer(2, 2, holder, owner, &made), 0);
  EXPECT_EQ(MD.amno, m2) << "the active model is the caller's again";
  EXPECT_EQ(IOBF2.bfvdno, 1) << "one mailbox cell";
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0) << "the mailbox is closed";
  ASSERT_EQ(made.mno, m2);
  C_mltmi_micrnt(m2);
  EXPECT_EQ(vgk_elm_type(made.hp), ELM_PART);
  EXPECT_EQ(C_mgqry_gethcolr(made), 5);
  EXPECT_EQ(vgk_h4(made.hp + HW_STATUS) & 1, 1);
  const ELMPTR copy{m2, vgk_payload(made.hp, 11)};
  ASSERT_EQ(vgk_elm_type(copy.hp), ELM_PART_HOLDER);
  EXPECT_EQ(vgk_elm_subtype(copy.hp), 10);
  EXPECT_EQ(of_type(elements_under(copy), ELM_LINE).size(), 2u);
  EXPECT_TRUE(image_of(m1) == before) << "the source model changed";
}

TEST_F(PartTransfer, ASequenceSetBecomesPlainMembers) {
  const int32_t m = open_model();
  ASSERT_NE(m, 0);
  const ELMPTR d = detail();
  C_mecrt_ststoelm(d);
  std::vector<ELMPTR> texts = {text(), text(), text()};
  ELMPTR set{};
  int32_t name = 0, err = -1;
  C_mecrt_makset(ELM_SYSTEM_SET, 2, 3, &name, &set, &err);
  ASSERT_EQ(err, 0);
  C_mgrpl_chgsgt(set, 2);
  for (ELMPTR t : texts) C_mgrpl_chgsgt(t, 3);
  C_merpl_addmem(set, 3, 0, texts.data(), &err);
  ASSERT_EQ(err, 0);
  C_mltmi_micrnt(m);
  C_parts_transfer_sequence_set(d);
  C_mltmi_micrnt(m);
  EXPECT_EQ(vgk_elm_subtype(d.hp), 1);
  for (ELMPTR t : texts) {
    EXPECT_EQ(vgk_elm_subtype(t.hp), 0);
    ELMPTR par{};
    int32_t ct[2] = {0, 0};
    C_meqry_cmpchk(t, &par, ct);
    EXPECT_EQ(par.hp == set.hp, false);
  }
}

}  // namespace

namespace {

// Into an owner nested five parts deep the part arrives; a hundred deep
// gives 11, nothing created in the destination, the mailbox closed.
TEST_F(PartTransfer, NestingTooDeepCreatesNothing) {
  for (int32_t depth : {5, 100}) {
    SCOPED_TRACE(depth);
    const int32_t m1 = open_model();
    ASSERT_NE(m1, 0);
    ELMPTR holder{}, part{};
    ASSERT_NO_FATAL_FAILURE(make_part(ELMPTR{m1, MODEL.mcurv}, &holder, &part));

    const int32_t m2 = open_model();
    ASSERT_NE(m2, 0);
    ELMPTR owner{m2, MODEL.mcurv};
    for (int32_t k = 0; k < depth; ++k) {
      ELMPTR h{}, p{};
      ASSERT_NO_FATAL_FAILURE(make_part(owner, &h, &p)) << k;
      owner = h;
    }
    C_mltmi_micrnt(m2);
    const Image before = image_of(m2);
    ELMPTR made{};
    const int32_t st = C_parts_transfer(2, 2, holder, owner, &made);
    EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0);
    if (depth == 5) {
      EXPECT_EQ(st, 0);
      EXPECT_NE(made.hp, 0);
    } else {
      EXPECT_EQ(st, 11);
      EXPECT_EQ(made.hp, 0);
      EXPECT_TRUE(image_of(m2) == before) << "something was created";
    }
  }
}

}  // namespace

namespace {

// A part holding a ditto of a named detail: the detail travels as a
// referenced detail (kept sub type 100, no name) when the caller asks for
// referenced details, else as a detail with its name unless it is blank.
TEST_F(PartTransfer, DetailsInsideAPartAndTheirNames) {
  struct Case {
    const char* what;
    int32_t iopt2;
    const char* name;
    int32_t sub;
    const char* want;  // the copy's name, "" none
  };
  const Case cases[] = {
      {"referenced details asked for", 2, "AB      ", 100, ""},
      {"named detail", 0, "AB      ", 0, "AB"},
      {"blank name", 0, "        ", 0, ""},
      {"a double-byte character", 0, "\x82\xA0" "AB    ", 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t m1 = open_model();
    ASSERT_NE(m1, 0);
    ELMPTR d{};
    int32_t number = 0, iret = 1;
    C_fkdt1_startd(&d, &number, &iret);
    ASSERT_EQ(iret, 0);
    C_merpl_ptdlnm(d, k.name, &iret);
    C_mecrt_ststoelm(d);
    line(0, 0, 1, 0);
    C_mltmi_micrnt(m1);
    MODEL.mcurd = 0;
    ELMPTR holder{}, part{};
    ASSERT_NO_FATAL_FAILURE(make_part(ELMPTR{m1, MODEL.mcurv}, &holder, &part));
    draw_in_holder(holder, [&] { store(ELM_DITTO, instance_of(d)); });

    const int32_t m2 = open_model();
    ASSERT_NE(m2, 0);
    ELMPTR made{};
    ASSERT_EQ(C_parts_transfer(2, k.iopt2, holder, ELMPTR{m2, MODEL.mcurv}, &made), 0);
    ASSERT_EQ(CELCHK.celcnt, 2);
    const ELMPTR copy{m2, CELCHK.cell_head[0].chkinf.ptr_work};
    C_mltmi_micrnt(m2);
    ASSERT_EQ(vgk_elm_type(copy.hp), ELM_DETAIL);
    EXPECT_EQ(vgk_elm_subtype(copy.hp), k.sub);
    EXPECT_EQ(of_type(elements_under(copy), ELM_LINE).size(), 1u);
    char name[8];
    ELMPTR p = copy;
    C_meqry_gtdlnm(1, &p, name, &iret);
    EXPECT_EQ(iret == 0 ? std::string(name, 2) : std::string(), std::string(k.want));
  }
}

}  // namespace

namespace {

// A part holding nested parts made to share: the nested holders stand in
// one shared set (and, when each holds a part of its own, those inner
// holders pair by pair in sets of their own). The transfer carries each
// holder once and joins the new ones again the same way, the source
// untouched.
TEST_F(PartTransfer, NestedPartsThatShareShareAgain) {
  struct Case {
    int32_t shared;  // nested parts sharing
    bool inner;      // each holds a part of its own
  } cases[] = {{2, false}, {3, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared * 10 + c.inner);
    const int32_t m1 = open_model();
    ASSERT_NE(m1, 0);
    ELMPTR outer{}, top{};
    ASSERT_NO_FATAL_FAILURE(make_part(ELMPTR{m1, MODEL.mcurv}, &outer, &top));
    // A holder of kind 10 with one line, its part in `owner`.
    auto nested_part = [&](ELMPTR owner, double y) {
      ELMPTR h{}, p{};
      make_part(owner, &h, &p);
      draw_in_holder(h, [&] { line(0, y, 10, y); });
      return p;
    };
    std::vector<ELMPTR> nested;
    for (int32_t k = 0; k < c.shared; ++k) {
      nested.push_back(nested_part(outer, double(k)));
      if (c.inner) nested_part(ELMPTR{m1, vgk_payload(nested.back().hp, 11)}, 5.0 + k);
    }
    for (int32_t k = 1; k < c.shared; ++k) ASSERT_EQ(C_parts_adshared(nested[0], nested[size_t(k)], 0), 0);
    C_mltmi_micrnt(m1);
    ASSERT_EQ(C_parts_ckshared(nested[0]), 1);
    purge_symbols();
    const Image before = image_of(m1);

    const int32_t m2 = open_model();
    ASSERT_NE(m2, 0);
    ELMPTR made{};
    ASSERT_EQ(C_parts_transfer(2, 2, outer, ELMPTR{m2, MODEL.mcurv}, &made), 0);
    EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0);
    EXPECT_EQ(CELCHK.celcnt, 1 + c.shared * (c.inner ? 2 : 1)) << "each holder once";
    // The set of the holder of each part, which must be one set holding
    // exactly those holders.
    auto joined = [&](const std::vector<ELMPTR>& parts) {
      std::vector<int32_t> holders, sets;
      for (ELMPTR p : parts) {
        C_mltmi_micrnt(m2);
        EXPECT_EQ(C_parts_ckshared(p), 1);
        const ELMPTR h{m2, vgk_payload(p.hp, 11)};
        EXPECT_EQ(vgk_elm_type(h.hp), ELM_PART_HOLDER);
        EXPECT_EQ(of_type(elements_under(h), ELM_LINE).size(), 1u);
        ELMPTR set{};
        C_mgqry_getpar(h, 1, 0, &set);
        holders.push_back(h.hp);
        sets.push_back(set.hp);
      }
      ASSERT_NE(sets[0], 0);
      for (int32_t s : sets) EXPECT_EQ(s, sets[0]) << "one shared set";
      std::vector<ELMPTR> members(holders.size() + 1);
      C_meqry_getmem(ELMPTR{m2, sets[0]}, int32_t(members.size()), 0, members.data());
      for (size_t k = 0; k < holders.size(); ++k) EXPECT_EQ(members[k].hp, holders[k]) << k;
      EXPECT_EQ(members.back().hp, 0) << "nothing more in the set";
    };
    C_mltmi_micrnt(m2);
    const std::vector<ELMPTR> parts = of_type(elements_under(ELMPTR{m2, vgk_payload(made.hp, 11)}), ELM_PART);
    ASSERT_EQ(parts.size(), size_t(c.shared));
    joined(parts);
    if (c.inner) {
      std::vector<ELMPTR> inner;
      for (ELMPTR p : parts) {
        C_mltmi_micrnt(m2);
        const std::vector<ELMPTR> in = of_type(elements_under(ELMPTR{m2, vgk_payload(p.hp, 11)}), ELM_PART);
        ASSERT_EQ(in.size(), 1u);
        inner.push_back(in[0]);
      }
      joined(inner);
    }
    EXPECT_TRUE(image_of(m1) == before) << "the source model changed";
  }
}

}  // namespace

namespace {

// A part whose holder holds a ditto of a detail that holds a part of that
// same holder: the transfer list reaches its own top. Each owner is carried
// once, the mailbox closed, the source unchanged; the detail is read before
// the holder's copy exists, so the part that would close the loop is not
// carried (the copy holds no loop).
TEST_F(PartTransfer, AListReachingItselfIsCarriedOnce) {
  const int32_t m1 = open_model();
  ASSERT_NE(m1, 0);
  ELMPTR holder{}, part{};
  ASSERT_NO_FATAL_FAILURE(make_part(ELMPTR{m1, MODEL.mcurv}, &holder, &part));
  ELMPTR d{};
  int32_t number = 0, iret = 1;
  C_fkdt1_startd(&d, &number, &iret);
  ASSERT_EQ(iret, 0);
  C_mecrt_ststoelm(d);
  line(0, 0, 1, 0);
  store(ELM_PART, instance_of(holder, 0, 0), 10);
  draw_in_holder(holder, [&] { store(ELM_DITTO, instance_of(d)); });
  purge_symbols();
  const Image before = image_of(m1);

  const int32_t m2 = open_model();
  ASSERT_NE(m2, 0);
  ELMPTR made{};
  const int32_t st = C_parts_transfer(2, 0, holder, ELMPTR{m2, MODEL.mcurv}, &made);
  EXPECT_EQ(IOBF2.trans_admin.proc_mode, 0) << "the mailbox is closed";
  EXPECT_EQ(MD.amno, m2);
  EXPECT_TRUE(image_of(m1) == before) << "the source model changed";
  ASSERT_EQ(st, 0);
  EXPECT_EQ(CELCHK.celcnt, 2) << "the detail and the holder, once each";
  C_mltmi_micrnt(m2);
  const ELMPTR h{m2, vgk_payload(made.hp, 11)};
  ASSERT_EQ(vgk_elm_type(h.hp), ELM_PART_HOLDER);
  const std::vector<ELMPTR> dittos = of_type(elements_under(h), ELM_DITTO);
  ASSERT_EQ(dittos.size(), 1u);
  C_mltmi_micrnt(m2);
  const ELMPTR d2{m2, vgk_payload(dittos[0].hp, 11)};
  ASSERT_EQ(vgk_elm_type(d2.hp), ELM_DETAIL);
  EXPECT_NE(d2.hp, d.hp);
  EXPECT_EQ(of_type(elements_under(d2), ELM_LINE).size(), 1u);
  EXPECT_TRUE(of_type(elements_under(d2), ELM_PART).empty()) << "the part closing the loop is not carried";
}

}  // namespace

// A view carries its model's parameter table; read into a view whose model
// table holds the global $A, the received local A is not added beside it
// (the view is the owner the names are compared for), B is.
TEST_F(TransferCases, AReceivedLocalNameShadowedByAGlobalIsNotAdded) {
  PDSTAT = {};
  const int32_t m1 = open_model();
  const ELMPTR view1{m1, MODEL.mcurv};
  C_mecrt_ststoelm(view1);
  line(0, 0, 1, 0);
  std::vector<int32_t> table(2 + 2 * 17, 0);
  auto put = [&](int32_t slot, const char* name, double v) {
    char e[68];
    std::memset(e, ' ', 52);
    std::memcpy(e, name, std::strlen(name));
    std::memcpy(e + 52, &v, 8);
    std::memset(e + 60, 0, 8);
    std::memcpy(table.data() + 2 + 17 * slot, e, 68);
  };
  put(0, "A", 7.0);
  put(1, "B", 8.0);
  const int32_t header[8] = {ELM_PARAMETER_TABLE, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR src{};
  ASSERT_EQ(C_mgcrt_stodata(header, int32_t(table.size()) + 2, &src), 0);
  for (size_t k = 0; k < table.size(); ++k) vgk_d4_put(vgk_h4(src.hp + HW_DATA1) + 2 + int32_t(k), table[k]);
  ASSERT_EQ(C_mgrpl_replce_l(ELMPTR{m1, 1}, 1, 33, &src.hp), 0);

  const int32_t m2 = open_model();
  const ELMPTR view2{m2, MODEL.mcurv};
  std::string global = "$A";
  global.resize(PDU_NAME_LEN, ' ');
  ASSERT_EQ(C_pdu_prmadd(global.c_str(), 1.0), 0);
  C_mltmi_micrnt(m1);
  write_cells({view1});
  read_cells({view2});
  C_mltmi_micrnt(m2);
  ELMPTR t{};
  int32_t named = 0;
  (void)C_pdu_qrycptb(2, &t, &named);
  ASSERT_NE(t.hp, 0);
  std::vector<std::string> names;
  for (int32_t k = 0; k < named; ++k) {
    char name[PDU_NAME_LEN];
    double v = 0;
    int32_t info[4];
    ASSERT_EQ(C_pdu_rtcprm(t, k, name, nullptr, &v, info), 0);
    std::string s(name, PDU_NAME_LEN);
    names.push_back(s.substr(0, s.find(' ')));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"$A", "B"}));
}
