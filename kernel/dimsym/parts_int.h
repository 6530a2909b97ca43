// Helpers shared by the parts files: element reads that make the model
// current, the parts list, owner chain walks and the saved state of a
// parts operation.
#pragma once
#include "parts.h"
#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "meqry.h"
#include "entity_svc.h"
#include "subcore.h"
#include <cstring>
#include <vector>

namespace parts_int {

// Kinds: 10-13 and 20-23 (with parametric data), 30 reference part.
inline bool is_kind(int32_t k) { return (k >= 10 && k <= 13) || (k >= 20 && k <= 23) || k == REF_PART_KIND; }
inline bool is_linked_kind(int32_t k) { return k == 12 || k == 13 || k == 22 || k == 23; }
inline bool is_plain_kind(int32_t k) { return k == 10 || k == 20; }
inline bool carries_desc(int32_t k) { return k == 10 || k == 12 || k == 13 || k == 20 || k == 22 || k == 23; }
inline bool is_container(int32_t t) { return t == ELM_VIEW || t == ELM_DETAIL || t == ELM_PART_ELEMENT; }

// Header pointer of a used element of the current model (a pointer check
// without the data block test).
inline bool used(int32_t hp) { return vgk_is_used_hp(hp) && (hp - 1) % 12 == 0; }

// The model's parts list: data address of its block and slot count.
struct PartsList {
  ELMPTR ptr{0, 0};
  int32_t a = 0, n = 0;
  int32_t slot(int32_t k) const { return vgk_d4(int64_t(a) + 2 + k); }
};
bool parts_list(PartsList* l);  // current model; false when it has none

// The lowest slot of list l (the current model's) that can be free, every
// slot below it being used: true with it in *from when it is known
// (parts_create.cpp); the creation and the erase of holders keep it.
bool free_slot_hint(const PartsList& l, int32_t* from);
void remember_free_slot(const PartsList& l, int32_t from);

// Ends a deferral of unlisting (C_parts_unlistbatch): the slots the holders
// erased meanwhile left empty are taken out now (parts_erase.cpp).
void end_deferred_unlisting();

// The slot of holder hp in list l: its ordinal from the cell index when
// that slot holds it, else the first slot holding it; 0 when none does.
int32_t slot_of(const PartsList& l, int32_t hp);

// Holder h leaves the parts list: the index of identifiers forgets it
// (parts_desc.cpp).
void forget_holder_id(int32_t h);

// Walks the elements of owner hp in class c (1..8): f(hp) for each; the
// next element is read first, and when the element f was given no longer
// lies in the chain, the walk resumes at the next one still there (or the
// chain's head). Bounded by the number of headers.
template <class F>
void walk_class(int32_t owner, int32_t c, F f) {
  const int32_t a = vgk_h4(owner + HW_DATA1);
  if (!vgk_block_sane(a) || vgk_d4(a) < 26) return;
  const int32_t head = a + 2 + 3 * (c - 1);
  int64_t guard = int64_t(MODEL.munint) / 12 + 8;
  int32_t e = vgk_d4(head);
  while (e != owner && used(e) && vgk_h4(e + HW_VIEW) == owner && --guard > 0) {
    int32_t next = vgk_h4(e + HW_DOWN);
    f(e);
    if (vgk_d4(head) == owner) return;
    if (next != owner && !(used(next) && vgk_h4(next + HW_VIEW) == owner)) next = vgk_d4(head);
    e = next;
  }
}

// Saved state of a parts operation: current model, view, detail, part,
// store owner and axis, the class order, parts_modelm (raised to 1). All
// of it comes back when the scope ends, on every return path.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  int32_t mno_, vord_ = 0, mcurp_ = 0, stoelm_ = 0, curaxp_ = 0, modelm_ = 0, mcurv_ = 0, mcurd_ = 0;
  ELMPTR vd_{0, 0};
};

// Makes owner hp of the current model the walk and store owner.
void own(int32_t hp);

// Releases an element by hand: its blocks become garbage, its header goes
// onto the free-header list. Only for an element that passes the pointer
// check; false otherwise.
bool release(ELMPTR e);

// Holder of part element p (payload word 11) when it is a part holder.
bool holder_of(ELMPTR p, ELMPTR* h);

// Part data records of a part's holder.
int32_t read_record(ELMPTR holder, int32_t subid, int32_t words, void* out);  // words read, -1 none
int32_t write_record(ELMPTR holder, int32_t subid, int32_t words, const void* data);  // 0 or 100


// True while a part tree is mirrored or moved: the geometry's own call for
// a nested part's contents then returns at once (the walk reaches them).
extern bool g_walking;

inline bool compound_member(ELMPTR e) {
  ELMPTR parent{};
  int32_t t[2] = {0, 0};
  C_meqry_cmpchk(e, &parent, t);
  return t[0] != 0;
}

// Splines first, then every other element that is not a compound member;
// stored elements only (classes 1 to 7): temporary elements stay.
template <class F>
inline void each_element(int32_t holder, F f) {
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int32_t c = 1; c <= 7; ++c)
      walk_class(holder, c, [&](int32_t e) {
        const ELMPTR x{MD.cmno, e};
        if ((vgk_elm_type(e) == ELM_SPLINE) != (pass == 0) || compound_member(x)) return;
        const int32_t mno = MD.cmno;
        f(x);
        C_mltmi_micrnt(mno);
      });
}

// The tree below part p into list 3, then f(holder) for each holder, head
// first, with the walk state raised and restored.
template <class F>
inline int32_t each_holder(ELMPTR p, bool mirror, F f) {
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  if (C_parts_gtnestpa(2, 3, h, 0) != 0) {
    C_parts_clrarea(1 << 3);
    return VGK_E_NOMEM;
  }
  std::vector<int32_t> tree;
  for (chain_list* n = C_parts_gethead(3); n && n->data.header_ptr != 0; n = n->next)
    tree.push_back(n->data.header_ptr);
  int32_t status = 0;
  {
    Scope scope;
    const int32_t move = C_parts_gtmovepa(), level = DITSV.ditolv;
    C_parts_stmovepa(1);
    if (mirror && DITSV.ditolv <= 0) DITSV.ditolv = 1;
    g_walking = true;
    for (int32_t hp : tree) {
      C_mltmi_micrnt(p.mno);
      if (!used(hp) || vgk_elm_type(hp) != ELM_PART_HOLDER) continue;
      if ((status = f(ELMPTR{p.mno, hp})) != 0) break;
    }
    g_walking = false;
    DITSV.ditolv = level;
    C_parts_stmovepa(move);
  }
  C_parts_clrarea(1 << 3);
  C_mltmi_micrnt(p.mno);
  return status;
}
}  // namespace parts_int
