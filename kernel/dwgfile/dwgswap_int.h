// The loader's side of the byte-order conversion (dwgswap.cpp).
#pragma once
#include <cstdint>

// C_dwgswap(1, hsize, dsize): the current model's areas from the file's
// order to native. When blocks_met is given, it tells whether the areas were
// not cut to their lengths and every used header below hsize has its view,
// up and down pointers in [0, hsize) and each of its non-zero block pointers
// (data1, data2, set, attribute) at the start of a block it owns, of length
// 2 or more, ending at or below dsize (false says nothing).
int32_t dwgswap_to_native(int32_t hsize, int32_t dsize, bool* blocks_met);
