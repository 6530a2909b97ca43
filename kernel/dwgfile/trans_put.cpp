// Writing elements into the transfer mailbox: a root element of the current
// model (a view, detail, part holder or symbol definition), its sets, every
// element under it with its data, a hatching's user pattern, attributes, set
// list and additional data, and the members of compounds, expressed in
// drawing coordinates.
//
// State: BFTEL (the axes), the count of elements written, IOBF2.
// Invariants:
//   1. The source model is word for word what it was after any pass,
//      failures included: set lists and status bits are changed only in the
//      copies written; an element transformed for the stream has its words
//      saved first and put back bit for bit (words the transform appended
//      are cleared and the model's counters restored).
//   2. Blocks are copied only within their element's block; an attribute or
//      set list longer than IOBF2.slst goes through a buffer of its own size.
//   3. One walk over the root's class chains, bounded by the model's headers.
#include <cstring>

#include "cel_blocks.h"
#include "drfprm.h"
#include "expand.h"
#include "geometry_blocks.h"
#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "entity_blocks.h"
#include "entity_svc.h"
#include "geom_telem.h"
#include "group.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "raster.h"
#include "subcore.h"
#include "symbols.h"
#include "trans.h"
#include "trans_words.h"
#include "trelem.h"

BFTEL_BLOCK BFTEL;

namespace {

int32_t elm_count;  // elements counted by the last element pass

constexpr double kIdentity[5] = {0, 0, 1, 0, 1};

bool is_identity(const double* ax) {
  for (int i = 0; i < 5; ++i)
    if (ax[i] != kIdentity[i]) return false;
  return true;
}

bool list_mode() { return IUETRN.trans_flag != 0 && IUETRN.setflg != 0; }

int32_t type_of(int32_t hp) { return vgk_elm_type(hp); }
int32_t sub_of(int32_t hp) { return vgk_elm_subtype(hp); }

// Sets 3012 of sub-types 100 to 102 and sets 3030 to 3032: the sets a
// changed-axis or listed transfer leaves behind.
bool is_local_set(int32_t s) {
  if (!vgk_is_used_hp(s)) return false;
  const int32_t t = type_of(s);
  return (t == ELM_USER_SET && sub_of(s) >= 100 && sub_of(s) <= 102) ||
         (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032);
}

// The set list of element hp: its block address, entry count and entries.
struct SetList {
  int32_t a = 0, n = 0;
  int32_t at(int32_t k) const { return vgk_d4(int64_t(a) + 2 + k); }  // k 1..n
};
SetList set_list(int32_t hp) {
  SetList s;
  const int32_t a = vgk_h4(hp + HW_SET);
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) return s;
  s.a = a;
  s.n = vgk_d4(a + 2);
  if (s.n < 0) s.n = 0;
  if (s.n > vgk_d4(a) - 3) s.n = vgk_d4(a) - 3;
  return s;
}

// The members of a compound: its main block {len, owner, n, members...}.
struct Members {
  SetList l;
  explicit Members(int32_t hp) {
    const int32_t a = vgk_h4(hp + HW_DATA1);
    if (!vgk_block_sane(a) || vgk_d4(a) < 3) return;
    l.a = a;
    l.n = vgk_d4(a + 2);
    if (l.n < 0) l.n = 0;
    if (l.n > vgk_d4(a) - 3) l.n = vgk_d4(a) - 3;
  }
  int32_t n() const { return l.n; }
  int32_t at(int32_t k) const { return l.at(k); }
};

int32_t first_set(int32_t hp) {
  const SetList s = set_list(hp);
  return s.n >= 1 ? s.at(1) : 0;
}

using Words = trans_words::Words;
Words scratch;  // a block on its way into the stream
Words saved;    // words of elements transformed in place

