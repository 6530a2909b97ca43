// Part data accessors: the records of a part's holder (z value, continue
// switch, library name, link data, hidden-type list, mirror axis), the
// reference index's getter and the parametric kind (the index's setter
// and the bulk pair: parts_bulk.cpp).
//
// Writes the holder's data2 block through the element store's record
// replace; owns the buffer of the last hidden-type list handed out.
// Invariants:
//   1. Getters clear their outputs first; counts read from records are cut
//      to the entries the record holds.
//   2. Setters refuse open lengths with 10 before anything is written.
#include "parts_int.h"
#include "entity_svc.h"
#include "merpl.h"
#include "subcore.h"
#include <algorithm>
#include <vector>

using namespace parts_int;

namespace {
part_hidden_inf* g_hidden = nullptr;  // the buffer of the last C_parts_gthidtyp

// The part element p's holder for a setter: 1 outside the current model,
// else the part check's code.
int32_t setter_holder(ELMPTR p, ELMPTR* h) {
  if (p.mno != MD.cmno) return 1;
  return C_parts_ckpaptr(p, h);
}

int32_t kind_of(ELMPTR p) { return C_mltmi_micrnt(p.mno) == 0 ? vgk_elm_subtype(p.hp) : 0; }

// Holder of a part element or holder of a linked kind (kinds13 only: 13
// and 23); no pointer validation.
bool link_holder(ELMPTR e, bool kinds13, ELMPTR* h) {
  if (C_mltmi_micrnt(e.mno) != 0 || !used(e.hp)) return false;
  const int32_t t = vgk_elm_type(e.hp), k = vgk_elm_subtype(e.hp);
  if (t != ELM_PART && t != ELM_PART_HOLDER) return false;
  if (kinds13 ? !(k == 13 || k == 23) : !is_linked_kind(k)) return false;
  *h = t == ELM_PART ? ELMPTR{e.mno, vgk_payload(e.hp, PA_HOLDER)} : e;
  return used(h->hp);
}

int32_t text_length(const char* s, int32_t field) {
  int32_t n = 0;
  while (n < field && s[n] != '\0') ++n;
  return n < field ? n : -1;  // -1: no NUL in the field
}
}  // namespace

int32_t C_parts_stzvalue(ELMPTR p, double z) {
  ELMPTR h{};
  if (int32_t st = setter_holder(p, &h); st != 0) return st;
  return write_record(h, PREC_Z, 2, &z);
}

int32_t C_parts_gtzvalue(ELMPTR p, double* z) {
  *z = 0.0;
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  if (kind_of(p) == REF_PART_KIND) return 32;
  return read_record(h, PREC_Z, 2, z) == 2 ? 0 : (*z = 0.0, 32);
}

int32_t C_parts_stcontsw(ELMPTR p, int32_t sw) {
  ELMPTR h{};
  if (int32_t st = setter_holder(p, &h); st != 0) return st;
  const int32_t v = sw != 0 ? 1 : 0;
  return write_record(h, PREC_SW, 1, &v);
}

int32_t C_parts_gtcontsw(ELMPTR p, int32_t* sw) {
  *sw = 0;
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  if (kind_of(p) == REF_PART_KIND) return 44;
  if (read_record(h, PREC_SW, 1, sw) == 1) return 0;
  *sw = vgk_payload(h.hp, PH_CONTOUR) != 0 ? 1 : 0;
  return 44;
}

int32_t C_parts_gtrefidx(ELMPTR p, parts_indx* indx) {
  *indx = parts_indx{};
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  char rec[52] = {};
  if (kind_of(p) != REF_PART_KIND || read_record(h, PREC_INDX, 13, rec) != 13) return 45;
  indx->group_length = int32_t(strnlen(rec, 4));
  indx->user_length = int32_t(strnlen(rec + 4, 6));
  std::memcpy(indx->group, rec, size_t(indx->group_length));
  std::memcpy(indx->user, rec + 4, size_t(indx->user_length));
  std::memcpy(indx->dwg_id, rec + 12, 40);
  return 0;
}

int32_t C_parts_stlibnam(ELMPTR p, parts_lib_data lib) {
  ELMPTR h{};
  if (int32_t st = setter_holder(p, &h); st != 0) return st;
  return write_record(h, PREC_LIB, 2, lib.lib_name);
}

