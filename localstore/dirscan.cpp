// Directory scanning and list sorting of the local store server: the
// streaming scanner (five rows of TAG_DIRSCAN), the name-list scanner (five
// rows of TAG_DIRNAMES), the allowed-attribute filter, the record sort
// (Shell sort with the halving gap sequence) and the sort option
// "VGOSFLOPT".
//
// Globals: DIRSCAN (streaming scans), DIRNAMES (name lists), SORTOPT (the
// kept sort option, -1 until read).
// Invariants:
//  1. A row is in use from its open to its close; every server caller
//     closes its rows before its method returns.
//  2. Names handed out never exceed the maximum length given (longer names
//     are passed over); names in a list are at most 255 characters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "pklio_int.h"
#include "srvenv.h"
#include "srvstr.h"
#include "win/codepage.h"
#include "win/files.h"

namespace {

struct TAG_DIRSCAN {
  int16_t nInUse;
  HANDLE hFind;  // null before the first entry
  char* pszPattern;
};

struct TAG_DIRNAMES {
  int16_t nInUse;
  int32_t lCurIdx;
  int32_t lNameNum;
  char** ppszNames;
};

constexpr int kRows = 5;
TAG_DIRSCAN DIRSCAN[kRows] = {};
TAG_DIRNAMES DIRNAMES[kRows] = {};
int16_t SORTOPT = -1;

char* make_pattern(const char* dir) {
  size_t n = std::strlen(dir);
  char* p = static_cast<char*>(std::malloc(n + 3));
  if (p == nullptr) return nullptr;
  if (n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == '/'))
    std::snprintf(p, n + 3, "%s*", dir);
  else
    std::snprintf(p, n + 3, "%s%c*", dir, dir[0] == '/' ? '/' : '\\');  // a native folder's own separator
  return p;
}

int32_t attr_sum(DWORD a) {
  int32_t s = 0;
  if (a & FILE_ATTRIBUTE_ARCHIVE) s += 32;
  if (a & FILE_ATTRIBUTE_DIRECTORY) s += 16;
  if (a & FILE_ATTRIBUTE_HIDDEN) s += 2;
  if (a & FILE_ATTRIBUTE_READONLY) s += 1;
  if (a & FILE_ATTRIBUTE_SYSTEM) s += 4;
  return s;
}

bool dot_entry(const char* n) { return std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0; }

