// Fuzz target of the version-3 container and the application-data area:
// every input is taken as a whole drafting file and given to
//   - the container reader (dwgv3_read_layout, dwgv3_find_record,
//     dwgv3_area_word) and, for every record it accepts, the zero-byte codec
//     (query, whole and partial decodes);
//   - the codec on the input itself (as an encoded stream);
//   - the in-memory compression query, expansion and compression of images;
//   - written to a file: the size-block and table reader, the kinds present,
//     the readers of records, their lengths and compression information, the
//     reference-table walk and its search, the header-record reader, the
//     file compression query, and the appending and deleting writers.
// Invariants checked: an accepted layout and its records lie inside the
// image; a decode never produces more than asked; an expansion accepted for
// an image whose layout is accepted reads back as a container.
#include "aplarea.h"
#include "drmconv.h"
#include "dwgcmprs.h"
#include "dwgv3fmt.h"
#include "srvcrc.h"
#include "srvfile.h"
#include "zct.h"

#include "fuzz_env.h"

#include <algorithm>
#include <cstring>
#include <vector>

using vgfuzz::fuzz_check;

namespace {

constexpr uint32_t kMaxDecode = 1u << 20;  // larger decodes are only queried

void decode(const uint8_t* src, uint32_t len) {
  int32_t type = 0, dlen = 0;
  S_srv_zct_query_info(src, len, &type, &dlen);
  const uint32_t n = S_srv_zct_query_decodedlen(src, len);
  if (n == 0 || n > kMaxDecode) return;
  std::vector<uint8_t> out(n);
  const uint32_t got = S_srv_zct_decode(src, len, out.data(), 0);
  fuzz_check(got <= n, "decode produced more than its decoded length");
  const int32_t part = int32_t(n / 2);
  if (part > 0) fuzz_check(S_srv_zct_decode(src, len, out.data(), part) <= uint32_t(part), "partial decode overran");
}

void memory_readers(const uint8_t* data, size_t size) {
  const uint32_t len = uint32_t(size);
  DWGV3_LAYOUT L;
  const int32_t st = dwgv3_read_layout(data, len, &L);
  if (st == 0) {
    fuzz_check(uint64_t(L.aplpos) + uint64_t(L.aplsiz) <= size, "APL area outside the image");
    fuzz_check(L.apnum >= 0 && L.apnum <= DWGV3_APL_MAXREC, "record count");
    for (int i = 0; i < L.apnum; ++i) {
      fuzz_check(uint64_t(L.ap[i].pos) + uint64_t(L.ap[i].len) <= size, "record outside the image");
      fuzz_check(dwgv3_find_record(&L, L.ap[i].id) >= 0, "listed record not found");
      decode(data + L.ap[i].pos, uint32_t(L.ap[i].len));
    }
    for (int32_t area : {0, 1})
      for (int32_t index : {-1, 0, 1, 2, L.mhdsiz - 1, L.mhdsiz, L.mdtsiz - 1, L.mdtsiz, 0x7FFFFFFF}) {
        int32_t ok = 0;
        (void)dwgv3_area_word(data, &L, area, index, &ok);
      }
  }
  decode(data, len);

  int32_t bits = 0, xsize = 0;
  (void)S_utl_cmprs_mquery(data, int32_t(len), &bits, 0, &xsize);
  uint8_t* out = nullptr;
  int32_t osize = 0;
  if (S_utl_cmprs_mexpand(data, int32_t(len), 0, &out, &osize) == 0) {
    fuzz_check(out != nullptr, "expansion accepted without a result");
    DWGV3_LAYOUT O;
    if (st == 0 && (bits & 3)) fuzz_check(dwgv3_read_layout(out, uint32_t(osize), &O) == 0, "expanded image unreadable");
  } else {
    fuzz_check(out == nullptr, "failed expansion left a result");
  }
  S_utl_freemem_X(out);
  out = nullptr;
  if (S_utl_cmprs_mcmprs(data, int32_t(len), 1, 0, &out, &osize) == 0) {
    fuzz_check(out != nullptr, "compression accepted without a result");
    DWGV3_LAYOUT O;
    fuzz_check(dwgv3_read_layout(out, uint32_t(osize), &O) == 0, "compressed image unreadable");
  }
  S_utl_freemem_X(out);
}

void file_readers(const uint8_t* data, size_t size) {
  static const std::string dir = vgfuzz::home();
  static const std::string path = dir + "/IN.VGD";
  if (!vgfuzz::write_input(path, data, size)) return;

  const int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd >= 0) {
    int32_t w[5] = {};
    int16_t apnum = 0;
    TAG_APINFO pairs[16];
    (void)S_dwg_getval(fd, &w[0], &w[1], &w[2], &w[3], &w[4], &apnum, pairs);
    int32_t app = 0, cmp = 0;
    (void)S_apl_get_apexist2(fd, &app, &cmp);
    (void)S_srv_close(fd);
  }
  int32_t app = 0, cmp = 0;
  (void)S_apl_get_apexist(path.c_str(), &app, &cmp);