// Saves the headers and blocks of elements about to be transformed in
// place, and puts them back bit for bit.
class SourceGuard {
 public:
  SourceGuard() {
    mdatao_ = MODEL.mdatao, munint_ = MODEL.munint, mfree_ = MODEL.mfree, mname_ = MODEL.mname;
    mno_ = MD.cmno;
    used_ = 0;
  }
  // False without memory (nothing may then be transformed).
  bool save(int32_t hp) {
    const int32_t a1 = vgk_h4(hp + HW_DATA1), a2 = vgk_h4(hp + HW_DATA2);
    const int32_t l1 = block_len(a1), l2 = block_len(a2);
    if (!saved.reserve(int64_t(used_) + 5 + HW_WORDS + l1 + l2)) return false;
    int32_t* p = saved.w + used_;
    p[0] = hp, p[1] = a1, p[2] = l1, p[3] = a2, p[4] = l2;
    for (int32_t k = 0; k < HW_WORDS; ++k) p[5 + k] = vgk_h4(hp + k);
    if (l1) std::memcpy(p + 5 + HW_WORDS, &MD4D.base[a1 - 1], size_t(l1) * 4);
    if (l2) std::memcpy(p + 5 + HW_WORDS + l1, &MD4D.base[a2 - 1], size_t(l2) * 4);
    used_ += 5 + HW_WORDS + l1 + l2;
    return true;
  }
  void restore() {
    if (MD.cmno != mno_) C_mltmi_micrnt(mno_);
    for (int32_t at = 0; at < used_;) {
      const int32_t* p = saved.w + at;
      const int32_t hp = p[0], a1 = p[1], l1 = p[2], a2 = p[3], l2 = p[4];
      for (int32_t k = 0; k < HW_WORDS; ++k) MD4H.base[hp + k - 1] = p[5 + k];
      if (l1) std::memcpy(&MD4D.base[a1 - 1], p + 5 + HW_WORDS, size_t(l1) * 4);
      if (l2) std::memcpy(&MD4D.base[a2 - 1], p + 5 + HW_WORDS + l1, size_t(l2) * 4);
      at += 5 + HW_WORDS + l1 + l2;
    }
    // Words appended by the transform go; so do headers it took.
    if (MODEL.mdatao > mdatao_ && MODEL.mdatao - 1 <= MD4D.len)
      std::memset(&MD4D.base[mdatao_ - 1], 0, size_t(MODEL.mdatao - mdatao_) * 4);
    if (MODEL.munint > munint_ && MODEL.munint - 1 <= MD4H.len)
      std::memset(&MD4H.base[munint_ - 1], 0, size_t(MODEL.munint - munint_) * 4);
    MODEL.mdatao = mdatao_, MODEL.munint = munint_, MODEL.mfree = mfree_, MODEL.mname = mname_;
    used_ = 0;
  }

 private:
  static int32_t block_len(int32_t a) {
    if (a <= 0 || !vgk_block_sane(a)) return 0;
    const int64_t l = vgk_d4(a);
    return (l >= 2 && a + l - 1 <= MD4D.len) ? int32_t(l) : 0;
  }
  int32_t mdatao_, munint_, mfree_, mname_, mno_, used_;
};

// Element changes are allowed on the active model only: while a source
// element is moved for the stream, its model stands as the active one.
class ActiveAs {
 public:
  explicit ActiveAs(int32_t mno) : saved_(MD.amno) { MD.amno = mno; }
  ~ActiveAs() { MD.amno = saved_; }

 private:
  int32_t saved_;
};

// Records the data position of a piece in the current cell.
void note_data_position(int32_t drno[2]) {
  drno[0] = IOBF2.bfdcno, drno[1] = IOBF2.bfdnwd;
  cel_def_chkinf rec{};
  if (IOBF2.bfcvd > 0 && C_cel_edcelinf(1, IOBF2.bfcvd - 1, &rec) == 0) {
    rec.bfinf.data_enblk = drno[0];
    rec.bfinf.data_enrec = drno[1];
    C_cel_edcelinf(2, IOBF2.bfcvd - 1, &rec);
  }
}

int32_t data_room() {
  if (IOBF2.bfdnwd > IOBF2.bfdsiz) return C_trans_mbxwrite(2);
  return 0;
}

// Appends the block at data address a (its length word tagged with tag).
// Only the words inside the model's used data area are taken.
int32_t put_block(int32_t a, uint32_t tag, int32_t drno[2]) {
  if (const int32_t rc = data_room(); rc != 0) return rc;
  note_data_position(drno);
  int64_t len = vgk_block_sane(a) ? vgk_d4(a) : 0;
  if (len > MODEL.mdatao - a) len = MODEL.mdatao - a;
  if (len < 2) {
    const int32_t empty[2] = {int32_t(2u | tag), 0};
    return C_trans_mbxputdt(2, empty);
  }
  if (tag == 0) {
    // The data block goes straight from the model into the stream.
    const int32_t first = int32_t(len);
    if (const int32_t rc = C_trans_mbxputdt(1, &first); rc != 0) return rc;
    return C_trans_mbxputdt(int32_t(len) - 1, &MD4D.base[a]);
  }
  // Tagged blocks pass through slst, or a buffer of their own size.
  int32_t* buf = IOBF2.slst;
  if (len > TRANS_SLST_WORDS) {
    if (!scratch.reserve(len)) return TRANS_NOMEM;
    buf = scratch.w;
  }
  IOBF2.slstln = int32_t(len);
  std::memcpy(buf, &MD4D.base[a - 1], size_t(len) * 4);
  buf[0] = int32_t(uint32_t(len) | tag);
  return C_trans_mbxputdt(int32_t(len), buf);
}

