// Element transform: one element of the active model moved from an old
// axis system to a new one, in place or as a copy (the copy staying or
// moving), simple elements through the structure updates' transform and
// compounds member by member with a new compound set for copies; and the
// post-processing that repairs compounds after the transform.
//
// Reads and writes the active model; TRELEM.hide_keep is set only for the
// length of a call with a mode of 1000 to 1999 (or by C_mgrpl_sthdkeep).
// Invariants:
//   1. A mode outside the table, an element of another model or a
//      compound member is refused with iret 1 and nothing changes.
//   2. Every push (element defaults) is undone on every return path, and
//      hide_keep is put back when the call set it.
//   3. A compound copy that runs out of room is erased again with its
//      members.
#include "cptxt.h"
#include "elmtypes.h"
#include "trelem.h"
#include "elmstore.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "entity_blocks.h"
#include "drfprm.h"
#include "geom_telem.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "linkstubs.h"
#include "merpl.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "units.h"
#include "placeholders.h"
#include "vgparams.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool is_compound_type(int32_t t) {
  return t == ELM_SET_3014 || t == ELM_DIMENSION || t == ELM_DIMENSION_3016 ||
         (t >= ELM_COMPOUND && t <= ELM_DIM_GROUP_3021) || (t >= ELM_SET_9000_FIRST && t <= ELM_SET_9000_LAST);
}

// The table of accepted modes. The three predicates below only classify; they rely on this test
// having passed, since copy_mode, for one, would answer true for an unknown number such as 7.
bool known_mode(int32_t m) {
  switch (m) {
    case 0: case 1: case 2: case 10: case 11: case 21: case 31: case 101: case 111: case 121: case 131:
      return true;
    default:
      return false;
  }
}
bool copy_mode(int32_t m) { return m != 0 && m != 2 && m != 10; }
// Says which of the two elements gets the new position. With 21, 31, 121 or 131 the copy is
// transformed and the source stays; in the other copy modes (1, 11, 101, 111) the source is
// transformed and the copy stays at the old place.
bool copy_moves(int32_t m) { return m == 21 || m == 31 || m == 121 || m == 131; }
bool inherit_mode(int32_t m) { return m >= 101; }

bool valid(ELMPTR p) {
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0;
}

// The member list of a compound, read before it changes.
std::vector<ELMPTR> members_of(ELMPTR cmp) {
  // Callers add members to sets and transform elements while they loop, so they work from this
  // snapshot. The walk stops at the first null member, and kids + 1 bounds it if none comes.
  std::vector<ELMPTR> v;
  int32_t type = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(cmp, &type, &kids, &parents, &dl);
  for (int32_t i = 0; i < kids + 1; ++i) {
    ELMPTR m{};
    C_meqry_getmem(cmp, 1, i, &m);
    if (m.hp == 0) break;
    v.push_back(m);
  }
  return v;
}

}  // namespace

// The flag lasts beyond this call. A C_mgrpl_trelem call in the 1000 to 1999 range that gets past
// its checks leaves it 0 at its end.
int32_t C_mgrpl_sthdkeep(int32_t flag) { return TRELEM.hide_keep = flag; }
int32_t C_mgrpl_gthdkeep() { return TRELEM.hide_keep; }

// Turns a text of subtype 4 into subtype 0 by breaking it into its parts and rebuilding it from
// them. The subtype changes only after both steps succeed, so a failed conversion keeps 4. The
// type and subtype come from the caller, which passes those of the source while ptr is the copy.
void C_trelem_vt2text(ELMPTR ptr, int32_t type, int32_t sgt) {
  if (type != ELM_TEXT || sgt != 4) return;
  static int32_t txtdta[256];
  static double jgeo[256];
  static char text[8192];
  int32_t t[2] = {}, nchar = 0, iret = 1;
  C_cptxt_brktxt(3, ptr, t, jgeo, txtdta, &nchar, text, &iret);
  if (iret != 0) return;
  C_cptxt_modtxt(3, ptr, t, jgeo, txtdta, &nchar, text, &iret);
  if (iret == 0) C_mgrpl_chgsgt(ptr, 0);
}

void C_trelem_rfpshow(ELMPTR ptr) {
  // The display does nothing in this system; the parts layer's show-mode
  // change of a reference part is still asked.
  if (C_mgqry_getgt(ptr) == ELM_PART && C_mgqry_getsgt(ptr) == 30 && C_meqry_getnbxb(ptr) == 0)
    (void)C_parts_chgsmsho(1, 4, ptr);
}

