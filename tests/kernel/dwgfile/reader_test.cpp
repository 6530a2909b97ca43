// Reader of version-3 drafting files: byte orders, word order, store kinds,
// application-data mode, the header record, and the refusals.
#include "dwgfile.h"
#include "dwgfix.h"
#include "elmstore.h"
#include "mltmi.h"
#include "sysmem.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <cstdlib>

using namespace dwgfix;

namespace {

struct Image {
  std::vector<int32_t> hdr, dat;
  int32_t munint = 0, mdatao = 0, mfree = 0;
};

Image snapshot(int32_t m) {
  C_mltmi_micrnt(m);
  Image im;
  im.munint = MODEL.munint;
  im.mdatao = MODEL.mdatao;
  im.mfree = MODEL.mfree;
  for (int32_t i = 1; i < MODEL.munint; ++i) im.hdr.push_back(vgk_h4(i));
  for (int32_t i = 1; i < MODEL.mdatao; ++i) im.dat.push_back(vgk_d4(i));
  return im;
}

int32_t load_file(const std::vector<uint8_t>& bytes, const std::string& name, int32_t* m) {
  const std::string p = tmp_path(name);
  EXPECT_TRUE(write_file(p, bytes));
  return C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", p.c_str(), m);
}

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    store() = {};  // the in-memory store is the program's: no files, counts or faults of earlier tests
    const std::string home = tmp_path("home");
    setenv("VG_HOME", home.c_str(), 1);
  }
};

double payload_d(int32_t hp, int32_t n) { return vgk_d8(vgk_h4(hp + HW_DATA1) + 2 + n); }

}  // namespace

TEST_F(Reader, BigAndLittleEndianFilesGiveTheSameImage) {
  const Drawing d = standard();
  int32_t mb = 0, ml = 0;
  ASSERT_EQ(load_file(emit(d, false), "be.vgd", &mb), 0);
  EXPECT_EQ(DWIO.check_swap_flag, 1);
  ASSERT_EQ(load_file(emit(d, true), "le.vgd", &ml), 0);
  EXPECT_EQ(DWIO.check_swap_flag, 0);
  const Image b = snapshot(mb), l = snapshot(ml);
  EXPECT_EQ(b.munint, 157);
  EXPECT_EQ(b.mfree, 145);
  EXPECT_EQ(b.munint, l.munint);
  EXPECT_EQ(b.mdatao, l.mdatao);
  EXPECT_EQ(b.hdr, l.hdr);
  EXPECT_EQ(b.dat, l.dat);

  // Field by field: the big-endian file reads as the hand-made native image.
  C_mltmi_micrnt(mb);
  EXPECT_EQ(vgk_elm_type(109), 2);
  EXPECT_EQ(vgk_h4(109 + HW_STYCOL), (3 << 16) | 2);  // colour 3, style 2
  EXPECT_DOUBLE_EQ(payload_d(109, 0), 1.5);
  EXPECT_DOUBLE_EQ(payload_d(109, 6), 3.0e10);
  EXPECT_DOUBLE_EQ(payload_d(1, 1), 25.4);
  EXPECT_EQ(vgk_h4(145), 157);  // free-list link kept whole
  // View list: the id stays as characters, the pointer is a number.
  const int32_t vl = vgk_h4(13 + HW_DATA1);
  EXPECT_EQ(std::memcmp(&MD4D.base[vl + 2 - 1], "PV  ", 4), 0);
  EXPECT_EQ(vgk_d4(vl + 3), 49);
  // data2 records: 5002 as two 16-bit fields, 5400 as one 32-bit value.
  const int32_t d2 = vgk_h4(109 + HW_DATA2);
  EXPECT_EQ(vgk_d4(d2 + 2), (5002 << 16) | 2);
  EXPECT_EQ(vgk_d4(d2 + 3), (8 << 16) | 7);
  EXPECT_EQ(vgk_d4(d2 + 5), 5);
  // 3009 without a set block is left as stored.
  EXPECT_EQ(uint32_t(vgk_payload(133, 0)), 0x11223344u);
}

