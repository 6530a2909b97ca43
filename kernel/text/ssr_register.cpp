// The drawing-surface register and the text-input block, apart from their
// functions so that areas reading the register link without the renderer.
#include "ssrmode.h"

SSRMODE_BLOCK SSRMODE = {};
DLMTINDT_BLOCK DLMTINDT = {};

// Decimal alignment of notes: flag_decpl written by the note layout and the
// per-note set-up; ratio 1.0 (a decimal point takes a whole cell) unless set.
DECPSP_BLOCK DECPSP = {.ratio = 1.0, .flag_spacing = 0, .flag_decpl = 0};

// Compatibility switch words: cleared before every expansion run.
R14REG_BLOCK R14REG = {.status = {}};

// Printer and plotter settings read by the plot surface; nothing sets them
// on the import road.
VGHC_BLOCK VGHC = {.obtext = 0, .adjsth = {}};

// Form-overlay plot state: fmtflag 1 during a form-overlay plot, which the
// import never runs.
FMTOVPLT_BLOCK FMTOVPLT = {.fmtflag = 0};

// Output-file state of the plot surface.
MDFIL_BLOCK MDFIL = {.code1 = 0, .code2 = 0, .string_count = 0, .unit = 0.0};