bool not_found(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

void free_list(char** names, int32_t n) {
  if (names == nullptr) return;
  for (int32_t i = 0; i < n; ++i) std::free(names[i]);
  std::free(names);
}

// The number of a numeric key: atoi of its characters, stopping at a NUL.
long key_number(const uint8_t* rec, const TAG_LSTSRTKEY& k) {
  char t[64];
  const int len = k.nLen < 63 ? k.nLen : 63;
  int i = 0;
  for (; i < len && rec[k.nPos + i]; ++i) t[i] = char(rec[k.nPos + i]);
  t[i] = 0;
  return std::atoi(t);
}

// The text of a text key: from its position to the NUL, the last four
// characters cut unless the sort option asks for whole texts (a text of
// four characters or fewer becomes empty).
std::string key_text(const uint8_t* rec, const TAG_LSTSRTKEY& k, int16_t opt) {
  std::string t(reinterpret_cast<const char*>(rec + k.nPos));
  if (!(opt & 1)) t.resize(t.size() > 4 ? t.size() - 4 : 0);
  return t;
}

int sign(long d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int compare_bytes(const uint8_t* a, const uint8_t* b, const TAG_LSTSRTKEY& k) {
  for (int i = 0; i < k.nLen; ++i)
    if (a[k.nPos + i] != b[k.nPos + i]) return a[k.nPos + i] < b[k.nPos + i] ? -1 : 1;
  return 0;
}

// Record a (the lower position) against record b on one key.
int compare_records(const uint8_t* a, const uint8_t* b, const TAG_LSTSRTKEY& k) {
  switch (k.nKind) {
    case 1:
      return sign(key_number(a, k) - key_number(b, k));
    case 2: {
      const int16_t opt = S_lst_sortopt();
      const std::string ta = key_text(a, k, opt), tb = key_text(b, k, opt);
      if (opt & 2) return sign(std::strcoll(ta.c_str(), tb.c_str()));
      return S_lst_cmptext(ta.c_str(), tb.c_str());
    }
    default:
      return compare_bytes(a, b, k);
  }
}

// The halving-gap Shell sort over n items; cmp(j, j + gap) decides with the
// deciding key's direction times the comparison (0 when all keys are equal).
template <class Item, class Decide>
void shell_sort(Item* items, int32_t n, Decide decide) {
  for (int32_t gap = n / 2; gap > 0; gap /= 2)
    for (int32_t i = gap; i < n; ++i)
      for (int32_t j = i - gap; j >= 0; j -= gap) {
        if (decide(items[j], items[j + gap]) <= 0) break;
        std::swap(items[j], items[j + gap]);
      }
}

// A key's value prepared once per record, so that the sort's comparisons
// need no conversion or allocation: the number, or the text as a collation
// key (the runtime library's strxfrm, or the system-locale sort key; a text
// the system locale cannot read keeps no key and compares as "greater"
// from either side, as its comparison fails).
struct Prepared {
  long number = 0;
  std::string text;
  bool valid = true;
};

void prepare(const uint8_t* rec, const TAG_LSTSRTKEY& k, int16_t opt, Prepared* p) {
  if (k.nKind == 1) {
    p->number = key_number(rec, k);
    return;
  }
  if (k.nKind != 2) return;
  const std::string t = key_text(rec, k, opt);
  if (opt & 2) {
    const size_t n = std::strxfrm(nullptr, t.c_str(), 0);
    p->text.assign(n + 1, '\0');
    std::strxfrm(p->text.data(), t.c_str(), n + 1);
    p->text.resize(n);
    return;
  }
  constexpr DWORD kFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;
  const int n = LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_SORTKEY | kFlags, t.c_str(), -1, nullptr, 0);
  if (n <= 0) {
    p->valid = false;
    return;
  }
  p->text.assign(size_t(n), '\0');
  if (LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_SORTKEY | kFlags, t.c_str(), -1, p->text.data(), n) != n)
    p->valid = false;
  p->text.resize(size_t(n - 1));
}

}  // namespace

int16_t S_dir_scanopen(const char* dir, int16_t* index) {
  *index = -1;
  DWORD a = GetFileAttributesA(dir);
  if (a == INVALID_FILE_ATTRIBUTES) return not_found(GetLastError()) ? int32_t(VGSV_NODIR) : int32_t(VGSV_IOERR);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return VGSV_IOERR;
  char* pat = make_pattern(dir);
  if (pat == nullptr) return VGSV_IOERR;
  for (int i = 0; i < kRows; ++i) {
    if (DIRSCAN[i].nInUse) continue;
    DIRSCAN[i].nInUse = 1;
    DIRSCAN[i].hFind = nullptr;
    DIRSCAN[i].pszPattern = pat;
    *index = int16_t(i);
    return 0;
  }
  std::free(pat);
  return VGSV_IOERR;
}

int16_t S_dir_scannameattr(int16_t index, int16_t maxlen, char* name, int32_t* attrsum) {
  if (index < 0 || index >= kRows || !DIRSCAN[index].nInUse) return VGSV_IOERR;
  TAG_DIRSCAN& row = DIRSCAN[index];
  WIN32_FIND_DATAA fd;
  for (;;) {
    if (row.hFind == nullptr) {
      HANDLE h = FindFirstFileA(row.pszPattern, &fd);
      if (h == INVALID_HANDLE_VALUE) return VGSV_ENDLIST;
      row.hFind = h;
    } else if (!FindNextFileA(row.hFind, &fd)) {
      return VGSV_ENDLIST;
    }
    if (dot_entry(fd.cFileName)) continue;
    if (int(std::strlen(fd.cFileName)) > maxlen) continue;
    std::snprintf(name, size_t(maxlen) + 1, "%s", fd.cFileName);
    if (attrsum) *attrsum = attr_sum(fd.dwFileAttributes);
    return 0;
  }
}

int16_t S_dir_scanname(int16_t index, int16_t maxlen, char* name) {
  return S_dir_scannameattr(index, maxlen, name, nullptr);
}

