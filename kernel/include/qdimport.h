// The import front end's interface: the plain records that cross from the
// kernel library into the importer plug-in, the process-global block
// QDIMPORT with the three record lists and their cursors, the overlay state
// AC_OV, and the QDIMPORT_ functions.
//
// The plug-in links against the kernel library and calls eleven of these
// functions (drafting file access, the view walk and the six readers); the
// element converters emit geometry only through the two appenders.
//
// Records live in the caller's memory and are passed by pointer between the
// two deliverables, so both are built from this one header. Strings are
// zero-terminated byte strings in the drawing's character set.
//
// Results: the readers and loaders return 1 for a record copied (or a file
// or drawing loaded) and 0 for failure or "no more"; the appenders return 0
// for success and 1 for failure.
//
// Invariants of the lists (kept by kernel/import/qdlists.cpp):
//   1. Each list is singly linked from the `next` of its head node; node k
//      is the k-th appended and carries `number` k.
//   2. `set_..._counter` equals the number of nodes in the list.
//   3. Records handed out are copies of node contents; a polyline's point
//      array stays the front end's property until its node is freed.
#pragma once
#include "vgk_types.h"

// ---- records ---------------------------------------------------------------------

struct drawinginfo {
  char drawingPNFN[21];  // drawing name, at most 20 characters
  int32_t modelno;       // 1 for the file's own drawing, else the overlay entry index
  char year[5];          // year of the last log stamp (four characters)
  char mon[3];           // month 1..12, decimal without leading zero
  char day[3];           // day of month, decimal without leading zero
  char info[101];        // drawing title, trailing blanks removed
};
static_assert(sizeof(drawinginfo) == 140, "drawinginfo layout");

struct _qdimport_view {
  int32_t Id;    // header pointer of the view element (3005)
  char name[3];  // two-character view identifier; the third byte is not written
};
static_assert(sizeof(_qdimport_view) == 8, "_qdimport_view layout");

struct segmentinfo {
  double x1, y1;     // start point, drawing units
  double x2, y2;     // end point, drawing units
  double thickness;  // line thickness, drawing units (0 without width)
  int32_t stipple;   // line-style code
  int32_t r, g, b;   // colour, each 0..255
};
static_assert(sizeof(segmentinfo) == 56, "segmentinfo layout");

struct polylineinfo {
  int32_t numberpoints;  // number of points
  double* points;        // numberpoints pairs (x, y), owned by the front end
  double thickness;
  int32_t stipple;
  int32_t r, g, b;
};
static_assert(sizeof(void*) != 8 || sizeof(polylineinfo) == 40, "polylineinfo layout");

// ---- list nodes --------------------------------------------------------------------

struct _qdimport_segmentinfo {
  _qdimport_segmentinfo* next;
  int32_t number;  // position in the list from 1
  double x1, y1, x2, y2, thickness;
  int32_t stipple, r, g, b;
};

struct _qdimport_polylineinfo {
  _qdimport_polylineinfo* next;
  int32_t number;
  int32_t numberpoints;
  double* points;
  double thickness;
  int32_t stipple, r, g, b;
};

struct _qdimport_drawinginfo {
  _qdimport_drawinginfo* next;
  int32_t number;
  char drawingPNFN[21];
  int32_t modelno;
  char year[5];
  char mon[3];
  char day[3];
  char info[101];
};

// ---- global blocks --------------------------------------------------------------------

struct _QDimport {
  int32_t view_counter;             // current view in the view list, 0 the first
  int32_t get_segment_counter;      // 1-based read cursor of the segment list
  int32_t get_polyline_counter;     // 1-based read cursor of the polyline list
  int32_t get_drawinginfo_counter;  // 1-based read cursor of the drawing-information list
  int32_t set_segment_counter;      // segment nodes of the current view
  int32_t set_polyline_counter;     // polyline nodes of the current view
  int32_t set_drawinginfo_counter;  // drawing-information nodes since the file was opened
  // Segments and polylines are held in a compact store behind the readers:
  // these two heads are kept for the block's layout and stay empty.
  _qdimport_segmentinfo first_segment_address;
  _qdimport_polylineinfo first_polyline_address;
  _qdimport_drawinginfo first_drawinginfo_address;  // head: only `next` is used
  int32_t ptr[2];  // text element being stroked (model number, header pointer)
};
VGK_API _QDimport QDIMPORT;

