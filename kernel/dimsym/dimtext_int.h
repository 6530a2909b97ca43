// Private to the dimension area: a bounded text buffer for composing value
// texts and dimension texts, and the split and join of a dimension text's
// bytes (the element-free cores of C_fkdm1_dmbrkt, kept apart so that they
// can be tested on bytes).
#pragma once
#include <cstdint>
#include <cstring>

namespace dimtext {

// A text of at most N bytes; appends past the end are dropped and noted.
template <int32_t N>
struct Buf {
  char b[N + 1] = {};
  int32_t n = 0;
  bool cut = false;
  void add(const char* s, int32_t len) {
    if (len <= 0) return;
    const int32_t room = N - n;
    const int32_t k = len < room ? len : room;
    if (k < len) cut = true;
    std::memcpy(b + n, s, size_t(k));
    n += k;
    b[n] = '\0';
  }
  void add(const char* s) { add(s, int32_t(std::strlen(s))); }
  void add(char c) { add(&c, 1); }
  void frame(const char* open, const char* close) {  // open + text + close
    Buf<N> t;
    t.add(open);
    t.add(b, n);
    t.add(close);
    *this = t;
  }
};

// Splits `n` bytes of a dimension text into DMTXT (the whole text, the
// prefix length and the four parts). A part longer than its field is cut
// to it (a value part keeping its closing mark); returns false when a part
// was cut.
bool split(const char* text, int32_t n, bool twobyte);

// Joins DMTXT's parts behind the prefix into DMTXT.textt / nchar, cutting
// what does not fit the text's limit. Returns true.
bool join(bool twobyte);

}  // namespace dimtext
