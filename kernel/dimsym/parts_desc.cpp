// Part ids and descriptors: the identifier and extension of a part
// (record 5040), the descriptor (record 5042) shared by the plain parts of
// one identifier and copied onto linked parts, and how the descriptor
// follows a part when its identifier changes or when it is erased.
//
// Reads the parts list of the current model (its order is the search
// order) and writes the holders' records.
// Invariant: every walk is one pass over the parts list.
#include "parts_int.h"
#include "entity_svc.h"
#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

using namespace parts_int;

namespace {
constexpr int32_t kDescWords = 106;

bool blank16(const char* id) {
  for (int32_t k = 0; k < 16; ++k)
    if (id[k] != ' ') return false;
  return true;
}

// The stored identifier and extension of holder h; false when none.
bool stored_id(ELMPTR h, char* id, char* ext) {
  char rec[20];
  if (read_record(h, PREC_ID, 5, rec) != 5) return false;
  std::memcpy(id, rec, 16);
  std::memcpy(ext, rec + 16, 4);
  return true;
}

int32_t kind_of(int32_t hp) { return vgk_elm_subtype(hp); }

bool has_id(ELMPTR h, const char* id) {
  char sid[16], ext[4];
  return stored_id(h, sid, ext) && std::memcmp(sid, id, 16) == 0;
}

// The part element of listed holder h when h is a holder placed by a part
// element (the walks below pass over anything else in a slot).
ELMPTR part_of_slot(int32_t h) {
  if (!used(h) || vgk_elm_type(h) != ELM_PART_HOLDER) return ELMPTR{0, 0};
  const ELMPTR p{MD.cmno, vgk_payload(h, PH_PART)};
  return used(p.hp) && vgk_elm_type(p.hp) == ELM_PART ? p : ELMPTR{0, 0};
}

// f(part, holder) for the part of holder h, when it has one, in the model
// current before; true, with the part in *found, when f answers true.
template <class F>
bool part_hit(int32_t h, F& f, ELMPTR* found) {
  const ELMPTR p = part_of_slot(h);
  if (p.hp == 0) return false;
  const int32_t mno = MD.cmno;
  const bool hit = f(p, ELMPTR{mno, h});
  C_mltmi_micrnt(mno);
  if (hit) *found = p;
  return hit;
}

// Part elements of the parts list in order: f(part, holder) until f
// answers true; the part found, or {0, 0}.
template <class F>
ELMPTR find_part(F f) {
  PartsList l;
  ELMPTR found{0, 0};
  if (!parts_list(&l)) return found;
  for (int32_t k = 1; k <= l.n; ++k)
    if (part_hit(l.slot(k), f, &found)) break;
  return found;
}

static_assert(PREC_ID == kHolderIdRecord && PREC_DESC == kHolderDescRecord, "the records the element store tells of");

// The listed holders by identifier, in list order, for the searches by
// identifier: one pass over the parts list builds it, and it is kept while
// the model's content, the parts list's writes through the element store
// and the writes that may change an identifier record or a holder's kind
// are as they were when it was built (vgk_model_serial,
// vgk_rpl_parts_list_writes, vgk_rpl_holder_id_writes); the holder erase
// takes its holders out and an identifier written here moves its holder,
// so a part copy, which writes each new holder's identifier and erases
// holders, keeps it. Each identifier's group also keeps its linked parts
// apart, and the first of its parts that carries a descriptor of its own
// (the group descriptor's place) while no descriptor record has been
// written since (vgk_rpl_holder_desc_writes). A search by identifier then
// costs what it finds, not the list nor the group.
bool own_desc(ELMPTR h, parts_desc_data* d);

// True when holder h holds its group's descriptor by itself: of a kind
// carrying one, with a descriptor record of its own.
bool holds_desc(int32_t h) {
  parts_desc_data scratch;
  return carries_desc(kind_of(h)) && own_desc(ELMPTR{MD.cmno, h}, &scratch);
}

struct IdGroup {
  std::vector<int32_t> all, linked;
  int32_t holding = -1;  // the holder holding the group descriptor (0 none); -1 not known
};

struct IdIndex {
  bool built = false;
  uint32_t serial = 0, list_writes = 0, id_writes = 0;
  uint32_t desc_writes = 0;  // the groups' `holding` stands for these descriptor writes
  std::unordered_map<std::string, IdGroup> groups;
  std::unordered_map<int32_t, std::string> id_of;

