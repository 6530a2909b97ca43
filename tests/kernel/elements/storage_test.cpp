// Element storage: the empty model, stores with their defaults, class
// chains, refusals, limits and growth, temporary and inheriting stores,
// block enlargement, the watch of stores and the word views.
#include "store_fixture.h"
#include "elmtypes.h"
#include "iuevg.h"
#include "vgparams.h"
#include <cstring>
#include <utility>
#include <vector>

static int32_t blocklen(int32_t hp) { return vgk_d4(vgk_h4(hp + HW_DATA1)); }

TEST(EmptyModel, DirectoryElementsHoldTheirWords) {
  VGPRF.ndims = 3;
  VGPRF.nvwcon = 1;
  VGPRF.nupix = 25.4;
  std::memcpy(MDINF.c, "MODEL INFORMATION TEXT ABCDEFGHIJKLMNOPQRSTUVWXYZ", 50);
  IUEVG.iue_mode = 2;
  const int32_t m = open_empty_model();
  IUEVG.iue_mode = 0;
  ASSERT_NE(m, 0);
  struct Dir {
    int32_t hp, type, len;
  } dirs[] = {{1, 3001, 37}, {13, 3002, 4}, {25, 3003, 4}, {37, 3004, 6}, {49, 3005, 31},
              {61, 3400, 3}, {73, 3300, 38}, {85, 2000, 12}, {97, 3006, 26}, {109, 3100, 32}};
  for (const Dir& d : dirs) {
    EXPECT_EQ(vgk_elm_type(d.hp), d.type) << d.hp;
    EXPECT_EQ(blocklen(d.hp), d.len) << d.hp;
    EXPECT_EQ(vgk_d4(vgk_h4(d.hp + HW_DATA1) + 1), d.hp) << d.hp;
    if (d.type == 3100) continue;
    EXPECT_EQ(C_mgqry_getersb({m, d.hp}), 1) << d.hp;
    EXPECT_EQ(C_mgqry_getshob({m, d.hp}), 1) << d.hp;
  }
  EXPECT_EQ(vgk_h4(1 + HW_DATA1), 1);  // the model header's block is the first
  // Model header words.
  EXPECT_EQ(uint32_t(vgk_payload(1, 0)), (1u << 16) | (3u + 256u));
  EXPECT_EQ(vgk_d8(vgk_h4(1 + HW_DATA1) + 2 + 1), 25.4);
  char info[72];
  for (int k = 0; k < 18; ++k) {
    const int32_t w = vgk_payload(1, 3 + k);
    std::memcpy(info + 4 * k, &w, 4);
  }
  EXPECT_EQ(std::memcmp(info, MDINF.c, 18), 0);
  EXPECT_EQ(info[18], 'A');  // access-interface mode marks the copy
  EXPECT_EQ(MDINF.c[18], 'T');  // the block itself is left unchanged
  EXPECT_EQ(std::memcmp(info + 19, MDINF.c + 19, 17), 0);
  for (int k = 36; k < 72; ++k) EXPECT_EQ(info[k], 0) << k;
  EXPECT_EQ(vgk_payload(1, 21), 13);
  const int32_t dir[13] = {13, 25, 37, 0, 109, 0, 0, 0, 0, 73, 0, 0, 61};
  for (int k = 0; k < 13; ++k) EXPECT_EQ(vgk_payload(1, 22 + k), dir[k]) << 22 + k;
  // View list, view, axis, matrix, plot.
  int32_t id = vgk_payload(13, 0);
  EXPECT_EQ(std::memcmp(&id, "PV  ", 4), 0);
  EXPECT_EQ(vgk_payload(13, 1), 49);
  for (int32_t c = 1; c <= 8; ++c) {
    const int32_t want = c == 6 ? 85 : c == 7 ? 97 : 49;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(class_slot(49, c, k), want) << c;
  }
  EXPECT_EQ(vgk_payload(49, 24), 85);
  EXPECT_EQ(vgk_payload(49, 25), 97);
  for (int32_t hp : {85, 97}) {
    EXPECT_EQ(vgk_h4(hp + HW_VIEW), 49);
    EXPECT_EQ(vgk_h4(hp + HW_UP), 49);
    EXPECT_EQ(vgk_h4(hp + HW_DOWN), 49);
  }
  const int32_t ax = vgk_h4(85 + HW_DATA1) + 2;
  const double want_axis[5] = {0, 0, 1, 0, 1};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(vgk_d8(ax + 2 * k), want_axis[k]) << k;
  const int32_t mx = vgk_h4(97 + HW_DATA1) + 2;
  for (int k = 0; k < 12; ++k) EXPECT_EQ(vgk_d8(mx + 2 * k), (k == 0 || k == 5 || k == 10) ? 1.0 : 0.0) << k;
  const int32_t pl = vgk_h4(73 + HW_DATA1) + 2;
  for (int k = 0; k < 12; ++k) EXPECT_EQ(vgk_d8(pl + 2 + 2 * k), k == 5 ? 1.0 : 0.0) << k;
  int32_t blanks = vgk_payload(73, 26);
  EXPECT_EQ(std::memcmp(&blanks, "    ", 4), 0);
  // Colour element: legacy list, modes, colour map record.
  EXPECT_EQ(uint32_t(vgk_payload(109, 0)), 18u | (27u << 16));
  EXPECT_EQ(uint32_t(vgk_payload(109, 28)), 0xD0u << 24);
  EXPECT_EQ(uint32_t(vgk_payload(109, 29)), 1u | (4u << 8) | (3u << 16) | (2u << 24));
  int32_t map[131], n = 0;
  EXPECT_EQ(C_mgqry_retadta({m, 109}, 131, 1, 5004, &n, map), 0);
  EXPECT_EQ(n, 131);
  EXPECT_EQ(uint32_t(map[0]), 120u | (120u << 16));
  EXPECT_EQ(uint32_t(map[2 + 128]), 43u | (29u << 8) | (33u << 16));
  EXPECT_EQ(uint32_t(map[2 + 125]), 100u | (100u << 16));
  EXPECT_EQ(uint32_t(map[2 + 120]), 100u | (100u << 8) | (100u << 16));
  // Counters and walk settings.
  EXPECT_EQ(MODEL.mcurv, 49);
  EXPECT_EQ(MODEL.curaxp, 85);
  EXPECT_EQ(MODEL.munint, 121);
  EXPECT_EQ(MODEL.mname, 0);
  EXPECT_EQ(MODEL.travsv, 1);
  const int32_t order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(std::memcmp(MODEL.mtravs, order, sizeof order), 0);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);  // building the model does not mark it modified
  avw_def_adminf cell{};
  int32_t pos = 0;
  EXPECT_EQ(C_cel_gtavinf(1, 49, &cell, &pos), 0);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(cell.axis_ptr, 85);
}

