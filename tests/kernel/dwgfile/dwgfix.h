// Hand-made version-3 drafting files for the reader tests: elements are
// described field by field (32-bit words, pairs of 16-bit fields, doubles,
// text), and the emitter writes each field in the file's byte order, so a
// big-endian and a little-endian file of one drawing are made independently
// of the kernel's byte swapper. Also an in-memory store that stands for the
// store client (client-store and drawing-store entries, application-data
// records) so the reader's store kinds can be driven without a server.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dwgfix {

enum class K { W, H, D, T, RAW };
struct F {
  K k;
  uint32_t w = 0;     // W, RAW (stored as the native little-endian bytes)
  uint16_t a = 0, b = 0;  // H: first and second 16-bit field
  double d = 0;       // D
  char t[4] = {};     // T
};
inline F W(uint32_t v) { F f{K::W}; f.w = v; return f; }
inline F H(uint16_t a, uint16_t b) { F f{K::H}; f.a = a; f.b = b; return f; }
inline F D(double d) { F f{K::D}; f.d = d; return f; }
inline F T(const char* s) { F f{K::T}; for (int i = 0; i < 4 && s[i]; ++i) f.t[i] = s[i]; return f; }
inline F RAW(uint32_t v) { F f{K::RAW}; f.w = v; return f; }

struct Elem {
  uint16_t type = 0, sub = 0, lw = 0;
  uint16_t reserve = 0, endc = 0, style = 0, color = 0;
  int32_t work = 0, status = 1, view = 0, up = 0, down = 0, set = 0, attrib = 0;
  bool free_hdr = false;   // a free header: word 0 is the free-list link (one 32-bit value), words 1-11 as an element's
  uint32_t link = 0;
  std::vector<F> data;     // main block content (empty: no block)
  std::vector<F> data2;    // attribute-data records (empty: none)
  int fillers_after = 0;   // one-word fillers after this element's blocks
};

struct Drawing {
  std::vector<Elem> elems;  // header pointers 1, 13, 25, ...
  std::string dwgtyp = "30";
  std::string name = "FIXTURE";
  std::string title = "TEST DRAWING";
  uint8_t txtdy3[16] = {};
  uint32_t dwgflg = 0x01020304;
  uint32_t pltflg = 7, plt000 = 2;
  double pltscl = 2.5;
  int32_t mfree = -1;       // -1: munint (or the first free header)
  bool reverse_data = false;  // data area stored word-reversed
};

// The standard drawing: model header, view list, lists, view "PV" with a
// line, a note, an axis and a matrix, a data2 block, a 3009 element, a
// one-word filler and a free header.
Drawing standard();
// File bytes; the layout of the areas (hp of elements, data addresses) is
// the same in both orders.
std::vector<uint8_t> emit(const Drawing& d, bool little);
// Native image words of the areas as the reader should leave them (before
// the load fix-ups): header and data words.
void native(const Drawing& d, std::vector<int32_t>* hdr, std::vector<int32_t>* dat);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::string tmp_path(const std::string& name);

// ---- the in-memory store ---------------------------------------------------------
struct FakeStore {
  std::map<std::string, std::vector<uint8_t>> files;                        // file name -> bytes
  std::map<std::pair<std::string, int32_t>, std::vector<uint8_t>> records;  // (file, id) -> bytes
  int32_t short_read_at = -1;  // >= 0: reads deliver no more than this many bytes in total
  int32_t apl_short_read_at = -1;  // the same for application-data records
  int32_t open_status = 0;     // status of every open
  int32_t opens = 0, closes = 0;
  std::string last_open;
};
FakeStore& store();

}  // namespace dwgfix