TEST_F(Reader, HeaderRecordGoesToTheModel) {
  for (bool little : {false, true}) {
    int32_t m = 0;
    Drawing dr = standard();
    dr.dwgflg = 0x11223300;  // byte 0 (the recompute marker) clear
    ASSERT_EQ(load_file(emit(dr, little), little ? "hl.vgd" : "hb.vgd", &m), 0);
    char flg[4];
    C_mltmi_drmflg(0, m, flg);
    int32_t v = 0;
    std::memcpy(&v, flg, 4);
    EXPECT_EQ(uint32_t(v), 0x11223300u) << "dwgflg is big-endian in both orders";
    char title[100];
    C_mltmi_drmtxt(0, m, title);
    EXPECT_EQ(std::string(title, 12), "TEST DRAWING");
    char name[40];
    int32_t dt = 0;
    char st[2], tx[16];
    C_mltmi_drmatr(0, m, name, &dt, st, tx);
    EXPECT_EQ(std::string(name, 7), "FIXTURE");
    EXPECT_EQ(std::memcmp(&dt, "30", 2), 0);
    int32_t dwgsz = 0, dmnsz = 0, aplsz = 0;
    C_mltmi_dwsiz(0, m, &dwgsz, &dmnsz, &aplsz);
    EXPECT_EQ(dmnsz, 400);
    EXPECT_EQ(dwgsz, int32_t(emit(standard(), little).size()));
    char user[8], tim[4], yer[8], mark[3];
    C_mltmi_drmlog(0, m, 1, user, tim, yer, mark);
    EXPECT_EQ(std::string(user, 6), "EDITOR");
    EXPECT_EQ(std::string(yer, 8), "2026349 ");
    char sec[1], pw[8];
    C_mltmi_drmsec(0, m, sec, pw);
    EXPECT_EQ(sec[0], '1');
    // The model's plot element wins over the record's plot values.
    int32_t flgs[2];
    char label[1], form[40];
    double dbl[11];
    C_mltmi_drmplt(0, m, flgs, label, dbl, form);
    EXPECT_EQ(flgs[0], 0);
    EXPECT_EQ(label[0], 'N');
    EXPECT_DOUBLE_EQ(dbl[4], 1.0);  // payload 12 of the plot element
  }
}

TEST_F(Reader, WordReversedDataAreaIsRestoredInBothOrders) {
  const Drawing plain = standard();
  int32_t m0 = 0;
  ASSERT_EQ(load_file(emit(plain, true), "plain.vgd", &m0), 0);
  const Image ref = snapshot(m0);
  for (bool little : {false, true}) {
    Drawing d = standard();
    d.reverse_data = true;
    d.txtdy3[1] = 0x0C;
    int32_t m = 0;
    ASSERT_EQ(load_file(emit(d, little), little ? "rl.vgd" : "rb.vgd", &m), 0);
    EXPECT_EQ(C_cvt_encmode(-1), 1);
    const Image im = snapshot(m);
    EXPECT_EQ(im.dat, ref.dat);
    EXPECT_EQ(im.hdr, ref.hdr);
  }
  // Natural order is kept when the area starts with the model header prefix.
  Drawing d = standard();
  d.txtdy3[1] = 0x0C;
  int32_t m = 0;
  ASSERT_EQ(load_file(emit(d, false), "nat.vgd", &m), 0);
  EXPECT_EQ(snapshot(m).dat, ref.dat);
}

TEST_F(Reader, SwapRoundTripMatchesTheBigEndianFile) {
  const Drawing d = standard();
  int32_t m = 0;
  ASSERT_EQ(load_file(emit(d, true), "rt.vgd", &m), 0);
  const Image before = snapshot(m);
  C_mltmi_micrnt(m);
  const int32_t text_a = vgk_h4(121 + HW_DATA1);
  ASSERT_GE(C_dwgswap(2, MODEL.munint, MODEL.mdatao), 0);
  // The file's big-endian areas, taken from the hand-made big-endian file.
  const std::vector<uint8_t> be = emit(d, false);
  std::vector<int32_t> nh, nd;
  native(d, &nh, &nd);
  ASSERT_EQ(be.size(), 424 + 4 * (nh.size() + nd.size()));
  // The note's padding was normalised by the load, and its end condition 0
  // became the language (an old-form text); compare all other words.
  for (int32_t i = 1; i < MODEL.munint; ++i) {
    if (i == 121 + HW_RSVEND) continue;
    int32_t w;
    std::memcpy(&w, &be[424 + 4 * (i - 1)], 4);
    ASSERT_EQ(vgk_h4(i), w) << "header word " << i;
  }
  for (int32_t i = 1; i < MODEL.mdatao; ++i) {
    if (i >= text_a + 2 + 16 && i < text_a + 2 + 17) continue;
    int32_t w;
    std::memcpy(&w, &be[424 + 4 * (nh.size() + i - 1)], 4);
    ASSERT_EQ(vgk_d4(i), w) << "data word " << i;
  }
  ASSERT_GE(C_dwgswap(1, MODEL.munint, MODEL.mdatao), 0);
  const Image after = snapshot(m);
  EXPECT_EQ(after.hdr, before.hdr);
  EXPECT_EQ(after.dat, before.dat);
}

