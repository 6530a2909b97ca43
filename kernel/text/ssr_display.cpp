// Measuring of elements on the drawing surface: the end points of line and
// circle blocks, SSR_ssr_GetDisplayInfo (which leaves SSRPARM as it was, but
// for the measured NoteRect2, RectMinMaxD, NearPoint and NoteRectLineData),
// the note rectangle of a text element and the nearest point where a leader
// meets a note's frame (the elements read through the element reads the
// element store sets). Kept apart from the surface values because it
// reaches the device clip operations of the display hooks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "drfprm.h"
#include "elmtypes.h"
#include "linkstubs.h"
#include "nls_code.h"
#include "placeholders.h"
#include "ssrdraw.h"
#include "ssrnote.h"
#include "ssrparm.h"
#include "subcore.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Drawing point to device point in the current window.
void to_device(double* p) { SSR_misc_ConvertPapDev(p); }

// Payload of the note being measured, kept for the process and grown when
// needed (the note renderer has its own work area).
int32_t* payload_room(int32_t words) {
  static int32_t* room = nullptr;
  static int32_t cap = 0;
  if (words <= cap) return room;
  auto* r = static_cast<int32_t*>(C_subcore_realloc(room, words * int32_t(sizeof(int32_t))));
  if (!r) return nullptr;
  room = r;
  cap = words;
  return room;
}

}  // namespace

void GetLineEnd(const double* d, double* st, double* ed) {
  st[0] = d[0] * d[2] + d[1] * d[3], st[1] = d[1] * d[2] - d[0] * d[3];
  ed[0] = d[0] * d[2] + d[1] * d[4], ed[1] = d[1] * d[2] - d[0] * d[4];
}

void GetCircleEnd(double* d, double* st, double* ed) {
  for (int k = 3; k <= 4; ++k)
    if (std::fabs(std::fabs(d[k]) - kTwoPi) <= 1e-5) d[k] = 0.0;
  st[0] = d[0] + d[2] * std::cos(d[3]), st[1] = d[1] + d[2] * std::sin(d[3]);
  ed[0] = d[0] + d[2] * std::cos(d[4]), ed[1] = d[1] + d[2] * std::sin(d[4]);
}

int32_t SSR_ssr_GetDisplayInfo(const int32_t* type, const int32_t* data, double* info) {
  // Saved and restored as bytes, so that the block is left as it was byte
  // for byte (padding included).
  static_assert(std::is_trivially_copyable_v<SSRPARM_BLOCK>);
  SSRPARM_BLOCK saved;
  std::memcpy(&saved, &SSRPARM, sizeof saved);
  auto restore = [&](int32_t rc) {
    SSRPARM_BLOCK now;
    std::memcpy(&now, &SSRPARM, sizeof now);
    std::memcpy(&SSRPARM, &saved, sizeof saved);
    std::memcpy(SSRPARM.NoteRect2, now.NoteRect2, sizeof now.NoteRect2);
    std::memcpy(SSRPARM.RectMinMaxD, now.RectMinMaxD, sizeof now.RectMinMaxD);
    std::memcpy(SSRPARM.NearPoint, now.NearPoint, sizeof now.NearPoint);
    std::memcpy(SSRPARM.NoteRectLineData, now.NoteRectLineData, sizeof now.NoteRectLineData);
    return rc;
  };
  SSRPARM.SystemMode = 4;
  (void)SSR_sval_ViewportWindow(SSR_qval_ViewportWindow());
  SSRPARM.Repaint = 1;
  SSRPARM.DE.NestLevel = SSRPARM.DE.SymbolLevel = 0;
  SSRPARM.DW.Mirror = 0;
  SSRPARM.DittoDisp = 0;
  SSRPARM.ActvPartsPtr = 0;
  SSRPARM.DW.DittoSize = 1.0;
  SSRPARM.ActvPartsDisp = 1;
  const int32_t gt = type[0], sgt = type[1], len = type[2];
  if (gt == ELM_LINE && len >= 10) {
    double line[5];
    std::memcpy(line, data, sizeof line);
    double st[2], ed[2];
    GetLineEnd(line, st, ed);
    to_device(st);
    to_device(ed);
    if (SSR_misc_ClipDeviceLine(st, ed) == 2) return restore(0);
    SSR_misc_ConvertDevPap(st);
    SSR_misc_ConvertDevPap(ed);
    info[0] = st[0], info[1] = st[1], info[2] = ed[0], info[3] = ed[1];
    return restore(1);
  }
  if (gt == ELM_ARC && len >= 10) {
    double c[5];
    std::memcpy(c, data, sizeof c);
    double centre[2] = {c[0], c[1]};
    to_device(centre);
    // The device arc clip of this system reports every arc as not visible.
    if (SSR_misc_ClipDeviceArc(centre, c[2] * SSRPARM.DW.UnitsPixel, c[3] + SSRPARM.DW.Angle,
                               c[4] + SSRPARM.DW.Angle) == 0)
      return restore(0);
    double st[2], ed[2];
    GetCircleEnd(c, st, ed);
    info[0] = st[0], info[1] = st[1], info[2] = ed[0], info[3] = ed[1];
    return restore(1);
  }
  if (gt == ELM_TEXT) {
    SSRPARM.DE.CodeType = ((sgt >= 10 && sgt <= 29) || sgt >= 40) ? 2 : 1;
    SSRPARM.DE.SubGt = sgt;
    SSRPARM.DE.NoteType = sgt == 3 ? 11 : NLS_code_aspstxdm(sgt);
    std::memset(SSRPARM.NoteRect, 0, sizeof SSRPARM.NoteRect);
    std::memset(SSRPARM.NoteInfo, 0, sizeof SSRPARM.NoteInfo);
    std::memset(SSRPARM.NoteRectLineData, 0, sizeof SSRPARM.NoteRectLineData);
    (void)SSR_ssr7_DrawNote(data, len);
    std::memcpy(info, SSRPARM.NoteRect, sizeof SSRPARM.NoteRect);
    std::memcpy(info + 4, SSRPARM.NoteInfo, sizeof SSRPARM.NoteInfo);
  }
  return restore(1);
}

