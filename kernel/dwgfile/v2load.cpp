// The version-2 drawing loader: reads a version-2 drawing file (a 256-byte
// drawing header, four length words, the header area and one or two data
// areas, little-endian throughout) into a version-2 image, brings it to
// double precision, repairs legacy encodings, converts it into a new
// version-3 model and closes the image again.
//
// Writes DRMCM_V2, V2V3MD.cvt_error, V2V3MD.sgl_dbl, MDCVT.model_ver and
// RC_Sect_Line, MIMG3_V2.iret; reads the global DRMCM (the logged-on user).
// The file is untrusted: every length is checked against the image's
// allocation before anything is read into it.
#include "dwgfile.h"
#include "drmcm.h"
#include "mltmi.h"
#include "storeclient.h"
#include "sysfile.h"
#include "v2drmcm.h"
#include "v2v3.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kHeadBytes = 264;
constexpr int32_t kPieceWords = 4000;

// The file or store handle of one load.
struct V2Src {
  bool store = false;
  int32_t hd = 0;
  SFILE* fp = nullptr;
  bool open = false;

  // 0, or the store status (31 for a short transfer; 0 for a plain file).
  int32_t read(void* buf, int32_t bytes, bool whole_at_once) {
    if (store) {
      int32_t got = 0;
      const int32_t st = C_dwg_read(hd, buf, bytes, &got);
      if (st >= 1 && st <= 99) return st;
      return got == bytes ? 0 : 31;
    }
    uint8_t* p = static_cast<uint8_t*>(buf);
    const int32_t piece = whole_at_once ? bytes : kPieceWords * 4;
    for (int32_t done = 0; done < bytes;) {
      const int32_t n = std::min(piece, bytes - done);
      if (SYS_file_read(fp, p + done, n) != n) return -1;
      done += n;
    }
    return 0;
  }
  int32_t close() {
    if (!open) return 0;
    open = false;
    if (store) {
      const int32_t st = C_dwg_close(hd);
      return st >= 1 && st <= 99 ? st : 0;
    }
    SYS_file_close(fp);
    return 0;
  }
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool extended_form() { return DRMCM_V2.drmydm[1] == 'M'; }

// Reads count - 1 words of image area `area` (0 header, 1, 2 data) of the
// current image from the source: 0, -2 when they exceed the area's
// allocation, or the source's read status.
int32_t read_area(V2Src& src, int32_t area, int32_t count) {
  if (count <= 1) return 0;
  const int32_t words = count - 1;
  if (words > vgk_v2_words(area)) return -2;
  std::vector<int32_t> buf(static_cast<size_t>(words));
  const int32_t st = src.read(buf.data(), words * 4, src.store);
  if (st != 0) return st;
  for (int32_t w = 1; w <= words; ++w) vgk_v2_put(area, w, buf[size_t(w - 1)]);
  return 0;
}

// One area read from a drawing store (in one read) and from a plain file (in
// pieces of at most 4000 words).
int32_t C_V2_vmired(int32_t area, int32_t count, V2Src& store) { return read_area(store, area, count); }
int32_t C_V2_vmired_l(int32_t area, int32_t count, V2Src& file) { return read_area(file, area, count); }

// The areas of the current image in file order, from a drawing store or a
// plain file: the header area (munint - 1 words), data area 1 (mdatao - 1
// words) and, in the extended form, data area 2 (mdatao2 - 1 words). 0, or
// the status of the failed read.
int32_t read_image_areas(V2Src& src, uint16_t munint, uint16_t mdatao, uint16_t mdatao2,
                          int32_t (*vmired)(int32_t, int32_t, V2Src&)) {
  int32_t rs = vmired(0, munint, src);
  if (rs == 0 && mdatao > 1) rs = vmired(1, mdatao, src);
  if (rs == 0 && mdatao2 > 1) rs = vmired(2, mdatao2, src);
  return rs;
}
int32_t C_V2_drvmir(V2Src& store, uint16_t munint, uint16_t mdatao, uint16_t mdatao2) {
  return read_image_areas(store, munint, mdatao, mdatao2, C_V2_vmired);
}
int32_t C_V2_drvmir_l(V2Src& file, uint16_t munint, uint16_t mdatao, uint16_t mdatao2) {
  return read_image_areas(file, munint, mdatao, mdatao2, C_V2_vmired_l);
}

// The image's counters from the file's head once its fixed elements are
// built: lengths, free chain (a damaged chain is dropped), area sizes.
void C_V2_miload_mvbset(uint16_t munint, uint16_t mdatao, uint16_t mfree, uint16_t mdatao2, uint16_t hwords,
                        uint16_t dwords) {
  if (mfree < 1 || mfree > munint || (mfree - 1) % 6 != 0) mfree = munint;
  MODEL_V2.munint = munint;
  MODEL_V2.mdatao = mdatao;
  MODEL_V2.mfree = mfree;
  MODEL_V2.mhamax = hwords;
  MODEL_V2.mdamax = dwords;
  MDL3D_V2.mdatao2 = mdatao2 != 0 ? mdatao2 : 1;
  MDL3D_V2.mdatao3 = MDL3D_V2.mdatao4 = 0;
  MDL3D_V2.mdamax2 = MODEL_V2.mdamax;
  MDL3D_V2.mdamax3 = MDL3D_V2.mdamax4 = 0;
}

// Version-2 section lines are converted as such.
void C_V2_strc_sect_line() { MDCVT.RC_Sect_Line = 1; }

int32_t elm_type(uint16_t hp) { return int32_t((uint32_t(vgk_v2_word(0, hp)) >> 16) & 0x3FFF); }

// The model version by where the fixed elements stand: an axis (2000) at
// header 31 and a frame (3006) at 37 both give 0, neither 1, one of them 2.
void C_V2_miload_mdlchk() {
  const bool axis = elm_type(31) == 2000 && 31 < MODEL_V2.munint;
  const bool frame = elm_type(37) == 3006 && 37 < MODEL_V2.munint;
  MDCVT.model_ver = axis && frame ? 0 : !axis && !frame ? 1 : 2;
}

// The model header's block (element 1), or 0.
int32_t model_header_block() {
  const int32_t at = int32_t(uint32_t(vgk_v2_word(0, 4)) >> 16);
  return at && (uint32_t(vgk_v2_word(1, at)) >> 16) == 1 ? at : 0;
}

double word_double(int32_t area, int32_t w) {
  int32_t v[2] = {vgk_v2_word(area, w), vgk_v2_word(area, w + 1)};
  double x;
  std::memcpy(&x, v, 8);
  return x;
}

// ---- pre-conversion repairs -----------------------------------------------------

void repair_pattern(V2PTR e, double upi) {
  int32_t kind = 0;
  C_V2_retrve_l(e, 1, 0, &kind);
  double p[8];
  C_V2_retrve(e, 8, 1, p);
  const double s = upi != 0 ? 25.4 / upi : 1.0;
  switch (kind & 0xFFFF) {
    case 3: p[3] += upi * 0.0883883475; p[6] *= s; p[7] *= s; break;
    case 5: p[6] *= 21; p[7] *= 10; p[3] += p[6] * 0.5; break;
    case 7: p[5] -= 180; p[6] *= 12; p[7] = p[6]; break;
    case 8: p[6] *= 9; p[7] = p[6]; break;
    case 10: p[3] += upi * 0.212132034; p[6] *= s; p[7] *= s; break;
    case 13: p[3] += upi * 0.070710678; p[4] = -p[3]; p[6] *= s; p[7] *= s; break;
    case 14: p[6] *= 3.175; p[7] = p[6]; break;
    case 15: p[6] *= 12; p[7] = p[6]; break;
    case 16: p[6] *= 6; p[7] *= 6; break;
    default: p[6] *= s; p[7] *= s; break;
  }
  C_V2_replce(e, 8, 1, p);
}

void repair_rivet(V2PTR e, double upi) {
  if (upi == 0) return;
  double d = 0;
  C_V2_retrve(e, 1, 9, &d);
  d /= upi;
  C_V2_replce(e, 1, 9, &d);
}

bool in(const uint8_t* set, int n, uint8_t c, int* j = nullptr) {
  for (int k = 0; k < n; ++k)
    if (set[k] == c) {
      if (j) *j = k;
      return true;
    }
  return false;
}

}  // namespace

