// Helpers shared by the parametric-design sources: the formula stream
// builder, name padding and the model walks.
#pragma once
#include "pdu.h"
#include <cstring>

namespace pdu {

// A formula stream under construction; text pieces are merged into one run
// while the run stays within PDU_RUN_MAX characters.
struct StreamBuilder {
  uint8_t buf[PDU_STREAM_MAX];
  int32_t len = 0;
  int32_t run = -1;  // offset of the length byte of the open run, -1 none
  bool overflow = false;

  bool room(int32_t n) {
    if (len + n + 2 > PDU_STREAM_MAX) overflow = true;  // keep room for the end piece
    return !overflow;
  }
  void text(const char* s, int32_t n, bool merge) {
    if (merge && run >= 0 && buf[run] + n <= PDU_RUN_MAX) {
      if (!room(n)) return;
      std::memcpy(buf + len, s, size_t(n));
      len += n;
      buf[run] = uint8_t(buf[run] + n);
      return;
    }
    if (!room(n + 2)) return;
    buf[len] = PDU_PIECE_TEXT;
    run = len + 1;
    buf[run] = uint8_t(n);
    std::memcpy(buf + len + 2, s, size_t(n));
    len += n + 2;
  }
  void value(double v) {
    run = -1;
    if (!room(10)) return;
    buf[len] = PDU_PIECE_VALUE;
    buf[len + 1] = 8;
    std::memcpy(buf + len + 2, &v, 8);
    len += 10;
  }
  void end() {
    buf[len] = PDU_PIECE_END;
    buf[len + 1] = 0;
    len += 2;
  }
};

// name (n bytes, or up to its NUL within n) blank-padded into out[PDU_NAME_LEN].
inline void pad_name(const char* name, int32_t n, char* out) {
  std::memset(out, ' ', PDU_NAME_LEN);
  for (int32_t i = 0; i < n && i < PDU_NAME_LEN && name[i] != 0; ++i) out[i] = name[i];
}

// One slot of a parameter table.
struct Slot {
  char name[PDU_NAME_LEN];
  char expr[PDU_EXPR_LEN];
  double val;
  int16_t info[4];
};

// Parameter tables (pdu_table.cpp).
bool valid_element(int32_t hp);  // a used element of the current model
ELMPTR table_owner(int32_t iopt, int32_t* word);
ELMPTR table_at(ELMPTR owner, int32_t word);
int32_t table_slots(ELMPTR tbl);
void read_slot(ELMPTR tbl, int32_t idx, Slot* s);
int32_t write_slot(ELMPTR tbl, int32_t idx, const Slot& s);
Slot blank_slot();
int32_t named_slots(ELMPTR tbl, int32_t slots);
int32_t find_slot(ELMPTR tbl, int32_t slots, const char* name, Slot* out);
void free_directory_element(ELMPTR e);
void erase_table(ELMPTR owner, int32_t word);

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace pdu