int32_t C_parts_gtlibnam(ELMPTR p, parts_lib_data* lib) {
  *lib = parts_lib_data{};
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  return read_record(h, PREC_LIB, 2, lib->lib_name) == 2 ? 0 : (*lib = parts_lib_data{}, 46);
}

int32_t C_parts_stlnk1dt(ELMPTR e, parts_link1_inf inf) {
  ELMPTR h{};
  if (e.mno != MD.cmno || !link_holder(e, false, &h)) return 1;
  return write_record(h, PREC_LINK1, 4, &inf);
}

int32_t C_parts_gtlnk1dt(ELMPTR e, parts_link1_inf* inf) {
  *inf = parts_link1_inf{};
  ELMPTR h{};
  if (!link_holder(e, false, &h)) return 1;
  return read_record(h, PREC_LINK1, 4, inf) == 4 ? 0 : (*inf = parts_link1_inf{}, 47);
}

int32_t C_parts_stlnk2dt(ELMPTR e, parts_link2_inf inf, int32_t count, const part_hidden_inf* hidden) {
  ELMPTR h{};
  if (e.mno != MD.cmno || !link_holder(e, true, &h)) return 1;
  const int32_t tag = text_length(inf.tag_name, 20), dwg = text_length(inf.dwg_id, 44);
  if (tag < 0 || tag > 16 || dwg < 0 || dwg > 40 || count < 0 || (count > 0 && !hidden)) return 10;
  const int64_t words = 18 + 2 * int64_t(count);
  if (words + 1 > 0x7FFF) return VGK_E_FULL;  // longer than a record can be
  std::vector<int32_t> rec;
  rec.resize(size_t(words), 0);
  char* b = reinterpret_cast<char*>(rec.data());
  std::memcpy(b, &inf.reserve, 4);
  std::memcpy(b + 4, inf.link_pid, 8);
  std::memcpy(b + 12, inf.tag_name, size_t(tag));
  std::memset(b + 28, ' ', 20);
  std::memcpy(b + 28, inf.dwg_id, size_t(dwg));
  rec[17] = count;
  for (int32_t k = 0; k < count; ++k) {
    const part_hidden_inf& x = hidden[k];
    rec[size_t(18 + 2 * k)] =
        int32_t((uint32_t(x.gt) & 0xFFFFu) | ((uint32_t(x.sgt) & 0xFFu) << 16) | ((uint32_t(x.lw) & 0xFFu) << 24));
    rec[size_t(19 + 2 * k)] = int32_t((uint32_t(x.color) & 0xFFFFu) | ((uint32_t(x.ls) & 0xFFFFu) << 16));
  }
  return write_record(h, PREC_LINK2, int32_t(words), rec.data());
}

int32_t C_parts_gtlnk2dt(ELMPTR e, parts_link2_inf* inf) {
  *inf = parts_link2_inf{};
  ELMPTR h{};
  if (!link_holder(e, true, &h)) return 1;
  int32_t rec[17] = {};
  if (read_record(h, PREC_LINK2, 17, rec) != 17) return 48;
  const char* b = reinterpret_cast<const char*>(rec);
  std::memcpy(&inf->reserve, b, 4);
  std::memcpy(inf->link_pid, b + 4, 8);
  std::memcpy(inf->tag_name, b + 12, size_t(strnlen(b + 12, 16)));
  // The drawing id: its 40 bytes up to the first NUL (the id is stored
  // without terminator over 20 blanks).
  std::memcpy(inf->dwg_id, b + 28, size_t(strnlen(b + 28, 40)));
  return 0;
}

void C_parts_gthidtyp_free() {
  C_subcore_free(g_hidden);
  g_hidden = nullptr;
}

