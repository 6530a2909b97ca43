// Shared helpers of the symbol and label builders (symbol_int.h).
#include "symbol_int.h"

#include "elmtypes.h"
#include "geometry.h"
#include "meqry.h"
#include "merpl.h"

#include <cstring>

namespace sym {

// Keeps the set's own order but drops null pointers and those that fail the pointer check, so the
// result can be shorter than the set's member count.
std::vector<ELMPTR> members(ELMPTR set) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dtalen);
  std::vector<ELMPTR> out;
  if (kids <= 0) return out;
  std::vector<ELMPTR> all(size_t(kids), ELMPTR{0, 0});
  C_meqry_getmem(set, kids, 0, all.data());
  out.reserve(all.size());
  for (ELMPTR m : all) {
    int32_t err = 1;
    if (m.hp != 0) C_mgqry_ptrchk(m, &err);
    if (err == 0) out.push_back(m);
  }
  return out;
}

// A negative sgt matches every subtype of gt. Without a match the result is the null pointer {0,
// 0}, so callers test hp.
ELMPTR first(ELMPTR set, int32_t gt, int32_t sgt) {
  for (ELMPTR m : members(set))
    if (C_mgqry_getgt(m) == gt && (sgt < 0 || C_mgqry_getsgt(m) == sgt)) return m;
  return ELMPTR{0, 0};
}

// The data goes in as 32-bit words, two per double, and words holds ten, so nd may be at most 5.
// *out is written only on success.
int32_t store(int32_t gt, int32_t sgt, const double* d, int32_t nd, ELMPTR* out) {
  int32_t hd[8] = {gt, sgt, 1, 1, 0, 0, 0, 0};
  int32_t words[10];
  std::memcpy(words, d, size_t(nd) * sizeof(double));
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, 2 * nd, words, &name, &p, &err);
  if (err != 0 || p.hp == 0) return 100;
  *out = p;
  return 0;
}

// Returns 7 when no line can be formed from the two points, and 100 when storing it fails.
int32_t store_line(int32_t sgt, const double* a, const double* b, ELMPTR* out) {
  double blk[5];
  int32_t iret = 1;
  C_geom_ptlpt(a, b, blk, &iret);
  if (iret != 0) return 7;
  return store(ELM_LINE, sgt, blk, 5, out);
}

int32_t append(ELMPTR set, ELMPTR* m, int32_t n) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0, err = 1;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dtalen);
  // The current member count is the insert position, so new members follow the existing ones.
  C_merpl_addmem(set, n, kids, m, &err);
  return err == 0 ? 0 : 100;
}

int32_t make_group(int32_t sgt, int32_t n, ELMPTR* out) {
  int32_t name = 0, err = 1;
  ELMPTR set{};
  C_mecrt_makset(ELM_COMPOUND, sgt, n, &name, &set, &err);
  if (err != 0 || set.hp == 0) return 100;
  *out = set;
  return 0;
}

void erase(ELMPTR e) {
  if (e.hp == 0) return;
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  if (err != 0) return;
  C_mgers_erasee(e, &err);
}

void erase_group(ELMPTR set) {
  if (set.hp != 0) (void)C_meers_setutl(set, 4);
}

void drop_member(ELMPTR set, ELMPTR m) {
  if (m.hp == 0) return;
  // The member leaves the set before its element is erased.
  int32_t iret = 1;
  C_meers_delmem(set, m, &iret);
  erase(m);
}

int32_t set_text_number(ELMPTR text, int32_t no) { return C_mgrpl_repadta(text, 1, ATTR_5400, 1, &no) == 0 ? 0 : 100; }

bool read_doubles(ELMPTR e, int32_t n, double* out) {
  // Lengths count 32-bit words, hence 2 * n; shorter elements are refused before reading.
  if (e.hp == 0 || C_mgqry_getdleng(e) < 2 * n) return false;
  return C_mgqry_retrve(e, n, 0, out) == 0;
}

bool line_ends(ELMPTR e, double* a, double* b) {
  double d[5];
  if (C_mgqry_getgt(e) != ELM_LINE || !read_doubles(e, 5, d)) return false;
  // Both ends share d[2] and differ in d[3] and d[4]: {0, 2, 0.8, -0.6, 0.6} gives a = (-1.2, 1.6)
  // and b = (1.2, 1.6).
  a[0] = d[0] * d[2] + d[1] * d[3], a[1] = d[1] * d[2] - d[0] * d[3];
  b[0] = d[0] * d[2] + d[1] * d[4], b[1] = d[1] * d[2] - d[0] * d[4];
  return true;
}

}  // namespace sym
