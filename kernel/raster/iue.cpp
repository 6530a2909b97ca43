// The element and picture access interface: its state blocks, the trace
// protocol of the entries and the checks the workers share. Nothing in this
// system initialises the interface (IUE.init_flag stays 0), so its workers
// answer 2; the checks and VG_buenv work.
//
// Reads and writes IUE, IUEMDL, IUEVG (aplcode, redraw); the per-model view
// traversal flags (process statics).
#include "raster.h"
#include "raster_int.h"
#include "iuevg.h"
#include "meqry.h"
#include "merpl.h"
#include "elmtypes.h"
#include "placeholders.h"
#include "regset.h"
#include "parts.h"
#include "entity_svc.h"
#include "dimension.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

extern "C" {

IUE_BLOCK IUE = {
    .init_flag = 0,  // never set in this system
    .exec_mode = 0,
    .trace_mode = 0,  // above 0: traces on
    .ssr_mode = 0,
    .iue_ver = 1,
    .vg_ver = 21,
    .check = 1,
    .type = 0,
};

// Our own texts: labels, and the line patterns of the named entries with
// the six-character name written at position 9.
IUESTR_BLOCK IUESTR = {
    .msg = {"  Input parameters     MODNO  = %ld\n", "                       MPTR   = %ld\n",
            "  Status               IRET   = %ld\n", "                       IOPT   = %ld\n"},
    .msg1 = {"Entering ______ \n", "Ending   ______  \n\n"},
};

IUEMDL_BLOCK IUEMDL = {.cmno = 0, .pmno = 0, .last_modno = 0, .drive = {}};

IUETRN_BLOCK IUETRN = {.trans_flag = 0, .modflg = 0, .setflg = 0, .keyptr = {0, 0}, .image_mode = 0};

}  // extern "C"

namespace {

int16_t g_view_travs[996];  // per-model view-traversal flags

}  // namespace

// ---- traces -------------------------------------------------------------------------

bool iue_trace_begin(const char* entering) {
  if (IUE.trace_mode <= 0) return false;
  IUE_p(entering);
  IUE.trace_mode = 0;  // calls the worker makes write nothing
  return true;
}

void iue_trace_end(bool started, const char* ending) {
  if (!started) return;
  IUE_p(ending);
  IUE.trace_mode = 1;
}

void iue_named_line(int which, const char* name, char* out) {
  std::snprintf(out, 60, "%s", IUESTR.msg1[which]);
  std::memcpy(out + 9, name, 6);
}

