// Precision conversion of a version-2 image: every single-precision real of
// every element block is widened to a double, element by element, into a
// work image that then takes the place of the original.
//
// Reads the current version-2 image; writes a work image, DRMCM_V2
// (precision bit and area lengths), MODEL_V2/MDL3D_V2 counters and the
// slot's MIMG2_V2 entry. Blocks come from files: each is checked against
// its area before it is read, and every converter checks its input length
// against the layout it expects (5) and its output against 65000 words (4).
#include "dwgfile.h"
#include "elmtypes.h"
#include "flut.h"
#include "v2drmcm.h"
#include "v2v3.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Blk = std::vector<int32_t>;  // a block; [0] = length | owner << 16
constexpr int32_t kMaxBlock = 65000;

uint16_t lo(int32_t w) { return uint16_t(uint32_t(w) & 0xFFFFu); }
uint16_t hi(int32_t w) { return uint16_t(uint32_t(w) >> 16); }
int32_t pack(uint32_t low, uint32_t high) { return int32_t((low & 0xFFFFu) | (high << 16)); }

void put_real(Blk& out, int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  const double d = f;
  int32_t v[2];
  std::memcpy(v, &d, 8);
  out.push_back(v[0]);
  out.push_back(v[1]);
}

// Finishes a converted block: length word with the owner kept.
int32_t finish(const Blk& in, Blk& out) {
  if (out.size() > size_t(kMaxBlock)) return 4;
  out[0] = pack(uint32_t(out.size()), hi(in[0]));
  return 0;
}

// Words (1-based, word 1 the head) in [from, to] widened; the rest copied.
int32_t widen(const Blk& in, Blk& out, const std::vector<int32_t>& reals_at, int32_t from_on, int32_t last_kept) {
  const int32_t b = int32_t(in.size());
  out.assign(1, 0);
  for (int32_t w = 2; w <= b; ++w) {
    const bool real = std::find(reals_at.begin(), reals_at.end(), w) != reals_at.end() ||
                      (from_on > 0 && w >= from_on && w <= b - last_kept);
    if (real) put_real(out, in[size_t(w - 1)]);
    else out.push_back(in[size_t(w - 1)]);
  }
  return finish(in, out);
}

