// Least forms of the profile's element defaults (docs/PENDING.md): the
// fields the element store reads, all 0 at load. Delete this file when the
// profile presets define the blocks.
#include "vgparams.h"

[[gnu::weak]] MODAL_BLOCK MODAL = {};
[[gnu::weak]] TYCOM_BLOCK TYCOM = {};
[[gnu::weak]] LWLS2_BLOCK LWLS2 = {};
[[gnu::weak]] COLR_BLOCK COLR = {};
[[gnu::weak]] MDINF_BLOCK MDINF = {};
[[gnu::weak]] VGPF3_BLOCK VGPF3 = {
    .autorp = 0,
    .symcnt = 0,
    .nlscvt = {-1, -1},
    .rstfle = 1,
    // Dimension prefixes: radius (5, 13), diameter sign of the drafting font
    // (6), chamfer (11).
    .insrtc = {"", "", "", "", "R ", "{ ", "", "", "", "", "C ", "", "R ", "", "", ""},
};
