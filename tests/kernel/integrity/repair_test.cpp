// Level 6 of the integrity test (the repair options, check and repair mode)
// and the header and data rebuild, on models built or damaged in memory.
#include <algorithm>
#include <functional>
#include <random>

#include "dwgfile.h"
#include "elmtypes.h"
#include "integrity_fixture.h"
#include "mkdrawing.h"
#include "splin.h"
#include "units.h"
#include "test_paths.h"

namespace {

using namespace integrity_fixture;

typedef void (*Option)(int32_t, int32_t*);

// A general spline's payload: the trim range from the start of bay `first`
// to the end of bay `last`, one bay per start point (tangents along x, plain
// weights), the end point and the two closing words (no further data).
std::vector<int32_t> spline_payload(double first, double last, const std::vector<std::pair<double, double>>& starts,
                                    std::pair<double, double> end) {
  std::vector<double> v = {first, 0.0, last, 1.0};
  for (const auto& [x, y] : starts) v.insert(v.end(), {x, y, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0});
  v.insert(v.end(), {end.first, end.second});
  std::vector<int32_t> w(2 * v.size() + 2, 0);
  std::memcpy(w.data(), v.data(), v.size() * sizeof(double));
  return w;
}

// Appends a data block {length, hp, words...} to element hp and points its
// header word `w` at it.
int32_t add_block(int32_t hp, int32_t w, const std::vector<int32_t>& words) {
  const int32_t at = MODEL.mdatao, len = int32_t(words.size()) + 2;
  MODEL.mdatao += len;
  EXPECT_TRUE(vgk_d4_put(at, len));
  EXPECT_TRUE(vgk_d4_put(at + 1, hp));
  for (size_t k = 0; k < words.size(); ++k) EXPECT_TRUE(vgk_d4_put(at + 2 + int32_t(k), words[k]));
  EXPECT_TRUE(vgk_h4_put(hp + w, at));
  return at;
}

// Makes the dimension drawing of mkdrawing, built in memory, the current
// model; the header pointer of its first element of type gt.
int32_t dims_model_element(int32_t gt) {
  std::string error;
  mkdrawing::Options opt;
  opt.dims = mkdrawing::Dims::Linear3015;
  const int32_t model = mkdrawing::build_model(opt, &error);
  EXPECT_NE(model, 0) << error;
  EXPECT_EQ(C_mltmi_micrnt(model), 0);
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12)
    if (vgk_h4(hp + HW_DATA1) != 0 && int32_t(uint32_t(vgk_h4(hp)) >> 16) == gt) return hp;
  ADD_FAILURE() << "no element of type " << gt;
  return 0;
}

class Repair : public Integrity {
 protected:
  // Runs one option; its count, and the report in *text.
  int32_t option(Option fn, int32_t opt, std::string* text = nullptr) {
    int32_t n = -1;
    const std::string out = report_of([&] { fn(opt, &n); });
    if (text) *text = out;
    return n;
  }
  int32_t payload_of(int32_t hp, int32_t n) { return vgk_d4(vgk_h4(hp + HW_DATA1) + 2 + n); }
  void set_payload(int32_t hp, int32_t n, int32_t v) { ASSERT_TRUE(vgk_d4_put(vgk_h4(hp + HW_DATA1) + 2 + n, v)); }
  int32_t style_of(int32_t hp) { return vgk_h2(2 * hp + 3); }
};

const auto& kAll = vgk_repair_options;

TEST_F(Repair, NoHeadersGiveZeroCountsAndSoundModelsNothing) {
  for (Option fn : kAll) EXPECT_EQ(option(fn, 1), 0);
  MODEL.munint = MODEL.mfree = 1;
  for (Option fn : kAll) EXPECT_EQ(option(fn, 1), 0);
  EXPECT_EQ(C_dump_test_level_4(), 0);
}

TEST_F(Repair, GradedTextBoxAndCircleAngles) {
  std::vector<int32_t> text(20, 0x20202020);
  const int32_t t = raw(1000, 0, text, {{4, 0x4000}});
  std::string out;
  VGDUMP.errlev = 0;
  EXPECT_EQ(option(C_test_text_ls_box_recover, 1, &out), 0);
  EXPECT_EQ(out, "");
  VGDUMP.errlev = 1;
  EXPECT_EQ(option(C_test_text_ls_box_recover, 1, &out), 1);
  EXPECT_EQ(out, format("ERR(1080) TEXT BOX BIT ON                       ELMPTR =%10ld\n", t));
  VGDUMP.errlev = 0;
  EXPECT_EQ(option(C_test_text_ls_box_recover, 2), 1);  // repair always counts
  EXPECT_EQ(vgk_h4(t + HW_STATUS) & 0x4000, 0);

  VGDUMP.errlev = 1;
  const int32_t c = raw(3, 0, doubles({0, 0, 5, 1, 0.5}));
  EXPECT_EQ(option(C_test_circle_angle_fix, 1, &out), 1);
  EXPECT_EQ(out, format("ERR(1079) INVALID CIRCLE ANGLE                  ELMPTR =%10ld\n", c));
  VGDUMP.errlev = 0;
}

TEST_F(Repair, DittoCountOfADetail) {
  std::vector<int32_t> detail(28, 0);
  detail[26] = 2;
  const int32_t d = raw(3007, 0, detail);
  std::vector<int32_t> ditto = doubles({0, 0, 0, 0, 1});
  ditto.resize(12, 0);
  ditto[11] = d;
  for (int i = 0; i < 3; ++i) raw(2001, 0, ditto);
  std::string out;
  EXPECT_EQ(option(C_test_ditto_count_recover, 1, &out), 1);
  EXPECT_EQ(out, format("ERR(1047) DITTO COUNT NUMBER    ELMPTR =%10ld  NUMBER=         3\n", d));
  EXPECT_EQ(payload_of(d, 26), 2);  // check mode changes nothing
  EXPECT_EQ(option(C_test_ditto_count_recover, 2), 1);
  EXPECT_EQ(payload_of(d, 26), 3);
  EXPECT_EQ(option(C_test_ditto_count_recover, 1), 0);
}

// A detail whose header names another element's block (a damaged pointer):
// its count is found wrong, but the repair writes nothing into that block.
TEST_F(Repair, DittoCountOfADetailNamingAnotherElementsBlock) {
  std::vector<int32_t> words(28);
  for (int32_t k = 0; k < 28; ++k) words[size_t(k)] = 1000 + k;
  const int32_t other = raw(2, 0, words);
  const int32_t d = raw(3007, 0, std::vector<int32_t>(28, 0), {{HW_DATA1, vgk_h4(other + HW_DATA1)}});
  std::string out;
  EXPECT_EQ(option(C_test_ditto_count_recover, 2, &out), 1);
  EXPECT_EQ(out, format("ERR(1047) DITTO COUNT NUMBER    ELMPTR =%10ld  NUMBER=         0\n", d));
  for (int32_t k = 0; k < 28; ++k) EXPECT_EQ(payload_of(other, k), 1000 + k) << "word " << k;
}