int32_t cvta(const Blk& in, Blk& out) {
  if (in.size() > 32500) return 4;
  return widen(in, out, {}, 2, 0);
}
int32_t cvtb(const Blk& in, Blk& out) {
  if (in.size() > 32501) return 4;
  if (in.size() < 2) return 5;
  return widen(in, out, {}, 2, 1);
}
int32_t cvtt(const Blk& in, Blk& out) {
  if (in.size() > 64993) return 4;
  if (in.size() < 10) return 5;
  return widen(in, out, {2, 4, 5, 6, 8, 9, 10}, 0, 0);
}
int32_t cvtrf(const Blk& in, Blk& out) {
  if (in.size() > 32505) return 4;
  if (in.size() < 10) return 5;
  return widen(in, out, {}, 2, 9);
}
int32_t cvtlw(const Blk& in, Blk& out) {
  const size_t pairs = (in.size() - 1) / 2;
  if (pairs > 21666) return 4;
  out.assign(1, 0);
  for (size_t p = 0; p < pairs; ++p) {
    put_real(out, in[1 + 2 * p]);
    out.push_back(in[2 + 2 * p]);
  }
  return finish(in, out);
}
int32_t cvtrp(const Blk& in, Blk& out) {
  if (in.size() > 64992) return 4;
  if (in.size() < 9) return 5;
  return widen(in, out, {2, 3, 4, 5, 6, 7, 8, 9}, 0, 0);
}
int32_t cvtg(const Blk& in, Blk& out) {
  if (in.size() > 32502) return 4;
  if (in.size() < 7) return 5;
  out.assign(1, 0);
  for (int32_t w = 2; w <= int32_t(in.size()); ++w) {
    if (w == 4 || w == 5 || w >= 8) put_real(out, in[size_t(w - 1)]);
    else out.push_back(in[size_t(w - 1)]);
  }
  return finish(in, out);
}
int32_t cvtm(const Blk& in, Blk& out) {
  if (in.size() > 64999) return 4;
  if (in.size() < 6) return 5;
  out.assign(in.begin(), in.begin() + 5);
  float f;
  std::memcpy(&f, &in[5], 4);
  const double upi = C_flut_unitstol(double(f));
  int32_t v[2];
  std::memcpy(v, &upi, 8);
  out.push_back(v[0]);
  out.push_back(v[1]);
  out.insert(out.end(), in.begin() + 6, in.end());
  return finish(in, out);
}
// Hatching pattern: word 2 kept, eight reals, then boundary loops of
// records {point count, kind} with 2 reals a point (kind 1) or 5.
int32_t cvtpt(const Blk& in, Blk& out) {
  if (in.size() < 10) return 5;
  out.assign(1, 0);
  out.push_back(in[1]);
  for (size_t w = 2; w < 10; ++w) put_real(out, in[w]);
  size_t p = 10;
  while (p < in.size()) {
    const uint32_t len = lo(in[p]);
    if (len <= 1) {  // a filler word
      out.push_back(in[p]);
      ++p;
      continue;
    }
    if (p + len > in.size()) return 5;
    const size_t head = out.size();
    out.push_back(in[p]);
    size_t q = p + 1;
    while (q < p + len) {
      const uint32_t count = lo(in[q]), kind = hi(in[q]);
      const size_t reals = size_t(count) * (kind == 1 ? 2 : 5);
      if (q + 1 + reals > p + len) return 5;
      out.push_back(in[q]);
      for (size_t r = 0; r < reals; ++r) put_real(out, in[q + 1 + r]);
      q += 1 + reals;
    }
    if (out.size() - head > 0xFFFF) return 4;
    out[head] = pack(uint32_t(out.size() - head), hi(in[p]));
    p += len;
    if (out.size() > size_t(kMaxBlock)) return 4;
  }
  return finish(in, out);
}
// Pattern-boundary table: the 4-word head kept; sub-blocks, each led by a
// word holding its length: the first sub-block's records have one real
// (their word 2), every later sub-block holds reals from its word 3 on.
int32_t cvtpb(const Blk& in, Blk& out) {
  if (in.size() < 4) return 5;
  out.assign(in.begin(), in.begin() + 4);
  size_t p = 4;
  bool first = true;
  while (p < in.size()) {
    const uint32_t m = lo(in[p]);
    if (m == 0 || p + m > in.size()) return 5;
    const size_t head = out.size();
    out.push_back(in[p]);
    if (first) {
      size_t q = p + 1;
      while (q < p + m) {
        const uint32_t r = lo(in[q]);
        if (r < 2 || q + r > p + m) return 5;
        out.push_back(pack(r + 1, hi(in[q])));
        put_real(out, in[q + 1]);
        out.insert(out.end(), in.begin() + long(q + 2), in.begin() + long(q + r));
        q += r;
      }
    } else {
      if (m >= 2) out.push_back(in[p + 1]);
      for (size_t q = p + 2; q < p + m; ++q) put_real(out, in[q]);
    }
    if (out.size() - head > 0xFFFF) return 4;
    out[head] = pack(uint32_t(out.size() - head), hi(in[p]));
    p += m;
    first = false;
    if (out.size() > size_t(kMaxBlock)) return 4;
  }
  return finish(in, out);
}
// Second data block: records {length, id}; the real-valued ids widened.
int32_t cvt2(const Blk& in, Blk& out) {
  out.assign(1, 0);
  size_t p = 1;
  while (p < in.size()) {
    const uint32_t len = lo(in[p]), id = hi(in[p]);
    if (len == 0) {
      ++p;
      continue;
    }
    if (p + len > in.size()) return 5;
    const Blk rec(in.begin() + long(p), in.begin() + long(p + len));
    const bool real = id == 1500 || id == 1501 || id == 5001 || id == 5010 || (id >= 5300 && id <= 5303);
    if (real) {
      Blk conv;
      if (const int32_t r = cvta(rec, conv); r != 0) return r;
      out.insert(out.end(), conv.begin(), conv.end());
    } else {
      out.insert(out.end(), rec.begin(), rec.end());
    }
    p += len;
    if (out.size() > size_t(kMaxBlock)) return 4;
  }
  return finish(in, out);
}

int32_t elm_type_in(uint16_t hp) {
  if (hp == 0 || hp >= MODEL_V2.munint || (hp - 1) % 6 != 0) return 0;
  return (uint32_t(vgk_v2_word(0, hp)) >> 16) & 0x3FFF;
}

