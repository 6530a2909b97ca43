// Least form of the drawing management's switch block (docs/PENDING.md):
// the volume check switch the state reset writes. Delete it when the
// drawing management defines the block.
#include "drmcm.h"

[[gnu::weak]] DRM_BLOCK DRM = {};
