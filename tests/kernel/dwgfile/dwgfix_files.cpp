/*
 * Builds a drafting file as bytes in either byte order from a described drawing, plus the word
 * images a reader should get from it. layout first gives the blocks their data addresses;
 * put_headers and put_data then write the two areas into Out buffers, and emit sets the length
 * words and the header record in front of them. These passes walk the elements in the same order
 * and must agree on block sizes, because the addresses come from one pass and the bytes from
 * another.
 */
#include "dwgfix.h"
#include "storeclient.h"
#include "aplarea.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace dwgfix {

// The header pointer of an element follows from its place in the list, 12 * index + 1, so the line
// at index 9 is 109. Inserting or reordering elements shifts the pointers written as plain numbers
// here, in the view, the model header and the tests.
Drawing standard() {
  Drawing d;
  auto elem = [&](uint16_t type, std::vector<F> data, int32_t view = 0, int32_t up = 0, int32_t down = 0) {
    Elem e;
    e.type = type;
    e.data = std::move(data);
    e.view = view;
    e.up = up;
    e.down = down;
    d.elems.push_back(e);
    // The pointer holds only until the next element is added, as the vector may move its contents
    // when it grows.
    return &d.elems.back();
  };
  // 1: model header.
  std::vector<F> mh = {H(0x0201, 1), D(25.4)};
  const char* info = "MODEL INFORMATION TEXT OF THE FIXTURE DRAWING, 72 BYTES LONG........";
  for (int k = 0; k < 18; ++k) mh.push_back(T(info + 4 * k));
  mh.push_back(W(13));
  for (uint32_t v : {13u, 25u, 37u, 0u, 0u, 0u, 0u, 0u, 0u, 73u, 0u, 0u, 61u}) mh.push_back(W(v));
  elem(3001, mh);
  elem(3002, {T("PV  "), W(49)});                  // 13 view list
  elem(3003, {W(0), W(0)});                        // 25 detail list
  elem(3004, {W(0), W(0), W(0), W(0)});            // 37 symbol table
  std::vector<F> view;                             // 49 view "PV"
  // Eight groups of three equal words. Groups 2, 5, 6 and 7 point at the line, note, axis and
  // matrix; the others hold 49, the view itself.
  for (int c = 1; c <= 8; ++c) {
    const uint32_t v = c == 2 ? 109 : c == 5 ? 121 : c == 6 ? 85 : c == 7 ? 97 : 49;
    for (int k = 0; k < 3; ++k) view.push_back(W(v));
  }
  for (uint32_t v : {85u, 97u, 0u, 0u, 0u}) view.push_back(W(v));
  elem(3005, view);
  elem(3400, {W(0)});  // 61 parts list
  std::vector<F> plot = {W(0), W(0)};
  for (int k = 0; k < 12; ++k) plot.push_back(D(k == 5 ? 1.0 : 0.0));
  for (int k = 0; k < 10; ++k) plot.push_back(T("    "));
  elem(3300, plot);                                                       // 73 plot
  elem(2000, {D(0), D(0), D(1), D(0), D(1)}, 49, 49, 49);                 // 85 axis
  std::vector<F> mx;
  // Ones at 0, 5 and 10 make an identity matrix in rows of four.
  for (int k = 0; k < 12; ++k) mx.push_back(D(k % 5 == 0 ? 1.0 : 0.0));
  elem(3006, mx, 49, 49, 49);                                             // 97 matrix
  Elem* line = elem(2, {D(1.5), D(-2.25), D(100.0), D(3.0e10)}, 49, 49, 49);  // 109 line
  // Two records of two words: the first ends in a pair of 16-bit fields, the second in one 32-bit
  // word, which a byte swap must treat differently.
  line->data2 = {H(2, 5002), H(7, 8), H(2, 5400), W(5)};
  line->color = 3;
  line->style = 2;
  std::vector<F> note = {D(10.0), H(3, 4), D(1.0), D(2.0), D(0.5), H(9, 0), D(7.0), D(8.0), D(9.0), T("AB[[")};
  Elem* text = elem(1000, note, 49, 49, 49);  // 121 note
  text->sub = 4;
  text->fillers_after = 1;
  Elem* sd = elem(3009, {RAW(0x11223344), RAW(0x55667788)});  // 133 set data, no set
  sd->sub = 1;
  Elem fr;  // 145 free header
  fr.free_hdr = true;
  // 157 is 12 * 13 + 1, the pointer just past the thirteen headers, so the free list has this one
  // entry.
  fr.link = 157;
  fr.status = 0;
  d.elems.push_back(fr);
  d.mfree = 145;
  return d;
}

