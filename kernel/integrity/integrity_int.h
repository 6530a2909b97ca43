// Private state and helpers of the model integrity test.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "integrity_blocks.h"

// The registers every pass shares (globals.cpp).
struct DumpRegisters {
  FILE* file_hdl;      // the report stream registered by the caller
  int32_t err_num;     // findings since the caller last set it
  int32_t no_err;      // non-zero: count, write nothing
  int32_t codes[100];  // codes met, a 0 after the last
  double chk_value;    // largest magnitude of a real value (1e20 at load)
};
extern DumpRegisters g_dump;

constexpr int32_t kDumpMaxLines = 100;  // findings written before the rest are only counted

// Reports one finding: long values, then the code.
void dump_report(int32_t code, int32_t l1);
void dump_report(int32_t code, int32_t l1, int32_t l2);
void dump_report(int32_t code, int32_t l1, int32_t l2, int32_t l3);
// A finding whose real value `rno` (2 or 3) is r.
void dump_report_real(int32_t code, int32_t l1, int32_t l2, int32_t rno, double r);

// The checked accessors on 64-bit positions, so that a position computed
// from a hostile word never overflows before it is checked.
int32_t dump_h4(int64_t w);
int32_t dump_d4(int64_t w);
int32_t dump_h2(int64_t h);
int32_t dump_d2(int64_t h);
// Header fields through the checked accessors (0 for a bad pointer).
int32_t dump_type(int64_t hp);
int32_t dump_sgt(int64_t hp);   // sgtlwpack's signed value / 256
int32_t dump_lw(int64_t hp);    // low byte of sgtlwpack
int32_t dump_data1(int64_t hp);
// Payload word n of element hp's main block, and its double.
int32_t dump_payload(int64_t hp, int64_t n);
double dump_payload_double(int64_t hp, int64_t n);
double dump_double(int64_t data_ptr);  // the double at data words ptr, ptr+1 (0 when not valid)
// Length of element hp's main block.
int32_t dump_length(int64_t hp);
// True when the header pointer is valid and of the type.
bool dump_is_type(int64_t hp, int32_t type);
// The words of a block of length `len` at data position d that lie inside
// the used data area (a hostile length never drives a loop past it).
int64_t dump_block_words(int64_t d, int64_t len);
// One past the last header pointer whose header is allocated: header loops
// stop there, as every header beyond it reads as zeros (a free header).
int32_t dump_header_end();
// The starts of the data blocks that live headers name (main,
// additional-data, set and attribute blocks), sorted, taken in one pass. A
// damaged length word can make a block claim the words of the blocks behind
// it; a repair that writes up to a block's end (moving entries down,
// clearing its tail) writes only the words before the next block another
// header names, so that it never overwrites another element's block.
class DumpBlockStarts {
 public:
  DumpBlockStarts();
  // The words of the block at d, of claimed length len, that lie inside the
  // used data area and before the next block start after d.
  int64_t room(int64_t d, int64_t len) const;
  // The block's claimed length runs over another block (or past the area).
  bool overlong(int64_t d, int64_t len) const { return room(d, len) < len; }

 private:
  std::vector<int32_t> starts_;
};
// Writes a header `work` word without growing the area (a visit mark).
void dump_set_work(int32_t hp, int32_t value);
// Level 2; *ended_early set when a list it needs had no valid data block.
int32_t dump_level_2(int32_t iopt, bool* ended_early);
// Checked writes on 64-bit positions (nothing outside the valid areas).
void dump_put_h4(int64_t w, int32_t v);
void dump_put_d4(int64_t w, int32_t v);
void dump_put_h2(int64_t h, int32_t v);
// Header word offsets used by the passes.
enum : int32_t { DUMP_HW_STATUS = 4, DUMP_HW_VIEW = 5, DUMP_HW_DATA2 = 6, DUMP_HW_DATA1 = 7, DUMP_HW_SET = 8,
                 DUMP_HW_ATTRIB = 9, DUMP_HW_UP = 10, DUMP_HW_DOWN = 11 };
// Shared by the level-6 options (repair.cpp, structural.cpp).
bool dump_live(int32_t hp);  // a header with a main block
// Block d is element hp's own: a used block whose back-pointer names hp. A
// repair writes into a block, or detaches it, only then.
bool dump_own_block(int64_t d, int32_t hp);
int32_t dump_first_owner(int32_t hp);  // payload 1 of the set block, 0 without one
int32_t dump_status(int32_t hp);
void dump_clear_status(int32_t hp, int32_t mask);
// Detaches hp's main block and the others asked for, each only when it is hp's own.
void dump_delete(int32_t hp, bool with_set, bool with_attrib, bool with_data2);
// The words of element hp's main block as a byte string from payload `from`.
std::string dump_block_bytes(int32_t hp, int64_t from);
void dump_put_block_bytes(int32_t hp, int64_t from, const std::string& bytes);
// The error counter now.
int32_t dump_count();
