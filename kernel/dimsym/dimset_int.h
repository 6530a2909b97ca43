// Private to the dimension area: the set data of a group (the doubles of
// its 3009 member) and the walk over its members.
#pragma once
#include "elmstore.h"

namespace dimset {

// The group's 3009 member (its first member), header pointer 0 when none.
ELMPTR data_member(ELMPTR dimptr);
// Doubles the 3009 member holds (0 when none).
int32_t count(ELMPTR dimptr);
// Replaces n stored doubles at double offset `off` with v (deleting those
// that are there, then inserting); a group without a 3009 member gets one.
// 0 or the store's code.
int32_t replace(ELMPTR dimptr, int32_t off, int32_t n, const double* v);
// Line style of the 3009 member: 1 while the value is negative, else 0.
void mark_out_of_scale(ELMPTR dimptr, double value);

// Erases a group with its members (the members taken out first).
void erase_group(ELMPTR dimptr);

// A dimension text member broken into its parameters, points and
// characters.
struct Text {
  int32_t type[8] = {}, prm[14] = {}, n = 0;
  double at[32] = {};
  char chars[1024] = {};
};
// False when the text cannot be broken.
bool read_text(ELMPTR t, Text* x);

// Calls f(member) for each member slot of a set in order (empty slots end
// the walk); f returns false to stop. Nothing for a non-set.
template <typename F>
void each_member(ELMPTR setptr, F f);

}  // namespace dimset

#include "meqry.h"

template <typename F>
void dimset::each_member(ELMPTR setptr, F f) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(setptr, &isaset, &kids, &parents, &dtalen);
  if (isaset == 0) return;
  ELMPTR chunk[32];
  for (int32_t at = 0; at < kids; at += 32) {
    const int32_t n = kids - at < 32 ? kids - at : 32;
    C_meqry_getmem(setptr, n, at, chunk);
    for (int32_t k = 0; k < n; ++k) {
      if (chunk[k].hp == 0 || !f(chunk[k])) return;
    }
  }
}