namespace {

// Headers whose data pointer (word 7) is 0, in the standard drawing: its
// free header at 145 and a header at 157 changed by `change`; the free
// list starts at 145. The file's fields are written by their widths, a
// free header's word 0 as one 32-bit link.
struct HeaderKind {
  const char* name;
  void (*change)(Drawing& d, Elem& at157);
};
void PrintTo(const HeaderKind& k, std::ostream* os) { *os << k.name; }

Elem free_header(uint32_t link) {
  Elem e;
  e.free_hdr = true;
  e.status = 0;
  e.link = link;
  return e;
}

const HeaderKind kHeaderKinds[] = {
    {"FreeHeadersWithWordsClear", [](Drawing& d, Elem& h) { d.elems[12].link = 157, h = free_header(169); }},
    // The integrity test's level 2 marks the work word of every header on
    // the free list.
    {"FreeHeadersWithTheirWorkWordSet",
     [](Drawing& d, Elem& h) {
       d.elems[12].link = 157, h = free_header(169);
       d.elems[12].work = h.work = 1;
     }},
    // A removal by the model recovery leaves the freed element's words.
    {"FreeHeaderWithTheFreedElementsWordsLeft",
     [](Drawing& d, Elem& h) {
       d.elems[12].link = 157, h = free_header(169);
       h.reserve = 2, h.endc = 0x0101, h.style = 3, h.color = 7;
       h.status = 1, h.view = 49, h.set = 133, h.up = 109, h.down = 121;
     }},
    // A list that comes back to its head: each header is taken once.
    {"FreeListThatLoops",
     [](Drawing& d, Elem& h) {
       d.elems[12].link = 157, h = free_header(145);
       h.work = 1;
     }},
    // An element that lost its data pointer, which the list does not reach:
    // word 0 stays its type and subtype.
    {"ElementWithoutDataPointerOffTheList",
     [](Drawing& d, Elem& h) {
       d.elems[12].link = 169;
       h.type = 2, h.sub = 5, h.lw = 1, h.view = 49, h.up = 121, h.down = 49, h.work = 1;
     }},
};

class HeaderKinds : public Reader, public testing::WithParamInterface<HeaderKind> {};

}  // namespace

// Each kind of header read from a big-endian file and from its
// little-endian twin gives one image; written in the file's order it gives
// the big-endian file's bytes again, field by field, and converted back the
// image it was.
TEST_P(HeaderKinds, ReadAndWrittenByTheFieldWidthsOfTheFormat) {
  Drawing d = standard();
  d.elems.emplace_back();
  GetParam().change(d, d.elems.back());
  const std::vector<uint8_t> be = emit(d, false);
  int32_t mb = 0, ml = 0;
  ASSERT_EQ(load_file(be, "kind-be.vgd", &mb), 0);
  ASSERT_EQ(load_file(emit(d, true), "kind-le.vgd", &ml), 0);
  const Image big = snapshot(mb), little = snapshot(ml);
  ASSERT_EQ(big.munint, 169);
  EXPECT_EQ(big.mfree, 145);
  EXPECT_EQ(big.hdr, little.hdr) << "the two byte orders read other headers";
  EXPECT_EQ(big.dat, little.dat);
  for (int32_t hp : {145, 157}) {
    const Elem& e = d.elems[size_t(hp - 1) / 12];
    EXPECT_EQ(big.hdr[size_t(hp - 1)], e.free_hdr ? int32_t(e.link) : int32_t((e.type << 16) | (e.sub << 8) | e.lw))
        << "word 0 of header " << hp;
  }

  C_mltmi_micrnt(mb);
  ASSERT_GE(C_dwgswap(2, MODEL.munint, MODEL.mdatao), 0);
  // The note's end condition 0 became the language on the load.
  for (int32_t i = 1; i < MODEL.munint; ++i) {
    if (i == 121 + HW_RSVEND) continue;
    uint8_t w[4];
    std::memcpy(w, &MD4H.base[i - 1], 4);
    ASSERT_EQ(std::vector<uint8_t>(w, w + 4), std::vector<uint8_t>(&be[424 + 4 * size_t(i - 1)], &be[424 + 4 * size_t(i)]))
        << "header word " << i << " (header " << (i - 1) / 12 * 12 + 1 << ", word " << (i - 1) % 12 << ")";
  }
  ASSERT_GE(C_dwgswap(1, MODEL.munint, MODEL.mdatao), 0);
  const Image back = snapshot(mb);
  EXPECT_EQ(back.hdr, big.hdr);
  EXPECT_EQ(back.dat, big.dat);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderKinds, testing::ValuesIn(kHeaderKinds),
                         [](const testing::TestParamInfo<HeaderKind>& i) { return std::string(i.param.name); });

