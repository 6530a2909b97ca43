// Application-data records through IPkAplC: counts, lengths, the
// identifier list, partial reads, writes in the three put modes, deletes
// and compression information, on version-3 and version-2 fixtures.
#include "pklio_env.h"

using namespace pktest;

namespace {

// Drives the application-data calls of IPkAplC against three drawings written afresh for each
// test. R.VGD is version 3 and holds record 7 (50 bytes) and record 100 (8 bytes), NONE.VGD has no
// such records, and V2.VGD is a version-2 drawing. Each call answers through a status output, and
// tests that write check the result by reading it back through the same interface. The interface
// is released before the base fixture is torn down.
class PkAplC : public PkEnv {
 protected:
  void SetUp() override {
    PkEnv::SetUp();
    apl_ = create_com<IPkAplC>(CLSID_PkAplC, IID_IPkAplC);
    ASSERT_NE(apl_, nullptr);
    v3fix::FileLayout layout = v3fix::model_with_lines(2);
    std::vector<uint8_t> rec(50);
    // Each byte equals its offset, so a partial read shows where it started.
    for (size_t i = 0; i < rec.size(); ++i) rec[i] = uint8_t(i);
    layout.records.push_back({7, rec});
    layout.records.push_back({100, std::vector<uint8_t>(8, 1)});
    host_write("R.VGD", v3fix::build(layout));
    host_write("NONE.VGD", drawing(1));
    host_write("V2.VGD", v2_drawing());
  }
  void TearDown() override {
    // Still null if creation failed, since TearDown runs even after a fatal failure in SetUp.
    if (apl_) apl_->Release();
    PkEnv::TearDown();
  }
  int16_t getnum(const std::string& name, int32_t* n) {
    // Starts at -1 so that a status the call never wrote cannot pass for success.
    int16_t st = -1;
    apl_->Getnum(Bstr("H"), Bstr(dir()), Bstr(name), n, &st);
    return st;
  }
  // Passes the true size of b as the length; a test that needs a wrong length or array type calls
  // Putadt directly.
  int16_t put(const std::string& name, int32_t reserved, int32_t id, int32_t mode, const std::vector<uint8_t>& b) {
    Var v;
    make_bytes(v, b.data(), b.size());
    int16_t st = -1;
    apl_->Putadt(Bstr("H"), Bstr(dir()), Bstr(name), reserved, id, mode, int32_t(b.size()), v.v, &st);
    return st;
  }
  IPkAplC* apl_ = nullptr;
};

TEST_F(PkAplC, CountsLengthsAndTheIdentifierList) {
  int32_t n = -1;
  EXPECT_EQ(getnum("R.VGD", &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(getnum("NONE.VGD", &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(getnum("V2.VGD", &n), VGSV_NOTINTABLE);
  EXPECT_EQ(getnum("MISSING.VGD", &n), VGSV_NOTFOUND);
  int16_t st = -1;
  apl_->Getnum(Bstr("H"), Bstr("C:\\NODIR"), Bstr("R.VGD"), &n, &st);
  EXPECT_EQ(st, VGSV_NODIR);
  int32_t len = -1;
  apl_->Getlen(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 7, &len, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(len, 50);
  apl_->Getlen(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 8, &len, &st);
  EXPECT_EQ(st, VGSV_NOTINTABLE);
  int16_t count = -1;
  Var list;
  apl_->Getida(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), &count, &list, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(count, 2);
  SAFEARRAY* sa = pk_array_of(list.v);
  ASSERT_NE(sa, nullptr);
  ASSERT_EQ(sa->rgsabound[0].cElements, 32u);
  const int32_t* v = static_cast<const int32_t*>(sa->pvData);
  // The list holds pairs of identifier and length, here 7, 50 and 100, 8, with zero after the last
  // pair.
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 50);
  EXPECT_EQ(v[2], 100);
  EXPECT_EQ(v[3], 8);
  EXPECT_EQ(v[4], 0);
  Var empty;
  apl_->Getida(Bstr("H"), Bstr(dir()), Bstr("NONE.VGD"), &count, &empty, &st);
  // A drawing without records is a refusal here, while Getnum above answers 0 with a count of 0.
  EXPECT_EQ(st, VGSV_NOTINTABLE);
  EXPECT_NE(pk_array_of(empty.v), nullptr);  // the list comes back all zero
}

TEST_F(PkAplC, PartialReadsBeyondTheEnd) {
  Var buf;
  int32_t got = -1;
  int16_t st = -1;
  apl_->Getadt(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 7, 40, 20, &buf, &got, &st);
  EXPECT_EQ(st, 0);
  // Only bytes 40 to 49 of the 50 exist, so 10 of the 20 asked for are counted, yet the buffer
  // keeps the full 20.
  EXPECT_EQ(got, 10);
  std::vector<uint8_t> b = buf.bytes();
  ASSERT_EQ(b.size(), 20u);
  EXPECT_EQ(b[0], 40);
  EXPECT_EQ(b[9], 49);
}

TEST_F(PkAplC, WritesDeletesAndCompressionInformation) {
  std::vector<uint8_t> rec(30, 5);
  EXPECT_EQ(put("R.VGD", 0, 10000, 0, rec), 0);
  int32_t n = -1;
  EXPECT_EQ(getnum("R.VGD", &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(put("R.VGD", 0, 10000, 1, {6, 6}), 0);  // append
  int32_t len = -1;
  int16_t st = -1;
  apl_->Getlen(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 10000, &len, &st);
  // Mode 1 added its two bytes to the 30 already stored.
  EXPECT_EQ(len, 32);
  int32_t orgl = -1, cmpl = -1, ctyp = -1;
  apl_->Getcmi(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 7, &orgl, &cmpl, &ctyp, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(orgl, 50);
  EXPECT_EQ(ctyp, 0);
  std::vector<uint8_t> before = host_read("R.VGD");
  apl_->Deladt(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 4242, &st);
  EXPECT_EQ(st, VGSV_NOTINTABLE);
  // A refused delete must leave the file identical byte for byte.
  EXPECT_EQ(host_read("R.VGD"), before);
  apl_->Deladt(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 100, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(getnum("R.VGD", &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(put("V2.VGD", 0, 7, 0, rec), VGSV_NOTINTABLE);
  Var ints;
  ints.v.vt = VT_ARRAY | VT_I4;
  // The array has as many elements as the length given, 4, so it is the element type that gets it
  // refused.
  ints.v.parray = SafeArrayCreateVector(VT_I4, 0, 4);
  apl_->Putadt(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 0, 7, 0, 4, ints.v, &st);
  EXPECT_EQ(st, VGSV_BADARG);
  Var small;
  make_bytes(small, "ab", 2);
  // Claims 40 bytes while the array holds 2.
  apl_->Putadt(Bstr("H"), Bstr(dir()), Bstr("R.VGD"), 0, 7, 0, 40, small.v, &st);
  EXPECT_EQ(st, VGSV_BADARG);
}

TEST_F(PkAplC, FastAddIntoReservedSlotsWithoutAHeaderCheck) {
  // A file under construction: the fast add does not read its header.
  EXPECT_EQ(put("NONE.VGD", 4, 30100, 10, {1, 2, 3}), 0);
  int32_t n = -1;
  EXPECT_EQ(getnum("NONE.VGD", &n), 0);
  // Only a lower bound, so the test does not settle how reserved slots are counted.
  EXPECT_GE(n, 1);
  int32_t len = -1;
  int16_t st = -1;
  apl_->Getlen(Bstr("H"), Bstr(dir()), Bstr("NONE.VGD"), 30100, &len, &st);
  EXPECT_EQ(st, 0);
  // The ordinary length call finds the fast-added record with its three bytes.
  EXPECT_EQ(len, 3);
}

}  // namespace
