// Name rules of drawing files kept as operating-system files, directory
// normalisation and display shortening, and display paths of drawings on
// operating-system directory volumes.
//
// Reads the volume table through IDM_idm_vvtbl_vvnext/vvtype/vvname and the
// configured drawing-file extension (C_drm_cfgext_os); writes no global
// block.
// Invariants:
//   1. Every scan skips double-byte characters of the current language
//      (SYS_code_sjischk) as pairs; a lead byte at the end of a text is
//      taken as a single byte, never as a pair reaching past the NUL.
//   2. Nothing is written into a caller's buffer beyond the sizes given in
//      osut.h.
#include "osut.h"
#include "cfrec.h"
#include "vvtbl.h"
#include "syscode.h"
#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr char OSUT_Blank = ' ';
constexpr char OSUT_Lowercase_S = 'a';
constexpr char OSUT_Lowercase_E = 'z';
constexpr char OSUT_Separater_UNIX = '/';
constexpr char OSUT_Separater_DOS = '\\';
constexpr char OSUT_Separater_DRIVE = ':';
constexpr char TOOL2_Separater_UNIX = '/';
constexpr char TOOL2_Separater_DOS = '\\';
constexpr char TOOL2_Separater_DRIVE = ':';

// Characters that osut_forbidden hands to CFU_osut_ckname for each kind of system. They are
// compared with single bytes only, never with the halves of a double-byte character.
constexpr const char* Check_Table_Windows = "?\"/\\<>*|:";
constexpr const char* Check_Table_AIX = "/";
constexpr const char* Check_Table_Solaris = "/";
constexpr const char* Check_Table_VG = ",";

// The two lengths fit together: an id of 20 bytes and an extension of 4, dot included, such as
// ".VGD", make a file name of 24. Both count bytes, without the terminator.
constexpr size_t kIdLength = 20;      // drawing id
constexpr size_t kOsFileLength = 24;  // operating-system drawing file name
constexpr int32_t kIndexKindOsDir = 4;

// Length of the double-byte aware character starting at s[i]: 2 for a lead
// byte followed by a byte, else 1.
size_t osut_charlen(const std::string& s, size_t i) {
  // The size test makes a lead byte at the very end count as one byte, which keeps the scans built
  // on this function inside the text.
  return (SYS_code_sjischk(s[i]) && i + 1 < s.size()) ? 2 : 1;
}

// Position of the first (last when last is true) single byte ch, or npos.
size_t osut_search(const std::string& s, char ch, bool last) {
  // Walks forward even when the last match is wanted, because a byte seen on its own does not tell
  // whether it is the second half of a pair. In Shift-JIS, for example, a second byte can equal
  // the backslash, and a plain strrchr would take it for a separator.
  size_t found = std::string::npos;
  for (size_t i = 0; i < s.size(); i += osut_charlen(s, i)) {
    if (osut_charlen(s, i) == 1 && s[i] == ch) {
      found = i;
      if (!last) break;
    }
  }
  return found;
}

// Positions of every single byte ch.
std::basic_string<size_t> osut_positions(const std::string& s, char ch) {
  // The string type serves as a list of offsets in ascending order, so front entries are the
  // leftmost separators and back() is the last one.
  std::basic_string<size_t> at;
  for (size_t i = 0; i < s.size(); i += osut_charlen(s, i))
    if (osut_charlen(s, i) == 1 && s[i] == ch) at.push_back(i);
  return at;
}

// A null result marks an unknown system type, which CFU_osut_ckname turns into a refusal.
const char* osut_forbidden(int32_t ostype) {
  switch (ostype) {
    case OSUT_TYPE_WINDOWS: return Check_Table_Windows;
    case OSUT_TYPE_AIX: return Check_Table_AIX;
    case OSUT_TYPE_SOLARIS: return Check_Table_Solaris;
    case OSUT_TYPE_VG: return Check_Table_VG;
    default: return nullptr;
  }
}

std::string osut_upper(std::string s) {
  SYS_string_strupr(s.data());
  return s;
}

std::string osut_cut_at_blank(const char* s) {
  std::string out(s ? s : "");
  const size_t blank = out.find(OSUT_Blank);
  if (blank != std::string::npos) out.resize(blank);
  return out;
}