// Corrects a text offset whose sign disagrees with hpos, but only when it is smaller than the
// character width. With width 3, hpos 0 and a tolerance of 0.001, an offset of -2 becomes 0.0011,
// while -5 is kept. An offset of 0 is left alone.
void C_xvalfix(double chrwth, int32_t hpos, double* xval) {
  if (chrwth <= std::fabs(*xval)) return;
  if (*xval < 0 && hpos == 0) *xval = 1.1 * UNITS.toler;
  else if (*xval > 0 && hpos == 4) *xval = -1.1 * UNITS.toler;
}

// Must run before any member is transformed: it measures the compound in its old position and
// leaves the values in pdata for C_mgrpl_trelmutl_postproc. At most one of the four flags is set;
// subtypes 10 and 12 store measurements without a flag. The work buffers are static, so calls must
// not overlap.
void C_pre_trelm(TRELXMKS_DATA* data) {
  data->arw = data->delta = data->datum = data->ansi = 0;
  const ELMPTR c = data->cmpptr;
  POSTPROC_DATA& d = data->pdata;
  static int32_t type[2], txtdta[14], nchar;
  static double jgeo[64];
  static char text[VGK_TEXT_MAX_BYTES + 2];
  int32_t iret = 1;
  if (C_mgqry_getgt(c) == ELM_COMPOUND) {
    switch (C_mgqry_getsgt(c)) {
      case 3: data->delta = 1; return;
      case 9: data->datum = 1; return;
      case 10:  // the balloon's radius
        C_cptxt_brktxt(1, c, type, jgeo, txtdta, &nchar, text, &iret);
        if (iret == 0) d.blnsize = jgeo[2];
        return;
      case 12:  // the texts seen from the path's two ends
        C_cptxt_brktxt(1, c, type, jgeo, txtdta, &nchar, text, &iret);
        if (iret == 0) {
          d.vec1[0] = jgeo[12] - jgeo[0], d.vec1[1] = jgeo[13] - jgeo[1];
          d.vec2[0] = jgeo[14] - jgeo[2], d.vec2[1] = jgeo[15] - jgeo[3];
        }
        return;
      default: break;
    }
  }
  if (C_mgrpl_trelmutl_chkarw(c)) {
    C_cptxt_brktxt(0, c, type, jgeo, txtdta, &nchar, text, &iret);
    if (iret == 0) {
      // The texts' offsets from the leader end and the second tail's start.
      float width;
      // This integer slot carries the bits of a float, so they are copied rather than converted.
      std::memcpy(&width, &txtdta[1], sizeof width);
      const int32_t kind = type[1];
      data->arw = 1;
      d.xvalue = jgeo[4] - jgeo[2], d.yvalue = jgeo[5] - jgeo[3];
      C_xvalfix(width, txtdta[10], &d.xvalue);
      // Just kinds 6 and 8 have a second text; for the others the second offsets are 0, which
      // C_xvalfix does not alter.
      const bool second = kind == 6 || kind == 8;
      d.xvalue2 = second ? jgeo[10] - jgeo[8] : 0.0;
      d.yvalue2 = second ? jgeo[11] - jgeo[9] : 0.0;
      C_xvalfix(width, txtdta[10], &d.xvalue2);
    }
    return;
  }
  if (C_mgrpl_trelmutl_chkansi(c)) data->ansi = 1;
}

// Transforms the members one by one, not the compound itself. Splines of subtype 2 are passed
// over: for option 1, C_ofstproc has already transformed the copy, and a second pass would apply
// the change twice.
void C_elmtelem(TRELXMKS_DATA* data, ELMPTR elmptr) {
  const int32_t ct = C_mgqry_getgt(elmptr), cs = C_mgqry_getsgt(elmptr);
  for (ELMPTR m : members_of(elmptr)) {
    int32_t gt = 0, sgt = 0, sho = 0, len = 0;
    if (C_mgqry_gethdr(m, &gt, &sgt, &sho, &len) != 0) continue;
    if (gt == ELM_SET_DATA) {
      C_merpl_trsdta(data->pdata.old_axis, data->pdata.new_axis, ct, cs, m, len);
    } else if (!(gt == ELM_SPLINE && sgt == 2)) {
      C_geom_telem(data->pdata.old_axis, data->pdata.new_axis, m);
      int32_t r = 0;
      C_mgrpl_fixelm(m, &r);
    }
  }
}

