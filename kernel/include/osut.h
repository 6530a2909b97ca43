// Name rules of drawing files kept as operating-system files, directory
// normalisation and display shortening, and display paths of drawings on
// operating-system directory volumes.
//
// Every scan is double-byte aware (syscode.h): a lead byte and the byte
// after it are one character, so a trail byte equal to '\' or '/' is never
// taken for a separator.
//
// Buffers: drawing ids are 20 characters plus a terminator (21 bytes);
// operating-system drawing file names at most 24 characters plus a
// terminator.
#pragma once
#include "vgk_types.h"

// Operating-system type codes of the name rules.
enum : int32_t {
  OSUT_TYPE_WINDOWS = 13,
  OSUT_TYPE_AIX = 21,
  OSUT_TYPE_SOLARIS = 22,
  OSUT_TYPE_VG = 99,  // drawing server
};

// 0 when dwgid is a valid drawing id for ostype (13, 21, 22, 99), else 1.
VGK_API int32_t CFU_osut_ckname(int32_t ostype, const char* dwgid);
VGK_API int32_t C_osut_ckname(int32_t ostype, const char* dwgid);

// 0 with the 20-character blank-padded id (dwgid: 21 bytes) of osfile
// without the extension ext; 2 when osfile exceeds 24 characters; 1 for an
// unsupported type (13, 21, 22 only).
VGK_API int32_t CFU_osut_delext(int32_t ostype, const char* osfile, const char* ext, char* dwgid);
// The same with the configured extension of operating-system drawing files.
VGK_API int32_t C_osut_delext(int32_t ostype, const char* osfile, char* dwgid);

// 0 with the id (trailing blanks removed) followed by ext in osfile; 1 with
// nothing written when the result would exceed 24 characters.
VGK_API int32_t CFU_osut_addext(const char* dwgid, const char* ext, char* osfile);
VGK_API int32_t CFU_osut_cvname(const char* dwgid1, char* dwgid2);

// 0 with the normalised DOS or UNIX directory in newdir (which may be dir
// itself; it needs room for strlen(dir) + 2 bytes); 1 when dir is not a
// valid directory text.
VGK_API int32_t CFU_osut_clndir(const char* dir, char* newdir);

// Display form of at most len characters (dspdir: len + 1 bytes); ostype 1
// DOS, 2 UNIX; 1 for another type or len below 3.
VGK_API int32_t CFU_osut_cvtdir(int32_t ostype, const char* dir, int32_t len, char* dspdir);
// The same for the type of volume drv: 1 UNIX host -> UNIX form, types 8
// and 16 -> 1, others DOS form.
VGK_API int32_t C_osut_cvtdir(int32_t drv, const char* dir, int32_t len, char* dspdir);

// Host name of the operating-system directory volume drv, cut at its first
// blank, into at most len characters (dsphst: len + 1 bytes); 0, or 1 when
// cut or when drv is not such a volume.
VGK_API int32_t CFU_osut_cvthst(int32_t drv, int32_t len, char* dsphst);
VGK_API int32_t C_osut_cvthst(int32_t drv, int32_t len, char* dsphst);
// Copies src up to its first blank; returns 0.
VGK_API int32_t CFU_osut_clnhost(const char* src, char* dst);
// Number of the first operating-system directory volume of host (compared
// upper-cased and cut at the first blank), 0 when none.
VGK_API int32_t CFU_osut_getdrv(const char* host);

// Display path of an operating-system drawing file of volume drv: opt 1
// puts "host:" in front (none for "VGLOCAL"), then the directory shortened
// to what is left of maxlen, a separator and osfile. 0, or 1 when drv does
// not qualify or no room is left.
VGK_API int32_t C_osut_mkpath2_len(int32_t opt, int32_t drv, const char* dir, const char* osfile,
                                   int32_t maxlen, char* path);
VGK_API int32_t C_osut_mkpath2(int32_t opt, int32_t drv, const char* dir, const char* osfile, char* path);
