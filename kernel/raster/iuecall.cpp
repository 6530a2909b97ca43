// Coordinate, view, delete, colour and width calls of the access interface.
// Each named call has a VG_bu and a VG_u1 entry running one worker; the BU
// flag tells which one runs (for traces and for element counting). Every
// worker first checks that the interface is initialised (2) and makes the
// model current.
//
// Reads and writes the model's current view, detail and component, its
// colour table and width table, and the elements named by the callers.
#include "cptxt.h"
#include "raster.h"
#include "raster_int.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "merpl.h"
#include "ovut2.h"
#include "nls_code.h"
#include "placeholders.h"
#include "parts.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Set and put back by named(), so it holds only for the run of one worker; count_elements reads it
// to decide whether parts count.
int32_t g_bu = 0;             // 1 while a VG_bu entry runs
// Slot m - 1 belongs to model m, so the model number must lie between 1 and 1000. IUE_u1cds fills
// a slot with option 3, zeroes it with option 4 and reads it with option 5; a header pointer of 0
// means that no component is set.
ELMPTR g_component[1000] = {};  // current component per model

// True for a member of a compound (dimension or label group).
bool in_compound(ELMPTR e) {
  // The parent starts as the element itself, so an element for which the check leaves it alone, or
  // sets it to 0, counts as standing alone.
  ELMPTR par = e;
  int32_t types[2] = {};
  C_meqry_cmpchk(e, &par, types);
  return par.hp != 0 && par.hp != e.hp;
}

bool valid(ELMPTR p) {
  // The error starts at 1, so a pointer passes only when the check itself clears it.
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0;
}

// The named entry pattern: traces, the worker, the error reports (value
// arrays of five words, unused ones 0).
template <class Worker, class Report>
int32_t named(const char* name, bool bu, Worker work, Report report) {
  // The name is copied as exactly six characters into the line patterns, so shorter names must
  // come padded with blanks, as in "BUCDS ".
  char entering[60], ending[60];
  iue_named_line(0, name, entering);
  iue_named_line(1, name, ending);
  // While the trace is open the trace mode is 0, so entries called by the worker write nothing;
  // iue_trace_end sets it back to 1. Every path below must therefore reach that call.
  const bool t = iue_trace_begin(entering);
  // The old flag is kept and put back after the worker, so one named entry running inside another
  // does not change how the outer one counts.
  const int32_t saved = g_bu;
  g_bu = bu ? 1 : 0;
  int32_t st = work();
  g_bu = saved;
  // An uninitialised interface gets its own message without values, and the caller's report is
  // skipped, so this status reaches the caller unchanged.
  if (st == IUE_NOT_INIT) {
    IUE_error(11, nullptr);
  } else {
    // The report writes the message for a failure and may swap the worker's internal status for
    // the one the caller is to see; the trace below shows the swapped value.
    st = report(st);
  }
  if (t) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(t, ending);
  return int16_t(st);
}

// The axis of view `ivunum` (1000: view 0); identity while a detail is current.
bool view_axis(int32_t ivunum, double* axis) {
  // The identity is copied out first, so with a current detail the function succeeds without
  // looking up the view number at all.
  static const double identity[5] = {0, 0, 1, 0, 1};
  std::memcpy(axis, identity, sizeof identity);
  if (MODEL.mcurd != 0) return true;
  ELMPTR v{};
  char name[2];
  if (IUE_check_view(ivunum == 1000 ? 0 : ivunum, &v, name) != 0) return false;
  C_meqry_getcax(v, axis);
  return true;
}

// The position in the table is the line width code 0 to 12. Each name is four characters filled
// with blanks, because names are compared and copied as four bytes without an end mark.
const char* const kPenNames[13] = {"NP  ", "4X  ", "3X  ", "00  ", "0   ", "1   ", "2   ",
                                   "2+  ", "3   ", "3+  ", "4   ", "6   ", "7   "};

// Gives the number of entries and, through a, where the table starts; -1 when there is no table.
// An entry takes three words, so a length of 8 gives 8 / 3 = 2 entries, and no more than 239 are
// ever reported.
int32_t width_entries(int32_t* a) {
  ELMPTR e{};
  int32_t plen = 0;
  if (C_meqry_qrywtbl(&e, a, &plen) != 0) return -1;
  return std::min(plen / 3, int32_t(239));
}

}  // namespace

