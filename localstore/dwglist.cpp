// The drawing lists of the local store server, behind the IPkDwgC methods
// Fchk, Dwgcnt, List2, List4m/List5m (searches into a list work file) and
// List4g/List5g (fetches from it), with the line range of List2 and the
// day-of-year conversion of the date filters.
//
// Keeps no state between calls: a search's records live in its work file
// (record i at (i - 1) x record size), which the fetches open by the path
// the kernel passes back.
// Invariants:
//  1. The directory is read once into a name list before any file is
//     opened; in header-free mode (a name-only search without stamp keys) no
//     file is opened, and with details pending a file is opened only when
//     its record is fetched the first time (filled records are written back).
//  2. A search that finds nothing leaves no work file; every name list and
//     work-file descriptor is closed before the call returns.
//  3. Every size handed to an allocation is bounded by the directory's
//     names or the caller's request; List2's array holds the lines asked
//     for, in either order, or the list's lines when more than 65535 are
//     asked for.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "aplarea.h"
#include "drmconv.h"
#include "pklio_int.h"
#include "srvcrc.h"
#include "srvfile.h"
#include "srvstr.h"
#include "srvtime.h"

namespace {

// Bytes per in-memory search entry. The scan loop of pk_list_search collects either kind in a
// buffer of kEntry4 bytes, so kEntry5 must not grow beyond kEntry4 unless that buffer grows too.
constexpr int32_t kEntry4 = 92;       // TAG_LST4ENT
constexpr int32_t kEntry5 = 57;       // TAG_LST5ENT
constexpr int32_t kMaxKeys = 10;
constexpr uint64_t kMaxList2Lines = 65535;  // the largest List2 page allocated as asked
// The fill pass of a fetch reuses one buffer of this many records, so its memory does not depend
// on how many records the caller requests.
constexpr int32_t kFetchPiece = 200;  // records filled per piece
constexpr int32_t kAllowedAttrs = -7;  // every attribute but hidden and system
constexpr int kErrorNumberAccessDenied = 65;

// Bits of the search mask srchSb. kSbPending is a mode and not a filter: pk_list_search removes it
// before comparing the remaining bits for equality with kSbWild or kSbNames.
constexpr int32_t kSbWild = 0x0001, kSbText = 0x0002, kSbType = 0x0004, kSbUpdUser = 0x0008,
                  kSbUpdAfter = 0x0010, kSbUpdBefore = 0x0020, kSbAttr = 0x0040, kSbCrtAfter = 0x0080,
                  kSbCrtBefore = 0x0100, kSbNames = 0x0200, kSbCrtUser = 0x0400, kSbCmp = 0x0800,
                  kSbApl = 0x1000, kSbImp = 0x2000, kSbFileAttr = 0x4000, kSbPending = 0x40000000;

// ---- admitted drawings of Fchk, Dwgcnt and List2 ------------------------------------------

bool admitted(const std::string& dir, const char* name, const char* wild, int32_t verbits, int16_t* type,
              TAG_CLU_DRMCM* hdr) {
  // The name tests come first because they need no file access; the header is read just for names
  // that pass them.
  if (S_lst_chkdwgname(name) != 0 || S_dwg_os_wildcheck(name, wild) != 1) return false;
  if (S_clu_get_drmcm(dir.c_str(), name, type, hdr) != 0) return false;
  const int32_t flags = S_clu_check_dwgtyp(hdr);
  // Each flag of the drawing must be present in verbits: flags 2 passes with verbits 3 but not
  // with verbits 1. Zero flags need their own test, since 0 & verbits equals 0 and would otherwise
  // pass.
  return flags != 0 && (flags & verbits) == flags;
}

// The wildcard normalised for Fchk and Dwgcnt (24 characters at most).
int16_t norm_wild(const std::string& wild, std::string* out) {
  char buf[300];
  std::snprintf(buf, sizeof buf, "%.255s", wild.c_str());
  const int16_t st = S_lst_normwild(buf);
  *out = buf;
  return st;
}

// ---- sort keys ----------------------------------------------------------------------------

// The values of a VT_ARRAY|VT_I2 VARIANT (directly or by reference).
bool shorts_of(const VARIANT& v, std::vector<int16_t>* out) {
  out->clear();
  SAFEARRAY* a = pk_array_of(v);
  const VARTYPE t = VARTYPE(v.vt & ~VT_BYREF);
  if (a == nullptr || t != (VT_ARRAY | VT_I2) || SafeArrayGetDim(a) != 1) return false;
  // These starting bounds describe an empty array. The loop runs from the array's own lower bound,
  // so arrays based at 0 and at 1 both work.
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(a, 1, &lo)) || FAILED(SafeArrayGetUBound(a, 1, &hi))) return false;
  for (LONG i = lo; i <= hi && out->size() < size_t(kMaxKeys); ++i) {
    int16_t x = 0;
    if (FAILED(SafeArrayGetElement(a, &i, &x))) return false;
    out->push_back(x);
  }
  return true;
}

// Parallel arrays: element i of each one belongs to sort key i, so an index is valid only below
// the shortest length, which read_keys returns as the count.
struct KeyArrays {
  std::vector<int16_t> type, dir, bgn, end;
};

