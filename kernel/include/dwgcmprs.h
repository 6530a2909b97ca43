// Drawing compression: moves the header and data areas of a version-3
// drafting file into application-data records 5001 and 5002 and replaces
// selected records by their zero-byte-suppressed forms (identifiers of
// kAplKinds, aplarea.h), and back. The result is still a drafting file.
//
// Engines read a file (whole, read-only) or a memory image and write a file,
// a growing memory buffer or nothing (sizes only). Every length taken from
// the source is checked against the source before it drives a read, a loop
// or an allocation.
#pragma once
#include "vgk_types.h"

struct TAG_SRCPRM {
  const char* pszSrcFilePath;  // input medium 1
  const uint8_t* pSrcMem;      // input medium 2
  int32_t lSrcDataSize;        // its length in bytes
};

struct TAG_TRGPRM {
  const char* pszTrgFilePath;  // output medium 1
  uint8_t* pTargetMem;         // output medium 2: the result, the caller's afterwards (S_utl_freemem_X)
  int32_t lResultLen;          // bytes produced
  int32_t lBeforeCmprsFlg;     // kind bits found compressed in the source
  int32_t lBeforeApDatFlg;     // not set here
  int32_t lAfterCmprsFlg;      // not set here
  int32_t lAfterApDatFlg;      // not set here
};

enum : int16_t { CMPRS_MEDIUM_FILE = 1, CMPRS_MEDIUM_MEMORY = 2, CMPRS_MEDIUM_NONE = 3 };
inline constexpr int32_t CMPRS_SELECT_ALL = 0x0FFFFFFF;

VGK_API int16_t S_utl_compress(int16_t nInMedium, TAG_SRCPRM* psSrcPrm, int16_t nCmpTyp, int32_t lSelDat,
                               int16_t nOutMedium, TAG_TRGPRM* psDstPrm);
VGK_API int16_t S_utl_extension(int16_t nInMedium, TAG_SRCPRM* psSrcPrm, int32_t lSelDat, int16_t nOutMedium,
                                TAG_TRGPRM* psDstPrm);

VGK_API int16_t S_utl_file_compress(const char* srcdir, const char* srcname, const char* trgdir, const char* trgname,
                                    int16_t nCmpTyp, int32_t lSelDat);
VGK_API int16_t S_utl_file_extension(const char* srcdir, const char* srcname, const char* trgdir,
                                     const char* trgname, int32_t lSelDat);
VGK_API int16_t S_utl_cmprs_mquery(const uint8_t* image, int32_t length, int32_t* bits, int32_t lSelExtBits,
                                   int32_t* size);
VGK_API int16_t S_utl_cmprs_mexpand(const uint8_t* image, int32_t length, int32_t lSelExtBits, uint8_t** out,
                                    int32_t* size);
VGK_API int16_t S_utl_cmprs_mcmprs(const uint8_t* image, int32_t length, int16_t method, int32_t lSelCmpBits,
                                   uint8_t** out, int32_t* size);
VGK_API int16_t S_utl_cmprs_fquery(const char* path, int32_t* bits, int32_t lSelExtBits, int32_t* size);
VGK_API int16_t S_utl_cmprs_fexpand(const char* inpath, const char* outpath, int32_t lSelExtBits, int32_t* size);
VGK_API int16_t S_utl_cmprs_fcmprs(const char* inpath, const char* outpath, int16_t method, int32_t lSelCmpBits,
                                   int32_t* size);
VGK_API int16_t S_utl_filecopy(const char* srcpath, const char* trgpath, int32_t* copied);
VGK_API int16_t S_utl_chgret_VGSV(int16_t status);
VGK_API int16_t S_utl_chgret_CMPRS(int16_t status);
