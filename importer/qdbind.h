// Thin wrappers of the import front end's QDIMPORT_ functions, bound at
// load time from the kernel library: each turns the library's int32 result
// into a boolean. The file-name arguments the library ignores are "dummy".
#pragma once
#include "drmconv.h"
#include "dwgv3fmt.h"
#include "kzinit.h"
#include "qdimport.h"
#include "vgk_guard.h"

namespace vortagraph::qd {

inline bool open_file(const char* path, int32_t* index, int32_t* count, drawinginfo* info) {
  return QDIMPORT_OpenDraftFile(path, index, count, info) != 0;
}
inline bool next_drawing(const char* path, int32_t mno, int32_t* next_mno, drawinginfo* info) {
  return QDIMPORT_GetNextDrawing(path, mno, next_mno, info) != 0;
}
// The library's result is ignored.
inline bool close_file(int32_t index) {
  (void)QDIMPORT_CloseDraftFile(index);
  return true;
}
// Why the latest open failed when the reason was the work files.
inline bool work_file_failure(char* folder, int32_t size, int32_t* error) {
  return QDIMPORT_GetWorkFileFailure(folder, size, error) != 0;
}
// Why the latest open failed when another import held the import mutex.
inline bool mutex_failure(char* holder, int32_t size) { return QDIMPORT_GetMutexFailure(holder, size) != 0; }
// Whether the import waits now for another import's mutex: who holds it
// and how long the wait lasts at most. Safe from another thread.
inline bool mutex_wait(char* holder, int32_t size, int32_t* at_most_ms) {
  return QDIMPORT_GetMutexWait(holder, size, at_most_ms) != 0;
}
// The drawings found damaged since the open, and the first of them.
inline int32_t damage(qdimport_damage* first) { return QDIMPORT_GetDamage(first); }
// Damaged drawing `index` (0 the first) of those, in the order found.
inline bool damaged_drawing(int32_t index, qdimport_damage* drawing) {
  return QDIMPORT_GetDamagedDrawing(index, drawing) != 0;
}
// Its views whose walk met damage: its walk and the first of them (how many
// kept; -1 when there is no such drawing).
inline int32_t damaged_views(int32_t index, int32_t* walk, int32_t* views, int32_t n) {
  return QDIMPORT_GetDamagedViews(index, walk, views, n);
}
// Why the latest open or next drawing could not load its drawing: the load
// road's status word and the reader's status.
inline bool load_failure(int32_t* rcode, int32_t* status) { return QDIMPORT_GetLoadFailure(rcode, status) != 0; }
// What the reader found damaged in the drawing that load refused: its code
// (0 none) and the reader's words for it.
inline int32_t load_damage(char* words, int32_t size) { return QDIMPORT_GetLoadDamage(words, size); }
// Which overlay member the latest open or next drawing could not load, and why.
inline bool member_failure(char* name, int32_t size, int32_t* cause) {
  return QDIMPORT_GetMemberFailure(name, size, cause) != 0;
}
// The overlay members' files of the open (named by its overlay table, or
// read): file `index`'s host path and identity.
inline bool member_file(int32_t index, char* path, int32_t size, uint64_t* device, uint64_t* inode) {
  return QDIMPORT_GetMemberFile(index, path, size, device, inode) != 0;
}
// The elements the views walked since the open left undrawn, by cause
// (QDIMPORT_NOT_DRAWN_ order); their total.
inline int32_t not_drawn(int32_t* counts, int32_t n) { return QDIMPORT_GetNotDrawn(counts, n); }
// The internal fault a library call ended on since the last take: true
// with what it was and where ("out of memory in QDIMPORT_GetFirstView", cut
// to size), the record then cleared.
inline bool take_fault(char* words, int32_t size) { return vgk_take_fault(words, size) != 0; }
// Whether a file that begins with the `n` bytes `head` holds a drafting
// file's fixed marks, whatever follows them (cut short, damaged or long):
// a version-2 drawing record's marks; a version-3 preamble, whose header
// record length (its second word, in the byte order the top bit of the first
// gives) is one the readers take; or, where the file holds a whole header
// record, the drawing store's version-3 test (the test by which the store
// opens a drawing). One mark is enough, so that a file damaged in one of
// them is still known; text holds none but the last (the store's single
// drawing-type byte), which needs a whole header record.
inline bool drawing_head(const uint8_t* head, int32_t n) {
  constexpr int32_t kV2Marks = 60, kRecordLength = 4, kTypeEnd = 61;
  if (n >= kV2Marks && S_clu_chk_v2drmcm(head) != 0) return true;
  if (n >= kRecordLength + 4) {
    const uint8_t* w = head + kRecordLength;
    const uint32_t length = (head[0] & 0x80) != 0 ? w[0] | w[1] << 8 | w[2] << 16 | uint32_t(w[3]) << 24
                                                   : uint32_t(w[0]) << 24 | w[1] << 16 | w[2] << 8 | w[3];
    if (length >= uint32_t(kTypeEnd) && length <= uint32_t(DWGV3_DRMCM_MAX)) return true;
  }
  return n >= DWGV3_PREAMBLE + int32_t(sizeof(DRMCM_V3HDR)) && S_clu_chk_v3drmcm(head + DWGV3_PREAMBLE) != 0;
}
inline bool first_view(_qdimport_view* view) { return QDIMPORT_GetFirstView(view) != 0; }
inline bool next_view(_qdimport_view* view) { return QDIMPORT_GetNextView(view) != 0; }
inline bool first_segment(const _qdimport_view* view, segmentinfo* s) {
  return QDIMPORT_GetFirstSegment(view, s) != 0;
}
inline bool next_segment(const _qdimport_view* view, segmentinfo* s) { return QDIMPORT_GetNextSegment(view, s) != 0; }
inline bool first_polyline(const _qdimport_view* view, polylineinfo* p) {
  return QDIMPORT_GetFirstPolyline(view, p) != 0;
}
inline bool next_polyline(const _qdimport_view* view, polylineinfo* p) {
  return QDIMPORT_GetNextPolyline(view, p) != 0;
}
inline bool next_drawinginfo(drawinginfo* info) { return QDIMPORT_GetNextDrawinginfo("dummy", info) != 0; }
// Information of the first drawing: node 1 when index is 0, else the next
// node (the overlay member loaded by the open). Always true.
inline bool first_drawing_info(int32_t index, drawinginfo* info) {
  if (index == 0) (void)QDIMPORT_GetFirstDrawinginfo("dummy", info);
  else (void)QDIMPORT_GetNextDrawinginfo("dummy", info);
  return true;
}

}  // namespace vortagraph::qd