int16_t S_dir_scanclose(int16_t index) {
  if (index < 0 || index >= kRows || !DIRSCAN[index].nInUse) return VGSV_IOERR;
  if (DIRSCAN[index].hFind) FindClose(DIRSCAN[index].hFind);
  std::free(DIRSCAN[index].pszPattern);
  DIRSCAN[index] = TAG_DIRSCAN{};
  return 0;
}

int32_t S_dir_attrexclude(int32_t attr, int32_t mask) {
  static const int32_t kBits[] = {32, 16, 2, 1, 4};
  for (int32_t b : kBits)
    if ((attr & b) && !(mask & b)) return 1;
  return 0;
}

static int16_t load_names(const char* dir, bool filter, int32_t mask, int32_t* count, int16_t* index) {
  *count = 0;
  *index = -1;
  char* pat = make_pattern(dir);
  if (pat == nullptr) return VGSV_IOERR;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pat, &fd);
  std::free(pat);
  if (h == INVALID_HANDLE_VALUE) return not_found(GetLastError()) ? int32_t(VGSV_NODIR) : int32_t(VGSV_IOERR);
  bool more = true;
  while (more && dot_entry(fd.cFileName)) more = FindNextFileA(h, &fd) != FALSE;
  if (!more) {
    FindClose(h);
    return VGSV_IOERR;
  }
  int32_t n = 0, cap = 64;
  char** names = static_cast<char**>(std::malloc(sizeof(char*) * size_t(cap)));
  if (names == nullptr) {
    FindClose(h);
    return VGSV_NOMEM;
  }
  for (; more; more = FindNextFileA(h, &fd) != FALSE) {
    if (dot_entry(fd.cFileName)) continue;
    if (filter && S_dir_attrexclude(attr_sum(fd.dwFileAttributes), mask)) continue;
    if (n == cap) {  // grows geometrically: a large directory costs no quadratic copying
      char** bigger = static_cast<char**>(std::realloc(names, sizeof(char*) * size_t(cap) * 2));
      if (bigger == nullptr) {
        free_list(names, n);
        FindClose(h);
        return VGSV_NOMEM;
      }
      names = bigger;
      cap *= 2;
    }
    // Each name (cut to 255 characters) in a buffer of its own length.
    const size_t len = strnlen(fd.cFileName, 255);
    char* buf = static_cast<char*>(std::malloc(len + 1));
    if (buf == nullptr) {
      free_list(names, n);
      FindClose(h);
      return VGSV_NOMEM;
    }
    std::memcpy(buf, fd.cFileName, len);
    buf[len] = '\0';
    names[n++] = buf;
  }
  FindClose(h);
  if (n == cap) {
    char** bigger = static_cast<char**>(std::realloc(names, sizeof(char*) * size_t(cap + 1)));
    if (bigger == nullptr) {
      free_list(names, n);
      return VGSV_NOMEM;
    }
    names = bigger;
  }
  names[n] = nullptr;
  for (int i = 0; i < kRows; ++i) {
    if (DIRNAMES[i].nInUse) continue;
    DIRNAMES[i] = TAG_DIRNAMES{1, 0, n, names};
    *count = n;
    *index = int16_t(i);
    return 0;
  }
  free_list(names, n);
  return VGSV_NOMEM;
}

int16_t S_dir_loadnames(const char* dir, int32_t* count, int16_t* index) {
  return load_names(dir, false, 0, count, index);
}

int16_t S_dir_loadnames_attr(const char* dir, int32_t mask, int32_t* count, int16_t* index) {
  return load_names(dir, true, mask, count, index);
}

int16_t S_dir_nextname(int16_t index, int16_t maxlen, char* name) {
  if (index < 0 || index >= kRows || !DIRNAMES[index].nInUse) return VGSV_IOERR;
  TAG_DIRNAMES& row = DIRNAMES[index];
  while (row.lCurIdx < row.lNameNum) {
    const char* n = row.ppszNames[row.lCurIdx];
    if (n == nullptr) return VGSV_ENDLIST;
    ++row.lCurIdx;
    if (int(std::strlen(n)) > maxlen) continue;
    std::snprintf(name, size_t(maxlen) + 1, "%s", n);
    return 0;
  }
  return VGSV_ENDLIST;
}

