// Global blocks of the entity structure that the element store uses.
// Trivially constructible; zero unless stated.
#include "entity_svc.h"
#include "elements/reduced.h"

// Group bookkeeping: one page (GPLIST.top_ptr) at load; pages are appended
// by C_group_makgpbit as the header area grows.
VGK_REDUCED GPCOM2_BLOCK GPCOM2 = {
    .list_count = 1,
    .group_list_flag = 0,
};
VGK_REDUCED GPLIST_BLOCK GPLIST = {};
