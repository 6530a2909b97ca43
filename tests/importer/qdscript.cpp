// Test-only import front end (libqdscript.so): the eleven QDIMPORT_
// functions the plug-in calls and the kernel's fault query vgk_take_fault,
// driven by a script held in the "drafting file" itself, so that the plug-in can be run through vghost end to end.
// Every call is appended to the file named by QDSCRIPT_LOG, one line each
// ("open PATH", "firstinfo", "nextinfo", "firstview", "nextview",
// "next MNO", "close MNO").
//
// Script lines:
//   open fail            the open fails (as for a corrupt file)
//   open workfail DIR E  the open fails: the work files in DIR could not be
//                        written, host error E
//   open loadfail R S    the open fails: the load gave status word R and
//                        reader status S
//   open memberfail NAME C R S
//                        the open fails on overlay member NAME, cause C (a
//                        QDIMPORT_MEMBER_ value), load status R and S
//   mno N / count N      results of the open (entry loaded first, drawing count)
//   info NAME            appends a drawing-information node
//   drawing              starts the next drawing (the first one is loaded by the open)
//   loadfail             the current drawing cannot be loaded by GetNextDrawing
//   memberfail NAME C R S  the same, failing on member NAME as the open's
//   fault open|firstview that call fails as the kernel's guard fails it
//                        after an internal fault: result 0, and
//                        vgk_take_fault then gives "out of memory in
//                        QDIMPORT_OpenDraftFile" (or ..._GetFirstView)
//   throw open|firstview that call throws std::bad_alloc, as an entry
//                        without the guard would let it through
//   view ID              starts a view of the current drawing
//   notdrawn M K R U     the counts of elements not drawn (QDIMPORT_GetNotDrawn)
//   damage N C E NAME WORDS  N drawings found damaged, the first of them
//                        NAME, with the reader's check C (WORDS its words;
//                        "-" none) and E elements without view
//                        (QDIMPORT_GetDamage)
//   damaged C E V U NAME WORDS  the next of them (QDIMPORT_GetDamagedDrawing;
//                        one not given has a cleared record): C and E as
//                        above, V views whose walk met damage, U elements
//                        they could not reach
//   damagewalk V U       the latest of them given: V views whose walk met
//                        damage and U elements not reached ("?": not known)
//   damagemodel M WORDS  the latest of them given: its model header's fault
//                        M and its words
//   damageviews W V...   the latest of them given: its walk W and the views
//                        named whose walk met damage (QDIMPORT_GetDamagedViews)
//   damagedrawn S T      the latest of them given: of the elements not
//                        reached, S drawn without the hidden-line pieces a
//                        damaged block keeps from them, T drawn twice
//   seg X1 Y1 X2 Y2 STIPPLE R G B
//   ply STIPPLE R G B N X1 Y1 ... XN YN
// A file that cannot be read fails the open.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "qdimport.h"

#define QD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Polyline {
  polylineinfo rec{};
  std::vector<double> points;
};
struct View {
  std::string id;
  std::vector<segmentinfo> segments;
  std::vector<Polyline> polylines;
};
struct MemberFail {
  std::string name;
  int32_t cause = 0, rcode = 0, status = 0;
};

struct Drawing {
  bool loadfail = false;
  MemberFail member;  // when loadfail
  std::vector<View> views;
};

struct State {
  std::string fault_at, throw_at;  // the call that fails on a fault, that throws
  std::vector<drawinginfo> infos;
  std::vector<Drawing> drawings;
  int32_t mno = 0, count = 0;
  size_t current = 0, view = 0;
  int32_t info_cursor = 1, seg_cursor = 1, ply_cursor = 1;
} g;

