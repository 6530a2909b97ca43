// Hostile input: corrupted variants of the fixtures (truncations, bit flips,
// absurd size words; fixed seed) fed to every container reader. A reader
// must answer with a status, never crash, hang or read outside its input
// (the sanitizers watch), and what it accepts must be self-consistent.
#include "aplarea.h"
#include "drmconv.h"
#include "dwgcmprs.h"
#include "dwgv3fmt.h"
#include "srvcrc.h"
#include "srvfile.h"
#include "vgsvstat.h"
#include "zct.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include <cstring>
#include <random>

namespace {

// Builds six valid files, three for each byte order: plain areas with records, areas kept as
// records, and no records but three reserved slots. The layout s is reused, so each variant
// inherits what the one before it set.
std::vector<std::vector<uint8_t>> corpus() {
  std::vector<std::vector<uint8_t>> c;
  std::vector<uint8_t> reftbl = {0, 16, 0, 0, 0, 1, 0, 2, 0, 0, 'a', 0, 'b', 0, 'c', 0};
  for (bool little : {false, true}) {
    v3fix::FileLayout s = v3fix::model_with_lines(4);
    s.little = little;
    // The same table is stored as it is under 30100 and encoded under 15000, so both plain and
    // encoded data get damaged.
    s.records = {{7, std::vector<uint8_t>(64, 0)}, {30100, reftbl}, {15000, v3fix::zct_encode(reftbl.data(), 16)}};
    c.push_back(v3fix::build(s));
    s.apl_mode = true;
    c.push_back(v3fix::build(s));
    s.records.clear();
    s.reserved_slots = 3;
    s.apl_mode = false;
    c.push_back(v3fix::build(s));
  }
  return c;
}

// Returns a damaged copy and reports the kind of damage. Every choice comes from rng, so a given
// seed and order of calls repeats the same variants.
std::vector<uint8_t> mutate(const std::vector<uint8_t>& in, std::mt19937& rng, int* kind) {
  std::vector<uint8_t> f = in;
  *kind = int(rng() % 4);
  // Writes the word high byte first whatever the file's own byte order, and does nothing if it
  // would not fit.
  auto word_at = [&](size_t off, uint32_t v) {
    if (off + 4 <= f.size()) {
      f[off] = uint8_t(v >> 24);
      f[off + 1] = uint8_t(v >> 16);
      f[off + 2] = uint8_t(v >> 8);
      f[off + 3] = uint8_t(v);
    }
  };
  // The values sit around limits: the sign bit, all ones, and 132 and 133 on either side of the
  // longest table allowed.
  const uint32_t absurd[] = {0, 1, 3, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0x00010000u, 132, 133, 424};
  switch (*kind) {
    case 0:  // truncation
      // The remainder is below the old size, so the copy is always shorter and may even be empty.
      f.resize(rng() % f.size());
      break;
    case 1:  // bit flips
      for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i) f[rng() % f.size()] ^= uint8_t(1u << (rng() % 8));
      break;
    case 2: {  // an absurd word at a size position: preamble, free word, table, record heads
      size_t positions[] = {0, 4, 8, 12, 16, 420, f.size() > 4 ? f.size() - 4 : 0};
      // Half of the picks hit a known size word, the rest any aligned word in the file.
      size_t off = (rng() % 2) ? positions[rng() % 7] : (rng() % (f.size() / 4)) * 4;
      uint32_t v = absurd[rng() % 10];
      word_at(off, v);
      if (rng() % 2) {  // and keep w0 equal to the length, so deeper checks are reached
        // The top bit of the first byte is the byte-order mark and has to survive when the length
        // is rewritten.
        uint32_t mark = f[0] & 0x80;
        word_at(0, uint32_t(f.size()) | (mark << 24));
      }
      break;
    }
    default: {  // absurd words inside the application-data area, w0 kept right
      DWGV3_LAYOUT L;
      // The layout is read from the intact input. Its offsets hold for f too, which is still an
      // identical copy here.
      if (dwgv3_read_layout(in.data(), uint32_t(in.size()), &L) == 0 && L.aplsiz > 4) {
        size_t span = size_t(L.aplsiz) / 4;
        word_at(L.aplpos + (rng() % span) * 4, absurd[rng() % 10]);
      } else {
        f[rng() % f.size()] ^= 0xFF;
      }
    }
  }
  return f;
}