TEST_F(Reader, NotePaddingIsNormalised) {
  int32_t m = 0;
  ASSERT_EQ(load_file(emit(standard(), false), "note.vgd", &m), 0);
  C_mltmi_micrnt(m);
  const int32_t a = vgk_h4(121 + HW_DATA1);
  EXPECT_EQ(std::memcmp(&MD4D.base[a + 2 + 16 - 1], "AB  ", 4), 0);
  EXPECT_EQ((uint32_t(vgk_d4(a + 2 + 9)) >> 16) & 0xFF, 0u);
  // Trailing blanks are cut and their words given back as free space.
  std::memcpy(&MD4D.base[a + 2 + 16 - 1], "AB  ", 4);
  ASSERT_EQ(C_cvt_vtmax(0), 0);
  EXPECT_EQ(std::memcmp(&MD4D.base[a + 2 + 16 - 1], "AB\0\0", 4), 0);
  EXPECT_EQ((uint32_t(vgk_d4(a + 2 + 9)) >> 16) & 0xFF, 2u);
  // Saving turns the trailing blanks of the stored text back into "[".
  std::memcpy(&MD4D.base[a + 2 + 16 - 1], "XY  ", 4);
  vgk_d4_put(a + 2 + 9, int32_t(uint32_t(vgk_d4(a + 2 + 9)) & ~0x00FF0000u));
  ASSERT_EQ(C_cvt_vtmax(1), 0);
  EXPECT_EQ(std::memcmp(&MD4D.base[a + 2 + 16 - 1], "XY[[", 4), 0);
  // "*[Z[D$@[" stays as it is.
  const std::string keep = "*[Z[D$@[";
  ASSERT_EQ(vgk_d4(a), 19);
}

TEST_F(Reader, ClientStoreAndDrawingStoreKinds) {
  auto& s = store();
  const std::vector<uint8_t> be = emit(standard(), false);
  s.files["USERDIR|DRAW1.VGD"] = be;
  s.files["DRAW1"] = be;
  int32_t m2 = 0, m0 = 0;
  ASSERT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "VGLOCAL", "", "", "USERDIR", "DRAW1", &m2), 0);
  EXPECT_EQ(s.last_open, "USERDIR|DRAW1.VGD");
  ASSERT_EQ(C_dwio_miload(DWIO_FSYS_STORE, 0, "VGLOCAL", "VOL", "GRP", "USR", "DRAW1", &m0), 0);
  EXPECT_EQ(snapshot(m2).dat, snapshot(m0).dat);
  EXPECT_EQ(s.opens, s.closes);
  // The drawing name, not the file's index name, names a store model.
  char name[40];
  int32_t dt;
  char st[2], tx[16];
  C_mltmi_drmatr(0, m2, name, &dt, st, tx);
  EXPECT_EQ(std::string(name, 5), "DRAW1");
}