  std::vector<int32_t> ids = {7, 8, 100, 5001, 5002, 5007, 10000, 15000, 30100};
  DWGV3_LAYOUT L;
  if (dwgv3_read_layout(data, uint32_t(size), &L) == 0)
    for (int i = 0; i < L.apnum; ++i) ids.push_back(L.ap[i].id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (int32_t id : ids) {
    int32_t len = 0, olen = 0;
    (void)S_dwg_getaplen(path.c_str(), id, &len);
    char buf[512];
    if (S_dwg_apdatget(path.c_str(), id, 0, int32_t(sizeof buf), buf, &olen) == 0)
      fuzz_check(olen >= 0 && olen <= int32_t(sizeof buf), "record read past the buffer");
    (void)S_dwg_apdatget(path.c_str(), id, 3, 16, buf, &olen);
    TAG_VGSV_GETCMI ci;
    (void)S_apl_get_cinfo(path.c_str(), id, &ci);
    int32_t mode = 0;
    uint8_t* tbl = nullptr;
    if (S_apl_getbuf_reftbl(path.c_str(), id, &mode, &len, &tbl) == 0) {
      fuzz_check(tbl != nullptr && len >= 0 && size_t(len) <= size, "reference table larger than the file");
      int32_t p = 0;
      for (int guard = 0; p < len && guard <= len; ++guard) {
        int16_t reclen = 0, frmt = 0, type = 0;
        int32_t ident = 0, dpos = 0, dlen = 0, next = 0;
        if (S_apl_getrec_reftbl(tbl, len, mode, p, &reclen, &ident, &frmt, &type, &dpos, &dlen, &next) != 0) break;
        fuzz_check(dpos >= 0 && dlen >= 0 && int64_t(dpos) + dlen <= len, "reference record outside the table");
        char* items[5];
        int32_t count = 0;
        if (S_apl_convert_fileloc_items(reinterpret_cast<const char*>(tbl + dpos), dlen, &count, items) == 0)
          S_apl_release_fileloc_items(items);
        fuzz_check(next > p, "reference walk does not advance");
        p = next;
      }
      S_apl_release_reftbl(tbl);
    }
  }
  char A[] = "A*", B[] = "*", C[] = "C";
  char* pats[] = {A, B, C};
  const int32_t rs = S_utl_compare_revsearch(path.c_str(), 3, pats);
  fuzz_check(rs == 1 || rs == 2 || rs == -1, "search result");

  TAG_CLU_DRMCM rec;
  int16_t type = 0;
  (void)S_clu_get_drmcm(dir.c_str(), "IN.VGD", &type, &rec);
  int32_t bits = 0, xsize = 0;
  (void)S_utl_cmprs_fquery(path.c_str(), &bits, 0, &xsize);

  // The writers read the same table before they copy.
  const uint8_t rec8[8] = {1, 2, 3, 4, 0, 0, 0, 9};
  (void)S_dwg_apappend(path.c_str(), 7, int32_t(sizeof rec8), rec8, 0);
  int32_t cuti = 0, cutd = 0;
  (void)S_dwg_apdelete(path.c_str(), 30100, &cuti, &cutd);
  (void)S_dwg_apnewadd_fast(path.c_str(), 4, 100, int32_t(sizeof rec8), rec8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (8u << 20)) return 0;
  memory_readers(data, size);
  file_readers(data, size);
  return 0;
}
