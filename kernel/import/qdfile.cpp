// Drafting file access of the import front end: QDIMPORT_OpenDraftFile
// prepares the kernel (system files, work files, state reset, the one-time
// start-up of the process, the store connection), loads the file as a model
// and, when the file has an overlay table, its first visible member;
// QDIMPORT_GetNextDrawing loads the next visible member; and
// QDIMPORT_CloseDraftFile undoes the preparation. Every drawing loaded adds a
// drawing-information node (name, log date, title). The open first looks at
// the file itself: one that shows a fault of its own (a name or folder
// longer than the drawing store holds, missing, not a plain file, not
// readable, empty, no drafting file: QDIMPORT_GetLoadFailure
// then says it as the load would), or whose name ends in a blank before its
// suffix (the store drops it: such a name reads as no such drawing), fails
// it at once, before it waits for another import that holds the import
// mutex, and its close has nothing shared to undo.
//
// Every open starts the counts of elements not drawn afresh
// (QDIMPORT_GetNotDrawn), and the drawings found damaged
// (QDIMPORT_GetDamage, each one's record QDIMPORT_GetDamagedDrawing): each
// drawing imported is checked by the reader's own check of a loaded model
// and for what its model header holds right after its load, and one that
// holds elements but hands over no view, whose view walk meets damage, or
// whose import did not reach every element it should have reached (the
// account of qdaccount.h), is counted as well.
//
// Reads and writes QDIMPORT (drawing-information list), AC_OV; resets the
// overlay state (OVLY, FKOVY2, FKOVY3) before every load; closes and
// loads model slot 1 and the active model; reads MD, the loaded model's
// header record and overlay table.
//
// Invariants:
//   1. Node 1 of the drawing-information list describes the file's own
//      model; node k + 1 the k-th overlay member loaded since the open.
//   2. A member name is used only as a plain file name of the file's own
//      directory: a name with a path separator, a drive colon or ".." is
//      refused (the member cannot be loaded). Its file is looked up there
//      without letter case, and one that, its links followed, lies outside
//      the directory (or the drive holding it) is refused as well. The
//      look-up opens the file once and judges what it opened; that object is
//      held for the member's name from its load until the next load or the
//      close, so every read of the member reaches the file judged, never
//      what another process puts under the name meanwhile (a member found
//      missing stays missing for its load). A refused
//      member's load failure reads as a missing one's (QDIMPORT_GetLoadFailure);
//      QDIMPORT_GetMemberFailure names the member and the cause, and
//      QDIMPORT_GetLoadDamage what the reader found damaged in a drawing it
//      refused.
//      Every member file the overlay table names (read or not: the open
//      keeps them all, as a load would find them, before it loads the
//      first) and every member file a load reads is kept, once, with its
//      identity (QDIMPORT_GetMemberFile), so that a caller writes over none
//      of them; a missing one is kept as the name a load would look for,
//      without identity, so that a caller makes no file of that name.
//   3. The import privilege (user id and password) is read from the
//      settings for each load, handed to the loader only in the file
//      descriptor (the loader records it as the current-file user), cleared
//      from the descriptor after the load, and never written to any trace.
//   4. Every failure is result 0 and leaves the lists consistent; the
//      caller closes the file.
//   5. No open goes past the start-up until it has once completed: an open
//      whose start-up a fault cut short fails (the fault recorded for
//      vgk_take_fault), and the next open runs the start-up again.
//   6. An open or next drawing that fails after memory ran out (the
//      memory-full flag went up during it) fails on memory: the fault is
//      recorded, and no load or member failure is kept.
#include "qdaccount.h"
#include "qdconv_int.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "qdroad.h"
#include "vgk_guard.h"

#include "dwgfile.h"
#include "idmlist.h"
#include "kzinit.h"
#include "kzum.h"
#include "meqry.h"
#include "mltmi.h"
#include "ovut2.h"
#include "regset.h"
#include "subcore.h"

#include "win/codepage.h"
#include "win/machinefault.h"
#include "win/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The store client's release of its cached drawing-class interface
// (kernel/storeclient).
extern "C" int32_t C_com_ReleaseDwgCItf(const char* host);

