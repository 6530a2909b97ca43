// Process-wide working state of the system-file readers, private to the
// configuration layer of the foundation (defined in config_globals.cpp).
#pragma once
#include "vgk_types.h"
#include "sysfiles.h"

struct CFU_SEARCH_BLOCK {
  int32_t cursor;                 // CFU_init1_GetKeywordData: next line to look at
  char tok_text[ESYS_DATA_SIZE];  // my_strtok: its own copy of the text
  int32_t tok_pos;                // my_strtok: start of the next part
  int32_t tok_done;               // my_strtok: 1 once the last part was given
};
VGK_API CFU_SEARCH_BLOCK CFU_SEARCH;
