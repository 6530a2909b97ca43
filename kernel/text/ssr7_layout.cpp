// Note block layout: widths, extents and offsets of the blocks and lines of
// a classified note, stacks of small rows, boxes and marks, and the offset
// of the first line from the insertion point, in note units.
//
// Reads SRNBX (hight, width, wsp, hsp set by the caller), SSRMODE.RCSSR,
// SSRPARM.DE, DECPSP, VGPF2.dnpst, IUEVG, UNITS.toler; writes SRNBX
// (boxm, flag, rxsize) and the Size entries of the control array.
// Invariants:
//   1. Only entries Begin..End + 1 of the blocks given are read or written.
#include <algorithm>
#include <cmath>

#include "drfprm.h"
#include "iuevg.h"
#include "ssrmode.h"
#include "ssrnote.h"
#include "ssrparm.h"
#include "units.h"

namespace {

// Which extents a closed box changed while the current row was measured.
bool g_box_up = false, g_box_dn = false;
// Extents of the last block measured (a kind-6 row continues from them).
double g_last_up = 0.0, g_last_dn = 0.0;
// False until a block of the current note has been measured, so a kind-6 block that opens a note
// starts from 0.75 of the height and not from the extents of the note before.
bool g_have_last = false;

// Signed advance per character: a negative spacing larger than the width makes it negative, and
// every length built from it then runs the other way.
double pitch() { return SRNBX.wsp + SRNBX.width; }

// "Grow" v to n: outward in the direction of the block's top.
void grow(double& v, double n, double top) { v = top > 0 ? std::max(v, n) : std::min(v, n); }

// Kept characters of a block, a decimal point counting DECPSP.ratio.
double count_of(const _DT_NTBLK& b, const _DT_NTCHR* NTCHR) {
  double n = b.CEnd - b.Begin + 1;
  // Six kept characters with one code-4 entry and a ratio of 0.4 count as 6 - 0.6 = 5.4.
  if (DECPSP.flag_decpl == 2) n -= SSR_ssr7_GetDecimalNumber(b.Begin, b.End, NTCHR) * (1.0 - DECPSP.ratio);
  return n;
}

double rxsize_of(int32_t kind) {
  int32_t t = 0;
  return SSR_ssr7_GetBlockSize(kind, &t);
}

// Only the opener indices are cleared; boxm keeps old values, which the next opener of that kind
// overwrites.
void free_lane(int32_t lane) {
  for (auto& k : SRNBX.flag) k[lane] = -1;
}

}  // namespace

// Kind 2 is stacked like kinds 1, 3 and 4 but keeps the full size.
double SSR_ssr7_GetBlockSize(int32_t BlkType, int32_t* CharType) {
  if (BlkType == 1) return *CharType = 1, 0.5;
  if (BlkType == 3 || BlkType == 4) return *CharType = 1, 0.75;
  return *CharType = 0, 1.0;
}

int32_t SSR_ssr7_GetDecimalNumber(int32_t is, int32_t ie, const _DT_NTCHR* NTCHR) {
  int32_t n = 0;
  for (int32_t i = is; i <= ie; ++i)
    if (NTCHR[i].CtlCode == 4) ++n;
  return n;
}