namespace {

struct Out {
  bool little;
  std::vector<uint8_t> b = {};
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    if (little) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    else { u8(uint8_t(v >> 8)); u8(uint8_t(v)); }
  }
  void u32(uint32_t v) {
    if (little) for (int k = 0; k < 4; ++k) u8(uint8_t(v >> (8 * k)));
    else for (int k = 3; k >= 0; --k) u8(uint8_t(v >> (8 * k)));
  }
  void f64(double x) {
    uint64_t v;
    std::memcpy(&v, &x, 8);
    if (little) for (int k = 0; k < 8; ++k) u8(uint8_t(v >> (8 * k)));
    else for (int k = 7; k >= 0; --k) u8(uint8_t(v >> (8 * k)));
  }
  void raw(const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  // Longer text is cut to n bytes, shorter text is filled with blanks.
  void text(const std::string& s, size_t n) {
    for (size_t k = 0; k < n; ++k) u8(k < s.size() ? uint8_t(s[k]) : uint8_t(' '));
  }
};

// Must match the bytes put_fields writes: 8 for a double, 4 for the other kinds.
int words_of(const std::vector<F>& v) {
  int n = 0;
  for (const F& f : v) n += f.k == K::D ? 2 : 1;
  return n;
}

void put_fields(Out& o, const std::vector<F>& v) {
  for (const F& f : v) {
    switch (f.k) {
      case K::W: o.u32(f.w); break;
      case K::H: o.u16(f.a); o.u16(f.b); break;
      case K::D: o.f64(f.d); break;
      case K::T: o.raw(f.t, 4); break;
      // The same four bytes go out whichever order the file has.
      case K::RAW: { const uint8_t le[4] = {uint8_t(f.w), uint8_t(f.w >> 8), uint8_t(f.w >> 16), uint8_t(f.w >> 24)}; o.raw(le, 4); break; }
    }
  }
}

// Data addresses by element index, counted in words from 1; 0 stands for no block.
struct Layout {
  std::vector<int32_t> d1, d2;
  int32_t mdatao = 1;
};
// A block takes two leading words plus its fields. The model header of standard() has 35 words of
// fields, so its block fills 1 to 37 and the next starts at 38. mdatao ends as the first address
// after the data.
Layout layout(const Drawing& d) {
  Layout l;
  int32_t pos = 1;
  for (const Elem& e : d.elems) {
    l.d1.push_back(e.data.empty() ? 0 : pos);
    if (!e.data.empty()) pos += 2 + words_of(e.data);
    l.d2.push_back(e.data2.empty() ? 0 : pos);
    if (!e.data2.empty()) pos += 2 + words_of(e.data2);
    pos += e.fillers_after;
  }
  l.mdatao = pos;
  return l;
}

// Each header is twelve words, and the attribute-data address (d2) comes before the main block
// address (d1).
void put_headers(Out& o, const Drawing& d, const Layout& l) {
  for (size_t i = 0; i < d.elems.size(); ++i) {
    const Elem& e = d.elems[i];
    if (e.free_hdr) {
      o.u32(e.link);
    } else {
      // lw fills the low byte and sub the high one: sub 4 with lw 0 gives 0x0400.
      o.u16(uint16_t(e.lw | (e.sub << 8)));
      o.u16(e.type);
    }
    o.u16(e.reserve);
    o.u16(e.endc);
    o.u16(e.style);
    o.u16(e.color);
    o.u32(uint32_t(e.work));
    o.u32(uint32_t(e.status));
    o.u32(uint32_t(e.view));
    o.u32(uint32_t(l.d2[i]));
    o.u32(uint32_t(l.d1[i]));
    o.u32(uint32_t(e.set));
    o.u32(uint32_t(e.attrib));
    o.u32(uint32_t(e.up));
    o.u32(uint32_t(e.down));
  }
}

void put_data(Out& o, const Drawing& d, const Layout& l) {
  for (size_t i = 0; i < d.elems.size(); ++i) {
    const Elem& e = d.elems[i];
    // The second word of a block points back to the header that owns it.
    const int32_t hp = int32_t(12 * i + 1);
    if (!e.data.empty()) {
      o.u32(uint32_t(2 + words_of(e.data)));
      o.u32(uint32_t(hp));
      put_fields(o, e.data);
    }
    if (!e.data2.empty()) {
      o.u32(uint32_t(2 + words_of(e.data2)));
      o.u32(uint32_t(hp));
      put_fields(o, e.data2);
    }
    for (int k = 0; k < e.fillers_after; ++k) o.u32(0);
  }
}

}  // namespace

