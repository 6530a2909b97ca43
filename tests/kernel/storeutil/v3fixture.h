// Writer of version-3 drafting files for tests, built by hand from the file
// layout (independently of the kernel's own readers and writers): preamble,
// header record, free-header word, header and data areas, application-data
// area with records, reserved slots, zero-byte suppressed records and the
// application-data mode (areas as records 5001 and 5002), big- or
// little-endian.
//
// Used by the tests of the server utility routines and by later tests of the
// drawing-file reader; the program mkv3fixture writes the same files from
// the command line.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace v3fix {

// One element header: six 16-bit fields, then nine 32-bit words.
struct ElemHeader {
  uint16_t sgtlwpack = 0;
  uint16_t generic_type = 0;
  uint16_t reserve = 0;
  uint16_t end_con = 0;  // end_con2 (high byte) and end_con1
  uint16_t line_style = 0;
  uint16_t color = 0;
  // work, status, view_ptr, data2_ptr, data1_ptr, set_ptr, attrib_ptr, up_ptr, down_ptr
  std::array<uint32_t, 9> w{};
};

struct Record {
  int32_t id = 0;
  std::vector<uint8_t> bytes;
};

struct FileLayout {
  bool little = false;               // byte-order mark set: little-endian file
  std::string name = "FIXTURE";      // drawing name (idxpfn bytes 0-19)
  std::string dwgtyp = "30";         // first characters of dwgtyp
  std::string title = "TEST DRAWING";
  std::vector<ElemHeader> headers;   // header area (12 words per element)
  std::vector<uint32_t> data;        // data area words (32-bit each)
  int32_t mfree = -1;                // free-header word; -1: headers * 12 + 1
  std::vector<Record> records;       // application-data records, in order
  int reserved_slots = 0;            // free pairs {0, 0} after the records
  bool apl_mode = false;             // areas as zero-byte suppressed records 5001, 5002
  bool compress_records = false;     // records of known plain kinds stored compressed
  int32_t w4_override = -1;          // >= 0: value written as w4 instead of the APL length
};

// A model holding only its model header element (generic type 3001) and the
// model header's 37-word data block.
FileLayout model_header_only();
// A model with the model header and `n` line elements, each with a data block.
FileLayout model_with_lines(int n);

// Zero-byte suppression of the codec (header, bitmap, non-zero bytes).
std::vector<uint8_t> zct_encode(const uint8_t* data, size_t n);

std::vector<uint8_t> build(const FileLayout& layout);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::string& path);

// Fields of a built file, read back by hand (tests).
uint32_t get32(const std::vector<uint8_t>& f, size_t off, bool little);

}  // namespace v3fix