// Collapses every run of sep into one and removes a trailing sep unless it
// is the only one in the text.
std::string CFU_osut_clndir_delsprt(const std::string& s, char sep) {
  // Example with a backslash: "C:\\A\\\B\" becomes "C:\A\B", while "C:\" keeps its only separator
  // and stays a root.
  std::string out;
  bool prev_sep = false;
  for (size_t i = 0; i < s.size();) {
    const size_t n = osut_charlen(s, i);
    const bool is_sep = n == 1 && s[i] == sep;
    if (!(is_sep && prev_sep)) out.append(s, i, n);
    prev_sep = is_sep;
    i += n;
  }
  // Counted on the collapsed text, so "///" has become "/" with one separator and is kept. The
  // recorded positions are single bytes, so pop_back cannot remove half of a double-byte
  // character.
  const std::basic_string<size_t> seps = osut_positions(out, sep);
  if (seps.size() > 1 && seps.back() == out.size() - 1) out.pop_back();
  return out;
}

// Needs exactly one colon. With a backslash present the text is cleaned; without one only a bare
// drive is accepted, so "C:" becomes "C:\" and "C:DIR" is refused.
bool CFU_osut_clndir_dos(const std::string& dir, std::string& out) {
  if (osut_positions(dir, OSUT_Separater_DRIVE).size() != 1) return false;
  if (osut_search(dir, OSUT_Separater_DOS, false) != std::string::npos) {
    out = CFU_osut_clndir_delsprt(dir, OSUT_Separater_DOS);
    return true;
  }
  if (dir.size() == 2 && std::isalpha(static_cast<unsigned char>(dir[0])) && dir[1] == OSUT_Separater_DRIVE) {
    out = dir + OSUT_Separater_DOS;
    return true;
  }
  return false;
}

// Cuts s to at most n bytes without splitting a double-byte character.
std::string osut_cut(const std::string& s, size_t n) {
  // With a single-byte character followed by two double-byte ones, a limit of 4 keeps 3 bytes, as
  // the next pair would end at 5.
  size_t keep = 0;
  while (keep < s.size()) {
    const size_t len = osut_charlen(s, keep);
    if (keep + len > n) break;
    keep += len;
  }
  return s.substr(0, keep);
}

bool CFU_osut_clndir_unix(const std::string& dir, std::string& out) {
  out = CFU_osut_clndir_delsprt(dir, OSUT_Separater_UNIX);
  return true;
}

// Display shortening stages; sep is '\' (DOS) or '/' (UNIX).
std::string CFU_osut_cvtdir_dir1(const std::string& s, char sep) {
  // Stage 1 shortens each component of more than 8 bytes to its first 8 and "...":
  // "/LONGCOMPONENT/AB" becomes "/LONGCOMP.../AB". A component of 9 or 10 bytes grows to 11, so
  // the result can be longer than the input.
  std::string out, comp;
  auto flush = [&] {
    if (comp.size() > 8) comp = osut_cut(comp, 8) + "...";
    out += comp;
    comp.clear();
  };
  for (size_t i = 0; i < s.size();) {
    const size_t n = osut_charlen(s, i);
    if (n == 1 && s[i] == sep) {
      flush();
      out += sep;
    } else {
      comp.append(s, i, n);
    }
    i += n;
  }
  // The last component has no separator behind it and must be flushed here.
  flush();
  return out;
}

// Stage 2 keeps the text through the second separator and from the last one on: "/A/B/C" becomes
// "/A/.../C". With fewer than three separators there is no middle part to drop.
std::string CFU_osut_cvtdir_dir2(const std::string& s, char sep) {
  const std::basic_string<size_t> seps = osut_positions(s, sep);
  if (seps.size() < 3) return s;
  return s.substr(0, seps[1] + 1) + "..." + s.substr(seps.back());
}

// Stage 3 also gives up the last component, so "/A/.../C" becomes "/A/...".
std::string CFU_osut_cvtdir_dir3(const std::string& s, char sep) {
  const std::basic_string<size_t> seps = osut_positions(s, sep);
  if (seps.size() < 2) return s;
  return s.substr(0, seps[1] + 1) + "...";
}

