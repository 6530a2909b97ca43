// Text conversion of the expansion driver's text pass: a note whose blocks
// differ in size (stacked rows, fractions, tolerances) becomes one text per
// block, each where the note renderer draws that block, so that no block
// layout is needed any more; dimension texts lose the value markers on the
// way. Also the member copy of a group with the group's colour and
// attributes, and the value-marker clean-ups.
//
// Reads texts through the composite-text reader and the note layout of the
// renderer (SSR_ssr7_LayoutNote); writes SSRPARM (DE, DW origin and size,
// SystemMode) for the layout, new text elements in the active owner and the
// converted texts.
//
// Invariants:
//   1. A block's characters are read only within the note's text (the
//      renderer's work area, bounded by the note's length).
//   2. The converted text element keeps its place (a dimension keeps its
//      member): it receives the carrier block's text; the carrier's copy
//      is erased.
//   3. Notes of more than 257 blocks are left as they are (status 1).
#include "expand.h"

#include "cptxt.h"
#include "dimension.h"
#include "drfprm.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "ssrdraw.h"
#include "ssrparm.h"
#include "units.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

int32_t SJIS_CVTFLG = 0;

namespace {

constexpr uint8_t kMarker = 0xFF;      // dimension value marker
constexpr uint8_t kSecondValue = 0x15; // starts the part of the second value
constexpr int32_t kTextId = 5400;      // application data: text identifier

struct Text {
  int32_t type[2] = {0, 0};
  double jgeo[64] = {};
  int32_t txtdta[14] = {};
  int32_t nchar = 0;
  char string[VGK_TEXT_MAX_BYTES + 2] = {};
};

bool read_text(ELMPTR e, Text* t) {
  int32_t iret = 1;
  C_cptxt_brktxt(0, e, t->type, t->jgeo, t->txtdta, &t->nchar, t->string, &iret);
  return iret == 0;
}
int32_t write_text(int32_t option, ELMPTR e, Text& t) {
  int32_t iret = 0;
  C_cptxt_modtxt(option, e, t.type, t.jgeo, t.txtdta, &t.nchar, t.string, &iret);
  return iret;
}

void put_float(int32_t* w, int32_t k, double v) {
  const float f = float(v);
  std::memcpy(&w[k], &f, sizeof f);
}

bool single_byte(int32_t sgt) { return sgt == 0 || sgt == 3; }

// Positions of the value markers in a string (bytes; pairs 00 FF at even
// positions in two-byte forms).
std::vector<int32_t> markers(int32_t sgt, int32_t len, const char* s) {
  std::vector<int32_t> at;
  if (single_byte(sgt)) {
    for (int32_t i = 0; i < len; ++i)
      if (uint8_t(s[i]) == kMarker) at.push_back(i);
  } else {
    for (int32_t i = 0; i + 1 < len; i += 2)
      if (s[i] == 0 && uint8_t(s[i + 1]) == kMarker) at.push_back(i);
  }
  return at;
}

// Takes the value markers out of t's string, keeping the first `keep`:
// 1 when any was taken out.
int32_t drop_markers(Text& t, int32_t keep) {
  const int32_t unit = single_byte(t.type[1]) ? 1 : 2;
  int32_t out = 0, kept = 0;
  for (int32_t i = 0; i + unit <= t.nchar; i += unit) {
    const bool marker = unit == 1 ? uint8_t(t.string[i]) == kMarker
                                  : t.string[i] == 0 && uint8_t(t.string[i + 1]) == kMarker;
    if (marker && kept++ >= keep) continue;
    std::memmove(t.string + out, t.string + i, size_t(unit));
    out += unit;
  }
  const bool changed = out != t.nchar;
  t.nchar = out;
  return changed ? 1 : 0;
}

int32_t parent_type(ELMPTR e, ELMPTR* parent) {
  int32_t t[2] = {0, 0};
  C_meqry_cmpchk(e, parent, t);
  return t[0];
}

bool is_dimension(int32_t t) {
  return t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || (t >= ELM_DIM_GROUP_3019 && t <= ELM_DIM_GROUP_3021);
}

// Sets up the drawing window and element words the note layout reads, for
// the text `e` of sub type sgt: the layout in drawing units, unturned.
void layout_setup(ELMPTR e, int32_t sgt) {
  SSRPARM.SystemMode = 0;
  SSRPARM.DW.Size = 1.0;
  SSRPARM.DW.x = SSRPARM.DW.y = 0.0;
  SSRPARM.DW.Angle = 0.0;
  SSRPARM.DW.Mirror = 0;
  SSRPARM.DE.CodeType = ((sgt >= 10 && sgt <= 29) || sgt >= 40) ? 2 : 1;
  SSRPARM.DE.SubGt = sgt;
  SSRPARM.DE.NoteType = sgt == 3 ? 11 : NLS_code_aspstxdm(sgt);
  ELMPTR parent{};
  const int32_t pt = parent_type(e, &parent);
  SSRPARM.DE.ParGt = pt;
  SSRPARM.DE.ParSGt = pt != 0 ? C_mgqry_getsgt(parent) : 0;
  SSRPARM.DE.NestLevel = 0;
}

// The payload of a text (at least its 16 parameter words); empty when it
// cannot be read.
std::vector<int32_t> payload(ELMPTR e) {
  const int32_t len = C_mgqry_getdleng(e);
  if (len < 16 || len > 0x100000) return {};
  std::vector<int32_t> w(size_t(len), 0);
  if (C_mgqry_retrve_l(e, len, 0, w.data()) != 0) return {};
  return w;
}

// The characters of block b of a note laid out from text t, as drawn (the
// block's compacted characters `drawn`), with the value markers the
// compaction dropped put back in their places: a dimension's value keeps
// its markers. A marker between two blocks goes with the first. The drawn
// characters alone when the note's codes do not stand where t's markers do.
std::string with_markers(const SSR_NOTE_LAYOUT& lay, int32_t b, const Text& t, const std::string& drawn) {
  const int32_t unit = lay.note.CodeType;
  if (unit != 1 && unit != 2) return drawn;
  const int32_t chars = t.nchar / unit;
  const std::vector<int32_t> at = markers(t.type[1], t.nchar, t.string);
  if (at.empty() || lay.note.Strlen < t.nchar) return drawn;
  for (int32_t m : at)
    if (lay.work->chr[m / unit].CtlCode != -1) return drawn;
  const int32_t begin = lay.blk[b].first;
  const int32_t limit = std::min(b + 1 < lay.blocks ? lay.blk[b + 1].first : chars, chars);
  std::string out;
  size_t k = 0;
  for (int32_t j = std::max(begin, int32_t(0)); j < limit; ++j) {
    const char* c = t.string + j * unit;
    const bool marker = unit == 1 ? uint8_t(c[0]) == kMarker : c[0] == 0 && uint8_t(c[1]) == kMarker;
    if (marker && lay.work->chr[j].CtlCode == -1)
      out.append(c, size_t(unit));
    else if (SSR_ssr7_KeptCode(lay.work->chr[j].CtlCode) != 0 && k < drawn.size())
      out.append(drawn, k, size_t(unit)), k += size_t(unit);
  }
  if (k < drawn.size()) out.append(drawn, k, std::string::npos);
  return out;
}

// The drawing point of the first block with characters of text e.
bool first_block_point(ELMPTR e, double* pt) {
  const std::vector<int32_t> w = payload(e);
  if (w.empty()) return false;
  layout_setup(e, C_mgqry_getsgt(e));
  static SSR_NOTE_LAYOUT lay;
  if (SSR_ssr7_LayoutNote(w.data(), int32_t(w.size()), &lay) >= 0) return false;
  for (int32_t b = 0; b < lay.blocks; ++b) {
    if (lay.blk[b].count <= 0 || lay.blk[b].box_only) continue;
    pt[0] = lay.blk[b].pt[0], pt[1] = lay.blk[b].pt[1];
    return true;
  }
  return false;
}

}  // namespace