void log_line(const std::string& line) {
  const char* path = std::getenv("QDSCRIPT_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string work_folder;
int32_t work_error = 0;
int32_t load_rcode = 0, load_status = 0;
MemberFail member_fail;
int32_t not_drawn[QDIMPORT_NOT_DRAWN_CAUSES] = {};
int32_t damaged_drawings = 0;
std::vector<qdimport_damage> damage_records;  // [0] the first
struct DamagedViews {
  int32_t walk = 0;
  std::vector<int32_t> views;
};
std::vector<DamagedViews> damage_views;  // in step with damage_records

// A damage record read from the script: C E [V U] NAME WORDS.
// A count of elements not reached as a script gives it ("?": not known).
int32_t unreached_count(const std::string& word) {
  return word == "?" ? QDIMPORT_UNREACHED_UNKNOWN : std::atoi(word.c_str());
}

qdimport_damage read_damage(std::istringstream& s, bool walk) {
  qdimport_damage d{};
  std::string name, words;
  s >> d.check >> d.elements;
  if (walk) {
    std::string unreached;
    s >> d.walk_views >> unreached;
    d.unreached = unreached_count(unreached);
  }
  s >> name;
  std::getline(s >> std::ws, words);
  std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
  std::snprintf(d.words, sizeof d.words, "%s", words == "-" ? "" : words.c_str());
  return d;
}

MemberFail read_member_fail(std::istringstream& s) {
  MemberFail m;
  s >> m.name >> m.cause >> m.rcode >> m.status;
  return m;
}

bool load_script(const char* path) {
  g = State{};
  work_folder.clear();
  work_error = 0;
  load_rcode = load_status = 0;
  member_fail = MemberFail{};
  std::fill(std::begin(not_drawn), std::end(not_drawn), 0);
  damaged_drawings = 0;
  damage_records.assign(1, qdimport_damage{});
  damage_views.assign(1, DamagedViews{});
  std::ifstream in(path);
  if (!in) return false;
  g.drawings.emplace_back();
  std::string line;
  bool first_drawing = true;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string cmd;
    s >> cmd;
    if (cmd == "open") {
      std::string what;
      s >> what;
      if (what == "fail") return false;
      if (what == "workfail") {
        s >> work_folder >> work_error;
        return false;
      }
      if (what == "loadfail") {
        s >> load_rcode >> load_status;
        return false;
      }
      if (what == "memberfail") {
        member_fail = read_member_fail(s);
        load_rcode = member_fail.rcode;
        load_status = member_fail.status;
        return false;
      }
    } else if (cmd == "fault") {
      s >> g.fault_at;
    } else if (cmd == "throw") {
      s >> g.throw_at;
    } else if (cmd == "mno") {
      s >> g.mno;
    } else if (cmd == "count") {
      s >> g.count;
    } else if (cmd == "info") {
      drawinginfo d{};
      std::string name;
      s >> name;
      std::strncpy(d.drawingPNFN, name.c_str(), 20);
      g.infos.push_back(d);
    } else if (cmd == "drawing") {
      if (!first_drawing) g.drawings.emplace_back();
      first_drawing = false;
    } else if (cmd == "loadfail") {
      g.drawings.back().loadfail = true;
    } else if (cmd == "memberfail") {
      g.drawings.back().loadfail = true;
      g.drawings.back().member = read_member_fail(s);
    } else if (cmd == "notdrawn") {
      for (int32_t& c : not_drawn) s >> c;
    } else if (cmd == "damage") {
      s >> damaged_drawings;
      damage_records[0] = read_damage(s, false);
    } else if (cmd == "damaged") {
      damage_records.push_back(read_damage(s, true));
      damage_views.emplace_back();
    } else if (cmd == "damageviews") {
      DamagedViews& d = damage_views.back();
      s >> d.walk;
      for (int32_t v = 0; s >> v;) d.views.push_back(v);
    } else if (cmd == "damagewalk") {
      std::string unreached;
      s >> damage_records.back().walk_views >> unreached;
      damage_records.back().unreached = unreached_count(unreached);
    } else if (cmd == "damagemodel") {
      std::string words;
      s >> damage_records.back().model;
      std::getline(s >> std::ws, words);
      std::snprintf(damage_records.back().model_words, sizeof damage_records.back().model_words, "%s", words.c_str());
    } else if (cmd == "damagedrawn") {
      s >> damage_records.back().drawn_short >> damage_records.back().drawn_twice;
    } else if (cmd == "view") {
      View v;
      s >> v.id;
      g.drawings.back().views.push_back(v);
    } else if (cmd == "seg") {
      segmentinfo r{};
      s >> r.x1 >> r.y1 >> r.x2 >> r.y2 >> r.stipple >> r.r >> r.g >> r.b;
      g.drawings.back().views.back().segments.push_back(r);
    } else if (cmd == "ply") {
      Polyline p;
      int32_t n = 0;
      s >> p.rec.stipple >> p.rec.r >> p.rec.g >> p.rec.b >> n;
      p.points.resize(2 * static_cast<size_t>(n));
      for (double& v : p.points) s >> v;
      p.rec.numberpoints = n;
      g.drawings.back().views.back().polylines.push_back(std::move(p));
    }
  }
  for (Drawing& d : g.drawings)
    for (View& v : d.views)
      for (Polyline& p : v.polylines) p.rec.points = p.points.data();
  return true;
}

bool copy_info(int32_t number, drawinginfo* out) {
  if (number < 1 || number > static_cast<int32_t>(g.infos.size()) || !out) return false;
  *out = g.infos[number - 1];
  return true;
}

int32_t activate(_qdimport_view* handle) {
  g.seg_cursor = g.ply_cursor = 1;
  const Drawing& d = g.drawings[g.current];
  if (g.view >= d.views.size()) return 0;
  handle->Id = static_cast<int32_t>(g.view) + 1;
  std::memcpy(handle->name, d.views[g.view].id.c_str(), std::min<size_t>(2, d.views[g.view].id.size()));
  return 1;
}

std::string recorded_fault;

// Whether the call named `at` in the script fails on a fault (recorded as
// the kernel's guard records it) or throws; true when it fails.
bool fails_on_fault(const char* at, const char* entry) {
  if (g.throw_at == at) throw std::bad_alloc();
  if (g.fault_at != at) return false;
  recorded_fault = std::string("out of memory in ") + entry;
  return true;
}

const View* current_view() {
  if (g.drawings.empty() || g.current >= g.drawings.size()) return nullptr;
  const Drawing& d = g.drawings[g.current];
  return g.view < d.views.size() ? &d.views[g.view] : nullptr;
}

}  // namespace