  bool current() const {
    return built && serial == vgk_model_serial(MD.cmno) && list_writes == vgk_rpl_parts_list_writes() &&
           id_writes == vgk_rpl_holder_id_writes();
  }
  void seal() {
    built = true;
    serial = vgk_model_serial(MD.cmno);
    list_writes = vgk_rpl_parts_list_writes();
    id_writes = vgk_rpl_holder_id_writes();
  }
  // Forgets every group's holding part when a descriptor was written that
  // the index was not told of.
  void descs_current() {
    if (desc_writes == vgk_rpl_holder_desc_writes()) return;
    for (auto& g : groups) g.second.holding = -1;
    desc_writes = vgk_rpl_holder_desc_writes();
  }
  void drop() { *this = IdIndex{}; }
  void forget(int32_t h) {
    const auto it = id_of.find(h);
    if (it == id_of.end()) return;
    IdGroup& g = groups[it->second];
    for (std::vector<int32_t>* v : {&g.all, &g.linked}) v->erase(std::remove(v->begin(), v->end(), h), v->end());
    if (g.holding == h) g.holding = -1;
    id_of.erase(it);
  }
} g_ids;

// The index, built when it is not current; false (and none) when there is
// no parts list or no memory for it.
bool id_index() {
  if (g_ids.current()) return true;
  g_ids.drop();
  PartsList l;
  if (!parts_list(&l)) return false;
  try {
    for (int32_t k = 1; k <= l.n; ++k) {
      const int32_t h = l.slot(k);
      char id[16], ext[4];
      if (!used(h) || !stored_id(ELMPTR{MD.cmno, h}, id, ext) || blank16(id)) continue;
      const std::string key(id, 16);
      IdGroup& g = g_ids.groups[key];
      g.all.push_back(h);
      if (is_linked_kind(kind_of(h))) g.linked.push_back(h);
      g_ids.id_of.emplace(h, key);
    }
  } catch (const std::bad_alloc&) {
    g_ids.drop();
    return false;
  }
  g_ids.seal();
  return true;
}

// Group g's holding part after member h was added or given a descriptor:
// h when it holds one and comes before the one known (or none is known to
// hold one); an unknown holding part stays unknown.
void came_before(IdGroup& g, int32_t h, const PartsList& l) {
  if (g.holding < 0 || !holds_desc(h)) return;
  if (g.holding == 0) {
    g.holding = h;
    return;
  }
  const int32_t at = slot_of(l, h), known_at = slot_of(l, g.holding);
  if (at == 0 || known_at == 0) g.holding = -1;  // a place not told: looked for again
  else if (at < known_at) g.holding = h;
}

// The index after holder h's identifier was written as `id` through
// write_record: h leaves its old identifier's group and joins the new
// one's at its place in list order (by the ordinals of the cell index);
// the index is dropped where that place cannot be told.
void index_id(int32_t h, const char* id) {
  g_ids.forget(h);
  PartsList l;
  const int32_t at = parts_list(&l) ? slot_of(l, h) : 0;
  if (at != 0 && !blank16(id)) {
    try {
      const std::string key(id, 16);
      IdGroup& g = g_ids.groups[key];
      bool known = true;
      auto insert = [&](std::vector<int32_t>& v) {
        const auto place = std::lower_bound(v.begin(), v.end(), at, [&](int32_t x, int32_t slot) {
          const int32_t sx = slot_of(l, x);
          known = known && sx != 0;
          return sx < slot;
        });
        v.insert(place, h);
      };
      insert(g.all);
      if (is_linked_kind(kind_of(h))) insert(g.linked);
      if (!known) return g_ids.drop();
      came_before(g, h, l);
      g_ids.id_of.emplace(h, key);
    } catch (const std::bad_alloc&) {
      return g_ids.drop();
    }
  }
  g_ids.seal();  // the write was this one
}

// The group of identifier id (16 characters, not blank) in a current
// index; null when the index cannot be had (then the list is walked).
IdGroup* id_group(const char* id, bool* indexed) {
  *indexed = id_index();
  if (!*indexed) return nullptr;
  const auto it = g_ids.groups.find(std::string(id, 16));
  return it == g_ids.groups.end() ? nullptr : &it->second;
}

// find_part over the parts with identifier id (16 characters, not blank),
// all of them or the linked ones: f(part, holder) until it answers true,
// in list order.
template <class F>
ELMPTR find_part_with_id(const char* id, bool linked_only, F f) {
  bool indexed = false;
  const IdGroup* g = id_group(id, &indexed);
  if (!indexed)
    return find_part([&](ELMPTR gp, ELMPTR gh) {
      return (!linked_only || is_linked_kind(kind_of(gh.hp))) && has_id(gh, id) && f(gp, gh);
    });
  if (g == nullptr) return ELMPTR{0, 0};
  const std::vector<int32_t> candidates = linked_only ? g->linked : g->all;  // f may write
  ELMPTR found{0, 0};
  for (int32_t h : candidates)
    if (part_hit(h, f, &found)) break;
  return found;
}

// The part of identifier id that holds the group descriptor: the first of
// a kind carrying one that has a descriptor of its own; {0, 0} when none.
ELMPTR holding_part(const char* id) {
  auto holds = [&](ELMPTR, ELMPTR gh) { return holds_desc(gh.hp); };
  bool indexed = false;
  IdGroup* g = id_group(id, &indexed);
  if (g == nullptr) return indexed ? ELMPTR{0, 0} : find_part_with_id(id, false, holds);
  g_ids.descs_current();
  if (g->holding >= 0) {
    const ELMPTR p = g->holding != 0 ? part_of_slot(g->holding) : ELMPTR{0, 0};
    if (g->holding == 0 || p.hp != 0) return p;
  }
  const ELMPTR p = find_part_with_id(id, false, holds);
  g = id_group(id, &indexed);  // the search reads only: still the same index
  if (g != nullptr) g->holding = p.hp != 0 ? vgk_payload(p.hp, PA_HOLDER) : 0;
  return p;
}

// A descriptor record of holder h written or deleted here: tells the
// index, when it knew of every write before this one (`known`).
void desc_written(int32_t h, bool known) {
  if (!known || !g_ids.current()) return;
  g_ids.desc_writes = vgk_rpl_holder_desc_writes();
  const auto it = g_ids.id_of.find(h);
  if (it == g_ids.id_of.end()) return;
  IdGroup& g = g_ids.groups[it->second];
  PartsList l;
  if (g.holding == h && !holds_desc(h)) g.holding = -1;
  else if (parts_list(&l)) came_before(g, h, l);
  else g.holding = -1;  // its place cannot be told: looked for again
}

// True when the index knows of every descriptor write so far.
bool descs_known() { return g_ids.current() && g_ids.desc_writes == vgk_rpl_holder_desc_writes(); }

// Deletes holder h's own descriptor record, telling the index.
void delete_desc(ELMPTR h) {
  const bool known = descs_known();
  C_meers_deladta(h, 1, PREC_DESC);
  desc_written(h.hp, known);
}

bool own_desc(ELMPTR h, parts_desc_data* d) {
  *d = parts_desc_data{};
  std::memset(d->description, ' ', 256);
  d->desc_length = 64;
  int32_t words[kDescWords] = {};
  const int32_t got = read_record(h, PREC_DESC, kDescWords, words);
  if (got < 0) return false;
  std::memcpy(d, words, size_t(got) * 4);
  d->field_num = int16_t(std::clamp<int32_t>(d->field_num, 0, 20));  // never past the fields read
  if (got < 66 + 2 * d->field_num) d->field_num = int16_t(std::max(0, (got - 66) / 2));
  return true;
}

void blank_desc(parts_desc_data* d) {
  *d = parts_desc_data{};
  std::memset(d->description, ' ', 256);
  d->desc_length = 64;
}
}  // namespace