int32_t SSR_ssr1_DrawModelElement_CvtFlag(void) { return SJIS_CVTFLG; }

// ---- markers ----------------------------------------------------------------------------

int32_t C_Expand_dimtext_find(int32_t type, int32_t len, const char* string) {
  return markers(type, len, string).empty() ? 0 : 1;
}

int32_t C_Expand_dimtext_find_elm(ELMPTR elmptr) {
  Text t;
  if (!read_text(elmptr, &t)) return 0;
  return C_Expand_dimtext_find(t.type[1], t.nchar, t.string);
}

namespace {

int32_t delete_markers(ELMPTR elmptr, int32_t keep) {
  if (C_mgqry_getgt(elmptr) != ELM_TEXT) return 1;
  Text t;
  if (!read_text(elmptr, &t)) return 1;
  if (drop_markers(t, keep) == 0) return 0;
  return write_text(3, elmptr, t);
}

}  // namespace

int32_t C_Expand_dimtext_delete(ELMPTR elmptr) { return delete_markers(elmptr, 0); }
int32_t C_Expand_dimtext_delete_dim1(ELMPTR elmptr) { return delete_markers(elmptr, 2); }

// ---- member copy ------------------------------------------------------------------------

int32_t C_Expand_inherit(ELMPTR parent, ELMPTR member, ELMPTR* copy) {
  int32_t name = 0, err = 0;
  *copy = ELMPTR{0, 0};
  C_mgcrt_cpyelti(member, &name, copy, &err);
  if (err != 0) return err;
  if (member.mno == parent.mno && member.hp == parent.hp) return 0;
  if (C_styl2_gtinhert(3) != 0) C_mgrpl_chghcolr(*copy, C_mgqry_gethcolr(parent));
  if (C_styl2_gtinhert(4) != 0) {
    C_mecrt_cpyatr(parent, *copy, &err);
    if (err != 0) {
      int32_t e2 = 0;
      C_mgers_erasee(*copy, &e2);
      *copy = ELMPTR{0, 0};
      return err;
    }
  }
  return 0;
}