// Supplies the new set's member for a spline of subtype 2. Except with option 1 nothing is copied:
// the source's work word names the element to use, and 0 leaves *ptr2 as the caller set it.
int32_t C_ofstproc(int32_t trelm_opt, ELMPTR ptr, const double* oldaxs, const double* newaxs, ELMPTR* ptr2) {
  if (trelm_opt != 1) {
    const int32_t w = C_mgqry_getwork(ptr);
    if (w != 0) *ptr2 = ELMPTR{MD.amno, w};
    return 0;
  }
  int32_t name = 0, err = 0;
  C_ctpst_cpcpelt(ptr, &name, ptr2, &err);
  if (err != 0) return err;
  // The source's work word must hold the parent's header pointer by now; it is written into the
  // copy's payload at offset 10 before C_merpl_addosp is called.
  const ELMPTR parent{MD.amno, C_mgqry_getwork(ptr)};
  C_mltmi_micrnt(MD.amno);
  int32_t iret = 1;
  if (parent.hp != 0 && valid(parent)) {
    (void)C_mgrpl_replce_l(*ptr2, 1, 10, &parent.hp);
    C_merpl_addosp(*ptr2, &iret);
    if (iret == 0) C_geom_telem(oldaxs, newaxs, *ptr2);
  }
  // iret is still 1 when there was no valid parent, so that case also erases the copy. The answer
  // is then 0 with a null pointer, which C_proc_trelem takes as a member to leave out, not as a
  // failure.
  if (iret != 0) {
    int32_t e = 0;
    C_mgers_erasex(*ptr2, &e);
    *ptr2 = ELMPTR{0, 0};
  }
  return 0;
}

int32_t C_proc_elmcopy(int32_t trelm_opt, ELMPTR ptr, ELMPTR* ptr2) {
  int32_t name = 0, err = 0;
  if (trelm_opt != 1) {
    C_mgcrt_cpyelt(ptr, &name, ptr2, &err);
    return err;
  }
  C_mgoper_modset(1, 15);
  C_ctpst_cpcpelt(ptr, &name, ptr2, &err);
  // Undone before err is looked at, so a failed copy does not leave the setting pushed.
  C_mgoper_modset(2, 15);
  if (err != 0) return VGK_E_FULL;
  C_mgrpl_chghls(*ptr2, C_mgqry_gethls(ptr));
  if (C_mgqry_getgt(ptr) == ELM_TEXT) {
    // Record number 1 of this kind is replaced if the copy already has one; otherwise
    // C_mgrpl_repadta appends it.
    const int32_t id = C_mgqry_gttextid(ptr);
    if (id != 0) (void)C_mgrpl_repadta(*ptr2, 1, ATTR_5400, 1, &id);
  }
  return 0;
}

int32_t C_ctpst_cptrelm_inherit(ELMPTR ptr1, ELMPTR ptr2) {
  int32_t ls = 0;
  double adjust = 0;
  if (int32_t st = C_styl2_getstyl(ptr1, &ls, &adjust); st != 0) return st;
  const bool wsw = C_styl2_gtinhert(2) != 0, psw = C_styl2_gtinhert(1) != 0;
  int32_t lw = 0, idx = 0, endc = 0;
  double width = 0;
  bool use = false;
  if (wsw || psw) {
    if (int32_t st = C_mgqry_getwdth(ptr1, &lw, &idx, &endc, &width); st != 0) return st;
    // The source's width is kept only if the switch for its kind is on: switch 2 for width code
    // 100, switch 1 for codes 0 to 12. With code 5 and only switch 2 on, a line whose ls is not 8
    // takes the modal width, and a text gets code 0.
    use = (wsw && lw == 100) || (psw && lw >= 0 && lw <= 12);
  }
  if (!use) {
    const int32_t gt = C_mgqry_getgt(ptr1), sgt = C_mgqry_getsgt(ptr1);
    const bool lined = ls != 8 && (gt == ELM_LINE || gt == ELM_ARC || gt == ELM_SPLINE || gt == ELM_MULTILINE);
    if (lined || (gt == ELM_COMPOUND && sgt == 4 && LWLS2.mlw == 100)) {
      lw = LWLS2.mlw;
      width = LWLS2.mwidth;
      endc = LWLS2.mendc;
    } else {
      lw = 0;
    }
  }
  if (int32_t st = C_styl2_chgwdth(ptr2, lw, width, endc); st != 0) return st;
  C_mgrpl_chghcolr(ptr2, C_styl2_gtinhert(3) ? C_mgqry_gethcolr(ptr1) : MODAL.mdcolr);
  if (C_styl2_gtinhert(4)) {
    int32_t iret = 0;
    C_ctpst_cpcpyatr(ptr1, ptr2, &iret);
    return iret;
  }
  if (DLM_tin1_check_ttf(ptr1) != 0) DLM_tin1_cpyattr(ptr1, ptr2);
  return 0;
}