// The keys the client sent: their count (0 when the four arrays are not all
// VT_ARRAY|VT_I2), at most 10 and at most the arrays' common length.
int32_t read_keys(int32_t keynum, const VARIANT (&keys)[4], KeyArrays* k) {
  // Zero and negative counts go back unchanged with the arrays left empty. List2 relies on this,
  // because it treats -1 (no sorting) differently from 0 (sort by option1).
  if (keynum <= 0) return keynum;
  if (!shorts_of(keys[0], &k->type) || !shorts_of(keys[1], &k->dir) || !shorts_of(keys[2], &k->bgn) ||
      !shorts_of(keys[3], &k->end))
    return 0;
  // Example: keynum 12 with arrays of 10, 10, 3 and 10 elements gives 3 keys.
  const size_t n = std::min({size_t(std::min(keynum, kMaxKeys)), k->type.size(), k->dir.size(), k->bgn.size(),
                             k->end.size()});
  return int32_t(n);
}

// Field bounds [lo, hi) of the search entries: name, creation and
// last-change stamps.
void bounds_of(int kind, int16_t* lo, int16_t* hi) {
  // The bounds are byte offsets into an entry: 6 bytes for each stamp and 25 for the name. A kind
  // other than 2 or 3 means the name.
  if (kind == 2) *lo = 0, *hi = 6;
  else if (kind == 3) *lo = 6, *hi = 12;
  else *lo = 12, *hi = 37;
}

std::vector<TAG_LSTSRTKEY> build_keys(int32_t n, const KeyArrays& k) {
  std::vector<TAG_LSTSRTKEY> keys;
  bool has_name = false;
  for (int32_t i = 0; i < n; ++i) {
    int kind = k.type[size_t(i)];
    // An unknown kind falls back to the whole-name kind instead of failing the search.
    if (kind < 1 || kind > 5) kind = 1;
    int16_t lo, hi;
    bounds_of(kind, &lo, &hi);
    TAG_LSTSRTKEY key{int16_t(k.dir[size_t(i)] == 1 ? 1 : -1), lo, int16_t(hi - lo), 3};
    if (kind == 1 || kind == 4 || kind == 5) {
      has_name = true;
      int b = k.bgn[size_t(i)], e = k.end[size_t(i)];
      // The client's columns are 1-based and may come in either order. Columns 8 and 3 are swapped
      // to 3 and 8, which gives nPos 12 + 3 - 1 = 14 and nLen 6.
      if (b > e) std::swap(b, e);
      key.nPos = int16_t(std::min(lo + b - 1, int(hi)));
      key.nLen = int16_t(std::min(e - b + 1, hi - lo));
      key.nKind = kind == 4 ? 1 : kind == 5 ? 2 : 3;
    }
    keys.push_back(key);
  }
  // With stamp keys alone, drawings with equal stamps would have no defined order, so the name is
  // added as the last key in the direction of the first one. The limit on n keeps the list within
  // kMaxKeys; 9 or 10 client keys get no extra key.
  if (!has_name && n > 0 && n < 9) keys.push_back(TAG_LSTSRTKEY{keys[0].nDir, 12, 25, 3});
  return keys;
}

// Sorts the entries in place; on failure they keep their scan order.
void sort_entries(std::vector<uint8_t>* entries, int32_t entry_size, const std::vector<TAG_LSTSRTKEY>& keys) {
  if (entries->empty() || keys.empty()) return;
  // S_lst_sort writes its result to a second buffer, which replaces the entries only when it
  // reports success, so a failed sort cannot leave them half ordered.
  std::vector<uint8_t> sorted;
  try {
    sorted.resize(entries->size());
  } catch (const std::bad_alloc&) {
    return;
  }
  if (S_lst_sort(entries->data(), sorted.data(), int32_t(entries->size()), entry_size, int16_t(keys.size()),
                 keys.data()) == 0)
    entries->swap(sorted);
}

// ---- record helpers ---------------------------------------------------------------------------