namespace {

constexpr const char* kStoreHost = "VGLOCAL";
constexpr int32_t kSourceOsFile = 105;
constexpr int32_t kMaxOverlays = 200;
constexpr int32_t kOverlayDeleted = 9;
constexpr int32_t kNameChars = 20;
constexpr const char* kDefaultUser = "JFPXWV";
constexpr const char* kDefaultPassword = "PLOVE";
constexpr const char* kSettingsModule = "QDIMPORT";

int32_t first = 1;  // 1 until an open has run the kernel start-up to its end

// The failed load of the latest open or next drawing (QDIMPORT_GetLoadFailure),
// and what the reader found damaged when it refused the drawing
// (QDIMPORT_GetLoadDamage).
struct LoadFailure {
  bool failed = false;
  int32_t rcode = 0, status = 0;
  int32_t damage = DWIO_SOUND;
} load_failure;

// Keeps why load `cf` failed. A damaged free-header word is read as the
// empty list, never refused: it is not the cause of a failure.
void note_load_failure(const _kz_convert_file& cf) {
  load_failure.failed = true;
  load_failure.rcode = cf.rcode;
  load_failure.status = cf.rcode == KZ_LOAD_FAILED ? KZ_QDDModel_CallStatus() : 0;
  const int32_t damage = load_failure.status == DWIO_DAMAGED ? dwgfile_last_damage(nullptr) : DWIO_SOUND;
  load_failure.damage = damage == DWIO_FREE_WORD ? DWIO_SOUND : damage;
}

// Keeps why a drawing was refused before any load: it reads as one the
// store has not (a member whose file is not one of the folder's, a name the
// store cannot find).
void note_refused() { load_failure = LoadFailure{true, KZ_LOAD_FAILED, KZ_CALL_NOT_FOUND}; }

// The member the latest open or next drawing could not load, and why
// (QDIMPORT_GetMemberFailure); cause 0: none.
struct MemberFailure {
  int32_t cause = 0;
  char name[1025] = {};
} member_failure;

void note_member_failure(int32_t cause, const char* name) {
  member_failure.cause = cause;
  std::snprintf(member_failure.name, sizeof member_failure.name, "%s", name);
}

// The member files the overlay table of the latest open names and those its
// loads read, each once: host path and identity (QDIMPORT_GetMemberFile);
// device and inode 0 for a missing one.
struct MemberFile {
  std::string path;
  uint64_t device = 0, inode = 0;
};
std::vector<MemberFile> member_files;

// Keeps the member file `name` of folder `folder` before its load, with
// the identity `st` of the object its look-up opened.
void note_member_file(const char* folder, const char* name, const struct stat& st) {
  char host[4096];
  if (vgw_host_path((std::string(folder) + name).c_str(), host, sizeof host) != 0) return;
  const auto same = [&](const MemberFile& m) { return m.device == st.st_dev && m.inode == st.st_ino; };
  if (std::none_of(member_files.begin(), member_files.end(), same))
    member_files.push_back({host, uint64_t(st.st_dev), uint64_t(st.st_ino)});
}

// Keeps the missing member file `name` of folder `folder`: the name a load
// looks for (trailing dots and blanks dropped, as every open drops them).
void note_missing_member_file(const char* folder, const char* name) {
  std::string entry = name;
  while (!entry.empty() && (entry.back() == '.' || entry.back() == ' ')) entry.pop_back();
  char host[4096];
  if (entry.empty() || vgw_host_path((folder + entry).c_str(), host, sizeof host) != 0) return;
  const auto same = [&](const MemberFile& m) { return m.device == 0 && m.inode == 0 && m.path == host; };
  if (std::none_of(member_files.begin(), member_files.end(), same)) member_files.push_back({host, 0, 0});
}

// Whether the latest open stopped at its file's own fault, before it made
// any of the import's shared files: its close has none of them to undo, and
// so waits for no other import.
bool stopped_at_file = false;

// A drawing's views whose walk met damage (QDIMPORT_GetDamagedViews): its
// walk and the first of them; its record counts them all.
struct DamagedViews {
  int32_t walk = 0;
  int32_t kept = 0;
  int32_t views[QDIMPORT_DAMAGED_VIEWS_KEPT] = {};
};

// The drawings found damaged since the open (QDIMPORT_GetDamage,
// QDIMPORT_GetDamagedDrawing): the one being imported, where its record is
// kept once it was counted, and the record of every drawing counted, in the
// order each was first found damaged.
struct Damage {
  qdimport_damage current;
  DamagedViews current_views;
  bool loaded = false;  // `current` is a drawing the open or the next drawing loaded
  int32_t counted = -1;  // the index of `current`'s record in `found`; -1 while not counted
  int32_t walks = 0;     // the drawings whose view walk began since the open
  std::vector<qdimport_damage> found;
  std::vector<DamagedViews> found_views;  // in step with `found`
} damage;

// Counts the current drawing once, and keeps its record up to date when it
// is found damaged again (its walk after its check, a second view).
void count_damaged() {
  if (damage.counted < 0) {
    damage.found.push_back(damage.current);
    damage.found_views.push_back(damage.current_views);
    damage.counted = int32_t(damage.found.size() - 1);
  } else {
    damage.found[size_t(damage.counted)] = damage.current;
    damage.found_views[size_t(damage.counted)] = damage.current_views;
  }
}

// A model header's fault (vgk_model_header_fault) and the value found, in
// words ("" for none).
void model_header_words(int32_t fault, double value, char* words, size_t size) {
  const char* what = nullptr;
  switch (fault) {
    case VGK_MH_MISSING:
      std::snprintf(words, size, "its first element is not a model header");
      return;
    case VGK_MH_SHORT:
      std::snprintf(words, size, "its model header's block of %.0f words is too short for its values", value);
      return;
    case VGK_MH_UPI:
      std::snprintf(words, size, "its model header holds %g units per inch, which no drawing holds", value);
      return;
    case VGK_MH_PRECISION: what = "precision flag"; break;
    case VGK_MH_UNITS: what = "units code"; break;
    case VGK_MH_STANDARD: what = "dimension standard"; break;
    default:
      if (size > 0) words[0] = '\0';
      return;
  }
  std::snprintf(words, size, "its model header holds the %s %.0f, which no drawing holds", what, value);
}

// The drawing `name` (the current model) is the one imported now: the
// reader's check of its model as loaded, before the view walk changes it.
void note_drawing(const char* name) {
  damage.current = qdimport_damage{};
  damage.current_views = DamagedViews{};
  damage.loaded = true;
  damage.counted = -1;
  std::snprintf(damage.current.name, sizeof damage.current.name, "%s", name);
  damage.current.unreached = QDIMPORT_UNREACHED_UNKNOWN;  // until its walk is over
  damage.current.check = dwgfile_model_damage();
  double value = 0.0;
  damage.current.model = vgk_model_header_fault(&value);
  model_header_words(damage.current.model, value, damage.current.model_words, sizeof damage.current.model_words);
  qdaccount::forget();
  if (damage.current.check != DWIO_SOUND || damage.current.model != VGK_MH_SOUND) count_damaged();
}

// The file name split into its directory (up to and including the last
// separator) and base name, and the member suffix (a dot and the base
// name's extension: "." alone for a base name without extension).
struct FileName {
  char path[1025] = {};
  char base[1025] = {};
  char suffix[1025] = {};
};

// A name without drive and not rooted is relative to the process's working
// folder (not to the drafting system's current directory), as a caller of
// the C interface expects; `full` receives the name to use.
bool full_name(const char* filename, char (&full)[1025]) {
  const bool relative = filename[0] != '/' && filename[0] != '\\' &&
                        !(std::isalpha(static_cast<unsigned char>(filename[0])) && filename[1] == ':');
  if (!relative) return std::snprintf(full, sizeof full, "%s", filename) < int(sizeof full);
  char dir[1025];
  if (vgw_process_directory(dir, sizeof dir) != 0) return false;
  return std::snprintf(full, sizeof full, "%s/%s", dir, filename) < int(sizeof full);
}

// Whether the file's name ends in a blank before its suffix: the drawing
// store drops the blanks a name ends in, so a load would find no such
// drawing, or read another file (the name without them).
bool ends_in_blank(const FileName& f) {
  const char* dot = std::strrchr(f.base, '.');
  const size_t n = dot != nullptr ? size_t(dot - f.base) : std::strlen(f.base);
  return n > 0 && f.base[n - 1] == ' ';
}

bool split_name(const char* name, FileName* f) {
  if (name == nullptr || name[0] == '\0') return false;
  char filename[1025];
  if (!full_name(name, filename)) return false;
  const size_t n = std::strlen(filename);
  if (n == 0 || n > 1024) return false;
  size_t cut = 0;  // length of the directory part
  for (size_t k = 0; k < n; ++k) {
    if (IsDBCSLeadByte(static_cast<BYTE>(filename[k])) && k + 1 < n) {
      ++k;  // a double-byte character whose second byte may be '\\'
      continue;
    }
    if (filename[k] == '\\' || filename[k] == '/') cut = k + 1;
  }
  std::memcpy(f->path, filename, cut);
  std::memcpy(f->base, filename + cut, n - cut);
  const char* dot = std::strrchr(f->base, '.');
  std::snprintf(f->suffix, sizeof f->suffix, "%s", dot != nullptr ? dot : ".");
  return f->base[0] != '\0';
}

// The conversion file record and descriptor of one load.
struct LoadRecord {
  _kz_convert_file cf{};
  _kz_os os{};
  // The privilege does not outlive the record, whichever way the load ends
  // (a wipe the compiler may not drop as a dead store).
  ~LoadRecord() { explicit_bzero(&os, sizeof os); }
};

void fill_record(const FileName& f, const char* dwg, LoadRecord* r) {
  *r = LoadRecord{};
  r->cf.SourceFileType = kSourceOsFile;
  r->cf.SourceFile = &r->os;
  vgk_qdimport_privilege(r->os.userid, r->os.userpaswd);
  std::snprintf(r->os.host, sizeof r->os.host, "%s", kStoreHost);
  std::snprintf(r->os.path, sizeof r->os.path, "%s", f.path);
  std::snprintf(r->os.dwg, sizeof r->os.dwg, "%s", dwg);
}

// Loads the drawing of record r, the overlay state reset first (nothing of
// the last drawing's members outlives it); true when loaded.
bool call_model(LoadRecord& r) {
  C_ovut2_ovinitia();
  const bool ok = KZ_QDDModel_CallModel(&r.cf) == 1;
  if (!ok) note_load_failure(r.cf);
  return ok;
}

// Loads the file itself after closing model slot 1; true when loaded.
bool load_file(const FileName& f) {
  vgw_release_held_entries();  // the last member's hold ends with its import
  LoadRecord r;
  fill_record(f, f.base, &r);
  (void)C_mltmi_miclos(1);
  return call_model(r);
}

// The member name of an overlay entry: the first 20 characters of pnfn up to
// a zero, trailing blanks removed. False when the name may not be used as a
// file name of the file's directory.
bool member_name(const _vgovrly& e, char (&name)[kNameChars + 1]) {
  std::memset(name, 0, sizeof name);
  size_t n = strnlen(e.pnfn, kNameChars);
  std::memcpy(name, e.pnfn, n);
  while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
  return idm_overlay_name_refusal(name, n) == 0;
}

// The file name of member `name` in the file's folder, in `dwg`: the name
// and the file's suffix (cut to what `dwg` holds), spelt as the folder holds
// it (its letters' case may differ). vgw_open_folder_entry's result: 0 when
// the folder holds it, never one that a link leads out of the folder or its
// drive; then the object the look-up opened and judged is kept as the
// member's file (note_member_file). With `hold`, what the look-up found is
// what every open of that name reaches until the holds are released: the
// object judged, or, for a missing member, no file, whatever the name holds
// meanwhile. Memory that runs out on the way is thrown as std::bad_alloc,
// the look-up's descriptor closed.
DWORD member_file_name(const FileName& f, const char* name, char (&dwg)[1025], bool hold) {
  const size_t n = std::strlen(name);
  std::memset(dwg, 0, sizeof dwg);
  std::memcpy(dwg, name, n);
  std::memcpy(dwg + n, f.suffix, std::min(std::strlen(f.suffix), sizeof dwg - 1 - n));
  char own[sizeof dwg];
  int looked_up = -1;
  DWORD e = vgw_open_folder_entry(f.path, dwg, own, sizeof own, &looked_up);
  const struct Closed {
    int fd;
    ~Closed() {
      if (fd >= 0) close(fd);
    }
  } found{looked_up};
  const auto hold_entry = [&f, &dwg](int fd) {
    const DWORD held = vgw_hold_entry((std::string(f.path) + dwg).c_str(), fd);
    if (vgw_is_out_of_memory(held)) throw std::bad_alloc();
    return held;
  };
  if (hold && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) && hold_entry(-1) != 0)
    return ERROR_ACCESS_DENIED;  // never looked for by the name again
  if (e != 0) return e;
  std::memcpy(dwg, own, sizeof own);
  struct stat st {};
  if (fstat(found.fd, &st) != 0) e = ERROR_ACCESS_DENIED;
  else if (hold) e = hold_entry(found.fd);
  if (e == 0) note_member_file(f.path, dwg, st);
  return e;
}