extern "C" {

// ---- coordinates -----------------------------------------------------------------------

int32_t IUE_u1tr2d(int32_t iopt, int32_t modno, int32_t ivunum, const double* in, double* out) {
  // Tested before the model is changed or an argument is read, so an uninitialised interface
  // leaves the caller's data and the current model untouched.
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  // Statuses above 10 are internal: tr2d takes 10 off and passes the rest as the fourth message
  // value, so 11 is reported as 1 and 14 as 4.
  if (iopt < 1 || iopt > 4) return 11;
  if (IUE_change_model(modno) != 0) return 12;
  if (IUE_chkdvl(in[0]) != 0 || IUE_chkdvl(in[1]) != 0) return IUE_BAD_ARG;
  double axis[5];
  if (!view_axis(ivunum, axis)) return 14;
  // The work is done on a copy and out is written only at the end, so in and out may be the same
  // array and a failed call leaves out unchanged.
  double r[2] = {in[0], in[1]};
  // The options form two pairs: 1 and 2 use the point routine, 3 and 4 the vector routine, and the
  // odd one of each pair runs in direction 2. Option 3, for example, gives direction 2 with
  // C_geom_t2dvc.
  const int32_t dir = (iopt == 1 || iopt == 3) ? 2 : 1;  // drawing to view: model to local
  if (iopt <= 2) C_geom_t2dpt(dir, axis, r, r);
  else C_geom_t2dvc(dir, axis, r, r);
  out[0] = r[0];
  out[1] = r[1];
  return IUE_OK;
}

static int32_t tr2d(const char* name, bool bu, int32_t iopt, int32_t modno, int32_t ivunum, const double* in,
                    double* out) {
  return named(
      name, bu, [&] { return IUE_u1tr2d(iopt, modno, ivunum, in, out); },
      [&](int32_t st) {
        // Only statuses above 10 are turned into a message and the general bad-argument status;
        // lower ones go back as they are.
        if (st > 10) {
          const int32_t v[5] = {iopt, modno, ivunum, st - 10, 0};
          IUE_error(50, v);
          return int32_t(IUE_BAD_ARG);
        }
        return st;
      });
}

// The last parameter is accepted for the call's form and ignored.
int32_t VG_butr2d(int32_t iopt, int32_t modno, int32_t ivunum, const double* in, double* out, int32_t) {
  return tr2d("BUTR2D", true, iopt, modno, ivunum, in, out);
}
int32_t VG_u1tr2d(int32_t iopt, int32_t modno, int32_t ivunum, const double* in, double* out, int32_t) {
  return tr2d("U1TR2D", false, iopt, modno, ivunum, in, out);
}

// ---- views, details and components --------------------------------------------------------

// For a model whose parent differs, a detail asked for by number must be
// the detail current in the parent.
static bool parent_detail_matches(int32_t modno, int32_t m, int32_t number) {
  int32_t kind = 0;
  const int32_t parent = C_mltmi_miqatr(m, 2);
  // IUE_qmodno sets kind to 2 only when the model has a parent other than itself. Models without
  // one pass here unchecked, since there is no parent detail to compare with.
  if (IUE_qmodno(modno, &kind, nullptr) != m || kind != 2 || parent == m) return true;
  bool match = false;
  // The parent is made current first because MODEL describes the current model: mcurd is then the
  // parent's detail, not that of m. The order of the conditions matters.
  if (parent > 0 && C_mltmi_micrnt(parent) == 0 && MODEL.mcurd != 0) {
    int32_t k = number, err = 1;
    ELMPTR d{};
    C_meqry_dcheck(&k, &d, &err);
    match = err == 0 && d.hp == MODEL.mcurd;
  }
  // Model m is made current again whether the details matched or not, as the caller goes on
  // working in it.
  C_mltmi_micrnt(m);
  return match;
}

// Elements of the current view or detail: entered through VG_u1cds, parts
// and elements inside part holders are left out.
static int32_t count_elements() {
  // A current detail takes precedence over the current view as the owner to count for.
  const int32_t owner = MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
  int32_t n = 0;
  // Element headers lie 12 words apart starting at 1, so the pointers tried are 1, 13, 25 and so
  // on below munint.
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12) {
    const ELMPTR e{MD.cmno, hp};
    // Headers without data, elements owned by another view or detail and erased elements are
    // passed over.
    if (C_mgqry_getdtptr(e) == 0 || C_mgqry_getvwptr(e) != owner || C_mgqry_getersb(e)) continue;
    if (!g_bu && C_mgqry_getgt(e) == ELM_PART) continue;
    ++n;
  }
  return n;
}