int16_t S_dir_freenames(int16_t index) {
  if (index < 0 || index >= kRows || !DIRNAMES[index].nInUse) return VGSV_IOERR;
  free_list(DIRNAMES[index].ppszNames, DIRNAMES[index].lNameNum);
  DIRNAMES[index] = TAG_DIRNAMES{};
  return 0;
}

void S_lst_shellsort(const uint8_t** recs, int16_t nkeys, const TAG_LSTSRTKEY* keys, int32_t n) {
  shell_sort(recs, n, [&](const uint8_t* a, const uint8_t* b) {
    for (int16_t k = 0; k < nkeys; ++k)
      if (const int r = compare_records(a, b, keys[k]); r != 0) return keys[k].nDir * r;
    return 0;
  });
}

int16_t S_lst_sort(const void* src, void* dst, int32_t total, int32_t recsize, int16_t nkeys,
                   const TAG_LSTSRTKEY* keys) {
  if (recsize <= 0 || total < 0 || total % recsize != 0 || nkeys < 0 || (nkeys > 0 && keys == nullptr))
    return VGSV_REJECTED;
  for (int16_t k = 0; k < nkeys; ++k) {
    if (keys[k].nPos < 0 || keys[k].nLen < 0 || keys[k].nPos + keys[k].nLen > recsize) return VGSV_REJECTED;
    if (keys[k].nDir != 1 && keys[k].nDir != -1) return VGSV_REJECTED;
  }
  const int32_t n = total / recsize;
  const auto* base = static_cast<const uint8_t*>(src);
  // The records are sorted as indices; the keys of record i are
  // prepared[i * nkeys + k].
  std::vector<int32_t> order;
  std::vector<Prepared> prepared;
  try {
    order.resize(size_t(n));
    prepared.resize(size_t(n) * size_t(nkeys));
  } catch (const std::bad_alloc&) {
    return VGSV_NOMEM;
  }
  const int16_t opt = S_lst_sortopt();
  for (int32_t i = 0; i < n; ++i) {
    order[size_t(i)] = i;
    for (int16_t k = 0; k < nkeys; ++k)
      prepare(base + size_t(i) * size_t(recsize), keys[k], opt, &prepared[size_t(i) * size_t(nkeys) + size_t(k)]);
  }
  shell_sort(order.data(), n, [&](int32_t a, int32_t b) {
    for (int16_t k = 0; k < nkeys; ++k) {
      const TAG_LSTSRTKEY& key = keys[k];
      const Prepared& pa = prepared[size_t(a) * size_t(nkeys) + size_t(k)];
      const Prepared& pb = prepared[size_t(b) * size_t(nkeys) + size_t(k)];
      int r;
      if (key.nKind == 1) r = sign(pa.number - pb.number);
      else if (key.nKind == 2) r = (pa.valid && pb.valid) ? sign(pa.text.compare(pb.text)) : 1;
      else r = compare_bytes(base + size_t(a) * size_t(recsize), base + size_t(b) * size_t(recsize), key);
      if (r != 0) return key.nDir * r;
    }
    return 0;
  });
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(static_cast<uint8_t*>(dst) + size_t(i) * size_t(recsize), base + size_t(order[size_t(i)]) * size_t(recsize),
                size_t(recsize));
  return 0;
}

// The system-locale comparison ignoring case, non-spacing marks, kana type
// and width; a failed comparison (a text the code page cannot decode)
// counts as greater.
int32_t S_lst_cmptext(const char* a, const char* b) {
  constexpr DWORD kFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;
  const int r = CompareStringA(LOCALE_SYSTEM_DEFAULT, kFlags, a, -1, b, -1);
  return r == CSTR_LESS_THAN ? -1 : (r == CSTR_EQUAL ? 0 : 1);
}

int16_t S_lst_sortopt(void) {
  if (SORTOPT >= 0) return SORTOPT;
  char buf[16] = {0};
  S_srv_get_environment("VGOSFLOPT", buf, 15);
  if (buf[0] == 0) {
    SORTOPT = 2;
    return SORTOPT;
  }
  SORTOPT = int16_t(std::atoi(buf));
  return SORTOPT;
}

void pk_sortopt_reset(void) { SORTOPT = -1; }