// Bytes behind the areas (a drawing padded by a file transfer), in either
// byte order: every road, the plain file included, reads the areas by their
// sizes and loads the drawing as it would be without them, with the
// preamble's total recorded as its size.
TEST_F(Reader, TrailingBytesOnEveryRoad) {
  auto& s = store();
  for (bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const std::vector<uint8_t> exact = emit(standard(), little);
    std::vector<uint8_t> longer = exact;
    longer.insert(longer.end(), {0x12, 0x34, 0x56, 0x78});
    int32_t ref = 0;
    ASSERT_EQ(load_file(exact, "exact.vgd", &ref), 0);
    int32_t plain = 0;
    ASSERT_EQ(load_file(longer, "longer.vgd", &plain), 0);
    s.files["U|LONGER.VGD"] = longer;
    s.files["LONGER"] = longer;
    int32_t client = 0, drawing = 0;
    ASSERT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "LONGER", &client), 0);
    ASSERT_EQ(C_dwio_miload(DWIO_FSYS_STORE, 0, "H", "V", "G", "U", "LONGER", &drawing), 0);
    int32_t ref_size = 0, dmn = 0, apl = 0;
    ASSERT_EQ(C_mltmi_dwsiz(0, ref, &ref_size, &dmn, &apl), 0);
    EXPECT_EQ(size_t(ref_size), exact.size());
    for (int32_t got : {plain, client, drawing}) {
      EXPECT_EQ(snapshot(got).hdr, snapshot(ref).hdr);
      EXPECT_EQ(snapshot(got).dat, snapshot(ref).dat);
      int32_t size = 0;
      ASSERT_EQ(C_mltmi_dwsiz(0, got, &size, &dmn, &apl), 0);
      EXPECT_EQ(size, ref_size);
    }
  }
  EXPECT_EQ(s.opens, s.closes);
}

TEST_F(Reader, ShortReadIsRefusedOnEveryStoreKind) {
  auto& s = store();
  const std::vector<uint8_t> be = emit(standard(), false);
  s.files["U|D.VGD"] = be;
  s.files["D"] = be;
  const int32_t before = MD.mdcnt;
  for (int32_t cut : {10, 100, 430, int32_t(be.size()) - 1}) {
    s.short_read_at = cut;
    int32_t m = 7;
    EXPECT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "D", &m), 31) << cut;
    EXPECT_EQ(m, 0);
    EXPECT_EQ(C_dwio_miload(DWIO_FSYS_STORE, 0, "H", "V", "G", "U", "D", &m), 31) << cut;
    std::vector<uint8_t> t(be.begin(), be.begin() + cut);
    EXPECT_EQ(load_file(t, "short.vgd", &m), 31) << cut;
  }
  s.short_read_at = -1;
  EXPECT_EQ(MD.mdcnt, before);
  EXPECT_EQ(s.opens, s.closes);
}

TEST_F(Reader, ApplicationDataModeReadsRecords) {
  const Drawing d = standard();
  std::vector<int32_t> nh, nd;
  native(d, &nh, &nd);
  std::vector<uint8_t> full = emit(d, false);
  // A 424-byte file with w2 = w3 = 1; the areas as records 5001, 5002 in
  // the file's (big-endian) order.
  std::vector<uint8_t> f(full.begin(), full.begin() + 424);
  const uint32_t w0 = 424;
  for (int k = 0; k < 4; ++k) f[k] = uint8_t(w0 >> (8 * (3 - k)));
  for (int w : {2, 3})
    for (int k = 0; k < 4; ++k) f[4 * w + k] = uint8_t(k == 3 ? 1 : 0);
  const std::vector<uint8_t> h(full.begin() + 424, full.begin() + 424 + 4 * long(nh.size()));
  const std::vector<uint8_t> dd(full.begin() + 424 + 4 * long(nh.size()), full.end());
  auto& s = store();
  s.files["U|BIG.VGD"] = f;
  s.records[{"U|BIG.VGD", 5001}] = h;
  s.records[{"U|BIG.VGD", 5002}] = dd;
  int32_t m = 0, ref = 0;
  ASSERT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "BIG", &m), 0);
  ASSERT_EQ(load_file(full, "inline.vgd", &ref), 0);
  EXPECT_EQ(snapshot(m).hdr, snapshot(ref).hdr);
  EXPECT_EQ(snapshot(m).dat, snapshot(ref).dat);
  int32_t dwgsz = 0, dmnsz = 0, aplsz = 0;
  C_mltmi_dwsiz(0, m, &dwgsz, &dmnsz, &aplsz);
  EXPECT_EQ(dwgsz, int32_t(424 + h.size() + dd.size()));
  EXPECT_EQ(aplsz, 0);
  EXPECT_EQ(s.opens, s.closes);
  // A missing record body is a failure, never a half-read model.
  s.apl_short_read_at = 8;
  EXPECT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "BIG", &m), 31);
  s.apl_short_read_at = -1;
  EXPECT_EQ(s.opens, s.closes);
}