// Closes box boxtyp in lane ctyp: widens the boxes still open around it, stores half-height and
// length in the opener's Size, and grows the row extents to enclose the box.
void SSR_ssr7_GetBoxData(int32_t ctyp, int32_t boxtyp, _DT_NTCHR* NTCHR, double* ryup, double* rydn) {
  const double H = SRNBX.rxsize * SRNBX.hight;
  const double s = SRNBX.boxm[boxtyp][0][ctyp];
  const int32_t opener = SRNBX.flag[boxtyp][ctyp];
  SRNBX.flag[boxtyp][ctyp] = -1;
  // An enclosing box must clear the closed one. With H = 4, a kind-1 box of half-height 4 raises
  // an open kind-0 box from 3 to 4 + 0.25 * 4 = 5. The pairs 2/5 and 3/4 may overlap without a
  // margin.
  for (int32_t k = 0; k < 6; ++k) {
    if (k == boxtyp || SRNBX.flag[k][ctyp] < 0) continue;
    const bool pair = (k == 2 && boxtyp == 5) || (k == 5 && boxtyp == 2) || (k == 3 && boxtyp == 4) ||
                      (k == 4 && boxtyp == 3);
    if (!pair) grow(SRNBX.boxm[k][0][ctyp], s + (k == 0 ? 0.25 : 0.5) * H, *ryup);
  }
  if (opener < 0) return;
  _DT_NTCHR& o = NTCHR[opener];
  o.Size[0] = s;
  double len = SRNBX.boxm[boxtyp][1][ctyp];
  const double before_up = *ryup, before_dn = *rydn;
  switch (boxtyp) {
    case 3:
    case 5:
      len -= SRNBX.wsp;
      o.Size[1] = len * SRNBX.rxsize;
      grow(*ryup, s, before_up);
      break;
    case 4:
      len -= SRNBX.wsp;
      o.Size[1] = len * SRNBX.rxsize;
      // The direction comes from the upper extent as it was on entry, since a negative text height
      // turns both extents negative. The sign of Size[0] marks a line on the lower side.
      grow(*rydn, s, before_up);
      o.Size[0] = -s;
      break;
    default:
      o.Size[1] = len * SRNBX.rxsize;
      grow(*ryup, s, before_up);
      grow(*rydn, s, before_up);
      break;
  }
  // GetBoxSize reads these to leave an extent untrimmed once a box has enlarged it.
  g_box_up |= *ryup != before_up;
  g_box_dn |= *rydn != before_dn;
}

// Makes the lane-0 boxes still open around a stack tall enough for it. It also puts rxsize back to
// 1, which later closings in lane 0 multiply by.
void SSR_ssr7_SetBoxData(_DT_NTCHR*, double* ryup, double*) {
  SRNBX.rxsize = 1.0;
  for (int32_t k = 0; k < 6; ++k)
    if (SRNBX.flag[k][0] >= 0) grow(SRNBX.boxm[k][0][0], *ryup + (k == 0 ? 0.25 : 0.5) * SRNBX.hight, *ryup);
}

// Walks one row, opening, closing and lengthening boxes. Lane 1 serves the rows of a stack (option
// 1), lane 0 the main line, so a main-line box can stay open across a stack. Unmatched codes are
// rewritten in NTCHR itself.
void SSR_ssr7_GetBoxSize(int32_t option, int32_t is, int32_t ie, _DT_NTCHR* NTCHR, double* ryup, double* rydn) {
  const double H = SRNBX.rxsize * SRNBX.hight;
  const int32_t lane = option == 1 ? 1 : 0;
  g_box_up = g_box_dn = false;
  for (int32_t i = is; i <= ie; ++i) {
    int32_t& c = NTCHR[i].CtlCode;
    if (c >= 1000) break;
    int32_t kind = -1;
    double half = H;
    switch (c) {
      case 101: kind = 0, half = 0.75 * H; break;
      case 102: kind = 1; break;
      case 103: kind = 2; break;
      case 104: kind = 3; break;
      case 105: kind = 4; break;
      case 106: kind = 1, half = 0.75 * H; break;
      case 107: kind = 5; break;
      default: break;
    }
    if (kind >= 0) {
      if (SRNBX.flag[kind][lane] >= 0) {
        // A second opener of an open kind becomes code 1, which still counts as a cell below and
        // adds one step to the open boxes.
        c = 1;
      } else {
        SRNBX.flag[kind][lane] = i;
        SRNBX.boxm[kind][0][lane] = half;
        SRNBX.boxm[kind][1][lane] = 0.0;
      }
    } else if ((c >= 201 && c <= 205) || c == 207) {
      const int32_t k = c == 207 ? 5 : c - 201;
      if (SRNBX.flag[k][lane] >= 0) SSR_ssr7_GetBoxData(lane, k, NTCHR, ryup, rydn);
      else c = 1;
    } else if (c == 301 || c == 302) {
      if (SRNBX.flag[0][lane] < 0 && SRNBX.flag[1][lane] < 0) c = 1;
    }
    // This runs after the open and close handling, so opener 102 lengthens its own box, while
    // closer 202 adds only to the boxes that remain open.
    const bool cell = (c >= 0 && c <= 5) || c == 50 || c == 102 || c == 103 || c == 106 || c == 202 ||
                      c == 203 || c == 302;
    if (!cell) continue;
    const double step = (c == 4 && DECPSP.flag_decpl == 2) ? pitch() * DECPSP.ratio : pitch();
    for (int32_t k = 0; k < 6; ++k)
      if (SRNBX.flag[k][lane] >= 0) SRNBX.boxm[k][1][lane] += step;
  }
  // Extents come in with a 0.25 H margin: 0.75 H is trimmed to 0.5 H. In the exception mode a side
  // enlarged by a box keeps its value, and option 2 trims neither side.
  const bool exception = SSRMODE.RCSSR[6] && SSRPARM.DE.SubGt != 3 && SSRPARM.DE.NoteType == 0;
  if (!exception) {
    *ryup -= 0.25 * H;
    *rydn -= 0.25 * H;
  } else if (option != 2) {
    if (!g_box_up) *ryup -= 0.25 * H;
    if (!g_box_dn) *rydn -= 0.25 * H;
  }
}

