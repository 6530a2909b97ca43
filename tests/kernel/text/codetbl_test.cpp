// Code-conversion tables: the known rows, identity of single-byte units, and
// native -> common -> native round trips checked against glibc's own
// decoders (independent of the tables' generator).
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <optional>

#include "nls_codetbl.h"

namespace {

// True when iconv's decoder `from` accepts the two bytes as one character.
class Decoder {
 public:
  // UCS-4LE gives four bytes per character in a fixed order, which is_char relies on when it
  // measures the output. A failed open shows only through ok(), so test that first.
  explicit Decoder(const char* from) : cd_(iconv_open("UCS-4LE", from)) {}
  ~Decoder() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The code goes in high byte first. Success alone is not enough: both bytes must be consumed and
  // exactly one character produced, so two single-byte characters, which give 8 bytes of output,
  // do not count.
  bool is_char(uint16_t code) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    char out[16];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    return iconv(cd_, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 && op - out == 4;
  }

 private:
  iconv_t cd_;
};

// Two rows share a lead byte. Odd rows take trails 0x40 to 0x9E, skipping 0x7F from cell 64 on,
// and even rows 0x9F to 0xFC. Leads jump from 0x9F to 0xE0 after row 62. Row 16, cell 1 gives 0x88
// and 0x9F, so 0x889F.
uint16_t jis_to_sjis(int row, int cell) {  // row, cell 1..94
  int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
  int trail = (row % 2) ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
  return static_cast<uint16_t>(lead << 8 | trail);
}

}  // namespace

TEST(CodeTables, KnownRows) {
  struct Row {
    const NLS_CODE_TABLE* table;
    uint16_t in, out;
  } rows[] = {
      {&sjis_to_ccs_table, 0x8140, 0x4140}, {&sjis_to_ccs_table, 0x8260, 0x42C1},
      {&sjis_to_ccs_table, 0x889F, 0x4867}, {&sjis_to_ccs_table, 0x829F, 0x4447},
      {&big5_to_ccs_table, 0xA140, 0x4140}, {&big5_to_ccs_table, 0xA2CF, 0x42C1},
      {&ks_to_ccs_table, 0xA3C1, 0x42C1},   {&ccs_to_sjis_table, 0x4140, 0x8140},
      {&ccs_to_sjis_table, 0x42C1, 0x8260}, {&ccs_to_sjis_table, 0x4381, 0x8341},
      {&ccs_to_pc_table, 0x4381, 0x814C},
  };
  // Full-width A shows the common code at work: 0x8260, 0xA2CF and 0xA3C1 from three native codes
  // all lead to 0x42C1.
  for (const Row& r : rows) EXPECT_EQ(r.table->code[r.in], r.out) << std::hex << r.in;
}

TEST(CodeTables, SingleByteUnitsMapToThemselves) {
  const NLS_CODE_TABLE* all[] = {&sjis_to_ccs_table, &big5_to_ccs_table, &ks_to_ccs_table,
                                 &gb_to_ccs_table,   &ccs_to_sjis_table, &ccs_to_big5_table,
                                 &ccs_to_ks_table,   &ccs_to_gb_table,   &ccs_to_pc_table};
  for (const NLS_CODE_TABLE* t : all)
    for (uint16_t c = 0x0000; c <= 0x00FF; ++c) ASSERT_EQ(t->code[c], c);
}

TEST(CodeTables, ShiftJisRoundTripCoversAllOfJisX0208) {
  Decoder euc("EUC-JP");
  ASSERT_TRUE(euc.ok());
  int count = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      if (!euc.is_char(static_cast<uint16_t>((0xA0 + row) << 8 | (0xA0 + cell)))) continue;
      ++count;
      uint16_t s = jis_to_sjis(row, cell);
      uint16_t c = sjis_to_ccs_table.code[s];
      EXPECT_NE(c, s) << std::hex << s;  // mapped into the common code
      EXPECT_GE(c >> 8, 0x41) << std::hex << s;
      // The way back must give the same code, so no two characters of the set may share a common
      // code.
      EXPECT_EQ(ccs_to_sjis_table.code[c], s) << std::hex << s;
    }
  }
  EXPECT_EQ(count, 6879);
}