extern "C" {

// Text repair: control pairs and legacy character codes of a text's characters.
void C_V2_cvtext(V2PTR e, int32_t subgt, int32_t dlen) {
  static const uint8_t T3[3] = {0x01, 0x11, 0x10};
  static const uint8_t T7a[7] = {0x19, 0x1A, 0x06, 0x07, 0x04, 0x05, 0x17};
  static const uint8_t T7b[7] = {0x11, 0x12, 0x06, 0x07, 0x04, 0x05, 0x13};
  const int32_t count = 4 * dlen - 64;
  if (count <= 0 || dlen > 65000) return;
  std::vector<int32_t> w(size_t(dlen), 0);
  C_V2_retrve_l(e, dlen, 0, w.data());
  uint8_t* t = reinterpret_cast<uint8_t*>(w.data()) + 72;
  const int32_t n = std::min(count, dlen * 4 - 72);
  if (n <= 0) return;
  bool changed = false;
  if (subgt < 10) {
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (t[i + 1] != 0x15) continue;
      int j = 0;
      if (in(T3, 3, t[i])) {
        t[i + 1] = t[i];
        t[i] = 0x15;
        changed = true;
      } else if (in(T7a, 7, t[i], &j)) {
        t[i] = 0x14;
        t[i + 1] = T7b[j];
        changed = true;
      }
    }
    if (!changed) {
      for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = t[i];
        const uint8_t r = c == 0x5D ? 0x5B : c == 0x18 ? 0x09 : c == 0x5C ? 0x03 : c == 0xED ? 0x7B : c == 0xF1 ? 0x95 : c;
        if (r != c) {
          t[i] = r;
          changed = true;
        }
      }
    }
  } else {
    bool once = false;
    for (int32_t i = 0; i + 3 < n; i += 2) {
      if (t[i] != 0 || t[i + 2] != 0 || t[i + 3] != 0x15) continue;
      int j = 0;
      if (!once && in(T3, 3, t[i + 1])) {
        t[i] = 0x15;
        changed = once = true;
      } else if (in(T7a, 7, t[i + 1], &j)) {
        t[i] = 0x14;
        t[i + 1] = T7b[j];
        changed = true;
      }
    }
    for (int32_t i = 0; i + 1 < n; i += 2) {
      if (t[i] != 0) continue;
      const uint8_t c = t[i + 1];
      const uint8_t r = c == 0x5D ? 0x5B : c == 0x18 ? 0x09 : c == 0xF1 ? 0x95 : c;
      if (r != c) {
        t[i + 1] = r;
        changed = true;
      }
    }
  }
  if (changed) C_V2_replce_l(e, dlen, 0, w.data());
}

