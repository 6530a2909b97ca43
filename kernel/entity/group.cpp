// Group-bit pages: one page of group bits per 6400 element headers, kept at
// least one page ahead of the highest header of the current model.
//
// Reads and writes GPCOM2.list_count and the page chain that starts at
// GPLIST.top_ptr. Invariant: list_count equals the number of pages in the
// chain; a failed page allocation leaves the chain as it was.
#include "entity_svc.h"
#include "elements/reduced.h"
#include "subcore.h"
#include <cstring>

static group_list* group_tail;  // last page of the chain, null = top_ptr

VGK_REDUCED int32_t C_group_chkgpcnt(int32_t elmnum) {
  const int64_t P = GPCOM2.list_count;
  if (elmnum <= (P - 1) * 6400) return 0;
  return int32_t((int64_t(elmnum) - P * 6400) / 6400 + 1);
}

VGK_REDUCED int32_t C_group_makgpbit(int32_t elmnum) {
  for (int32_t n = C_group_chkgpcnt(elmnum); n > 0; --n) {
    auto* page = static_cast<group_list*>(C_subcore_malloc(int32_t(sizeof(group_list))));
    if (!page) return 50;
    std::memset(page, 0, sizeof *page);
    group_list* last = group_tail ? group_tail : &GPLIST.top_ptr;
    page->prev = last;
    last->next = page;
    group_tail = page;
    ++GPCOM2.list_count;
  }
  return 0;
}