TEST(Store, LinesAreAppendedAtTheTailOfTheirClassChain) {
  const int32_t m = open_empty_model();
  const int32_t hp0 = MODEL.munint, d0 = MODEL.mdatao;
  const ELMPTR a = store(2, doubles({0, 1, 0, 0, 10}));
  ASSERT_EQ(a.mno, m);
  EXPECT_EQ(a.hp, hp0);
  EXPECT_EQ(vgk_h4(a.hp + HW_DATA1), d0);
  EXPECT_EQ(class_slot(49, 2, 0), a.hp);
  EXPECT_EQ(class_slot(49, 2, 1), a.hp);
  EXPECT_EQ(class_slot(49, 2, 2), 49);  // the list mark stays
  EXPECT_EQ(vgk_h4(a.hp + HW_UP), 49);
  EXPECT_EQ(vgk_h4(a.hp + HW_DOWN), 49);
  EXPECT_EQ(MODEL.mname, 1);
  const ELMPTR b = store(2, doubles({0, 1, 5, 0, 10}));
  EXPECT_EQ(vgk_h4(b.hp + HW_UP), a.hp);
  EXPECT_EQ(vgk_h4(a.hp + HW_DOWN), b.hp);
  EXPECT_EQ(class_slot(49, 2, 0), a.hp);
  EXPECT_EQ(class_slot(49, 2, 1), b.hp);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
  EXPECT_EQ(C_mgqry_getshob(a), 1);
}

