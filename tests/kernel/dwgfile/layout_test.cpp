// The payload layout table against the byte-order conversion: every named
// element type has a row, and every row's payload (every subtype, every
// attribute record, the set data under every set) comes back word for word
// after being written in file order and read again. The images are written
// word by word here, so types the element store refuses to store (3-D data)
// are covered as well.
#include "dwgfile.h"
#include "elmlayout.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "mltmi.h"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace elmlayout;

TEST(PayloadLayout, EveryNamedTypeHasARow) {
  for (int32_t type : kElmTypeCodes) {
    bool found = false;
    for (int32_t sub = 0; sub < 64 && !found; ++sub) found = find_row(type, sub) != nullptr;
    EXPECT_TRUE(found) << "type " << type;
  }
  for (int32_t type : {9000, 9001, 9449, 9451, 9500})  // the set range
    EXPECT_NE(find_row(type, 0), nullptr) << type;
  for (int32_t type : {0, 4, 3010, 4000, 9505, 10001, 10851}) EXPECT_EQ(find_row(type, 0), nullptr) << type;
  // Subtypes without a layout stay as stored.
  EXPECT_EQ(find_row(ELM_SPLINE, 5), nullptr);
  EXPECT_EQ(find_row(ELM_SYMBOL, 8), nullptr);
}

// A model image written word by word: headers at 1, 13, 25, ...; blocks
// appended to the data area.
class Image {
 public:
  Image() {
    m_ = C_mltmi_miopen(0, 0);
    C_mltmi_miactv(m_);
    C_mltmi_micrnt(m_);
    EXPECT_EQ(C_mltmi_miexp(m_, 0, 120000), 0);   // header words
    EXPECT_EQ(C_mltmi_miexp(m_, 1, 2000000), 0);  // data words
    C_mltmi_micrnt(m_);
    std::fill(MD4H.base, MD4H.base + MD4H.len, 0);
    std::fill(MD4D.base, MD4D.base + MD4D.len, 0);
  }
  bool room(int32_t words) const { return next_hp_ + 12 <= MD4H.len && pos_ + words + 2 < MD4D.len; }
  // A new element; its header pointer.
  int32_t element(int32_t type, int32_t sub) {
    const int32_t hp = next_hp_;
    next_hp_ += HW_WORDS;
    MD4H.base[hp - 1] = int32_t((uint32_t(type) << 16) | (uint32_t(sub) << 8) | 1u);
    return hp;
  }
  // A block of hp in header word `which`, with `content` words.
  void block(int32_t hp, int32_t which, const std::vector<int32_t>& content) {
    const int32_t at = pos_;
    MD4D.base[at - 1] = int32_t(content.size()) + 2;
    MD4D.base[at] = hp;
    std::copy(content.begin(), content.end(), MD4D.base + at + 1);
    MD4H.base[hp + which - 1] = at;
    pos_ += int32_t(content.size()) + 2;
  }
  int32_t hsize() const { return next_hp_; }
  int32_t dsize() const { return pos_; }

 private:
  int32_t m_ = 0;
  int32_t next_hp_ = 1;
  int32_t pos_ = 1;
};

// Payload words: small numbers in both halves (so counts and kinds steer
// deep into the layouts), doubles, and arbitrary words.
std::vector<int32_t> payload(std::mt19937& rng, int32_t n) {
  std::vector<int32_t> v(size_t(std::max(n, 0)));
  for (int32_t& w : v) {
    switch (rng() % 4) {
      case 0: w = int32_t((rng() % 48) | ((rng() % 48) << 16)); break;
      case 1: w = int32_t(rng() % 48); break;
      case 2: w = int32_t(0x40100000u + (rng() % 16)); break;
      default: w = int32_t(rng()); break;
    }
  }
  return v;
}