// ivudet carries several kinds of value. For options 1 and 2 a negative number is a detail, 0 and
// up a view position, and 1000 is view 0 with the traversal flag on; for options 3 and 5 it is the
// header pointer of a component. Option 1 sets and option 2 asks for the current view or detail, 4
// clears the component.
int32_t IUE_u1cds(int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet, int32_t* numelm) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  if (iopt < 1 || iopt > 5) return 11;
  if (IUE_change_model(modno) != 0) return 12;
  // numopt matters only to options 1 and 2, the two that can reach the element count; the others
  // accept any value.
  if ((iopt == 1 || iopt == 2) && numopt != 1 && numopt != 2) return 13;
  const int32_t m = MD.cmno;
  switch (iopt) {
    case 1: {
      const int32_t num = *ivudet;
      // Status 303 is the one value above 10 that cds hands back as it is and without a message.
      if (num < 0 && !parent_detail_matches(modno, m, -num)) return 303;
      // Noted before the switch, because activating a view or detail may itself enter or leave
      // parts mode; the colours are set when the mode was on before or is on after.
      const bool was_parts_mode = C_parts_ckpartmd(1, m) != 0;
      if (num < 0) {
        int32_t dn = -num, err = 1;
        ELMPTR d{};
        C_meqry_dcheck(&dn, &d, &err);
        if (err != 0) return IUE_PROTECTED;
        (void)C_mgoper_activdp(1, d);  // in parts mode the current part follows the detail
      } else {
        // The flag remembers that view 0 was asked for as 1000, so that option 2 can answer 1000
        // again; any other view number turns it off.
        int32_t travs = num == 1000 ? 1 : 0;
        (void)IUE_viewtrvs(2, &travs);
        ELMPTR v{};
        char name[2];
        if (IUE_check_view(num == 1000 ? 0 : num, &v, name) != 0) return IUE_PROTECTED;
        // A current detail is left before the view is activated, since mcurd takes precedence over
        // the view wherever the current owner is worked out.
        if (MODEL.mcurd != 0) (void)C_mgoper_activd(0, ELMPTR{m, MODEL.mcurd});
        C_mgoper_activvp(v);  // the view's axis, or its active part in part-model mode
      }
      // The part holders take the colours of part-model mode.
      if (was_parts_mode || C_parts_ckpartmd(1, m) != 0) (void)C_parts_setphcol();
      break;
    }
    case 2: {
      // The model keeps a pointer to its current detail, not a number, so the number is found by
      // trying 1 to dmax until the pointers agree. A match at the third detail is returned as -3.
      if (MODEL.mcurd != 0) {
        int32_t vnum = 0, dmax = 0, iret = 0;
        C_meqry_getvdn(&vnum, &dmax, &iret);
        int32_t found = 0;
        for (int32_t dn = 1; dn <= dmax && found == 0; ++dn) {
          int32_t k = dn, err = 1;
          ELMPTR d{};
          C_meqry_dcheck(&k, &d, &err);
          if (err == 0 && d.hp == MODEL.mcurd) found = dn;
        }
        if (found == 0) return IUE_PROTECTED;
        *ivudet = -found;
      } else {
        // The position is counted from the first view until IUE_check_view fails at the end of the
        // ring. The limit keeps positions below 1000, the number reserved for view 0 with
        // traversal.
        int32_t pos = -1;
        for (int32_t k = 0; k < 1000 && pos < 0; ++k) {
          ELMPTR v{};
          char name[2];
          if (IUE_check_view(k, &v, name) != 0) break;
          if (v.hp == MODEL.mcurv) pos = k;
        }
        if (pos < 0) return IUE_PROTECTED;
        int32_t travs = 0;
        (void)IUE_viewtrvs(1, &travs);
        *ivudet = pos == 0 && travs ? 1000 : pos;
      }
      break;
    }
    case 3: {
      // An invalid pointer leaves the type at 0 and is refused with 5 like an element of the wrong
      // type; only dimensions and compounds can be components.
      const ELMPTR c{m, *ivudet};
      const int32_t t = valid(c) ? C_mgqry_getgt(c) : 0;
      if (t != ELM_DIMENSION && t != ELM_DIMENSION_3016 && t != ELM_COMPOUND) return 5;
      g_component[m - 1] = c;
      return IUE_OK;
    }
    case 4: g_component[m - 1] = ELMPTR{0, 0}; return IUE_OK;
    // Answers 0 when no component was set or option 4 cleared it.
    case 5: *ivudet = g_component[m - 1].hp; return IUE_OK;
  }
  // Only options 1 and 2 get here; the component options have returned above.
  if (numopt == 2 && numelm) *numelm = count_elements();
  return IUE_OK;
}

static int32_t cds(const char* name, bool bu, int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet,
                   int32_t* numelm) {
  // The number asked for is kept before the worker runs, because option 2 overwrites ivudet and
  // the messages must show what the caller passed.
  const int32_t asked = ivudet ? *ivudet : 0;
  return named(
      name, bu, [&] { return IUE_u1cds(iopt, modno, numopt, ivudet, numelm); },
      [&](int32_t st) {
        if (st == IUE_PROTECTED) {
          const int32_t v[5] = {modno, asked, 0, 0, 0};
          IUE_error(754, v);
        } else if (st > 10 && st != 303) {
          const int32_t v[5] = {iopt, modno, numopt, asked, st - 10};
          IUE_error(25, v);
          return int32_t(IUE_BAD_ARG);
        }
        return st;
      });
}

