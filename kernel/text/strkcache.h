// State of the stroke-table reader (newgetstrks): the open table and the
// cache of the most recently used glyphs. Private to the text area; tests
// read it to check the cache's order and packing.
#pragma once
#include "win/crt.h"
#include "vgk_types.h"

constexpr int32_t STRK_CACHE_ENTRIES = 100;
constexpr int32_t STRK_CACHE_BYTES = 8000;

struct STRK_CACHE_HEADER {
  uint16_t char_code;   // glyph index
  uint16_t buffer_loc;  // start of its command bytes in the area
  int16_t next_node;    // next entry of its chain (newer, or next free), -1 = none
  uint16_t num_bytes;   // command bytes held (record length - 2)
};

struct STRK_CACHE {
  unsigned char* area;  // STRK_CACHE_BYTES bytes, packed from the start
  STRK_CACHE_HEADER header[STRK_CACHE_ENTRIES];
  int16_t oldest_head;  // least recently used entry, -1 when empty
  int16_t newest_head;  // most recently used entry, -1 when empty
  int16_t free_head;    // first free entry, -1 when none
  int32_t end_cache;    // bytes of the area in use
  int32_t max_num;      // highest glyph index of the table
  unsigned char* table;  // the whole table file, read once at the open; null when none
  int64_t table_size;    // its bytes
  int32_t opened;       // 1 once an open was requested
  int32_t no_file;      // 1 when the table could not be opened or set up
  int32_t file_reads;   // glyph records fetched from the table so far (cache misses)
};
VGK_API STRK_CACHE STRKCACHE;

// The look-up of newgetstrks (the same cache effects) for the glyph drawer:
// the glyph's points {x, y, 0, pen} in units of the character body into buf
// (room for NLS_STRK_MAX_COMMANDS points); returns their number.
int32_t strk_glyph_points(int32_t charcode, double* buf);
