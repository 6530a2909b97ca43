// The plot-definition table of a drawing: the model's plot element (3300)
// loaded into PLDMOD, the current definition switched, definitions deleted,
// and the table stored back; the drawing's file header record mirrors the
// current definition.
//
// Reads and writes PLDMOD, PLDT, the plot element and the model's header
// record; works on the overlay's base model for an overlay drawing when
// asked (parent non-zero); the active model is restored on every path.
// Invariants: n never exceeds the 64 slots nor what the payload holds; a
// missing plot element is never created.
#include "geometry_blocks.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "elements/elmstore_int.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "ovut2.h"

#include <algorithm>
#include <cstring>

PLDMOD_BLOCK PLDMOD = {};
PLDT_BLOCK PLDT = {};

namespace {

constexpr int32_t kHeadWords = 2;
constexpr int32_t kEntryWords = 34;
static_assert(sizeof(PLDELM) == kEntryWords * 4);

// Makes the model whose plot data is meant active; restores on scope exit.
struct PlotModel {
  int32_t saved;
  int32_t mno;
  explicit PlotModel(int32_t parent) : saved(MD.amno), mno(MD.amno) {
    if (parent != 0 && FKOVY2.overlay == 1 && vgk_model_valid(FKOVY2.mno[0])) {
      mno = FKOVY2.mno[0];
      (void)C_mltmi_miactv(mno);
    }
  }
  ~PlotModel() {
    if (vgk_model_valid(saved)) (void)C_mltmi_miactv(saved);
  }
};

void set_numbers(int32_t n, int32_t cur) {
  PLDMOD.tpldno = PLDT.tpldnum = n;
  PLDMOD.cpldno = PLDT.cpldnum = cur;
}

// The header record's plot fields from definition no (flag no, or 0 for the empty table).
void write_record(int32_t mno, const PLDELM& d, int32_t flag) {
  int32_t flgs[2] = {flag, int32_t(d.plt000)};
  char label = PLDMOD.tpldno > 0 ? 'P' : 'N';
  double data[11];
  std::memcpy(data, &d.pltptx, sizeof data);
  char form[40];
  std::memcpy(form, d.pltpfn, sizeof form);
  (void)C_mltmi_drmplt(1, mno, flgs, &label, data, form);
}

// Replaces the plot element's payload by the table; skipped without one.
int32_t store_table() {
  ELMPTR p{};
  if (C_meqry_getmdlh(ELM_PLOT, &p) != 0 || !vgk_is_used_hp(p.hp)) return 0;
  const int32_t n = std::clamp(PLDMOD.tpldno, int32_t(0), int32_t(PLDMOD_SLOTS));
  int32_t iret = 0;
  C_mgrpl_repdat(p, kHeadWords + kEntryWords * (n + 1), reinterpret_cast<const int32_t*>(&PLDMOD), &iret);
  return iret;
}

}  // namespace

int32_t C_fkpl1_getplt(int32_t parent) {
  PlotModel pm(parent);
  if (!vgk_model_valid(pm.mno) || C_mltmi_micrnt(pm.mno) != 0) return set_numbers(0, 1), 1;
  int32_t flgs[2] = {0, 0};
  char label = 0;
  double data[11];
  char form[40];
  (void)C_mltmi_drmplt(0, pm.mno, flgs, &label, data, form);
  ELMPTR p{};
  const bool found = C_meqry_getmdlh(ELM_PLOT, &p) == 0 && vgk_is_used_hp(p.hp);
  const int32_t a = found ? vgk_h4(p.hp + HW_DATA1) : 0;
  if (flgs[0] == 0 || !found || !vgk_block_sane(a)) {
    set_numbers(0, 1);
    return found ? 0 : 1;
  }
  const int32_t words = vgk_d4(a) - 2;
  const int32_t held = words >= kHeadWords + kEntryWords ? (words - kHeadWords) / kEntryWords - 1 : -1;
  int32_t n = std::clamp(vgk_d4(int64_t(a) + 2), int32_t(0), int32_t(PLDMOD_SLOTS));
  if (held < 0) return set_numbers(0, 1), 0;
  n = std::min(n, held);
  set_numbers(n, vgk_d4(int64_t(a) + 3));
  for (int32_t k = 0; k <= n; ++k) {
    int32_t w[kEntryWords];
    for (int32_t i = 0; i < kEntryWords; ++i) w[i] = vgk_d4(int64_t(a) + 2 + kHeadWords + kEntryWords * k + i);
    PLDELM& e = PLDMOD.ple[k];
    std::memcpy(&e, w, sizeof e);
    if (e.pltnot == 0.0) e.pltnot = 1.0;
    std::memset(e.pltpfn + 20, 0, 20);
  }
  if (PLDMOD.cpldno == 1) PLDMOD.ple[1] = PLDMOD.ple[0];
  return 0;
}

