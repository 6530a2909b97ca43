// Global blocks of the kernel's system-file settings: the drive block DRVCM
// and the file-settings block VGFILE.
//
// Name note: the platform's buffered stream type is also called VGFILE
// (win/crt.h). This header declares the block after including the stream
// declarations, so every declaration of the platform and of the file
// services stays valid; inside a source file that includes this header, the
// stream type must be written "struct VGFILE".
#pragma once
#include "vgk_types.h"
#include "win/crt.h"
#include "sysfile.h"

struct DRVCM_BLOCK {
  uint8_t sysdrv;  // volume number of the system volume; set by the start-up
};
VGK_API DRVCM_BLOCK DRVCM;

// Volume numbers are one byte (0: none).
struct VGFILE_BLOCK {
  uint8_t vggaiji_fnt;   // volume of the user-defined character font (VGGAIJI)
  uint8_t prprprpr_prp;  // privilege (profile) volume, 0 when the value began with "%"
  uint8_t logon_prpr;    // volume to log on to for the profile (PRPRPRPR)
  uint8_t vgchar1_tbl;   // volume of the single-byte character tables (VGCHAR1)
  uint8_t vggeotol_fnt;  // volume of the geometric-tolerance font (VGGTLFNT)
  uint8_t vgchcmp_tbl;   // volume of the character substitution table
  uint8_t wrkdrv;        // work volume
  uint8_t sympth_vol;    // volume of the symbol path
  int32_t flsys;         // current-file system flag
  int32_t impdwg;        // import-drawing mode
  char kjfnt_type[10];   // kanji font type (KJFNT, first of two values), at most 9 characters
  char kjfnt[50];        // kanji font path (KJFNT), at most 49 characters
  char sympth_pth[256];  // symbol path
};
static_assert(sizeof(VGFILE_BLOCK) == 332);
VGK_API VGFILE_BLOCK VGFILE;