// Passes one image through the layout reader and the compression calls. What they accept must
// agree with itself; a refusal is fine. A kind of -1 marks an undamaged file.
void check_memory_readers(const std::vector<uint8_t>& f, int kind, const std::vector<uint8_t>& orig) {
  DWGV3_LAYOUT L;
  int32_t st = dwgv3_read_layout(f.data(), uint32_t(f.size()), &L);
  if (kind == 0) {
    EXPECT_NE(st, 0) << "a truncated file was accepted";
  }
  if (st == 0) {
    // Every accepted layout lies inside the image.
    ASSERT_LE(L.aplpos + uint64_t(L.aplsiz), f.size());
    for (int i = 0; i < L.apnum; ++i) {
      ASSERT_LE(L.ap[i].pos + uint64_t(L.ap[i].len), f.size());
      std::vector<uint8_t> out(4096);
      // The decoded length is asked for first, and decoding runs only when it fits the 4096-byte
      // buffer.
      uint32_t n = S_srv_zct_query_decodedlen(f.data() + L.ap[i].pos, uint32_t(L.ap[i].len));
      if (n > 0 && n <= out.size()) S_srv_zct_decode(f.data() + L.ap[i].pos, uint32_t(L.ap[i].len), out.data(), 0);
    }
  }
  int32_t bits = 0, size = 0;
  int16_t q = S_utl_cmprs_mquery(f.data(), int32_t(f.size()), &bits, 0, &size);
  uint8_t* out = nullptr;
  int16_t e = S_utl_cmprs_mexpand(f.data(), int32_t(f.size()), 0, &out, &size);
  if (e == 0) {
    ASSERT_NE(out, nullptr);
    DWGV3_LAYOUT O;
    // The expanded image has to be readable only if the input was readable and the query set one
    // of the two low bits.
    if (st == 0 && (bits & 3)) {
      EXPECT_EQ(dwgv3_read_layout(out, uint32_t(size), &O), 0);
    }
  } else {
    EXPECT_EQ(out, nullptr);
  }
  // After a failed expansion this frees a null pointer. Clearing out afterwards keeps the next
  // call from seeing the old block.
  S_utl_freemem_X(out);
  out = nullptr;
  int16_t c = S_utl_cmprs_mcmprs(f.data(), int32_t(f.size()), 1, 0, &out, &size);
  if (c == 0) {
    ASSERT_NE(out, nullptr);
    // The result is copied and its block freed before the check, so a failed check leaks nothing.
    std::vector<uint8_t> cmp(out, out + size);
    S_utl_freemem_X(out);
    // What the compressor produced expands and reads back cleanly.
    DWGV3_LAYOUT O;
    EXPECT_EQ(dwgv3_read_layout(cmp.data(), uint32_t(cmp.size()), &O), 0);
  }
  (void)q;
  (void)orig;
}

}  // namespace

using Robustness = StoreEnv;

TEST_F(Robustness, CorruptedContainersInMemory) {
  std::mt19937 rng(20261214);
  std::vector<std::vector<uint8_t>> base = corpus();
  // The undamaged files go first, so a fault in the fixtures shows before damage is involved.
  for (const auto& f : base) check_memory_readers(f, -1, f);
  int variants = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::vector<uint8_t>& orig = base[size_t(i) % base.size()];
    int kind = 0;
    std::vector<uint8_t> f = mutate(orig, rng, &kind);
    // Truncation can leave nothing or one byte; such variants are skipped and not counted.
    if (f.size() < 2) continue;
    check_memory_readers(f, kind, orig);
    ++variants;
    // A fatal assertion in the helper leaves only the helper, so the loop has to look for it and
    // stop.
    if (HasFatalFailure()) return;
  }
  // At most 100 of the 4000 variants may be skipped, which guards against a run that tests almost
  // nothing.
  EXPECT_GT(variants, 3900);
}

TEST_F(Robustness, CorruptedContainersOnDisk) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> base = corpus();
  std::string p = path("v.vgd");
  // The search takes non-const char pointers, so the patterns are arrays and not string literals.
  char A[] = "A", B[] = "B", C[] = "C";
  char* pats[] = {A, B, C};
  for (int i = 0; i < 1000; ++i) {
    const std::vector<uint8_t>& orig = base[size_t(i) % base.size()];
    int kind = 0;
    std::vector<uint8_t> f = mutate(orig, rng, &kind);
    ASSERT_TRUE(v3fix::write_file(p, f));
    int32_t app = 0, cmp = 0, len = 0, olen = 0, mode = 0, bits = 0, size = 0;
    char buf[256];
    S_apl_get_apexist(p.c_str(), &app, &cmp);
    // These are the ids stored in the fixtures, including the two area records that only some of
    // the files have.
    for (int32_t id : {7, 30100, 15000, 5001, 5002}) {
      if (S_dwg_getaplen(p.c_str(), id, &len) == 0) {
        EXPECT_GE(len, 0);
      }
      int16_t r = S_dwg_apdatget(p.c_str(), id, 0, int32_t(sizeof buf), buf, &olen);
      if (r == 0) {
        EXPECT_LE(olen, int32_t(sizeof buf));
      }
      TAG_VGSV_GETCMI ci;
      S_apl_get_cinfo(p.c_str(), id, &ci);
    }
    uint8_t* tbl = nullptr;
    // On success the table belongs to the caller and goes back through S_apl_release_reftbl; on
    // failure the pointer must still be null.
    if (S_apl_getbuf_reftbl(p.c_str(), 30100, &mode, &len, &tbl) == 0) {
      EXPECT_LE(size_t(len), f.size());
      S_apl_release_reftbl(tbl);
    } else {
      EXPECT_EQ(tbl, nullptr);
    }
    int32_t rs = S_utl_compare_revsearch(p.c_str(), 3, pats);
    EXPECT_TRUE(rs == 1 || rs == 2 || rs == -1);
    TAG_CLU_DRMCM rec;
    int16_t type = 0;
    // The results of these last two calls are not compared; they run so that the sanitizers can
    // watch them on damaged files.
    S_clu_get_drmcm(dir_.c_str(), "v.vgd", &type, &rec);
    S_utl_cmprs_fquery(p.c_str(), &bits, 0, &size);
    if (HasFatalFailure()) return;
  }
}
