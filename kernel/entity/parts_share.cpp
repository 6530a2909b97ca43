// The switches a shared copy of a part runs under (shared parts, set names
// kept), apart from the other parts-mode switches so that a test of the
// copy can stand in for them alone.
//
// Writes PARTSC1.shared_parts and PARTSC1.hold_set_name.
#include "neighbour_svc.h"

int32_t C_parts_stshrdpa(int32_t v) { return PARTSC1.shared_parts = v; }
int32_t C_parts_stsetnam(int32_t v) { return PARTSC1.hold_set_name = v; }
