// Helpers shared by the parametric-design sources: the formula stream
// builder, name padding and the model walks.
#pragma once
#include "pdu.h"
#include <cstring>
#include <vector>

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

// Sets and members (pdu_model.cpp).
int32_t member_slots(ELMPTR set);                 // slots of the member list, gaps included
ELMPTR member(ELMPTR set, int32_t k);             // member k (0-based), {mno, 0} when absent
ELMPTR last_member(ELMPTR set);
int32_t owner_count(ELMPTR e);                    // slots of the owning-set list
ELMPTR owning_set(ELMPTR e, int32_t k);
bool is_type(ELMPTR e, int32_t gt);               // a valid element of type gt
bool is_dim_set(ELMPTR e);                        // 3031 or 3032
ELMPTR first_dim_set(ELMPTR dim);                 // the first 3031/3032 owning dim
void set_status_bit(ELMPTR e, int32_t bit, bool on);
bool status_bit(ELMPTR e, int32_t bit);
double dim_value(ELMPTR sdt);
void put_dim_value(ELMPTR sdt, double v);

// Calls visit(e) for the structure elements (class 7, or the classes given)
// of every view, then every detail, then every part of the current model,
// each owner made current (and, with store_owner, the owner of new
// elements); stops when visit answers true. The traversal settings and the
// current view, detail, part and axis are restored afterwards. The detail
// and part lists are followed at most as many steps as the model has
// headers.
struct Visitor {
  virtual bool visit(ELMPTR e) = 0;
  virtual ~Visitor() = default;
};
void walk_model(Visitor& v, bool store_owner);
// The same over the current owner only, in the classes given (0 ends).
void walk_owner(Visitor& v, const int32_t* classes);

// The elements of the current walk, bounded by the model's header count.
void collect(std::vector<ELMPTR>& out);

// Saves the traversal settings and the model traversal, and restricts the
// model traversal to the current model; restores both on scope exit.
struct WalkScope {
  WalkScope();
  ~WalkScope();
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
};

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace pdu