void C_V2_cvpatt(V2PTR e, double upi) { repair_pattern(e, upi); }
void C_V2_cvrivet(V2PTR e, double upi) { repair_rivet(e, upi); }

// Pre-conversion repairs, once per drawing (offusr still blank).
void C_V2_cvcicsc() {
  bool blank = true;
  for (char c : DRMCM_V2.offusr) blank = blank && c == 0;
  if (!blank) return;
  const int32_t mh = model_header_block();
  const double upi = mh ? word_double(1, mh + 5) : 0.0;
  const int16_t img = C_V2_micmno();

  int16_t vord = 0;
  V2PTR noted{};
  C_V2_getvdt(&vord, &noted);
  C_V2_mistrv(1);
  C_V2_mitrvs(8, 0, 2, 0, nullptr);
  C_V2_rsttrv(1);
  C_V2_sttrvs(5, 6, 7, 0, 0, 0, 0, 0, 1);
  auto walk = [&]() {
    V2PTR prev{img, 0}, next{};
    // Bounded: no walk can deliver more elements than the image has headers.
    for (int32_t guard = 0; guard <= 65536 / 6; ++guard) {
      C_V2_nexte(prev, &next);
      if (next.hp == 0) break;
      int32_t gt = 0, sgt = 0, sho = 0, len = 0;
      C_V2_gethdr(next, &gt, &sgt, &sho, &len);
      if (gt == 2110) repair_pattern(next, upi);
      else if (gt == 2002 && sgt == 3) repair_rivet(next, upi);
      else if (gt == 1000) C_V2_cvtext(next, sgt, len);
      prev = next;
    }
  };
  walk();
  int16_t top = -1, err = 0;
  V2PTR d{};
  C_V2_dcheck(&top, &d, &err);
  for (int16_t slot = 1; err == 0 && slot <= top; ++slot) {
    int16_t no = slot, e2 = 0;
    V2PTR det{};
    C_V2_dcheck(&no, &det, &e2);
    if (e2 != 0 || (vord == 1 && det.hp == noted.hp)) continue;
    C_V2_activd(1, det);
    walk();
  }
  if (vord == 1) {
    C_V2_activd(0, V2PTR{img, 0});
    walk();
  }
  C_V2_rsttrv(2);
  C_V2_activd(vord, vord == 1 ? noted : V2PTR{img, 0});
  C_V2_mistrv(2);

  std::memcpy(DRMCM_V2.offusr, DRMCM.drmrest, 6);  // prvuid: the logged-on user
  if (mh) {
    int32_t tag[2] = {vgk_v2_word(1, mh + 7), vgk_v2_word(1, mh + 8)};
    char* c = reinterpret_cast<char*>(tag);
    if (c[0] == 'S' && c[3] == 'D') {
      c[3] = 'C';
      vgk_v2_put(1, mh + 7, tag[0]);
    }
  }
}