void put_le32(uint8_t* p, int32_t v) {
  // The shifts work on an unsigned copy so that a negative value is split into its plain bit
  // pattern. The value 300 is stored as the bytes 2C 01 00 00.
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

// The error header of a file that cannot be opened: 400 blanks with the
// error text at the title.
void error_header(TAG_CLU_DRMCM* hdr, bool denied) {
  // The text is put at offset 84, where search_entry also finds the title of a header that is not
  // type 2. The caller therefore has to treat the result as version 3.
  std::memset(hdr->raw, ' ', sizeof hdr->raw);
  const char* t = denied ? "***** PERMISSION ERROR *****" : "***** READACCESS ERROR *****";
  std::memcpy(hdr->raw + 84, t, std::strlen(t));
}

// A List2 record (220 bytes) for the file `name` of `dir`.
void list2_record(const std::string& dir, const char* name, int32_t option2, uint8_t* rec) {
  std::memset(rec, 0, 40);
  // A name of 40 characters fills its field and the closing NUL falls on rec[40], the first byte
  // after it. The name must therefore be written before the part from offset 40 is filled.
  std::snprintf(reinterpret_cast<char*>(rec), 41, "%.40s", name);
  TAG_CLU_DRMCM hdr;
  int16_t version = 0;
  int32_t size = 0;
  const int32_t fd = S_srv_open(pk_join(dir, name).c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd >= 0) {
    // An unreadable header whose version is also unknown becomes a blank version 3 header, so the
    // file still gets its line with name and size. If the version was recognised, the switch below
    // goes by that version.
    if (S_clu_get_drmcm2(fd, &version, &hdr) != 0 && version == 0) {
      std::memset(hdr.raw, ' ', sizeof hdr.raw);
      version = 3;
    }
    const int32_t end = S_srv_lseek(fd, 0, 2);
    size = end < 0 ? 0 : end;
    (void)S_srv_close(fd);
  } else {
    // The error number has to be read directly after the failed open, before another service call
    // can replace it.
    error_header(&hdr, S_srv_GetLastErrNum() == kErrorNumberAccessDenied);
    version = 3;
  }
  const int16_t title = option2 == 1 ? 1 : 0;
  if (version == 2) S_lst_v2detail(rec, 2, title, reinterpret_cast<const uint8_t*>(&hdr.v2));
  else if (version == 3) S_lst_v3detail(rec, 2, title, hdr.raw);
  else std::memset(rec + 40, ' ', 180);
  // The size goes in last, because the blank form above fills bytes 40 to 219 and would overwrite
  // it at 208.
  put_le32(rec + 208, size);
}

// The detail-pending form (name at 68, fetched later) or the names-only
// form of a level-4 or level-5 record.
void pending_record(int16_t level, const char* name, bool names_only, uint8_t* rec) {
  pk_lst_prepare_detail(level, rec);
  if (names_only) return;
  // A zero at offset 40 marks the record as not yet filled; pk_list_fetch skips records where that
  // byte is not zero. The name is kept again at 68 because the field at the start of the record
  // holds at most 39 characters.
  std::memset(rec + 40, 0, 4);
  std::snprintf(reinterpret_cast<char*>(rec + 68), 81, "%.80s", name);
}

// ---- searches ---------------------------------------------------------------------------------

// The five 32-bit values of a date VARIANT, zeros for elements not there;
// false when it is not VT_ARRAY|VT_I4.
bool dates_of(const VARIANT& v, LONG lo, LONG hi, int32_t (&out)[5]) {
  std::fill(std::begin(out), std::end(out), 0);
  SAFEARRAY* a = pk_array_of(v);
  if (a == nullptr || VARTYPE(v.vt & ~VT_BYREF) != (VT_ARRAY | VT_I4)) return false;
  // i follows the array's own index while k counts the output slots, so the lower bound does not
  // matter. A failed read is ignored and leaves the zero set above.
  for (LONG i = lo, k = 0; i <= hi && k < 5; ++i, ++k) (void)SafeArrayGetElement(a, &i, &out[k]);
  return true;
}

// A point in time as two decimal numbers that compare in calendar order, date as yyyymmdd and time
// as hhmmss with the seconds at 00.
struct Limit {
  int32_t date, time;
};

Limit limit_of(const int32_t (&v)[5]) {
  // The values 2024, 3, 5, 14, 30 become date 20240305 and time 143000.
  return Limit{v[0] * 10000 + v[1] * 100 + v[2], (v[3] * 100 + v[4]) * 100};
}

bool after_or_at(int32_t date, int32_t time, const Limit& l) {
  // The time counts only on the limit's own day, and the limit itself is included.
  return date > l.date || (date == l.date && time >= l.time);
}
bool before_or_at(int32_t date, int32_t time, const Limit& l) {
  return date < l.date || (date == l.date && time <= l.time);
}

bool stamp_within(int16_t year, int16_t yday, int16_t hour, int16_t minute, const Limit& lo, const Limit& hi) {
  int16_t month = 0, day = 0;
  // The header's stamp has a day of the year, so it is converted before it can be compared: day 65
  // of 2024 is March 5, which gives 20240305. Seconds are left out here as in the limits, so a
  // whole minute is either inside or outside.
  S_lst_yday2mday(year, yday, &month, &day);
  const int32_t date = year * 10000 + month * 100 + day, time = (hour * 100 + minute) * 100;
  return after_or_at(date, time, lo) && before_or_at(date, time, hi);
}

// Texts compared over n characters, stopping at a NUL.
bool same_user(const char* want, const char* have, int n) { return std::strncmp(want, have, size_t(n)) == 0; }

// The criteria of one search, prepared once by pk_list_search and then read by search_entry for
// each name. The bits in sb decide which of the other fields are used.
struct Filters {
  int version;  // 4 or 5
  int32_t sb, dwgTyp, dwgAtt1, dwgAtt2, cmpTyp, apTyp;
  // The defaults leave a side open: a four-digit year and a normal time lie between them. A filter
  // with just one date can so use the same range test as one with two.
  Limit updLo{0, 0}, updHi{99999999, 999900}, crtLo{0, 0}, crtHi{99999999, 999900};
  std::string wild, text, updUid, crtUid;
  std::vector<std::string> items;  // file-location items (0x2000)
  char attrPattern[32] = {};
  bool headerFree = false;
};

bool type_accepted(const Filters& f, int32_t flags, const TAG_CLU_DRMCM& hdr) {
  if (flags == 1) return (f.dwgTyp & 7) != 0;
  if (flags == 2) return (f.dwgTyp & 8) != 0;
  if (flags != 16) return false;
  if (f.version == 4) return (f.dwgTyp & 16) != 0;
  // Version 5 divides the drawings with flag 16 further by the second character of their type
  // field; version 4 has a single bit for them. The cast is needed because toupper is undefined
  // for negative char values.
  const char c = char(std::toupper(static_cast<unsigned char>(hdr.v3.dwgtyp[1])));
  static const struct {
    char c;
    int32_t bit;
  } kKinds[] = {{'D', 0x10}, {'P', 0x20}, {'A', 0x40}, {'L', 0x80}, {'S', 0x100}, {'C', 0x200}};
  for (const auto& k : kKinds)
    if (k.c == c) return (f.dwgTyp & k.bit) != 0;
  // A letter that is not in the table is accepted whatever bits dwgTyp has.
  return true;
}

bool attrs_accepted(const Filters& f, int16_t type, const TAG_CLU_DRMCM& hdr) {
  char st[4];
  S_clu_get_f1f2(type, &hdr, st);
  // 0x55 is the sum of the four security bits in the table below; other bits of dwgAtt1 are not
  // looked at. If several are set, one matching level is enough.
  if (f.dwgAtt1 & 0x55) {
    static const struct {
      int32_t bit;
      char c;
    } kSecurity[] = {{0x01, '1'}, {0x04, '2'}, {0x10, '3'}, {0x40, '4'}};
    bool ok = false;
    for (const auto& s : kSecurity) ok = ok || ((f.dwgAtt1 & s.bit) && st[1] == s.c);
    if (!ok) return false;
  }
  if (f.dwgAtt2 != 0) {
    // The status characters are turned into a bit set that can be tested against dwgAtt2. 'P' with
    // a last character '3' gives 2 + 12 = 14, and since 12 contains both 4 and 8, a request for
    // either of these bits accepts it.
    int32_t marks = (st[2] == 'O' ? 1 : 0) + (st[0] == 'P' ? 2 : 0);
    if (st[3] == '1') marks += 4;
    else if (st[3] == '2') marks += 8;
    else if (st[3] == '3') marks += 12;
    if (marks == 0 || (marks & f.dwgAtt2) == 0) return false;
  }
  return true;
}

// Whether the name becomes an entry; fills the entry when it does.
bool search_entry(const Filters& f, const std::string& dir, const char* name, uint8_t* entry) {
  // The tests run from cheap to costly: first the name, then the header fields, then the calls
  // that are given the file's path. The first failed test ends the work for this name.
  if (S_lst_chkdwgname(name) != 0) return false;
  if (f.sb & (kSbWild | kSbNames)) {
    const int32_t m = f.version == 4 ? S_dwg_os_wildcheck(name, f.wild.c_str())
                                     : S_dwg_os_multiwildcheck(name, f.wild.c_str());
    if (m != 1) return false;
  }
  TAG_CLU_DRMCM hdr;
  int16_t type = 0;
  if (f.headerFree) {
    // Without a header the entry is built from blanks and the name, so its stamps mean nothing.
    // That is why a stamp sort key rules this mode out.
    std::memset(&hdr, ' ', sizeof hdr);
  } else {
    if (S_clu_get_drmcm(dir.c_str(), name, &type, &hdr) != 0) return false;
    if ((f.sb & kSbType) && !type_accepted(f, S_clu_check_dwgtyp(&hdr), hdr)) return false;
    if (f.sb & kSbText) {
      // The title is copied out because a header field has no terminator of its own, while the
      // search function expects a terminated text. Offset and length depend on the header type: 57
      // characters at 60 for type 2, otherwise 100 at 84.
      const std::string title(reinterpret_cast<const char*>(hdr.raw) + (type == 2 ? 60 : 84), type == 2 ? 57 : 100);
      int32_t pos = 0;
      // An empty search text matches no drawing rather than all of them.
      if (f.text.empty() || S_srv_utl_dbstrstr(title.c_str(), f.text.c_str(), &pos) != 0) return false;
    }
    // The user fields hold 6 characters in a type 2 header and 8 otherwise. A shorter id is not
    // treated as a prefix: \"AB\" does not match \"AB\" followed by blanks, so the wanted id must
    // be padded like the field.
    const int users = type == 2 ? 6 : 8;
    if ((f.sb & kSbUpdUser) && !same_user(f.updUid.c_str(), type == 2 ? hdr.v2.offusr : hdr.v3.offusr, users))
      return false;
    if ((f.sb & kSbCrtUser) && !same_user(f.crtUid.c_str(), type == 2 ? hdr.v2.txtusr : hdr.v3.txtusr, users))
      return false;
    if (f.sb & (kSbUpdAfter | kSbUpdBefore | kSbCrtAfter | kSbCrtBefore)) {
      int16_t cy = 0, cd = 0, ch = 0, cm = 0, cs = 0, my = 0, md = 0, mh = 0, mm = 0, ms = 0;
      S_clu_get_dattim(type, &hdr, &cy, &cd, &ch, &cm, &cs, &my, &md, &mh, &mm, &ms);
      if ((f.sb & (kSbUpdAfter | kSbUpdBefore)) && !stamp_within(my, md, mh, mm, f.updLo, f.updHi)) return false;
      if ((f.sb & (kSbCrtAfter | kSbCrtBefore)) && !stamp_within(cy, cd, ch, cm, f.crtLo, f.crtHi)) return false;
    }
    if ((f.sb & kSbAttr) && !attrs_accepted(f, type, hdr)) return false;
    const std::string path = pk_join(dir, name);
    // This lookup is left out when both masks are zero, as there is nothing to compare, and also
    // for searches with kSbNames.
    if ((f.sb & (kSbCmp | kSbApl)) && !(f.sb & kSbNames) && (f.cmpTyp != 0 || f.apTyp != 0)) {
      int32_t app = 0, cmp = 0;
      if (S_apl_get_apexist(path.c_str(), &app, &cmp) != 0) return false;
      if ((f.sb & kSbCmp) && (f.cmpTyp & cmp) == 0) return false;
      if (f.apTyp != 0 && (f.apTyp & app) == 0) return false;
    }
    if (f.version == 5 && (f.sb & kSbImp)) {
      // Type 2 drawings never match a file-location search, and neither does anything when no
      // items could be read from the request.
      if (type == 2 || f.items.empty()) return false;
      std::vector<char*> pats;
      // The pointers refer to the strings inside f.items, which outlive the call. The cast is
      // there because the function takes non-const pointers.
      for (const std::string& s : f.items) pats.push_back(const_cast<char*>(s.c_str()));
      if (S_utl_compare_revsearch(path.c_str(), int32_t(pats.size()), pats.data()) != 1) return false;
    }
  }
  char attr[32];
  // The 31 dashes are what a version 5 entry carries when the search has no attribute filter; with
  // the filter they are replaced by the file's own attributes.
  std::memset(attr, '-', 31);
  attr[31] = 0;
  if (f.version == 5 && (f.sb & kSbFileAttr)) {
    if (S_lst_attrtext(pk_join(dir, name).c_str(), attr) != 0) return false;
    // The pattern is compared position by position, and '?' accepts any value at its place.
    for (int i = 0; i < 31; ++i)
      if (f.attrPattern[i] != '?' && f.attrPattern[i] != attr[i]) return false;
  }
  if (f.version == 4) S_lst_makeent(type, &hdr, name, entry);
  else S_lst_makeent5(type, &hdr, name, attr, entry);
  return true;
}

// A list work file of the store's temporary directory, "VGSV????.LT4" or
// ".LT5": the only file a fetch opens.
bool work_file_ok(const std::string& path, int16_t level) {
  char tmp[1024];
  S_srv_get_tmpdir(tmp);
  // Trailing separators are removed because the directory part cut from the path has none;
  // otherwise a temporary directory configured with a final backslash would never compare equal.
  std::string dir = tmp;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  const size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || S_srv_stricmp(path.substr(0, cut).c_str(), dir.c_str()) != 0) return false;
  const std::string name = path.substr(cut + 1);
  // 12 is the length of the four letters, four digits and the extension with its dot. The digits
  // stand where the template of pk_list_search has question marks.
  if (name.size() != 12 || S_srv_strnicmp(name.c_str(), "VGSV", 4) != 0) return false;
  for (size_t i = 4; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  // The extension must fit the level, because the level sets the record size: a list read with the
  // other size would be cut at wrong offsets.
  return S_srv_stricmp(name.c_str() + 8, level == 4 ? ".LT4" : ".LT5") == 0;
}

}  // namespace

