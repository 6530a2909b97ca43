// Header compaction: live headers slide down over the free ones and every
// stored header pointer follows (sets, attributes, chains, owners, dittos,
// parts, offset splines, lists, cells, part area lists, the model's current
// pointers); a check that finds an invalid pointer changes nothing; a pure
// check changes nothing.
#include "store_fixture.h"
#include "../dimsym/parts_fixture.h"
#include "cel_blocks.h"
#include "drfprm.h"
#include "drmcall.h"
#include "elmlayout.h"
#include "elmtypes.h"
#include "merpl.h"
#include "symbols.h"

#include <map>
#include <vector>

namespace {

using Words = std::vector<int32_t>;

// Both areas and the header counters, word for word.
struct Snapshot {
  Words h, d;
  int32_t munint, mfree, mdatao;
  bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot() {
  Snapshot s{{}, {}, MODEL.munint, MODEL.mfree, MODEL.mdatao};
  for (int32_t i = 1; i < MODEL.munint; ++i) s.h.push_back(vgk_h4(i));
  for (int32_t i = 1; i < MODEL.mdatao; ++i) s.d.push_back(vgk_d4(i));
  return s;
}

std::vector<int32_t> live_headers() {
  std::vector<int32_t> v;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS)
    if (vgk_h4(hp + HW_DATA1) != 0) v.push_back(hp);
  return v;
}

// Where each live header goes: the k-th live header to 12k + 1.
std::map<int32_t, int32_t> planned_moves() {
  std::map<int32_t, int32_t> to;
  int32_t q = 1;
  for (int32_t hp : live_headers()) to[hp] = q, q += HW_WORDS;
  return to;
}

Words block(int32_t a) {
  Words w;
  for (int32_t k = 2; a > 0 && k < vgk_d4(a); ++k) w.push_back(vgk_d4(int64_t(a) + k));
  return w;
}

// One element as seen through its header and blocks, with every header
// pointer passed through `to`: type and style words, status, links, the
// payload, the set and attribute entries and the data2 records.
Words describe(int32_t hp, const std::map<int32_t, int32_t>& to) {
  auto fwd = [&](int32_t v) {
    const auto it = to.find(v);
    return it == to.end() ? v : it->second;
  };
  Words w = {vgk_h4(hp), vgk_h4(hp + 1), vgk_h4(hp + 2), vgk_h4(hp + HW_STATUS)};
  for (int32_t k : {HW_VIEW, HW_UP, HW_DOWN}) w.push_back(fwd(vgk_h4(hp + k)));
  Words p = block(vgk_h4(hp + HW_DATA1));
  const auto rules = elmlayout::pointer_rules(vgk_elm_type(hp), vgk_elm_subtype(hp));
  elmlayout::for_each_pointer(rules, p.data(), int32_t(p.size()), [&](int32_t k, bool) { p[size_t(k)] = fwd(p[size_t(k)]); });
  w.insert(w.end(), p.begin(), p.end());
  for (int32_t k : {HW_SET, HW_ATTRIB}) {
    w.push_back(-1);
    for (int32_t e : block(vgk_h4(hp + k))) w.push_back(fwd(e));
  }
  w.push_back(-2);
  const Words d2 = block(vgk_h4(hp + HW_DATA2));
  w.insert(w.end(), d2.begin(), d2.end());
  return w;
}

std::vector<Words> describe_model(const std::map<int32_t, int32_t>& to) {
  std::vector<Words> all;
  for (int32_t hp : live_headers()) all.push_back(describe(hp, to));
  return all;
}

// The elements of every class chain of an owner, in chain order.
std::vector<int32_t> chain_walk(int32_t owner) {
  std::vector<int32_t> seen;
  for (int32_t c = 1; c <= 8; ++c)
    for (int32_t e = class_slot(owner, c, 0), guard = 0; e != owner && e != 0 && guard < 1000; e = vgk_h4(e + HW_DOWN), ++guard)
      seen.push_back(e);
  return seen;
}

int32_t erase(ELMPTR e) {
  int32_t err = -1;
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  C_mgers_erasee(e, &err);
  C_parts_stmodelm(modelm);
  C_mltmi_micrnt(e.mno);
  return err;
}

int32_t hdpack(int32_t iopt) {
  int32_t iret = -1;
  C_mgrpl_hdpack(iopt, &iret);
  C_mltmi_micrnt(MD.amno);
  return iret;
}

ELMPTR plain_line(double y) { return store(ELM_LINE, doubles({0, 1, y, 0, 10})); }

// A model with every kind of stored pointer, a free header before each of
// its parts: a user set of two lines, an attribute element on one of them,
// a data2 record, a detail with a line and a ditto of it, a part with a line
// in its holder, a base spline with an offset spline listed in a set, a
// pattern table, a section list, a raster list, a dimension and a 9100 set,
// a system-symbol entry, the cell index, a part area list and the current
// view, detail, part and store owner.
struct Fixture {
  int32_t m = 0;
  ELMPTR a, b, set, att, detail, dline, ditto, base, offset, offsets, patterns, sections, rasters;
  std::vector<ELMPTR> sets;
  Part part;
  ELMPTR pline;
  chain_list area{};
  std::vector<ELMPTR> holes;