// The data block converter of an element; nullptr keeps the block.
using Conv = int32_t (*)(const Blk&, Blk&);
Conv converter(int32_t gt, int32_t sgt, const Blk& data) {
  switch (gt) {
    case ELM_SPLINE: return sgt == 3 ? cvta : (sgt >= 5 && sgt <= 31) ? nullptr : cvtb;
    case ELM_DITTO: return cvtb;
    case ELM_TEXT: case ELM_TEXT_1010: return cvtt;
    case ELM_SYMBOL:
      if (sgt == 2 || (sgt >= 5 && sgt <= 7)) return cvta;
      return sgt >= 8 ? nullptr : cvtb;
    case ELM_POINT: case ELM_LINE: case ELM_ARC: case ELM_MULTILINE: case ELM_BREAKLINE:
    case ELM_AXIS: case ELM_VIEW_MATRIX: case ELM_WINDOW_SETTINGS: return cvta;
    case ELM_INSTANCE_2004: return cvtg;
    case ELM_RASTER: return cvtrp;
    case ELM_PLACED_PART_V2: return cvtrf;
    case ELM_HATCH: return cvtpt;
    case ELM_MODEL_HEADER: return cvtm;
    case ELM_SET_DATA: {
      const int32_t t = data.size() > 1 ? elm_type_in(hi(data[1])) : 0;
      return (t == 3015 || t == 3016 || (t >= 3019 && t <= 3021)) ? cvta : nullptr;
    }
    case ELM_USER_PATTERN: return cvtpb;
    case ELM_WIDTH_TABLE: return cvtlw;
    default: return nullptr;
  }
}

// The steps of the conversion, by the names of its algorithm.

// Reads a block of element hp at word `at` of `area` (1..4); 0, 4 or 5.
int32_t C_sgldbl_sdread_ptr(int32_t area, int32_t at, uint16_t hp, bool required, Blk& out) {
  out.clear();
  if (at == 0) return required ? 5 : 0;
  const int32_t head = vgk_v2_word(area, at);
  const int32_t len = lo(head);
  if (hi(head) != hp || len == 0) return required ? 5 : 0;
  if (len > kMaxBlock) return 4;
  // The whole block must lie in the used part of its area.
  if (int64_t(at) + len > vgk_v2_used(area) || int64_t(at) + len - 1 > vgk_v2_words(area)) return 5;
  out.resize(size_t(len));
  for (int32_t k = 0; k < len; ++k) out[size_t(k)] = vgk_v2_word(area, at + k);
  return 0;
}

struct OutAreas {
  int32_t limit[4];
  int32_t next[4];  // next free word
};

// The blocks of the element being converted, as read and as converted; the
// buffers grow as larger blocks come along and are freed with the object.
struct Buffers {
  Blk data, set, attr, data2, cdata, cset, cattr, cdata2;
};

// Tests and sets the visited mark of header hp: true when it was set.
bool C_sgldbl_sdshsw(std::vector<uint8_t>& visited, uint16_t hp) {
  if (visited[hp]) return true;
  visited[hp] = 1;
  return false;
}

// The element a block whose head word is `head` belongs to, marked visited:
// its header pointer, or 0 when the block names no element or one already
// visited.
uint16_t C_sgldbl_sdghed(int32_t head, uint16_t munint, std::vector<uint8_t>& visited) {
  const uint16_t hp = hi(head);
  if (hp == 0 || hp >= munint || (hp - 1) % 6 != 0) return 0;
  return C_sgldbl_sdshsw(visited, hp) ? 0 : hp;
}

// Reads the blocks of element hp (header words hdr) of the current image:
// 0, 4 or 5. The set and attribute blocks only for elements other than the
// model header, the second data block not for types 3007 and 10821; each
// only when its owner is this element.
int32_t C_sgldbl_sdread(uint16_t hp, const int32_t* hdr, Buffers& b) {
  const int32_t earea = 1 + (hi(hdr[0]) >> 14);
  const int32_t gt = hi(hdr[0]) & 0x3FFF;
  if (int32_t r = C_sgldbl_sdread_ptr(earea, hi(hdr[3]), hp, true, b.data); r != 0) return r;
  b.set.clear();
  b.attr.clear();
  b.data2.clear();
  if (hp != 1) {
    if (C_sgldbl_sdread_ptr(earea, lo(hdr[4]), hp, false, b.set) == 4) return 4;
    if (C_sgldbl_sdread_ptr(earea, hi(hdr[4]), hp, false, b.attr) == 4) return 4;
  }
  if (gt != 3007 && gt != 10821 && C_sgldbl_sdread_ptr(earea, hi(hdr[2]), hp, false, b.data2) == 4) return 4;
  return 0;
}

