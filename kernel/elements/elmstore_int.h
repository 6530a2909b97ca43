// Helpers shared inside the element store (not exported).
#pragma once
#include "elmstore.h"
#include <bit>

// Counts a change that may give an owner parametric data
// (vgk_parametric_changes).
void vgk_crt_note_parametric();
// vgk_model_valid without the call (the walks ask it at every step).
inline bool vgk_model_open(int32_t mno) {
  return mno >= 1 && mno <= MD.mdmax && mno <= 1000 && MD.mddir[mno - 1].use != 0;
}
// C_mltmi_micrnt without the call when mno (0 or the current model) is
// already current: the same answer, as that is its first test.
inline int32_t vgk_make_current(int32_t mno) {
  return (mno == 0 || mno == MD.cmno) ? 0 : C_mltmi_micrnt(mno);
}
// Header pointer of the form 12k+1 (any k >= 0). (hp - 1) % 12 == 0 is
// tested by the product with the inverse of 3 turned right by 2 (the
// divisibility test by 12 = 4 * 3), which the compiler does not always find.
inline bool vgk_is_hp(int32_t hp) {
  return hp >= 1 && std::rotr((uint32_t(hp) - 1u) * 0xAAAAAAABu, 2) <= 0x15555555u;
}
// Header pointer of an element in use range of the current model.
inline bool vgk_is_used_hp(int32_t hp) { return vgk_is_hp(hp) && hp < MODEL.munint; }
// A header the free list may hand out: one in use range whose data pointer
// is 0. A list that names any other (a live element, a header taken before
// through a loop) is damaged and must not be followed.
inline bool vgk_is_free_hp(int32_t hp) { return vgk_is_used_hp(hp) && vgk_h4(int64_t(hp) + HW_DATA1) == 0; }
// The headers the free list hands out, at most `limit`: from mfree on, each
// a free header (vgk_is_free_hp) the list has not named before. The list
// ends where a link names anything else: munint, a live element, a word out
// of range, or a header named before (a loop, which the store meets as a
// header it has handed out). The store takes headers and the room check
// counts them by it; linear in the headers walked, without memory.
int64_t vgk_free_list_headers(int64_t limit);
// Copies n doubles from payload double `offset` of the block at data address
// a of the current model when all their words lie inside the block and the
// area (then they are the words C_mgqry_retrve copies); false otherwise.
inline bool vgk_payload_doubles(int32_t a, int32_t offset, int32_t n, void* out) {
  const int64_t first = 2 * int64_t(offset), words = 2 * int64_t(n);
  if (!(a > 0 && first >= 0 && words >= 0 && first + words <= int64_t(vgk_d4(a)) - 2 &&
        int64_t(a) + 2 + first >= 1 && int64_t(a) + 1 + first + words <= MD4D.len))
    return false;
  const int32_t* from = &MD4D.base[a + 1 + first];
  for (int32_t k = 0; k < n; ++k) std::memcpy(static_cast<unsigned char*>(out) + size_t(k) * 8, from + 2 * k, 8);
  return true;
}
// C_mgqry_ptrchk's test on the current model: hp is a header in use whose
// main block lies in the used data area and names hp back.
inline bool vgk_hp_checked(int32_t hp) {
  if (MD.cmno == 0 || !vgk_is_used_hp(hp)) return false;
  const int32_t a = vgk_h4(hp + HW_DATA1);
  return a > 0 && a < MODEL.mdatao && vgk_d4(a + 1) == hp;
}
// Header word holding the block address of block iopt (1 data2, 2 data1,
// 3 set, 4 attribute).
inline int32_t vgk_block_word(int32_t iopt) {
  return iopt == 1 ? HW_DATA2 : iopt == 2 ? HW_DATA1 : iopt == 3 ? HW_SET : HW_ATTRIB;
}
// A data block at a (0 < a < mdatao) whose length word L >= 2 keeps it
// inside the used data area; the data-writing operations ask this of any
// block before they touch it.
inline bool vgk_block_sane(int32_t a) {
  if (a <= 0 || a >= MODEL.mdatao) return false;
  const int32_t L = vgk_d4(a);
  return L >= 2 && int64_t(a) + L - 1 < int64_t(MODEL.mdatao) && int64_t(a) + L - 1 <= MD4D.len;
}
// C_meqry_getmdlh for directory word w (>= 0) of the current model: 0 with
// the element named there, -100 when the model header block is too short
// to hold the word, 1 without a model or when the word names no element.
inline int32_t vgk_dir_element(int32_t w, ELMPTR* ptr) {
  if (!vgk_model_open(MD.cmno)) return 1;
  if (vgk_d4(1) <= w + 2) {
    *ptr = ELMPTR{MD.cmno, 0};
    return -100;
  }
  *ptr = ELMPTR{MD.cmno, vgk_d4(1 + 2 + w)};
  return vgk_hp_checked(ptr->hp) ? 0 : 1;  // C_mgqry_ptrchk on the current model
}

// Store class 1..7 of a positive type; -100 / -7 for refused types.
int32_t vgk_store_class(int32_t type);

// A box that element extents widen: points go through `axis` (and the
// mirror of the current instance level) when it is set.
struct ExtentBox {
  const double* axis;
  double *xmin, *xmax, *ymin, *ymax;
  void add(double x, double y);
};
// The extents of one element by type (kernel/elements/mgends.cpp): iret 0,
// 1 a line too long or short to count, 2 a type without extents.
void vgk_extents(ELMPTR elmptr, ExtentBox& box, int32_t* iret);