// ---- shared functions ---------------------------------------------------------------------------

void S_lst_yday2mday(int16_t year, int16_t yday, int16_t* month, int16_t* day) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Whole months are subtracted until the rest fits. Day 60 of 2024 leaves 29 after January and is
  // February 29; in 2023 it leaves 1 after February and is March 1. A day beyond the year ends as
  // month 13, day 0, which compares later than every real date of that year.
  int d = yday, m = 0;
  for (; m < 12; ++m) {
    const int len = kDays[m] + (m == 1 && leap ? 1 : 0);
    if (d <= len) break;
    d -= len;
  }
  *month = int16_t(m + 1);
  *day = int16_t(m == 12 ? 0 : d);
}

// Lines are numbered from 1 and both ends are included. The end flag is also set when the range
// stops exactly at line n, so a caller learns of the end together with the last lines.
void S_lst_linerange(uint32_t first, uint32_t last, uint32_t n, uint32_t* out_first, uint32_t* out_last,
                     uint32_t* out_count, int* end_reached) {
  *end_reached = 0;
  if (first > n && last > n) {
    uint32_t w = last - first + 1;
    if (w == 0) w = first - last + 1;
    if (n == 0) {
      first = 1;
    } else {
      first = ((n - 1) / w) * w + 1;
      last = n;
      *end_reached = 1;
    }
  }
  // Each bound is raised to 1 first and then lowered to n. The order matters for an empty list:
  // both bounds end at 0, which List2 takes as nothing found. With 45 lines, a request for 40 to
  // 60 becomes 40 to 45.
  if (first < 1) first = 1;
  if (first >= n) {
    first = n;
    *end_reached = 1;
  }
  if (last < 1) last = 1;
  if (last >= n) {
    last = n;
    *end_reached = 1;
  }
  // A range asked for backwards gives the same lines in ascending order.
  if (first > last) std::swap(first, last);
  *out_first = first;
  *out_last = last;
  *out_count = (first == 0 || last == 0) ? 0 : last - first + 1;
}