int32_t C_inherit_cptrelm(ELMPTR elmptr, ELMPTR newptr) {
  C_mgrpl_setshob(C_mgqry_getshob(elmptr), newptr);
  C_mgrpl_chghend1(newptr, C_mgqry_gethend1(elmptr));
  C_mgrpl_chghend2(newptr, C_mgqry_gethend2(elmptr));
  const int32_t st = C_ctpst_cptrelm_inherit(elmptr, newptr);
  if (st == 0 && C_mgqry_getgt(elmptr) == ELM_COMPOUND && C_mgqry_getsgt(elmptr) == 9)
    C_mgrpl_chghls(newptr, C_mgqry_gethls(elmptr));
  return st;
}

// Builds a whole header record and writes it in one go. Type and subtype come from the new element
// so that they stay as they are; the rest starts from the source and is then overridden by the
// inherit switches, which count only when inherit is set.
int32_t C_inherit_trelem(int32_t inherit, ELMPTR elmptr, ELMPTR newptr) {
  int32_t rec[8];
  rec[HD_TYPE] = C_mgqry_getgt(newptr);
  rec[HD_SUBTYPE] = C_mgqry_getsgt(newptr);
  rec[HD_SHOW] = C_mgqry_getshob(elmptr);
  const bool arw4 = C_mgqry_getgt(elmptr) == ELM_COMPOUND && C_mgqry_getsgt(elmptr) == 4;
  rec[HD_STYLE] = C_mgqry_gethls(elmptr);
  rec[HD_WIDTH] = C_mgqry_gethlw(elmptr);
  rec[HD_END1] = C_mgqry_gethend1(elmptr);
  rec[HD_END2] = C_mgqry_gethend2(elmptr);
  rec[HD_COLOR] = C_mgqry_gethcolr(elmptr);
  if (inherit) {
    if (arw4 && !C_styl2_gtinhert(0)) rec[HD_STYLE] = 0;
    if (!C_styl2_gtinhert(3)) rec[HD_COLOR] = MODAL.mdcolr;
    if (arw4) {
      int32_t lw = 0, idx = 0, endc = 0;
      double width = 0;
      if (C_styl2_gtinhert(2) && rec[HD_WIDTH] == 100) {
        if (C_mgqry_getwdth(elmptr, &lw, &idx, &endc, &width) == 0) (void)C_styl2_chgwdth(newptr, 100, width, endc);
        else (void)C_styl2_chgwdth(newptr, 0, 0.0, 0);
        // Read back because C_mgrpl_replch below writes the record over the header, and a stale
        // code would undo what C_styl2_chgwdth has just set.
        rec[HD_WIDTH] = C_mgqry_gethlw(newptr);
      } else if (C_styl2_gtinhert(1) && rec[HD_WIDTH] == 0) {
        rec[HD_WIDTH] = 0;
      } else if (LWLS2.mlw == 100) {
        (void)C_styl2_chgwdth(newptr, 100, LWLS2.mwidth, LWLS2.mendc);
        rec[HD_WIDTH] = 100;
        rec[HD_END1] = C_mgqry_gethend1(newptr);
        rec[HD_END2] = C_mgqry_gethend2(newptr);
      } else {
        rec[HD_WIDTH] = rec[HD_END1] = rec[HD_END2] = 0;
      }
    }
  } else {
    if (COLR.clmod != 0) rec[HD_COLOR] = C_mgqry_gethcolr(newptr);
    if (arw4) {
      if (int32_t st = C_mgcrt_cpyablk(elmptr, newptr); st != 0) return st;
    }
  }
  C_mgrpl_replch(newptr, rec);
  if (SETAT.nocopyatr) return 0;
  // Without inherit the attributes are copied regardless of switch 4; nocopyatr above has already
  // ruled out both this and the narrower copy below.
  if (!inherit || C_styl2_gtinhert(4)) {
    int32_t iret = 0;
    C_mecrt_cpyatr(elmptr, newptr, &iret);
    return iret;
  }
  if (DLM_tin1_check_ttf(elmptr) != 0) DLM_tin1_cpyattr(elmptr, newptr);
  return 0;
}