int32_t VG_bucds(int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet, int32_t* numelm, int32_t) {
  return cds("BUCDS ", true, iopt, modno, numopt, ivudet, numelm);
}
int32_t VG_u1cds(int32_t iopt, int32_t modno, int32_t numopt, int32_t* ivudet, int32_t* numelm, int32_t) {
  return cds("U1CDS ", false, iopt, modno, numopt, ivudet, numelm);
}

// ---- delete -------------------------------------------------------------------------------

int32_t IUE_u1del(int32_t iopt, int32_t modno, const int32_t* mptrar) {
  // mptrar[0] is the element to delete. mptrar[1] is read only when that element is an attribute,
  // and names the element carrying it, so other callers need supply just one word.
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  if (iopt != 1 && iopt != 11) return 11;
  if (IUE_change_model(modno) != 0) return 12;
  const ELMPTR e{MD.cmno, mptrar[0]};
  if (!valid(e)) return 13;
  // Checked before the type is looked at, so the protection of part holders applies to every kind
  // of element, attributes included.
  if (IUE_check_mod_elm(e) != 0) return IUE_PROTECTED;
  const int32_t type = C_mgqry_getgt(e);
  if (type == ELM_ELEMENT_LIST) {
    // An attribute: its link with the element that carries it goes.
    const ELMPTR carrier{MD.cmno, mptrar[1]};
    // Status 14 stands for trouble with the carrier; del uses it to name mptrar[1] instead of
    // mptrar[0] in the message.
    if (!valid(carrier)) return 14;
    const int32_t n = C_meqry_attcnt(carrier);
    bool found = false;
    // The attribute must really be attached to the named carrier: its attributes are walked until
    // one has the same header pointer, and without a match nothing is deleted.
    for (int32_t k = 0; k < n && !found; ++k) {
      ELMPTR a{};
      C_meqry_getatt(carrier, 1, k, &a);
      found = a.hp == e.hp;
    }
    if (!found) return 14;
    int32_t iret = 0;
    C_mgers_delatt(e, carrier, &iret);
    return iret == 0 ? IUE_OK : 14;
  }
  if (C_pdu_pdelm(e, 1, 1, 1) != 0) return IUE_PROTECTED;
  int32_t status = 0;
  (void)C_mgqry_getstats(e, &status);
  // Bit 2 of the status word, value 4, blocks the deletion: a status of 5 is refused, a status of
  // 3 goes on. User sets are exempt and go through their own branch below.
  if (((status >> 2) & 1) && type != ELM_USER_SET) return IUE_PROTECTED;
  // An axis with subtype 0 cannot be deleted through this call.
  if (type == ELM_AXIS && C_mgqry_getsgt(e) == 0) return IUE_PROTECTED;
  int32_t err = 0;
  if (type == ELM_USER_SET) {
    // A set goes with its set data.
    int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
    // The set is queried first because C_meers_delset needs the number of its children, which must
    // be known before the set is taken apart. Only the final erase decides the status.
    C_meqry_qryset(e, &isaset, &kids, &parents, &dtalen);
    C_meers_setdel(e);
    C_meers_delset(e, kids);
    C_mgers_erasee(e, &err);
    return err == 0 ? IUE_OK : IUE_PROTECTED;
  }
  // Plot definitions: every plot access goes.
  if (type == ELM_PLOT) return C_fkpl1_pltacc_delplt_all() == 0 ? IUE_OK : IUE_PROTECTED;
  // Dimensions and compounds are given up through the set utility, its
  // option 7 first (this system has no display).
  if (type == ELM_DIMENSION || type == ELM_DIMENSION_3016 || type == ELM_COMPOUND ||
      (type >= 9000 && type <= 9500)) {
    (void)C_meers_setutl(e, 7);
    // The result of option 7 is ignored; option 4 alone decides whether the deletion succeeded.
    return C_meers_setutl(e, 4) == 0 ? IUE_OK : IUE_PROTECTED;
  }
  // Tested only here because sets, plots, dimensions and compounds have returned above; what
  // remains are single elements, which may not be pulled out of their group.
  if (in_compound(e)) return IUE_PROTECTED;  // a member of a compound
  // In parts mode the active part and the parts around it stay.
  if (type == ELM_PART && C_parts_ckpartmd(1, MD.cmno) != 0 && IUE_check_active_parent(e) != 0)
    return IUE_PROTECTED;
  C_mgers_erasee(e, &err);
  if (err != 0) return IUE_PROTECTED;
  // The overlay data is initialised again only once its table has really been erased.
  if (type == ELM_OVERLAY_TABLE) C_ovut2_ovinitia();
  return IUE_OK;
}