// ---- the methods -----------------------------------------------------------------------------------

int16_t pk_list_fchk(const std::string& dir, const std::string& wild, int32_t verbits) {
  std::string w;
  if (int16_t st = norm_wild(wild, &w); st != 0) return st;
  int16_t scan = -1;
  if (int16_t st = S_dir_scanopen(dir.c_str(), &scan); st != 0) return st;
  int16_t result = VGSV_NOTFOUND;
  char name[81];
  // The first admitted drawing settles the answer. The loop is left with break and not return, so
  // that the scan is still closed.
  while (S_dir_scanname(scan, 80, name) == 0) {
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    if (admitted(dir, name, w.c_str(), verbits, &type, &hdr)) {
      result = 0;
      break;
    }
  }
  (void)S_dir_scanclose(scan);
  return result;
}

int16_t pk_list_dwgcnt(const std::string& dir, const std::string& wild, int32_t verbits, int64_t* count) {
  *count = 0;
  std::string w;
  if (int16_t st = norm_wild(wild, &w); st != 0) return st;
  if (int16_t st = pk_chk_dir_read(dir.c_str()); st != 0) return st;
  int32_t names = 0;
  int16_t list = -1;
  if (int16_t st = S_dir_loadnames_attr(dir.c_str(), kAllowedAttrs, &names, &list); st != 0) return st;
  int16_t result = 0;
  int64_t n = 0;
  char name[82];
  for (;;) {
    const int16_t st = S_dir_nextname(list, 81, name);
    if (st == VGSV_ENDLIST) break;
    if (st != 0) {
      // A read error in the middle of the list discards the count so far and is reported as not
      // found, but only after the name list has been released.
      result = VGSV_NOTFOUND;
      break;
    }
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    if (admitted(dir, name, w.c_str(), verbits, &type, &hdr)) ++n;
  }
  if (S_dir_freenames(list) != 0) return VGSV_IOERR;
  if (result != 0) return result;
  // No match is a status of its own, and count keeps the 0 set at the start.
  if (n == 0) return VGSV_NOTFOUND;
  *count = n;
  return 0;
}

