// Text and dimension elements: QDIMPORT_creattxt strokes a note at full
// size, unclipped, in drawing units, every stroke a record of the note;
// QDIMPORT_creatdim converts a dimension's members.
//
// Writes SSRPARM (window, element, surface), SSRMODE.BoxSize, DECPSP,
// QDIMPORT.ptr and the font slot choice (restored to the default); the
// note's data is copied whole into a buffer kept for the process.
#include <algorithm>

#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "nls_code.h"
#include "nls_ninit.h"
#include "nls_strk_slot.h"
#include "qdaccount.h"
#include "qdconv_int.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "subcore.h"
#include "units.h"

namespace {

constexpr int32_t kMinWords = 8000;  // 32,000 bytes

int32_t* note_buffer(int32_t words) {
  static int32_t* buf = nullptr;
  static int32_t cap = 0;
  if (words <= cap) return buf;
  const int32_t want = std::max(words, kMinWords);
  auto* b = static_cast<int32_t*>(C_subcore_realloc(buf, want * int32_t(sizeof(int32_t))));
  if (!b) return nullptr;
  buf = b;
  cap = want;
  return buf;
}

}  // namespace

int32_t QDIMPORT_creattxt(const int32_t* ptr) {
  const ELMPTR e{ptr[0], ptr[1]};
  SSRPARM.DW.Size = 1.0;
  SSRPARM.DW.x = SSRPARM.DW.y = 0.0;
  SSR_ssr_SetDrawParm(0, 3, 0);
  SSR_sval_Upi(UNITS.upi);
  SSR_sval_DisplayParam();
  SSR_sinit_StyleParameter();
  SSRPARM.DW.Clip[0] = SSRPARM.DW.Clip[1] = -1e20;
  SSRPARM.DW.Clip[2] = SSRPARM.DW.Clip[3] = 1e20;
  SSRPARM.DW.WindowRad = 1e20;
  QDIMPORT.ptr[0] = ptr[0], QDIMPORT.ptr[1] = ptr[1];
  int32_t hdr[32] = {}, dlen = 0;
  if (C_mgqry_rtrvhd(e, hdr, &dlen) != 0 || dlen <= 0) return 0;
  const int32_t sgt = hdr[1];
  SSRPARM.DE.CodeType = ((sgt >= 10 && sgt <= 29) || sgt >= 40) ? 2 : 1;
  SSRPARM.DE.SubGt = sgt;
  SSRPARM.DE.BoxDisplay = (hdr[9] >> 14) & 1;
  // The whole data block: a damaged length never reads past the area.
  if (dlen > 0x1000000) return 0;
  int32_t* data = note_buffer(dlen);
  if (!data || C_mgqry_retrve_l(e, dlen, 0, data) != 0) return 0;
  SSRPARM.SystemMode = 0;
  DECPSP.flag_decpl = 0;
  SSRPARM.LineXNoteBoxMode = 0;
  SSRPARM.FontType = 1;
  SSRMODE.BoxSize = 1;
  // The slot and code of the text's language, as for every rendering.
  NLS_strk_setcode(sgt, C_mgqry_gethend1(e));
  if (dlen > 16) (void)NLS_strk_cvtfnt(reinterpret_cast<char*>(data + 16), 4 * dlen - 64);
  vgk_qdimport_note_run(true);
  const int32_t rc = SSR_ssr7_DrawNote(data, dlen);
  vgk_qdimport_note_run(false);
  NLS_strk_setdflt();
  return rc;
}

int32_t QDIMPORT_creatdim(const int32_t* ptr) {
  const ELMPTR dim{ptr[0], ptr[1]};
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(dim, &isaset, &kids, &parents, &dtalen);
  int32_t result = 0;
  ELMPTR members[32];
  for (int32_t at = 0; at < kids; at += 32) {
    const int32_t n = std::min(kids - at, 32);
    C_meqry_getmem(dim, n, at, members);
    for (int32_t k = 0; k < n; ++k) {
      const ELMPTR m = members[k];
      const int32_t mp[2] = {m.mno, m.hp};
      const int32_t gt = C_mgqry_getgt(m);
      const bool drawn = C_mgqry_gethidb(m) == 0 && C_mgqry_gethls(m) != 9;
      const int64_t before = qdaccount::handed();
      if (gt == ELM_LINE || gt == ELM_ARC) {
        if (drawn) result = gt == ELM_LINE ? QDIMPORT_creatln(mp) : QDIMPORT_creatcrc(mp);
        (void)QDIMPORT_arwutl_arw(mp);
      } else if (gt == ELM_TEXT || gt == ELM_TEXT_1010) {
        result = QDIMPORT_creattxt(mp);
      } else if (gt == ELM_SPLINE && C_mgqry_getsgt(m) == 2 && drawn) {
        result = QDIMPORT_creatspl(mp);
      }
      qdaccount::member_converted(m.hp, qdaccount::handed() != before);
    }
  }
  return result;
}