  void build() {
    m = open_empty_model();
    ASSERT_NE(m, 0);
    auto hole = [&] { holes.push_back(plain_line(-1)); };
    hole();
    a = plain_line(1);
    hole();
    b = plain_line(2);
    set = store(ELM_USER_SET, {0});
    int32_t err = -1;
    ELMPTR members[2] = {a, b};
    C_merpl_addmem(set, 2, 0, members, &err);
    ASSERT_EQ(err, 0);
    hole();
    const int32_t atype[2] = {ELM_ELEMENT_LIST, 0};
    int32_t name = 0;
    C_mecrt_makatt(atype, 1, "X", 1, 2, &name, &att, &err);
    ASSERT_EQ(err, 0);
    ELMPTR one[1] = {a};
    C_merpl_addatt(att, 1, 0, one, &err);
    ASSERT_EQ(err, 0);
    const int32_t rec[2] = {7, 8};
    ASSERT_EQ(C_mgrpl_repadta(b, 1, ATTR_5001, 2, rec), 0);
    hole();
    int32_t number = 0;
    C_fkdt1_startd(&detail, &number, &err);
    ASSERT_EQ(err, 0);
    hole();
    dline = plain_line(3);
    ASSERT_EQ(C_mgoper_activd(0, detail), 0);
    hole();
    Words w(12, 0);
    w[11] = detail.hp;
    ditto = store(ELM_DITTO, w);
    hole();
    part = make_part(model_view());
    hole();
    pline = line_in(part.h);
    hole();
    base = store(ELM_SPLINE, Words(13, 0), 0);
    hole();
    Words o(11, 0);
    o[10] = base.hp;
    offset = store(ELM_SPLINE, o, 2);
    offsets = store(ELM_SYSTEM_SET, {0});
    ELMPTR os[1] = {offset};
    C_merpl_addmem(offsets, 1, 0, os, &err);
    ASSERT_EQ(err, 0);
    Words bp(13, 0);
    bp[12] = offsets.hp;
    ASSERT_EQ(C_mgrpl_replce_l(base, 13, 0, bp.data()), 0);
    hole();
    // Lists and tables by their own layouts: pairs, counted lists, 4-word
    // entries, and sets of the higher type ranges.
    patterns = store(ELM_PATTERN_TABLE, {a.hp, 7, b.hp, 8});
    sections = store(ELM_SECTION_LIST, {2, a.hp, b.hp});
    rasters = store(ELM_RASTER_LIST, {1, b.hp});
    C_mgrpl_updown(rasters);  // a raster list lives outside every chain
    for (int32_t w : {HW_VIEW, HW_UP, HW_DOWN}) vgk_h4_put(rasters.hp + w, 0);
    hole();
    for (int32_t type : {int32_t(ELM_DIMENSION), int32_t(ELM_SET_9000_FIRST) + 100}) {
      const ELMPTR s = store(type, {0});
      C_merpl_addmem(s, 1, 0, &a, &err);
      ASSERT_EQ(err, 0) << type;
      sets.push_back(s);
    }
    ELMPTR symbols{};
    ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &symbols), 0);
    const int32_t entry[4] = {detail.hp, 0, 1, 1};
    ASSERT_EQ(C_mgrpl_replce_l(symbols, 4, 0, entry), 0);
    ASSERT_EQ(C_cel_mkcel(m), 0);
    // The view's cell names the part element; a part area list names the holder.
    avw_def_adminf cell{};
    int32_t pos = 0;
    ASSERT_EQ(C_cel_gtavinf(1, model_view().hp, &cell, &pos), 0);
    cell.parts_ptr = part.p.hp;
    ASSERT_EQ(C_cel_adavinf(1, model_view().hp, &cell, &pos), 0);
    area.data.header_ptr = part.h.hp;
    C_parts_sethead(3, &area);
    C_mltmi_micrnt(m);
    MODEL.mcurd = detail.hp;
    MODEL.mcurp = MODEL.stoelm_ph = part.h.hp;
    for (ELMPTR h : holes) ASSERT_EQ(erase(h), 0) << h.hp;
    ASSERT_NE(MODEL.mfree, MODEL.munint);
  }
  ~Fixture() { C_parts_sethead(3, nullptr); }
};

