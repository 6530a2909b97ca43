// Global blocks of the import front end. Trivially constructible; zero
// unless stated.
#include "qdimport.h"

// Record lists and cursors: counters and heads written by the appenders and
// readers (qdlists.cpp), reset when a view is activated and when a file is
// opened or closed; `ptr` set by the text converter before it strokes a note.
_QDimport QDIMPORT = {
    .view_counter = 0,
    .get_segment_counter = 1,
    .get_polyline_counter = 1,
    .get_drawinginfo_counter = 1,
    .set_segment_counter = 0,
    .set_polyline_counter = 0,
    .set_drawinginfo_counter = 0,
    .first_segment_address = {},
    .first_polyline_address = {},
    .first_drawinginfo_address = {},
    .ptr = {0, 0},
};

// Overlay state of the drawing being imported: set by the drafting file
// access for every drawing it loads; read by the appenders.
_DF_OV AC_OV = {
    .modeltype = QD_MODELTYPE_OWN,
    .ov_color = 0,
};