extern "C" {

// ---- models ---------------------------------------------------------------------------

int32_t IUE_qmodnox(int32_t form, int32_t modno, int32_t* miqatr, int32_t* work) {
  (void)work;
  int32_t m = IUE_serch_mno_iuemtbl(modno, 0);
  if (m == 0 || !vgk_model_valid(m)) return -1;
  int32_t parent = C_mltmi_miqatr(m, 2);
  if (parent < 0) return -1;
  if (miqatr) *miqatr = (parent == 0 || parent == m) ? 1 : 2;
  if (form == 2 && modno < 1000 && parent > 0 && vgk_model_valid(parent)) m = parent;
  return m;
}

int32_t IUE_qmodno(int32_t modno, int32_t* miqatr, int32_t* work) { return IUE_qmodnox(1, modno, miqatr, work); }
int32_t IUE_qmodno2(int32_t modno, int32_t* miqatr, int32_t* work) { return IUE_qmodnox(2, modno, miqatr, work); }

int32_t IUE_change_modelx(int32_t form, int32_t modno) {
  auto note = [](int32_t m) {
    const int32_t parent = C_mltmi_miqatr(m, 2);
    IUEMDL.cmno = m;
    IUEMDL.pmno = parent > 0 ? parent : m;
  };
  if (MD.amno != IUEMDL.cmno && vgk_model_valid(MD.amno)) note(MD.amno);
  int32_t kind = 0;
  const int32_t m = IUE_qmodnox(form, modno, &kind, nullptr);
  if (m < 0) return 1;
  if (m == IUEMDL.cmno) return C_mltmi_micrnt(MD.amno) == 0 ? 0 : 1;
  (void)IUE_data_save(1, IUEMDL.cmno);
  if (IUEVG.aplcode == 1 && IUEVG.redraw != 0) return 0;
  const int32_t sydriv = SYDTA.sydriv;
  if (C_mltmi_miactv(m) != 0 || C_mltmi_micrnt(m) != 0) return 1;
  (void)IUE_data_save(2, m);
  SYDTA.sydriv = sydriv;  // the symbol volume stays the interface's
  if (IUE_utdim_dmint2() != 0) return 1;
  note(m);
  IUEMDL.last_modno = modno;
  return 0;
}

// The dimension settings of the active model; the re-initialisation may
// activate an overlay model, so the active model is made active again.
int32_t IUE_utdim_dmint2() {
  const int32_t active = MD.amno;
  C_utdim_dmint2();
  return C_mltmi_miactv(active) == 0 ? 0 : 1;
}

int32_t IUE_change_model(int32_t modno) { return IUE_change_modelx(1, modno); }
int32_t IUE_change_model2(int32_t modno) { return IUE_change_modelx(2, modno); }

int32_t IUE_pointer_check(int32_t modno, int32_t mptr) {
  const int32_t m = IUE_qmodno(modno, nullptr, nullptr);
  if (m < 0) return -1;
  const ELMPTR p{m, mptr};
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0 ? C_mgqry_getgt(p) : -1;
}

// ---- views and values -----------------------------------------------------------------------

int32_t IUE_check_view(int32_t ivunum, ELMPTR* vptr, char* name) {
  if (ivunum < 0) return 1;
  ELMPTR first{}, v{};
  int32_t vid = 0;
  C_meqry_nextv(ELMPTR{MD.cmno, 0}, &first, &vid);
  if (first.hp == 0) return 2;
  v = first;
  for (int32_t k = 0; k < ivunum; ++k) {
    ELMPTR next{};
    C_meqry_nextv(v, &next, &vid);
    if (next.hp == 0 || next.hp == first.hp) return 2;  // counting wrapped
    v = next;
  }
  *vptr = v;
  if (name) {
    name[0] = char(uint32_t(vid) >> 8);
    name[1] = char(vid);
  }
  return 0;
}

int32_t IUE_viewtrvs(int32_t iopt, int32_t* travs) {
  const int32_t m = MD.cmno;
  switch (iopt) {
    case 1:
      *travs = m >= 1 && m <= 996 ? g_view_travs[m - 1] : 0;
      return 0;
    case 2:
      if (m >= 1 && m <= 996) g_view_travs[m - 1] = int16_t(*travs);
      return 0;
    case 3:
      for (int16_t& t : g_view_travs) t = int16_t(*travs);
      return 0;
    default: return 1;
  }
}

int32_t IUE_chkdvl(double val) { return val == 0 || (std::isfinite(val) && std::fabs(val) < 1e15) ? 0 : 1; }

int32_t IUE_chknvl(float val) {
  return val == 0 || (std::isnormal(val) && std::fabs(val) < 9.999999e14f) ? 0 : 1;
}

// Whether a part may be worked on in parts mode: 1 when the model is not
// in parts mode; 0 for the holder that receives new elements, or for the
// active part and its holder.
int32_t Check_active(ELMPTR holder, ELMPTR part) {
  if (C_parts_ckpartmd(1, holder.mno) == 0 || C_mltmi_micrnt(holder.mno) != 0) return 1;
  if (holder.hp == MODEL.stoelm_ph) return 0;
  ELMPTR active_holder{}, active_part{};
  C_parts_gtactph(&active_holder);
  C_parts_gtactpa(&active_part);
  const bool same = active_holder.mno == holder.mno && active_holder.hp == holder.hp &&
                    active_part.mno == part.mno && active_part.hp == part.hp;
  return same ? 0 : 1;
}

// Only elements lying in a part holder are checked, by the holder's class:
// a plain part may be changed unless a linked part around it is not the
// active one or it is shared with other parts; a linked part only while it
// is the active one; parts of the other classes never.
int32_t IUE_check_mod_elm(ELMPTR ptr) {
  ELMPTR part{}, holder{};
  const int32_t inside = C_parts_ckinprt2(ptr, &part, &holder);
  if (inside == 25) return 0;
  if (inside != 0) return 1;
  switch (C_parts_ckphclas(holder)) {
    case 1: {
      ELMPTR linked{}, linked_part{};
      if (C_parts_gtplnkph(ptr, &linked) == 1 &&
          (C_parts_ckphptr(linked, &linked_part) != 0 || Check_active(linked, linked_part) != 0))
        return 1;
      return C_parts_ckshared(part) != 0 ? 1 : 0;
    }
    case 4:
    case 5: return Check_active(holder, part);
    default: return 1;
  }
}

// 1 when part element ptr is the active part or encloses it at any depth.
int32_t IUE_check_active_parent(ELMPTR ptr) {
  int32_t kind = 0;
  if (C_parts_ckpakind(ptr, &kind) != 0 || C_mltmi_micrnt(ptr.mno) != 0) return 0;
  ELMPTR p{};
  C_parts_gtactpa(&p);
  for (int32_t steps = 0; p.hp != 0 && steps <= 101; ++steps) {
    if (p.mno == ptr.mno && p.hp == ptr.hp) return 1;
    ELMPTR holder{ptr.mno, C_mgqry_getvwptr(p)}, next{};
    if (C_parts_ckphptr(holder, &next) != 0) return 0;
    p = next;
  }
  return 0;
}

int32_t IUE_change_elm_parts(int32_t iret, ELMPTR ptr) {
  if (iret == 0 || iret == 1) C_parts_rmvhdinf(ptr);  // no hidden-line data after a change
  return iret;
}

// ---- settings ----------------------------------------------------------------------------

int32_t IUE_buenv(const char* varnam, char* buffer, int32_t bufsiz, int32_t* ierrlc) {
  if (ierrlc) *ierrlc = 0;
  if (!varnam || !buffer || bufsiz < 1) return 4;
  for (const char* module : {"COMMON", "Drafting"}) {
    const char* v = C_regist_GetModuleKey(module, varnam);
    if (v && *v) {
      std::snprintf(buffer, size_t(bufsiz), "%s", v);
      return 0;
    }
  }
  return 4;
}

int16_t VG_buenv(const char* varnam, char* buffer, int32_t bufsiz, int32_t* ierrlc) {
  char entering[60], ending[60];
  iue_named_line(0, "BUENV ", entering);
  iue_named_line(1, "BUENV ", ending);
  const bool traced = iue_trace_begin(entering);
  if (traced) IUE_cp("  Input parameters     VARNAM = ", varnam ? varnam : "", varnam ? int32_t(std::strlen(varnam)) : 0);
  if (traced) IUE_lp("                       BUFSIZ = %ld\n", bufsiz);
  const int32_t st = IUE_buenv(varnam, buffer, bufsiz, ierrlc);
  if (traced && st == 0) IUE_cp("  Output parameters    BUFFER = ", buffer, int32_t(std::strlen(buffer)));
  if (traced && st != 0) IUE_lp(IUESTR.msg[2], st);
  iue_trace_end(traced, ending);
  return int16_t(st);
}

}  // extern "C"
