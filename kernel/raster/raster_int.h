// Internals of the raster area shared between its files.
#pragma once
#include "raster.h"
#include "subcore.h"
#include "vgk_types.h"

#include <cstdio>
#include <memory>

// Owners that free what the raster conversions hold whichever way they end,
// an exception's unwinding too: a block of the kernel's allocator, and a
// strip coder's record (closeRcb).
struct SubcoreFree {
  void operator()(void* p) const noexcept { C_subcore_free(p); }
};
template <class T>
using SubcoreOwner = std::unique_ptr<T, SubcoreFree>;
struct RcbClose {
  void operator()(RCB* rcb) const noexcept { closeRcb(rcb); }
};
using RcbOwner = std::unique_ptr<RCB, RcbClose>;

// The drawing's application-data record calls for every store kind: the
// drawing store (0) and an operating-system file through the store client
// (2) as the drawing-file code offers them, and a file the loader read
// directly (1), named by its path as the loader names it for its own
// application-data areas. 0, or 99 on failure.
int32_t raster_rec_open(int32_t fsys, int32_t ckind, int32_t acm, const char* host, const char* vol,
                        const char* group, const char* user, const char* dwg, int32_t id, int32_t len, int32_t* hd);
int32_t raster_rec_read(int32_t fsys, int32_t hd, int32_t* len, void* buf);
int32_t raster_rec_write(int32_t fsys, int32_t hd, const void* buf, int32_t len);
int32_t raster_rec_close(int32_t fsys, int32_t hd, int32_t* len);

// Notes that a raster work file (`path`) could not be made, read or written,
// with the folder of `path` and the error number (SYS_workfile_failed).
void raster_note_work_failure(const char* path, int error);

// Traces of the access interface's entries: begin writes the entry line
// when traces are on and switches them off for the worker's own calls (true
// when it did); end writes the exit line and switches them on again.
bool iue_trace_begin(const char* entering);
void iue_trace_end(bool started, const char* ending);
// Line `which` (0 entering, 1 ending) of the named entries' patterns with
// the six-character name at position 9; out holds 60 bytes.
void iue_named_line(int which, const char* name, char* out);
// Strips the row reader decoded since the process started (for tests).
int32_t iue_strips_decoded();

// The 128-byte big-endian TIFF header that replaces a scanner header.
void raster_scanner_to_tiff(const uint8_t* scanner, uint8_t* tiff);

// Opens a raster's file (`host`, its host path) for reading. A failure for
// the machine's cause (memory, open files) is noted as the machine's fault
// (machinefault.h): a probe that could not open the file has not read it,
// and no one is to take it for a file of another format, or damaged.
FILE* raster_open_host(const char* host);

// Notes that memory ran out for a raster's buffer of a size the drawing
// holds plausibly (within RAS_MAX_IMAGE_BYTES): the machine's cause, not
// the drawing's.
void raster_note_no_memory(const char* what);
// Row r of the image `mp` reads into `row` (`size` bytes), blank where it
// cannot be read (a damaged row); false only where memory ran out in its
// read (noted by the library or the allocator): a picture of rows that
// memory, not the file, left blank is no picture of the image.
bool raster_read_row(RASTER_METHOD_PACKET* mp, RASTER_HEADER* h, uint8_t* row, int32_t r, size_t size);