// 1: number to pointer (a negative number is a detail); 2: pointer to
// number (a view's position, minus a detail's number).
int32_t IUE_vdnum(int32_t iopt, int32_t* vdnum, ELMPTR* vdptr) {
  // Option 1 looks in the model that is current, so the caller must have made the right one
  // current; option 2 does so itself from the pointer's model number. Returns 0 when found, 1 for
  // an unknown number, 2 for an unknown pointer or model, and 3 for an unknown option or an
  // element that is neither view nor detail.
  if (iopt == 1) {
    if (*vdnum < 0) {
      int32_t dn = -*vdnum, err = 1;
      C_meqry_dcheck(&dn, vdptr, &err);
      return err == 0 ? 0 : 1;
    }
    char name[2];
    return IUE_check_view(*vdnum, vdptr, name) == 0 ? 0 : 1;
  }
  if (iopt != 2) return 3;
  if (C_mltmi_micrnt(vdptr->mno) != 0) return 2;
  const int32_t type = valid(*vdptr) ? C_mgqry_getgt(*vdptr) : 0;
  if (type == ELM_VIEW) {
    // The same counting from the first view as in IUE_u1cds, so the numbers of both calls agree.
    for (int32_t k = 0; k < 1000; ++k) {
      ELMPTR v{};
      char name[2];
      if (IUE_check_view(k, &v, name) != 0) return 2;
      if (v.hp == vdptr->hp) {
        *vdnum = k;
        return 0;
      }
    }
    return 2;
  }
  if (type == ELM_DETAIL) {
    int32_t vnum = 0, dmax = 0, iret = 0;
    C_meqry_getvdn(&vnum, &dmax, &iret);
    for (int32_t dn = 1; dn <= dmax; ++dn) {
      // The number is passed by address, so a copy protects the loop counter.
      int32_t k = dn, err = 1;
      ELMPTR d{};
      C_meqry_dcheck(&k, &d, &err);
      if (err == 0 && d.hp == vdptr->hp) {
        *vdnum = -dn;
        return 0;
      }
    }
    return 2;
  }
  return 3;
}

static int32_t del(const char* name, bool bu, int32_t iopt, int32_t modno, const int32_t* mptrar) {
  return named(
      name, bu, [&] { return IUE_u1del(iopt, modno, mptrar); },
      [&](int32_t st) {
        if (st == IUE_PROTECTED) {
          const int32_t v[5] = {modno, mptrar[0], 0, 0, 0};
          IUE_error(726, v);
        } else if (st > 10) {
          // The third value is the pointer at fault: the carrier for status 14, the element itself
          // for the rest.
          const int32_t v[5] = {iopt, modno, st == 14 ? mptrar[1] : mptrar[0], 13, 0};
          IUE_error(40, v);
          return int32_t(IUE_BAD_ARG);
        }
        return st;
      });
}

int32_t VG_budel(int32_t iopt, int32_t modno, const int32_t* mptrar) { return del("BUDEL ", true, iopt, modno, mptrar); }
int32_t VG_u1del(int32_t iopt, int32_t modno, const int32_t* mptrar) { return del("U1DEL ", false, iopt, modno, mptrar); }

// ---- colours --------------------------------------------------------------------------------

// Palette numbers 1 to 120 are entries 0 to 119; -1, -2, -3 the special
// entries 120, 121, 124; -1 for any other.
int32_t IUE_is_palette_no(int32_t no) {
  if (no >= 1 && no <= 120) return no - 1;
  if (no == -1) return 120;
  if (no == -2) return 121;
  if (no == -3) return 124;
  return -1;
}

// Answers 0 for a type whose colour may be changed and 8, the status the caller hands on, for any
// other.
int32_t IUE_check_excolor(int32_t type) {
  return (type >= 0 && type <= ELM_INSTANCE_2004) || type == ELM_RASTER || type == ELM_PICTURE_2006 || type == ELM_HATCH ||
                 (type >= ELM_DIMENSION && type <= ELM_COMPOUND) || (type >= 9000 && type <= 9500)
             ? 0
             : 8;
}

int32_t IUE_change_element_color(ELMPTR ptr, int32_t colour) {
  if (!valid(ptr)) return IUE_PROTECTED;
  const int32_t type = C_mgqry_getgt(ptr);
  if (IUE_check_excolor(type) != 0) return 8;
  if (in_compound(ptr)) return 8;
  // Only the low byte of payload word 18 counts: 0x0102 has low byte 2 and is refused, 0x0200 has
  // low byte 0 and passes.
  if (type == ELM_RASTER && (uint32_t(vgk_payload(ptr.hp, 18)) & 0xFF) > 1) return 8;
  C_mgrpl_chghcolr(ptr, colour);
  return IUE_OK;
}

// Scales 0 to 255 to 0 to 100; adding 0.5 before the cut rounds to the nearest. 51 gives 20.5, cut
// to 20, and 255 gives 100.
static int32_t to_percent(int32_t v) { return int32_t(v * 0.39215686274509803 + 0.5); }