TEST(HeaderCompaction, EveryStoredPointerFollowsItsHeader) {
  Fixture f;
  ASSERT_NO_FATAL_FAILURE(f.build());
  const auto to = planned_moves();
  const auto before = describe_model(to);
  std::map<int32_t, std::vector<int32_t>> walks;
  for (int32_t owner : {model_view().hp, f.detail.hp, f.part.h.hp}) {
    for (int32_t e : chain_walk(owner)) walks[to.at(owner)].push_back(to.at(e));
  }
  const int32_t view = model_view().hp;
  ASSERT_GT(to.at(f.offsets.hp), 0);
  ASSERT_LT(to.at(f.offsets.hp), f.offsets.hp) << "the fixture moves its last element";

  ASSERT_EQ(hdpack(0), 0);
  const size_t n = to.size();
  EXPECT_EQ(MODEL.munint, 1 + HW_WORDS * int32_t(n));
  EXPECT_EQ(MODEL.mfree, MODEL.munint) << "no free header is left";
  std::map<int32_t, int32_t> same;
  EXPECT_EQ(describe_model(same), before) << "payloads, links, sets and attributes, each pointer forwarded";
  for (const auto& [owner, elements] : walks) EXPECT_EQ(chain_walk(owner), elements) << "owner " << owner;

  // Spot checks through the element access, each naming the new position.
  auto at = [&](ELMPTR e) { return ELMPTR{f.m, to.at(e.hp)}; };
  EXPECT_EQ(payload(at(f.set), 1), at(f.a).hp);
  EXPECT_EQ(payload(at(f.set), 2), at(f.b).hp);
  ELMPTR owner{};
  ASSERT_EQ(C_mgqry_getpar(at(f.b), 1, 0, &owner), 0);
  EXPECT_EQ(owner.hp, at(f.set).hp);
  EXPECT_EQ(payload(at(f.ditto), 11), at(f.detail).hp);
  EXPECT_EQ(payload(at(f.offset), 10), at(f.base).hp);
  EXPECT_EQ(payload(at(f.base), 12), at(f.offsets).hp);
  EXPECT_EQ(payload(at(f.part.h), PH_PART), at(f.part.p).hp);
  EXPECT_EQ(parts_slots(), std::vector<int32_t>{at(f.part.h).hp});
  EXPECT_EQ(payload(at(f.patterns), 0), at(f.a).hp);
  EXPECT_EQ(payload(at(f.patterns), 1), 7) << "the second word of a pair is no pointer";
  EXPECT_EQ(payload(at(f.patterns), 2), at(f.b).hp);
  EXPECT_EQ(payload(at(f.sections), 2), at(f.b).hp);
  EXPECT_EQ(payload(at(f.rasters), 1), at(f.b).hp);
  for (ELMPTR s : f.sets) EXPECT_EQ(payload(at(s), 1), at(f.a).hp) << C_mgqry_getgt(at(s));
  ELMPTR symbols{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &symbols), 0);
  EXPECT_EQ(payload(symbols, 0), at(f.detail).hp);
  int32_t rec[2] = {}, len = 0;
  ASSERT_EQ(C_mgqry_retadta(at(f.b), 2, 1, ATTR_5001, &len, rec), 0);
  EXPECT_EQ(rec[1], 8);
  // Outside the areas.
  dtl_def_adminf dcell{};
  avw_def_adminf vcell{};
  int32_t pos = 0;
  EXPECT_EQ(C_cel_gtdtinf(1, at(f.detail).hp, &dcell, &pos), 0);
  EXPECT_EQ(vgk_cel_position(f.m, at(f.detail).hp), pos);
  ASSERT_EQ(C_cel_gtavinf(1, view, &vcell, &pos), 0);
  EXPECT_EQ(vcell.parts_ptr, at(f.part.p).hp);
  EXPECT_EQ(vgk_cel_position(f.m, at(f.part.h).hp), 1) << "the parts lookup";
  EXPECT_EQ(f.area.data.header_ptr, at(f.part.h).hp);
  EXPECT_EQ(MODEL.mcurv, view);
  EXPECT_EQ(MODEL.mcurd, at(f.detail).hp);
  EXPECT_EQ(C_mgqry_getmcurp(f.m), at(f.part.h).hp);
  EXPECT_EQ(MODEL.stoelm_ph, at(f.part.h).hp);

  // The check over the table finds every pointer valid, and every block
  // points back at its element (the data compaction keeps a block by it).
  EXPECT_EQ(hdpack(1), 0);
  for (int32_t hp : live_headers()) {
    for (int32_t w : {HW_DATA1, HW_SET, HW_ATTRIB, HW_DATA2}) {
      const int32_t a = vgk_h4(hp + w);
      if (a != 0) {
        EXPECT_EQ(vgk_d4(a + 1), hp) << hp << " word " << w;
      }
    }
  }
  // New elements take headers at the new end.
  EXPECT_EQ(plain_line(9).hp, 1 + HW_WORDS * int32_t(n));
}