// Stage 4: the whole text cut to len - 3 characters and "...".
std::string CFU_osut_cvtdir_dir4(const std::string& s, int32_t len) { return osut_cut(s, size_t(len) - 3) + "..."; }

// Copies without a limit; the caller has to bound the length of s to the output buffer beforehand.
void osut_put(char* out, const std::string& s) { std::memcpy(out, s.c_str(), s.size() + 1); }

// Mask 0x18 covers the volume types 8 and 16, the same ones C_osut_cvtdir refuses.
bool osut_is_osdir_volume(int32_t drv) {
  const int32_t type = IDM_idm_vvtbl_vvtype(drv, 0);
  return (type & 0x18) == 0 && IDM_idm_vvtbl_vvtype(drv, 4) == kIndexKindOsDir;
}

}  // namespace

// Returns 0 for a usable drawing id and 1 otherwise. Trailing blanks are dropped first, so a
// blank-padded id is judged by its real text; blanks inside the id are allowed.
int32_t CFU_osut_ckname(int32_t ostype, const char* dwgid) {
  const char* forbidden = osut_forbidden(ostype);
  if (!forbidden || !dwgid) return 1;
  std::string id(dwgid);
  while (!id.empty() && id.back() == OSUT_Blank) id.pop_back();
  if (id.empty() || id.size() > kIdLength) return 1;
  for (size_t i = 0; i < id.size();) {
    const unsigned char c = static_cast<unsigned char>(id[i]);
    // A pair is checked as a whole and skipped. Unlike in osut_charlen, a lead byte without a
    // valid second byte is an error here, and the VG rules accept no double-byte characters at
    // all.
    if (SYS_code_sjischk(c)) {
      if (ostype == OSUT_TYPE_VG) return 1;
      if (i + 1 >= id.size() || !SYS_code_sjischk2(static_cast<unsigned char>(id[i + 1]))) return 1;
      i += 2;
      continue;
    }
    if (c < 32 || c > 126) return 1;
    if (ostype == OSUT_TYPE_VG && c >= OSUT_Lowercase_S && c <= OSUT_Lowercase_E) return 1;
    if (std::strchr(forbidden, c)) return 1;
    ++i;
  }
  return 0;
}

int32_t C_osut_ckname(int32_t ostype, const char* dwgid) { return CFU_osut_ckname(ostype, dwgid); }

// Turns a file name into a drawing id of exactly 20 bytes, so dwgid needs 21. Returns 1 for bad
// arguments and 2 for a name of more than 24 bytes.
int32_t CFU_osut_delext(int32_t ostype, const char* osfile, const char* ext, char* dwgid) {
  if (ostype != OSUT_TYPE_WINDOWS && ostype != OSUT_TYPE_AIX && ostype != OSUT_TYPE_SOLARIS) return 1;
  if (!osfile || !dwgid) return 1;
  std::string name(osfile);
  if (name.size() > kOsFileLength) return 2;
  std::string extension(ext ? ext : "");
  std::string compared = name;
  // Only the copies being compared are put in upper case; name keeps its spelling. "Plan.vgd" with
  // extension ".VGD" therefore gives "Plan" on Windows, but keeps its extension on the other
  // systems.
  if (ostype == OSUT_TYPE_WINDOWS) {
    compared = osut_upper(compared);
    extension = osut_upper(extension);
  }
  const size_t dot = osut_search(compared, '.', true);
  if (dot != std::string::npos) {
    const std::string tail = compared.substr(dot);
    if (tail == extension && tail.size() <= 4) name.resize(dot);
  }
  // Pads a short name with blanks and also cuts a long one: a 24-byte name whose extension did not
  // match loses its last 4 bytes.
  name.resize(kIdLength, OSUT_Blank);
  osut_put(dwgid, name);
  return 0;
}

int32_t C_osut_delext(int32_t ostype, const char* osfile, char* dwgid) {
  return CFU_osut_delext(ostype, osfile, C_drm_cfgext_os(), dwgid);
}