// Only an index of the current model's content forgets h: an index of
// another model would lose that model's holder of the same header.
void parts_int::forget_holder_id(int32_t h) {
  if (g_ids.current()) g_ids.forget(h);
}

int32_t C_parts_gtpartid(int32_t mask, ELMPTR p, parts_id* id) {
  std::memset(id->id, ' ', 16);
  std::memset(id->ext, ' ', 4);
  id->id_length = 16;
  id->ext_length = 4;
  if (!(mask & 3)) return 10;
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  char sid[16], ext[4];
  if (kind_of(p.hp) == REF_PART_KIND || !stored_id(h, sid, ext)) return 41;
  auto copy = [](char* dst, const char* src, int32_t n) {
    int32_t k = 0;
    for (; k < n && src[k] != '\0'; ++k) dst[k] = src[k];
    for (; k < n; ++k) dst[k] = '\0';
  };
  if (mask & 1) copy(id->id, sid, 16);
  if (mask & 2) copy(id->ext, ext, 4);
  return 0;
}

int32_t C_parts_gtdesc_getdesc(ELMPTR p, parts_desc_data* d) {
  blank_desc(d);
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  return own_desc(h, d) ? 0 : (blank_desc(d), 43);
}

int32_t C_parts_gtdesc(int32_t iopt, ELMPTR p, parts_desc_data* d) {
  blank_desc(d);
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  const int32_t kind = kind_of(p.hp);
  if (kind == REF_PART_KIND) return 43;
  if (iopt == 2 || (iopt == 1 && !is_plain_kind(kind))) return C_parts_gtdesc_getdesc(p, d);
  if (iopt != 1) return 10;
  char id[16], ext[4];
  if (!stored_id(h, id, ext) || blank16(id)) return 43;
  ELMPTR holding_holder{};
  const ELMPTR holding = holding_part(id);
  const bool found = holding.hp != 0 && holder_of(holding, &holding_holder) && own_desc(holding_holder, d);
  if (!found) blank_desc(d);
  return found ? 0 : 43;
}