// Fills the new set in the source's member order. The position i advances only for members really
// added, so if the second of four yields no copy, the others still go in at 0, 1 and 2.
int32_t C_proc_trelem(TRELXMKS_DATA* data, ELMPTR* newptr) {
  int32_t i = 0;
  for (ELMPTR m : members_of(data->cmpptr)) {
    ELMPTR copy{0, 0};
    int32_t st = 0;
    if (C_mgqry_getgt(m) == ELM_SPLINE && C_mgqry_getsgt(m) == 2) {
      st = C_ofstproc(data->trelm_opt, m, data->pdata.old_axis, data->pdata.new_axis, &copy);
    } else {
      st = C_proc_elmcopy(data->trelm_opt, m, &copy);
    }
    if (st != 0) return st;
    if (copy.hp != 0) {
      ELMPTR one[1] = {copy};
      int32_t err = 0;
      C_merpl_addmem(*newptr, 1, i, one, &err);
      if (err != 0) return err;
      ++i;
    }
  }
  // One set is transformed, after all copies exist, so they are taken from the old geometry. Mode
  // 1 arrives as option 3 with org_fix 0 and moves the source; mode 21 has org_fix 1 and moves the
  // new set.
  C_elmtelem(data, (data->trelm_opt == 1 || data->org_fix) ? *newptr : data->cmpptr);
  return 0;
}

// Options 1 and 3 build a new set, the others transform the compound in place. On a failure after
// the set is made, *newptr already names the partly filled set, which the caller needs in order to
// erase it.
int32_t C_mgrpl_trelxmks(TRELXMKS_DATA* data, ELMPTR* newptr) {
  C_pre_trelm(data);
  const ELMPTR c = data->cmpptr;
  if (data->trelm_opt != 1 && data->trelm_opt != 3) {
    *newptr = c;
    C_elmtelem(data, c);
    return 0;
  }
  int32_t name = 0, err = 0;
  const int32_t kids = static_cast<int32_t>(members_of(c).size());
  // Asks for room for at least one member, even when the source has none.
  C_mecrt_makset(C_mgqry_getgt(c), C_mgqry_getsgt(c), std::max(kids, int32_t(1)), &name, newptr, &err);
  if (err != 0) return VGK_E_FULL;
  const int32_t t = C_mgqry_getgt(c);
  if (t == ELM_DIMENSION || t == ELM_DIMENSION_3016) C_mgrpl_setdimhb(C_mgqry_getdimhb(c), *newptr);
  const int32_t st =
      data->trelm_opt == 1 ? C_inherit_cptrelm(c, *newptr) : C_inherit_trelem(data->inherit, c, *newptr);
  if (st != 0) return st;
  return C_proc_trelem(data, newptr);
}