TEST(PayloadLayout, EveryRowComesBackAfterWritingAndReading) {
  MDCVT.mdl3D_cvt_flag = 1;
  MDCVT.RC_Sect_Line = 1;
  Image img;
  std::mt19937 rng(19);
  const Table t = table();
  // Sets for the set-data elements: every set type with subtypes 0 to 13.
  std::vector<int32_t> sets;
  for (int32_t type : {ELM_DIMENSION, ELM_DIMENSION_3016, ELM_DIM_GROUP_3019, ELM_DIM_GROUP_3020,
                       ELM_DIM_GROUP_3021, ELM_CONSTRAINT_SET, ELM_PARAM_DIM_SET, ELM_PARAM_DIM_SET_3032,
                       ELM_3D_10610, ELM_3D_10611, ELM_3D_10620})
    for (int32_t sub = 0; sub <= 13; ++sub) sets.push_back(img.element(type, sub));
  struct Written {
    int32_t type, sub, at, len;
    bool by_set;  // set data: converted only under some sets
  };
  std::vector<Written> written;
  for (size_t r = 0; r < t.ntypes; ++r) {
    const TypeRow& row = t.types[r];
    std::vector<int32_t> types = {row.first};  // a range of types: its first and last
    if (row.last != row.first) types.push_back(row.last);
    for (int32_t type : types) {
      for (int32_t sub = 0; sub < 64; ++sub) {
        if (row.subs != kAll && !((row.subs >> sub) & 1)) continue;
        const bool by_set = type == ELM_SET_DATA || type == ELM_3D_10605;
        for (size_t s = 0; s < (by_set ? sets.size() : 1); ++s) {
          for (int32_t len : {0, 1, 3, 17, 61, 250}) {
            ASSERT_TRUE(img.room(len + 40));
            const int32_t hp = img.element(type, sub);
            if (by_set) img.block(hp, HW_SET, {1, sets[s]});
            written.push_back({type, sub, img.dsize(), len, by_set});
            img.block(hp, HW_DATA1, payload(rng, len));
          }
        }
        if (row.subs == kAll) break;  // one subtype stands for all
      }
    }
  }
  // Attribute-data blocks: every record row, under a line and under another owner.
  for (int32_t owner_type : {ELM_LINE, ELM_TEXT}) {
    for (size_t r = 0; r < t.nattrs; ++r) {
      for (int32_t len : {1, 2, 12, 70, 90}) {
        ASSERT_TRUE(img.room(len + 20));
        const int32_t hp = img.element(owner_type, 0);
        img.block(hp, HW_DATA1, payload(rng, 8));
        std::vector<int32_t> recs = payload(rng, len);
        recs[0] = int32_t(uint32_t(len) | (uint32_t(t.attrs[r].id) << 16));
        std::vector<int32_t> tail = payload(rng, 5);
        tail[0] = int32_t(5u | (uint32_t(t.attrs[r].id) << 16));
        if (t.attrs[r].id == ATTR_5042) {
          // Word 1 is read back as one integer when its first two stored
          // bytes are zero: two halves whose first is 0 would not come back.
          if (len > 1) recs[1] = int32_t(0x00070001);
          tail[1] = int32_t(0x00090002);
        }
        recs.insert(recs.end(), tail.begin(), tail.end());
        written.push_back({owner_type, t.attrs[r].id, img.dsize(), len + 5, false});
        img.block(hp, HW_DATA2, recs);
      }
    }
  }
  const std::vector<int32_t> hdr(MD4H.base, MD4H.base + img.hsize() - 1);
  const std::vector<int32_t> dat(MD4D.base, MD4D.base + img.dsize() - 1);
  ASSERT_GE(C_dwgswap(2, img.hsize(), img.dsize()), 0);
  // Every layout with numbers changed its payload in file order.
  for (const Written& w : written) {
    const TypeRow* row = find_row(w.type, w.sub);
    if (w.len < 17 || w.by_set || (row != nullptr && row->steps.n == 0)) continue;
    bool changed = false;
    for (int32_t k = 0; k < w.len && !changed; ++k) changed = MD4D.base[w.at + 2 + k - 1] != dat[size_t(w.at + 2 + k - 1)];
    EXPECT_TRUE(changed) << "type " << w.type << " subtype or record " << w.sub << " length " << w.len;
  }
  ASSERT_GE(C_dwgswap(1, img.hsize(), img.dsize()), 0);
  for (size_t i = 0; i < hdr.size(); ++i) ASSERT_EQ(MD4H.base[i], hdr[i]) << "header word " << i + 1;
  const std::vector<int32_t> back(MD4D.base, MD4D.base + img.dsize() - 1);
  // Except: 10510 data of an odd length, whose last double overlaps the two
  // integers after it (the layout as the file format defines it): word C - 2
  // is converted twice and its double does not come back. Real 10510 data
  // have an even length.
  std::vector<bool> skip(dat.size());
  for (const Written& w : written)
    if (w.type == ELM_3D_10510 && w.len % 2 == 1)
      for (int32_t c : {w.len - 3, w.len - 2})
        if (c >= 0) skip[size_t(w.at + 2 + c - 1)] = true;
  for (size_t i = 0; i < dat.size(); ++i)
    if (!skip[i]) { ASSERT_EQ(back[i], dat[i]) << "data word " << i + 1; }
}

}  // namespace