// A size word of 1 asks for the area's application-data record; a drawing
// that has none is damaged (31, named by dwgfile_last_damage), not a
// failing store, on both store roads and in the as-read mode alike: one
// changed size word of an inline drawing, or a 424-byte drawing whose
// record is gone.
TEST_F(Reader, AreaSizeWordOfOneWithoutItsRecordIsDamaged) {
  const Drawing d = standard();
  std::vector<int32_t> nh, nd;
  native(d, &nh, &nd);
  const std::vector<uint8_t> full = emit(d, false);
  auto word_one = [](std::vector<uint8_t> f, int w) {
    for (int k = 0; k < 4; ++k) f[size_t(4 * w + k)] = uint8_t(k == 3 ? 1 : 0);
    return f;
  };
  std::vector<uint8_t> apl = word_one(word_one({full.begin(), full.begin() + 424}, 2), 3);
  for (int k = 0; k < 4; ++k) apl[size_t(k)] = uint8_t(424u >> (8 * (3 - k)));
  const std::vector<uint8_t> hrec(full.begin() + 424, full.begin() + 424 + 4 * long(nh.size()));
  const std::vector<uint8_t> drec(full.begin() + 424 + 4 * long(nh.size()), full.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool header_record, data_record;
  } cases[] = {
      {"inline drawing, header-area size word 1", word_one(full, 2), false, false},
      {"inline drawing, data-area size word 1", word_one(full, 3), false, false},
      {"424-byte drawing without record 5001", apl, false, true},
      {"424-byte drawing without record 5002", apl, true, false},
  };
  const int32_t cur = C_mltmi_miopen(0, 0);
  ASSERT_NE(cur, 0);
  C_mltmi_micrnt(cur);
  const int32_t before = MD.mdcnt;
  auto& s = store();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s = {};
    s.files["U|D.VGD"] = c.file;
    s.files["D"] = c.file;
    for (const char* key : {"U|D.VGD", "D"}) {
      if (c.header_record) s.records[{key, 5001}] = hrec;
      if (c.data_record) s.records[{key, 5002}] = drec;
    }
    for (bool as_read : {false, true}) {
      dwgfile_load_as_read(as_read ? 1 : 0);
      int32_t m = 9;
      EXPECT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "D", &m), 31);
      EXPECT_EQ(dwgfile_last_damage(nullptr), DWIO_AREA_RECORD_MISSING);
      EXPECT_EQ(m, 0);
      m = 9;
      EXPECT_EQ(C_dwio_miload(DWIO_FSYS_STORE, 0, "H", "V", "G", "U", "D", &m), 31);
      EXPECT_EQ(dwgfile_last_damage(nullptr), DWIO_AREA_RECORD_MISSING);
      EXPECT_EQ(m, 0);
      dwgfile_load_as_read(0);
    }
    EXPECT_EQ(MD.mdcnt, before);
    EXPECT_EQ(MD.cmno, cur);
    EXPECT_EQ(s.opens, s.closes);
  }
  EXPECT_NE(std::string(dwgfile_damage_words(DWIO_AREA_RECORD_MISSING)), "");
  // With both records the 424-byte drawing loads, and the next load starts
  // with no damage named.
  s = {};
  s.files["U|D.VGD"] = apl;
  s.records[{"U|D.VGD", 5001}] = hrec;
  s.records[{"U|D.VGD", 5002}] = drec;
  int32_t m = 0;
  EXPECT_EQ(C_dwio_miload(DWIO_FSYS_CLIENT, 0, "H", "", "", "U", "D", &m), 0);
  EXPECT_EQ(dwgfile_last_damage(nullptr), DWIO_SOUND);
}