TEST(CodeTables, OtherLanguagesRoundTripOnEveryCharacter) {
  struct Lang {
    const char* native;
    const NLS_CODE_TABLE* to;
    const NLS_CODE_TABLE* from;
    // A lower bound and not an exact count, as the number of characters depends on the decoder in
    // the C library.
    int min_chars;
  } langs[] = {{"BIG5", &big5_to_ccs_table, &ccs_to_big5_table, 13000},
               {"EUC-KR", &ks_to_ccs_table, &ccs_to_ks_table, 8000},
               {"GB2312", &gb_to_ccs_table, &ccs_to_gb_table, 7400}};
  for (const Lang& l : langs) {
    Decoder d(l.native);
    ASSERT_TRUE(d.ok()) << l.native;
    int chars = 0, moved = 0;
    // The sweep also passes through values that are no characters; the decoder filters them out.
    // Each table is indexed by the full two-byte code.
    for (uint32_t code = 0x8100; code <= 0xFEFE; ++code) {
      if (!d.is_char(static_cast<uint16_t>(code))) continue;
      ++chars;
      uint16_t c = l.to->code[code];
      if (c != code) ++moved;
      // Stops at the first mismatch, where a wrong table could otherwise report thousands.
      ASSERT_EQ(l.from->code[c], code) << l.native << " " << std::hex << code;
    }
    EXPECT_GE(chars, l.min_chars) << l.native;
    // With 13000 characters, more than 12870 must change their code, so a table that merely copies
    // its input fails although it would pass the round trip.
    EXPECT_GT(moved, chars * 99 / 100) << l.native;  // nearly all go through the host code page
  }
}

TEST(CodeTables, FullWidthTableFollowsJisWithTheSystemsChoices) {
  // The 95 entries cover 0x20 to 0x7E in order, so a character's entry is at its code minus 0x20;
  // 'A' is entry 33.
  for (int i = 0; i < 95; ++i) EXPECT_EQ(CODE_TBL[i].ascii, 0x20 + i);
  struct {
    int ch;
    uint16_t sjis;
  } rows[] = {{0x20, 0x8140}, {0x22, 0x818D}, {0x27, 0x818C}, {0x2D, 0x817C}, {0x30, 0x824F}, {0x41, 0x8260},
              {0x5C, 0x818F}, {0x60, 0x814D}, {0x61, 0x8281}, {0x7C, 0x8162}, {0x7E, 0x8150}};
  for (auto& r : rows) EXPECT_EQ(CODE_TBL[r.ch - 0x20].sjis, r.sjis) << std::hex << r.ch;
}

TEST(CodeTables, JisToJefReplacementRows) {
  // Rows are found by the high byte minus 0x21, cells by the low byte minus 0x21: 0x857E is row
  // entry 100, cell entry 93. A null row holds no replacements, and 0 inside a row means none for
  // that cell. Both bytes must be at least 0x21.
  auto jef = [](uint16_t jis) -> uint16_t {
    const uint16_t* row = cvttbl[(jis >> 8) - 0x21];
    return row ? row[(jis & 0xFF) - 0x21] : 0;
  };
  EXPECT_EQ(jef(0x3033), 0xF2CD);
  // The neighbour 0x3033 has a replacement, so this row exists and the 0 comes from the cell
  // itself.
  EXPECT_EQ(jef(0x3034), 0);
  EXPECT_EQ(jef(0x7421), 0xB6C6);
  EXPECT_EQ(jef(0x7422), 0xCBEA);
  EXPECT_EQ(jef(0x7423), 0xCDDA);
  EXPECT_EQ(jef(0x7424), 0xE0F6);
  EXPECT_EQ(jef(0x7F21), 0x80A1);
  EXPECT_EQ(jef(0x857E), 0x86FE);  // last cell of row 101
  EXPECT_EQ(cvttbl[0x21 - 0x21], nullptr);  // row 1 has no replacements
}