// Removes the padding before the extension is attached, otherwise the blanks would end up inside
// the file name. A result of more than 24 bytes is refused, so osfile needs at most 25.
int32_t CFU_osut_addext(const char* dwgid, const char* ext, char* osfile) {
  if (!dwgid || !osfile) return 1;
  std::string id(dwgid);
  while (!id.empty() && id.back() == OSUT_Blank) id.pop_back();
  const std::string extension(ext ? ext : "");
  if (id.size() + extension.size() > kOsFileLength) return 1;
  osut_put(osfile, id + extension);
  return 0;
}

int32_t CFU_osut_cvname(const char* dwgid1, char* dwgid2) {
  if (!dwgid1 || !dwgid2) return 1;
  // memmove allows both arguments to be the same buffer.
  std::memmove(dwgid2, dwgid1, std::strlen(dwgid1) + 1);
  return 0;
}

// Chooses the DOS or UNIX rules from the separators found in the text. The result is built
// separately, so newdir may be the same buffer as dir, and it stays untouched on failure. It needs
// one byte more than the input text for the case where "C:" gains its backslash.
int32_t CFU_osut_clndir(const char* dir, char* newdir) {
  if (!dir || !newdir) return 1;
  const std::string text(dir);
  const bool has_drive = osut_search(text, OSUT_Separater_DRIVE, false) != std::string::npos;
  const bool has_dos = osut_search(text, OSUT_Separater_DOS, false) != std::string::npos;
  const bool has_unix = osut_search(text, OSUT_Separater_UNIX, false) != std::string::npos;
  std::string out;
  if (!has_drive && !has_dos && !has_unix) return 1;
  if (has_unix) {
    // A slash cannot be combined with a colon or backslash, so "C:/A" is refused.
    if (has_drive || has_dos) return 1;
    CFU_osut_clndir_unix(text, out);
  } else if (!CFU_osut_clndir_dos(text, out)) {
    return 1;
  }
  osut_put(newdir, out);
  return 0;
}

int32_t CFU_osut_cvtdir(int32_t ostype, const char* dir, int32_t len, char* dspdir) {
  // The lower bound of 3 protects stage 4, which subtracts 3 from len as an unsigned number.
  // dspdir needs len + 1 bytes.
  if ((ostype != 1 && ostype != 2) || !dir || !dspdir || len < 3) return 1;
  const std::string text(dir);
  if (text.size() < size_t(len)) {
    osut_put(dspdir, text);
    return 0;
  }
  const bool dos = ostype == 1;
  const char sep = dos ? TOOL2_Separater_DOS : TOOL2_Separater_UNIX;
  // The drive is set aside so that the stages count separators from the path behind it; it is put
  // back only when the shortened path fits.
  std::string drive, rest = text;
  if (dos) {
    const size_t colon = osut_search(text, TOOL2_Separater_DRIVE, false);
    if (colon != std::string::npos) {
      drive = text.substr(0, colon + 1);
      rest = text.substr(colon + 1);
    }
  }
  // Two bytes are held back for a drive such as "C:".
  const size_t fit = size_t(dos ? len - 2 : len);
  // Each stage works on the result of the one before and runs only if that is still too long. With
  // UNIX rules and len 20, "/DRAWINGS1/PROJ/PLAN/A" grows to 24 bytes in stage 1, and stage 2
  // brings it to "/DRAWINGS.../.../A" with 18.
  std::string stage = CFU_osut_cvtdir_dir1(rest, sep);
  if (stage.size() > fit) stage = CFU_osut_cvtdir_dir2(stage, sep);
  if (stage.size() > fit) stage = CFU_osut_cvtdir_dir3(stage, sep);
  // The second test is needed for text before the colon that is longer than one letter, as fit
  // allows for only two bytes.
  if (stage.size() <= fit && drive.size() + stage.size() <= size_t(len)) {
    osut_put(dspdir, drive + stage);
    return 0;
  }
  osut_put(dspdir, CFU_osut_cvtdir_dir4(text, len));
  return 0;
}

