// Drawing-name rules and list-entry conversions of the drawing class: the
// drawing file name rule, the hidden/system test, wildcard normalisation,
// attribute texts and patterns, permission bits, and the search entries
// (92-byte version-4 and 57-byte version-5) with their packed stamps.
//
// Globals: none.
// Invariants:
//  1. Stamps are stored big-endian, so a byte-wise comparison of them is a
//     chronological one.
//  2. Names copied into entries and records are bounded by their fields.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pklio_int.h"

namespace {

// Offset of the extension's dot (after the last backslash), or npos.
size_t ext_dot(const std::string& name) {
  size_t bs = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return dot;
  // A dot in a directory name is no extension: in "A.B\C" the dot at 1 lies before the backslash
  // at 3.
  if (bs != std::string::npos && dot < bs) return std::string::npos;
  return dot;
}

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void put_be16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Each of the upper bytes is widened before its shift; a plain uint8_t would be promoted to signed
// int, which a shift by 24 can overflow.
uint32_t get_be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Fixed-width decimal fields keep the numbers in time order. Year 2024, day 45, 13:07:30 gives
// "202404513" and "0730", stored as 202404513 in four bytes and 730 in two.
void pack_stamp(uint8_t* out6, int16_t year, int16_t doy, int16_t hour, int16_t min, int16_t sec) {
  char t1[32], t2[32];
  std::snprintf(t1, sizeof t1, "%4.4d%3.3d%2.2d", year, doy, hour);
  std::snprintf(t2, sizeof t2, "%2.2d%2.2d", min, sec);
  put_be32(out6, uint32_t(std::atol(t1)));
  put_be16(out6 + 4, uint16_t(std::atoi(t2)));
}

// Keeps the last star of a run, so "A**B***" becomes "A*B*". The text only shrinks, so it can be
// rewritten in place. The limit applies to the length before shrinking, and a text that is too
// long is left as it was.
int16_t normwild(char* wild, size_t limit) {
  if (std::strlen(wild) > limit) return VGSV_NOTV3;
  char* w = wild;
  for (const char* r = wild; *r; ++r) {
    if (*r == '*' && r[1] == '*') continue;
    *w++ = *r;
  }
  *w = 0;
  return 0;
}

}  // namespace

int16_t S_lst_chkdwgname(const char* name) {
  std::string n = name ? name : "";
  // The limit is the sum of the parts: 20 for the base, 1 for the dot and 3 for the extension.
  if (n.size() > 24) return VGSV_NOTV3;
  size_t dot = ext_dot(n);
  if (dot == std::string::npos) return VGSV_NOTV3;
  std::string ext = n.substr(dot + 1), base = n.substr(0, dot);
  if (ext.empty() || ext.size() > 3) return VGSV_NOTV3;
  if (ext.back() == ' ') return VGSV_NOTV3;
  if (base.empty() || base.size() > 20) return VGSV_NOTV3;
  if (base.back() == ' ') return VGSV_NOTV3;
  return 0;
}

int16_t S_loc_chk_hidden(const char* path) {
  int32_t attr = 0;
  int16_t st = S_loc_get_fattr(path, &attr);
  if (st != 0) return st;
  return (attr & (2 | 4)) ? int32_t(VGSV_DENIED) : 0;
}

int16_t S_lst_normwild(char* wild) { return normwild(wild, 24); }

int16_t S_lst_normwild5(char* wild) { return normwild(wild, 255); }

// Fills fixed positions and leaves the others as dashes. A read-only file with the archive bit
// begins "YN-------YNN-N". If the attributes cannot be read, the text stays 31 dashes.
int16_t S_lst_attrtext(const char* path, char* text32) {
  std::memset(text32, '-', 31);
  text32[31] = 0;
  int32_t a = 0;
  if (S_loc_get_fattr(path, &a) != 0) return VGSV_SHBUF;
  text32[0] = 'Y';
  // This position is the inverse of the read-only bit: Y means writable.
  text32[1] = (a & 1) ? 'N' : 'Y';
  text32[9] = (a & 32) ? 'Y' : 'N';
  text32[10] = (a & 2) ? 'Y' : 'N';
  text32[11] = (a & 4) ? 'Y' : 'N';
  text32[13] = (a & 16) ? 'Y' : 'N';
  return 0;
}

// Positions with neither Y nor N in the request stay '?', so "y-N" gives "Y?N" and then question
// marks. A null request gives 31 of them.
void S_lst_attrpattern(const char* request, char* pattern32) {
  std::memset(pattern32, '?', 31);
  pattern32[31] = 0;
  for (int i = 0; request && request[i] && i < 31; ++i) {
    char c = char(std::toupper(static_cast<unsigned char>(request[i])));
    if (c == 'Y' || c == 'N') pattern32[i] = c;
  }
}

// Bit 0 becomes 4 and bit 1 becomes 2, so 3 gives 6.
int32_t S_lst_permbits(int32_t two_bits) { return ((two_bits & 1) ? 4 : 0) + ((two_bits & 2) ? 2 : 0); }

void S_lst_makeent(int16_t type, const TAG_CLU_DRMCM* rec, const char* fname, uint8_t* entry) {
  int16_t cy = 0, cd = 0, ch = 0, cm = 0, cs = 0, my = 0, md = 0, mh = 0, mm = 0, ms = 0;
  S_clu_get_dattim(type, rec, &cy, &cd, &ch, &cm, &cs, &my, &md, &mh, &mm, &ms);
  pack_stamp(entry, cy, cd, ch, cm, cs);
  pack_stamp(entry + 6, my, md, mh, mm, ms);
  std::snprintf(reinterpret_cast<char*>(entry + 12), 81, "%.*s", 80, fname);
}

void S_lst_makeent5(int16_t type, const TAG_CLU_DRMCM* rec, const char* fname, const char* attrtext,
                    uint8_t* entry57) {
  // Built at full size because S_lst_makeent writes up to 81 bytes from offset 12, more than a
  // 57-byte entry holds.
  uint8_t big[12 + 81];
  std::memset(entry57, 0, 57);
  std::memset(big, 0, sizeof big);
  S_lst_makeent(type, rec, fname, big);
  std::memcpy(entry57, big, 12);
  std::memcpy(entry57 + 12, big + 12, 40);
  entry57[52] = 0;
  // Bit i is set for a Y at position i. A text beginning "YN-------YNN-N" sets bits 0 and 9,
  // giving 0x201.
  uint32_t bits = 0;
  for (int i = 0; attrtext && i < 31 && attrtext[i]; ++i)
    if (attrtext[i] == 'Y') bits |= 1u << i;
  put_be32(entry57 + 53, bits);
}

void S_lst_entname(const uint8_t* entry, char* name) {
  std::snprintf(name, 81, "%.*s", 80, reinterpret_cast<const char*>(entry + 12));
}

void S_lst_ent5rec(const uint8_t* entry57, char* name, char* attrtext32) {
  // The 40-byte name field may be full and without a terminator, so it gets one here.
  char tmp[41];
  std::memcpy(tmp, entry57 + 12, 40);
  tmp[40] = 0;
  std::snprintf(name, 81, "%.*s", 80, tmp);
  name[40] = 0;
  uint32_t bits = get_be32(entry57 + 53);
  // A clear bit reads as 'N', so the dashes of the original text do not come back.
  for (int i = 0; i < 31; ++i) attrtext32[i] = (bits & (1u << i)) ? 'Y' : 'N';
  attrtext32[31] = 0;
}
