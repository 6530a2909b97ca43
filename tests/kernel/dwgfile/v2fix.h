// A writer of version-2 drawing files for the tests: the fixed elements of
// an empty drawing (model header, view list, detail list, symbol list, the
// view "PV" with its axis and frame), elements added into the view's class
// chains, and the file bytes (256-byte header record, four length words,
// header area, data area 1 and, in the extended form, data area 2).
#pragma once
#include "v2drmcm.h"
#include "v2v3.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace v2fix {

inline int32_t pack(uint32_t low, uint32_t high) { return int32_t((low & 0xFFFFu) | (high << 16)); }
inline uint16_t lo(int32_t w) { return uint16_t(uint32_t(w) & 0xFFFFu); }
inline uint16_t hi(int32_t w) { return uint16_t(uint32_t(w) >> 16); }

struct Drawing {
  bool dbl;              // reals stored as doubles (else floats)
  bool extended = false; // "M" form: data area 2 is written
  DRMCM_V2_REC rec{};
  std::vector<int32_t> hdr;     // header area, hdr[0] = word 1
  std::vector<int32_t> dat[2];  // data areas 1 and 2

  // Fixed header pointers of an empty drawing.
  static constexpr uint16_t kModel = 1, kViews = 7, kDetails = 13, kSymbols = 19, kView = 25, kAxis = 31,
                            kFrame = 37;

