// Global blocks of the drawing-file area.
//
// DWIO: the reader's byte-order flag and the word-order mode (set by each
// load and save). MDCVT: conversion switches of the
// front end's state reset (KZ_InitUM), 1 at load. MDINF2: the current
// drawing type.
#include "dwgfile.h"
#include "v2v3.h"

// The process's model type (3: version-3 images) and the version-2 size
// account of the current model (saved per model by C_mltmi_micrnt).
DRWMODE_BLOCK DRWMODE = {
    .v2v3mode = 3,
};
V2V3MD_BLOCK V2V3MD = [] {
  V2V3MD_BLOCK b{};
  b.v2_mhamax = b.v2_mdamax = b.mhamax = b.mdamax = 65000;
  return b;
}();

DWIO_BLOCK DWIO = {
    .check_swap_flag = 0,
    .encode_mode = 0,
};


MDCVT_BLOCK MDCVT = {
    .gt = 0,
    .sgt = 0,
    .length = 0,
    .hptr = 0,
    .spc_symbol = 0,
    .ref_entity = 0,
    .model_ver = 0,
    .v3_mdl_open = 0,
    .RC_Sect_Line = 1,
    .mdl3D_cvt_flag = 1,
};

MDINF2_BLOCK MDINF2 = {
    .mdlver = 3,
    .dwgtyp = {'3', '0', 0, 0},
};