// Keeps the file of every member entry of `table` (its first `n`), shown or
// not, that a load would read, or look for when it is missing: the
// drawing's members are its inputs whether this import reaches them or not.
void note_named_members(const FileName& f, const _vgovrly* table, int32_t n) {
  for (int32_t k = 1; k < n; ++k) {
    char name[kNameChars + 1], dwg[1025];
    if (table[k].status == kOverlayDeleted || !member_name(table[k], name) || name[0] == '\0') continue;
    const DWORD e = member_file_name(f, name, dwg, false);
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) note_missing_member_file(f.path, dwg);
  }
}

// Closes the active model and loads member `e`; true when loaded. Its file
// stays held for its name until the next load or the close.
bool load_member(const FileName& f, const _vgovrly& e) {
  vgw_release_held_entries();
  LoadRecord r;
  fill_record(f, "", &r);
  (void)KZ_Destroy(&r.cf);
  char name[kNameChars + 1];
  if (!member_name(e, name)) {
    note_refused();
    note_member_failure(QDIMPORT_MEMBER_NAME_REFUSED, name);
    return false;
  }
  int32_t cause = QDIMPORT_MEMBER_NOT_LOADED;  // when the load fails
  if (name[0] != '\0') {
    // A missing member's file is left to the loader, which reports it: its
    // name is held missing, so the loader finds what the look-up found.
    const DWORD e = member_file_name(f, name, r.os.dwg, true);
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
      cause = QDIMPORT_MEMBER_MISSING;
    } else if (e != 0) {
      note_refused();
      note_member_failure(e == ERROR_ACCESS_DENIED    ? QDIMPORT_MEMBER_LINK_REFUSED
                          : e == ERROR_INVALID_NAME  ? QDIMPORT_MEMBER_NAME_REFUSED
                          : e == ERROR_NOT_SUPPORTED ? QDIMPORT_MEMBER_NOT_JUDGED
                                                     : QDIMPORT_MEMBER_NOT_LOADED,
                          r.os.dwg);
      return false;
    }
  }
  const bool ok = call_model(r);
  if (!ok) note_member_failure(cause, r.os.dwg);
  else note_drawing(r.os.dwg);
  return ok;
}

