/*
 * These tests compress and expand whole drawings, in memory and on disk, and compare the results
 * byte for byte. Compression moves the header and data areas into records 5001 and 5002 and codes
 * records of known kinds under their identifier plus 5000; expansion must restore the original
 * exactly. A selection of 0 takes every kind that can be handled, and other values are masks of
 * single kinds. The memory wrappers return buffers that must be released with S_utl_freemem_X,
 * which the helpers do after copying them into a vector.
 */
#include "dwgcmprs.h"
#include "dwgv3fmt.h"
#include "srvcrc.h"
#include "srvfile.h"
#include "vgsvstat.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include <cstring>

namespace {

std::vector<uint8_t> sample(bool little, bool with_records) {
  v3fix::FileLayout s = v3fix::model_with_lines(20);
  s.little = little;
  // Records 7 and 30100 are nearly or wholly zeros and are coded as 5007 and 35100. Record 424242
  // is of no kind that is coded, so it must pass through unchanged.
  if (with_records) {
    std::vector<uint8_t> big(3000, 0);
    big[10] = 5;
    big[2999] = 9;
    s.records = {{7, big}, {424242, {1, 2, 3}}, {30100, std::vector<uint8_t>(100, 0)}};
  }
  return v3fix::build(s);
}

DWGV3_LAYOUT layout(const std::vector<uint8_t>& f) {
  DWGV3_LAYOUT L;
  EXPECT_EQ(dwgv3_read_layout(f.data(), uint32_t(f.size()), &L), 0);
  return L;
}

// On a refusal the buffer may be null, and the result is then an empty vector. The status is seen
// only by callers that pass st, so others notice a failure through the content.
std::vector<uint8_t> mcmprs(const std::vector<uint8_t>& in, int16_t method, int32_t sel, int16_t* st = nullptr) {
  uint8_t* out = nullptr;
  int32_t size = 0;
  int16_t r = S_utl_cmprs_mcmprs(in.data(), int32_t(in.size()), method, sel, &out, &size);
  if (st) *st = r;
  std::vector<uint8_t> v(out, out + (out ? size : 0));
  S_utl_freemem_X(out);
  return v;
}

std::vector<uint8_t> mexpand(const std::vector<uint8_t>& in, int32_t sel) {
  uint8_t* out = nullptr;
  int32_t size = 0;
  EXPECT_EQ(S_utl_cmprs_mexpand(in.data(), int32_t(in.size()), sel, &out, &size), 0);
  std::vector<uint8_t> v(out, out + size);
  S_utl_freemem_X(out);
  return v;
}

}  // namespace

TEST(Compression, DrawingWithoutRecordsGetsAreaRecordsOnly) {
  std::vector<uint8_t> in = sample(false, false);
  std::vector<uint8_t> c = mcmprs(in, 1, 0);
  DWGV3_LAYOUT L = layout(c);
  // Both inline areas shrink to size 1, because their content now lives in records 5001 and 5002.
  EXPECT_EQ(L.mhdsiz, 1);
  EXPECT_EQ(L.mdtsiz, 1);
  ASSERT_EQ(L.apnum, 2);
  EXPECT_EQ(L.ap[0].id, 5001);
  EXPECT_EQ(L.ap[1].id, 5002);
  EXPECT_LT(c.size(), in.size());
  // What remains before the records is 424 bytes. The compare below starts at byte 20 and covers
  // 404, which ends exactly there.
  EXPECT_EQ(c.size(), size_t(424 + L.aplsiz));
  EXPECT_EQ(0, std::memcmp(c.data() + 20, in.data() + 20, 404));  // record and free-header word kept
  EXPECT_EQ(mexpand(c, 0), in);
}

TEST(Compression, RoundTripsInMemoryBothByteOrders) {
  for (bool little : {false, true}) {
    std::vector<uint8_t> in = sample(little, true);
    std::vector<uint8_t> c = mcmprs(in, 1, 0);
    DWGV3_LAYOUT L = layout(c);
    EXPECT_EQ(L.mode, little ? 0 : 1);
    EXPECT_EQ((c[0] & 0x80) != 0, little);
    ASSERT_EQ(L.apnum, 5);
    const int32_t ids[] = {5007, 424242, 35100, 5001, 5002};  // records first, areas last
    for (int i = 0; i < 5; ++i) EXPECT_EQ(L.ap[i].id, ids[i]);
    int32_t bits = -1, size = -1;
    EXPECT_EQ(S_utl_cmprs_mquery(c.data(), int32_t(c.size()), &bits, 0, &size), 0);
    EXPECT_EQ(size, int32_t(in.size()));
    // Four bits for the four coded records; 424242 adds none. The size reported is that of the
    // expanded drawing, not of the input.
    EXPECT_EQ(bits, 0x1 | 0x2 | 0x4 | 0x80);
    std::vector<uint8_t> back = mexpand(c, 0);
    EXPECT_EQ(back, in);
    // Compressing the expansion again gives the same records in the same order.
    std::vector<uint8_t> again = mcmprs(back, 1, 0);
    EXPECT_EQ(again, c);
  }
}