// Measures the block at BlockNum, or the whole run of equal kinds 1 to 4 as one stack. ny tells
// the caller how many blocks were consumed. The entry after each row's End receives that row's
// offset, and the first one must already hold the stack's start in Size[0].
void SSR_ssr7_CheckBlockChar(int32_t BlockMax, int32_t BlockNum, _DT_NTCHR* NTCHR, _DT_NTBLK* NTBLK,
                             int32_t* blkcnum, int32_t* ny, double* BlockWidth, double* ryup, double* rydn) {
  const _DT_NTBLK& first = NTBLK[BlockNum];
  const double h = SRNBX.hight;
  const int32_t kind = first.Type;
  if (kind == 0 || kind == 5 || kind == 6 || !(kind >= 1 && kind <= 4)) {
    SRNBX.rxsize = 1.0;
    *ny = 1;
    const double n = count_of(first, NTCHR);
    *blkcnum = int32_t(n);
    *BlockWidth = n * pitch();
    if (kind == 6) {
      *ryup = g_have_last ? g_last_up : 0.75 * h;
      *rydn = g_have_last ? g_last_dn : 0.75 * h;
      SSR_ssr7_GetBoxSize(2, first.Begin, first.End, NTCHR, ryup, rydn);
    } else {
      // Boxes left open by an earlier block are dropped here; a kind-6 block skips this and so
      // continues them.
      free_lane(0);
      *ryup = *rydn = 0.75 * h;
      SSR_ssr7_GetBoxSize(0, first.Begin, first.End, NTCHR, ryup, rydn);
    }
    g_last_up = *ryup, g_last_dn = *rydn, g_have_last = true;
    return;
  }
  // A stack of rows of the same kind.
  const double r = rxsize_of(kind), rs = SRNBX.hsp * r;
  SRNBX.rxsize = r;
  _DT_NTCHR& first_entry = NTCHR[first.End + 1];
  const double x = first_entry.Size[0] - (1.0 - r) * SRNBX.wsp * 0.5;
  double height = 0.0, prev_dn = 0.0, widest = 0.0, up0 = 0.0;
  int32_t rows = 0;
  for (int32_t b = BlockNum; b < BlockMax && NTBLK[b].Type == kind; ++b, ++rows) {
    free_lane(1);
    double up = 0.75 * h * r, dn = 0.75 * h * r;
    SSR_ssr7_GetBoxSize(1, NTBLK[b].Begin, NTBLK[b].End, NTCHR, &up, &dn);
    if (rows > 0) height += rs;
    height += up + dn;
    _DT_NTCHR& e = NTCHR[NTBLK[b].End + 1];
    e.Size[0] = x;
    // Distance down from the previous row; the second loop sums these into final offsets.
    e.Size[1] = -(up + prev_dn + rs);  // provisional
    if (rows == 0) up0 = up;
    prev_dn = dn;
    widest = std::max(widest, count_of(NTBLK[b], NTCHR));
  }
  const double width = widest * r * pitch();
  // Centres the stack on the full-size line. With h = 4, r = 0.5, hsp = 2 and two plain rows, up =
  // dn = 1 and height = 2 + 1 + 2 = 5, so the rows land at 2.5 and 2.5 - 3 = -0.5.
  double y = ((1.0 - r) * h + height) * 0.5 - up0;
  for (int32_t j = 0; j < rows; ++j) {
    const _DT_NTBLK& blk = NTBLK[BlockNum + j];
    _DT_NTCHR& e = NTCHR[blk.End + 1];
    if (j > 0) y += e.Size[1];
    e.Size[1] = y;
    if (kind == 3) e.Size[0] += (width - count_of(blk, NTCHR) * r * pitch()) * 0.5;
  }
  height += rs;
  *ryup = *rydn = height * 0.5;
  // Must come before the extents are reduced below, because the boxes are fitted to the stack
  // including one row gap.
  SSR_ssr7_SetBoxData(NTCHR, ryup, rydn);
  const bool r19 = SSRMODE.RCSSR[19] && (SSRPARM.DE.SubGt == 3 || SSRPARM.DE.NoteType != 0);
  *ryup = *rydn = (height - (r19 ? rs : SRNBX.hsp)) * 0.5;
  for (int32_t k = 0; k < 6; ++k)
    if (SRNBX.flag[k][0] >= 0) SRNBX.boxm[k][1][0] += width;
  *ny = rows;
  *blkcnum = int32_t(widest);
  *BlockWidth = width;
  g_last_up = *ryup, g_last_dn = *rydn, g_have_last = true;
}