// Overlay state of the drawing being imported.
enum : int32_t {
  QD_MODELTYPE_OWN = 200,      // the file's own drawing
  QD_MODELTYPE_OVERLAY = 202,  // an overlay member
};
struct _DF_OV {
  int32_t modeltype;  // QD_MODELTYPE_OWN or QD_MODELTYPE_OVERLAY
  int32_t ov_color;   // overlay colour; above 0 it replaces every element's colour
};
VGK_API _DF_OV AC_OV;

// ---- the eleven functions the plug-in calls ----------------------------------------------

// Drafting file access.
VGK_API int32_t QDIMPORT_OpenDraftFile(const char* filename, int32_t* mno, int32_t* drawingNumber,
                                       drawinginfo* PDrawinginfo);
VGK_API int32_t QDIMPORT_GetNextDrawing(const char* filename, int32_t mno, int32_t* next_mno,
                                        drawinginfo* Drawinginfo);
VGK_API int32_t QDIMPORT_CloseDraftFile(int32_t mno);
// Why the latest QDIMPORT_OpenDraftFile or QDIMPORT_GetNextDrawing could not
// load its drawing: 1 with the load road's status word in `rcode` (a
// KzLoadStatus, dwgfile.h) and, for a failed read (KZ_LOAD_FAILED), the
// reader's status in `status` (a DwioStatus or KzCallStatus; else 0); an
// overlay member refused before its load (its name or link leaves the
// drawing's folder) gives KZ_LOAD_FAILED with KZ_CALL_NOT_FOUND, as a missing
// one does. 0 when the latest call loaded its drawings or failed before a
// load.
VGK_API int32_t QDIMPORT_GetLoadFailure(int32_t* rcode, int32_t* status);
// What the reader found damaged in the drawing the latest failed load of
// QDIMPORT_OpenDraftFile or QDIMPORT_GetNextDrawing refused as damaged
// (reader status DWIO_DAMAGED): its DwioDamage (dwgfile.h), with the
// reader's words for it in `words` (cut to `size` bytes). 0 and "" when
// the latest call loaded its drawings, or its load failed otherwise (a
// drawing cut short among them).
VGK_API int32_t QDIMPORT_GetLoadDamage(char* words, int32_t size);
// Which overlay member the latest QDIMPORT_OpenDraftFile or
// QDIMPORT_GetNextDrawing could not load, and why: 1 with the member's file
// name (its entry's name and the file's extension; the entry's name alone
// when that was refused) in `name` (cut to `size` bytes) and the cause in
// `cause`; 0 when the latest call failed on no member.
enum : int32_t {
  QDIMPORT_MEMBER_MISSING = 1,        // no file of the name in the drawing's folder
  QDIMPORT_MEMBER_NAME_REFUSED = 2,   // a name with a path (a separator, a drive colon or "..")
  QDIMPORT_MEMBER_LINK_REFUSED = 3,   // a link that leads out of the folder (or its drive)
  QDIMPORT_MEMBER_NOT_LOADED = 4,     // its load failed: QDIMPORT_GetLoadFailure says why
  QDIMPORT_MEMBER_NOT_JUDGED = 5,     // where its file lies cannot be judged here (no /proc), so it is not loaded
};
VGK_API int32_t QDIMPORT_GetMemberFailure(char* name, int32_t size, int32_t* cause);
// The overlay members' files of the latest QDIMPORT_OpenDraftFile: every
// member file its overlay table names, shown or not, read or not (found as
// a load finds it; a member refused has none), kept as the open reads the
// table, before any member is loaded, and any other file a load since read
// (or began to read); each file once, in the order first kept: 1 with file
// `index`'s host path in `path` (cut to `size` bytes) and the device and
// inode numbers it had when kept; 0 when `index` is not below their number.
// A member missing from the drawing's folder gives the path a load looks
// for (the table's name; the folder looks it up without letter case), with
// device and inode 0.
VGK_API int32_t QDIMPORT_GetMemberFile(int32_t index, char* path, int32_t size, uint64_t* device, uint64_t* inode);
// What the views walked since the latest QDIMPORT_OpenDraftFile left
// undrawn, by cause: `counts[k]` (k below `n` and below
// QDIMPORT_NOT_DRAWN_CAUSES) receives the elements of cause k; returns their
// total over every cause. Elements not shown are not counted.
enum : int32_t {
  QDIMPORT_NOT_DRAWN_MARKED_PART = 0,  // a marked part (or one of a kind that is never broken up)
  QDIMPORT_NOT_DRAWN_KIND30_PART = 1,  // a part of kind 30: never broken up
  QDIMPORT_NOT_DRAWN_RASTER = 2,       // a raster picture in a view: the host has no call for it
  QDIMPORT_NOT_DRAWN_UNKNOWN = 3,      // an element of a type the kernel does not know
  QDIMPORT_NOT_DRAWN_CAUSES = 4,
};
VGK_API int32_t QDIMPORT_GetNotDrawn(int32_t* counts, int32_t n);
// A drawing the import found damaged: its model as loaded fails the
// reader's check (dwgfile_model_damage), its model header holds a value no
// sound model holds (vgk_model_header_fault), it holds elements but hands
// over no view, the walk of a view met damage (a view-list word or a chain
// pointer that names no element of the kind expected, a chain that leaves
// its view, an element it cannot read, or a walk that ends before the last
// chain of its view), or its import did not reach elements it should have
// reached: the shown elements of views, and the members of the details,
// part holders and symbol definitions its instances name. An element met
// whose conversion could not read it (its main block does not name it
// back, nor its compound's; an instance whose owner cannot be read) or
// whose copy failed counts as not reached, and so does what an instance
// not drawn holds.
enum : int32_t { QDIMPORT_UNREACHED_UNKNOWN = -1 };
struct qdimport_damage {
  int32_t check;       // what the reader's check finds (a DwioDamage, dwgfile.h); 0 when the model passes it
  int32_t elements;    // the shown elements of types it converts that it holds, when it handed over no view; else 0
  int32_t walk_views;  // the views whose walk met damage; 0 when none did
  int32_t unreached;   // the elements its import should have reached and did not (all of them when it handed over
                       // no view); 0: every one was reached; QDIMPORT_UNREACHED_UNKNOWN: not known (its walk did
                       // not end, what its model holds cannot be told, what its elements hand over rests on a
                       // model header value no drawing holds, or an instance not drawn names its owner through a
                       // symbol list that cannot be read)
  char name[1024];     // its file: the file's base name, or the overlay member's file name (code page)
  char words[128];     // `check` in words ("" for 0)
  int32_t model;       // what its model header holds that no sound model holds (a VGK_MH_* fault, meqry.h); 0 none
  char model_words[128];  // that in words, with the value found ("" for 0)
  int32_t drawn_short;  // of the elements not reached, those drawn whole without the hidden-line pieces a damaged
                        // block keeps from them (their additional-data or main block does not name them back)
  int32_t drawn_twice;  // of the elements not reached, those drawn twice: on their own and as a compound's member
};
static_assert(sizeof(qdimport_damage) == 1308, "qdimport_damage layout");
// The drawings the latest QDIMPORT_OpenDraftFile and the
// QDIMPORT_GetNextDrawing calls after it found damaged, each counted once
// (its view walk included: a drawing without view is known once
// QDIMPORT_GetFirstView found none); `first` (when given) receives the
// first of them, cleared when there is none.
VGK_API int32_t QDIMPORT_GetDamage(qdimport_damage* first);
// Damaged drawing `index` (0 the first) of those QDIMPORT_GetDamage counts,
// in the order each was first found damaged: 1 with its record in
// `drawing` (when given); 0, the record cleared, when `index` is not below
// their number.
VGK_API int32_t QDIMPORT_GetDamagedDrawing(int32_t index, qdimport_damage* drawing);
// The views of damaged drawing `index` (as QDIMPORT_GetDamagedDrawing
// counts them) whose walk met damage, the first QDIMPORT_DAMAGED_VIEWS_KEPT
// of them in the order met (its record's walk_views counts them all): *walk
// (when given) receives the drawing's walk, 1 for the drawing whose views
// QDIMPORT_GetFirstView walked first since the open (0: it was not walked),
// and views[0 .. n) (when given) each view by its number among the views
// of the drawing the walk handed over (1 the first), 0 for a view-list word
// that names an element but no view (none is handed over for it). Returns
// how many are kept; -1 (*walk 0) when `index` is not below their number.
enum : int32_t { QDIMPORT_DAMAGED_VIEWS_KEPT = 8 };
VGK_API int32_t QDIMPORT_GetDamagedViews(int32_t index, int32_t* walk, int32_t* views, int32_t n);