// The user pattern definition of a hatching with pattern number 100 to
// 199, 0 when the pattern table names none.
int32_t C_trans_mbxputel_pattarn(int32_t hp) {
  const int32_t patno = vgk_payload(hp, 0) & 0xFFFF;
  if (patno < 100 || patno > 199) return -1;
  ELMPTR tbl{};
  if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &tbl) != 0) return 0;
  const int32_t a = vgk_h4(tbl.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return 0;
  int32_t n = vgk_d4(a) - 2;
  if (n > 500) n = 500;
  for (int32_t k = 0; k + 1 < n; k += 2)
    if ((vgk_d4(int64_t(a) + 2 + k + 1) & 0xFFFF) == patno) return vgk_d4(int64_t(a) + 2 + k);
  return 0;
}

// The additional-data block of an element: its records in order, nothing
// when none applies.
int32_t put_additional(int32_t hp, int32_t drno[2]) {
  const ELMPTR e{MD.cmno, hp};
  int32_t fixed[64];
  int32_t n = 1;  // fixed[0]: the length word
  auto put_double = [&](double v) {
    std::memcpy(&fixed[n], &v, 8);
    n += 2;
  };
  int32_t ls = 0;
  double adjust = 0.0;
  if (C_styl2_getstyl(e, &ls, &adjust) == 0 && ls >= 200 && adjust != 0.0) {
    fixed[n++] = 6, fixed[n++] = TRANS_AD_STYLE, fixed[n++] = ls, fixed[n++] = 0;
    put_double(adjust);
  }
  if (!IOBF2.trans_v3sim) {
    int32_t v = 0, got = 0;
    if (C_mgqry_retadta(e, 1, 1, TRANS_AD_5400, &got, &v) != 1 && got >= 1 && v >= 2)
      fixed[n++] = 4, fixed[n++] = TRANS_AD_5400, fixed[n++] = v, fixed[n++] = 0;
  }
  int32_t lw = 0, idx = 0, endc = 0;
  double width = 0.0;
  C_mgqry_getwdth(e, &lw, &idx, &endc, &width);
  if (lw == 100 && width > 0.0) {
    fixed[n++] = 6, fixed[n++] = TRANS_AD_WIDTH, fixed[n++] = 100, fixed[n++] = endc;
    put_double(width);
  }
  // Variable records: hidden-line information, spline flags.
  int32_t hid_words = 0, hid_count = 0;
  double* hid = nullptr;
  const int32_t hlen = C_parts_adsublen(e, 1, TRANS_AD_HIDDEN);
  const bool hidden_wanted = C_fkflcm_gtcmpmod() != 0 || SYCOM.keep_hideinfo != 0 ||
                             (IOBF2.use_hdinfo != 0 && C_parts_gtimppa() != 0);
  if (hlen > 0 && hidden_wanted) {
    const int32_t pairs = (hlen - 1) / 2;
    hid = static_cast<double*>(C_subcore_malloc((pairs + 16) * 8));
    if (!hid) return TRANS_NOMEM;
    std::memset(hid, 0, size_t(pairs + 16) * 8);
    hid_count = C_parts_gethdinf(e, hid);
    if (hid_count < 0) {
      C_subcore_free(hid);
      return hid_count == -212 ? TRANS_NOMEM : 150;
    }
    hid_words = 2 * pairs + 4;
  }
  int32_t spl_words = 0, spl_m = 0;
  double* spl = nullptr;
  if (!IOBF2.trans_v3sim && type_of(hp) == ELM_SPLINE && sub_of(hp) == 0 &&
      C_spflg_flgqry(e) == TRANS_AD_SPLFLAG) {
    spl = static_cast<double*>(C_subcore_malloc(3 * 200 * 8 + 8));
    if (!spl) {
      C_subcore_free(hid);
      return TRANS_NOMEM;
    }
    C_spflg_flgret(e, TRANS_AD_SPLFLAG, 200, &spl_m, spl);
    if (spl_m > 200) spl_m = 200;
    if (spl_m >= 1) spl_words = 6 * spl_m;
  }
  const int32_t total = n + hid_words + spl_words;
  int32_t rc = 0;
  if (total > 1) {
    fixed[0] = int32_t(uint32_t(total) | TRANS_TAG_ADDDATA);
    rc = data_room();
    if (rc == 0) note_data_position(drno);
    if (rc == 0) rc = C_trans_mbxputdt(n, fixed);
    if (rc == 0 && hid_words) {
      const int32_t head[4] = {hid_words, TRANS_AD_HIDDEN, hid_count, 0};
      rc = C_trans_mbxputdt(4, head);
      if (rc == 0) rc = C_trans_mbxputdt(hid_words - 4, reinterpret_cast<int32_t*>(hid));
    }
    if (rc == 0 && spl_words) {
      const int32_t head[4] = {spl_words, TRANS_AD_SPLFLAG, spl_m, 0};
      rc = C_trans_mbxputdt(4, head);
      if (rc == 0) rc = C_trans_mbxputdt(spl_words - 4, reinterpret_cast<int32_t*>(spl));
    }
  }
  C_subcore_free(hid);
  C_subcore_free(spl);
  return rc;
}