void C_mgrpl_trelem(int32_t icopy, const double* oldaxs, const double* newaxs, ELMPTR elmptr, ELMPTR* newptr,
                    int32_t* iret) {
  bool set_keep = false;
  // Mode 1021, for example, runs as mode 21 with hidden information kept.
  if (icopy >= 1000 && icopy <= 1999) {
    icopy -= 1000;
    set_keep = true;
  }
  *iret = 1;
  if (!known_mode(icopy) || elmptr.mno != MD.amno || !valid(elmptr)) return;
  ELMPTR par{};
  int32_t ctype[2] = {0, 0};
  C_meqry_cmpchk(elmptr, &par, ctype);
  // A member may not be transformed on its own, apart from its compound. Up to here a refusal
  // leaves *newptr unwritten.
  if (ctype[0] != 0) return;
  // Set only after the last refusal, so the plain returns above need no clean-up; from here on
  // every return must go through end().
  if (set_keep) TRELEM.hide_keep = 1;
  *iret = 0;
  int32_t hd[10] = {}, len = 0;
  C_mgqry_retrvh(elmptr, hd, &len);
  const int32_t gt = hd[HD_TYPE], sgt = hd[HD_SUBTYPE];
  auto end = [&] {
    if (set_keep) TRELEM.hide_keep = 0;
  };
  // Accepted but not moved: the caller gets the element itself back with iret 0.
  if (gt == ELM_SPLINE && sgt == 2) {
    *newptr = elmptr;
    return end();
  }
  const bool moves = copy_moves(icopy);
  POSTPROC_DATA pdata{};
  std::memcpy(pdata.old_axis, oldaxs, sizeof pdata.old_axis);
  std::memcpy(pdata.new_axis, newaxs, sizeof pdata.new_axis);
  // Removes hide information from whichever element has moved: the source in modes 0, 1, 2 and
  // 101, the copy in the modes that move it. Modes 10, 11 and 111 remove none. SYCOM.keep_hideinfo
  // protects the source only, hide_keep both.
  auto drop_hidden = [&](ELMPTR source, ELMPTR copy) {
    if ((icopy == 0 || icopy == 1 || icopy == 2 || icopy == 101) && !TRELEM.hide_keep && !SYCOM.keep_hideinfo)
      C_mgers_delhide(source);
    if (moves && !TRELEM.hide_keep) C_mgers_delhide(copy);
    if (icopy == 21 || icopy == 121) C_trelem_rfpshow(copy);
  };

  if (!is_compound_type(gt)) {
    if (copy_mode(icopy)) {
      int32_t name = 0;
      if (inherit_mode(icopy)) C_mecrt_cpyelsi(elmptr, &name, newptr, iret);
      else C_mecrt_cpyels(elmptr, &name, newptr, iret);
      if (*iret != 0) return end();
      C_trelem_vt2text(*newptr, gt, sgt);
      if (icopy == 1 || icopy == 101) C_trelem_rfpshow(*newptr);
    } else {
      *newptr = elmptr;
    }
    const ELMPTR target = moves ? *newptr : elmptr;
    int32_t unused = 0;
    // Mode 0 makes this call on both sides of the transform; modes 2, 10, 31 and 131 make it on
    // neither.
    if (icopy == 0) C_meoper_trssho(0, icopy, target, &unused);
    C_merpl_telems(oldaxs, newaxs, target);
    if (icopy != 2 && icopy != 10 && icopy != 31 && icopy != 131)
      C_meoper_trssho(copy_mode(icopy) ? 1 : 0, icopy, target, &unused);
    POSTPROC_RECORD rec{*newptr, pdata};
    C_mgrpl_trelmutl_postproc(&rec);
    drop_hidden(elmptr, *newptr);
    return end();
  }

  // Compounds.
  if (copy_mode(icopy) && GPCOM.repeat == 1 && GPCOM.dmvl_fix == 1 && GPRPT.dm_mov == 0) {
    int32_t elems = 0, words = 0;
    // If the size cannot be found, room for 300 elements and 1000 words is required instead. The
    // check comes before anything is created, so a full model leaves nothing to erase.
    if (C_meqry_ckcmpsiz(elmptr, &elems, &words) != 0) {
      elems = 300;
      words = 1000;
    }
    C_mgqry_mfulck(elems, words, iret);
    if (*iret != 0) {
      *iret = VGK_E_FULL;
      return end();
    }
  }
  TRELXMKS_DATA data{};
  data.cmpptr = elmptr;
  // Option 1 is not used from here; it belongs to other callers of C_mgrpl_trelxmks.
  data.trelm_opt = copy_mode(icopy) ? 3 : 2;
  data.inherit = inherit_mode(icopy) ? 1 : 0;
  data.org_fix = moves ? 1 : 0;
  data.pdata = pdata;
  *newptr = ELMPTR{0, 0};
  *iret = C_mgrpl_trelxmks(&data, newptr);
  if (*iret == 0) {
    // When the source is the one that moved, an arrow or delta compound is repaired there and not
    // on the copy left behind.
    const bool arw = data.arw || data.delta;
    POSTPROC_RECORD rec{(!moves && arw) ? elmptr : *newptr, data.pdata};
    C_mgrpl_trelmutl_postproc(&rec);
    // Skipped for a moved copy of an arrow or delta compound, which therefore keeps its hide
    // information.
    if (!moves || !arw) drop_hidden(elmptr, *newptr);
  } else if (*iret == VGK_E_FULL && newptr->hp != 0 && valid(*newptr)) {
    (void)C_meers_setutl(*newptr, 4);
  }
  end();
}