// Splits the blocks into lines, a new one starting at kind 0 or 5, and stacks them downward. The
// entry after a line's first block ends up with the line's length and drop; those of later blocks
// hold their start along the line.
int32_t SSR_ssr7_CheckBlockData(int32_t BlockMax, int32_t PosVert, _DT_NTCHR* NTCHR, _DT_NTBLK* NTBLK,
                                int32_t* LineNum, double* MaxWid, double* BlkHeight, double* BlkTop,
                                double* BlkBottom) {
  *LineNum = 0;
  *MaxWid = *BlkHeight = *BlkTop = *BlkBottom = 0.0;
  if (BlockMax <= 0) return 0;
  // CheckBlockChar reads this as the start if the note begins with a stack; later lines begin with
  // kind 0 or 5, which do not read it.
  NTCHR[NTBLK[0].End + 1].Size[0] = NTCHR[NTBLK[0].End + 1].Size[1] = 0.0;
  g_have_last = false;
  const double h = SRNBX.hight;
  const bool r18 = SSRMODE.RCSSR[18] != 0;
  double height = 0.0, last_bottom = 0.0;
  int32_t anchor_line = -1;
  double anchor_height = 0.0, anchor_bottom = 0.0;
  for (int32_t b = 0; b < BlockMax;) {
    const int32_t line_first = b;
    double top = r18 ? 0.0 : 0.5 * h, bottom = top, length = 0.0;
    do {
      if (b != line_first) {
        NTCHR[NTBLK[b].End + 1].Size[0] = length;
        NTCHR[NTBLK[b].End + 1].Size[1] = 0.0;
      }
      int32_t chars = 0, ny = 1;
      double w = 0.0, up = 0.0, dn = 0.0;
      SSR_ssr7_CheckBlockChar(BlockMax, b, NTCHR, NTBLK, &chars, &ny, &w, &up, &dn);
      length += w;
      if (r18) {
        // In this mode a block without width and with the plain extent does not raise the line.
        if (!(w == 0.0 && up == 0.5 * h)) {
          const double eps = UNITS.toler * 0.001;
          if (std::fabs(up) > std::fabs(top) + eps) top = up;
          if (std::fabs(dn) > std::fabs(bottom) + eps) bottom = dn;
        }
      } else {
        if (std::fabs(up) > std::fabs(top)) top = up;
        if (std::fabs(dn) > std::fabs(bottom)) bottom = dn;
      }
      b += std::max(ny, 1);
    } while (b < BlockMax && NTBLK[b].Type != 0 && NTBLK[b].Type != 5);
    if (r18 && top == 0.0 && bottom == 0.0) top = bottom = 0.5 * h;
    if (length != 0.0) {
      length -= SRNBX.wsp;
      // When characters advance against their own width, the span gains one width at each end.
      // Width 3, spacing -5 and four characters give -8 + 5 - 6 = -9.
      if ((SRNBX.wsp + SRNBX.width) * SRNBX.width < 0) length -= 2.0 * SRNBX.width;
    }
    if (line_first == 0) *BlkTop = top;
    // Records the lines above this one, without their last gap; a later kind-5 line replaces the
    // record.
    if (NTBLK[line_first].Type == 5) {
      anchor_line = *LineNum;
      anchor_height = height - SRNBX.hsp;
      anchor_bottom = bottom;
      height += (VGPF2.dnpst == 1 && SSRPARM.DE.NoteType != 0) ? 0.75 * h : 0.25 * h;
      if (PosVert == 5) height += h;
    }
    ++*LineNum;
    if ((length > 0 && length > *MaxWid) || (length < 0 && length < *MaxWid)) *MaxWid = length;
    _DT_NTCHR& e = NTCHR[NTBLK[line_first].End + 1];
    e.Size[0] = length;
    // For h = 4, hsp = 2 and two plain lines the drops are -2 and -8, and the block height is 12 -
    // 2 = 10.
    e.Size[1] = -(top + height);
    height += top + SRNBX.hsp + bottom;
    last_bottom = bottom;
  }
  // With a kind-5 line, count and height cover just the lines above it, while MaxWid still spans
  // all lines.
  if (anchor_line >= 0 && !(IUEVG.iue_mode == 1 && IUEVG.ac_flg == 1)) {
    *LineNum = anchor_line;
    *BlkHeight = anchor_height;
    *BlkBottom = anchor_bottom;
  } else {
    *BlkHeight = height - SRNBX.hsp;
    *BlkBottom = last_bottom;
  }
  return *LineNum;
}