// The layout of array depends on klass. Class 1 has the colour in array[0] and the element's
// header pointer in array[1]; class 2 the palette number in array[0] and three percentages behind
// it; class 7 the array's length in array[0] and groups of four words behind it. Option 1 reads, 2
// sets, and 3, for class 1 only, resets to colour 0.
int32_t IUE_excolr(int32_t iopt, int32_t modno, int32_t klass, int32_t* icoln, int32_t* array, int32_t* ierrlc) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  if (iopt < 1 || iopt > 3) return IUE_BAD_ARG;
  if (IUE_change_model(modno) != 0) return IUE_BAD_ARG;
  const int32_t m = MD.cmno;
  if (klass != 1 && klass != 2 && klass != 7) return IUE_BAD_ARG;
  if (iopt == 3 && klass != 1) return IUE_BAD_ARG;
  if (klass == 1) {
    const ELMPTR e{m, array[1]};
    if (!valid(e)) return IUE_PROTECTED;
    if (iopt == 1) {
      array[0] = C_mgqry_gethcolr(e);
      return IUE_OK;
    }
    const int32_t colour = iopt == 2 ? array[0] : 0;
    if (colour < 0 || colour > 120) return IUE_PROTECTED;
    const int32_t st = IUE_change_element_color(e, colour);
    // The caller's colour is zeroed only when the reset succeeded.
    if (st == IUE_OK && iopt == 3) array[0] = 0;
    // After a successful change the element's hidden-line data is dropped as well; the status
    // passes through unchanged.
    return IUE_change_elm_parts(st, e);
  }
  // Must come before the colour map is queried or set, as both remaining classes work on the map
  // of this model.
  if (CLM_mltcl_GetModelColor(m) < 0) return IUE_PROTECTED;
  if (klass == 2) {
    const int32_t entry = IUE_is_palette_no(array[0]);
    if (entry < 0) return IUE_PROTECTED;
    int32_t rgb[3] = {};
    if (iopt == 1) {
      if (CLM_mltcl_QueryColorMap(entry, rgb) < 0) return IUE_PROTECTED;
      for (int k = 0; k < 3; ++k) array[1 + k] = to_percent(rgb[k]);
      return IUE_OK;
    }
    // All three parts are checked and converted before the map is touched, so a bad percentage
    // changes nothing. 20 becomes 51.5, cut to 51, which to_percent turns back into 20.
    for (int k = 0; k < 3; ++k) {
      if (array[1 + k] < 0 || array[1 + k] > 100) return IUE_PROTECTED;
      rgb[k] = int32_t(array[1 + k] * 2.55 + 0.5);
    }
    // The changed map entry is put back into the model straight away; a failure of either step
    // gives the same status.
    if (CLM_mltcl_SetColorMap(entry, rgb) < 0 || CLM_mltcl_PutModelColor(m) < 0) return IUE_PROTECTED;
    return IUE_OK;
  }
  // Class 7: entries 0 to 119 in groups of four as far as the array's
  // length (its first 16 bits) allows, the special entries into ierrlc.
  if (iopt != 1) return IUE_BAD_ARG;
  const int32_t len = array[0] & 0xFFFF;
  // A group is written only if its last word lies inside the array. With a length of 9, group 0
  // ends at word 4 and group 1 at word 8, while group 2 would end at 12 and is left out.
  for (int32_t i = 0; i < 120 && 1 + 4 * i + 3 < len; ++i) {
    int32_t rgb[3] = {};
    (void)CLM_mltcl_QueryColorMap(i, rgb);
    for (int k = 0; k < 3; ++k) array[1 + 4 * i + k] = to_percent(rgb[k]);
    array[1 + 4 * i + 3] = 0;
  }
  if (ierrlc) {
    // The caller's ierrlc must hold twelve words: three percentages and a 0 for each special
    // entry, in this order.
    const int32_t specials[3] = {124, 121, 120};  // -3, -2, -1
    for (int i = 0; i < 3; ++i) {
      int32_t rgb[3] = {};
      (void)CLM_mltcl_QueryColorMap(specials[i], rgb);
      for (int k = 0; k < 3; ++k) ierrlc[4 * i + k] = to_percent(rgb[k]);
      ierrlc[4 * i + 3] = 0;
    }
  }
  *icoln = 120;
  return IUE_OK;
}

// Runs without named(): it has its own trace texts, writes no error messages and leaves the BU
// flag alone, so callers see the worker's statuses directly.
int32_t VG_excolr(int32_t iopt, int32_t modno, int32_t klass, int32_t* icoln, int32_t* array, int32_t* ierrlc) {
  const bool t = iue_trace_begin("Entering EXCOLR \n");
  if (t) IUE_lp("                       KLASS  = %ld\n", klass);
  const int32_t st = IUE_excolr(iopt, modno, klass, icoln, array, ierrlc);
  if (t) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(t, "Ending   EXCOLR \n\n");
  return int16_t(st);
}

// ---- widths -----------------------------------------------------------------------------