TEST(HeaderCompaction, APureCheckAndANeedlessRunChangeNothing) {
  Fixture f;
  ASSERT_NO_FATAL_FAILURE(f.build());
  // A data2 block that does not point back at its element stays attached
  // through the check and leaves with the compaction.
  C_mltmi_micrnt(f.m);
  const int32_t d2 = vgk_h4(f.b.hp + HW_DATA2);
  vgk_d4_put(d2 + 1, f.a.hp);
  const Snapshot s = snapshot();
  EXPECT_EQ(hdpack(1), 0);
  EXPECT_EQ(snapshot(), s) << "every word as it was";
  const auto to = planned_moves();
  ASSERT_EQ(hdpack(0), 0);
  EXPECT_EQ(vgk_h4(to.at(f.b.hp) + HW_DATA2), 0);

  // Without free headers, option 2 does nothing; with only trailing free
  // headers it drops them and moves nothing.
  const Snapshot packed = snapshot();
  EXPECT_EQ(hdpack(2), 0);
  EXPECT_EQ(snapshot(), packed);
  const ELMPTR l1 = plain_line(5), l2 = plain_line(6);
  ASSERT_EQ(erase(l1), 0);
  ASSERT_EQ(erase(l2), 0);
  ASSERT_EQ(MODEL.munint, l2.hp + HW_WORDS) << "both headers wait on the free list";
  const Snapshot trailing = snapshot();
  EXPECT_EQ(hdpack(2), 0);
  EXPECT_EQ(MODEL.munint, l1.hp);
  EXPECT_EQ(MODEL.mfree, l1.hp);
  EXPECT_EQ(Words(snapshot().h), Words(trailing.h.begin(), trailing.h.begin() + (l1.hp - 1)));
}

