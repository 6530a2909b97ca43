// Parts through the view walk, counted: the calls that walk the parts list
// or look at every symbol instance are wrapped (-Wl,--wrap, see
// CMakeLists.txt) and counted, so a break-up that repeats a walk of the
// whole list (or of every header) for each part it copies or each instance
// it breaks up shows as work growing with the square of the parts, at a
// size that takes a moment either way. Each drawing's records are checked
// too.
#include "alloc_faults.h"
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "parts.h"
#include "qdimport.h"
#include "units.h"
#include "vgparams.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
int64_t g_adpaidx, g_nextp, g_retadta, g_gtsymidx;
}  // namespace

extern "C" {
int32_t __real_C_cel_adpaidx(int32_t pos, int32_t ptr);
int32_t __wrap_C_cel_adpaidx(int32_t pos, int32_t ptr) {
  ++g_adpaidx;
  return __real_C_cel_adpaidx(pos, ptr);
}
void __real_C_meqry_nextp(ELMPTR ptr1, ELMPTR* ptr2, int32_t* parts_no);
void __wrap_C_meqry_nextp(ELMPTR ptr1, ELMPTR* ptr2, int32_t* parts_no) {
  ++g_nextp;
  __real_C_meqry_nextp(ptr1, ptr2, parts_no);
}
int32_t __real_C_mgqry_retadta(ELMPTR ptr, int32_t len, int32_t no, int32_t subid, int32_t* got, int32_t* data);
int32_t __wrap_C_mgqry_retadta(ELMPTR ptr, int32_t len, int32_t no, int32_t subid, int32_t* got, int32_t* data) {
  ++g_retadta;
  return __real_C_mgqry_retadta(ptr, len, no, subid, got, data);
}
int32_t __real_C_meqry_gtsymidx(ELMPTR ptr);
int32_t __wrap_C_meqry_gtsymidx(ELMPTR ptr) {
  ++g_gtsymidx;
  return __real_C_meqry_gtsymidx(ptr);
}
}

namespace {

// An element of `type` whose data are the doubles d, then the words tail.
ELMPTR store(int32_t type, const std::vector<double>& d, const std::vector<int32_t>& tail = {}) {
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  w.insert(w.end(), tail.begin(), tail.end());
  int32_t hd[8] = {type, 0, 1, 1, 0, 5, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}

// The line (x, y)-(x + 10, y).
void line(double x, double y) { store(ELM_LINE, {0, 1, y, x, x + 10}); }

// A new detail of the model.
ELMPTR detail() {
  const ELMPTR d = roadfix::new_detail();
  EXPECT_NE(d.hp, 0);
  return d;
}

// An instance (ditto, symbol) at (x, y) naming `ref`.
void instance(int32_t type, double x, double y, int32_t ref) { store(type, {x, y, 1, 0, 1}, {0, ref}); }

// A plain part in `owner` at (x, y), its holder holding the line (x, y)-(x + 10, y).
ELMPTR plain_part(ELMPTR owner, double x, double y) {
  const double axis[5] = {x, y, 1, 0, 1};
  ELMPTR h{}, p{};
  EXPECT_EQ(C_parts_createph(1, 10, axis, &h), 0);
  EXPECT_EQ(C_parts_createp(10, h, owner, axis, &p), 0);
  const int32_t modelm = C_parts_gtmodelm(), was = MODEL.mcurd;
  C_parts_stmodelm(1);  // elements inside holders may be stored
  MODEL.mcurd = h.hp;
  line(x, y);
  MODEL.mcurd = was;
  C_parts_stmodelm(modelm);
  return p;
}

// Gives part p the identifier `id` and, unless told not to, a group
// descriptor of the same text.
void identify(ELMPTR p, const std::string& id, bool describe = true) {
  parts_id pid{};
  std::memcpy(pid.id, id.data(), id.size());
  pid.id_length = int32_t(id.size());
  ASSERT_EQ(C_parts_stpartid(1, p, pid), 0);
  if (!describe) return;
  parts_desc_data d{};
  std::memset(d.description, ' ', sizeof d.description);
  std::memcpy(d.description, id.data(), id.size());
  d.desc_length = 64;
  ASSERT_EQ(C_parts_stdesc(1, p, d), 0);
}

class RoadParts : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    new_model();
  }
  // An empty model with its view 49 current, as the tests build on.
  void new_model() {
    roadfix::Drawing d;
    d.lines = 0;
    ASSERT_NE(roadfix::build_model(d), 0);
    MODEL.mcurv = 49;
    MODEL.mcurd = 0;
  }
  void TearDown() override {
    QDIMPORT_freeall();
    RoadHome::TearDown();
  }
  ELMPTR view() const { return ELMPTR{MD.cmno, 49}; }
  // Walks the first view with the counters from 0; the segments handed
  // over, or -1 when the view could not be had.
  int64_t walk_segments() {
    MODEL.mcurd = 0;
    (void)C_mgqry_update(1);
    (void)C_init1_intsym(1);  // the symbol bookkeeping as a load leaves it
    g_adpaidx = g_nextp = g_retadta = g_gtsymidx = 0;
    _qdimport_view v{};
    if (QDIMPORT_GetFirstView(&v) != 1) return -1;
    int64_t n = 0;
    segmentinfo s{};
    for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s)) ++n;
    return n;
  }
  int64_t walk() {
    const int64_t n = walk_segments();
    EXPECT_GE(n, 0) << "the first view could not be had";
    return n;
  }
};

constexpr int32_t kParts = 2000;  // a quadratic walk: some 2 to 4 million calls