// Piece 1 with the header words given (the element's own, or a copy whose
// set pointer and bits a filtered write changed) and the set list the work
// rule looks at.
int32_t put_element(int32_t hp, const int32_t* words, int32_t first, int32_t hrno[2], int32_t drno[2]) {
  int32_t h[HW_WORDS];
  for (int32_t k = 0; k < HW_WORDS; ++k) h[k] = words ? words[k] : vgk_h4(hp + k);
  h[HW_WORK] = 0;
  auto set_kind = [](int32_t s) {
    if (!vgk_is_used_hp(s)) return false;
    const int32_t t = type_of(s);
    return (t == ELM_USER_SET || (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032)) &&
           !(sub_of(s) >= 25 && sub_of(s) <= 29);
  };
  if (set_kind(hp) || set_kind(first)) h[HW_WORK] = hp;
  if (const int32_t rc = vgk_trans_puthead(h); rc != 0) return rc;
  hrno[0] = IOBF2.bfhcno, hrno[1] = IOBF2.bfhnwd - TRANS_HEADER_WORDS;
  int32_t a = vgk_h4(hp + HW_DATA1);
  if (const int32_t rc = data_room(); rc != 0) return rc;
  note_data_position(drno);
  int32_t rc = 0;
  if (vgk_block_sane(a)) {
    rc = put_block(a, 0, drno);
  } else {
    const int32_t empty[2] = {2, hp};
    rc = C_trans_mbxputdt(2, empty);
  }
  if (rc == 0 && type_of(hp) == ELM_HATCH) {
    const int32_t def = C_trans_mbxputel_pattarn(hp);
    if (def >= 0) {
      int32_t d[2];
      a = vgk_is_used_hp(def) ? vgk_h4(def + HW_DATA1) : 0;
      rc = put_block(a, 0, d);  // an unknown pattern travels as an empty block
    }
  }
  return rc;
}

// Writes one piece of element hp; for pieces 1 and 3, with the set list
// filtered when filter is set (sets local to the source are left out).
int32_t put_elmset(bool compound, int32_t piece, int32_t hp, bool filter, int32_t hrno[2], int32_t drno[2]) {
  const SetList s = set_list(hp);
  const ELMPTR e{MD.cmno, hp};
  const bool filtered = s.a != 0 && filter && !IOBF2.trans_v3sim;
  if (!filtered) {
    if (piece == 3) {
      IOBF2.slstpt = s.a;
      return s.a ? put_block(s.a, TRANS_TAG_SETLIST, drno) : 0;
    }
    return compound ? C_trans_mbxputcm(piece, e, hrno, drno, nullptr, -1)
                    : C_trans_mbxputel(piece, e, hrno, drno, nullptr, -1);
  }
  // The filtered list: {len, owner, n, kept sets...}.
  if (!scratch.reserve(int64_t(s.n) + 3)) return TRANS_NOMEM;
  int32_t kept = 0;
  for (int32_t k = 1; k <= s.n; ++k)
    if (!is_local_set(s.at(k))) scratch.w[3 + kept++] = s.at(k);
  if (piece == 3) {
    if (kept == 0) return 0;
    scratch.w[0] = int32_t(uint32_t(kept + 3) | TRANS_TAG_SETLIST);
    scratch.w[1] = hp;
    scratch.w[2] = kept;
    if (const int32_t rc = data_room(); rc != 0) return rc;
    note_data_position(drno);
    return C_trans_mbxputdt(kept + 3, scratch.w);
  }
  int32_t h[HW_WORDS];
  for (int32_t k = 0; k < HW_WORDS; ++k) h[k] = vgk_h4(hp + k);
  if (kept == 0) h[HW_SET] = 0;
  h[HW_STATUS] = int32_t(uint32_t(h[HW_STATUS]) & ~((1u << VGK_ST_PDB) | (1u << VGK_ST_ERSB)));
  const int32_t first = kept ? scratch.w[3] : 0;
  if (compound) return C_trans_mbxputcm(piece, e, hrno, drno, h, first);
  return put_element(hp, h, first, hrno, drno);
}