// Damage found by the check: nothing moves and no word changes, unless the
// compaction check switch lets an element without its erase barrier pass.
TEST(HeaderCompaction, AnInvalidStoredPointerStopsTheCompaction) {
  struct Case {
    const char* what;
    void (*damage)(Fixture&);
  };
  const Case cases[] = {
      {"a set member naming a free header",
       [](Fixture& f) { vgk_d4_put(vgk_h4(f.set.hp + HW_DATA1) + 3, f.holes[0].hp); }},
      {"a set count below 0", [](Fixture& f) { vgk_d4_put(vgk_h4(f.set.hp + HW_DATA1) + 2, -1); }},
      {"a ditto without its detail", [](Fixture& f) { vgk_d4_put(vgk_h4(f.ditto.hp + HW_DATA1) + 13, 0); }},
      {"an up link that is no header pointer", [](Fixture& f) { vgk_h4_put(f.a.hp + HW_UP, f.a.hp + 1); }},
      {"a membership entry past the header area",
       [](Fixture& f) { vgk_d4_put(vgk_h4(f.a.hp + HW_SET) + 3, MODEL.munint); }},
      {"a main block naming another element", [](Fixture& f) { vgk_d4_put(vgk_h4(f.b.hp + HW_DATA1) + 1, f.a.hp); }},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(f.build());
    c.damage(f);
    const Snapshot s = snapshot();
    EXPECT_EQ(hdpack(0), 1) << c.what;
    EXPECT_EQ(snapshot(), s) << c.what;
    C_mltmi_miclos(f.m);
  }
  // With the switch at -1 the set is passed over, unless its barrier is set.
  Fixture f;
  ASSERT_NO_FATAL_FAILURE(f.build());
  cases[0].damage(f);
  VGPF2.mdltst = -1;
  C_mltmi_micrnt(f.m);
  const int32_t status = vgk_h4(f.set.hp + HW_STATUS);
  vgk_h4_put(f.set.hp + HW_STATUS, status | (1 << VGK_ST_BRTB));
  const Snapshot s = snapshot();
  EXPECT_EQ(hdpack(0), 1);
  EXPECT_EQ(snapshot(), s);
  vgk_h4_put(f.set.hp + HW_STATUS, status);
  const auto to = planned_moves();
  EXPECT_EQ(hdpack(0), 0);
  EXPECT_EQ(MODEL.munint, 1 + HW_WORDS * int32_t(to.size()));
  EXPECT_EQ(payload(ELMPTR{f.m, to.at(f.set.hp)}, 1), 0) << "the member naming a free header";
  EXPECT_EQ(payload(ELMPTR{f.m, to.at(f.set.hp)}, 2), to.at(f.b.hp)) << "the sound member still follows";
}

TEST(HeaderCompaction, AThreeDimensionalModelIsRefused) {
  Fixture f;
  ASSERT_NO_FATAL_FAILURE(f.build());
  C_mltmi_micrnt(f.m);
  vgk_h4_put(f.a.hp, int32_t((uint32_t(ELM_3D_10000) << 16) | (uint32_t(vgk_h4(f.a.hp)) & 0xFFFFu)));
  vgk_d4_put(3 + 32, f.a.hp);
  const Snapshot s = snapshot();
  EXPECT_EQ(hdpack(0), 10);
  EXPECT_EQ(snapshot(), s);
}

}  // namespace