QD_EXPORT int32_t QDIMPORT_OpenDraftFile(const char* filename, int32_t* mno, int32_t* drawingNumber,
                                         drawinginfo* PDrawinginfo) {
  *mno = 0;
  *drawingNumber = 0;
  log_line(std::string("open ") + filename);
  if (!load_script(filename) || fails_on_fault("open", "QDIMPORT_OpenDraftFile")) return 0;
  *mno = g.mno;
  *drawingNumber = g.count;
  if (g.count > 0) copy_info(1, PDrawinginfo);
  return 1;
}

QD_EXPORT int32_t QDIMPORT_GetWorkFileFailure(char* folder, int32_t size, int32_t* error) {
  if (error) *error = work_error;
  if (folder && size > 0) std::snprintf(folder, size_t(size), "%s", work_folder.c_str());
  return work_folder.empty() ? 0 : 1;
}

// Scripts never meet another import's mutex.
QD_EXPORT int32_t QDIMPORT_GetMutexFailure(char* holder, int32_t size) {
  if (holder && size > 0) holder[0] = '\0';
  return 0;
}
QD_EXPORT int32_t QDIMPORT_GetMutexWait(char* holder, int32_t size, int32_t* at_most_ms) {
  if (holder && size > 0) holder[0] = '\0';
  if (at_most_ms) *at_most_ms = 0;
  return 0;
}

QD_EXPORT int32_t QDIMPORT_GetDamagedDrawing(int32_t index, qdimport_damage* drawing) {
  const bool there = index >= 0 && index < damaged_drawings;
  if (drawing)
    *drawing = there && size_t(index) < damage_records.size() ? damage_records[size_t(index)] : qdimport_damage{};
  return there ? 1 : 0;
}

QD_EXPORT int32_t QDIMPORT_GetDamagedViews(int32_t index, int32_t* walk, int32_t* views, int32_t n) {
  const bool there = index >= 0 && index < damaged_drawings;
  const DamagedViews d = there && size_t(index) < damage_views.size() ? damage_views[size_t(index)] : DamagedViews{};
  if (walk) *walk = d.walk;
  for (size_t k = 0; views && k < size_t(std::max(n, 0)) && k < d.views.size(); ++k) views[k] = d.views[k];
  return there ? int32_t(d.views.size()) : -1;
}

QD_EXPORT int32_t QDIMPORT_GetDamage(qdimport_damage* first) {
  (void)QDIMPORT_GetDamagedDrawing(0, first);
  return damaged_drawings;
}

QD_EXPORT int32_t QDIMPORT_GetLoadFailure(int32_t* rcode, int32_t* status) {
  if (rcode) *rcode = load_rcode;
  if (status) *status = load_status;
  return load_rcode != 0 ? 1 : 0;
}

// Scripts name no damage the reader found.
QD_EXPORT int32_t QDIMPORT_GetLoadDamage(char* words, int32_t size) {
  if (words && size > 0) words[0] = '\0';
  return 0;
}