int16_t pk_list_list2(const std::string& dir, const std::string& wild, int32_t option1, int32_t option2,
                      int32_t verbits, int32_t keynum, const VARIANT (&keyvars)[4], uint32_t first, uint32_t last,
                      uint32_t* out_first, uint32_t* out_last, uint32_t* out_count, VARIANT* records) {
  KeyArrays ka;
  keynum = read_keys(keynum, keyvars, &ka);
  if (int16_t st = pk_chk_dir_read(dir.c_str()); st != 0) return st;
  // Two requests leave the scan order as it is: a key count of -1, and a count of 0 together with
  // option1 0. Otherwise the client's keys are used if there are any, else option1.
  const bool sorting = !((keynum == 0 && option1 == 0) || keynum == -1);
  char w[300];
  std::snprintf(w, sizeof w, "%.80s", wild.c_str());
  (void)S_lst_normwild(w);

  int32_t names = 0;
  int16_t list = -1;
  if (int16_t st = S_dir_loadnames_attr(dir.c_str(), kAllowedAttrs, &names, &list); st != 0) return st;
  std::vector<uint8_t> entries;
  int16_t status = 0;
  try {
    // The number of names is the upper limit for the entries, so memory is claimed once here. A
    // failure goes into status instead of returning, because the name list still has to be
    // released.
    entries.reserve(size_t(names) * kEntry4);
  } catch (const std::bad_alloc&) {
    status = VGSV_NOMEM;
  }
  char name[82];
  while (status == 0) {
    const int16_t st = S_dir_nextname(list, 81, name);
    if (st == VGSV_ENDLIST) break;
    if (st != 0) {
      status = st;
      break;
    }
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    if (!admitted(dir, name, w, verbits, &type, &hdr)) continue;
    uint8_t e[kEntry4] = {};
    S_lst_makeent(type, &hdr, name, e);
    entries.insert(entries.end(), e, e + kEntry4);
  }
  // The release runs on each path out of the loop, and its own failure is reported only if nothing
  // failed earlier.
  if (int16_t st = S_dir_freenames(list); st != 0 && status == 0) status = st;
  if (status != 0) return status;

  if (sorting) {
    std::vector<TAG_LSTSRTKEY> keys;
    if (keynum > 0) {
      keys = build_keys(keynum, ka);
    } else {
      // option1 holds two digits, kind and direction. 21 means kind 2 with direction 1, and 30
      // means kind 3 with direction -1; a kind outside 1 to 3 sorts by name.
      int kind = option1 / 10;
      if (kind < 1 || kind > 3) kind = 1;
      int16_t lo, hi;
      bounds_of(kind, &lo, &hi);
      keys.push_back(TAG_LSTSRTKEY{int16_t(option1 % 10 == 1 ? 1 : -1), lo, int16_t(hi - lo), 3});
    }
    sort_entries(&entries, kEntry4, keys);
  }

  const uint32_t n = uint32_t(entries.size() / kEntry4);
  uint32_t f = 0, l = 0, c = 0;
  int end_reached = 0;
  S_lst_linerange(first, last, n, &f, &l, &c, &end_reached);
  if (f == 0 || l == 0) {
    *out_first = 0;
    *out_last = 0;
    *out_count = 0;
    return VGSV_NOTFOUND;
  }
  // The array holds the lines asked for, in either order, a short last page
  // included; a request for more than kMaxList2Lines lines gets the list's
  // lines only (no page of that size is ever filled).
  const uint64_t wanted = uint64_t(last >= first ? last - first : first - last) + 1;
  const uint64_t page = wanted <= kMaxList2Lines ? wanted : std::min<uint64_t>(wanted, n);
  // The loop below writes c records, and c can exceed the request. With 45 lines and a range from
  // 80 back to 61, the page width in S_lst_linerange wraps to a huge number, and all 45 lines come
  // back for the 20 asked for.
  const uint32_t rows = std::max(uint32_t(page), c);
  uint8_t* out = nullptr;
  if (!pk_new_bytes(records, int32_t(rows) * PK_LST2REC_SIZE, &out) || out == nullptr) return VGSV_NOMEM;
  for (uint32_t line = f; line <= l; ++line) {
    char ename[81];
    S_lst_entname(&entries[size_t(line - 1) * kEntry4], ename);
    list2_record(dir, ename, option2, out + size_t(line - f) * PK_LST2REC_SIZE);
  }
  *out_first = f;
  *out_last = l;
  *out_count = c;
  // The end-of-list status is not a failure: the records and the three output values are valid
  // with it.
  return end_reached ? int16_t(VGSV_ENDLIST) : int16_t(0);
}

