// Global blocks of the raster images.
#include "raster.h"

extern "C" {

// Work-file table: emptied by C_raster_vgrstr(0) when the import front end
// resets its state; entries added by the drawing load, removed by the model
// close and the raster erase.
VGRSTR_BLOCK VGRSTR = {
    .curmno = 0,
    .mnonum = 0,
    .mno = {},
    .filename = {},
    .fh = {},
    .rstpth = {},
    .rstang = 0,
    .rstcol = 0,
    .frame = 0,
    .rfrcol = 60,
    .rstrdrop = 0,
    .wild = {},
    .scale = 0,
};

// Raster-kit settings: the drawing load and the picture import set the
// compressions (4 bilevel, 32 colour); multipage stays 0.
GTXPARMS lgtx = {
    .comptypem = 0,
    .comptypec = 0,
    .multipage = 0,
};

// The picture of the loaded image; cleared when the kit's use stops.
TPAR_BLOCK tpar = {
    .mptrr = {0, 0},
};

// The settings block's raster switch: 0 (with VGPF3.rstfle 0 a drawing's
// raster is dropped at load).
SBSETI_BLOCK SBSETI = {
    .sets = {},
    .vgrstr = 0,
};

}  // extern "C"
