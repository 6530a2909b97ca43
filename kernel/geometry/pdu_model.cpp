// Model access shared by the parametric-design sources: set members and
// owning sets read straight from their lists (gaps and damaged pointers
// answer "absent"), status bits, dimension values and the bounded walks over
// the structure elements of a model or of the current owner.
//
// The walks save and restore the traversal settings and MODEL's current
// view, detail, part, store owner and axis.
#include "geometry/pdu_int.h"
#include "elmtypes.h"
#include "entity/entity_int.h"
#include "meqry.h"
#include <vector>

namespace pdu {

bool valid_element(int32_t hp) {
  if (hp < 1 || (hp - 1) % HW_WORDS != 0 || hp >= MODEL.munint) return false;
  const int32_t a = vgk_h4(hp + HW_DATA1);
  return a > 0 && a < MODEL.mdatao && vgk_d4(a + 1) == hp;
}

int32_t member_slots(ELMPTR set) {
  if (!valid_element(set.hp) || !vgk_is_set(vgk_elm_type(set.hp))) return 0;
  return entity_block(set.hp, HW_DATA1).n;
}

ELMPTR member(ELMPTR set, int32_t k) {
  if (k < 0 || k >= member_slots(set)) return ELMPTR{set.mno, 0};
  const int32_t hp = entity_block(set.hp, HW_DATA1).at(k + 1);
  return ELMPTR{set.mno, valid_element(hp) ? hp : 0};
}

ELMPTR last_member(ELMPTR set) {
  for (int32_t k = member_slots(set) - 1; k >= 0; --k)
    if (ELMPTR m = member(set, k); m.hp != 0) return m;
  return ELMPTR{set.mno, 0};
}

int32_t owner_count(ELMPTR e) { return valid_element(e.hp) ? entity_block(e.hp, HW_SET).n : 0; }

ELMPTR owning_set(ELMPTR e, int32_t k) {
  if (k < 0 || k >= owner_count(e)) return ELMPTR{e.mno, 0};
  const int32_t hp = entity_block(e.hp, HW_SET).at(k + 1);
  return ELMPTR{e.mno, valid_element(hp) ? hp : 0};
}

bool is_type(ELMPTR e, int32_t gt) { return valid_element(e.hp) && vgk_elm_type(e.hp) == gt; }

bool is_dim_set(ELMPTR e) { return is_type(e, ELM_PARAM_DIM_SET) || is_type(e, ELM_PARAM_DIM_SET_3032); }

ELMPTR first_dim_set(ELMPTR dim) {
  const int32_t n = owner_count(dim);
  for (int32_t k = 0; k < n; ++k)
    if (ELMPTR s = owning_set(dim, k); is_dim_set(s)) return s;
  return ELMPTR{dim.mno, 0};
}

void set_status_bit(ELMPTR e, int32_t bit, bool on) {
  if (!valid_element(e.hp)) return;
  const uint32_t st = uint32_t(vgk_h4(e.hp + HW_STATUS));
  const uint32_t v = on ? (st | (1u << bit)) : (st & ~(1u << bit));
  if (v != st) C_mgrpl_chgstats(e, int32_t(v));
}

bool status_bit(ELMPTR e, int32_t bit) {
  return valid_element(e.hp) && ((uint32_t(vgk_h4(e.hp + HW_STATUS)) >> bit) & 1u) != 0;
}

double dim_value(ELMPTR sdt) {
  const int32_t a = valid_element(sdt.hp) ? vgk_h4(sdt.hp + HW_DATA1) : 0;
  if (a == 0 || vgk_d4(a) < 4) return 0;
  return vgk_d8(int64_t(a) + 2);
}

void put_dim_value(ELMPTR sdt, double v) {
  if (!valid_element(sdt.hp)) return;
  (void)C_mgrpl_replce(sdt, 1, 0, &v);
}

WalkScope::WalkScope() {
  C_mgoper_rsttrv(1);
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(3, 0, 2);
}

WalkScope::~WalkScope() {
  C_mltmi_mistrv(2);
  C_mgoper_rsttrv(2);
}

namespace {

// Restores the traversal settings and MODEL's current owner on scope exit.
struct SavedOwner {
  int32_t model = MD.cmno;
  int32_t view = MODEL.mcurv, detail = MODEL.mcurd, part = MODEL.mcurp, store = MODEL.stoelm_ph,
          axis = MODEL.curaxp;
  WalkScope scope;
  ~SavedOwner() {
    if (model != 0 && C_mltmi_micrnt(model) == 0) {
      MODEL.mcurv = view;
      MODEL.mcurd = detail;
      MODEL.mcurp = part;
      MODEL.stoelm_ph = store;
      MODEL.curaxp = axis;
    }
  }
};

}  // namespace

// The elements of the current walk in the class order set, taken before any
// is visited: a visitor may add or dissolve elements. A walk that meets
// more elements than the model has headers is a damaged one and ends there.
void collect(std::vector<ELMPTR>& out) {
  out.clear();
  const size_t most = size_t(MODEL.munint / HW_WORDS + 1);
  ELMPTR e{};
  for (C_mgqry_nexte3(ELMPTR{0, 0}, &e); e.hp != 0 && out.size() < most; C_mgqry_nexte3(e, &e)) out.push_back(e);
}

namespace {

bool visit_all(Visitor& v, const std::vector<ELMPTR>& elms, int32_t model) {
  for (const ELMPTR& e : elms) {
    if (MD.cmno != model && C_mltmi_micrnt(model) != 0) return true;
    if (!valid_element(e.hp)) continue;  // dissolved by an earlier visit
    const int32_t owner = vgk_h4(e.hp + HW_VIEW);
    if (MODEL.mcurd == 0 && valid_element(owner) && vgk_elm_type(owner) == ELM_VIEW) MODEL.mcurv = owner;
    if (v.visit(e)) return true;
  }
  return false;
}

}  // namespace

void walk_model(Visitor& v, bool store_owner) {
  if (MD.cmno == 0) return;
  const int32_t m = MD.cmno;
  SavedOwner saved;
  std::vector<ELMPTR> elms;
  const int32_t steps = MODEL.munint / HW_WORDS + 1;

  MODEL.mcurd = MODEL.mcurp = 0;
  C_mgoper_sttrvs(7, 0, 0, 0, 0, 0, 0, 0, 1);
  collect(elms);
  if (visit_all(v, elms, m)) return;

  C_mgoper_sttrvs(7, 0, 0, 0, 0, 0, 0, 0, 0);
  ELMPTR first{}, d{};
  int32_t no = 0;
  C_meqry_nextd(ELMPTR{m, 0}, &first, &no);
  d = first;
  for (int32_t k = 0; d.hp != 0 && k < steps; ++k) {
    C_mltmi_micrnt(m);
    MODEL.mcurp = 0;
    MODEL.mcurd = d.hp;
    collect(elms);
    if (visit_all(v, elms, m)) return;
    C_mltmi_micrnt(m);
    C_meqry_nextd(d, &d, &no);
    if (d.hp == first.hp) break;
  }

  C_mltmi_micrnt(m);
  MODEL.mcurd = 0;
  C_meqry_nextp(ELMPTR{m, 0}, &first, &no);
  d = first;
  for (int32_t k = 0; d.hp != 0 && k < steps; ++k) {
    C_mltmi_micrnt(m);
    MODEL.mcurd = d.hp;
    if (store_owner) MODEL.mcurp = MODEL.stoelm_ph = d.hp;
    collect(elms);
    if (visit_all(v, elms, m)) return;
    C_mltmi_micrnt(m);
    MODEL.mcurd = 0;
    C_meqry_nextp(d, &d, &no);
    if (d.hp == first.hp) break;
  }
}

void walk_owner(Visitor& v, const int32_t* classes) {
  if (MD.cmno == 0) return;
  int32_t list[8] = {};
  for (int32_t k = 0; k < 8 && classes[k] != 0; ++k) list[k] = classes[k];
  const int32_t view = MODEL.mcurv, detail = MODEL.mcurd;
  WalkScope scope;
  C_mgoper_sttrvs(list[0], list[1], list[2], list[3], list[4], list[5], list[6], list[7], 0);
  std::vector<ELMPTR> elms;
  collect(elms);
  const int32_t m = MD.cmno;
  for (const ELMPTR& e : elms) {
    if (MD.cmno != m && C_mltmi_micrnt(m) != 0) break;
    if (valid_element(e.hp) && v.visit(e)) break;
  }
  if (C_mltmi_micrnt(m) == 0) {
    MODEL.mcurv = view;
    MODEL.mcurd = detail;
  }
}

}  // namespace pdu
