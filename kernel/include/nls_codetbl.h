// National-language code tables: conversion between each native two-byte
// code (Shift-JIS, Big5, KS, GB) and the common code (CCS), the JIS-to-JEF
// replacement rows and the full-width table of printable ASCII.
//
// Every conversion table has 65536 entries indexed by first byte * 256 +
// second byte and holds the converted code in the same form. Codes a table
// does not map convert to themselves (all single-byte units 0x00nn among
// them). For every native character the table of its language maps,
// native -> CCS -> native gives the character back. The tables are
// constant data built at compile time; nothing writes them.
#pragma once
#include "vgk_types.h"

struct NLS_CODE_TABLE {
  uint16_t code[65536];
};

VGK_API const NLS_CODE_TABLE sjis_to_ccs_table;
VGK_API const NLS_CODE_TABLE big5_to_ccs_table;
VGK_API const NLS_CODE_TABLE ks_to_ccs_table;
VGK_API const NLS_CODE_TABLE gb_to_ccs_table;
VGK_API const NLS_CODE_TABLE ccs_to_sjis_table;
VGK_API const NLS_CODE_TABLE ccs_to_big5_table;
VGK_API const NLS_CODE_TABLE ccs_to_ks_table;
VGK_API const NLS_CODE_TABLE ccs_to_gb_table;
// Common code to the two-byte code of the second font slot for language 2.
VGK_API const NLS_CODE_TABLE ccs_to_pc_table;

// JIS to JEF: for JIS row r (0 to 119, high byte - 0x21) either null (no
// replacements) or 94 JEF codes by cell (low byte - 0x21), 0 = none.
VGK_API const uint16_t* const cvttbl[120];

// Full-width table: the Shift-JIS full-width form of each printable ASCII
// character 0x20 to 0x7E, in character order.
struct NLS_CODE_TBL_ENTRY {
  uint16_t sjis;   // Shift-JIS code, lead byte * 256 + trail byte
  uint16_t ascii;  // the character
};
VGK_API const NLS_CODE_TBL_ENTRY CODE_TBL[95];