int32_t C_osut_cvtdir(int32_t drv, const char* dir, int32_t len, char* dspdir) {
  const int32_t type = IDM_idm_vvtbl_vvtype(drv, 0);
  if (type == 8 || type == 16) return 1;
  // The numbering differs between the two sides: volume type 1 selects system type 2, the UNIX
  // rules, and the remaining types use the DOS rules.
  return CFU_osut_cvtdir(type == 1 ? 2 : 1, dir, len, dspdir);
}

int32_t CFU_osut_clnhost(const char* src, char* dst) {
  if (!dst) return 1;
  osut_put(dst, osut_cut_at_blank(src));
  return 0;
}

// A result of 1 has two meanings: dsphst is empty if the volume is unsuitable, but holds the
// shortened name if the host is longer than len. The buffer needs len + 1 bytes.
int32_t CFU_osut_cvthst(int32_t drv, int32_t len, char* dsphst) {
  if (!dsphst) return 1;
  dsphst[0] = '\0';
  if (!osut_is_osdir_volume(drv) || len < 0) return 1;
  const std::string host = osut_cut_at_blank(IDM_idm_vvtbl_vvname(drv, 1));
  if (host.size() > size_t(len)) {
    osut_put(dsphst, osut_cut(host, size_t(len)));
    return 1;
  }
  osut_put(dsphst, host);
  return 0;
}

int32_t C_osut_cvthst(int32_t drv, int32_t len, char* dsphst) { return CFU_osut_cvthst(drv, len, dsphst); }

// Compares host names without regard to case and returns the first matching volume. Volume number
// 0 both starts and ends the walk through the table, so it can also serve as the result for no
// match.
int32_t CFU_osut_getdrv(const char* host) {
  const std::string wanted = osut_upper(osut_cut_at_blank(host));
  for (int32_t vol = IDM_idm_vvtbl_vvnext(0); vol != 0; vol = IDM_idm_vvtbl_vvnext(vol)) {
    if (IDM_idm_vvtbl_vvtype(vol, 4) != kIndexKindOsDir) continue;
    if (osut_upper(osut_cut_at_blank(IDM_idm_vvtbl_vvname(vol, 1))) == wanted) return vol;
  }
  return 0;
}

// maxlen limits the host prefix and directory together, but not osfile. path therefore needs room
// for maxlen, one separator, the file name and the terminator. It is emptied first, so a failure
// leaves an empty text.
int32_t C_osut_mkpath2_len(int32_t opt, int32_t drv, const char* dir, const char* osfile, int32_t maxlen,
                           char* path) {
  if (!path) return 1;
  path[0] = '\0';
  if (!osut_is_osdir_volume(drv)) return 1;
  if (opt != 0 && opt != 1) opt = 0;
  const char sep = IDM_idm_vvtbl_vvtype(drv, 0) == 1 ? OSUT_Separater_UNIX : OSUT_Separater_DOS;
  std::string out;
  if (opt == 1) {
    char host[9];
    // The result is not tested, because a host cut to 8 bytes also returns 1 and is still shown.
    C_osut_cvthst(drv, 8, host);
    if (std::strcmp(host, "VGLOCAL") != 0) out = std::string(host) + ":";
    // The prefix uses up part of the limit: "HOST1:" takes 6 of 33 bytes and leaves 27 for the
    // directory.
    maxlen -= int32_t(out.size());
  }
  if (maxlen <= 2) return 1;
  std::string shown(size_t(maxlen) + 1, '\0');
  if (C_osut_cvtdir(drv, dir ? dir : "", maxlen, shown.data()) != 0) return 1;
  // Taken as a C string so that the unused NUL bytes of shown do not enter the path.
  out += shown.c_str();
  if (osfile && *osfile) {
    // A root such as "C:\" already ends with the separator and must not get a second one.
    const size_t last = osut_search(out, sep, true);
    if (out.empty() || last != out.size() - 1) out += sep;
    out += osfile;
  }
  osut_put(path, out);
  return 0;
}

int32_t C_osut_mkpath2(int32_t opt, int32_t drv, const char* dir, const char* osfile, char* path) {
  // The 33 bytes do not include the file name: with a separator and a name of 24 bytes the path
  // can reach 58, plus the terminator.
  return C_osut_mkpath2_len(opt, drv, dir, osfile, 33, path);
}