bool group_transfer() { return C_parts_gtgrptrn() != 0; }

// Attributes, then the set list (unless a marked user set forbids it).
int32_t C_trans_mbxput_atrset(int32_t hp, bool c) {
  const ELMPTR e{MD.cmno, hp};
  int32_t hrno[2], drno[2];
  const int32_t na = C_meqry_attcnt(e);
  for (int32_t k = 0; k < na; ++k) {
    ELMPTR att{};
    C_meqry_getatt(e, 1, k, &att);
    if (att.hp == 0) continue;
    C_mltmi_micrnt(e.mno);
    if (const int32_t rc = C_trans_mbxputel(2, att, hrno, drno, nullptr, -1); rc != 0) return rc;
  }
  if (C_parts_gteditpa() != 0) return 0;
  const SetList s = set_list(hp);
  if (s.a == 0) return 0;
  if (!IOBF2.trans_v3sim)
    for (int32_t k = 1; k <= s.n; ++k) {
      const int32_t set = s.at(k);
      if (vgk_is_used_hp(set) && type_of(set) == ELM_USER_SET && sub_of(set) == 1 &&
          C_trans_mbxput_sentence(ELMPTR{MD.cmno, set}) == 1)
        return 0;
    }
  return put_elmset(false, 3, hp, c, hrno, drno);
}

bool additional_check(int32_t hp) {
  int32_t d = 0, l = 0;
  return C_mgqry_ptrck2(ELMPTR{MD.cmno, hp}, &d, &l) == 0;
}

int32_t put_additional_piece(int32_t hp) {
  if (!additional_check(hp)) return 0;
  int32_t hrno[2], drno[2];
  return C_trans_mbxputel(4, ELMPTR{MD.cmno, hp}, hrno, drno, nullptr, -1);
}

bool pointer_ok(int32_t hp) {
  int32_t err = 1;
  C_mgqry_ptrchk(ELMPTR{MD.cmno, hp}, &err);
  return err == 0;
}

bool in_compound(int32_t hp) {
  ELMPTR par{};
  int32_t ct[2] = {0, 0};
  C_meqry_cmpchk(ELMPTR{MD.cmno, hp}, &par, ct);
  return ct[0] != 0;
}

// The elements under a root: its eight class chains in order, or the
// pointer stack in list mode. Bounded by the model's headers.
class RootWalk {
 public:
  RootWalk(int32_t root, bool listed) : root_(root), listed_(listed) {
    const int32_t a = vgk_h4(root + HW_DATA1);
    slots_ = (vgk_block_sane(a) && vgk_d4(a) >= 26) ? a + 2 : 0;
    limit_ = int64_t(MODEL.munint) / 12 + 8;
  }
  int32_t next() {
    if (listed_) {
      int32_t no = ++pos_, v = 0;
      C_trans_stoptr(3, &no, &v);
      return v;
    }
    if (slots_ == 0) return 0;
    if (cur_ != 0) {
      const int32_t n = vgk_h4(cur_ + HW_DOWN);
      cur_ = (n != root_ && vgk_is_used_hp(n) && ++steps_ <= limit_) ? n : 0;
      if (cur_) return cur_;
    }
    while (++cls_ <= 8) {
      const int32_t h = vgk_d4(int64_t(slots_) + 3 * (cls_ - 1));
      if (h != root_ && vgk_is_used_hp(h) && ++steps_ <= limit_) return cur_ = h;
    }
    return 0;
  }

 private:
  int32_t root_;
  bool listed_;
  int32_t slots_ = 0, cur_ = 0, cls_ = 0, pos_ = 0;
  int64_t steps_ = 0, limit_ = 0;
};