QD_EXPORT int32_t QDIMPORT_GetMemberFailure(char* name, int32_t size, int32_t* cause) {
  if (cause) *cause = member_fail.cause;
  if (name && size > 0) std::snprintf(name, size_t(size), "%s", member_fail.name.c_str());
  return member_fail.cause != 0 ? 1 : 0;
}

// Scripts read no member files.
QD_EXPORT int32_t QDIMPORT_GetMemberFile(int32_t, char* path, int32_t size, uint64_t*, uint64_t*) {
  if (path && size > 0) path[0] = '\0';
  return 0;
}

QD_EXPORT int32_t QDIMPORT_GetNotDrawn(int32_t* counts, int32_t n) {
  int32_t total = 0;
  for (int32_t k = 0; k < QDIMPORT_NOT_DRAWN_CAUSES; ++k) {
    if (counts && k < n) counts[k] = not_drawn[k];
    total += not_drawn[k];
  }
  return total;
}

QD_EXPORT int32_t QDIMPORT_GetNextDrawing(const char*, int32_t mno, int32_t* next_mno, drawinginfo* Drawinginfo) {
  log_line("next " + std::to_string(mno));
  member_fail = MemberFail{};
  load_rcode = load_status = 0;
  if (g.current + 1 < g.drawings.size() && g.drawings[g.current + 1].loadfail) {
    member_fail = g.drawings[g.current + 1].member;
    load_rcode = member_fail.rcode;
    load_status = member_fail.status;
    return 0;
  }
  if (g.current + 1 >= g.drawings.size()) return 0;
  ++g.current;
  *next_mno = mno + 1;
  ++g.info_cursor;
  copy_info(g.info_cursor, Drawinginfo);
  return 1;
}

QD_EXPORT int32_t QDIMPORT_CloseDraftFile(int32_t mno) {
  log_line("close " + std::to_string(mno));
  g = State{};
  return 0;
}

QD_EXPORT int32_t QDIMPORT_GetFirstView(_qdimport_view* View) {
  log_line("firstview");
  g.view = 0;
  if (fails_on_fault("firstview", "QDIMPORT_GetFirstView")) return 0;
  return activate(View);
}

QD_EXPORT int32_t QDIMPORT_GetNextView(_qdimport_view* View) {
  log_line("nextview");
  ++g.view;
  return activate(View);
}

QD_EXPORT int32_t QDIMPORT_GetFirstSegment(const _qdimport_view*, segmentinfo* Segment) {
  const View* v = current_view();
  if (!v || v->segments.empty()) return 0;
  *Segment = v->segments[0];
  return 1;
}

QD_EXPORT int32_t QDIMPORT_GetNextSegment(const _qdimport_view*, segmentinfo* Segment) {
  const View* v = current_view();
  ++g.seg_cursor;
  if (!v || g.seg_cursor > static_cast<int32_t>(v->segments.size())) return 0;
  *Segment = v->segments[g.seg_cursor - 1];
  return 1;
}

QD_EXPORT int32_t QDIMPORT_GetFirstPolyline(const _qdimport_view*, polylineinfo* Polyline) {
  const View* v = current_view();
  if (!v || v->polylines.empty()) return 0;
  *Polyline = v->polylines[0].rec;
  return 1;
}

QD_EXPORT int32_t QDIMPORT_GetNextPolyline(const _qdimport_view*, polylineinfo* Polyline) {
  const View* v = current_view();
  ++g.ply_cursor;
  if (!v || g.ply_cursor > static_cast<int32_t>(v->polylines.size())) return 0;
  *Polyline = v->polylines[g.ply_cursor - 1].rec;
  return 1;
}

QD_EXPORT int32_t QDIMPORT_GetFirstDrawinginfo(const char*, drawinginfo* Drawinginfo) {
  log_line("firstinfo");
  return copy_info(1, Drawinginfo) ? 1 : 0;
}

QD_EXPORT int32_t QDIMPORT_GetNextDrawinginfo(const char*, drawinginfo* Drawinginfo) {
  log_line("nextinfo");
  ++g.info_cursor;
  return copy_info(g.info_cursor, Drawinginfo) ? 1 : 0;
}

QD_EXPORT int32_t vgk_take_fault(char* words, int32_t size) {
  if (recorded_fault.empty()) return 0;
  if (words && size > 0) std::snprintf(words, size_t(size), "%s", recorded_fault.c_str());
  recorded_fault.clear();
  return 1;
}