std::vector<uint8_t> emit(const Drawing& d, bool little) {
  const Layout l = layout(d);
  const int32_t munint = int32_t(12 * d.elems.size() + 1);
  Out hdr{little}, dat{little};
  put_headers(hdr, d, l);
  put_data(dat, d, l);
  // Reverses the order of the words but keeps the bytes inside each, so the two halves of a double
  // change places. Nothing in the header record is set for this; the caller does that, as the load
  // test does through txtdy3.
  if (d.reverse_data) {
    std::vector<uint8_t> r(dat.b.size());
    const size_t n = dat.b.size() / 4;
    for (size_t k = 0; k < n; ++k) std::memcpy(&r[4 * (n - 1 - k)], &dat.b[4 * k], 4);
    dat.b = r;
  }
  Out f{little};
  // 424 is five leading words (20 bytes), the 400-byte header record and the mfree word after it.
  const uint32_t total = uint32_t(424 + hdr.b.size() + dat.b.size());
  // Written high byte first in both orders, with the top bit set for a little-endian file, so the
  // order can be read before it is known.
  const uint32_t w0 = total | (little ? 0x80000000u : 0u);
  for (int k = 3; k >= 0; --k) f.u8(uint8_t(w0 >> (8 * k)));
  f.u32(400);
  f.u32(uint32_t(munint));
  f.u32(uint32_t(l.mdatao));
  f.u32(0);
  // header record
  f.text("USER", 8);
  f.text("", 8);  // passwd
  f.u32(0);       // exisiz
  f.text(d.name, 20);
  for (int k = 0; k < 20; ++k) f.u8(0);
  f.raw(d.dwgtyp.c_str(), 2);
  f.u8(0); f.u8(0);
  f.u8('N'); f.u8('1');
  f.u8(' '); f.u8(' ');
  f.raw(d.txtdy3, 16);
  f.text(d.title, 100);
  f.text("MAKER", 8); f.text("1230", 4); f.text("2026348 ", 8);
  f.text("EDITOR", 8); f.text("0945", 4); f.text("2026349 ", 8);
  f.u32(d.pltflg);
  f.u32(d.plt000);
  for (int k = 0; k < 11; ++k) f.f64(k == 2 ? d.pltscl : double(k) * 0.5);
  f.text("PLOTFILE", 20);
  for (int k = 0; k < 20; ++k) f.u8(0);
  f.u32(0); f.u32(0);  // dtuse, vwuse
  // Also independent of the file's order: 0x01020304 goes out as 01 02 03 04.
  for (int k = 3; k >= 0; --k) f.u8(uint8_t(d.dwgflg >> (8 * k)));
  for (int k = 0; k < 28; ++k) f.u8(0);
  // A negative mfree becomes munint, the pointer after the last header.
  f.u32(uint32_t(d.mfree < 0 ? munint : d.mfree));
  f.raw(hdr.b.data(), hdr.b.size());
  f.raw(dat.b.data(), dat.b.size());
  return f.b;
}

// Writes little-endian bytes and copies them into words, which gives native values on a
// little-endian host. reverse_data is ignored, since the expected image is in normal order.
void native(const Drawing& d, std::vector<int32_t>* hdr, std::vector<int32_t>* dat) {
  const Layout l = layout(d);
  Out h{true}, x{true};
  put_headers(h, d, l);
  put_data(x, d, l);
  hdr->assign(h.b.size() / 4, 0);
  dat->assign(x.b.size() / 4, 0);
  std::memcpy(hdr->data(), h.b.data(), h.b.size());
  std::memcpy(dat->data(), x.b.data(), x.b.size());
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

// The process id keeps test programs running side by side apart; the same name within one process
// gives the same path. Nothing is created here.
std::string tmp_path(const std::string& name) {
  const char* t = std::getenv("VG_TEST_TMP");
  std::string dir = t ? t : "/tmp";
  return dir + "/dwgfile_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace dwgfix