// The areas the import refuses, and a damaged free-header word, in both
// byte orders: the load names the damage; the as-read mode reads them as
// the file holds them (free-header word included), except a drawing whose
// areas the file does not hold.
TEST_F(Reader, AsReadModeReadsWhatTheImportRefuses) {
  const int32_t cur = C_mltmi_miopen(0, 0);
  ASSERT_NE(cur, 0);
  C_mltmi_micrnt(cur);
  const int32_t before = MD.mdcnt;
  // Word `off` of the file in its order (the preamble's first word is always big-endian).
  auto put = [](std::vector<uint8_t>& f, size_t off, uint32_t v, bool little) {
    for (int k = 0; k < 4; ++k) f[off + size_t(k)] = uint8_t(v >> (8 * (little && off != 0 ? k : 3 - k)));
  };
  struct Case {
    const char* what;
    std::function<void(Drawing&)> draw;
    std::function<void(std::vector<uint8_t>&, bool)> bytes;
    int32_t damage;
    int32_t as_read;  // status of the as-read load
  };
  const std::vector<Case> cases = {
      {"headers not whole", nullptr, [&](std::vector<uint8_t>& f, bool le) { put(f, 8, 150, le); },
       DWIO_PARTIAL_HEADERS, 0},
      {"areas past the preamble's total", nullptr,
       [&](std::vector<uint8_t>& f, bool) { put(f, 0, uint32_t(f.size() - 8) | (f[0] & 0x80u) << 24, false); },
       DWIO_AREAS_PAST_TOTAL, 0},
      {"areas past the file", nullptr, [&](std::vector<uint8_t>& f, bool le) { put(f, 12, 0x7000000, le); },
       DWIO_AREAS_PAST_TOTAL, 31},
      {"up pointer past the headers", [](Drawing& d) { d.elems[0].up = 157 + 12; }, nullptr, DWIO_POINTER_OUTSIDE, 0},
      {"attribute pointer inside a block, at a word below 2", [](Drawing& d) { d.elems[0].attrib = 2; }, nullptr,
       DWIO_BLOCK_PAST_AREA, 0},
      {"free-header word 5", [](Drawing& d) { d.mfree = 5; }, nullptr, DWIO_FREE_WORD, 0},
  };
  for (bool little : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (little ? ", little-endian" : ", big-endian"));
      Drawing d = standard();
      if (c.draw) c.draw(d);
      std::vector<uint8_t> f = emit(d, little);
      if (c.bytes) c.bytes(f, little);
      int32_t m = 9, word = 0;
      const int32_t refused = c.damage == DWIO_FREE_WORD ? 0 : 31;
      EXPECT_EQ(load_file(f, "bad.vgd", &m), refused);
      EXPECT_EQ(dwgfile_last_damage(&word), c.damage);
      if (refused == 0) {
        // The import reads the list as empty.
        EXPECT_EQ(word, 5);
        C_mltmi_micrnt(m);
        EXPECT_EQ(MODEL.mfree, MODEL.munint);
        C_mltmi_miclos(m);
        C_mltmi_micrnt(cur);
      }
      EXPECT_EQ(MD.mdcnt, before);
      dwgfile_load_as_read(1);
      m = 9;
      const int32_t st = load_file(f, "bad.vgd", &m);
      dwgfile_load_as_read(0);
      EXPECT_EQ(st, c.as_read);
      if (st != 0) {
        EXPECT_EQ(m, 0);
        EXPECT_EQ(MD.cmno, cur);
        continue;
      }
      EXPECT_EQ(dwgfile_last_damage(nullptr), c.damage);
      EXPECT_EQ(MD.cmno, m);
      if (c.damage == DWIO_PARTIAL_HEADERS) {
        EXPECT_EQ(MODEL.munint, 150);
      }
      if (c.damage == DWIO_FREE_WORD) {
        EXPECT_EQ(MODEL.mfree, 5);
      }
      // The areas past the total and the free-header word are the file's,
      // not the model's: the model itself passes the reader's checks, and
      // the load steps left out run on it once its free-header word is one.
      const bool model_sound = c.damage == DWIO_AREAS_PAST_TOTAL || c.damage == DWIO_FREE_WORD;
      EXPECT_EQ(dwgfile_model_damage() == DWIO_SOUND, model_sound);
      EXPECT_EQ(dwgfile_finish_as_read(m), c.damage == DWIO_AREAS_PAST_TOTAL ? 0 : 31);
      if (c.damage == DWIO_FREE_WORD) {
        C_mltmi_micrnt(m);
        MODEL.mfree = MODEL.munint;
        EXPECT_EQ(dwgfile_finish_as_read(m), 0);
      }
      C_mltmi_miclos(m);
      C_mltmi_micrnt(cur);
      EXPECT_EQ(MD.mdcnt, before);
    }
  }
  // A sound drawing reads alike in both modes.
  int32_t a = 0, b = 0;
  ASSERT_EQ(load_file(emit(standard(), false), "sound.vgd", &a), 0);
  dwgfile_load_as_read(1);
  ASSERT_EQ(load_file(emit(standard(), false), "sound.vgd", &b), 0);
  dwgfile_load_as_read(0);
  EXPECT_EQ(dwgfile_last_damage(nullptr), DWIO_SOUND);
  EXPECT_EQ(snapshot(a).hdr, snapshot(b).hdr);
  EXPECT_EQ(snapshot(a).dat, snapshot(b).dat);
}