int16_t pk_list_search(const PkListSearch& s, std::string* path, int32_t* count) {
  *count = 0;
  if (int16_t st = pk_chk_dir_read(s.dir.c_str()); st != 0) return st;
  Filters f;
  f.version = s.version;
  f.dwgTyp = s.dwgTyp;
  f.dwgAtt1 = s.dwgAtt1;
  f.dwgAtt2 = s.dwgAtt2;
  f.cmpTyp = s.cmpTyp;
  f.apTyp = s.apTyp;
  int32_t dates[4][5];
  {
    // The bounds of the first date array serve all four. If it is no array, the bounds stay empty
    // and the type check in the loop rejects the request.
    SAFEARRAY* a = pk_array_of(s.dates[0]);
    LONG lo = 0, hi = -1;
    if (a != nullptr) {
      (void)SafeArrayGetLBound(a, 1, &lo);
      (void)SafeArrayGetUBound(a, 1, &hi);
    }
    for (int i = 0; i < 4; ++i)
      if (!dates_of(s.dates[i], lo, hi, dates[i])) return VGSV_REJECTED;
  }
  const uint8_t* imp = nullptr;
  int32_t implen = 0;
  if (s.version == 5 && (s.srchSb & kSbImp)) {
    SAFEARRAY* a = pk_array_of(s.impData);
    if (a == nullptr || VARTYPE(s.impData.vt & ~VT_BYREF) != (VT_ARRAY | VT_UI1)) return VGSV_REJECTED;
    if (!pk_in_bytes(s.impData, 0, &imp)) return VGSV_NOMEM;
    LONG lo = 0, hi = -1;
    (void)SafeArrayGetLBound(a, 1, &lo);
    (void)SafeArrayGetUBound(a, 1, &hi);
    implen = int32_t(std::max<LONG>(0, hi - lo + 1));
  }
  KeyArrays ka;
  const int32_t keynum = read_keys(s.keynum, s.keys, &ka);
  f.sb = s.srchSb;
  const bool pending = (f.sb & kSbPending) != 0;
  // The bit has to go before headerFree is worked out below, since a pending search by name would
  // otherwise fail the equality test and open each file.
  f.sb &= ~kSbPending;
  const bool sorting = keynum > 0;

  char w[300];
  std::snprintf(w, sizeof w, s.version == 4 ? "%.80s" : "%.255s", s.wild.c_str());
  if (s.version == 4) (void)S_lst_normwild(w);
  else (void)S_lst_normwild5(w);
  f.wild = w;
  f.text = s.text;
  f.updUid = s.updUid;
  f.crtUid = s.crtUid;
  if (imp != nullptr) {
    char* items[5];
    int32_t n = 0;
    // At most 255 bytes of the request are converted. The items are copied into strings owned by
    // the filter, so they can be released right after the loop.
    if (S_apl_convert_fileloc_items(reinterpret_cast<const char*>(imp), std::min(implen, 255), &n, items) == 0) {
      for (int32_t i = 0; i < n; ++i) {
        S_srv_strupr(items[i]);
        // An item of a single blank becomes \"*\".
        f.items.push_back(std::strcmp(items[i], " ") == 0 ? std::string("*") : std::string(items[i]));
      }
      S_apl_release_fileloc_items(items);
    }
  }
  if (s.version == 5 && (f.sb & kSbFileAttr)) S_lst_attrpattern(s.fileAttr.c_str(), f.attrPattern);
  // Only the sides the mask names are replaced; the others keep the open defaults of Filters.
  if (f.sb & kSbUpdAfter) f.updLo = limit_of(dates[0]);
  if (f.sb & kSbUpdBefore) f.updHi = limit_of(dates[1]);
  if (f.sb & kSbCrtAfter) f.crtLo = limit_of(dates[2]);
  if (f.sb & kSbCrtBefore) f.crtHi = limit_of(dates[3]);
  bool stamp_key = false;
  for (int32_t i = 0; i < keynum; ++i) stamp_key = stamp_key || ka.type[size_t(i)] == 2 || ka.type[size_t(i)] == 3;
  // The mask is compared for equality and not tested for a bit: one more filter bit may need the
  // header, so the files must then be read.
  f.headerFree = !stamp_key && (f.sb == kSbWild || f.sb == kSbNames);

  const int32_t esize = s.version == 4 ? kEntry4 : kEntry5;
  int32_t names = 0;
  int16_t list = -1;
  if (int16_t st = S_dir_loadnames_attr(s.dir.c_str(), kAllowedAttrs, &names, &list); st != 0) return st;
  std::vector<uint8_t> entries;
  int16_t status = 0;
  try {
    entries.reserve(size_t(names) * size_t(esize));
  } catch (const std::bad_alloc&) {
    status = VGSV_NOMEM;
  }
  char name[82];
  while (status == 0) {
    const int16_t st = S_dir_nextname(list, 80, name);
    if (st == VGSV_ENDLIST) break;
    if (st != 0) {
      status = st;
      break;
    }
    uint8_t e[kEntry4] = {};
    if (search_entry(f, s.dir, name, e)) entries.insert(entries.end(), e, e + esize);
  }
  if (int16_t st = S_dir_freenames(list); st != 0 && status == 0) status = st;
  if (status != 0) return status;
  // This return comes before a work file is made, so an empty result leaves nothing to delete.
  if (entries.empty()) return VGSV_NOTFOUND;
  if (sorting) sort_entries(&entries, esize, build_keys(keynum, ka));

  const int32_t n = int32_t(entries.size() / size_t(esize));
  const int16_t level = s.version == 4 ? 4 : 5;
  const int32_t rsize = level == 4 ? PK_LST4REC_SIZE : PK_LST5REC_SIZE;
  // The whole list is built in memory and written in one go, so a failed allocation cannot leave a
  // partly written work file.
  std::vector<uint8_t> recs;
  try {
    recs.assign(size_t(n) * size_t(rsize), ' ');
  } catch (const std::bad_alloc&) {
    return VGSV_NOMEM;
  }
  for (int32_t i = 0; i < n; ++i) {
    uint8_t* rec = &recs[size_t(i) * size_t(rsize)];
    const uint8_t* e = &entries[size_t(i) * size_t(esize)];
    char ename[82], attr[32];
    if (level == 4) S_lst_entname(e, ename);
    else S_lst_ent5rec(e, ename, attr);
    std::memset(rec, ' ', 40);
    // The name is cut to 39 characters so that its NUL stays within the 40-byte field.
    const size_t len = std::min<size_t>(std::strlen(ename), 39);
    std::memcpy(rec, ename, len);
    rec[len] = 0;
    // The pending mode wins when both apply: the names-only form is chosen only for a kSbNames
    // search without it. In the remaining case the details are filled in now, which opens each
    // file of the result.
    if (pending || (f.sb & kSbNames)) pending_record(level, ename, !pending, rec);
    else S_lst_filldetail(level, s.dir.c_str(), ename, level == 5 ? attr : nullptr, rec);
  }
  char work[1024];
  if (S_utl_getwrkfpath(level == 4 ? "VGSV????.LT4" : "VGSV????.LT5", work, sizeof work) != 0) return VGSV_IOERR;
  if (S_utl_mem2file(recs.data(), int32_t(recs.size()), work) != 0) return VGSV_IOERR;
  // The count goes out with the list only: a search that fails after its
  // entries were counted (no work file made or written) answers its status
  // with a count of 0, since a count without a list could only be taken for
  // records to fetch.
  *path = work;
  *count = n;
  return 0;
}