int32_t C_parts_stdesc_setdesc(ELMPTR p, const parts_desc_data* d) {
  if (p.mno != MD.cmno) return 1;
  if (d->field_num < 0 || d->field_num > 20) return 10;
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  const bool known = descs_known();
  const int32_t st = write_record(h, PREC_DESC, 66 + 2 * d->field_num, d);
  desc_written(h.hp, known);
  return st;
}

int32_t C_parts_stdesc_stlnkdsc(ELMPTR p, const parts_desc_data* d) {
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  char id[16], ext[4];
  if (!stored_id(h, id, ext) || blank16(id)) return 10;
  int32_t status = 0;
  find_part_with_id(id, true, [&](ELMPTR lp, ELMPTR lh) {
    if (is_linked_kind(kind_of(lh.hp)) && C_parts_stdesc_setdesc(lp, d) != 0) status = VGK_E_FULL;
    return status != 0;
  });
  return status;
}

int32_t C_parts_stdesc(int32_t iopt, ELMPTR p, parts_desc_data d) {
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  const int32_t kind = kind_of(p.hp);
  if (kind == REF_PART_KIND) return 43;
  if (iopt != 1 && iopt != 2) return 10;
  if (d.field_num < 0 || d.field_num > 20) return 10;
  if (iopt == 2 || kind == 11 || kind == 21) return C_parts_stdesc_setdesc(p, &d) == 0 ? 0 : VGK_E_FULL;
  char id[16], ext[4];
  if (!stored_id(h, id, ext) || blank16(id)) return 10;
  ELMPTR holding = holding_part(id);
  if (holding.hp == 0) holding = p;
  if (C_parts_stdesc_setdesc(holding, &d) != 0) return VGK_E_FULL;
  return C_parts_stdesc_stlnkdsc(p, &d) == VGK_E_FULL ? VGK_E_FULL : 0;
}