// The sets (and set data, constraint sets, parameter table) of the root.
int32_t C_trans_mbxput_setout(int32_t root, bool axis_change) {
  int32_t hrno[2], drno[2];
  const bool sim = IOBF2.trans_v3sim != 0;
  if (type_of(root) == ELM_PART_HOLDER) {
    const int32_t cnt = C_meqry_gtcntptr(ELMPTR{MD.cmno, root});
    if (vgk_is_used_hp(cnt)) {
      SourceGuard g;
      const bool move = BFTEL.ltelm != 0 && g.save(cnt);
      if (move) {
        ActiveAs source(MD.cmno);
        C_merpl_telemcnt(BFTEL.oldaxs, BFTEL.newaxs, ELMPTR{MD.cmno, cnt});
      }
      const int32_t rc = C_trans_mbxputel(1, ELMPTR{MD.cmno, cnt}, hrno, drno, nullptr, -1);
      if (move) g.restore();
      if (rc != 0) return rc;
    }
  }
  if (C_parts_gteditpa() != 0) return 0;
  const bool listed = list_mode();
  bool table_written = false;
  ELMPTR table{};
  if (type_of(root) == ELM_VIEW && !listed && !axis_change && C_meqry_getmdlh(ELM_PARAMETER_TABLE, &table) == 0 &&
      vgk_is_used_hp(table.hp)) {
    ELMPTR vl{};
    const bool first_view = C_meqry_getmdlh(ELM_VIEW_LIST, &vl) == 0 && vgk_payload(vl.hp, 0) == root;
    if (sim || DTCOM.all_view_flg == 0 || first_view) {
      if (const int32_t rc = C_trans_mbxputel(1, table, hrno, drno, nullptr, -1); rc != 0) return rc;
      table_written = true;
    }
  }
  const bool c = listed || axis_change;
  RootWalk walk(root, listed);
  for (int32_t hp = walk.next(); hp != 0; hp = walk.next()) {
    if (!pointer_ok(hp)) continue;
    const int32_t t = type_of(hp), sub = sub_of(hp);
    bool take = false;
    if (t == ELM_SET_DATA) {
      if (!listed && !in_compound(hp)) {
        const int32_t s = first_set(hp);
        if (sim || !vgk_is_used_hp(s)) take = true;
        else if (type_of(s) == ELM_USER_SET && sub_of(s) == 1)
          take = C_trans_mbxput_sentence(ELMPTR{MD.cmno, s}) == 0;
        else
          take = !c || !is_local_set(s);
      }
    } else if (t == ELM_USER_SET) {
      if (sub == 1) take = C_trans_mbxput_sentence(ELMPTR{MD.cmno, hp}) == 0;
      else if (sub >= 25 && sub <= 29) take = false;
      else if (sub >= 100 && sub <= 102) take = sim || !c;
      else take = true;
    } else if (t >= ELM_CONSTRAINT_SET && t <= ELM_PARAM_DIM_SET_3032) {
      take = !c;
    } else if (t == ELM_PARAMETER_TABLE) {
      take = !c && !table_written;
    }
    if (!take) continue;
    if (const int32_t rc = put_elmset(false, 1, hp, c, hrno, drno); rc != 0) return rc;
    if (const int32_t rc = C_trans_mbxput_atrset(hp, c); rc != 0) return rc;
    if (const int32_t rc = put_additional_piece(hp); rc != 0) return rc;
  }
  return 0;
}

enum class Kind { kSkip, kElement, kCompound, kPlain };

Kind kind_of(int32_t hp, bool determent) {
  const int32_t t = type_of(hp), sub = sub_of(hp);
  const bool symbl = IOBF2.bfsmbl == 1;
  switch (t) {
    case ELM_TEXT:
      return (sub == 4 || sub == 5 || NLS_code_aspstxiu(sub) == 20) ? Kind::kSkip : Kind::kElement;
    case ELM_AXIS: return determent ? Kind::kSkip : Kind::kElement;
    case ELM_DITTO:
    case ELM_PART: return symbl ? Kind::kSkip : Kind::kElement;
    case ELM_SYMBOL:
      if (sub == 0) return (SMTRN.lsmtrn != 0 && !symbl) ? Kind::kElement : Kind::kSkip;
      if (sub == 1) return symbl ? Kind::kSkip : Kind::kElement;
      return Kind::kElement;
    case ELM_POINT: case ELM_LINE: case ELM_ARC: case ELM_SPLINE: case ELM_MULTILINE: case ELM_BREAKLINE:
    case ELM_HATCH:
      return Kind::kElement;
    case ELM_SYSTEM_SET: return (sub == 2 && C_parts_gtcopypa() == 0) ? Kind::kCompound : Kind::kSkip;
    case ELM_COMPOUND: return (sub == 5 && symbl) ? Kind::kSkip : Kind::kCompound;
    default: break;
  }
  if ((t >= 3014 && t <= 3016) || (t >= 3019 && t <= 3021)) return Kind::kCompound;
  if (t >= 9000 && t <= 9500) return Kind::kPlain;
  return Kind::kSkip;
}