// Converts the blocks read by the element's type: 0, 2, 4 or 5.
int32_t C_sgldbl_sdconv(const int32_t* hdr, Buffers& b) {
  const int32_t gt = hi(hdr[0]) & 0x3FFF, sgt = (lo(hdr[0]) >> 8) & 0x1F;
  if (lo(b.data[0]) == 0) return 5;
  if (Conv c = converter(gt, sgt, b.data)) {
    if (int32_t r = c(b.data, b.cdata); r != 0) return r;
  } else {
    b.cdata = b.data;
  }
  b.cset = b.set;
  b.cattr = b.attr;
  if (!b.data2.empty()) {
    if (int32_t r = cvt2(b.data2, b.cdata2); r != 0) return r;
  } else {
    b.cdata2.clear();
  }
  return 0;
}

// The output area (0 to 3) with room for `total` words, in rotation from the
// one used last; -1 when none has room.
int32_t C_sgldbl_sdarea(const OutAreas& oa, int32_t last_area, int32_t total) {
  for (int t = 0; t < 4; ++t) {
    const int32_t k = (last_area + t) % 4;
    if (oa.limit[k] >= oa.next[k] - 1 + total) return k;
  }
  return -1;
}

// Copies block b into data area `area` (1 to 4) of the current image from
// word `at` on.
void C_sdmcpy(int32_t area, int32_t at, const Blk& b) {
  for (size_t k = 0; k < b.size(); ++k) vgk_v2_put(area, at + int32_t(k), b[k]);
}

// Places block b at the used length of output area `out` (0 to 3): its
// address, 0 for no block.
uint32_t C_sgldbl_sdput_put(OutAreas& oa, int32_t out, const Blk& b) {
  if (b.empty()) return 0;
  const int32_t at = oa.next[out];
  C_sdmcpy(out + 1, at, b);
  oa.next[out] += int32_t(b.size());
  return uint32_t(at);
}

// Stores the converted blocks of element hp in output area `out` of the
// current (work) image, in the order data, set, attribute, second data, and
// its header, with the area and the blocks' addresses, at the same pointer.
void C_sgldbl_sdput(uint16_t hp, int32_t* hdr, OutAreas& oa, int32_t out, const Buffers& b) {
  hdr[0] = pack(lo(hdr[0]), (hi(hdr[0]) & 0x3FFFu) | uint32_t(out) << 14);
  const uint32_t a1 = C_sgldbl_sdput_put(oa, out, b.cdata), a8 = C_sgldbl_sdput_put(oa, out, b.cset),
                 a9 = C_sgldbl_sdput_put(oa, out, b.cattr), a5 = C_sgldbl_sdput_put(oa, out, b.cdata2);
  hdr[3] = pack(lo(hdr[3]), a1);
  hdr[4] = pack(a8, a9);
  hdr[2] = pack(lo(hdr[2]), a5);
  for (int k = 0; k < 6; ++k) vgk_v2_put(0, hp + k, hdr[k]);
}

// The element conversion from image `in_img` into the work image `work`
// (output areas oa): 0, 2, 4, 5 or 100. Elements are converted in the order
// of their first block in the input's data areas; headers no block names
// are carried over; the work image's model header records double
// precision. munint: the input's header-area length. Leaves the input image
// current.
int32_t C_sgldbl_sdmain(int16_t in_img, int16_t work, uint16_t munint, OutAreas& oa) {
  std::vector<uint8_t> visited(size_t(munint) + 1, 0);
  Buffers b;
  int32_t last_area = 0;
  const int32_t used[4] = {MODEL_V2.mdatao, MDL3D_V2.mdatao2, MDL3D_V2.mdatao3, MDL3D_V2.mdatao4};

  // One pass over each input data area: elements in the order of their first block.
  for (int32_t area = 1; area <= 4; ++area) {
    for (int32_t w = 1; w < used[area - 1];) {
      MD_V2.cmno = in_img;
      const int32_t head = vgk_v2_word(area, w);
      const int32_t len = lo(head);
      if (len == 0) {
        ++w;
        continue;
      }
      w += len;
      const uint16_t hp = C_sgldbl_sdghed(head, munint, visited);
      if (hp == 0) continue;
      int32_t hdr[6];
      for (int k = 0; k < 6; ++k) hdr[k] = vgk_v2_word(0, hp + k);
      if (int32_t r = C_sgldbl_sdread(hp, hdr, b); r != 0) return r;
      if (int32_t r = C_sgldbl_sdconv(hdr, b); r != 0) return r;
      const int32_t total = int32_t(b.cdata.size() + b.cset.size() + b.cattr.size() + b.cdata2.size());
      const int32_t out = C_sgldbl_sdarea(oa, last_area, total);
      if (out < 0) return 100;
      last_area = out;
      MD_V2.cmno = work;
      C_sgldbl_sdput(hp, hdr, oa, out, b);
    }
  }

  // Headers no block named: carried over as they are.
  for (uint32_t hp = 1; hp < munint; hp += 6) {
    if (visited[hp]) continue;
    MD_V2.cmno = in_img;
    int32_t hdr[6];
    for (int k = 0; k < 6; ++k) hdr[k] = vgk_v2_word(0, int32_t(hp) + k);
    if (hi(hdr[2]) != 0) return 5;
    MD_V2.cmno = work;
    for (int k = 0; k < 6; ++k) vgk_v2_put(0, int32_t(hp) + k, hdr[k]);
  }
  // The model header records double precision.
  MD_V2.cmno = work;
  {
    const int32_t at = hi(vgk_v2_word(0, 4));
    const int32_t area = 1 + (hi(vgk_v2_word(0, 1)) >> 14);
    if (at && lo(vgk_v2_word(area, at)) > 4) vgk_v2_put(area, at + 4, pack(lo(vgk_v2_word(area, at + 4)), 1));
  }
  MD_V2.cmno = in_img;
  return 0;
}