  explicit Drawing(bool double_precision, double upi = 25.4) : dbl(double_precision) {
    rec.bufsiz = 256;
    std::memcpy(rec.idxpfn, "V2DRAWING           ", 20);
    std::memset(rec.offusr, 'U', 6);  // repairs already made
    std::memcpy(rec.txtyer, "64123 ", 6);
    std::memcpy(rec.offyer, "65001 ", 6);
    // Model header: view list, detail list, symbol list; units; precision flag.
    std::vector<int32_t> mh(dbl ? 24 : 23, 0);
    mh[0] = pack(kViews, kDetails);
    mh[1] = pack(kSymbols, 0);
    if (dbl) {
      mh[3] = pack(0, 1);
      std::memcpy(&mh[4], &upi, 8);
      std::memcpy(&mh[6], "SAMPLE  ", 8);
    } else {
      const float f = float(upi);
      std::memcpy(&mh[4], &f, 4);
      std::memcpy(&mh[5], "SAMPLE  ", 8);
    }
    add_raw(3001, 0, mh, 0);
    add_raw(3002, 0, {pack(uint32_t('P') | uint32_t('V') << 8, kView)}, 0);
    add_raw(3003, 0, {0}, 0);
    add_raw(3004, 0, {0, 0}, 0);
    std::vector<int32_t> view(14, 0);
    add_raw(3005, 0, view, 0);
    for (int c = 1; c <= 8; ++c) set_class(kView, c, kView, kView);
    add(2000, 0, reals({0, 0, 1, 0, 1}), 6);
    add(3006, 0, reals({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 7);
    // The view names its axis and frame in halfwords 26 and 27.
    put_half(kView, 26, kAxis);
    put_half(kView, 27, kFrame);
    // The colour table, named by the model header's halfword 6, with its
    // colour record 5004 (red, green and blue in percent).
    const uint16_t ct = add_raw(3100, 0, std::vector<int32_t>(30, 0), 0);
    put_half(kModel, 6, ct);
    std::vector<int32_t> colours = {pack(8, 5004), int32_t(0x05000000), 0};
    for (int k = 0; k < 5; ++k) colours.push_back(int32_t(100u | 50u << 8 | uint32_t(20 * k) << 16));
    add_data2(ct, colours);
  }

  // A second data block of records for element hp.
  void add_data2(uint16_t hp, const std::vector<int32_t>& records) {
    std::vector<int32_t>& a = dat[area_of(hp)];
    const uint32_t at = uint32_t(a.size() + 1);
    a.push_back(pack(uint32_t(records.size() + 1), hp));
    a.insert(a.end(), records.begin(), records.end());
    hword(hp, 2) = pack(lo(hword(hp, 2)), at);
  }

  std::vector<int32_t> reals(std::initializer_list<double> v) const {
    std::vector<int32_t> w;
    for (double d : v) {
      if (dbl) {
        int32_t x[2];
        std::memcpy(x, &d, 8);
        w.push_back(x[0]);
        w.push_back(x[1]);
      } else {
        const float f = float(d);
        int32_t x;
        std::memcpy(&x, &f, 4);
        w.push_back(x);
      }
    }
    return w;
  }

  uint16_t munint() const { return uint16_t(hdr.size() + 1); }
  int32_t& hword(uint16_t hp, int k) { return hdr[size_t(hp - 1 + k)]; }
  int32_t area_of(uint16_t hp) { return hi(hword(hp, 0)) >> 14; }
  int32_t block_of(uint16_t hp) { return hi(hword(hp, 3)); }
  int32_t& bword(uint16_t hp, int k) { return dat[area_of(hp)][size_t(block_of(hp) - 1 + k)]; }

  void put_half(uint16_t hp, int h, uint16_t v) {
    int32_t& w = bword(hp, h / 2);
    w = (h & 1) ? pack(lo(w), v) : pack(v, hi(w));
  }
  uint16_t half(uint16_t hp, int h) {
    const int32_t w = bword(hp, h / 2);
    return (h & 1) ? hi(w) : lo(w);
  }
  void set_class(uint16_t cont, int c, uint16_t first, uint16_t last) {
    put_half(cont, 3 * c - 1, first);
    put_half(cont, 3 * c, last);
    put_half(cont, 3 * c + 1, first);
  }

  // A header and its data block (payload after the block word) in `area`.
  uint16_t add_raw(int32_t gt, int32_t sgt, const std::vector<int32_t>& payload, int area, uint8_t style = 1,
                   uint8_t color = 0, uint8_t lw = 1, uint16_t view = 0) {
    const uint16_t hp = munint();
    std::vector<int32_t>& a = dat[area];
    const uint32_t at = uint32_t(a.size() + 1);
    a.push_back(pack(uint32_t(payload.size() + 1), hp));
    a.insert(a.end(), payload.begin(), payload.end());
    hdr.resize(hdr.size() + 6, 0);
    hword(hp, 0) = pack(lw | (uint32_t(sgt) | 0x80u) << 8, uint32_t(gt) | uint32_t(area) << 14);
    hword(hp, 1) = int32_t(style | uint32_t(color) << 8);
    hword(hp, 2) = pack(view, 0);
    hword(hp, 3) = pack(0, at);
    return hp;
  }

  // An element in class c of the view (or of `cont`).
  uint16_t add(int32_t gt, int32_t sgt, const std::vector<int32_t>& payload, int c, uint8_t style = 1,
               uint8_t color = 0, uint8_t lw = 1, uint16_t cont = kView, int area = 0) {
    const uint16_t hp = add_raw(gt, sgt, payload, area, style, color, lw, cont);
    const uint16_t first = half(cont, 3 * c - 1), last = half(cont, 3 * c);
    if (first == cont) {
      set_class(cont, c, hp, hp);
      hword(hp, 5) = pack(cont, cont);
    } else {
      hword(last, 5) = pack(lo(hword(last, 5)), hp);
      hword(hp, 5) = pack(last, cont);
      put_half(cont, 3 * c, hp);
    }
    return hp;
  }

  // A line in the normal form of the version-3 model, from p to q.
  uint16_t line(double x1, double y1, double x2, double y2, uint8_t style = 1, uint8_t lw = 1, int area = 0) {
    const double dx = x2 - x1, dy = y2 - y1, n = std::sqrt(dx * dx + dy * dy), A = -dy / n, B = dx / n;
    return add(2, 0, reals({A, B, A * x1 + B * y1, B * x1 - A * y1, B * x2 - A * y2}), 2, style, 0, lw, kView, area);
  }
  uint16_t arc(double cx, double cy, double r, double a1, double a2, uint8_t style = 1) {
    return add(3, 0, reals({cx, cy, r, a1, a2}), 3, style);
  }

  std::vector<uint8_t> bytes() {
    if (extended) {
      rec.drmydm[1] = 'M';
      rec.plt222[0] = uint16_t(dat[1].size() + 1);
    }
    if (dbl) rec.drmmy4[0] = uint8_t(rec.drmmy4[0] | 0x80);
    std::vector<uint8_t> b(264, 0);
    std::memcpy(b.data(), &rec, 256);
    const uint16_t words[4] = {munint(), uint16_t(dat[0].size() + 1), munint(), 0};
    std::memcpy(b.data() + 256, words, 8);
    auto append = [&](const std::vector<int32_t>& a) {
      const size_t at = b.size();
      b.resize(at + a.size() * 4);
      if (!a.empty()) std::memcpy(b.data() + at, a.data(), a.size() * 4);
    };
    append(hdr);
    append(dat[0]);
    if (extended) append(dat[1]);
    return b;
  }
};

}  // namespace v2fix