int32_t C_trans_mbxput_elmout(int32_t root, bool determent, bool axis_change) {
  const bool listed = list_mode() && IUETRN.image_mode != 2;
  const bool c = list_mode() || axis_change;
  const bool grp = group_transfer();
  RootWalk walk(root, listed);
  ELMPTR g{};
  auto next = [&]() -> int32_t {
    if (grp && !listed) {
      C_group_sbnxttmp(g, &g);
      if (g.hp != 0) C_mltmi_micrnt(g.mno);
      return g.hp;
    }
    return walk.next();
  };
  int32_t hrno[2], drno[2];
  for (int32_t hp = next(); hp != 0; hp = next()) {
    if (!pointer_ok(hp) || in_compound(hp)) continue;
    const uint32_t st = uint32_t(vgk_h4(hp + HW_STATUS));
    if (c && !IOBF2.trans_v3sim && (st >> VGK_ST_PDB & 1u) && (st >> VGK_ST_HIDB & 1u)) continue;
    const int32_t parent = first_set(hp);
    if (vgk_is_used_hp(parent) && type_of(parent) == ELM_SYSTEM_SET && sub_of(parent) == 2) continue;
    const Kind k = kind_of(hp, determent);
    if (k == Kind::kSkip) continue;
    const int32_t t = type_of(hp);
    if (t != ELM_AXIS && t != ELM_DITTO && t != ELM_PART) ++elm_count;
    int32_t rc = 0;
    if (k == Kind::kCompound) {
      rc = put_elmset(true, 1, hp, c, hrno, drno);
      if (rc != 0) return rc;
      continue;
    }
    if (k == Kind::kPlain) {
      rc = put_elmset(false, 1, hp, c, hrno, drno);
      if (rc != 0) return rc;
      continue;
    }
    {
      SourceGuard guard;
      const bool move = BFTEL.ltelm != 0;
      if (move && !guard.save(hp)) return TRANS_NOMEM;
      if (move) {
        const int32_t mno = MD.cmno;
        ActiveAs source(mno);
        C_geom_telem(BFTEL.oldaxs, BFTEL.newaxs, ELMPTR{mno, hp});
        C_mltmi_micrnt(mno);
      }
      rc = put_elmset(false, 1, hp, c, hrno, drno);
      if (move) guard.restore();
    }
    if (rc != 0) return rc;
    if (IOBF2.bfsmbl == 0 && !grp)
      if ((rc = C_trans_mbxput_atrset(hp, c)) != 0) return rc;
    if ((rc = put_additional_piece(hp)) != 0) return rc;
  }
  return 0;
}

}  // namespace

int32_t C_trans_mbxput_sentence(ELMPTR set) {
  if (C_mltmi_micrnt(set.mno) != 0) return 0;
  // The set and the sets above it, breadth first, each looked at once per
  // step budget (set nesting is shallow; a loop is cut by the budget).
  int32_t queue[64];
  int32_t head = 0, tail = 0;
  queue[tail++] = set.hp;
  int64_t budget = int64_t(MODEL.munint) / 12 + 8;
  while (head < tail && budget-- > 0) {
    const int32_t s = queue[head++];
    if (!vgk_is_used_hp(s)) continue;
    int32_t len = 0;
    if (C_mgqry_retadta(ELMPTR{set.mno, s}, 0, 1, 5200, &len, nullptr) != 1) return 1;
    const SetList l = set_list(s);
    for (int32_t k = 1; k <= l.n && tail < 64; ++k) queue[tail++] = l.at(k);
  }
  return 0;
}

int32_t C_trans_mbxputel(int32_t iopt, ELMPTR ptr, int32_t hrno[2], int32_t drno[2], const int32_t* header,
                         int32_t data_len) {
  if (iopt < 1 || iopt > 4) return TRANS_BADOPT;
  if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) return 1;
  switch (iopt) {
    case 1: return put_element(ptr.hp, header, header ? data_len : first_set(ptr.hp), hrno, drno);
    case 2: return put_block(vgk_h4(ptr.hp + HW_DATA1), TRANS_TAG_ATTR, drno);
    case 3: {
      IOBF2.slstpt = vgk_h4(ptr.hp + HW_SET);
      return IOBF2.slstpt ? put_block(IOBF2.slstpt, TRANS_TAG_SETLIST, drno) : 0;
    }
    default: return put_additional(ptr.hp, drno);
  }
}