int32_t SSR_ssr_GetNoteInfo(ELMPTR ptr, double* rect, double* info) {
  int32_t hdr[32] = {}, dlen = 0;
  std::fill(rect, rect + 4, 0.0);
  std::fill(info, info + 4, 0.0);
  const SSR_ELEMENT_READS* reads = SSR_ssr7_ElementReads();
  if (!reads || reads->header(ptr, hdr, &dlen) != 0 || dlen <= 0) return 0;
  int32_t* data = dlen <= 0x1000000 ? payload_room(dlen) : nullptr;
  if (!data) return 0;
  (void)reads->words(ptr, dlen, 0, data);
  SRNBX.note_ptr[0] = ptr.mno, SRNBX.note_ptr[1] = ptr.hp;
  SSRPARM.TrueTypeFont = (NTSPC.ttf_endpoint != 0 && DLM_tin1_check_ttf(ptr) != 0) ? 1 : 0;
  const int32_t type[3] = {hdr[0] == ELM_TEXT_1010 ? ELM_TEXT : hdr[0], hdr[1], dlen};
  double out[8] = {};
  (void)SSR_ssr_GetDisplayInfo(type, data, out);
  std::copy(out, out + 4, rect);
  std::copy(out + 4, out + 8, info);
  return 0;
}

void SSR_ssr_LineXNoteBox(ELMPTR LnPtr, ELMPTR NtPtr, const double* BasePt, double* NearPt) {
  NearPt[0] = BasePt[0], NearPt[1] = BasePt[1];
  int32_t hdr[32] = {}, dlen = 0;
  const SSR_ELEMENT_READS* reads = SSR_ssr7_ElementReads();
  if (!reads || reads->header(LnPtr, hdr, &dlen) != 0 || dlen < 10) return;
  SSRPARM.LineXNoteBoxMode = hdr[1] == 7 ? 2 : 1;
  SSRPARM.DistLineToNoteBox = 0.0;
  SSRPARM.BasePoint[0] = SSRPARM.NearPoint[0] = BasePt[0];
  SSRPARM.BasePoint[1] = SSRPARM.NearPoint[1] = BasePt[1];
  (void)reads->doubles(LnPtr, 5, 0, SSRPARM.LineData);
  double rect[4], info[4];
  (void)SSR_ssr_GetNoteInfo(NtPtr, rect, info);
  SSRPARM.LineXNoteBoxMode = 0;
  NearPt[0] = SSRPARM.NearPoint[0], NearPt[1] = SSRPARM.NearPoint[1];
}