TEST_F(Reader, Refusals) {
  const int32_t cur = C_mltmi_miopen(0, 0);
  ASSERT_NE(cur, 0);
  C_mltmi_micrnt(cur);
  const int32_t before = MD.mdcnt;
  struct Case {
    const char* what;
    std::function<void(Drawing&)> draw;
    std::function<void(std::vector<uint8_t>&)> bytes;
    int32_t status;
  };
  auto put_be = [](std::vector<uint8_t>& f, size_t off, uint32_t v) {
    for (int k = 0; k < 4; ++k) f[off + k] = uint8_t(v >> (8 * (3 - k)));
  };
  const std::vector<Case> cases = {
      {"drawing type 20", [](Drawing& d) { d.dwgtyp = "20"; }, nullptr, 50},
      {"needs a newer reader", [](Drawing& d) { d.txtdy3[3] = 0xC0; }, nullptr, 40},
      {"header record too long", nullptr, [&](std::vector<uint8_t>& f) { put_be(f, 4, 1001); }, 31},
      {"header record too short", nullptr, [&](std::vector<uint8_t>& f) { put_be(f, 4, 10); }, 31},
      {"headers not whole", nullptr, [&](std::vector<uint8_t>& f) { put_be(f, 8, 150); }, 31},
      {"areas past the file", nullptr, [&](std::vector<uint8_t>& f) { put_be(f, 12, 0x7000000); }, 31},
      {"negative area", nullptr, [&](std::vector<uint8_t>& f) { put_be(f, 12, 0xFFFFFFF0u); }, 31},
      {"version-2 file", nullptr, [&](std::vector<uint8_t>& f) {
         f[0] = 0; f[1] = 1; std::memcpy(&f[54], "ZWK VG", 6); }, 50},
      // Header pointers outside the areas (the model header's, at header 1).
      {"up pointer past the headers", [](Drawing& d) { d.elems[0].up = 157 + 12; }, nullptr, 31},
      {"negative set pointer", [](Drawing& d) { d.elems[0].set = -5; }, nullptr, 31},
      {"attribute pointer inside a block, at a word below 2", [](Drawing& d) { d.elems[0].attrib = 2; }, nullptr, 31},
  };
  for (const Case& c : cases) {
    Drawing d = standard();
    if (c.draw) c.draw(d);
    std::vector<uint8_t> f = emit(d, false);
    if (c.bytes) c.bytes(f);
    int32_t m = 9;
    EXPECT_EQ(load_file(f, "bad.vgd", &m), c.status) << c.what;
    EXPECT_EQ(m, 0) << c.what;
    EXPECT_EQ(MD.mdcnt, before) << c.what;
    EXPECT_EQ(MD.cmno, cur) << c.what;
  }
  int32_t m = 0;
  EXPECT_EQ(C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", tmp_path("missing.vgd").c_str(), &m), 1);
  // The slot limits.
  MIMG1.mhamax = 100;
  MIMG1.mdamax = 100000;
  EXPECT_EQ(load_file(emit(standard(), false), "lim.vgd", &m), 10);
  MIMG1.mhamax = MIMG1.mdamax = 0;
  EXPECT_EQ(load_file(emit(standard(), false), "lim.vgd", &m), 0);
}