int16_t C_V2_drmfck2(const uint8_t* f) {
  // Bit pairs (7 - j, 6 - j) checked in each of the six bytes, by j.
  auto checked = [](int b, int j) { return b == 0 ? j == 2 : b == 1 ? false : b == 2 ? (j == 4 || j == 6) : true; };
  int16_t r = 0;
  for (int b = 0; b < 6; ++b) {
    for (int j = 0; j <= 6; j += 2) {
      if (!checked(b, j)) continue;
      const bool used = f[b] & (1u << (7 - j)), cannot = f[b] & (1u << (6 - j));
      if (used && cannot) return 2;
      if (used) r = 1;
    }
  }
  return r;
}

int16_t C_V2_drmfck3(const uint8_t* f, const uint8_t*, const uint16_t* lengths) {
  const int16_t r = C_V2_drmfck2(f);
  if (r == 2) return 2;
  for (int k = 0; k < 3; ++k)
    if (lengths[k] != 0 && uint16_t(lengths[k] - 1) > MIMG1_V2.mdamax) return 3;
  return r;
}

int32_t C_V2_miload(int32_t type, const char* host, const char* vol, const char* group, const char* user,
                    const char* dwgid, int32_t* mno) {
  *mno = 0;
  V2V3MD.cvt_error = 0;
  MIMG3_V2.iret = 0;
  const int16_t prev = C_V2_micmno();
  if (prev != 0 && C_V2_micsav(1, prev) != 0) {
    MIMG3_V2.iret = 90;
    return 100;
  }
  host = host ? host : "";
  vol = vol ? vol : "";
  group = group ? group : "";
  user = user ? user : "";
  dwgid = dwgid ? dwgid : "";

  // Open and read the head.
  V2Src src;
  uint8_t head[kHeadBytes];
  if (vol[0] != 0) {
    src.store = true;
    char attr[16] = {};
    const int32_t st = C_dwg_open(host, vol, group, user, dwgid, 2, attr, 2, 1, &src.hd);
    if (st >= 1 && st <= 99) {
      V2V3MD.cvt_error = st;
      return 600;
    }
    src.open = true;
    const int32_t rs = src.read(head, kHeadBytes, true);
    if (rs != 0) {
      src.close();
      V2V3MD.cvt_error = rs;
      return 600;
    }
  } else {
    src.fp = SYS_file_open(dwgid, "rb", 2);
    if (!src.fp) return 600;
    src.open = true;
    if (src.read(head, kHeadBytes, true) != 0) {
      src.close();
      return 600;
    }
  }
  auto fail = [&](int32_t status) {
    src.close();
    return status;
  };

  std::memcpy(&DRMCM_V2, head, 256);
  uint16_t munint = le16(head + 256), mdatao = le16(head + 258), mfree = le16(head + 260);
  if (munint == 32767) munint = uint16_t(DRMCM_V2.nunint);
  if (mdatao == 32767) mdatao = uint16_t(DRMCM_V2.ndatao);
  // Counters that cannot name an area at all: a damaged head.
  if (munint < 1 || mdatao < 1) return fail(100);
  const int32_t mtype = C_sgldbl_qrymtype();
  if (mtype != 3 && (uint16_t(munint - 1) > MIMG1_V2.mhamax || uint16_t(mdatao - 1) > MIMG1_V2.mdamax))
    return fail(100);
  MODEL_V2.munint = munint;
  if (mtype == 3) {
    const int32_t v3 = C_cvt_ptr(1, munint);
    const int32_t limit = MIMG1.mhamax > 0 ? MIMG1.mhamax : 0x0A000000;  // 0: none configured
    if (v3 == 0 || v3 >= limit) return fail(100);
  }

  uint16_t extra[3] = {};
  if (extended_form()) {
    std::memcpy(extra, DRMCM_V2.plt222, sizeof extra);
    const uint8_t* flags = reinterpret_cast<const uint8_t*>(DRMCM_V2.txtdy3) + 4;
    const int16_t ck = mtype != 3 ? C_V2_drmfck3(flags, DRMCM_V2.drmmy4, extra) : C_V2_drmfck2(flags);
    if (ck == 2) return fail(900);
    if (ck == 3) return fail(100);
  }

  uint16_t hwords = MIMG1_V2.mhamax, dwords = MIMG1_V2.mdamax;
  if (MIMG3_V2.sizopt == 1) {
    hwords = munint;
    dwords = std::max<uint16_t>({mdatao, extra[0], extra[1], extra[2], 4096});
  }
  // An area larger than the image can hold cannot be read into it: a failed
  // read, found before the image is opened.
  if (munint - 1 > hwords || mdatao - 1 > dwords || (extended_form() && extra[0] > 1 && extra[0] - 1 > dwords))
    return fail(600);

  C_V2_miclos(MIMG3_V2.mid);
  {
    int16_t slot = 0;
    const int16_t r = C_V2_miopen(MIMG3_V2.mid, MIMG3_V2.mkind, MIMG3_V2.mlvl, MIMG3_V2.msho, hwords, dwords,
                                  MIMG3_V2.msizfx, &slot);
    MIMG3_V2.mno = slot;
    if (r != 0) {
      src.close();
      if (r == 200) {
        C_V2_miclos(MIMG3_V2.mid);
        return 100;
      }
      if (prev != 0) (void)C_V2_micsav(2, prev);
      return 200;
    }
  }
  const int16_t img = MIMG3_V2.mno;
  auto close_image = [&](int32_t status) {
    src.close();
    C_V2_miclos(MIMG3_V2.mid);
    return status;
  };
  if (MIMG1_V2.mmax > 1) {
    C_V2_mvcrnt(img);
    MIMG1_V2.curno = C_V2_minmno(img);
  }
  C_V2_initm();
  C_V2_miload_mvbset(munint, mdatao, mfree, extra[0], hwords, dwords);
  (void)C_V2_micsav(1, img);

  // The areas, in file order.
  const uint16_t mdatao2 = extended_form() ? extra[0] : 0;
  const int32_t rs = src.store ? C_V2_drvmir(src, munint, mdatao, mdatao2) : C_V2_drvmir_l(src, munint, mdatao, mdatao2);
  if (rs != 0) {
    V2V3MD.cvt_error = rs > 0 ? rs : 0;
    return close_image(600);
  }
  if (const int32_t cs = src.close(); cs != 0) {
    V2V3MD.cvt_error = cs;
    return close_image(600);
  }
  C_V2_strc_sect_line();

  // Double precision.
  const int16_t sd = C_sgldbl_sgldbl(1, img);
  if (sd == 2 || sd == 5) return close_image(sd);
  if (sd > 1) return close_image(100);

  C_V2_cvcicsc();

  C_V2_miload_mdlchk();

  int32_t v2 = img, v3 = 0;
  if (const int32_t r = C_cvt_v2v3(type == 0 ? 1 : 3, &v2, &v3); r != 0) return close_image(r);

  *mno = v3;
  int32_t info[3] = {};
  if (extended_form())
    for (int k = 0; k < 3; ++k) info[k] = uint8_t(DRMCM_V2.txtdy3[4 + k]);
  C_mltmi_miinf2(MD.cmno, 15, info);
  V2V3MD.sgl_dbl[v3 - 1] = extended_form() && (DRMCM_V2.drmmy4[0] & 0x80) ? 2 : 1;
  if (C_V2_v2dchk() != 0) {
    C_mltmi_miclos(v3);
    *mno = 0;
    return close_image(100);
  }
  C_V2_miclos(MIMG3_V2.mid);
  return 0;
}

}  // extern "C"