// Repairs that rewrite an element's data write nothing into a block that is
// not the element's own: another element's block its damaged header names,
// or the block behind its own when its block is too short for the words.
TEST_F(Repair, RepairsWriteOnlyIntoTheElementsOwnBlock) {
  std::vector<int32_t> text(20, 0);
  text[16] = 0x42412020;  // "  AB": a cell of two blanks
  struct Case {
    const char* what;
    Option fn;
    std::function<int32_t()> damage;  // the block that must stay as it is
  } cases[] = {
      {"circle naming a line's block", C_test_circle_angle_fix,
       [this] {
         const int32_t line = raw(2, 0, doubles({0, 0, 5, 4.0, 5.0}));
         raw(3, 0, doubles({0, 0, 5, 0, 1}), {{HW_DATA1, vgk_h4(line + HW_DATA1)}});
         return vgk_h4(line + HW_DATA1);
       }},
      {"circle whose block ends before its angles", C_test_circle_angle_fix,
       [this] {
         raw(3, 0, doubles({0, 0, 5}));
         return vgk_h4(raw(2, 0, doubles({10.0, 20.0, 0, 0, 1})) + HW_DATA1);
       }},
      {"text naming another element's block", C_test_text_char_fix,
       [&] {
         const int32_t other = raw(2, 0, text);
         raw(1000, 10, text, {{HW_DATA1, vgk_h4(other + HW_DATA1)}});
         return vgk_h4(other + HW_DATA1);
       }},
      {"ditto of scale 0 naming another element's block", C_test_ditto_count_recover,
       [this] {
         const int32_t other = raw(2, 0, std::vector<int32_t>(12, 0));
         raw(2001, 0, std::vector<int32_t>(12, 0), {{HW_DATA1, vgk_h4(other + HW_DATA1)}});
         return vgk_h4(other + HW_DATA1);
       }},
      {"set pointer naming another element's block of 3 words", C_test_no_mem_set_list_fix,
       [this] {
         const int32_t other = raw(3012, 0, {0});
         raw(2, 0, doubles({0, 1, 0, 0, 10}), {{HW_SET, vgk_h4(other + HW_DATA1)}});
         return vgk_h4(other + HW_DATA1);
       }},
      {"plot record pointer naming another element's block", C_test_rc_plot_data2_recover,
       [this] {
         const int32_t other = raw(2, 0, {int32_t((5010u << 16) | 2u)});
         EXPECT_TRUE(vgk_h4_put(1 + HW_DATA2, vgk_h4(other + HW_DATA1)));
         return vgk_h4(other + HW_DATA1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const int32_t d = c.damage();
    const std::vector<int32_t> before(MD4D.base + d - 1, MD4D.base + d - 1 + vgk_d4(d));
    EXPECT_EQ(option(c.fn, 2), 1);
    EXPECT_EQ(std::vector<int32_t>(MD4D.base + d - 1, MD4D.base + d - 1 + vgk_d4(d)), before);
  }
}

// The structural repairs on an element whose damaged header names another
// element's block: that block stays as it is, word for word, whatever the
// repair does with the damaged element.
TEST_F(Repair, StructuralRepairsWriteOnlyIntoTheElementsOwnBlock) {
  auto block_of = [](int32_t hp) { return vgk_h4(hp + HW_DATA1); };
  struct Case {
    const char* what;
    // Builds the model; the other element's block and the damaged element.
    std::function<std::pair<int32_t, int32_t>()> damage;
    std::function<int32_t()> repair;  // the count
    int32_t count;
    // What became of the damaged element.
    std::function<void(int32_t damaged, int32_t other_block)> after;
  };
  auto runs = [this](Option fn) { return [this, fn] { return option(fn, 2); }; };
  auto keeps_pointer = [block_of](int32_t hp, int32_t other) { EXPECT_EQ(block_of(hp), other) << "left for the rebuild"; };
  auto removed = [block_of](int32_t hp, int32_t) { EXPECT_EQ(block_of(hp), 0) << "the header is freed"; };
  int32_t view = 0, chain_block = 0;
  // An offset spline stored before its parent, in the view the store uses.
  auto offset_before_parent = [&] {
    std::vector<int32_t> offset = doubles({1, 0, 1, 0, 0});
    offset.resize(11, 0);
    const ELMPTR e = store(15, offset, 2);
    const ELMPTR p = store(15, doubles({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_NE(p.hp, 0);
    set_payload(e.hp, 10, p.hp);
    settle();
    return e.hp;
  };
  const Case cases[] = {
      {"user set naming a block that lists the set", [&] {
         const int32_t set = MODEL.munint + 12;
         const int32_t other = raw(2, 0, {1, set, 7, 7});
         EXPECT_EQ(raw(3012, 0, {0}, {{HW_DATA1, block_of(other)}}), set);
         return std::pair{block_of(other), set};
       },
       runs(C_test_user_sets_fix), 0, keeps_pointer},
      {"set block naming another element's block", [&] {
         const int32_t self = raw(3012, 0, {1, 0});
         set_payload(self, 1, self);
         const int32_t other = raw(2, 0, doubles({0, 1, 0, 0, 10}));
         const int32_t damaged = raw(2, 0, doubles({0, 1, 0, 0, 10}), {{HW_SET, block_of(other)}});
         MODEL.mfree = MODEL.munint + 12;  // a level-1 finding: the rebuild leaves the model alone
         return std::pair{block_of(other), damaged};
       },
       runs(C_test_user_sets_fix), 1,
       [](int32_t hp, int32_t other) { EXPECT_EQ(vgk_h4(hp + HW_SET), other) << "left for the rebuild"; }},
      {"offset spline naming another element's block", [&] {
         const int32_t other = raw(2, 0, std::vector<int32_t>(12, 7));
         const int32_t e = offset_before_parent();
         EXPECT_TRUE(vgk_h4_put(e + HW_DATA1, block_of(other)));
         return std::pair{block_of(other), e};
       },
       runs(C_test_spline_chain_fix), 1, keeps_pointer},
      {"chain of an owner read through another element's block", [&] {
         const int32_t e = offset_before_parent();
         view = vgk_h4(e + HW_VIEW);
         std::vector<int32_t> words(12, 0);
         for (int32_t k = 9; k < 12; ++k) words[size_t(k)] = payload_of(view, k);  // the view's class slots
         const int32_t other = raw(2, 0, words);
         chain_block = block_of(other);
         return std::pair{chain_block, e};
       },
       [&] {
         int32_t n = 0;
         report_of([&] { C_fix_spline_chain(view, chain_block, 2, &n); });
         return n;
       },
       0, [&](int32_t e, int32_t) { EXPECT_EQ(payload_of(view, 9), e) << "the view's chain is as it was"; }},
      {"overlay table naming another element's block", [&] {
         std::vector<int32_t> entries(13 * 3, 0);
         for (int k = 0; k < 3; ++k) {
           entries[13 * k + 1] = (1 << 16) | 5;
           entries[13 * k + 3] = 0x41414141;
         }
         const int32_t other = raw(2, 0, entries);
         const int32_t table = raw(3200, 0, std::vector<int32_t>(13, 0), {{HW_DATA1, block_of(other)}});
         EXPECT_TRUE(vgk_d4_put(1 + 2 + 28, table));
         return std::pair{block_of(other), table};
       },
       runs(C_test_overlay_dup_member), 0, keeps_pointer},
      {"pattern block naming another element's block", [&] {
         const int32_t other = raw(2, 0, {int32_t(0x0500u << 16), 0, 0, 0, 1});
         const int32_t b = raw(3111, 0, {5, 0, 0, 0, 1}, {{HW_DATA1, block_of(other)}});
         return std::pair{block_of(other), b};
       },
       runs(C_test_bad_pat_data_fix), 1, removed},
      {"pattern naming another element's block", [&] {
         std::vector<int32_t> words(18, 0);
         words[0] = 5 | (3 << 16);  // number 5, three boundaries
         const int32_t other = raw(2, 0, words);
         const int32_t b = raw(3111, 0, {5, 0, 0, 0, 1});
         const int32_t p = raw(2110, 0, words, {{HW_DATA1, block_of(other)}});
         raw(3110, 0, {b, 5 | (1 << 16)});
         return std::pair{block_of(other), p};
       },
       runs(C_test_bad_pat_data_fix), 1, keeps_pointer},
      {"pattern table naming another element's block", [&] {
         const int32_t other = raw(2, 0, {0, 0, 0, 0});
         const int32_t b = raw(3111, 0, {5, 0, 0, 0, 1});
         const int32_t p = raw(2110, 0, std::vector<int32_t>(17, 0));
         set_payload(p, 0, 5);
         const int32_t table = raw(3110, 0, {b, 5 | (1 << 16)}, {{HW_DATA1, block_of(other)}});
         return std::pair{block_of(other), table};
       },
       runs(C_test_bad_pat_data_fix), 1, removed},
      {"spline naming another element's block", [&] {
         const int32_t other = raw(15, 1, spline_payload(1, 3, {{0, 0}, {5, 5}, {5, 5}}, {10, 0}));
         const int32_t s = raw(15, 0, spline_payload(1, 1, {{0, 0}}, {10, 0}), {{HW_DATA1, block_of(other)}});
         return std::pair{block_of(other), s};
       },
       runs(C_test_spline_point_recover), 0, keeps_pointer},
  };
  UNITS.toler = 0.001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const auto [d, damaged] = c.damage();
    const std::vector<int32_t> before(MD4D.base + d - 1, MD4D.base + d - 1 + vgk_d4(d));
    ASSERT_GE(before.size(), 2u);
    EXPECT_EQ(c.repair(), c.count);
    EXPECT_EQ(std::vector<int32_t>(MD4D.base + d - 1, MD4D.base + d - 1 + before.size()), before);
    c.after(damaged, d);
  }
}

// A damaged length word makes a block claim the blocks behind it. A repair
// that writes up to its block's end (clearing words behind a set's owners,
// moving owners or pattern records down, writing a text back, ending the
// data area at a removed block) never writes into those blocks, and never
// cuts them off the area.
TEST_F(Repair, RepairsNeverWriteIntoTheBlocksBehindAnOverlongBlock) {
  auto block_of = [](int32_t hp) { return vgk_h4(hp + HW_DATA1); };
  auto grow = [](int32_t d, int32_t by) { EXPECT_TRUE(vgk_d4_put(d, vgk_d4(d) + by)); };
  struct Case {
    const char* what;
    Option fn;
    // Builds the model; the data position of the block that must stay.
    std::function<int32_t()> damage;
  };
  const Case cases[] = {
      {"set block claiming the next line's block", C_test_set_list_recover,
       [&] {
         const int32_t line = raw(2, 0, doubles({0, 1, 0, 0, 10}));
         const int32_t set = add_block(line, HW_SET, {1, line});
         const int32_t next = raw(2, 0, doubles({0, 1, 0, 0, 20}));
         grow(set, vgk_d4(block_of(next)));
         raw(2, 0, doubles({0, 1, 0, 0, 30}));
         return block_of(next);
       }},
      {"set block with a lost owner claiming the next block, after a self-naming user set",
       C_test_user_sets_fix,
       [&] {
         const int32_t self = raw(3012, 0, {1, 0});
         set_payload(self, 1, self);
         const int32_t line = raw(2, 0, doubles({0, 1, 0, 0, 10}));
         const int32_t set = add_block(line, HW_SET, {2, line, 0});
         const int32_t next = raw(2, 0, doubles({0, 1, 0, 0, 20}));
         grow(set, vgk_d4(block_of(next)));
         raw(2, 0, doubles({0, 1, 0, 0, 30}));
         MODEL.mfree = MODEL.munint + 12;  // a level-1 finding: the rebuild leaves the model alone
         return block_of(next);
       }},
      {"text claiming a block of blanks", C_test_text_char_fix,
       [&] {
         std::vector<int32_t> text(20, 0);
         text[16] = 0x42412020;  // "  AB": a cell of two blanks
         const int32_t t = raw(1000, 10, text);
         const int32_t next = raw(2, 0, std::vector<int32_t>(10, 0x20202020));
         grow(block_of(t), vgk_d4(block_of(next)));
         raw(2, 0, doubles({0, 1, 0, 0, 30}));
         return block_of(next);
       }},
      {"pattern block with a named record claiming the next block", C_test_bad_pat_data_fix,
       [&] {
         // Number 5, record area 9 words for 2 records (not 3 * 2 + 1), a
         // record of code 5 first.
         const int32_t b = raw(3111, 0, {5, 0, 0, 0, 9 | (2 << 16), 5, 0x11, 0x22, 3, 0, 0, 3, 0, 0});
         const int32_t next = raw(2, 0, doubles({0, 1, 0, 0, 20}));
         grow(block_of(b), vgk_d4(block_of(next)));
         const int32_t p = raw(2110, 0, std::vector<int32_t>(17, 0));
         set_payload(p, 0, 5);
         raw(3110, 0, {b, 5 | (1 << 16)});
         return block_of(next);
       }},
      {"unused pattern block claiming the rest of the area", C_test_bad_pat_data_fix,
       [&] {
         const int32_t b = raw(3111, 0, {5, 0, 0, 0, 1});
         const int32_t next = raw(2, 0, doubles({0, 1, 0, 0, 20}));
         grow(block_of(b), vgk_d4(block_of(next)));
         return block_of(next);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const int32_t d = c.damage();
    const std::vector<int32_t> before(MD4D.base + d - 1, MD4D.base + d - 1 + vgk_d4(d));
    const int32_t mdatao = MODEL.mdatao;
    EXPECT_GE(option(c.fn, 2), 1);
    EXPECT_EQ(MODEL.mdatao, mdatao);
    EXPECT_EQ(std::vector<int32_t>(MD4D.base + d - 1, MD4D.base + d - 1 + before.size()), before);
  }
}

// The reader's checks on a file's areas, made on the model in memory: what a
// repaired model must pass before it is saved.
TEST_F(Repair, ModelsTheLoadWouldRefuse) {
  load_sample();
  EXPECT_EQ(dwgfile_model_loadable(), 1);
  const int32_t line = raw(2, 0, doubles({0, 1, 0, 0, 10}));
  EXPECT_EQ(dwgfile_model_loadable(), 1);
  const int32_t d = vgk_h4(line + HW_DATA1);
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"main block past the data area", [&] { vgk_h4_put(line + HW_DATA1, MODEL.mdatao); }},
      {"block length past the data area", [&] { vgk_d4_put(d, MODEL.mdatao - d + 1); }},
      {"block shorter than its prefix", [&] { vgk_d4_put(d, 1); }},
      {"chain neighbour past the header area", [&] { vgk_h4_put(line + HW_DOWN, MODEL.munint); }},
      {"view list entry past the header area",
       [&] {
         const int32_t views = vgk_d4(vgk_h4(1 + HW_DATA1) + 2 + 22);  // the directory's view list
         ASSERT_EQ(vgk_h4(views) >> 16, 3002);
         vgk_d4_put(vgk_h4(views + HW_DATA1) + 3, MODEL.munint + 12);  // the first pair's view
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int32_t> headers(MD4H.base, MD4H.base + MODEL.munint - 1);
    const std::vector<int32_t> data(MD4D.base, MD4D.base + MODEL.mdatao - 1);
    c.damage();
    EXPECT_EQ(dwgfile_model_loadable(), 0);
    std::copy(headers.begin(), headers.end(), MD4H.base);
    std::copy(data.begin(), data.end(), MD4D.base);
    EXPECT_EQ(dwgfile_model_loadable(), 1);
  }
}

TEST_F(Repair, UserSetNumbers) {
  const int32_t a = raw(3012, 0, {0}, {{HW_STYCOL, 2}});
  const int32_t b = raw(3012, 0, {0}, {{HW_STYCOL, 2}});
  const int32_t c = raw(3012, 0, {0}, {{HW_STYCOL, 1}});
  std::string out;
  EXPECT_EQ(option(C_test_bad_setnum_recover, 1, &out), 1);
  EXPECT_EQ(count(out, "ERR(1447)"), 3) << out;
  EXPECT_EQ(option(C_test_bad_setnum_recover, 2), 1);
  EXPECT_EQ(style_of(a), 1);
  EXPECT_EQ(style_of(b), 2);
  EXPECT_EQ(style_of(c), 3);
  EXPECT_EQ(option(C_test_bad_setnum_recover, 1), 0);
}

TEST_F(Repair, ViewMatrixRowsWithinTheTolerance) {
  UNITS.toler = 0.001;
  std::vector<double> m(12, 0.0);
  m[0] = 1.0005;  // row 1: accepted
  m[5] = 1.0;
  m[10] = 1.002;  // row 3: reported
  std::vector<int32_t> words(24);
  std::memcpy(words.data(), m.data(), sizeof(double) * 12);
  const int32_t hp = raw(3006, 0, words);
  std::string out;
  EXPECT_EQ(option(C_test_view_matrix_check, 1, &out), 1);
  EXPECT_EQ(out, format("ERR(1448) INVALID VIEW MATRIX ELMPTR =%10ld  DTAPTR =%10ld\n", hp, vgk_h4(hp + HW_DATA1)));
}

TEST_F(Repair, PatternBlocks) {
  // Two blocks numbered 17, both in the table, one pattern of 17: sound.
  auto block = [&](int32_t number_word) { return raw(3111, 0, {number_word, 0, 0, 0, 1}); };
  const int32_t b1 = block(17), b2 = block(17);
  raw(2110, 0, std::vector<int32_t>(17, 0));
  set_payload(MODEL.munint - 12, 0, 17);
  raw(3110, 0, {b1, 17 | (1 << 16), b2, 17 | (1 << 16)});
  std::string out;
  EXPECT_EQ(option(C_test_bad_pat_data_fix, 1, &out), 0) << out;

  // A block number stored in the other byte order: one 1051, valid after repair.
  SetUp();
  const int32_t swapped = block(int32_t(0x0500u << 16));
  const int32_t pattern = raw(2110, 0, std::vector<int32_t>(17, 0));
  set_payload(pattern, 0, 5);
  raw(3110, 0, {swapped, 5 | (1 << 16)});
  EXPECT_EQ(option(C_test_bad_pat_data_fix, 1, &out), 1);
  EXPECT_EQ(out, format("ERR(1051) INVALID PATTERN BLOCK      ELMPTR =%10ld\n", swapped));
  EXPECT_EQ(option(C_test_bad_pat_data_fix, 2), 1);
  EXPECT_EQ(payload_of(swapped, 0), 5);
  EXPECT_EQ(option(C_test_bad_pat_data_fix, 1, &out), 0) << out;
}

TEST_F(Repair, OffsetSplineBeforeItsParent) {
  std::vector<int32_t> offset = doubles({1, 0, 1, 0, 0});
  offset.resize(11, 0);
  const ELMPTR e = store(15, offset, 2);
  std::vector<int32_t> parent = doubles({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const ELMPTR p = store(15, parent, 0);
  ASSERT_NE(e.hp, 0);
  ASSERT_NE(p.hp, 0);
  set_payload(e.hp, 10, p.hp);
  settle();
  std::string out;
  EXPECT_EQ(option(C_test_spline_chain_fix, 1, &out), 1);
  EXPECT_EQ(out, format("ERR(1066) SPLINE BAD CHAIN     ELMPTR =%10ld PARPTR =%10ld\n", e.hp, p.hp));
  EXPECT_EQ(option(C_test_spline_chain_fix, 2), 1);
  EXPECT_EQ(option(C_test_spline_chain_fix, 1), 0);
  EXPECT_EQ(run(2), "TEST LEVEL 2\nTEST COMPLETE -- MODEL OK\n");  // the chain holds together
}

// A check finds every pair of equal names (three give pairs 1-2, 1-3, 2-3);
// a repair removes the later entry of a pair at once, so a removed entry
// meets no further pair (three give 1-2 and 1-3).
TEST_F(Repair, OverlayDuplicateMembers) {
  for (int same : {2, 3}) {
    for (int32_t mode : {1, 2}) {
      SCOPED_TRACE(testing::Message() << same << " equal names, option mode " << mode);
      SetUp();
      std::vector<int32_t> entries(13 * 4, 0);
      for (int k = 0; k < 4; ++k) {
        entries[13 * k + 1] = (1 << 16) | 5;  // shown, colour 5
        entries[13 * k + 3] = k < same ? 0x41414141 : 0x42000000 + k;
      }
      const int32_t table = raw(3200, 0, entries);
      ASSERT_TRUE(vgk_d4_put(1 + 2 + 28, table));
      const int32_t findings = mode == 1 ? same * (same - 1) / 2 : same - 1;
      std::string out;
      EXPECT_EQ(option(C_test_overlay_dup_member, mode, &out), findings);
      EXPECT_EQ(count(out, "ERR(1059)"), findings);
      for (int k = 0; k < 4; ++k) {
        const bool removed = mode == 2 && k > 0 && k < same;
        EXPECT_EQ(payload_of(table, 13 * k), removed ? 9 : 0) << "entry " << k;
        EXPECT_EQ(payload_of(table, 13 * k + 1), removed ? 1 << 16 : (1 << 16) | 5) << "entry " << k;
      }
      if (mode == 2) {
        EXPECT_EQ(option(C_test_overlay_dup_member, 1), 0);
      }
    }
  }
}

TEST_F(Repair, UserSetNamingItselfCountsAsOneError) {
  const int32_t s = raw(3012, 0, {1, 0});
  set_payload(s, 1, s);
  int32_t five = 5, after = 0;
  C_com_errnum(1, &five);
  int32_t n = 0;
  C_test_user_sets_fix(2, &n);
  C_com_errnum(2, &after);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(after, 6);
}

TEST_F(Repair, RebuildFreesWhatNothingReachesAndKillsUnnamedBlocks) {
  // An element no chain reaches: freed, its block killed.
  const int32_t lone = raw(2, 0, doubles({0, 1, 0, 0, 10}));
  const int32_t lone_block = vgk_h4(lone + HW_DATA1);
  // The only member of its class in the view: its main block damaged.
  const ELMPTR only = store(1, doubles({1, 2, 0}));
  ASSERT_NE(only.hp, 0);
  ASSERT_NE(only.hp, lone);
  ASSERT_TRUE(vgk_d4_put(vgk_h4(only.hp + HW_DATA1) + 1, 0));
  // An empty dimension set in the view.
  const ELMPTR dim = store(3015, {0});
  ASSERT_NE(dim.hp, 0);
  // A block naming a header that does not name it.
  const int32_t stray = MODEL.mdatao;
  MODEL.mdatao += 4;
  const int32_t stray_words[4] = {4, 1, 7, 7};  // length 4, back-pointer: the model header
  for (int32_t k = 0; k < 4; ++k) ASSERT_TRUE(vgk_d4_put(stray + k, stray_words[k]));
  settle();

  C_test_rcommand();
  EXPECT_EQ(vgk_h4(lone + HW_DATA1), 0);
  EXPECT_EQ(vgk_d4(lone_block + 1), 0);
  EXPECT_EQ(vgk_h4(only.hp + HW_DATA1), 0);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(vgk_payload(49, k), 49) << "class 1 slot " << k;
  EXPECT_EQ(vgk_h4(dim.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_d4(stray + 1), 0);
  EXPECT_EQ(run(2).find("ERR(1021)"), std::string::npos);
}

// A block length one short: the walk by lengths leaves the block starts
// and runs past the area. The rebuild changes nothing (before, the word
// after the short block's end, the next block's length, was taken for a
// back-pointer and zeroed), not even an element no chain reaches.
TEST_F(Repair, RebuildKillsNoBlockWhenALengthLeadsOffTheBlocks) {
  const ELMPTR a = store(2, doubles({0, 1, 0, 0, 10.1}));
  const ELMPTR b = store(2, doubles({0, 1, 1, 0, 10.1}));
  ASSERT_NE(a.hp, 0);
  ASSERT_NE(b.hp, 0);
  const int32_t block = vgk_h4(a.hp + HW_DATA1);
  ASSERT_EQ(vgk_h4(b.hp + HW_DATA1), block + 12);
  const int32_t lone = raw(2, 0, doubles({0, 1, 0, 0, 10}));
  ASSERT_TRUE(vgk_d4_put(block, 11));
  settle();
  EXPECT_NE(run(2).find("ERR(1017)"), std::string::npos);
  const std::vector<int32_t> headers(MD4H.base, MD4H.base + MODEL.munint - 1);
  const std::vector<int32_t> data(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  const int32_t mfree = MODEL.mfree;
  C_test_rcommand();
  EXPECT_EQ(std::vector<int32_t>(MD4D.base, MD4D.base + MODEL.mdatao - 1), data);
  EXPECT_EQ(std::vector<int32_t>(MD4H.base, MD4H.base + MODEL.munint - 1), headers);
  EXPECT_EQ(MODEL.mfree, mfree);
  EXPECT_NE(vgk_h4(lone + HW_DATA1), 0);

  // Mended, the same model is rebuilt: the lone element is freed.
  ASSERT_TRUE(vgk_d4_put(block, 12));
  C_test_rcommand();
  EXPECT_EQ(vgk_h4(lone + HW_DATA1), 0);
  EXPECT_EQ(vgk_h4(a.hp + HW_DATA1), block);
  EXPECT_EQ(vgk_h4(b.hp + HW_DATA1), block + 12);
}

// The detail list without its data block: the silent level-2 pass ends
// early, so nothing is freed for being unreached, but the elements whose own
// blocks fail, the empty dimension set and the blocks no header names are
// dealt with as in a model whose lists are whole.
TEST_F(Repair, RebuildGoesOnWhenALevelTwoListHasNoBlock) {
  const ELMPTR only = store(1, doubles({1, 2, 0}));
  ASSERT_NE(only.hp, 0);
  ASSERT_TRUE(vgk_d4_put(vgk_h4(only.hp + HW_DATA1) + 1, 0));
  const ELMPTR dim = store(3015, {0});
  ASSERT_NE(dim.hp, 0);
  const int32_t lone = raw(2, 0, doubles({0, 1, 0, 0, 10}));
  const int32_t details = vgk_payload(1, 23);
  const int32_t details_block = vgk_h4(details + HW_DATA1);
  ASSERT_NE(details_block, 0);
  ASSERT_TRUE(vgk_h4_put(details + HW_DATA1, 0));
  settle();
  int32_t elmnum = -1, dtanum = -1;
  EXPECT_EQ(C_dump_fixunchn(&elmnum, &dtanum), 1);
  EXPECT_EQ(elmnum, 0);
  EXPECT_EQ(dtanum, 0);

  C_test_rcommand();
  EXPECT_NE(vgk_h4(lone + HW_DATA1), 0);  // unreached, but level 2 was cut short
  EXPECT_EQ(vgk_h4(only.hp + HW_DATA1), 0);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(vgk_payload(49, k), 49) << "class 1 slot " << k;
  EXPECT_EQ(vgk_h4(dim.hp + HW_DATA1), 0);
  EXPECT_EQ(vgk_d4(details_block + 1), 0);  // its header no longer names it
  EXPECT_EQ(vgk_d4(vgk_h4(lone + HW_DATA1) + 1), lone);
}

// A header nothing reaches whose pointers name another element's blocks:
// the header is freed, the other element keeps its blocks.
TEST_F(Repair, RebuildFreeingAHeaderKillsOnlyItsOwnBlocks) {
  const ELMPTR line = store(2, doubles({0, 1, 0, 0, 10}));
  ASSERT_NE(line.hp, 0);
  const int32_t set = add_block(line.hp, HW_SET, {0});
  const int32_t data = vgk_h4(line.hp + HW_DATA1);
  const int32_t lone = raw(2, 0, doubles({0, 1, 0, 0, 10}), {{HW_DATA1, data}, {HW_SET, set}});
  settle();
  C_test_rcommand();
  EXPECT_EQ(vgk_h4(lone + HW_DATA1), 0) << "the header nothing reaches is freed";
  EXPECT_EQ(vgk_d4(data + 1), line.hp);
  EXPECT_EQ(vgk_d4(set + 1), line.hp);
  EXPECT_EQ(vgk_h4(line.hp + HW_DATA1), data);
}

// The live headers of the current model, in header order.
std::vector<int32_t> live_headers() {
  std::vector<int32_t> live;
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12)
    if (vgk_h4(hp + HW_DATA1) != 0) live.push_back(hp);
  return live;
}

// Runs the rebuild: the headers it freed, in header order.
std::vector<int32_t> freed_by_rebuild() {
  const std::vector<int32_t> before = live_headers();
  C_test_rcommand();
  std::vector<int32_t> freed;
  for (int32_t hp : before)
    if (vgk_h4(hp + HW_DATA1) == 0) freed.push_back(hp);
  return freed;
}

// A damaged word that keeps level 2 from elements leaves them to the
// rebuild. Those the walk of their view still reaches (from the class
// slot's first word, down link by down link) stay: freed, such a header is
// the next the store hands out, and the element stored in it would be
// walked as the one named (the repaired sample drew 20 segments of view 6
// in view 10, whose class slot still named a freed header). Those only a
// tail or up links name, behind a down link the walk cannot follow, are
// freed as the rule has it. On the sample drawing: view 10's class-7 tail
// word with bit 24 flipped (bitflip-sample-repair-draws-view6.VGD) and
// view 11's class-3 tail word with bit 28 flipped (bitflip-sample-view11.VGD),
// whose chains the walk reaches whole: nothing freed; the down link of the
// first of view 6's class-2 chain with bit 2 flipped: the second, which
// only the tail and its up link name, freed.
TEST_F(Repair, RebuildFreesWhatTheWalkOfAViewCannotReach) {
  struct Case {
    const char* name;
    int32_t view, slot;  // a class slot word of the view, or
    bool down_link;      // the down link of the first element of that slot's chain
    int bit;
    std::vector<int32_t> freed;
  };
  const Case cases[] = {
      {"view 10 class 7 tail", 2365, 19, false, 24, {}},
      {"view 11 class 3 tail", 2473, 7, false, 28, {}},
      {"view 6 class 2 chain", 1273, 3, true, 2, {1621}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_sample();
    ASSERT_EQ(vgk_elm_type(c.view), ELM_VIEW);
    if (!c.down_link) {
      const int32_t at = vgk_h4(c.view + HW_DATA1) + 2 + c.slot;
      ASSERT_TRUE(vgk_d4_put(at, int32_t(uint32_t(vgk_d4(at)) ^ (1u << c.bit))));
    } else {
      const int32_t first = vgk_payload(c.view, c.slot);
      ASSERT_NE(vgk_h4(first + HW_DOWN), c.view) << "a chain of more than one element";
      ASSERT_TRUE(vgk_h4_put(first + HW_DOWN, int32_t(uint32_t(vgk_h4(first + HW_DOWN)) ^ (1u << c.bit))));
    }
    ASSERT_NE(run(2).find("ERR(1021) UNCHAIN"), std::string::npos) << "elements off level 2's walk";
    const std::vector<int32_t> freed = freed_by_rebuild();
    EXPECT_EQ(freed, c.freed);
    // No word the walk follows names a freed header: a view's class slot's
    // first word, an element's down link.
    for (int32_t hp : live_headers()) {
      const bool view = vgk_elm_type(hp) == ELM_VIEW;
      for (int32_t k = 0; k < (view ? 24 : 1); k += 3) {
        const int32_t named = view ? vgk_payload(hp, k) : vgk_h4(hp + HW_DOWN);
        EXPECT_FALSE(std::binary_search(freed.begin(), freed.end(), named)) << hp << " names " << named;
      }
    }
  }
}

// The headers on the free chain of the current model, from MODEL.mfree
// (at most as many as the model has).
std::vector<int32_t> free_chain() {
  std::vector<int32_t> chain;
  for (int32_t hp = MODEL.mfree; hp != MODEL.munint && hp > 0 && chain.size() <= size_t(MODEL.munint / 12);
       hp = vgk_h4(hp))
    chain.push_back(hp);
  return chain;
}

// Small damages, one a case, to the chains of the first view: the rebuild
// keeps what the walk of the view reaches from a class slot's first word
// and down links where the header named is a live element of that view in
// the class named, and follows nothing from one that is not; the rest that
// level 2 does not reach is freed. Points p1 to p3 in class 1, lines l1 and
// l2 in class 2, x a line of no chain that names the view as its owner
// (unreached, so freed unless a case keeps it), f a free header.
TEST_F(Repair, RebuildKeepsOnlyWhatTheWalkOfAnOwnerReaches) {
  constexpr int32_t view = 49;
  struct Model {
    int32_t p1, p2, p3, l1, l2, x, f;
  };
  auto slot = [](int32_t c, int32_t k) { return vgk_h4(view + HW_DATA1) + 2 + 3 * (c - 1) + k; };
  struct Case {
    const char* name;
    std::function<void(const Model&)> damage;
    std::function<std::vector<int32_t>(const Model&)> freed;
  };
  const Case cases[] = {
      {"a tail word naming an element of no chain",
       [&](const Model& m) { ASSERT_TRUE(vgk_d4_put(slot(1, 1), m.x)); },
       [](const Model& m) { return std::vector<int32_t>{m.x}; }},
      {"a first word naming an element of another class",
       [&](const Model& m) { ASSERT_TRUE(vgk_d4_put(slot(2, 0), m.p1)); },
       [](const Model& m) { return std::vector<int32_t>{m.l1, m.l2, m.x}; }},
      {"a first word naming an element of another owner, in a class level 2 does not walk",
       [&](const Model& m) {
         ASSERT_TRUE(vgk_h4_put(m.x, int32_t(1u << 16)));  // a point, of class 1
         ASSERT_TRUE(vgk_h4_put(m.x + HW_VIEW, 13));       // owned by the view list
         ASSERT_TRUE(vgk_d4_put(slot(1, 0), m.x));
         ASSERT_TRUE(vgk_d4_put(slot(1, 2), 5));  // a list mark that names no header
       },
       [](const Model& m) { return std::vector<int32_t>{m.p1, m.p2, m.p3, m.x}; }},
      {"a down link naming a free header",
       [&](const Model& m) { ASSERT_TRUE(vgk_h4_put(m.p1 + HW_DOWN, m.f)); },
       [](const Model& m) { return std::vector<int32_t>{m.p2, m.p3, m.x}; }},
      {"a down link naming an element whose own block fails, in a class level 2 does not walk",
       [&](const Model& m) {
         ASSERT_TRUE(vgk_d4_put(vgk_h4(m.p2 + HW_DATA1) + 1, m.p1));
         ASSERT_TRUE(vgk_d4_put(slot(1, 2), 5));
       },
       // p2, freed as an element whose block fails, unlinked from p1 and p3.
       [](const Model& m) { return std::vector<int32_t>{m.p2, m.x}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C_mltmi_miclos(m);
    SetUp();
    Model md{};
    md.p1 = store(1, doubles({1, 2, 0})).hp;
    md.p2 = store(1, doubles({2, 2, 0})).hp;
    md.p3 = store(1, doubles({3, 2, 0})).hp;
    md.l1 = store(2, doubles({0, 1, 0, 0, 10})).hp;
    md.l2 = store(2, doubles({0, 2, 0, 0, 10})).hp;
    for (int32_t hp : {md.p1, md.p2, md.p3, md.l1, md.l2}) ASSERT_NE(hp, 0);
    md.x = raw(2, 0, doubles({0, 3, 0, 0, 10}), {{HW_VIEW, view}});
    md.f = raw(2, 0, doubles({0, 4, 0, 0, 10}));
    C_dump_dtfree(vgk_h4(md.f + HW_DATA1));
    C_dump_hdfree(md.f);
    ASSERT_EQ(count(run(2), "ERR(1021)"), 1) << "x alone is unreached";
    c.damage(md);
    const std::vector<int32_t> freed = freed_by_rebuild();
    EXPECT_EQ(freed, c.freed(md));
    // Each header freed, and f, on the free chain once.
    std::vector<int32_t> chain = free_chain(), expected = freed;
    expected.push_back(md.f);
    std::sort(chain.begin(), chain.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(chain, expected);
    // A kept element whose block failed was unlinked: the walk goes past it.
    for (int32_t hp : {md.p1, md.p2, md.p3})
      if (vgk_h4(hp + HW_DATA1) != 0) {
        const int32_t down = vgk_h4(hp + HW_DOWN);
        EXPECT_TRUE(down == view || vgk_h4(down + HW_DATA1) != 0 || down == md.f) << hp << " names " << down;
      }
  }
}

// The notes drawing with a down link of its notes view's text chain broken
// (bitflip-notes-chain.VGD: text 157 names 168): the 15 texts behind the
// break, which the walk of the view cannot reach and only the chain's tail
// and their up links name, are freed, as the rule has it; text 157, which
// the class slot's first word names, stays, and stays through a second
// rebuild, where level 2 no longer walks the class (its tail now names a
// free header).
TEST_F(Repair, RebuildRemovesTheTextsBehindABrokenChain) {
  const std::string path = std::string(VG_TEST_FIXTURES) + "/damaged/bitflip-notes-chain.VGD";
  dwgfile_load_as_read(1);
  int32_t model = 0;
  const int32_t status = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &model);
  dwgfile_load_as_read(0);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(C_mltmi_micrnt(model), 0);
  ASSERT_EQ(C_mltmi_miactv(model), 0);
  ASSERT_EQ(vgk_h4(157 + HW_DOWN), 168);
  std::vector<int32_t> behind;
  for (int32_t hp = 169; hp <= 325; hp += 12) behind.push_back(hp);
  behind.push_back(373);
  EXPECT_EQ(count(run(2), "ERR(1021) UNCHAIN"), int(behind.size()));
  EXPECT_EQ(freed_by_rebuild(), behind);
  EXPECT_EQ(vgk_elm_type(157), ELM_TEXT);
  EXPECT_NE(run(2).find("ERR(1021) UNCHAIN               ELMPTR =       157"), std::string::npos);
  EXPECT_EQ(freed_by_rebuild(), std::vector<int32_t>{});
  EXPECT_NE(vgk_h4(157 + HW_DATA1), 0);
}

// The rebuild leaves the free chain holding exactly the headers whose data
// pointer is 0, each once, ending with munint: a chain that names a live
// element, loops or runs out of range is made anew, lowest header first; a
// sound chain keeps its order. Lines a to d, b and c erased (the chain runs
// c, b, end), then the chain damaged.
TEST_F(Repair, RebuildChainsEveryFreeHeaderOnce) {
  struct Case {
    const char* name;
    int32_t head;    // the chain's head: 0 = c, else this header (13, the view list)
    int32_t c_link;  // c's link: 0 = b, -1 = a (a live line), else this word
    int32_t b_link;  // b's link: 0 = the end, -1 = c (a loop)
    bool kept;       // the chain keeps its order c, b
  } cases[] = {
      {"sound", 0, 0, 0, true},
      {"head names the view list", 13, 0, 0, false},
      {"link names a live line", 0, -1, 0, false},
      {"link out of range", 0, 9999, 0, false},
      {"loop", 0, 0, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(C_mltmi_miclos(m), 0);
    SetUp();
    const ELMPTR a = store(2, doubles({0, 0, 1, 1}));
    const ELMPTR b = store(2, doubles({0, 1, 1, 2}));
    const ELMPTR c = store(2, doubles({0, 2, 1, 3}));
    ASSERT_NE(store(2, doubles({0, 3, 1, 4})).hp, 0);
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
    settle();
    EXPECT_EQ(run(2).find("ERR(") == std::string::npos, k.kept);

    C_test_rcommand();
    std::vector<int32_t> chain;
    for (int32_t hp = MODEL.mfree; hp != MODEL.munint && chain.size() < 8; hp = vgk_h4(hp)) chain.push_back(hp);
    const std::vector<int32_t> want = k.kept ? std::vector<int32_t>{c.hp, b.hp} : std::vector<int32_t>{b.hp, c.hp};
    EXPECT_EQ(chain, want);
    EXPECT_EQ(vgk_elm_type(13), ELM_VIEW_LIST);
    EXPECT_NE(vgk_h4(a.hp + HW_DATA1), 0);
    const std::string report = run(2);
    EXPECT_EQ(report.find("ERR("), std::string::npos) << report;
  }
}

TEST_F(Repair, RebuildStopsOnALevelOneFinding) {
  const int32_t lone = raw(2, 0, doubles({0, 1, 0, 0, 10}));
  MODEL.mfree = MODEL.munint + 12;
  C_test_rcommand();
  EXPECT_NE(vgk_h4(lone + HW_DATA1), 0);
}

// What a repair removed is counted by the kind the elements were: types of
// one kind said together (the texts of both types, the dimensions of both
// types), an unknown type by its number, an element the repair kept not at
// all; the report line says the same.
TEST_F(Repair, WhatTheRebuildRemovedIsCountedByKind) {
  const ELMPTR kept = store(2, doubles({0, 0, 5, 5}));
  ASSERT_NE(kept.hp, 0);
  for (int32_t type : {2, 1000, 2, 7777, 1010, 3015, 3016}) raw(type, 0, {0, 0, 0, 0});
  const std::vector<int32_t> before(MD4H.base, MD4H.base + MODEL.munint - 1);
  C_test_rcommand();
  VgkRemoved removed{};
  EXPECT_EQ(vgk_repair_removed(before.data(), int32_t(before.size()), &removed), 7);
  char words[200];
  EXPECT_EQ(vgk_repair_removed_words(&removed, words, sizeof words), 1);
  EXPECT_STREQ(words, "2 lines, 2 texts, 2 dimensions, 1 element of type 7777");
  EXPECT_EQ(report_of([&] { vgk_repair_report_removed(&removed); }),
            "REPAIR REMOVED 7 ELEMENTS: 2 LINES, 2 TEXTS, 2 DIMENSIONS, 1 ELEMENT OF TYPE 7777\n");
  EXPECT_EQ(vgk_repair_removed_words(&removed, words, 10), 0) << "cut short";
  // Nothing removed: no line.
  const std::vector<int32_t> now(MD4H.base, MD4H.base + MODEL.munint - 1);
  EXPECT_EQ(vgk_repair_removed(now.data(), int32_t(now.size()), &removed), 0);
  EXPECT_EQ(report_of([&] { vgk_repair_report_removed(&removed); }), "");
}

// More unknown types than the record has room for: the last entry counts
// the rest together, and the total counts every element.
TEST_F(Repair, RemovedTypesBeyondTheRecordAreCountedTogether) {
  for (int32_t type = 5000; type < 5000 + VGK_REMOVED_TYPES + 3; ++type) raw(type, 0, {0, 0});
  const std::vector<int32_t> before(MD4H.base, MD4H.base + MODEL.munint - 1);
  C_test_rcommand();
  VgkRemoved removed{};
  EXPECT_EQ(vgk_repair_removed(before.data(), int32_t(before.size()), &removed), VGK_REMOVED_TYPES + 3);
  char words[2000];
  ASSERT_EQ(vgk_repair_removed_words(&removed, words, sizeof words), 1);
  const std::string said = words;
  EXPECT_EQ(said.rfind("1 element of type 5000, 1 element of type 5001, ", 0), 0u) << said;
  EXPECT_NE(said.find("1 element of type 5030, 4 elements of other types"), std::string::npos) << said;
}

const char* kClean =
    "TEST LEVEL 1\nTEST LEVEL 2\nTEST LEVEL 3\nTEST LEVEL 4\nTEST LEVEL 5\nTEST LEVEL 6\n"
    "TEST COMPLETE -- MODEL OK\n";

// Each repairing option on a fixture of its damage alone: after the repair
// and the rebuild the whole test is clean.
TEST_F(Repair, EachDamageIsGoneAfterRepairAndRebuild) {
  struct Case {
    const char* what;
    Option fn;
    std::function<void(Repair&)> damage;
  };
  auto text_payload = [] {
    std::vector<int32_t> p = doubles({3.0});
    p.resize(20, 0);
    p[16] = 0x20424241;  // "ABB "
    return p;
  };
  const Case cases[] = {
      {"line style outside the ranges", C_test_text_ls_recover,
       [](Repair& r) { vgk_h2_put(2 * store(2, doubles({0, 1, 0, 0, 10})).hp + 3, 150); }},
      {"circle with the break-line style", C_test_circle_bk_line_recover,
       [](Repair& r) { vgk_h2_put(2 * store(3, doubles({0, 0, 5, 0, 1})).hp + 3, 8); }},
      {"arc start outside a half turn", C_test_circle_angle_fix,
       [](Repair&) { store(3, doubles({0, 0, 5, 4.0, 5.0})); }},
      {"line with a sub type", C_test_subgt_3_fix, [](Repair&) { store(2, doubles({0, 1, 0, 0, 10}), 7); }},
      {"hidden line without a set", C_test_no_show_line_recover,
       [](Repair&) {
         const int32_t hp = store(2, doubles({0, 1, 0, 0, 10})).hp;
         vgk_h4_put(hp + HW_STATUS, vgk_h4(hp + HW_STATUS) | 0x2);
       }},
      {"parametric bit without a parametric set", C_test_para_bit_fix,
       [](Repair&) {
         const int32_t hp = store(2, doubles({0, 1, 0, 0, 10})).hp;
         vgk_h4_put(hp + HW_STATUS, vgk_h4(hp + HW_STATUS) | 0x10000);
       }},
      {"text box bit on a plain text", C_test_text_ls_box_recover,
       [&](Repair&) {
         const int32_t hp = store(1000, text_payload()).hp;
         vgk_h4_put(hp + HW_STATUS, vgk_h4(hp + HW_STATUS) | 0x4000);
       }},
      {"text of blanks only", C_test_text_19word_space_recover,
       [&](Repair&) {
         std::vector<int32_t> p = text_payload();
         p[16] = 0x20202020;
         store(1000, p);
       }},
      {"spline with a zero-length bay", C_test_spline_point_recover,
       [](Repair&) { store(15, spline_payload(1, 3, {{0, 0}, {5, 5}, {5, 5}}, {10, 0})); }},
      {"text cell of two blanks", C_test_text_char_fix,
       [&](Repair&) {
         std::vector<int32_t> p = text_payload();
         p[16] = 0x42412020;  // "  AB"
         store(1000, p, 10);
       }},
      {"text of a dimension with the box bit", C_test_dimtxt_box_bit_fix,
       [](Repair&) {
         const int32_t t = dims_model_element(1000);
         vgk_h4_put(t + HW_STATUS, vgk_h4(t + HW_STATUS) | 0x4000);
       }},
      {"word behind a set block's entries", C_test_set_list_recover,
       [](Repair&) {
         // A member of the dimension group gets a set block one word longer
         // (its entries copied, a stray word behind them); the old block dies.
         const int32_t line = dims_model_element(2);
         const int32_t old = vgk_h4(line + HW_SET);
         add_block(line, HW_SET, {vgk_d4(old + 2), vgk_d4(old + 3), 7});
         vgk_d4_put(old + 1, 0);
       }},
      {"empty set block", C_test_no_mem_set_list_fix,
       [](Repair&) { add_block(store(2, doubles({0, 1, 0, 0, 10})).hp, HW_SET, {0}); }},
      {"attribute count off its block", C_test_attribute_list_fix,
       [](Repair&) { add_block(store(2, doubles({0, 1, 0, 0, 10})).hp, HW_ATTRIB, {5}); }},
      {"set data owned by no set", C_test_bad_set_data_fix, [](Repair&) { store(3009, {0, 0, 0, 0}); }},
      {"plot record head without its record", C_test_rc_plot_data2_recover,
       [](Repair& r) {
         const int32_t at = MODEL.mdatao;
         MODEL.mdatao += 3;
         vgk_d4_put(at, 3);
         vgk_d4_put(at + 1, 1);
         vgk_d4_put(at + 2, int32_t((5010u << 16) | 2u));
         vgk_h4_put(1 + HW_DATA2, at);
       }},
  };
  VGDUMP.errlev = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_EQ(run(0), kClean);
    c.damage(*this);
    settle();
    EXPECT_EQ(option(c.fn, 1), 1);
    EXPECT_NE(run(0), kClean);
    EXPECT_EQ(option(c.fn, 2), 1);
    C_test_rcommand();
    settle();
    EXPECT_EQ(run(0), kClean);
  }
  VGDUMP.errlev = 0;
}

// Bays whose start points coincide are reported one by one (check mode
// changes nothing); the repair removes them, leaves dead blocks where they
// were, fits the remaining bays again through their start points and the
// end point, and brings the trim range's bays down with them.
TEST_F(Repair, ZeroLengthSplineBaysAreRemovedAndTheRestFittedAgain) {
  UNITS.toler = 0.001;
  // Bay 2 (from 1) starts where bay 3 starts, bay 5 where bay 6 starts;
  // the trim range runs from bay 4 to bay 7.
  const std::vector<std::pair<double, double>> starts = {{0, 0},  {10, 0}, {20, 5},   {20, 5.0004},
                                                         {30, 0}, {40, 2}, {40, 2},   {50, 0}};
  const ELMPTR e = store(15, spline_payload(4, 7, starts, {60, 0}));
  ASSERT_NE(e.hp, 0);
  settle();
  const int32_t d = vgk_h4(e.hp + HW_DATA1), len = vgk_d4(d);
  const std::vector<int32_t> before(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  std::string out;
  VGDUMP.errlev = 1;
  EXPECT_EQ(option(C_test_spline_point_recover, 1, &out), 1);
  EXPECT_EQ(count(out, "ERR(1443)"), 2) << out;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), MD4D.base)) << "check mode changes nothing";

  EXPECT_EQ(option(C_test_spline_point_recover, 2), 1);
  EXPECT_EQ(vgk_d4(d), len - 40);
  for (int32_t k = 0; k < 2; ++k) {  // two dead blocks of 20 words behind it
    EXPECT_EQ(vgk_d4(d + len - 40 + 20 * k), 20);
    EXPECT_EQ(vgk_d4(d + len - 40 + 20 * k + 1), 0);
  }
  int32_t nbays = 0, bay1 = 0, bay2 = 0;
  double u1 = -1, u2 = -1, offset = -1;
  C_splin_spinfo(e, &nbays, &bay1, &u1, &bay2, &u2, &offset);
  EXPECT_EQ(nbays, 6);
  EXPECT_EQ(bay1, 3);  // one removed bay lay before it
  EXPECT_EQ(bay2, 5);  // beyond the six bays left: both removed bays come off
  // The remaining start points and the end point, passed through by a
  // chord-length fit: where bays meet, the derivative per unit of chord is
  // the same on both sides; the free ends have tangents as long as their
  // chords; out of (10, 0) the curve rises towards (20, 5).
  const double expect[7][2] = {{0, 0}, {10, 0}, {20, 5.0004}, {30, 0}, {40, 2}, {50, 0}, {60, 0}};
  double prev[2] = {0, 0};  // end derivative per unit of chord of the bay before
  for (int32_t k = 1; k <= nbays; ++k) {
    SCOPED_TRACE(k);
    double b[SPLIN_BAYDTA_DOUBLES];
    C_splin_getbay(e, k, b);
    EXPECT_EQ(b[0], expect[k - 1][0]);
    EXPECT_EQ(b[1], expect[k - 1][1]);
    EXPECT_EQ(b[10], expect[k][0]);
    EXPECT_EQ(b[11], expect[k][1]);
    const double w[4] = {b[4], b[5], b[6], b[7]};
    EXPECT_TRUE(w[0] == 1.0 && w[1] == 0.0 && w[2] == 1.0 && w[3] == 0.0);
    const double chord = std::hypot(expect[k][0] - expect[k - 1][0], expect[k][1] - expect[k - 1][1]);
    if (k == 1) {
      EXPECT_NEAR(std::hypot(b[2], b[3]), chord, 1e-9);
    }
    if (k == nbays) {
      EXPECT_NEAR(std::hypot(b[8], b[9]), chord, 1e-9);
    }
    if (k == 2) {
      EXPECT_GT(b[3], 0.1);
    }
    if (k > 1) {
      EXPECT_NEAR(b[2] / chord, prev[0], 1e-12);
      EXPECT_NEAR(b[3] / chord, prev[1], 1e-12);
    }
    prev[0] = b[8] / chord;
    prev[1] = b[9] / chord;
  }
  EXPECT_EQ(option(C_test_spline_point_recover, 1), 0);
  VGDUMP.errlev = 0;
}

TEST_F(Repair, ElementWithAnEmptySetBlockKeepsItsData) {
  const ELMPTR e = store(2, doubles({0, 1, 0, 0, 10}));
  ASSERT_NE(e.hp, 0);
  const int32_t set = add_block(e.hp, HW_SET, {0});
  settle();
  const int32_t data = vgk_h4(e.hp + HW_DATA1);
  const std::vector<int32_t> line(MD4D.base + data - 1, MD4D.base + data - 1 + vgk_d4(data));
  EXPECT_EQ(option(C_test_no_mem_set_list_fix, 2), 1);
  C_test_rcommand();
  EXPECT_EQ(vgk_h4(e.hp + HW_SET), 0);
  EXPECT_EQ(vgk_d4(set + 1), 0) << "the empty set block is dead";
  ASSERT_EQ(vgk_h4(e.hp + HW_DATA1), data);
  EXPECT_TRUE(std::equal(line.begin(), line.end(), MD4D.base + data - 1)) << "the line keeps its block";
}

// The repairs work on words as the file holds them, read whole (the
// as-read mode reads drawings the import refuses): a length, a count or a
// recorded size at the end of the 32-bit range, or a trim bay beyond it,
// is neither wrapped around nor cut to 32 bits on its way.
TEST_F(Repair, RepairsTakeTheFilesWordsAtAnyValue) {
  struct Case {
    const char* what;
    std::function<void()> check;
  } cases[] = {
      {"an attribute block whose length word is the smallest",
       [&] {
         const int32_t e = raw(2, 0, doubles({0, 1, 0, 0, 10}));
         const int32_t a = add_block(e, HW_ATTRIB, {0});
         ASSERT_TRUE(vgk_d4_put(a, INT32_MIN));
         settle();
         std::string out;
         EXPECT_EQ(option(C_test_attribute_list_fix, 2, &out), 1);
         EXPECT_EQ(out, format("ERR(1085) INVALID ATTR LIST         ELMPTR =%10ld\n", e));
         EXPECT_EQ(vgk_d4(a), INT32_MIN);
         EXPECT_EQ(vgk_d4(a + 2), 0) << "no count for such a block";
       }},
      {"a set block whose count is the smallest, losing an owner",
       [&] {
         // A user set naming itself starts the user-set repair; it is freed,
         // so the line's set block loses it from its owners.
         const int32_t s = raw(3012, 0, {1, 0});
         set_payload(s, 1, s);
         const ELMPTR e = store(2, doubles({0, 1, 0, 0, 10}));
         ASSERT_NE(e.hp, 0);
         const int32_t b = add_block(e.hp, HW_SET, {INT32_MIN, s, e.hp});
         settle();
         std::string out;
         EXPECT_EQ(option(C_test_user_sets_fix, 2, &out), 1);
         EXPECT_EQ(count(out, format("ERR(1049) SET LIST VALUE        ELMPTR =%10ld\n", e.hp)), 1) << out;
         EXPECT_EQ(vgk_h4(e.hp + HW_SET), b);
         EXPECT_EQ(vgk_d4(b), 4);
         EXPECT_EQ(vgk_d4(b + 2), INT32_MIN) << "the count stays at the smallest";
         EXPECT_EQ(vgk_d4(b + 3), e.hp);
       }},
      {"a recorded drawing size near the smallest, the last block removed",
       [&] {
         const int32_t table = raw(3110, 0, {0, 0});  // a pattern table with no block
         int32_t dwg = INT32_MIN + 8, dmn = 0, apl = 0;
         ASSERT_EQ(C_mltmi_dwsiz(1, MD.amno, &dwg, &dmn, &apl), 0);
         const int32_t mdatao = MODEL.mdatao;
         EXPECT_EQ(option(C_test_bad_pat_data_fix, 2), 1);
         EXPECT_EQ(vgk_h4(table + HW_DATA1), 0);
         EXPECT_EQ(MODEL.mdatao, mdatao - 4);
         ASSERT_EQ(C_mltmi_dwsiz(0, MD.amno, &dwg, &dmn, &apl), 0);
         EXPECT_EQ(dwg, INT32_MIN) << "the size stops at the smallest";
       }},
      {"a trim range starting beyond the 32-bit bays",
       [&] {
         UNITS.toler = 0.001;
         const ELMPTR e = store(15, spline_payload(3e9, 7, {{0, 0}, {10, 0}, {10, 0}, {20, 5}}, {30, 0}));
         ASSERT_NE(e.hp, 0);
         settle();
         EXPECT_EQ(option(C_test_spline_point_recover, 2), 1);
         double start = 0;
         std::memcpy(&start, MD4D.base + vgk_h4(e.hp + HW_DATA1) + 1, sizeof start);
         EXPECT_EQ(start, 3e9 - 1) << "the removed bay lay before the start bay";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.check();
  }
}

TEST_F(Repair, HostileStructuresEnd) {
  // An offset spline chain that never returns to its owner.
  const ELMPTR a = store(15, doubles({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  const ELMPTR b = store(15, doubles({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_NE(b.hp, 0);
  vgk_h4_put(b.hp + HW_DOWN, a.hp);
  // A pattern table claiming a million pairs, a spline with a negative bay
  // count, a user set listing ten thousand members in a short block.
  const int32_t table = raw(3110, 0, {0, 0});
  vgk_d4_put(vgk_h4(table + HW_DATA1), 2000002);
  raw(15, 0, {1, 2, 3});
  const int32_t set = raw(3012, 0, {10000, 1, 13});
  raw(3111, 0, {0, 0});
  raw(2110, 0, {int32_t(0x7FFF0000), 1});
  settle();
  for (int32_t mode : {1, 2}) {
    for (Option fn : kAll) option(fn, mode);
    C_test_rcommand();
  }
  EXPECT_NE(run(0).rfind("TEST "), std::string::npos);
  (void)set;
}

TEST_F(Repair, HostileModelsEndInCheckAndRepairMode) {
  ASSERT_NO_FATAL_FAILURE(load_sample());
  const std::vector<int32_t> h(MD4H.base, MD4H.base + MODEL.munint - 1);
  const std::vector<int32_t> d(MD4D.base, MD4D.base + MODEL.mdatao - 1);
  const int32_t munint = MODEL.munint, mdatao = MODEL.mdatao, mfree = MODEL.mfree;
  const int32_t hostile[] = {0, -1, -12, 1, 13, 25, 49, 2000000, INT32_MAX, INT32_MIN, 10000};
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::memcpy(MD4H.base, h.data(), h.size() * 4);
    std::memcpy(MD4D.base, d.data(), d.size() * 4);
    MODEL.munint = munint;
    MODEL.mdatao = mdatao;
    MODEL.mfree = mfree;
    for (int k = 0; k < 1 + round % 6; ++k) {
      const int32_t v = hostile[rng() % std::size(hostile)];
      if (rng() % 2)
        MD4H.base[rng() % h.size()] = v;
      else
        MD4D.base[rng() % d.size()] = v;
    }
    for (Option fn : kAll) option(fn, round % 2 ? 2 : 1);
    C_test_rcommand();
    const std::string out = run(0);
    EXPECT_NE(out.rfind("TEST "), std::string::npos);
  }
}

}  // namespace
