// Deleting one attribute-data record of an element's data2 block.
//
// Reads and writes the element's data2 block (and data2 pointer) in the
// current model of the element.
//
// Invariants: a record is found only inside the block (a record length
// below 1 or past the block ends the walk); the block never grows.
#include "entity_svc.h"

int32_t C_meers_deladta(ELMPTR ptr, int32_t no, int32_t subid) {
  if (no < 1 || C_parts_modelm(ptr) == 0) return 1;
  int32_t d2 = 0, plen = 0;
  if (C_mgqry_ptrck2(ptr, &d2, &plen) != 0 || d2 <= 0 || plen < 1) return 1;
  vgk_rpl_note_holder_record(ptr, subid);
  int32_t count = 0;
  for (int32_t pos = 0; pos < plen;) {
    const uint32_t head = uint32_t(vgk_d4(int64_t(d2) + 2 + pos));
    const int32_t rl = int32_t(int16_t(uint16_t(head & 0xFFFFu)));
    const int32_t id = int32_t(head >> 16);
    if (rl < 1 || int64_t(pos) + rl > plen) return 1;
    if ((subid == 0 || id == subid) && ++count == no) {
      if (no == 1 && rl == plen) {
        // The record is the whole block: the block is abandoned.
        vgk_d4_put(d2 + 1, 0);
        C_mgrpl_chgd2ptr(ptr, 0);
        return 0;
      }
      const int32_t from = d2 + 2 + pos;
      for (int32_t k = from; k + rl < d2 + 2 + plen; ++k) vgk_d4_put(k, vgk_d4(int64_t(k) + rl));
      for (int32_t k = d2 + 2 + plen - rl; k < d2 + 2 + plen; ++k) vgk_d4_put(k, 0);
      vgk_d4_put(d2, plen + 2 - rl);
      return 0;
    }
    pos += rl;
  }
  return 1;
}