// ---- dimension texts ----------------------------------------------------------------------

int32_t C_Expand_ConvertText_Text(ELMPTR elmptr) {
  ELMPTR parent{};
  if (!is_dimension(parent_type(elmptr, &parent))) return 0;
  Text t;
  if (!read_text(elmptr, &t)) return 0;
  const std::vector<int32_t> at = markers(t.type[1], t.nchar, t.string);
  if (at.size() < 2) return 0;
  const int32_t unit = single_byte(t.type[1]) ? 1 : 2;
  const int32_t first = at.front(), last = at.back();
  for (int32_t i = first + unit; i + unit <= last; i += unit) {
    const bool second = unit == 1 ? uint8_t(t.string[i]) == kSecondValue
                                  : t.string[i] == 0 && uint8_t(t.string[i + 1]) == kSecondValue;
    if (!second) continue;
    std::memmove(t.string + i, t.string + last, size_t(t.nchar - last));
    t.nchar -= last - i;
    return write_text(3, elmptr, t);
  }
  return 0;
}

// ---- position correction ----------------------------------------------------------------------

// Moves the text by (stored - laid out) of its first block with characters,
// so that this block is drawn where the text stands. Every copy the text
// pass makes holds the characters of one block, so that block is its only
// one. A text laid out as several blocks has one position for all of them:
// applying each block's difference in turn would move it by their sum and
// put none of its blocks where it stood, so the first block decides.
int32_t C_Expand_ChangeXYPosition(ELMPTR elmptr) {
  Text t;
  if (!read_text(elmptr, &t)) return 1;
  double laid[2];
  if (!first_block_point(elmptr, laid)) return 0;
  t.jgeo[0] += t.jgeo[0] - laid[0];
  t.jgeo[1] += t.jgeo[1] - laid[1];
  return write_text(0, elmptr, t);
}

int32_t C_Expand_FlipDittoText(int32_t iopt) { return SSR_ssr7_FlipDittoText(iopt); }

// ---- the conversion -------------------------------------------------------------------------