TEST(Store, RefusedTypesAllocateNothing) {
  open_empty_model();
  struct Case {
    int32_t type, err;
  } cases[] = {{3005, 100}, {3001, 100}, {3410, 100}, {0, 7}, {5000, 7}, {10000, 7}, {-3005, 100}};
  for (const Case& c : cases) {
    const int32_t d = MODEL.mdatao, f = MODEL.mfree, u = MODEL.munint, n = MODEL.mname;
    int32_t err = -1;
    store(c.type, {1, 2}, 0, &err);
    EXPECT_EQ(err, c.err) << c.type;
    EXPECT_EQ(MODEL.mdatao, d);
    EXPECT_EQ(MODEL.mfree, f);
    EXPECT_EQ(MODEL.munint, u);
    EXPECT_EQ(MODEL.mname, n);
  }
  int32_t cls = 0;
  C_mgqry_gttrvsno(2004, &cls);
  EXPECT_EQ(cls, -1);
  C_mgqry_gttrvsno(-2, &cls);
  EXPECT_EQ(cls, 8);
  C_mgqry_gttrvsno(9100, &cls);
  EXPECT_EQ(cls, 7);
  C_mgqry_gttrvsno(1010, &cls);
  EXPECT_EQ(cls, 5);
}

TEST(Store, WithoutAnActiveModelOrOwnerNothingIsStored) {
  int32_t err = 0;
  store(2, {1}, 0, &err);
  EXPECT_EQ(err, 1);
  ASSERT_EQ(C_mltmi_miopen(0, 0), 1);  // opened but never built: no view
  store(2, {1}, 0, &err);
  EXPECT_EQ(err, 1);
}