TEST(Compression, SelectionsAndAlreadyCompressedInput) {
  std::vector<uint8_t> in = sample(false, true);
  std::vector<uint8_t> c = mcmprs(in, 1, 0);
  // Expanding only kind 0x0004: 5007 becomes 7, the rest stays compressed.
  std::vector<uint8_t> part = mexpand(c, 0x0004);
  DWGV3_LAYOUT P = layout(part);
  ASSERT_EQ(P.apnum, 5);
  EXPECT_EQ(P.ap[0].id, 7);
  EXPECT_EQ(P.ap[2].id, 35100);
  EXPECT_EQ(P.ap[3].id, 5001);
  // Record 5001 was not selected, so the header area stays out of line and keeps size 1.
  EXPECT_EQ(P.mhdsiz, 1);
  // Fully compressed input: the engine reports 50 with the kinds it found,
  // the wrapper hands back a copy.
  TAG_SRCPRM s{nullptr, c.data(), int32_t(c.size())};
  TAG_TRGPRM t{};
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &s, 1, 0, CMPRS_MEDIUM_NONE, &t), VGSV_NOCOMPRESS);
  EXPECT_EQ(t.lBeforeCmprsFlg, 0x1 | 0x2 | 0x4 | 0x80);
  // The start value -1 shows that the wrapper itself sets 0, although the engine answers
  // VGSV_NOCOMPRESS for the same input.
  int16_t st = -1;
  EXPECT_EQ(mcmprs(c, 1, 0, &st), c);
  EXPECT_EQ(st, 0);
  // Sizes only: the exact result length without producing anything.
  TAG_SRCPRM s2{nullptr, in.data(), int32_t(in.size())};
  TAG_TRGPRM t2{};
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &s2, 1, 0, CMPRS_MEDIUM_NONE, &t2), 0);
  // The length from a run without a target equals that of the real result, so a caller can size a
  // buffer beforehand.
  EXPECT_EQ(t2.lResultLen, int32_t(c.size()));
  EXPECT_EQ(t2.pTargetMem, nullptr);
  // Nothing expandable: the input is handed back.
  EXPECT_EQ(mexpand(in, 0), in);
  int32_t bits = -1, size = -1;
  EXPECT_EQ(S_utl_cmprs_mquery(in.data(), int32_t(in.size()), &bits, 0, &size), 0);
  EXPECT_EQ(size, int32_t(in.size()));
  EXPECT_EQ(bits, 0);
}

TEST(Compression, RefusedSources) {
  std::vector<uint8_t> in = sample(false, false);
  int16_t st = 0;
  mcmprs(std::vector<uint8_t>(in.begin(), in.begin() + 255), 1, 0, &st);
  EXPECT_EQ(st, VGSV_NOTV3);
  std::vector<uint8_t> v2(400, 0);
  v2[1] = 1;
  std::memcpy(&v2[54], "ZWK VG", 6);
  mcmprs(v2, 1, 0, &st);
  EXPECT_EQ(st, 27);  // 52 as the wrappers report it
  TAG_SRCPRM s{nullptr, v2.data(), int32_t(v2.size())};
  TAG_TRGPRM t{};
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &s, 1, 0, CMPRS_MEDIUM_MEMORY, &t), VGSV_WRONGTYPE);
  // The source is still the one refused just above as VGSV_WRONGTYPE, so a bad method or target
  // medium is found before the source is judged.
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &s, 2, 0, CMPRS_MEDIUM_MEMORY, &t), VGSV_BADARG);
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &s, 1, 0, 4, &t), VGSV_BADARG);
  std::vector<uint8_t> wrong = in;
  // Flips one bit in the low byte of the big-endian size word, so the file claims a size 4 bytes
  // away from its real length.
  wrong[3] ^= 4;  // total size other than the length
  mcmprs(wrong, 1, 0, &st);
  EXPECT_EQ(st, VGSV_CMP_SOURCE);
  // An area both inline and as a record.
  v3fix::FileLayout both = v3fix::model_header_only();
  // The model already has its header area inline, so a record 5001 leaves two candidates for the
  // same area. Both directions refuse it and leave no buffer to release.
  both.records = {{5001, {1, 2, 3}}};
  std::vector<uint8_t> b = v3fix::build(both);
  TAG_SRCPRM sb{nullptr, b.data(), int32_t(b.size())};
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &sb, 1, 0, CMPRS_MEDIUM_MEMORY, &t), VGSV_CMP_BOTH);
  EXPECT_EQ(S_utl_extension(CMPRS_MEDIUM_MEMORY, &sb, 0, CMPRS_MEDIUM_MEMORY, &t), VGSV_CMP_BOTH);
  EXPECT_EQ(t.pTargetMem, nullptr);
}