// A used length as the 16-bit field of the drawing header holds it.
uint16_t C_sgldbl_lng2sht(int32_t n) { return uint16_t(n); }

}  // namespace

extern "C" {

int16_t C_sgldbl_sgldbl(int16_t iopt, int16_t mno) {
  (void)iopt;
  if (mno == 0 || mno != C_V2_micmno()) return 3;
  // The precision flag: halfword 9 of the model header's block.
  {
    const int32_t at = hi(vgk_v2_word(0, 4));
    const int32_t area = 1 + (hi(vgk_v2_word(0, 1)) >> 14);
    if (at && hi(vgk_v2_word(area, at)) == 1 && lo(vgk_v2_word(area, at)) > 4 && hi(vgk_v2_word(area, at + 4)) == 1)
      return 1;
  }
  const uint16_t munint = MODEL_V2.munint;
  int16_t work = 0, dlvl = 0;
  if (C_V2_mvopen(1, MODEL_V2.mhamax, MODEL_V2.mdamax, &work, &dlvl) != 0) return 2;
  OutAreas oa{};
  for (int k = 0; k < 4; ++k) {
    oa.limit[k] = k < MD_V2.dmax ? MODEL_V2.mdamax : 0;
    oa.next[k] = 1;
  }
  const int16_t in_img = mno;
  if (const int32_t r = C_sgldbl_sdmain(in_img, work, munint, oa); r != 0) {
    MD_V2.cmno = in_img;
    C_V2_mvclos(work);
    MD_V2.cmno = in_img;
    return int16_t(r);
  }

  MD_V2.cmno = in_img;
  C_V2_mvswap(in_img, work);
  C_V2_mvclos(work);
  MD_V2.cmno = in_img;

  DRMCM_V2.drmmy4[0] = uint8_t(DRMCM_V2.drmmy4[0] | 0x80);
  const uint16_t n1 = C_sgldbl_lng2sht(oa.next[0]), n2 = C_sgldbl_lng2sht(oa.next[1]),
                 n3 = C_sgldbl_lng2sht(oa.next[2]), n4 = C_sgldbl_lng2sht(oa.next[3]);
  DRMCM_V2.ndatao = int16_t(n1);
  MODEL_V2.mdatao = n1;
  DRMCM_V2.plt222[0] = n2;
  DRMCM_V2.plt222[1] = n3;
  DRMCM_V2.plt222[2] = n4;
  MDL3D_V2.mdatao2 = n2;
  MDL3D_V2.mdatao3 = oa.limit[2] ? n3 : 0;
  MDL3D_V2.mdatao4 = oa.limit[3] ? n4 : 0;
  if (const int e = C_V2_minmno(in_img)) {
    MIMG2_V2[e - 1].mdatao = n1;
    MIMG2_3_V2[e - 1].mdatao2 = n2;
    MIMG2_3_V2[e - 1].mdatao3 = MDL3D_V2.mdatao3;
    MIMG2_3_V2[e - 1].mdatao4 = MDL3D_V2.mdatao4;
  }
  return 0;
}

}  // extern "C"