int32_t C_parts_gthidtyp(ELMPTR e, int32_t request, int32_t skip, part_hidden_inf** out, int32_t* get_cnt) {
  C_parts_gthidtyp_free();
  *out = nullptr;
  if (request < -1 || (request > 0 && skip < 0)) return 2036;
  *get_cnt = 0;
  ELMPTR h{};
  int32_t d2 = 0, dlen = 0;
  if (!link_holder(e, true, &h) || C_mgqry_ptrck2(h, &d2, &dlen) != 0) return 1;
  // The first 5047 record: its entry count, cut to the entries present.
  int32_t count = 0, at = -1;
  for (int32_t pos = 0; pos < dlen;) {
    const uint32_t head = uint32_t(vgk_d4(int64_t(d2) + 2 + pos));
    const int32_t rl = int32_t(int16_t(uint16_t(head & 0xFFFFu)));
    if (rl < 1 || int64_t(pos) + rl > dlen) break;
    if (int32_t(head >> 16) == PREC_LINK2) {
      if (rl > 18) {
        at = d2 + 3 + pos;  // word 0 of the record's data
        count = std::clamp(vgk_d4(int64_t(at) + 17), int32_t(0), (rl - 19) / 2);
      }
      break;
    }
    pos += rl;
  }
  if (request == 0) {
    *get_cnt = count;
    return 0;
  }
  if (count == 0) return 0;
  if (skip < 0) skip = 0;
  if (skip > count) return 2036;
  const int32_t n = request == -1 ? count - skip : std::min(request, count - skip);
  if (n <= 0) return 0;
  g_hidden = static_cast<part_hidden_inf*>(C_subcore_malloc(n * int32_t(sizeof(part_hidden_inf))));
  if (!g_hidden) return VGK_E_FULL;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t a = uint32_t(vgk_d4(int64_t(at) + 18 + 2 * (skip + k)));
    const uint32_t b = uint32_t(vgk_d4(int64_t(at) + 19 + 2 * (skip + k)));
    g_hidden[k] = part_hidden_inf{int32_t(int16_t(a & 0xFFFFu)), int32_t(int8_t((a >> 16) & 0xFFu)),
                                  int32_t(int8_t(a >> 24)), int32_t(int16_t(b & 0xFFFFu)), int32_t(int16_t(b >> 16))};
  }
  *out = g_hidden;
  *get_cnt = n;
  return 0;
}

int32_t C_parts_stmirax(ELMPTR p, const double* ax) {
  ELMPTR h{};
  if (int32_t st = setter_holder(p, &h); st != 0) return st;
  return write_record(h, PREC_MIRAXIS, 14, ax);
}

int32_t C_parts_gtmirax(ELMPTR p, double* ax) {
  std::fill(ax, ax + 7, 0.0);
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  return read_record(h, PREC_MIRAXIS, 14, ax) == 14 ? 0 : (std::fill(ax, ax + 7, 0.0), 32);
}

int32_t C_parts_dlmirax(ELMPTR p) {
  ELMPTR h{};
  if (int32_t st = setter_holder(p, &h); st != 0) return st;
  return C_meers_deladta(h, 1, PREC_MIRAXIS) == 0 ? 0 : VGK_E_FULL;
}

// ---- parametric kind ------------------------------------------------------------------------

// 1 when the element belongs to parametric sets (3030-3032): two or more,
// or one that is not a constraint set of sub type 1.
static bool parametric(int32_t e) {
  const int32_t s = vgk_h4(e + HW_SET);
  if (!vgk_block_sane(s)) return false;
  const int32_t n = std::min(vgk_d4(s + 2), vgk_d4(s) - 3);
  int32_t count = 0;
  bool only_constraint1 = true;
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t set = vgk_d4(s + 2 + k);
    if (!used(set)) continue;
    const int32_t t = vgk_elm_type(set);
    if (t != ELM_CONSTRAINT_SET && t != ELM_PARAM_DIM_SET && t != ELM_PARAM_DIM_SET_3032) continue;
    ++count;
    if (!(t == ELM_CONSTRAINT_SET && vgk_elm_subtype(set) == 1)) only_constraint1 = false;
  }
  return count >= 2 || (count == 1 && !only_constraint1);
}

int32_t C_parts_chparmpa(ELMPTR p) {
  ELMPTR h{};
  int32_t kind = 0;
  if (int32_t st = C_parts_ckpakind(p, &kind); st != 0) return st;
  if (!holder_of(p, &h)) return 22;
  Scope scope;
  bool found = false;
  for (int32_t c = 1; c <= 7 && !found; ++c) walk_class(h.hp, c, [&](int32_t e) { found = found || parametric(e); });
  int32_t next = kind;
  if (found && kind >= 10 && kind <= 13) next = kind + 10;
  if (!found && kind >= 20 && kind <= 23) next = kind - 10;
  if (next != kind) {
    C_mgrpl_chgsgt(p, next);
    C_mgrpl_chgsgt(h, next);
  }
  return 0;
}