// A text's own line width, the fifth value of its parameter record: 1 reads
// it (0: 11), 2 sets it (at least 0.001), 3 resets it to 0 (already 0: 1).
static int32_t text_width(int32_t iopt, ELMPTR e, int32_t* iwthar) {
  int32_t type[64] = {}, prm[14] = {}, nchar = 0, iret = 0;
  double geo[64] = {};
  // Static, so each call overwrites the text of the one before; it has to last only until
  // C_merpl_puttxt has stored the text again.
  static char text[8192];
  C_cptxt_brktxt(0, e, type, geo, prm, &nchar, text, &iret);
  if (iret != 0 || nchar < 0 || nchar > int32_t(sizeof text)) return 5;
  float lw = 0;
  // The record is made of integer words, so the bits of the float are copied, not its value
  // converted.
  std::memcpy(&lw, &prm[4], 4);
  if (iopt == 1) {
    std::memcpy(&iwthar[0], &lw, 4);
    return lw == 0 ? 11 : IUE_OK;
  }
  // Stays 0 for option 3, so the reset runs through the same store as a new width.
  float want = 0;
  if (iopt == 2) {
    std::memcpy(&want, &iwthar[0], 4);
    if (IUE_chknvl(want) != 0 || want < 0.001f) return IUE_BAD_ARG;
  } else if (lw == 0) {
    return 1;
  }
  // Only this word of the record changes; the rest of the text goes back just as it was taken
  // apart above.
  std::memcpy(&prm[4], &want, 4);
  ELMPTR t = e;
  C_merpl_puttxt(2, geo, prm, nchar, text, &t, &iret);
  return iret == 100 ? 6 : iret != 0 ? 5 : IUE_change_elm_parts(IUE_OK, e);
}

const char* IUE_width_name(int32_t index) { return index >= 0 && index <= 12 ? kPenNames[index] : "    "; }

// An unknown name gives 1, the same as "4X  ", so a caller that must tell them apart has to
// compare the name again, as IUE_u1wdth does.
int32_t IUE_width_index(const char* name) {
  for (int32_t i = 0; i < 13; ++i)
    if (std::strncmp(name, kPenNames[i], 4) == 0) return i;
  return 1;
}

