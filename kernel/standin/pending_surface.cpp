// Least forms of the small blocks the note renderer reads (docs/PENDING.md):
// decimal alignment, compatibility words, plotter settings, form-overlay and
// output-file state. Delete each when its owner defines it.
#include "ssrmode.h"

[[gnu::weak]] DECPSP_BLOCK DECPSP = {.ratio = 1.0, .flag_spacing = 0, .flag_decpl = 0};
[[gnu::weak]] R14REG_BLOCK R14REG = {};
[[gnu::weak]] VGHC_BLOCK VGHC = {};
[[gnu::weak]] FMTOVPLT_BLOCK FMTOVPLT = {};
[[gnu::weak]] MDFIL_BLOCK MDFIL = {};