// View walk: activating a view converts all its elements into the lists.
VGK_API int32_t QDIMPORT_GetFirstView(_qdimport_view* View);
VGK_API int32_t QDIMPORT_GetNextView(_qdimport_view* View);

// Readers. `View` and `flname` are not used.
VGK_API int32_t QDIMPORT_GetFirstSegment(const _qdimport_view* View, segmentinfo* Segment);
VGK_API int32_t QDIMPORT_GetNextSegment(const _qdimport_view* View, segmentinfo* Segment);
VGK_API int32_t QDIMPORT_GetFirstPolyline(const _qdimport_view* View, polylineinfo* Polyline);
VGK_API int32_t QDIMPORT_GetNextPolyline(const _qdimport_view* View, polylineinfo* Polyline);
VGK_API int32_t QDIMPORT_GetFirstDrawinginfo(const char* flname, drawinginfo* Drawinginfo);
VGK_API int32_t QDIMPORT_GetNextDrawinginfo(const char* flname, drawinginfo* Drawinginfo);

// ---- appenders and release (the converters' side) -----------------------------------------

// ptr: element pointer {model number, header pointer} whose pen, line style
// and colour the record takes; seg1, seg2: (x, y) each.
VGK_API [[nodiscard]] int32_t QDIMPORT_set_segment(const int32_t* ptr, const double* seg1, const double* seg2);
// point: pointnum pairs (x, y), copied into an array of the front end's.
VGK_API [[nodiscard]] int32_t QDIMPORT_set_polyline(const int32_t* ptr, int32_t pointnum, const double* point);
// Room for n points (x, y) in the front end's own arrays, for a converter
// that computes its points in place: the next QDIMPORT_set_polyline given
// this pointer and at most n points keeps them there instead of copying
// them. Null when n is out of range or memory runs out.
VGK_API double* vgk_qdimport_point_room(int32_t n);
// Pen number, width-table entry, width end condition and width of an element.
VGK_API void QDIMPORT_local_getwdth(const int32_t* ptr, int32_t* lw, int32_t* idx, int32_t* endc, double* width);
// Frees the segment and polyline lists (heads and counters left empty) and
// deletes the import's work files.
VGK_API void QDIMPORT_freeall(void);

// ---- helpers of the drafting file access (kernel/import) -------------------------------------

// Appends a copy of rec as the next drawing-information node; 0, or 1 when
// memory runs out (nothing appended).
VGK_API [[nodiscard]] int32_t vgk_qdimport_add_drawinginfo(const drawinginfo* rec);
// Frees every drawing-information node; head and both counters are reset
// (set 0, get 1).
VGK_API void vgk_qdimport_free_drawinginfo(void);