// Each part of the view is an instance the walk breaks up, and each
// break-up first releases the model's parametric data: the walk of the
// parts list that release makes is made once, not once per part.
TEST_F(RoadParts, PartsOfAViewReleaseTheParametricDataOnce) {
  for (int32_t k = 0; k < kParts; ++k) plain_part(view(), 20.0 * k, 0);
  EXPECT_EQ(walk(), kParts);
  EXPECT_LE(g_nextp, 2 * kParts);
}

// A ditto of a detail of parts: each part is copied (a holder made), broken
// up and erased. The holders made and taken out of the parts list move the
// holders behind them: the list is compacted once for the pass, not once
// per holder, and each holder's ordinal is written a bounded number of
// times.
TEST_F(RoadParts, APassOfPartCopiesMovesTheHoldersBehindThemOnce) {
  const ELMPTR d = detail();
  for (int32_t k = 0; k < kParts; ++k) plain_part(d, 20.0 * k, 0);
  instance(ELM_DITTO, 0, 0, d.hp);
  EXPECT_EQ(walk(), kParts);
  EXPECT_LE(g_adpaidx, 4 * kParts);
}

// The same with parts that carry identifiers and group descriptors: each
// copy asks for its part's group descriptor and writes it, and the searches
// by identifier follow the holders of that identifier, not the whole list.
TEST_F(RoadParts, CopiesOfIdentifiedPartsSearchTheirIdentifierOnly) {
  const ELMPTR d = detail();
  for (int32_t k = 0; k < kParts; ++k) identify(plain_part(d, 20.0 * k, 0), "P" + std::to_string(k));
  instance(ELM_DITTO, 0, 0, d.hp);
  EXPECT_EQ(walk(), kParts);
  EXPECT_LE(g_retadta, 40 * int64_t(kParts));
}

// Parts sharing a few identifiers, mixed in one detail, two groups
// described and one not: each copy's search for its group's descriptor,
// and for the linked parts of its identifier, costs the same however many
// parts share it.
TEST_F(RoadParts, CopiesOfPartsSharingIdentifiersSearchTheirGroupInBoundedWork) {
  const ELMPTR d = detail();
  const char* ids[3] = {"BOLT", "NUT", "WASHER"};
  for (int32_t k = 0; k < kParts; ++k) identify(plain_part(d, 20.0 * k, 0), ids[k % 3], k < 2);
  instance(ELM_DITTO, 0, 0, d.hp);
  EXPECT_EQ(walk(), kParts);
  EXPECT_LE(g_retadta, 40 * int64_t(kParts));
}

// A break-up that runs out of memory at any point leaves nothing behind
// for the next model: the walk of the same model made again (its copies
// at the same headers) draws every part. A break-up's marks of what it
// expanded once outlived such a fault, and the next walk passed over the
// copies stored at the marked headers.
TEST_F(RoadParts, ABreakUpThatRunsOutOfMemoryLeavesNothingForTheNextModel) {
  constexpr int32_t kFew = 12;
  auto build = [this] {
    const ELMPTR d = detail();
    for (int32_t k = 0; k < kFew; ++k) plain_part(d, 20.0 * k, 0);
    instance(ELM_DITTO, 0, 0, d.hp);
  };
  // Counted at the second model: the kernel keeps room from the first.
  build();
  ASSERT_EQ(walk(), kFew);
  QDIMPORT_freeall();
  new_model();
  build();
  const vgtest::HookAsStarted hook;
  const int64_t before = vgtest::allocation_count();
  const int64_t sound = walk_segments();
  const int64_t total = vgtest::allocation_count() - before;
  ASSERT_EQ(sound, kFew);
  const std::vector<int64_t> points = vgtest::spread_points(1, total, 24);
  size_t faults = 0;
  for (const int64_t n : points) {
    SCOPED_TRACE("the fault at allocation " + std::to_string(n) + " of " + std::to_string(total));
    QDIMPORT_freeall();
    new_model();
    build();
    vgtest::fail_allocation(n);
    try {
      (void)walk_segments();  // fails or draws less where the fault fell; that is all
    } catch (const std::bad_alloc&) {
    }
    faults += vgtest::allocation_fault_pending() ? 0 : 1;
    vgtest::clear_allocation_fault();
    QDIMPORT_freeall();
    new_model();
    build();
    EXPECT_EQ(walk(), kFew);
  }
  // The last points may fall past a later walk's end (the kernel keeps
  // room from the models before): the others fault.
  EXPECT_GE(faults + 2, points.size()) << "fewer faults were made than points visited";
}

// Symbol instances beside many part copies: each copy first purges the
// system-symbol table, whose renumbering looks at the symbol instances the
// copies stored, not at every symbol instance of the model each time.
TEST_F(RoadParts, PartCopiesBesideManySymbolInstancesRenumberWhatTheyStored) {
  const ELMPTR sym = detail();
  MODEL.mcurd = sym.hp;
  line(0, -50);
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list), 0);
  const int32_t a = vgk_h4(list.hp + HW_DATA1) + 2;
  const int32_t entry[4] = {sym.hp, 0, 1, kParts};  // in use by kParts instances
  for (int32_t w = 0; w < 4; ++w) (void)vgk_d4_put(a + w, entry[w]);
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  plain_part(d, 0, 0);
  MODEL.mcurd = 0;
  for (int32_t k = 0; k < kParts; ++k) instance(ELM_SYMBOL, 20.0 * k, -100, 1);
  for (int32_t k = 0; k < kParts; ++k) instance(ELM_DITTO, 20.0 * k, 100, d.hp);
  EXPECT_EQ(walk(), 2 * kParts);
  EXPECT_LE(g_gtsymidx, 4 * int64_t(kParts));
}

}  // namespace