namespace {

// 3-D element data 10800: words 0-1 integers, word 0 holding n, then n
// integers from word 2; the words after them are bytes and stay.
TEST(PayloadLayout, ThreeDListCountIsWordZero) {
  MDCVT.mdl3D_cvt_flag = 1;
  Image img;
  // Data word 1 holds the model header's block, as in every drawing.
  img.block(img.element(ELM_MODEL_HEADER, 0), HW_DATA1, {});
  const int32_t hp = img.element(ELM_3D_10800, 0);
  const std::vector<int32_t> native = {3, 7, 0x11223344, 0x55667788, 0x0A0B0C0D, 0x01020304, 0x7F000001};
  const int32_t at = img.dsize();
  img.block(hp, HW_DATA1, native);
  ASSERT_GE(C_dwgswap(2, img.hsize(), img.dsize()), 0);
  for (int32_t c = 0; c < int32_t(native.size()); ++c) {
    const bool number = c < 2 + native[0];
    const int32_t want = number ? int32_t(__builtin_bswap32(uint32_t(native[size_t(c)]))) : native[size_t(c)];
    EXPECT_EQ(MD4D.base[at + 2 + c - 1], want) << "word " << c;
  }
  ASSERT_GE(C_dwgswap(1, img.hsize(), img.dsize()), 0);
  for (int32_t c = 0; c < int32_t(native.size()); ++c) EXPECT_EQ(MD4D.base[at + 2 + c - 1], native[size_t(c)]);
}

// Record 5047 holds 16-bit fields from word 19 to its end, in pairs of
// words: the lone last word of a record of even length is converted as two
// 16-bit fields too, and the record that follows keeps its own head word's
// conversion.
TEST(PayloadLayout, Record5047ConvertsItsFieldsToItsEndOnly) {
  auto halves = [](int32_t w) {
    const uint32_t u = uint32_t(w);
    return int32_t((uint32_t(__builtin_bswap16(uint16_t(u >> 16))) << 16) | __builtin_bswap16(uint16_t(u)));
  };
  auto whole = [](int32_t w) { return int32_t(__builtin_bswap32(uint32_t(w))); };
  for (const int32_t length : {20, 21, 22}) {
    Image img;
    const int32_t hp = img.element(ELM_LINE, 0);
    std::vector<int32_t> native;
    native.push_back(int32_t((uint32_t(ATTR_5047) << 16) | uint32_t(length)));
    for (int32_t k = 1; k < length; ++k) native.push_back(0x01020304 + k);
    native.push_back(int32_t((uint32_t(ATTR_5043) << 16) | 2u));  // the next record
    native.push_back(0x0A0B0C0D);
    const int32_t at = img.dsize();
    img.block(hp, HW_DATA2, native);
    ASSERT_GE(C_dwgswap(2, img.hsize(), img.dsize()), 0);
    for (int32_t c = 0; c < int32_t(native.size()); ++c) {
      const int32_t w = native[size_t(c)];
      int32_t want = w;  // words 4-17: bytes
      if (c == 0 || c == length || (c >= 19 && c < length)) want = halves(w);
      else if ((c >= 1 && c <= 3) || c == 18 || c == length + 1) want = whole(w);
      EXPECT_EQ(MD4D.base[at + 2 + c - 1], want) << "length " << length << ", word " << c;
    }
    ASSERT_GE(C_dwgswap(1, img.hsize(), img.dsize()), 0);
    for (int32_t c = 0; c < int32_t(native.size()); ++c) EXPECT_EQ(MD4D.base[at + 2 + c - 1], native[size_t(c)]);
  }
}

}  // namespace

namespace {

// The pointer-bearing words of a payload, as "w" or "w!" (non-zero rule).
std::string pointer_words(int32_t type, int32_t sub, const std::vector<int32_t>& payload) {
  std::string out;
  elmlayout::for_each_pointer(elmlayout::pointer_rules(type, sub), payload.data(), int32_t(payload.size()),
                              [&](int32_t w, bool nonzero) {
                                out += (out.empty() ? "" : " ") + std::to_string(w) + (nonzero ? "!" : "");
                              });
  return out;
}

TEST(PayloadLayout, PointerWordsByType) {
  struct Case {
    int32_t type, sub;
    std::vector<int32_t> payload;
    const char* words;
    bool links, blocks;
  };
  const std::vector<int32_t> p14(14, 0);
  const Case cases[] = {
      {ELM_LINE, 0, {0, 0, 0, 0}, "", true, true},
      {ELM_SPLINE, 1, {0, 0, 0, 0, 0}, "4", true, true},                  // offset-spline list: last word
      {ELM_SPLINE, 2, p14, "10!", true, true},                             // parent spline, in a longer payload
      {ELM_SPLINE, 3, p14, "", true, true},
      {ELM_DITTO, 0, p14, "11!", true, true},
      {ELM_MODEL_HEADER, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 13, 25, 37, 49},
       "22 23 24", false, false},
      {ELM_VIEW_LIST, 0, {0, 49, 0, 61}, "1 3", false, true},
      {ELM_DETAIL_LIST, 0, {5, 13, 25, 37}, "1 2 3", false, true},          // count above the room
      {ELM_SYSTEM_SYMBOLS, 0, {13, 1, 2, 3, 25, 1, 2, 3}, "0 4", false, true},
      {ELM_USER_SET, 0, {2, 13, 25, 37}, "1! 2!", true, true},
      {ELM_SET_9000_FIRST + 7, 0, {-1, 13}, "", true, true},               // a negative count holds none
      {ELM_PART_HOLDER, 0, std::vector<int32_t>(31, 0),
       "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 27 28 29 30", false, true},
      {ELM_3D_10821, 0, {0}, "", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pointer_words(c.type, c.sub, c.payload), c.words) << c.type << "/" << c.sub;
    const elmlayout::Pointers p = elmlayout::pointer_rules(c.type, c.sub);
    EXPECT_EQ(p.links, c.links) << c.type;
    EXPECT_EQ(p.blocks, c.blocks) << c.type;
  }
  EXPECT_FALSE(elmlayout::pointer_rules(ELM_3D_10821, 0).data2);
  EXPECT_TRUE(elmlayout::pointer_rules(ELM_3D_10820, 0).data2);
}

}  // namespace