int16_t pk_list_fetch(int version, int32_t detail, int32_t start, int32_t req, const std::string& path,
                      const std::string& dir, int32_t* count, VARIANT* records) {
  *count = 0;
  const int16_t level = version == 4 ? 4 : 5;
  const int32_t rsize = level == 4 ? PK_LST4REC_SIZE : PK_LST5REC_SIZE;
  if (!work_file_ok(path, level)) return VGSV_IOERR;
  if (start < 1 || req < 0) return VGSV_IOERR;  // a position before the file's start
  // The details are filled in the work file first, and then the normal read below returns the
  // records. Both kinds of fetch thus share one read path, and a later fetch finds the filled
  // records.
  if (detail == 1) {
    const int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDWR | VGSV_O_BINARY, 0);
    if (fd < 0) return VGSV_IOERR;
    std::vector<uint8_t> piece;
    int16_t st = 0;
    try {
      piece.resize(size_t(kFetchPiece) * size_t(rsize));
    } catch (const std::bad_alloc&) {
      st = VGSV_NOMEM;
    }
    for (int32_t handled = 0; st == 0 && handled < req;) {
      const int64_t at = int64_t(start + handled - 1) * rsize;
      // The offset is worked out in 64 bits and checked, because the seek takes a 32-bit position.
      if (at > INT32_MAX || S_srv_lseek(fd, int32_t(at), 0) != at) {
        st = VGSV_IOERR;
        break;
      }
      const int32_t got = S_srv_read(fd, piece.data(), int32_t(piece.size()));
      if (got < 0) {
        st = VGSV_IOERR;
        break;
      }
      const int32_t whole = got / rsize;
      // No whole record left means the end of the file. This is not an error here; the read below
      // finds the same end and reports it.
      if (whole == 0) break;
      bool rebuilt = false;
      // The piece may reach past the requested records. Those beyond req are not filled, and if
      // the piece is written back they go out as they were read.
      for (int32_t i = 0; i < whole && handled + i < req; ++i) {
        uint8_t* rec = &piece[size_t(i) * size_t(rsize)];
        if (rec[40] != 0) continue;
        char name[81];
        std::memcpy(name, rec + 68, 80);
        name[80] = 0;
        // Only a list entry's own drawing name is opened (never a path).
        if (S_lst_chkdwgname(name) != 0 || std::strpbrk(name, "\\/:") != nullptr) continue;
        // The record is cleared only after the name was copied out of it, since the name field at
        // 68 is part of what is erased.
        std::memset(rec, 0, size_t(rsize));
        std::snprintf(reinterpret_cast<char*>(rec), 41, "%.40s", name);
        S_lst_filldetail(level, dir.c_str(), name, nullptr, rec);
        rebuilt = true;
      }
      // The read has moved the file position, so it must be set back before writing. A piece in
      // which no record was filled is not written at all.
      if (rebuilt && (S_srv_lseek(fd, int32_t(at), 0) != at ||
                      S_srv_write(fd, piece.data(), whole * rsize) != whole * rsize)) {
        st = VGSV_IOERR;
        break;
      }
      handled += whole;
    }
    (void)S_srv_close(fd);
    if (st != 0) return st;
  }
  const int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) {
    // The last error number, if there is one, is passed to the caller as the status.
    if (S_srv_GetLastErrNum() != 0) return int16_t(S_srv_GetLastErrNum());
    return VGSV_IOERR;
  }
  const int64_t at = int64_t(start - 1) * rsize;
  // Computed in 64 bits, so that a large request is refused as out of memory instead of wrapping
  // to a small size.
  const int64_t bytes = int64_t(req) * rsize;
  int16_t st = 0;
  uint8_t* out = nullptr;
  if (at > INT32_MAX || S_srv_lseek(fd, int32_t(at), 0) != at) {
    st = VGSV_IOERR;
  } else if (bytes > INT32_MAX || !pk_new_bytes(records, int32_t(bytes), &out) || (bytes > 0 && out == nullptr)) {
    st = VGSV_NOMEM;
  } else {
    const int32_t got = bytes > 0 ? S_srv_read(fd, out, int32_t(bytes)) : 0;
    if (got < 0) {
      // The array already made is freed, so an error never comes with records; count is still 0.
      VariantClear(records);
      st = VGSV_IOERR;
    } else {
      *count = got / rsize;
      // A short read still delivers its records. A request for 50 with 20 left returns count 20
      // and the end-of-list status, in an array that keeps room for 50, so the caller must go by
      // count.
      if (got < bytes) st = VGSV_ENDLIST;
    }
  }
  (void)S_srv_close(fd);
  return st;
}