TEST(Store, TemporaryElementGoesToClassEightAndLeavesTheModelUnmodified) {
  const int32_t m = open_empty_model();
  int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
  const std::vector<int32_t> line = doubles({0, 1, 0, 0, 1});
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelt_l(hd, 10, line.data(), &name, &p, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(hd[0], 2);
  EXPECT_EQ(C_mgqry_getgt(p), 2);
  EXPECT_EQ(C_mgqry_getwrkb(p), 1);
  EXPECT_EQ(class_slot(49, 8, 0), p.hp);
  EXPECT_EQ(class_slot(49, 2, 0), 49);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
}

TEST(Store, DefaultsForStyleEndConditionsAndColour) {
  open_empty_model();
  const ELMPTR a = store(2, {1, 2}, 0, nullptr, 7);
  EXPECT_EQ(C_mgqry_gethend1(a), 5);
  EXPECT_EQ(C_mgqry_gethend2(a), 5);
  int32_t hd[8] = {3012, 0, 1, 7, 0, 0, 1, 2};
  int32_t name = 0, err = 0;
  ELMPTR s{};
  const int32_t one = 0;
  C_mgcrt_stoelm_l(hd, 1, &one, &name, &s, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(C_mgqry_gethend1(s), 1);
  EXPECT_EQ(C_mgqry_gethend2(s), 2);

  COLR.clmod = 1;
  COLR.clmdc = 4;
  const ELMPTR c = store(1, {0, 0, 0, 0}, 0, nullptr, 0, 0, 9);
  EXPECT_EQ(C_mgqry_gethcolr(c), 4);
  EXPECT_EQ(MODAL.mdcolr, 4);
  COLR.clmod = 0;
  const ELMPTR d = store(1, {0, 0, 0, 0}, 0, nullptr, 0, 0, 9);
  EXPECT_EQ(C_mgqry_gethcolr(d), 9);
  EXPECT_EQ(MODAL.mdcolr, 0);

  MODAL.mdwdth = 3;
  MODAL.mdstyl = 4;
  LWLS2.mls2 = -1;
  const ELMPTR e = store(2, {1}, 0);
  EXPECT_EQ(C_mgqry_gethlw(e), 3);
  EXPECT_EQ(C_mgqry_gethls(e), 0);  // style setting -1: none
  LWLS2.mls2 = 0;
  EXPECT_EQ(C_mgqry_gethls(store(2, {1}, 0)), 4);
  EXPECT_EQ(C_mgqry_gethls(store(2, {1}, 1)), 0);  // sub type 1 gets no default style
  EXPECT_EQ(C_mgqry_gethls(store(2110, {1}, 0)), 0);  // hatching: default style only below 3
}

TEST(Store, DataLimitFailsAfterCompactionButStoreThroughPasses) {
  const int32_t m = open_empty_model(0, 40000);
  (void)m;
  const int32_t room = 40000 - 1 - MODEL.mdatao;  // words a store may still take below the limit
  int32_t err = 0;
  const std::vector<int32_t> big(size_t(room) + 1, 7);
  store(1, big, 0, &err);
  EXPECT_EQ(err, 100);
  EXPECT_EQ(C_subcore_msgflg(3), 1);
  C_subcore_msgflg(0);
  EXPECT_EQ(C_mgcrt_mflthrou(1), 1);
  store(1, big, 0, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(C_mgcrt_mflthrou(5), 0);
  EXPECT_GT(MD4D.len, 40000);
}

TEST(Store, FailedGrowthLeavesTheModelAsItWas) {
  const int32_t m = open_empty_model();
  const ELMPTR a = store(2, {1, 2, 3});
  const int32_t d = MODEL.mdatao, u = MODEL.munint, n = MODEL.mname, len = MD4D.len;
  const int32_t a1 = vgk_h4(a.hp + HW_DATA1);
  // A payload replacement that must grow the data area, with memory gone.
  const std::vector<int32_t> big(20000, 9);
  vgk_subcore_fail_after(1);
  int32_t iret = 0;
  C_mgrpl_repdat(a, int32_t(big.size()), big.data(), &iret);
  EXPECT_EQ(iret, 100);
  EXPECT_EQ(C_subcore_msgflg(5), 1);
  EXPECT_EQ(MODEL.mdatao, d);
  EXPECT_EQ(MD4D.len, len);
  EXPECT_EQ(vgk_h4(a.hp + HW_DATA1), a1);
  EXPECT_EQ(payload(a, 2), 3);
  // A directory element whose block does not fit.
  const int32_t header[8] = {3017, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR e{};
  vgk_subcore_fail_after(1);
  EXPECT_EQ(C_mgcrt_stodata(header, 30000, &e), 100);
  EXPECT_EQ(MODEL.mdatao, d);
  EXPECT_EQ(MODEL.munint, u);
  EXPECT_EQ(MODEL.mname, n);
  EXPECT_EQ(e.hp, 0);
  // With memory back, both go through.
  C_mgrpl_repdat(a, int32_t(big.size()), big.data(), &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(C_mgcrt_stodata(header, 30000, &e), 0);
  EXPECT_EQ(e.mno, m);
}

TEST(Store, ErasedHeaderIsReusedBeforeNewHeaders) {
  open_empty_model();
  const ELMPTR a = store(2, {1, 2});
  const ELMPTR b = store(2, {3, 4});
  int32_t err = -1;
  C_mgers_erasee(a, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(class_slot(49, 2, 0), b.hp);
  EXPECT_EQ(vgk_h4(b.hp + HW_UP), 49);
  const int32_t u = MODEL.munint;
  const ELMPTR c = store(2, {5, 6});
  EXPECT_EQ(c.hp, a.hp);
  EXPECT_EQ(MODEL.munint, u);
  EXPECT_EQ(class_slot(49, 2, 1), c.hp);
}

// The store takes a header from the free list only when it is free (in
// use range, data pointer 0); where the list names anything else it is
// given up and new headers come from the end, so that no element is
// written over. Four lines a, b, c, d with b and c erased (the list runs
// c, b, end), the list then damaged; four lines stored after it.
TEST(Store, ADamagedFreeListIsGivenUpAndNoElementIsWrittenOver) {
  struct Case {
    const char* name;
    int32_t head;          // the list's head: 0 = c, else this header (13, the view list)
    int32_t c_link;        // c's link: 0 = b, -1 = a (a live line), else this word
    int32_t b_link;        // b's link: 0 = the end, -1 = c (a loop)
    int32_t taken_before;  // of c and b, how many are taken before new headers
  } cases[] = {
      {"sound", 0, 0, 0, 2},
      {"head names the view list", 13, 0, 0, 0},
      {"link names a live line", 0, -1, 0, 1},
      {"link out of range", 0, 9999, 0, 1},
      {"link not 12k+1", 0, 5, 0, 1},
      {"loop", 0, 0, -1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(open_empty_model(), 0);
    const ELMPTR a = store(2, doubles({0, 0, 1, 1}));
    const ELMPTR b = store(2, doubles({0, 1, 1, 2}));
    const ELMPTR c = store(2, doubles({0, 2, 1, 3}));
    const ELMPTR d = store(2, doubles({0, 3, 1, 4}));
    int32_t err = -1;
    C_mgers_erasee(b, &err);
    ASSERT_EQ(err, 0);
    C_mgers_erasee(c, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(MODEL.mfree, c.hp);
    if (k.head != 0) MODEL.mfree = k.head;
    if (k.c_link != 0) {
      ASSERT_TRUE(vgk_h4_put(c.hp, k.c_link == -1 ? a.hp : k.c_link));
    }
    if (k.b_link == -1) {
      ASSERT_TRUE(vgk_h4_put(b.hp, c.hp));
    }
    const int32_t end = MODEL.munint;
    // Every header in use, its words before the stores.
    std::vector<std::vector<int32_t>> live;
    for (int32_t hp = 1; hp < end; hp += 12) {
      std::vector<int32_t> w;
      for (int32_t i = 0; i < HW_WORDS; ++i) w.push_back(vgk_h4(hp + i));
      live.push_back(w);
    }

    std::vector<int32_t> taken;
    for (int32_t n = 0; n < 4; ++n) taken.push_back(store(2, doubles({5, double(n), 6, double(n)})).hp);
    const std::vector<int32_t> from_list = {c.hp, b.hp};
    std::vector<int32_t> want(from_list.begin(), from_list.begin() + k.taken_before);
    for (int32_t hp = end; want.size() < 4; hp += 12) want.push_back(hp);
    EXPECT_EQ(taken, want);
    // The elements in use before keep their words, but for the link the
    // chain's last line gains to the first new line.
    for (int32_t hp = 1; hp < end; hp += 12) {
      const std::vector<int32_t>& w = live[size_t(hp - 1) / 12];
      if (w[HW_DATA1] == 0) continue;
      for (int32_t i = 0; i < HW_WORDS; ++i) {
        if (hp == d.hp && i == HW_DOWN) continue;
        EXPECT_EQ(vgk_h4(hp + i), w[size_t(i)]) << "header " << hp << " word " << i;
      }
    }
    EXPECT_EQ(vgk_h4(d.hp + HW_DOWN), taken[0]);
    EXPECT_EQ(vgk_elm_type(13), ELM_VIEW_LIST);
    EXPECT_EQ(class_slot(49, 2, 0), a.hp);
    EXPECT_EQ(class_slot(49, 2, 1), taken[3]);
    C_mltmi_miclos(MD.amno);
  }
}

// The room check counts the headers of the free list by the store's own
// rule: it finds room for k elements exactly when k stores find it. The
// header area is held to the 10 headers past its end that every check
// keeps spare, so the stores take only what the list hands out. Five lines
// a to e with b, c and d erased (the list runs d, c, b, end), the list
// then damaged. A loop used to be counted round and round: the check found
// room for any number of elements, and the third store was refused. A loop
// that starts after the head counts the headers before it too.
TEST(Store, TheRoomCheckCountsTheFreeListAsTheStoreTakesIt) {
  struct Case {
    const char* name;
    int32_t head;   // the list's head: 0 = d, else this header (13, the view list)
    char from, to;  // a link set: the link of line `from` names line `to` (0: none)
    int32_t taken;  // the headers the list hands out
  } cases[] = {
      {"sound", 0, 0, 0, 3},
      {"loop back to the head", 0, 'c', 'd', 2},
      {"loop of one", 0, 'd', 'd', 1},
      {"loop after the head (d, c, b, c)", 0, 'b', 'c', 3},
      {"link names a live line", 0, 'c', 'a', 2},
      {"head names the view list", 13, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(open_empty_model(), 0);
    ELMPTR line[5];
    for (int32_t n = 0; n < 5; ++n) line[n] = store(2, doubles({0, double(n), 1, double(n)}));
    for (int32_t n : {1, 2, 3}) {
      int32_t err = -1;
      C_mgers_erasee(line[n], &err);
      ASSERT_EQ(err, 0);
    }
    ASSERT_EQ(MODEL.mfree, line[3].hp);
    if (k.head != 0) MODEL.mfree = k.head;
    if (k.from != 0) {
      ASSERT_TRUE(vgk_h4_put(line[k.from - 'a'].hp, line[k.to - 'a'].hp));
    }
    const int32_t end = MODEL.munint;
    MODEL.mhamax = end + 12 * 10;

    int32_t room = 0;
    for (int32_t n = 1; n <= 5; ++n) {
      int32_t iret = -1;
      C_mgqry_mfulck2(n, 2 * n, &iret);
      if (iret == 0) room = n;
    }
    EXPECT_EQ(room, k.taken);
    const int32_t header[8] = {2, 0, 1, 0, 0, 0, 0, 0};
    std::vector<int32_t> taken;
    for (ELMPTR p{}; taken.size() < 5 && C_mgcrt_stodata(header, 2, &p) == 0;) taken.push_back(p.hp);
    EXPECT_EQ(taken.size(), size_t(k.taken));
    for (int32_t hp : taken) EXPECT_LT(hp, end) << "a header from the list";
    if (!taken.empty()) {
      EXPECT_EQ(MODEL.mfree, MODEL.munint) << "the list is spent or given up";
    }
    EXPECT_EQ(MODEL.munint, end);
    C_mltmi_miclos(MD.amno);
  }
}

// A watch hears every element linked into a chain, once, in the order
// stored, with its chain; grouped by chain from 8 down, that is the order of
// the walk of new elements. Refused stores, directory elements and stores
// after the watch ended are not heard.
static std::vector<std::pair<int32_t, int32_t>> heard;  // header, chain
static void hear(int32_t, int32_t hp, int32_t owner, int32_t chain) {
  EXPECT_EQ(owner, 49);
  heard.emplace_back(hp, chain);
}

TEST(Store, AWatchHearsEveryChainedStoreInTheOrderOfTheNewElementWalk) {
  heard.clear();
  open_empty_model();
  (void)C_mgqry_update(1);
  EXPECT_EQ(vgk_crt_watch(&hear), nullptr);
  const uint32_t updates = vgk_list_updates();
  const ELMPTR a = store(2, doubles({0, 1, 0, 0, 1}));
  int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
  const std::vector<int32_t> w = doubles({0, 1, 0, 0, 1});
  int32_t name = 0, err = -1;
  ELMPTR temp{};
  C_mgcrt_stoelt_l(hd, 10, w.data(), &name, &temp, &err);
  ASSERT_EQ(err, 0);
  const ELMPTR d = store(2001, std::vector<int32_t>(12, 0));
  store(3005, {1, 2}, 0, &err);
  EXPECT_NE(err, 0);
  const int32_t header[8] = {3007, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR detail{};
  ASSERT_EQ(C_mgcrt_stodata(header, 30, &detail), 0);
  const ELMPTR b = store(2, doubles({0, 1, 5, 0, 1}));
  EXPECT_EQ(vgk_crt_watch(nullptr), &hear);
  store(2, doubles({0, 1, 9, 0, 1}));
  EXPECT_EQ(heard, (std::vector<std::pair<int32_t, int32_t>>{{a.hp, 2}, {temp.hp, 8}, {d.hp, 6}, {b.hp, 2}}));

  std::vector<int32_t> walked;
  for (ELMPTR n{0, 0}; C_mgqry_lstnx(n, &n), n.hp != 0;) walked.push_back(n.hp);
  EXPECT_EQ(vgk_lst_owner(), 49);
  EXPECT_EQ(walked.size(), 5u);
  walked.pop_back();  // the one stored after the watch
  EXPECT_EQ(walked, (std::vector<int32_t>{temp.hp, d.hp, a.hp, b.hp}));
  EXPECT_EQ(vgk_list_updates(), updates);
  (void)C_mgqry_update(1);
  EXPECT_GT(vgk_list_updates(), updates);
}

TEST(Store, InheritingCopyClearsSwitchedOffFields) {
  open_empty_model();
  MODAL.inherit_style = 0;
  MODAL.inherit_pen = 1;
  MODAL.inherit_width = 1;
  MODAL.inherit_color = 0;
  int32_t hd[8] = {2, 0, 1, 7, 5, 6, 1, 1};
  const std::vector<int32_t> line = doubles({0, 1, 0, 0, 1});
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_i(hd, 10, line.data(), &name, &p, &err);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(hd[3], 0);  // style dropped, and with style 7 the end conditions
  EXPECT_EQ(hd[6], 0);
  EXPECT_EQ(hd[5], 0);
  EXPECT_EQ(hd[4], 5);  // the pen is inherited
  EXPECT_EQ(C_mgqry_gethlw(p), 5);
  EXPECT_EQ(C_mgqry_gethcolr(p), 0);
  MODAL.inherit_color = 1;
  int32_t hd2[8] = {2, 0, 1, 0, 0, 6, 0, 0};
  C_mgcrt_stoelm_i(hd2, 10, line.data(), &name, &p, &err);
  EXPECT_EQ(C_mgqry_gethcolr(p), 6);
}

TEST(Enlarge, LastBlockGrowsInPlaceMiddleBlockMovesToTheEnd) {
  const int32_t m = open_empty_model();
  const ELMPTR a = store(2, {1, 2, 3});
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(1, a, 3, 0, &dp), 0);  // new data2 block
  EXPECT_EQ(vgk_h4(a.hp + HW_DATA2), dp);
  EXPECT_EQ(vgk_d4(dp), 5);
  const int32_t end = MODEL.mdatao;
  EXPECT_EQ(dp + 5, end);
  int32_t dp2 = 0;
  ASSERT_EQ(C_mgcrt_expdata(1, a, 2, 1, &dp2), 0);  // last block: in place
  EXPECT_EQ(dp2, dp);
  EXPECT_EQ(vgk_d4(dp), 7);
  EXPECT_EQ(MODEL.mdatao, end + 2);
  const int32_t main = vgk_h4(a.hp + HW_DATA1);
  int32_t dp3 = 0;
  ASSERT_EQ(C_mgcrt_expdata(2, a, 2, 1, &dp3), 0);  // main block sits in the middle
  EXPECT_NE(dp3, main);
  EXPECT_EQ(vgk_d4(main), 5);      // abandoned, length kept
  EXPECT_EQ(vgk_d4(main + 1), 0);  // back-pointer 0
  int32_t got[5];
  C_mgqry_retrve_l(a, 5, 0, got);
  EXPECT_EQ(std::vector<int32_t>(got, got + 5), (std::vector<int32_t>{1, 0, 0, 2, 3}));
  EXPECT_EQ(C_mgcrt_expdata(5, a, 1, 0, &dp3), 1);
  EXPECT_EQ(C_mgcrt_expdata(1, {m, a.hp + 1}, 1, 0, &dp3), 1);
}

TEST(Enlarge, ModelHeaderGrowthShiftsEveryDataPointer) {
  const int32_t m = open_empty_model();
  const ELMPTR a = store(2, {11, 12});
  int32_t dp = 0;
  ASSERT_EQ(C_mgcrt_expdata(1, a, 1, 0, &dp), 0);
  const int32_t main_before = vgk_h4(a.hp + HW_DATA1), d2_before = vgk_h4(a.hp + HW_DATA2);
  ELMPTR r{};
  EXPECT_EQ(C_meqry_getmdlh(3500, &r), -100);
  EXPECT_EQ(C_mgcrt_expdata(2, {m, 1}, 2, 34, &dp), 1);   // below offset 35
  ASSERT_EQ(C_mgcrt_expdata(2, {m, 1}, 2, 35, &dp), 0);   // payload words 35 and 36
  EXPECT_EQ(vgk_d4(1), 39);
  EXPECT_EQ(vgk_payload(1, 21), 15);
  EXPECT_EQ(vgk_h4(a.hp + HW_DATA1), main_before + 2);
  EXPECT_EQ(vgk_h4(a.hp + HW_DATA2), d2_before + 2);
  EXPECT_EQ(payload(a, 1), 12);
  int32_t err = 1;
  C_mgqry_ptrchk(a, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(C_meqry_getmdlh(3002, &r), 0);
  EXPECT_EQ(C_meqry_getmdlh(3500, &r), 1);  // the word exists now, 0
  EXPECT_EQ(class_slot(49, 2, 0), a.hp);
}

TEST(WordViews, HalfWordsFollowTheWordValueNotTheHostByteOrder) {
  open_empty_model();
  ASSERT_TRUE(vgk_d4_put(200, int32_t(0x12345678)));
  EXPECT_EQ(vgk_d2(399), 0x5678);  // first half-word: the low 16 bits
  EXPECT_EQ(vgk_d2(400), 0x1234);
  ASSERT_TRUE(vgk_d2_put(400, 0xBEEF));
  EXPECT_EQ(uint32_t(vgk_d4(200)), 0xBEEF5678u);
  EXPECT_EQ(vgk_d2(400), int32_t(int16_t(0xBEEF)));  // sign-extended
  ASSERT_TRUE(vgk_h2_put(2 * 49 - 1 + 2 * HW_WORK, 0x7777));
  EXPECT_EQ(vgk_h4(49 + HW_WORK) & 0xFFFF, 0x7777);
  ASSERT_TRUE(vgk_d8_put(300, -2.5));
  EXPECT_EQ(vgk_d8(300), -2.5);
}

TEST(WordViews, GuardRefusesAbsurdIndicesAndGrowsShortAreas) {
  open_empty_model();
  const int32_t len = MD4D.len;
  EXPECT_FALSE(vgk_d4_put(500000000, 1));  // far beyond the used area
  EXPECT_EQ(MD4D.len, len);
  EXPECT_EQ(C_subcore_msgflg(7), 1);
  EXPECT_FALSE(vgk_h4_put(0, 1));
  // The used area claims more words than are allocated: a write inside it
  // grows the area instead of writing past it.
  MODEL.mdatao = MD4D.len + 10;
  EXPECT_TRUE(vgk_d4_put(MD4D.len + 5, 42));
  EXPECT_EQ(MD4D.len, len + 5 + 4096);
  EXPECT_EQ(MODEL.mdasiz, MD4D.len);
  EXPECT_EQ(vgk_d4(len + 5), 42);
}
