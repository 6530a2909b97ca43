// Thousands of damaged drafting files (fixed seed): every one is loaded or
// refused with the reader's status, never a crash, a hang or a runaway
// allocation (the sanitizers watch), and no refused load leaves a slot.
#include "dwgfile.h"
#include "dwgfix.h"
#include "elmstore.h"
#include "mltmi.h"
#include "subcore.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <set>

using namespace dwgfix;

namespace {

void put_be(std::vector<uint8_t>& f, size_t off, uint32_t v) {
  for (int k = 0; k < 4; ++k) f[off + k] = uint8_t(v >> (8 * (3 - k)));
}

// One damaged variant of a file.
std::vector<uint8_t> damage(const std::vector<uint8_t>& base, std::mt19937& rng, bool little) {
  std::vector<uint8_t> f = base;
  std::uniform_int_distribution<int> kind(0, 7);
  auto pos = [&](size_t lo) { return std::uniform_int_distribution<size_t>(lo, f.size() - 1)(rng); };
  auto word = [&]() {
    static const uint32_t nasty[] = {0, 1, 2, 3, 12, 13, 37, 38, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                     0xFFFF, 0x10000, 157, 300, 1001, 5400, 0x0A000000};
    return std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? uint32_t(rng())
                                                                 : nasty[rng() % (sizeof nasty / sizeof nasty[0])];
  };
  auto put_word = [&](size_t off, uint32_t v) {
    if (off + 4 > f.size()) return;
    if (little && off >= 4) for (int k = 0; k < 4; ++k) f[off + k] = uint8_t(v >> (8 * k));
    else put_be(f, off, v);
  };
  const int n = 1 + int(rng() % 6);
  for (int i = 0; i < n; ++i) {
    switch (kind(rng)) {
      case 0: f[pos(0)] ^= uint8_t(1u << (rng() % 8)); break;                    // a bit
      case 1: f[pos(0)] = uint8_t(rng()); break;                                 // a byte
      case 2: put_word(pos(424) & ~size_t(3), word()); break;                    // an area word
      case 3: put_word(4 * (rng() % 5), word()); break;                          // a preamble word
      case 4: f.resize(std::uniform_int_distribution<size_t>(0, f.size())(rng)); // truncation
              if (f.empty()) return f;
              break;
      case 5: f.insert(f.end(), size_t(rng() % 64), uint8_t(rng())); break;     // trailing bytes
      case 6: put_word(20 + 68 + (rng() % 3) * 4 - 20, word()); break;            // compatibility flags
      default: {                                                                  // length of a block
        const size_t off = 424 + 4 * (13 * 12) + 4 * size_t(rng() % 200);
        put_word(off, word());
        break;
      }
    }
  }
  return f;
}

}  // namespace

TEST(DwgfileRobustness, DamagedFilesAreLoadedOrRefused) {
  setenv("VG_HOME", tmp_path("home").c_str(), 1);
  Drawing d = standard();
  Drawing r = standard();
  r.reverse_data = true;
  r.txtdy3[1] = 0x0C;
  const std::vector<std::vector<uint8_t>> bases = {emit(d, false), emit(d, true), emit(r, false), emit(r, true)};
  const std::set<int32_t> allowed = {0, 1, 10, 31, 40, 50, 200};
  std::mt19937 rng(20261214u);
  const std::string path = tmp_path("fuzz.vgd");
  const int32_t slots = MD.mdcnt;
  int loaded = 0, refused = 0;
  for (int i = 0; i < 2400; ++i) {
    const int b = i % 4;
    const std::vector<uint8_t> f = damage(bases[size_t(b)], rng, b % 2 == 1);
    ASSERT_TRUE(write_file(path, f));
    int32_t m = -1;
    const int32_t st = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m);
    ASSERT_TRUE(allowed.count(st)) << "variant " << i << " status " << st;
    if (st == 0) {
      ++loaded;
      ASSERT_NE(m, 0);
      // A loaded model is consistent enough to walk and to close.
      C_mltmi_micrnt(m);
      ASSERT_EQ(MODEL.munint % 12, 1);
      ASSERT_LE(MODEL.munint - 1, MODEL.mhasiz);
      ASSERT_LE(MODEL.mdatao - 1, MODEL.mdasiz);
      ASSERT_EQ(C_mltmi_miclos(m), 0);
    } else {
      ++refused;
      ASSERT_EQ(m, 0);
    }
    ASSERT_EQ(MD.mdcnt, slots) << "variant " << i;
  }
  // Both outcomes occur: the variants reach past the preamble checks.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 100);
}

TEST(DwgfileRobustness, ClientStoreVariantsAndOversizedClaims) {
  setenv("VG_HOME", tmp_path("home2").c_str(), 1);
  const std::vector<uint8_t> base = emit(standard(), false);
  auto& s = store();
  std::mt19937 rng(7u);
  const std::set<int32_t> allowed = {0, 1, 10, 31, 40, 50, 200};
  const int32_t slots = MD.mdcnt;
  const int32_t left_open = s.opens - s.closes;  // by earlier tests of this process
  for (int i = 0; i < 600; ++i) {
    s.files["U|F.VGD"] = damage(base, rng, false);
    s.short_read_at = (i % 3 == 0) ? int32_t(rng() % base.size()) : -1;
    int32_t m = -1;
    const int32_t st = C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "F", &m);
    ASSERT_TRUE(allowed.count(st)) << "variant " << i << " status " << st;
    if (st == 0) { ASSERT_EQ(C_mltmi_miclos(m), 0); }
    ASSERT_EQ(MD.mdcnt, slots);
    ASSERT_EQ(s.opens - s.closes, left_open);
  }
  s.short_read_at = -1;
  // A preamble that claims the largest areas over a small file costs no
  // more than the bytes that arrive.
  std::vector<uint8_t> f = base;
  put_be(f, 0, 0x7FFFFFFF);
  put_be(f, 8, 12 * 0x0D00000 + 1);
  put_be(f, 12, 0x09F00000);
  s.files["U|HUGE.VGD"] = f;
  int32_t m = -1;
  EXPECT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "HUGE", &m), 31);
  EXPECT_EQ(m, 0);
}