// 15 records plus the two areas would need 17 pairs, one above the limit of 16. Selecting only 0x1
// moves a single area, which makes 16 and is accepted.
TEST(Compression, SeventeenthPairIsRefused) {
  v3fix::FileLayout s = v3fix::model_header_only();
  for (int i = 0; i < 15; ++i) s.records.push_back({900 + i, {1}});
  std::vector<uint8_t> in = v3fix::build(s);
  TAG_SRCPRM src{nullptr, in.data(), int32_t(in.size())};
  TAG_TRGPRM t{};
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &src, 1, 0, CMPRS_MEDIUM_MEMORY, &t), VGSV_TOOMANY);
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_MEMORY, &src, 1, 0x1, CMPRS_MEDIUM_MEMORY, &t), 0);  // one pair more fits
  S_utl_freemem_X(t.pTargetMem);
}

using CompressionFiles = StoreEnv;

TEST_F(CompressionFiles, RoundTripOnDisk) {
  std::vector<uint8_t> in = sample(true, true);
  std::string src = path("in.vgd"), cmp = path("c.vgd"), out = path("out.vgd");
  v3fix::write_file(src, in);
  int32_t size = 0;
  ASSERT_EQ(S_utl_cmprs_fcmprs(src.c_str(), cmp.c_str(), 1, 0, &size), 0);
  std::vector<uint8_t> c = v3fix::read_file(cmp);
  EXPECT_EQ(size, int32_t(c.size()));
  // The file and memory routes must give identical bytes, so either one can expand what the other
  // wrote.
  EXPECT_EQ(c, mcmprs(in, 1, 0));
  int32_t bits = 0;
  ASSERT_EQ(S_utl_cmprs_fquery(cmp.c_str(), &bits, 0, &size), 0);
  EXPECT_EQ(size, int32_t(in.size()));
  ASSERT_EQ(S_utl_cmprs_fexpand(cmp.c_str(), out.c_str(), 0, &size), 0);
  EXPECT_EQ(v3fix::read_file(out), in);
  // Nothing to expand: a plain copy.
  ASSERT_EQ(S_utl_cmprs_fexpand(src.c_str(), path("copy.vgd").c_str(), 0, &size), 0);
  EXPECT_EQ(v3fix::read_file(path("copy.vgd")), in);
  ASSERT_EQ(S_utl_cmprs_fquery(src.c_str(), &bits, 0, &size), 0);
  EXPECT_EQ(size, int32_t(in.size()));
  EXPECT_EQ(bits, 0);
  // Directory and name wrappers.
  EXPECT_EQ(S_utl_file_compress(dir_.c_str(), "in.vgd", dir_.c_str(), "c2.vgd", 1, 0), 0);
  EXPECT_EQ(v3fix::read_file(path("c2.vgd")), c);
  EXPECT_EQ(S_utl_file_extension(dir_.c_str(), "c2.vgd", dir_.c_str(), "e2.vgd", 0), 0);
  EXPECT_EQ(v3fix::read_file(path("e2.vgd")), in);
  EXPECT_EQ(S_utl_file_compress(path("nodir").c_str(), "in.vgd", dir_.c_str(), "x.vgd", 1, 0), VGSV_NODIR);
  EXPECT_EQ(S_utl_file_compress(dir_.c_str(), "in.vgd", dir_.c_str(), "x.vgd", 3, 0), VGSV_BADARG);
  // Here a fully compressed source is reported as 50 and no target is made, whereas the memory
  // wrapper returns a copy with status 0.
  EXPECT_EQ(S_utl_file_compress(dir_.c_str(), "c2.vgd", dir_.c_str(), "x.vgd", 1, 0), 50);  // nothing to do
  EXPECT_EQ(S_srv_access(path("x.vgd").c_str(), 0), -1);
}

TEST_F(CompressionFiles, FailuresLeaveNoTarget) {
  std::vector<uint8_t> in = sample(false, false);
  std::string src = path("in.vgd"), trg = path("t.vgd");
  v3fix::write_file(src, in);
  TAG_SRCPRM s{src.c_str(), nullptr, 0};
  TAG_TRGPRM t{trg.c_str(), nullptr, 0, 0, 0, 0, 0};
  // Method 0 fails with VGSV_BADNAME, not with the VGSV_BADARG that method 2 gets, and no target
  // file may remain afterwards.
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_FILE, &s, 0, 0x1, CMPRS_MEDIUM_FILE, &t), VGSV_BADNAME);
  EXPECT_EQ(S_srv_access(trg.c_str(), 0), -1);
  std::string none = path("none"), nodirpath = path("no/t.vgd");
  TAG_SRCPRM missing{none.c_str(), nullptr, 0};
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_FILE, &missing, 1, 0, CMPRS_MEDIUM_FILE, &t), VGSV_NOTFOUND);
  TAG_TRGPRM nodir{nodirpath.c_str(), nullptr, 0, 0, 0, 0, 0};
  // A target in a missing directory gives the same status as a missing source, so the status alone
  // does not tell which path was wrong.
  EXPECT_EQ(S_utl_compress(CMPRS_MEDIUM_FILE, &s, 1, 0, CMPRS_MEDIUM_FILE, &nodir), VGSV_NOTFOUND);
  int32_t copied = 0;
  EXPECT_EQ(S_utl_filecopy(path("none").c_str(), trg.c_str(), &copied), VGSV_NOTFOUND);
}
