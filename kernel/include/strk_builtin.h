// Built-in font and character data that the import front end writes into
// the work directory on every open: the stroke table, the geometric-tolerance
// font, the geometric-tolerance table and the eight single-byte character
// tables. The data are generated at build time (tools/gen_stroke_tables) and
// are held here exactly as the work files hold them: binary tables byte for
// byte, text tables as lines of 9 characters each ended by a line feed.
#pragma once
#include "vgk_types.h"

VGK_API const unsigned char vgk_stroktab[];   // "stroktab.wrk"
VGK_API const uint32_t vgk_stroktab_size;
VGK_API const unsigned char vgk_vggtlfnt[];   // "vggtlfnt.wrk"
VGK_API const uint32_t vgk_vggtlfnt_size;
VGK_API const unsigned char vgk_vggtltbl[];   // "vggtltbl.wrk", 27 lines
VGK_API const uint32_t vgk_vggtltbl_size;
VGK_API const unsigned char vgk_vgchar1[];    // "vgchar1.wrk": to Shift-JIS
VGK_API const uint32_t vgk_vgchar1_size;
VGK_API const unsigned char vgk_vgchar11[];   // "vgchar11.wrk": to the common code
VGK_API const uint32_t vgk_vgchar11_size;
VGK_API const unsigned char vgk_vgchar12[];   // "vgchar12.wrk" to "vgchar17.wrk":
VGK_API const uint32_t vgk_vgchar12_size;     //   languages 2 to 7, each character itself
VGK_API const unsigned char vgk_vgchar13[];
VGK_API const uint32_t vgk_vgchar13_size;
VGK_API const unsigned char vgk_vgchar14[];
VGK_API const uint32_t vgk_vgchar14_size;
VGK_API const unsigned char vgk_vgchar15[];
VGK_API const uint32_t vgk_vgchar15_size;
VGK_API const unsigned char vgk_vgchar16[];
VGK_API const uint32_t vgk_vgchar16_size;
VGK_API const unsigned char vgk_vgchar17[];
VGK_API const uint32_t vgk_vgchar17_size;

// One work file: its name in the work directory and its whole content.
struct VGK_BUILTIN_FILE {
  const char* name;
  const unsigned char* data;
  uint32_t size;
};

// The eleven work files in the order they are created: "stroktab.wrk",
// "vggtlfnt.wrk", "vggtltbl.wrk", "vgchar1.wrk", "vgchar11.wrk" to
// "vgchar17.wrk". *count receives 11.
VGK_API const VGK_BUILTIN_FILE* vgk_builtin_files(int32_t* count);