bool visible(const _vgovrly& e) { return e.status != kOverlayDeleted && e.sho != 0; }

// The overlay entries of the current model: their number, or -1 when it has
// no overlay table.
int32_t read_overlays(_vgovrly (&table)[kMaxOverlays]) {
  ELMPTR ov{};
  int32_t dptr = 0, len = 0;
  if (C_meqry_qryovly(&ov, &dptr, &len) != 0) return -1;
  int32_t num = 0;
  std::memset(table, 0, sizeof table);
  const int32_t st = C_meqry_getovly(kMaxOverlays, &num, reinterpret_cast<int32_t*>(table));
  if (st != 0 && st != 2) return -1;
  return std::clamp(num, 0, kMaxOverlays);
}

// Fills and appends a drawing-information node for model `mno`: name from
// `source` up to its first dot (at most 20 characters), log date of kind 1,
// title. True when appended.
bool add_info(int32_t mno, const char* source, size_t source_len, int32_t modelno) {
  drawinginfo rec{};
  for (size_t k = 0; k < source_len && k < kNameChars && source[k] != '\0' && source[k] != '.'; ++k)
    rec.drawingPNFN[k] = source[k];
  rec.modelno = modelno;

  char user[9] = {}, time[5] = {}, date[9] = {}, apid[4] = {};
  if (C_mltmi_drmlog(0, mno, 1, user, time, date, apid) == 0) {
    std::memcpy(rec.year, date, strnlen(date, 4));
    int32_t month = 0, day = 0;
    local_drmday(date + 2, &month, &day);
    if (month > 0 && month <= 12 && day > 0 && day <= 31) {
      std::snprintf(rec.mon, sizeof rec.mon, "%d", int(month));
      std::snprintf(rec.day, sizeof rec.day, "%d", int(day));
    }
  }

  char title[101] = {};
  if (C_mltmi_drmtxt(0, mno, title) == 0) {
    size_t n = strnlen(title, 100);
    while (n > 1 && title[n - 1] == ' ') --n;
    std::memcpy(rec.info, title, n);
  }
  return vgk_qdimport_add_drawinginfo(&rec) == 0;
}