int32_t C_Expand_ConvertText(ELMPTR elmptr, const int32_t* string, int32_t ldta) {
  (void)string;
  (void)ldta;
  if (int32_t st = C_Expand_ConvertText_Text(elmptr); st != 0) return st;
  Text src;
  if (!read_text(elmptr, &src)) return 1;
  ELMPTR parent{};
  const int32_t ptype = parent_type(elmptr, &parent);
  const bool dimension = ptype == ELM_DIMENSION || ptype == ELM_DIMENSION_3016;
  const bool fine = ptype == ELM_DIMENSION_3016 || (ptype >= ELM_DIM_GROUP_3019 && ptype <= ELM_DIM_GROUP_3021);
  const int32_t sgt = src.type[1];

  // The note as the renderer lays it out (after the clean-up above).
  const std::vector<int32_t> words = payload(elmptr);
  if (words.empty()) return 1;
  layout_setup(elmptr, sgt);
  static SSR_NOTE_LAYOUT lay;
  if (SSR_ssr7_LayoutNote(words.data(), int32_t(words.size()), &lay) >= 0 || lay.blocks < 1) return 1;
  if (lay.blocks == 1) return 0;
  bool one_size = true;
  for (int32_t b = 1; b < lay.blocks; ++b) one_size = one_size && lay.blk[b].rxsize == lay.blk[0].rxsize;
  if (one_size) return dimension ? C_Expand_dimtext_delete_dim1(elmptr) : 0;

  // The blocks' characters and places, kept before the copies are laid out
  // (they share the renderer's work area).
  struct Piece {
    int32_t block;
    double pt[2], width, height, pitch;
    std::string chars;
  };
  std::vector<Piece> pieces;
  const int32_t ct = lay.note.CodeType;
  const int32_t text_bytes = lay.work->text_bytes;
  for (int32_t b = 0; b < lay.blocks; ++b) {
    const SSR_NOTE_BLOCK& k = lay.blk[b];
    if (k.count <= 0 || k.box_only) continue;
    const int64_t from = int64_t(k.first) * ct, bytes = int64_t(k.count) * ct;
    if (from < 0 || from + bytes > text_bytes || from + bytes > lay.note.Strlen) continue;
    pieces.push_back({b, {k.pt[0], k.pt[1]}, k.tsize[0], lay.note.Size * k.rxsize, k.tsize[2] - k.tsize[0],
                      with_markers(lay, b, src, std::string(lay.work->text + from, size_t(bytes)))});
  }

  // The carrier: the block whose text the converted element takes. For a
  // text outside a dimension, a value outside its dimension or a group of
  // the older form, the first block; else the first holding a marker.
  const bool outside = dimension && C_utdim_ckoutscl(parent) != 0;
  size_t carrier_ix = pieces.size();
  for (size_t i = 0; i < pieces.size() && carrier_ix == pieces.size(); ++i)
    if (!dimension || outside || !fine || C_Expand_dimtext_find(sgt, int32_t(pieces[i].chars.size()), pieces[i].chars.data()))
      carrier_ix = i;
  // A dimension value goes back into the group's text, which the renderer
  // raises by a quarter of the size under the dimension note position
  // switch, while its copy (a plain text) is placed without that raise: the
  // carrier is laid out from the base point lowered by it, i.e. where the
  // note lies with the switch off.
  const bool value = outside || C_Expand_dimtext_find(sgt, src.nchar, src.string) != 0;
  if (dimension && value && carrier_ix < pieces.size() && VGPF2.dnpst != 0 && SSRPARM.DE.NoteType != 0 &&
      lay.note.PosVert != 2) {
    const int32_t b = pieces[carrier_ix].block;
    const int32_t dnpst = VGPF2.dnpst;
    VGPF2.dnpst = 0;
    layout_setup(elmptr, sgt);
    const bool laid = SSR_ssr7_LayoutNote(words.data(), int32_t(words.size()), &lay) < 0 && b < lay.blocks;
    VGPF2.dnpst = dnpst;
    if (laid) pieces[carrier_ix].pt[0] = lay.blk[b].pt[0], pieces[carrier_ix].pt[1] = lay.blk[b].pt[1];
  }

  const ELMPTR group = ptype != 0 ? parent : elmptr;
  ELMPTR carrier{0, 0};
  int32_t status = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    ELMPTR copy{0, 0};
    if ((status = C_Expand_inherit(group, elmptr, &copy)) != 0) break;
    if (dimension) {
      const int32_t s = C_mgqry_getsgt(copy);
      if (s == 3) C_mgrpl_chgsgt(copy, 0);
      else if (s == 11) C_mgrpl_chgsgt(copy, 10);
    } else if (ptype == ELM_COMPOUND) {
      const int32_t id = C_mgqry_gttextid(copy), psgt = C_mgqry_getsgt(parent);
      if (id == 2 || (psgt == 11 && id >= 3 && id <= 8)) (void)C_meers_deladta(copy, 1, kTextId);
    }
    Text t = src;
    t.type[0] = ELM_TEXT;
    t.type[1] = C_mgqry_getsgt(copy);
    t.jgeo[0] = p.pt[0], t.jgeo[1] = p.pt[1];
    put_float(t.txtdta, 0, p.height);
    put_float(t.txtdta, 1, p.width);
    put_float(t.txtdta, 2, p.pitch);
    t.nchar = int32_t(std::min(p.chars.size(), size_t(VGK_TEXT_MAX_BYTES)));
    std::memcpy(t.string, p.chars.data(), size_t(t.nchar));
    if ((status = write_text(0, copy, t)) != 0) break;
    const bool marked = C_Expand_dimtext_find(t.type[1], t.nchar, t.string) != 0;
    if (i == carrier_ix) {
      carrier = copy;
    } else if (carrier.hp != 0 && dimension && marked) {
      (void)C_Expand_dimtext_delete(copy);
    }
    if ((status = C_Expand_ChangeXYPosition(copy)) != 0) break;
  }
  if (status != 0) return status;
  if (carrier.hp == 0) return 0;
  // The converted element takes the carrier's text and keeps its place.
  Text c;
  if (!read_text(carrier, &c)) return 1;
  c.type[0] = src.type[0], c.type[1] = src.type[1];
  if ((status = write_text(0, elmptr, c)) != 0) return status;
  int32_t err = 0;
  C_mgers_erasee(carrier, &err);
  return 0;
}

int32_t C_Expand_text(ELMPTR elmptr) {
  SSRPARM.SystemMode = 0;
  const int32_t len = C_mgqry_getdleng(elmptr);
  if (len <= 16) return 1;
  const std::vector<int32_t> w = payload(elmptr);
  return C_Expand_ConvertText(elmptr, w.data(), int32_t(w.size()));
}