// Options 1 to 3 read, set and reset the width of one element; 4 to 6 list, add to and change the
// model's width table. For elements other than texts, iwthar[0] holds the bits of a float width,
// iwthar[1] the end code from 1 and iwthar[2] the four characters of a pen name.
int32_t IUE_u1wdth(int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln, int32_t* iwthar) {
  if (IUE.init_flag == 0) return IUE_NOT_INIT;
  if (iopt < 1 || iopt > 6) return IUE_BAD_ARG;
  if (IUE_change_model(modno) != 0) return IUE_BAD_ARG;
  float wf[2];
  if (iopt >= 1 && iopt <= 3) {
    const ELMPTR e{MD.cmno, mptr};
    if (!valid(e)) return 5;
    const int32_t type = C_mgqry_getgt(e);
    // Among compounds only those of subtype 4 have a width that can be handled here.
    const bool ok_type = type == ELM_LINE || type == ELM_ARC || type == ELM_SPLINE || type == ELM_MULTILINE ||
                         type == ELM_TEXT || (type == ELM_COMPOUND && C_mgqry_getsgt(e) == 4);
    if (!ok_type || in_compound(e)) return 5;
    // Reading is allowed on protected elements; only setting and resetting need the right to
    // change them.
    if (iopt != 1 && IUE_check_mod_elm(e) != 0) return 5;
    if (type == ELM_TEXT) return text_width(iopt, e, iwthar);
    int32_t lw = 0, idx = 0, endc = 0;
    double width = 0;
    (void)C_mgqry_getwdth(e, &lw, &idx, &endc, &width);
    if (iopt == 1) {
      char name[4];
      std::memcpy(name, IUE_width_name(lw), 4);
      // The status tells three cases apart: 11 with width -1 when the element has none, 3 with
      // width 0 and a pen name for codes 1 to 12, and IUE_OK with the real width and end code for
      // anything else.
      if (lw == 0) {
        wf[0] = -1.0f;
        std::memcpy(&iwthar[0], wf, 4);
        return 11;
      }
      std::memcpy(&iwthar[2], name, 4);
      if (lw >= 1 && lw <= 12) {
        wf[0] = 0.0f;
        std::memcpy(&iwthar[0], wf, 4);
        iwthar[1] = 0;
        return 3;
      }
      wf[0] = float(width);
      std::memcpy(&iwthar[0], wf, 4);
      iwthar[1] = endc + 1;
      return IUE_OK;
    }
    int32_t new_lw = 0, new_endc = 0;
    double new_w = 0;
    if (iopt == 2) {
      std::memcpy(wf, &iwthar[0], 4);
      // Infinite, NaN and subnormal values fail the first test. Zero is let through because it
      // means that the pen name is to be used.
      if (IUE_chknvl(wf[0]) != 0 || (wf[0] != 0 && (wf[0] < 0.001f || wf[0] > 999.0f))) return IUE_BAD_ARG;
      // The caller counts end codes 1 to 3, the element stores 0 to 2; reading adds the 1 back.
      if (iwthar[1] - 1 < 0 || iwthar[1] - 1 > 2) return IUE_BAD_ARG;
      new_endc = iwthar[1] - 1;
      // A width of its own is stored under code 100, outside the pen codes 0 to 12, so that
      // reading it back gives the number and not a name.
      if (wf[0] != 0) {
        new_lw = 100;
        new_w = wf[0];
      } else {
        char name[5] = {};
        std::memcpy(name, &iwthar[2], 4);
        new_lw = IUE_width_index(name);
        // Needed because IUE_width_index answers 1 for an unknown name: without it a misspelt pen
        // would silently become "4X  ".
        if (std::strncmp(name, kPenNames[new_lw], 4) != 0) return IUE_PROTECTED;
        // Compounds take a width by number only, never by pen name.
        if (type == ELM_COMPOUND) return 5;
      }
      const int32_t style = C_mgqry_gethls(e);
      if (style == 7 || style == 8) return 5;
    } else if (lw == 0) {
      // Resetting an element without a width changes nothing and says so with 1; otherwise the
      // zeros set above are stored.
      return 1;
    }
    // The results 100, 1 and 9 are turned into 6, 7 and 5; the rest pass on, and the hidden-line
    // data goes when the change succeeded.
    const int32_t st = C_styl2_chgwdth(e, new_lw, new_w, new_endc);
    if (st == 100) return 6;
    if (st == 1) return 7;
    if (st == 9) return 5;
    return IUE_change_elm_parts(st, e);
  }
  int32_t a = 0;
  const int32_t n = width_entries(&a);
  if (iopt == 4) {
    if (n < 0) {
      *iwthln = 0;
      return 1;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
      // Entries start two words into the table and hold their width one word further on, so entry
      // 2 is read at a + 2 + 6 + 1 = a + 9. Entries with width 0 are skipped, which is why k can
      // end below n; iwthar needs room for up to 239 values.
      const float w = float(vgk_d8(int64_t(a) + 2 + 3 * i + 1));
      if (w == 0) continue;
      std::memcpy(&iwthar[k++], &w, 4);
    }
    *iwthln = k;
    return IUE_OK;
  }
  // Two words are read for option 5 as well, although it uses only the first, so the caller's
  // array must always hold two.
  std::memcpy(wf, iwthar, sizeof wf);
  auto in_range = [](float w) { return IUE_chknvl(w) == 0 && w >= 0.001f && w <= 999.0f; };
  if (iopt == 5) {
    if (!in_range(wf[0])) return IUE_BAD_ARG;
    int32_t idx = 0, count = 0;
    // Gives 6 for result 100 and 7 for result 1; any other failure becomes a bad argument.
    const int32_t st = C_merpl_addwdth(wf[0], &idx, &count);
    return st == 0 ? IUE_OK : st == 100 ? 6 : st == 1 ? 7 : IUE_BAD_ARG;
  }
  // 6: replace width iwthar[1] by iwthar[0].
  if (!in_range(wf[0]) || !in_range(wf[1])) return IUE_BAD_ARG;
  if (n < 0) return 8;
  int32_t at = -1;
  // The search goes on after the old width is found, because a later entry may already hold the
  // new one, which must be refused with 9. Widths less than 0.0009 apart count as equal, and the
  // first match of the old width is the one replaced.
  for (int32_t i = 0; i < n; ++i) {
    const double w = vgk_d8(int64_t(a) + 2 + 3 * i + 1);
    if (std::fabs(w - wf[0]) < 0.0009) return 9;
    if (at < 0 && std::fabs(w - wf[1]) < 0.0009) at = i;
  }
  if (at < 0) return 8;
  // The width is overwritten in place, so the entry keeps its position and its other word, and the
  // model is marked only after the write succeeded.
  if (!vgk_d8_put(a + 2 + 3 * at + 1, wf[0])) return 6;
  C_mltmi_miattr(MD.cmno, 8, 1);
  return IUE_OK;
}

static int32_t wdth(const char* name, bool bu, int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln,
                    int32_t* iwthar) {
  // The report hands every status back unchanged, so apart from the uninitialised case the width
  // calls write no error message.
  return named(name, bu, [&] { return IUE_u1wdth(iopt, modno, mptr, iwthln, iwthar); },
               [](int32_t st) { return st; });
}

int32_t VG_buwdth(int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln, int32_t* iwthar) {
  return wdth("BUWDTH", true, iopt, modno, mptr, iwthln, iwthar);
}
int32_t VG_u1wdth(int32_t iopt, int32_t modno, int32_t mptr, int32_t* iwthln, int32_t* iwthar) {
  return wdth("U1WDTH", false, iopt, modno, mptr, iwthln, iwthar);
}

}  // extern "C"