void release_store() { (void)C_com_ReleaseDwgCItf(kStoreHost); }

}  // namespace

// ---- dates -----------------------------------------------------------------------

void local_month_day(int32_t year, int32_t yearday, int32_t* pmonth, int32_t* pday) {
  static constexpr int32_t daytab[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                            {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
  const int leap = ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0;
  int32_t month = 0, day = 0;
  if (yearday >= 1 && yearday <= 365 + leap) {
    day = yearday;
    for (month = 1; day > daytab[leap][month - 1]; ++month) day -= daytab[leap][month - 1];
  }
  if (pmonth != nullptr) *pmonth = month;
  if (pday != nullptr) *pday = day;
}

void local_drmday(const char* data, int32_t* tuki, int32_t* day) {
  int32_t digits[5] = {};
  bool ok = data != nullptr;
  for (int k = 0; ok && k < 5; ++k) {
    ok = data[k] >= '0' && data[k] <= '9';
    if (ok) digits[k] = data[k] - '0';
  }
  if (!ok) {
    if (tuki != nullptr) *tuki = 0;
    if (day != nullptr) *day = 0;
    return;
  }
  const int32_t yy = digits[0] * 10 + digits[1];
  const int32_t ddd = digits[2] * 100 + digits[3] * 10 + digits[4];
  local_month_day(yy == 0 ? 2000 : 1900 + yy, ddd, tuki, day);
}

// ---- privilege ---------------------------------------------------------------------

void vgk_qdimport_privilege(char userid[9], char passwd[9]) {
  // One result buffer serves every look-up: copy each value before the next.
  const char* u = C_regist_GetModuleKey(kSettingsModule, "ImportUser");
  std::snprintf(userid, 9, "%s", (u != nullptr && *u != '\0') ? u : kDefaultUser);
  const char* p = C_regist_GetModuleKey(kSettingsModule, "ImportPassword");
  std::snprintf(passwd, 9, "%s", (p != nullptr && *p != '\0') ? p : kDefaultPassword);
}

// ---- the three functions ---------------------------------------------------------------

int32_t QDIMPORT_GetLoadFailure(int32_t* rcode, int32_t* status) {
  if (rcode != nullptr) *rcode = load_failure.rcode;
  if (status != nullptr) *status = load_failure.status;
  return load_failure.failed ? 1 : 0;
}

int32_t QDIMPORT_GetLoadDamage(char* words, int32_t size) {
  if (words != nullptr && size > 0)
    std::snprintf(words, size_t(size), "%s", load_failure.failed ? dwgfile_damage_words(load_failure.damage) : "");
  return load_failure.failed ? load_failure.damage : DWIO_SOUND;
}

int32_t QDIMPORT_GetMemberFailure(char* name, int32_t size, int32_t* cause) {
  if (cause != nullptr) *cause = member_failure.cause;
  if (name != nullptr && size > 0) std::snprintf(name, size_t(size), "%s", member_failure.name);
  return member_failure.cause != 0 ? 1 : 0;
}

int32_t QDIMPORT_GetMemberFile(int32_t index, char* path, int32_t size, uint64_t* device, uint64_t* inode) {
  if (index < 0 || size_t(index) >= member_files.size()) return 0;
  const MemberFile& m = member_files[size_t(index)];
  if (path != nullptr && size > 0) std::snprintf(path, size_t(size), "%s", m.path.c_str());
  if (device != nullptr) *device = m.device;
  if (inode != nullptr) *inode = m.inode;
  return 1;
}

int32_t QDIMPORT_GetDamagedDrawing(int32_t index, qdimport_damage* drawing) {
  const bool there = index >= 0 && size_t(index) < damage.found.size();
  if (drawing != nullptr) {
    *drawing = there ? damage.found[size_t(index)] : qdimport_damage{};
    std::snprintf(drawing->words, sizeof drawing->words, "%s", dwgfile_damage_words(drawing->check));
  }
  return there ? 1 : 0;
}

int32_t QDIMPORT_GetDamagedViews(int32_t index, int32_t* walk, int32_t* views, int32_t n) {
  const bool there = index >= 0 && size_t(index) < damage.found_views.size();
  const DamagedViews d = there ? damage.found_views[size_t(index)] : DamagedViews{};
  if (walk != nullptr) *walk = d.walk;
  if (views != nullptr)
    for (int32_t k = 0; k < n && k < d.kept; ++k) views[k] = d.views[k];
  return there ? d.kept : -1;
}

int32_t QDIMPORT_GetDamage(qdimport_damage* first) {
  (void)QDIMPORT_GetDamagedDrawing(0, first);
  return int32_t(damage.found.size());
}

void vgk_qdimport_note_no_view(int32_t elements) {
  if (elements <= 0 || !damage.loaded) return;
  damage.current.elements = elements;
  damage.current.unreached = elements;
  count_damaged();
}

void vgk_qdimport_note_walk_start() {
  ++damage.walks;
  if (damage.loaded) damage.current_views.walk = damage.walks;
}

void vgk_qdimport_note_walk_damage(int32_t view) {
  if (!damage.loaded) return;
  ++damage.current.walk_views;
  DamagedViews& d = damage.current_views;
  if (d.kept < QDIMPORT_DAMAGED_VIEWS_KEPT) d.views[d.kept++] = view;
  count_damaged();
}

void vgk_qdimport_note_reached(int32_t unreached, int32_t drawn_short, int32_t drawn_twice) {
  if (!damage.loaded) return;
  // What the elements of a model whose header holds a value no drawing
  // holds hand over rests on that value (a units per inch of 1e-307 loses
  // most of them): how many handed over what they hold is not known.
  if (damage.current.model != VGK_MH_SOUND) unreached = QDIMPORT_UNREACHED_UNKNOWN;
  damage.current.unreached = unreached;
  damage.current.drawn_short = drawn_short;
  damage.current.drawn_twice = drawn_twice;
  if (unreached != 0 || damage.counted >= 0) count_damaged();  // (a drawing counted before: its record brought up to date)
}

static int32_t open_draft_file(const char* filename, int32_t* mno, int32_t* drawingNumber,
                               drawinginfo* PDrawinginfo) {
  int32_t unused_mno = 0, unused_count = 0;
  int32_t& out_mno = mno != nullptr ? *mno : unused_mno;
  int32_t& out_count = drawingNumber != nullptr ? *drawingNumber : unused_count;
  out_mno = 0;
  out_count = 0;
  load_failure = LoadFailure{};
  member_failure = MemberFailure{};
  member_files.clear();
  damage = Damage{};
  qdconvert::forget_not_drawn();
  vgk_qdimport_forget_prep_failures();
  stopped_at_file = false;  // (an open stopped early may not have been closed)

  // The file's own fault (no such file, ..., no drafting file) is said at
  // once, not after a wait for another import; a file the load would refuse
  // as no drafting file is refused with the load's status word.
  FileName f;
  int32_t refused = 0;
  if (!split_name(filename, &f) || KZ_QDDModel_FileFault(f.path, f.base, &refused) == 1) {
    if (refused != 0) load_failure = LoadFailure{true, refused, 0};
    stopped_at_file = true;
    return 0;
  }
  if (ends_in_blank(f)) {  // never the drawing of the name without the blank
    note_refused();
    stopped_at_file = true;
    return 0;
  }

  (void)QDIMPORT_creat_vgraph();
  if (QDIMPORT_GetMutexFailure(nullptr, 0) == 1) return 0;  // another import holds the shared files
  C_dwio_forget();
  vgk_qdimport_free_drawinginfo();
  QDIMPORT_freeall();
  if (QDIMPORT_make_stroktab() == 0) return 0;
  KZ_InitUM();

  _kz_convert request{};
  request.ImportType = KZ_FILETYPE_VGSTORE;
  if (first == 1) {
    // The start-up is done only once it completed: one that a fault cut
    // short fails this open and runs again, whole, at the next.
    if (vgk_startup_run(&request) != 1) {
      vgk_record_fault("QDIMPORT_OpenDraftFile", "out of memory");
      return 0;
    }
    // One that the machine kept from reading a file of the system's own
    // (the fault noted) runs again at the next open.
    first = vgk_startup_machine_fault();
  }
  if (KZ_Init_StartVGServer(&request) != 1) return 0;
  if (!load_file(f)) return 0;
  if (!add_info(1, f.base, sizeof f.base, 1)) return 0;

  _vgovrly table[kMaxOverlays];
  (void)C_mltmi_micrnt(1);
  const int32_t n = read_overlays(table);
  note_named_members(f, table, n);
  if (n < 0) {
    AC_OV.modeltype = QD_MODELTYPE_OWN;
    AC_OV.ov_color = 0;
    C_dwio_mark(1);  // for the reload of QDIMPORT_GetNextDrawing
    note_drawing(f.base);
    release_store();
    return 1;
  }

  if (PDrawinginfo != nullptr) (void)QDIMPORT_GetFirstDrawinginfo("dummy", PDrawinginfo);
  out_count = int32_t(std::count_if(table, table + n, visible));
  const _vgovrly* member = std::find_if(table + std::min(1, n), table + n, visible);
  if (member == table + n) {
    out_mno = MD.amno;
    // The file's own drawing is drawn in its own colours: without this the
    // overlay colour of the last file imported in the process would still
    // colour every element.
    AC_OV.modeltype = QD_MODELTYPE_OWN;
    AC_OV.ov_color = 0;
    C_dwio_mark(1);
    note_drawing(f.base);
    release_store();
    return 1;
  }

  const int32_t i = int32_t(member - table);
  (void)C_mltmi_miclos(1);
  if (!load_member(f, *member)) {
    release_store();
    return 0;
  }
  out_mno = i;
  AC_OV.modeltype = QD_MODELTYPE_OVERLAY;
  AC_OV.ov_color = member->color;
  const bool added = add_info(MD.cmno, member->pnfn, sizeof member->pnfn, i);
  release_store();
  return added ? 1 : 0;
}

static int32_t load_own(const char* filename) {
  load_failure = LoadFailure{};
  FileName f;
  if (!split_name(filename, &f)) return 0;
  // The model there is closed before the reset, which forgets the raster
  // work file the close deletes.
  (void)C_mltmi_miclos(1);
  KZ_InitUM();
  return load_file(f) && MD.cmno != 0 ? 1 : 0;
}

// Guarded as the entries the plug-in calls (below): a fault fails the load.
int32_t vgk_qdimport_load_own(const char* filename) {
  return vgk::guard_entry("vgk_qdimport_load_own", 0, [&] { return load_own(filename); });
}

static int32_t get_next_drawing(const char* filename, int32_t mno, int32_t* next_mno,
                                drawinginfo* Drawinginfo) {
  // The file is loaded again. When the model is still the one the open
  // loaded, its areas serve that load in place of the file's bytes; a load
  // that does not end with the open's image is made again from the file.
  load_failure = LoadFailure{};
  member_failure = MemberFailure{};
  (void)C_dwio_keep(1);
  if (C_mltmi_miclos(1) != 0) {
    C_dwio_drop();
    return 0;
  }
  KZ_InitUM();
  FileName f;
  bool loaded = split_name(filename, &f) && load_file(f);
  if (C_dwio_served() < 0) {
    (void)C_mltmi_miclos(1);
    KZ_InitUM();
    load_failure = LoadFailure{};
    loaded = load_file(f);
  }
  C_dwio_drop();
  if (!loaded) return 0;

  _vgovrly table[kMaxOverlays];
  (void)C_mltmi_micrnt(1);
  const int32_t n = read_overlays(table);
  if (n < 0) return 0;
  if (mno < 0 || mno >= n - 1) return 0;  // mno + 1 outside 1 .. entries - 1
  const _vgovrly* member = std::find_if(table + mno + 1, table + n, visible);
  if (member == table + n) return 0;

  const int32_t i = int32_t(member - table);
  if (!load_member(f, *member)) return 0;
  if (next_mno != nullptr) *next_mno = i;
  AC_OV.modeltype = QD_MODELTYPE_OVERLAY;
  AC_OV.ov_color = member->color;
  if (!add_info(MD.cmno, member->pnfn, sizeof member->pnfn, i)) return 0;
  if (Drawinginfo != nullptr) (void)QDIMPORT_GetNextDrawinginfo("dummy", Drawinginfo);
  return 1;
}

static int32_t close_draft_file() {
  vgw_release_held_entries();
  damage.loaded = false;  // what was found stays to be asked for
  qdaccount::forget();
  C_dwio_forget();
  release_store();
  if (!stopped_at_file) (void)QDIMPORT_delete_vgraph();
  stopped_at_file = false;
  (void)QDIMPORT_delete_stroktab();
  QDIMPORT_freeall();
  vgk_qdimport_release_records();
  vgk_qdimport_free_drawinginfo();
  return C_mltmi_miclos(1);
}

// A load that fails after memory ran out fails on that, as on an allocation
// that throws: the drawing store and the kernel's allocator answer out of
// memory by raising the memory-full flag, and the status they leave (the
// store's "no attributes" or "no volume") says nothing of the drawing. The
// flag is lowered for the call and raised again after when it was up
// before; when it went up and the call failed, the fault is recorded for
// `entry` and no load or member failure is kept.
template <class Body>
int32_t failing_on_memory(const char* entry, Body&& body) {
  const VgkMemoryWatch memory;
  const int32_t result = body();
  if (result == 0 && memory.ran_out()) {
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, "the kernel's allocator");
    vgk_record_fault(entry, "out of memory");
    load_failure = LoadFailure{};
    member_failure = MemberFailure{};
  }
  return result;
}

// The entries the plug-in calls: an internal fault (a C++ exception, or
// memory that ran out in a load) fails the call (result 0; 1 for the close)
// and is kept for vgk_take_fault.
int32_t QDIMPORT_OpenDraftFile(const char* filename, int32_t* mno, int32_t* drawingNumber,
                               drawinginfo* PDrawinginfo) {
  // Each import is judged alone: a fault of the machine noted before it (an
  // earlier import's, in a host that runs long) is not its cause.
  vgw_clear_machine_fault();
  return vgk::guard_entry("QDIMPORT_OpenDraftFile", 0, [&] {
    return failing_on_memory("QDIMPORT_OpenDraftFile",
                             [&] { return open_draft_file(filename, mno, drawingNumber, PDrawinginfo); });
  });
}

int32_t QDIMPORT_GetNextDrawing(const char* filename, int32_t mno, int32_t* next_mno, drawinginfo* Drawinginfo) {
  return vgk::guard_entry("QDIMPORT_GetNextDrawing", 0, [&] {
    return failing_on_memory("QDIMPORT_GetNextDrawing",
                             [&] { return get_next_drawing(filename, mno, next_mno, Drawinginfo); });
  });
}

int32_t QDIMPORT_CloseDraftFile(int32_t) {
  return vgk::guard_entry("QDIMPORT_CloseDraftFile", 1, [] { return close_draft_file(); });
}