int32_t C_fkpl1_pltacc_getplt() { return C_fkpl1_getplt(0); }

int32_t C_fkpl1_jmpplt(int32_t opt, int32_t no, int32_t parent) {
  if (no < 1 || no > PLDMOD.tpldno || no > PLDMOD_SLOTS) return 1;
  PlotModel pm(parent);
  set_numbers(PLDMOD.tpldno, no);
  write_record(pm.mno, PLDMOD.ple[no], no);
  PLDMOD.ple[0] = PLDMOD.ple[no];
  if (opt == 0) (void)store_table();
  return 0;
}

int32_t C_fkpl1_delplt(int32_t parent) {
  const int32_t n = std::clamp(PLDMOD.tpldno, int32_t(0), int32_t(PLDMOD_SLOTS));
  const int32_t cur = std::clamp(PLDMOD.cpldno, int32_t(1), std::max(n, int32_t(1)));
  if (n >= 1) {
    const int32_t left = n - 1;
    set_numbers(left, cur > left ? left : cur);
    for (int32_t k = cur; k < n; ++k) PLDMOD.ple[k] = PLDMOD.ple[k + 1];
  } else {
    set_numbers(0, 0);
  }
  PlotModel pm(parent);
  if (PLDMOD.tpldno > 0) {
    const PLDELM& d = PLDMOD.ple[PLDMOD.cpldno];
    write_record(pm.mno, d, PLDMOD.cpldno);
    PLDMOD.ple[0] = d;
  } else {
    PLDELM e{};
    e.pltscl = e.pltnot = 1.0;
    PLDMOD.ple[0] = e;
    write_record(pm.mno, e, 0);
  }
  return store_table();
}

int32_t C_fkpl1_pltacc_delplt(int32_t no) {
  if (C_fkpl1_jmpplt(0, no, 0) != 0) return 1;
  return C_fkpl1_delplt(0);
}

int32_t C_fkpl1_pltacc_chgplt(int32_t no) { return C_fkpl1_jmpplt(0, no, 0); }

int32_t C_fkpl1_pltacc_delplt_all() {
  set_numbers(0, 1);
  return C_fkpl1_delplt(0);
}

int32_t C_fkpl1_xmpldfc(int32_t func) {
  if (func == 2) {
    (void)C_fkpl1_getplt(1);
    return PLDMOD.tpldno > 1 && PLDMOD.cpldno != 1 ? 1 : 0;
  }
  if (func == 1) {
    (void)C_fkpl1_getplt(1);
    const int32_t cur = PLDMOD.cpldno;
    if (cur >= 1 && cur <= PLDMOD.tpldno && cur <= PLDMOD_SLOTS) {
      PLDMOD.ple[cur] = PLDMOD.ple[1];
      PLDMOD.ple[1] = PLDMOD.ple[0];
      (void)C_fkpl1_jmpplt(0, 1, 1);
    }
  }
  return 0;
}