int32_t C_parts_stpartid(int32_t mask, ELMPTR p, parts_id in) {
  if (p.mno != MD.cmno) return 1;
  ELMPTR h{};
  if (int32_t st = C_parts_ckpaptr(p, &h); st != 0) return st;
  if (in.id_length < 0 || in.id_length > 16 || in.ext_length < 0 || in.ext_length > 4) return 10;
  char old_id[16], ext[4];
  if (!stored_id(h, old_id, ext)) {
    std::memset(old_id, ' ', 16);
    std::memset(ext, ' ', 4);
  }
  char id[16];
  std::memcpy(id, old_id, 16);
  auto over = [](char* dst, int32_t width, const char* src, int32_t n) {
    std::memset(dst, ' ', size_t(width));
    int32_t k = 0;
    for (; k < n && src[k] != '\0'; ++k) dst[k] = src[k];
    for (; k < n; ++k) dst[k] = '\0';
  };
  const int32_t kind = kind_of(p.hp);
  if (mask & 1) {
    char new_id[16];
    over(new_id, 16, in.id, in.id_length);
    if (is_plain_kind(kind) && !blank16(old_id) && std::memcmp(old_id, new_id, 16) != 0) {
      auto plain_with = [&](const char* which) {
        return find_part_with_id(which, false, [&](ELMPTR, ELMPTR gh) { return is_plain_kind(kind_of(gh.hp)); });
      };
      const bool new_taken = !blank16(new_id) && plain_with(new_id).hp != 0;
      parts_desc_data own{};
      if (own_desc(h, &own) && !C_parts_spacedsc(&own)) {
        ELMPTR heir = plain_with(old_id);
        if (heir.hp == p.hp) {
          bool after = false;
          heir = find_part_with_id(old_id, false, [&](ELMPTR gp, ELMPTR gh) {
            if (gp.hp == p.hp) return (after = true, false);
            return after && is_plain_kind(kind_of(gh.hp));
          });
        }
        if (heir.hp != 0 && heir.hp != p.hp && C_parts_stdesc_setdesc(heir, &own) != 0) return VGK_E_FULL;
        if (new_taken) delete_desc(h);
      } else {
        parts_desc_data group{};
        if (C_parts_gtdesc(1, p, &group) == 0 && !C_parts_spacedsc(&group) && !new_taken &&
            C_parts_stdesc_setdesc(p, &group) != 0)
          return VGK_E_FULL;
      }
    }
    std::memcpy(id, new_id, 16);
  }
  if (mask & 2) over(ext, 4, in.ext, in.ext_length);
  if (mask & 3) {
    char rec[20];
    std::memcpy(rec, id, 16);
    std::memcpy(rec + 16, ext, 4);
    const bool indexed = g_ids.current();
    if (write_record(h, PREC_ID, 5, rec) != 0) return VGK_E_FULL;
    if (indexed) index_id(h.hp, id);
  }
  if (blank16(id)) delete_desc(h);
  return 0;
}

int32_t C_parts_movedesc(ELMPTR p) {
  ELMPTR h{};
  if (!holder_of(p, &h) || !carries_desc(kind_of(p.hp))) return 0;
  parts_desc_data own{};
  char id[16], ext[4];
  if (!own_desc(h, &own) || C_parts_spacedsc(&own) || !stored_id(h, id, ext) || blank16(id)) return 0;
  const ELMPTR heir =
      find_part_with_id(id, false, [&](ELMPTR gp, ELMPTR gh) { return carries_desc(kind_of(gh.hp)) && gp.hp != p.hp; });
  if (heir.hp == 0) return 0;
  if (C_parts_stdesc_setdesc(heir, &own) != 0) return VGK_E_FULL;
  C_mltmi_micrnt(p.mno);
  delete_desc(h);
  return 0;
}

int32_t C_parts_gtsameid(int32_t mask, int32_t get_no, parts_id id, parts_lib_data lib, ELMPTR* out) {
  *out = ELMPTR{0, 0};
  if (get_no <= 0 || !(mask & (1 | 2 | PMASK_LIB))) return 10;
  const int32_t il = std::clamp(id.id_length, int32_t(0), int32_t(16));
  const int32_t el = std::clamp(id.ext_length, int32_t(0), int32_t(4));
  int32_t matches = 0;
  const ELMPTR found = find_part([&](ELMPTR gp, ELMPTR gh) {
    char sid[16], ext[4];
    if (kind_of(gh.hp) == REF_PART_KIND || !stored_id(gh, sid, ext)) return false;
    if ((mask & 1) && std::memcmp(sid, id.id, size_t(il)) != 0) return false;
    if ((mask & 2) && std::memcmp(ext, id.ext, size_t(el)) != 0) return false;
    if (mask & PMASK_LIB) {
      parts_lib_data l{};
      if (C_parts_gtlibnam(gp, &l) != 0 || std::memcmp(l.lib_name, lib.lib_name, 8) != 0) return false;
    }
    return ++matches == get_no;
  });
  if (found.hp == 0) return 10;
  *out = found;
  return 0;
}
