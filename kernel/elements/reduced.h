// Marker of the reduced forms and borrowed blocks that the element store
// defines for functions and blocks owned by other areas. They are weak
// definitions so that the owner's definition takes their place at link
// time; each has a row in docs/PENDING.md and is deleted once its owner
// defines the name.
#pragma once
#define VGK_REDUCED __attribute__((weak))
