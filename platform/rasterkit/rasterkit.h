// The raster kit of libvgplatform: the few entries of a raster toolbox that
// the kernel's raster bridge calls, written here for Linux.
//
// 1. The CCITT Group 4 (T.6) scanline coder: a coder control block RCB, two
//    scanline run buffers, and one call per scanline. Bits are packed most
//    significant bit first. A coded strip ends with the end-of-block code
//    (two EOL codes) and is padded to a whole byte; a strip of no rows codes
//    nothing. Every row is coded against the previous one; the first row of
//    a strip against an all-white row.
// 2. RasterEdit: the kit's editing entry. This platform carries no raster
//    file loader: a load (code 2) answers 25 ("format not handled"),
//    registering callbacks (30), clearing the selection (32) and releasing
//    the image (47) answer 0, every other code fails with -1.
//
// Scanline: int32 pairs (first, last) of black pixel runs, first < last + 1,
// increasing, within the columns; the list ends with the pair (-1, -1). A
// scanline buffer holds SlineSz int32 values, enough for every run of a row
// of cols_limit columns.
//
// The decoder never reads outside [inbufr, eob) and never writes a run past
// the scanline buffer; the encoder never writes outside
// [outbufr, outbufr + outBufrSize). When the code does not fit, the encoder
// keeps counting so that *returnedSize tells the length needed, and sets
// `warning` to RIO_WARN_OVERFLOW.
#pragma once
#include <cstdint>

#define VGRK_API extern "C" __attribute__((visibility("default")))

// Coder state of one direction (reading or writing).
struct RNLG34 {
  int32_t bit_number;  // writing: next free bit of `acc`, 31 = most significant
  uint32_t acc;        // bits not yet stored
  int64_t bitpos;      // reading: bits consumed from inbufr
  int64_t written;     // writing: bytes produced (stored or only counted)
};

// Coder control block.
struct RCB {
  int32_t error;        // reading: -1 at the end of the data; 1 bad or cut code
  int32_t warning;      // writing: RIO_WARN_OVERFLOW when the output did not fit
  int32_t write;        // 1: a writing block
  int32_t read;         // 1: a reading block
  int32_t cols_limit;   // pixels per row
  int32_t rows_limit;   // not limited when 0
  int32_t rows_read;
  int32_t rows_written;
  int32_t numSlines;    // scanline buffers allocated (2)
  int32_t SlineSz;      // int32 values per scanline buffer
  int32_t* this_sline;
  int32_t* prev_sline;
  RNLG34* rnlg34in;
  RNLG34* rnlg34out;
  uint8_t* inbufr;
  uint8_t* eob;         // one past the last input byte
  uint8_t* outbufr;
  int32_t outBufrSize;
  int32_t* returnedSize;  // bytes coded so far (writing)
};

enum : int32_t { RIO_WARN_OVERFLOW = 1 };

// Allocates both scanline buffers of `rcb` for cols_limit columns (both all
// white). 1, or 0 on failure (nothing left allocated).
VGRK_API int32_t rio_allocate_2slines(RCB* rcb);
// Frees the scanline buffers of `rcb`.
VGRK_API void rio_free_2slines(RCB* rcb);
// Turns columns first..last of a bitmap row (most significant bit first, a
// set bit black) into the black runs of `sline`.
VGRK_API void ReadBitmapString(const uint8_t* row, int32_t* sline, int32_t first, int32_t last);
// Sets the black runs of `sline` in `row` (value 1) or clears them (0).
VGRK_API void WriteBitmapString(uint8_t* row, const int32_t* sline, int32_t value);
// Codes this_sline against prev_sline. 1, or 0 on a bad scanline.
VGRK_API int32_t rio_writeSline_g4(RCB* rcb);
// Ends the strip: the end-of-block code when rows were written, then the
// last byte. 1, or 0 when the output overflowed.
VGRK_API int32_t rio_close_g4(RCB* rcb);
// Decodes the next row into this_sline against prev_sline. 1; 0 at the end of
// the data (error -1) or on bad or cut code (error 1).
VGRK_API int32_t rio_readSline_g4(RCB* rcb);

// ---- editing entry --------------------------------------------------------------

enum : int32_t {
  REDIT_LOAD = 2,
  REDIT_NOT_HANDLED = 25,
  REDIT_LOADED_ALT = 26,
  REDIT_STATUS = 29,
  REDIT_FUNCTIONS = 30,
  REDIT_CLEAR_SELECTION = 32,
  REDIT_RELEASE = 47,
  REDIT_BOUNDS = 72,
  REDIT_GET_ROW = 101,
};

struct reditLoad {
  char FileName[256];
  double radAngle;
  uint32_t idFormat;
  double rowDPI;
  double colDPI;
  int32_t (*callback)(int32_t opcode);
};

struct reditStatus {
  double szImageWidth;
  double szImageHeight;
  double resolutionX;
  double resolutionY;
  int32_t fileFormat;
};

struct reditGetRow {
  uint32_t rownum;
  uint8_t* pDest;
};

struct reditFunction {
  int32_t (*ptrRunFunction)(void*);
  int32_t (*ptrInitFunction)(void*);
  int32_t (*ptrTermFunction)(void*);
  int32_t (*ptrSlineFunction)(void*, int32_t*);
  int32_t (*ptrBitmapFunction)(void*);
  int32_t* ptrSlineBuffer;
  uint8_t* ptrBitmapBuffer;
  void* userContext;
};

struct reditBounds {
  double imageBounds[4];
  double selectionBounds[4];
};

VGRK_API int32_t RasterEdit(int32_t code, void* record);
// Registers the progress callback of long operations (kept, never called:
// this kit does no long operations).
VGRK_API int32_t rr2v_set_percent_callback(int32_t (*callback)(int32_t percent));