// Start of the block along the line. For Width 40 and a block of 30, cases 1, 2 and 3 give -20,
// -15 and -10. Other values leave Xpos untouched.
void SSR_ssr7_GetXPosition(const _NTMDL* NOTE, double BlockWidth, double* Xpos) {
  const bool r7 = SSRMODE.RCSSR[7] != 0;
  switch (NOTE->PosHoriz) {
    case 0: *Xpos = r7 ? 0.5 * NOTE->SpaceHoriz : NOTE->SpaceHoriz; break;
    case 1: *Xpos = -0.5 * NOTE->Width; break;
    case 2: *Xpos = -0.5 * BlockWidth; break;
    case 3: *Xpos = 0.5 * NOTE->Width - BlockWidth; break;
    case 4: *Xpos = -BlockWidth - (r7 ? 0.5 : 1.0) * NOTE->SpaceHoriz; break;
    default: break;
  }
}

// Offset of the first line's centre. For T = 10, S = 4 and BlockTop = BlockBottom = 2, case 1
// gives 6, case 2 gives 3 and case 3 gives 0, placing the last line, the block's middle or the
// first line on the insertion point. RCSSR[7] takes precedence over RCSSR[4].
void SSR_ssr7_GetYPosition(const _NTMDL* NOTE, double BlockHeight, double BlockTop, double BlockBottom,
                           double* Ypos) {
  const double T = BlockHeight, S = NOTE->Size, V = NOTE->SpaceVert;
  const bool r7 = SSRMODE.RCSSR[7] != 0;
  const bool r4n = SSRMODE.RCSSR[4] != 0 && SSRPARM.DE.NoteType != 0;
  switch (NOTE->PosVert) {
    case 0: *Ypos = (r7 || r4n) ? T - (S - V) * 0.5 : T - 0.25 * S; break;
    case 1: *Ypos = T - BlockBottom - 0.5 * S; break;
    case 2: *Ypos = (T - S) * 0.5; break;
    case 3: *Ypos = BlockTop - 0.5 * S; break;
    case 4: *Ypos = r7 ? -(V + S) * 0.5 : -0.75 * S; break;
    case 5: *Ypos = r7 ? T - 0.5 * S + 1.5 * V : r4n ? T + 0.5 * V : T + 0.25 * S; break;
    case 6: *Ypos = r7 ? -0.5 * S - 1.5 * V : -1.25 * S; break;
    default: return;
  }
  if (NOTE->PosVert != 2 && VGPF2.dnpst != 0 && SSRPARM.DE.NoteType != 0) *Ypos += 0.25 * S;
}
