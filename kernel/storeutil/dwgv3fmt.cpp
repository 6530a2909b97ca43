// Bounded reader of the container of a version-3 drafting file image
// (see dwgv3fmt.h for the layout). Reads and writes no global state.
#include "dwgv3fmt.h"
#include "drmconv.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include <cstring>

// The top bit of the first word is a byte-order flag and the low 31 bits are the image size. This
// word is read with mode 1 whichever order the rest uses; the result, 1 when the bit is clear and
// 0 when set, is the mode for every later srv_get32. 0x80000400 gives size 1024 and mode 0.
VGK_API int32_t S_dwg_chkintel(const void* first4, int32_t* dwgsiz) {
  const uint8_t* b = static_cast<const uint8_t*>(first4);
  uint32_t w0 = srv_get32(b, 1);
  if (dwgsiz) *dwgsiz = int32_t(w0 & 0x7FFFFFFFu);
  return (w0 & 0x80000000u) ? 0 : 1;
}

VGK_API int32_t dwgv3_read_layout(const uint8_t* image, uint32_t length, DWGV3_LAYOUT* out) {
  if (image == nullptr || out == nullptr) return VGSV_BADARG;
  // Past the argument check, a failure leaves the caller an all-zero layout: parsing fills the
  // local L, copied out only at the end.
  std::memset(out, 0, sizeof *out);
  if (length >= 60 && S_clu_chk_v2drmcm(image)) return VGSV_WRONGTYPE;
  if (length < uint32_t(DWGV3_PREAMBLE) + 61) return VGSV_NOTV3;
  if (!S_clu_chk_v3drmcm(image + DWGV3_PREAMBLE)) return VGSV_NOTV3;

  DWGV3_LAYOUT L{};
  L.mode = S_dwg_chkintel(image, &L.dwgsiz);
  L.dmnsiz = int32_t(srv_get32(image + 4, L.mode));
  L.mhdsiz = int32_t(srv_get32(image + 8, L.mode));
  L.mdtsiz = int32_t(srv_get32(image + 12, L.mode));
  L.aplsiz = int32_t(srv_get32(image + 16, L.mode));
  // The size fields count one more than the words present, so 0 and 1 both mean an empty area.
  // Without this the < 1 check below would refuse 0.
  if (L.mhdsiz == 0) L.mhdsiz = 1;
  if (L.mdtsiz == 0) L.mdtsiz = 1;
  if (uint32_t(L.dwgsiz) != length) return VGSV_IOERR;
  if (L.dmnsiz < 61 || L.dmnsiz > DWGV3_DRMCM_MAX || L.mhdsiz < 1 || L.mdtsiz < 1 || L.aplsiz < 0)
    return VGSV_IOERR;

  // Summed in 64 bits because a size near 2^31 times 4 overflows 32. With dmnsiz 100, mhdsiz 3 and
  // mdtsiz 6 the areas start 104, 112 and 132 bytes past the preamble; the extra 4 is the mfree
  // word just before hdrpos.
  uint64_t hdr = uint64_t(DWGV3_PREAMBLE) + uint64_t(L.dmnsiz) + 4;
  uint64_t dat = hdr + (uint64_t(L.mhdsiz) - 1) * 4;
  uint64_t apl = dat + (uint64_t(L.mdtsiz) - 1) * 4;
  // The parts must fill the image exactly, which also proves that the offsets fit in 32 bits.
  if (apl + uint64_t(L.aplsiz) != length) return VGSV_IOERR;
  L.hdrpos = uint32_t(hdr);
  L.datpos = uint32_t(dat);
  L.aplpos = uint32_t(apl);
  L.mfree = int32_t(srv_get32(image + hdr - 4, L.mode));

  if (L.aplsiz > 4) {
    const uint8_t* a = image + apl;
    int32_t tbl = int32_t(srv_get32(a, L.mode));
    // The table length counts its own 4 bytes plus 8 per record, so 20 means two records.
    if (tbl < 4 || tbl > DWGV3_APL_MAXTBL || (tbl - 4) % 8 != 0 || tbl > L.aplsiz) return VGSV_IOERR;
    L.aptbllen = tbl;
    L.apnum = (tbl - 4) / 8;
    uint64_t pos = apl + uint64_t(tbl);
    for (int32_t i = 0; i < L.apnum; ++i) {
      int32_t len = int32_t(srv_get32(a + 4 + 8 * i, L.mode));
      int32_t id = int32_t(srv_get32(a + 8 + 8 * i, L.mode));
      if (len < 0 || id < 0) return VGSV_IOERR;
      if (pos + uint64_t(len) > length) return VGSV_IOERR;
      L.ap[i] = DWGV3_APREC{len, id, uint32_t(pos)};
      pos += uint64_t(len);
    }
    if (pos != length) return VGSV_IOERR;
  } else if (L.aplsiz != 0) {
    // An area of 1 to 4 bytes holds no table; it is still part of the file.
  }
  *out = L;
  return 0;
}

VGK_API int32_t dwgv3_find_record(const DWGV3_LAYOUT* layout, int32_t id) {
  if (layout == nullptr) return -1;
  for (int32_t i = 0; i < layout->apnum; ++i)
    if (layout->ap[i].id == id) return i;
  return -1;
}

// Indexes start at 1: mhdsiz 3 allows 1 and 2. A refused index and a stored zero both return 0;
// only ok tells them apart.
VGK_API uint32_t dwgv3_area_word(const uint8_t* image, const DWGV3_LAYOUT* layout, int32_t area,
                                 int32_t index, int32_t* ok) {
  int32_t words = area == 0 ? layout->mhdsiz - 1 : layout->mdtsiz - 1;
  uint32_t base = area == 0 ? layout->hdrpos : layout->datpos;
  if (ok) *ok = 0;
  if (image == nullptr || (area != 0 && area != 1) || index < 1 || index > words) return 0;
  if (ok) *ok = 1;
  return srv_get32(image + base + uint32_t(index - 1) * 4, layout->mode);
}
