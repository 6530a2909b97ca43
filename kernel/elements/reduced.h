// Marker of the reduced forms and borrowed blocks that the element store
// defines for functions and blocks owned by other areas. They are weak
// definitions: when the owner defines the name, the linker takes the
// owner's and drops this one, so nothing here needs deleting first.
#pragma once
#define VGK_REDUCED __attribute__((weak))