// header, when given, is the filtered header copy and data_len the first
// set of the filtered list (for the work rule).
int32_t C_trans_mbxputcm(int32_t iopt, ELMPTR ptr, int32_t hrno[2], int32_t drno[2], const int32_t* header,
                         int32_t data_len) {
  if (iopt != 1) return TRANS_BADOPT;
  if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) return 1;
  const int32_t hp = ptr.hp;
  if (const int32_t rc = put_element(hp, header, header ? data_len : first_set(hp), hrno, drno); rc != 0)
    return rc;
  if (IOBF2.bfsmbl != 1 && !group_transfer()) {
    const int32_t na = C_meqry_attcnt(ptr);
    for (int32_t k = 0; k < na; ++k) {
      ELMPTR att{};
      C_meqry_getatt(ptr, 1, k, &att);
      if (att.hp == 0) continue;
      if (const int32_t rc = C_trans_mbxputel(2, att, hrno, drno, nullptr, -1); rc != 0) return rc;
    }
    if (C_parts_gteditpa() == 0 && vgk_h4(hp + HW_SET) != 0)
      if (const int32_t rc = put_elmset(false, 3, hp, list_mode(), hrno, drno); rc != 0) return rc;
  }
  if (const int32_t rc = put_additional_piece(hp); rc != 0) return rc;
  // Members, in order; moved into drawing coordinates with the compound.
  const Members members{hp};
  SourceGuard guard;
  const bool move = BFTEL.ltelm != 0;
  if (move) {
    if (!guard.save(hp)) return TRANS_NOMEM;
    for (int32_t k = 1; k <= members.n(); ++k)
      if (vgk_is_used_hp(members.at(k)) && !guard.save(members.at(k))) {
        guard.restore();
        return TRANS_NOMEM;
      }
    ELMPTR moved{};
    int32_t iret = 0;
    ActiveAs source(ptr.mno);
    C_mgrpl_trelem(10, BFTEL.oldaxs, BFTEL.newaxs, ptr, &moved, &iret);
    C_mltmi_micrnt(ptr.mno);
  }
  int32_t rc = 0;
  for (int32_t k = 1; k <= members.n() && rc == 0; ++k) {
    const int32_t m = members.at(k);
    if (!vgk_is_used_hp(m)) continue;
    rc = put_element(m, nullptr, first_set(m), hrno, drno);
    if (rc == 0) rc = put_additional_piece(m);
  }
  if (move) guard.restore();
  return rc;
}

int32_t C_trans_mbxputnm(int32_t option) {
  if (option == 0) {
    elm_count = 0;
    return 0;
  }
  return elm_count;
}

int32_t C_trans_mbxput(int32_t iopt, ELMPTR ptr) {
  if (iopt != 1 && iopt != 10) return TRANS_BADOPT;
  if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) return 1;
  int32_t order[8], view = 0, which = 0;
  C_mgoper_gettrv(order, &view, &which);
  C_mgoper_rstrvs();
  if (IUETRN.trans_flag == 0) {
    BFTEL.ltelm = 0;
    if (C_parts_gtcopypa() != 0 && type_of(ptr.hp) == ELM_PART_HOLDER) {
      // A part holder copied by the part copy: its members and its axis
      // element go across as stored, in the holder's own frame.
    } else if (C_parts_gttranfl() != 0) {
      BFTEL.ltelm = 1;
      std::memcpy(BFTEL.newaxs, kIdentity, sizeof kIdentity);
    } else {
      int32_t vord = 0;
      C_meqry_getax(&vord, BFTEL.oldaxs);
      if (DTCOM.all_view_flg != 0) std::memcpy(BFTEL.oldaxs, kIdentity, sizeof kIdentity);
      if (!is_identity(BFTEL.oldaxs)) {
        BFTEL.ltelm = 1;
        std::memcpy(BFTEL.newaxs, kIdentity, sizeof kIdentity);
      }
    }
    C_mltmi_micrnt(ptr.mno);
  }
  bool axis_change = iopt == 10, determent = false;
  if (type_of(ptr.hp) == ELM_VIEW) {
    ELMPTR a11{}, a14{};
    C_meoper_ptrax(11, &a11);
    C_meoper_ptrax(14, &a14);
    C_mltmi_micrnt(ptr.mno);
    if (a11.hp != a14.hp) axis_change = determent = true;
  }
  int32_t rc = 0;
  if (IOBF2.bfsmbl == 0 && !group_transfer()) rc = C_trans_mbxput_setout(ptr.hp, axis_change);
  if (rc == 0) rc = C_trans_mbxput_elmout(ptr.hp, determent, axis_change);
  cel_def_chkinf rec{};
  if (IOBF2.bfcvd > 0 && C_cel_edcelinf(1, IOBF2.bfcvd - 1, &rec) == 0) {
    rec.bfinf.data_enblk = IOBF2.bfdcno;
    rec.bfinf.data_enrec = IOBF2.bfdnwd - 1;
    C_cel_edcelinf(2, IOBF2.bfcvd - 1, &rec);
  }
  C_mltmi_micrnt(ptr.mno);
  C_mgoper_settrv(order, view, which);
  return rc;
}
