// Drawing compression engines and their wrappers (see dwgcmprs.h).
//
// Reads no global state of its own; writes go through S_utl_WriteAndVerify
// (verify switch of srvcrc.cpp). Invariants:
//  1. The source passes dwgv3_read_layout before any of its sizes is used:
//     every area and record lies inside the source.
//  2. A record is decoded only when its header is valid, and only into a
//     buffer of the decoded length, which the encoded length must be able to
//     hold (at most 8 plain bytes per bitmap byte).
//  3. On any failure the engines leave nothing behind: a target file created
//     here is deleted, a memory buffer freed.
#include "dwgcmprs.h"
#include "aplarea.h"
#include "drmconv.h"
#include "dwgv3fmt.h"
#include "srvcrc.h"
#include "srvfile.h"
#include "srvstr.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include "zct.h"
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Capacities of the memory output are multiples of this step. Output::start begins with one step
// and Output::grow rounds up to the next, so many small appends cost few reallocations.
constexpr int32_t kMemStep = 4096;

// The source image: a read-only mapping of a file, or the caller's memory.
struct Source {
  // Borrowed in both cases: it points into the mapping, or into the caller's buffer, which must
  // stay valid and unchanged until the conversion returns.
  const uint8_t* data = nullptr;
  uint32_t len = 0;
  // Set for a file source alone; the destructor uses it to tell a mapping it must unmap from
  // memory that belongs to the caller.
  void* mapped = nullptr;
  int32_t maplen = 0;
  ~Source() {
    if (mapped) S_srv_munmap(mapped, maplen);
  }
};

// Turns the last error number into a status and swaps the general code "from" for the more telling
// "to". An error number of 0 counts as VGSV_IOERR first, so with from = VGSV_IOERR, as the callers
// here pass it, a failure without a number also ends up as "to".
int16_t last_error_as(int16_t from, int16_t to) {
  int32_t e = S_srv_GetLastErrNum();
  if (e == 0) e = VGSV_IOERR;
  return int16_t(e == from ? to : e);
}

// Maps a whole file read-only. The length comes from the stat call made before the mapping, and
// src is filled in after the mapping has succeeded, so its destructor has nothing to undo on the
// earlier returns.
int16_t S_utl_SrcMappingOpen(const char* path, Source* src) {
  TAG_VGSV_STAT st;
  if (path == nullptr) return VGSV_BADARG;
  if (S_srv_stat(path, &st) != 0) return last_error_as(VGSV_IOERR, VGSV_CMP_SOURCE);
  // Refused before the mapping is tried; the limit is the one S_utl_CheckSrcForm applies to a
  // memory source, so both media give the same status for a short image.
  if (st.st_size < 256) return VGSV_NOTV3;
  void* p = S_srv_mapopen(nullptr, st.st_size, 0, path, 0);
  if (p == nullptr) return VGSV_CMP_SOURCE;
  // From here on the Source owns the mapping, and later returns of the engine release it through
  // the destructor.
  src->mapped = p;
  src->maplen = st.st_size;
  src->data = static_cast<const uint8_t*>(p);
  src->len = uint32_t(st.st_size);
  return 0;
}

// Fills lay, on which the engines base their offsets and lengths. "Wrong type" and "not version 3"
// keep their codes, since S_utl_chgret_CMPRS reports them separately; other layout errors become
// VGSV_CMP_SOURCE.
int16_t S_utl_CheckSrcForm(const Source& src, DWGV3_LAYOUT* lay) {
  if (src.len < 256) return VGSV_NOTV3;
  int32_t st = dwgv3_read_layout(src.data, src.len, lay);
  if (st == VGSV_WRONGTYPE || st == VGSV_NOTV3) return int16_t(st);
  if (st != 0) return VGSV_CMP_SOURCE;
  // None of the four area size fields may be larger than the size field of the whole drawing.
  if (lay->dwgsiz < lay->dmnsiz || lay->dwgsiz < lay->mhdsiz || lay->dwgsiz < lay->mdtsiz ||
      lay->dwgsiz < lay->aplsiz)
    return VGSV_CMP_SOURCE;
  return 0;
}

// Expects a medium that check_media has passed: whatever is not a file is taken as memory. A
// negative length is refused before the cast to unsigned, which would turn it into a huge one.
int16_t open_source(int16_t medium, const TAG_SRCPRM* prm, Source* src) {
  if (medium == CMPRS_MEDIUM_FILE) return S_utl_SrcMappingOpen(prm->pszSrcFilePath, src);
  if (prm->pSrcMem == nullptr || prm->lSrcDataSize < 0) return VGSV_BADARG;
  src->data = prm->pSrcMem;
  src->len = uint32_t(prm->lSrcDataSize);
  return 0;
}

// The output: a file, a memory buffer growing in 4096-byte steps, or none.
struct Output {
  int16_t medium = CMPRS_MEDIUM_NONE;
  int32_t fd = -1;
  const char* path = nullptr;
  uint8_t* mem = nullptr;
  // 64 bits wide, like pos, so that sums such as pos + n can be compared with INT32_MAX before
  // they are narrowed.
  int64_t cap = 0;
  // Bytes appended so far. It advances for medium none as well, which is how a size query learns
  // the result length without producing output.
  int64_t pos = 0;

  int16_t start(int16_t m, const TAG_TRGPRM* prm) {
    medium = m;
    if (m == CMPRS_MEDIUM_FILE) {  // S_utl_StartDistFile
      path = prm->pszTrgFilePath;
      if (path == nullptr) return VGSV_BADARG;
      // The mask is cleared so that it takes nothing away from the mode 0600, and is put back
      // directly after the open, before the result is looked at.
      int32_t old = S_srv_umask(0);
      fd = S_srv_open(path, VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_TRUNC | VGSV_O_BINARY, 0600);
      S_srv_umask(old);
      if (fd < 0) return last_error_as(VGSV_IOERR, VGSV_CMP_TARGET);
    } else if (m == CMPRS_MEDIUM_MEMORY) {  // S_utl_StartDistMem
      void* p = nullptr;
      if (S_utl_meminit_X(kMemStep, &p) != 0) return VGSV_NOMEM;
      mem = static_cast<uint8_t*>(p);
      cap = kMemStep;
    }
    return 0;
  }

  // Makes room for need bytes and leaves at least one spare byte behind them, because need == cap
  // already grows: with cap 4096, a need of 4096 gives (4096 / 4096 + 1) * 4096 = 8192.
  int16_t grow(int64_t need) {
    if (need < cap) return 0;
    int64_t newcap = (need / kMemStep + 1) * kMemStep;
    if (newcap > INT32_MAX) return VGSV_NOMEM;
    void* p = mem;
    if (S_utl_addmem_X(&p, int32_t(cap), int32_t(newcap - cap)) != 0) {
      // The old pointer is dropped when growing fails, so that finish does not pass it to
      // S_utl_freemem_X.
      mem = nullptr;
      return VGSV_NOMEM;
    }
    mem = static_cast<uint8_t*>(p);
    cap = newcap;
    return 0;
  }

  // Writes at the current file position. A failed verification keeps its own code; a short count
  // or another status becomes VGSV_CMP_WRITE, except that VGSV_NOCOMPRESS with the full count is
  // accepted as success.
  int16_t file_write(const void* data, int32_t n) {
    int16_t st = 0;
    int32_t w = S_utl_WriteAndVerify(fd, data, n, &st);
    if (st == VGSV_VERIFY) return VGSV_VERIFY;
    if (w != n || (st != 0 && st != VGSV_NOCOMPRESS)) return VGSV_CMP_WRITE;
    return 0;
  }

  // Appends n bytes (data may be null for output medium none).
  int16_t write(const void* data, int64_t n) {
    // An empty area or record is a successful write of nothing, so callers need not test for
    // length 0.
    if (n <= 0) return 0;
    // Result lengths and seek offsets are 32-bit signed, so output beyond that is refused for each
    // medium, the size query included.
    if (pos + n > INT32_MAX) return VGSV_CMP_WRITE;
    int16_t st = 0;
    if (medium == CMPRS_MEDIUM_FILE) st = file_write(data, int32_t(n));
    else if (medium == CMPRS_MEDIUM_MEMORY) {  // S_utl_WriteDistMem
      // Growing may move the buffer, so the target address is formed from mem after this call.
      st = grow(pos + n);
      if (st == 0 && data) std::memcpy(mem + pos, data, size_t(n));
    }
    // Moves on success alone; table offsets and the final length are taken from pos.
    if (st == 0) pos += n;
    return st;
  }

  // Rewrites n bytes at offset off (< pos).
  int16_t write_at(int64_t off, const void* data, int32_t n) {
    // Patches bytes that were appended earlier and leaves pos as it is. For a file the position is
    // set back to pos afterwards, or the next append would land behind the patch. With medium none
    // there is nothing to patch, and the call succeeds.
    if (medium == CMPRS_MEDIUM_FILE) {
      if (S_srv_lseek(fd, int32_t(off), 0) != int32_t(off)) return VGSV_CMP_WRITE;
      int16_t st = file_write(data, n);
      if (st == 0 && S_srv_lseek(fd, int32_t(pos), 0) != int32_t(pos)) st = VGSV_CMP_WRITE;
      return st;
    }
    if (medium == CMPRS_MEDIUM_MEMORY) std::memcpy(mem + off, data, size_t(n));
    return 0;
  }

  // Closes; on failure deletes the file or frees the buffer.
  void finish(bool ok, TAG_TRGPRM* prm) {
    // Closed before the removal below, since some platforms refuse to delete a file that is still
    // open.
    if (fd >= 0) S_srv_close(fd);
    fd = -1;
    if (!ok && medium == CMPRS_MEDIUM_FILE && path) S_srv_remove(path);
    if (medium == CMPRS_MEDIUM_MEMORY) {
      // Ownership of the buffer passes to the caller here. After a failure pTargetMem keeps the
      // null that begin_convert put there.
      if (ok) prm->pTargetMem = mem;
      else S_utl_freemem_X(mem);
      mem = nullptr;
    }
  }
};

// Looks the kind up by equality, so bit must be the single kind bit that S_utl_CompChk gave, not a
// selection mask; -1 if the table has no such kind.
int32_t S_utl_GetCompId(int32_t bit) {
  for (const APLKIND& k : kAplKinds)
    if (k.bit == bit) return k.compressed;
  return -1;
}

// Counterpart of S_utl_GetCompId for expansion, with the kind bit that S_utl_ExtendChk gave.
int32_t S_utl_GetExtendId(int32_t bit) {
  for (const APLKIND& k : kAplKinds)
    if (k.bit == bit) return k.plain;
  return -1;
}

// Compression class of an identifier: 1 already compressed, 2 plain and
// selected, 0 anything else; bit gets the kind.
int S_utl_CompChk(int32_t id, int32_t sel, int32_t* bit) {
  int32_t comp = 0;
  if (!aplkind_of(id, bit, &comp)) return 0;
  // Answered without looking at sel: the caller records the kind in lBeforeCmprsFlg even when it
  // was not selected.
  if (comp) return 1;
  return (*bit & sel) ? 2 : 0;
}

// Expansion class: 0 compressed and selected, 18 compressed and not
// selected, 51 plain, 18 unknown.
int S_utl_ExtendChk(int32_t id, int32_t sel, int32_t* bit) {
  // Two different cases share VGSV_NOTHING. S_utl_extension therefore looks at bit as well, to
  // report a compressed record that was not selected but not an unknown one.
  int32_t comp = 0;
  if (!aplkind_of(id, bit, &comp)) return VGSV_NOTHING;
  if (!comp) return VGSV_NOEXPAND;
  return (*bit & sel) ? 0 : VGSV_NOTHING;
}

// Encodes n bytes into the output; *enclen gets the encoded length.
int16_t S_utl_Encode(Output& out, const uint8_t* data, uint32_t n, int32_t* enclen) {
  // A size query asks for the encoded length alone; nothing is encoded, and pos grows by that
  // length.
  if (out.medium == CMPRS_MEDIUM_NONE) {
    uint32_t e = S_srv_zct_query_encodedminlen(data, n);
    if (e == 0) return VGSV_CMP_WRITE;
    *enclen = int32_t(e);
    return out.write(nullptr, e);
  }
  // The work buffer is sized for the longest possible encoding, as the real length is known after
  // encoding. A maximum of 0 counts as failure.
  uint32_t maxlen = S_srv_zct_query_encodedmaxlen(n);
  if (maxlen == 0 || maxlen > uint32_t(INT32_MAX)) return VGSV_CMP_WRITE;
  std::vector<uint8_t> work;
  // A failed allocation is turned into a status here, so that no exception from the vector leaves
  // through the engine's interface.
  try {
    work.resize(maxlen);
  } catch (...) {
    return VGSV_NOMEM;
  }
  uint32_t e = S_srv_zct_encode(data, work.data(), n);
  if (e == 0) return VGSV_CMP_WRITE;
  *enclen = int32_t(e);
  return out.write(work.data(), e);
}

// Decoded length of a stored record, checked for plausibility; 57 when it
// is no zero-byte suppressed data or claims more than it can hold.
int16_t decoded_length(const uint8_t* data, int32_t n, uint32_t* dlen) {
  // The length comes from the record's own header, so it is judged before S_utl_Decode allocates a
  // buffer of that size.
  int32_t type = 0, len = 0;
  S_srv_zct_query_info(data, uint32_t(n), &type, &len);
  if (type != 1 || len < 0) return VGSV_BADNAME;
  // Upper limit from the record length: 32 bytes are taken off and each remaining byte can stand
  // for 8 plain ones, so a record of 40 bytes may claim at most (40 - 32) * 8 = 64. The 64-bit
  // product cannot overflow.
  if (uint64_t(uint32_t(len)) > (uint64_t(uint32_t(n)) - 32) * 8) return VGSV_BADNAME;
  *dlen = uint32_t(len);
  return 0;
}

// Expands one record into the output. For a size query the length in the header is enough and the
// body is not decoded, so damage in the body shows up in a real expansion, not in the query.
int16_t S_utl_Decode(Output& out, const uint8_t* data, int32_t n, uint32_t* dlen) {
  int16_t st = decoded_length(data, n, dlen);
  if (st) return st;
  if (out.medium == CMPRS_MEDIUM_NONE) return out.write(nullptr, *dlen);
  std::vector<uint8_t> work;
  try {
    // At least one byte, so that the decoder gets a valid pointer.
    work.resize(*dlen ? *dlen : 1);
  } catch (...) {
    return VGSV_NOMEM;
  }
  if (S_srv_zct_decode(data, uint32_t(n), work.data(), 0) != *dlen || *dlen == 0) return VGSV_CMP_WRITE;
  return out.write(work.data(), *dlen);
}

// Builds the 20 bytes at the start of the drawing. The total is written with mode 1 whatever the
// drawing's mode is, and its top bit is set when mode is 0: a total of 0x1000 becomes 0x80001000.
// A reader can thus take the first word without knowing the mode. The other four follow in the
// drawing's mode.
void S_utl_MakeSizeBlock(uint8_t* b, int32_t mode, int32_t total, int32_t dmn, int32_t mhd, int32_t mdt,
                         int32_t apl) {
  srv_put32(b, uint32_t(total) | (mode ? 0u : 0x80000000u), 1);
  srv_put32(b + 4, uint32_t(dmn), mode);
  srv_put32(b + 8, uint32_t(mhd), mode);
  srv_put32(b + 12, uint32_t(mdt), mode);
  srv_put32(b + 16, uint32_t(apl), mode);
}

// Table bytes of the pairs in the file's order; returns the APL length the
// table adds up to (4 + 8n + the sum of lengths).
int64_t S_utl_MakeApInfo(uint8_t* t, int32_t mode, const std::vector<TAG_APINFO>& pairs) {
  // t must hold 4 + 8 * n bytes. For two records of 100 and 60 bytes the first word is 20, the
  // length and id pairs start at offsets 4 and 12, and the result is 20 + 160 = 180.
  int64_t sum = 0;
  srv_put32(t, uint32_t(4 + 8 * pairs.size()), mode);
  for (size_t i = 0; i < pairs.size(); ++i) {
    srv_put32(t + 4 + 8 * i, uint32_t(pairs[i].len), mode);
    srv_put32(t + 8 + 8 * i, uint32_t(pairs[i].id), mode);
    sum += pairs[i].len;
  }
  return 4 + 8 * int64_t(pairs.size()) + sum;
}

// Medium none is accepted for the target alone. The range test depends on the constants being
// ordered file, memory, none.
int16_t check_media(int16_t in, int16_t out, TAG_SRCPRM* s, TAG_TRGPRM* d) {
  if (s == nullptr || d == nullptr) return VGSV_BADARG;
  if (in != CMPRS_MEDIUM_FILE && in != CMPRS_MEDIUM_MEMORY) return VGSV_BADARG;
  if (out < CMPRS_MEDIUM_FILE || out > CMPRS_MEDIUM_NONE) return VGSV_BADARG;
  return 0;
}

// Start of a compression or an expansion: checks the media, makes a zero
// selection "all", presets the result (the source's length, no target, no
// flags), opens the source and reads its layout.
int16_t begin_convert(int16_t in_medium, TAG_SRCPRM* src_prm, int32_t* sel, int16_t out_medium,
                      TAG_TRGPRM* dst_prm, Source* src, DWGV3_LAYOUT* lay) {
  if (int16_t st = check_media(in_medium, out_medium, src_prm, dst_prm)) return st;
  // Changed through the pointer, so that the caller's own tests on the selection also see "all".
  if (*sel == 0) *sel = CMPRS_SELECT_ALL;
  dst_prm->lResultLen = src_prm->lSrcDataSize;
  dst_prm->pTargetMem = nullptr;
  dst_prm->lBeforeCmprsFlg = 0;
  // No target has been opened yet, so both engines may simply return when this or the layout check
  // fails.
  int16_t st = open_source(in_medium, src_prm, src);
  if (st == 0) st = S_utl_CheckSrcForm(*src, lay);
  return st;
}

}  // namespace

// Writes the result front to back and patches it at the end: the bytes before the header area, the
// inline areas that stay, a zeroed record table, the old records (encoded where selected), then
// selected header and data areas as new records. Lengths are known after encoding, so the size
// block and the table are rewritten last. Once the output is started, errors travel in st to the
// single finish call, which cleans up.
VGK_API int16_t S_utl_compress(int16_t nInMedium, TAG_SRCPRM* psSrcPrm, int16_t nCmpTyp, int32_t lSelDat,
                               int16_t nOutMedium, TAG_TRGPRM* psDstPrm) {
  if (nCmpTyp != 0 && nCmpTyp != 1) return VGSV_BADARG;
  Source src;
  DWGV3_LAYOUT lay;
  int16_t st = begin_convert(nInMedium, psSrcPrm, &lSelDat, nOutMedium, psDstPrm, &src, &lay);
  if (st) return st;

  // Area sizes count 4-byte words plus one, so 1 means that the area has no inline bytes.
  bool hdr_inline = lay.mhdsiz > 1, dat_inline = lay.mdtsiz > 1;
  std::vector<TAG_APINFO> pairs;
  for (int i = 0; i < lay.apnum; ++i) {
    // Entry i of pairs belongs to record i of the layout; the loop below relies on this when it
    // replaces entries. New records may therefore be added behind these only.
    pairs.push_back(TAG_APINFO{lay.ap[i].len, lay.ap[i].id});
    if (lay.ap[i].id == DWGV3_APL_HDRAREA) {
      psDstPrm->lBeforeCmprsFlg |= 0x1;
      // The same area inline and as a record leaves open which one counts. The output has not been
      // started, so a plain return leaves no target behind.
      if (hdr_inline) return VGSV_CMP_BOTH;
    }
    if (lay.ap[i].id == DWGV3_APL_DATAREA) {
      psDstPrm->lBeforeCmprsFlg |= 0x2;
      if (dat_inline) return VGSV_CMP_BOTH;
    }
  }

  Output out;
  st = out.start(nOutMedium, psDstPrm);
  int32_t produced = 0;
  int32_t new_mhd = lay.mhdsiz, new_mdt = lay.mdtsiz;
  // The areas lie one behind the other, so the length of each is the distance to the start of the
  // next.
  uint32_t hdr_len = lay.datpos - lay.hdrpos, dat_len = lay.aplpos - lay.datpos;
  bool hdr_sel = hdr_inline && (lSelDat & 0x1), dat_sel = dat_inline && (lSelDat & 0x2);
  int hdr_pair = -1, dat_pair = -1;
  // This copy takes in the old size block at offset 0, which is overwritten later.
  if (st == 0) st = out.write(src.data, lay.hdrpos);
  if (st == 0 && hdr_inline && !hdr_sel) st = out.write(src.data + lay.hdrpos, hdr_len);
  if (st == 0 && dat_inline && !dat_sel) st = out.write(src.data + lay.datpos, dat_len);
  // The table's size must be final before it is written, so the new entries are reserved now.
  // Their maximum lengths are placeholders until the areas have been encoded.
  if (st == 0 && nCmpTyp == 1) {
    if (hdr_sel) {
      hdr_pair = int(pairs.size());
      pairs.push_back(TAG_APINFO{int32_t(S_srv_zct_query_encodedmaxlen(hdr_len)), DWGV3_APL_HDRAREA});
    }
    if (dat_sel) {
      dat_pair = int(pairs.size());
      pairs.push_back(TAG_APINFO{int32_t(S_srv_zct_query_encodedmaxlen(dat_len)), DWGV3_APL_DATAREA});
    }
    if (pairs.size() > size_t(DWGV3_APL_MAXREC)) st = VGSV_TOOMANY;
  }
  // Remembered for the patch and the length check. With hdrpos 1000, a selected header area of 400
  // bytes and an unselected data area of 600, the table starts at 1600.
  int64_t apl_at = out.pos;
  std::vector<uint8_t> tbl(size_t(4 + 8 * pairs.size()), 0);
  if (st == 0) st = out.write(tbl.data(), int64_t(tbl.size()));
  for (int i = 0; st == 0 && i < lay.apnum; ++i) {
    const DWGV3_APREC& r = lay.ap[i];
    int32_t bit = 0;
    int cls = S_utl_CompChk(r.id, lSelDat, &bit);
    if (cls == 1) psDstPrm->lBeforeCmprsFlg |= bit;
    if (cls == 2 && nCmpTyp == 1) {
      int32_t enc = 0;
      st = S_utl_Encode(out, src.data + r.pos, uint32_t(r.len), &enc);
      pairs[size_t(i)] = TAG_APINFO{enc, S_utl_GetCompId(bit)};
      produced |= bit;
    } else {
      // Records that are unknown, unselected or already compressed are copied byte for byte and
      // keep their table entry.
      st = out.write(src.data + r.pos, r.len);
    }
  }
  // Type 0 encodes nothing. A selected inline area is refused here; without one, the run copies
  // the records and ends in VGSV_NOCOMPRESS below.
  if (st == 0 && (hdr_sel || dat_sel) && nCmpTyp == 0) st = VGSV_BADNAME;
  // Header before data, as their entries were reserved; the table holds no offsets, so the order
  // of the records must match the order of the entries.
  if (st == 0 && hdr_sel) {
    int32_t enc = 0;
    st = S_utl_Encode(out, src.data + lay.hdrpos, hdr_len, &enc);
    pairs[size_t(hdr_pair)].len = enc;
    produced |= 0x1;
    // Size 1 marks the area as having no inline bytes, since its content now lies in a record.
    new_mhd = 1;
  }
  if (st == 0 && dat_sel) {
    int32_t enc = 0;
    st = S_utl_Encode(out, src.data + lay.datpos, dat_len, &enc);
    pairs[size_t(dat_pair)].len = enc;
    produced |= 0x2;
    new_mdt = 1;
  }
  if (st == 0 && produced) {
    std::vector<uint8_t> t(tbl.size());
    int64_t aplsiz = S_utl_MakeApInfo(t.data(), lay.mode, pairs);
    uint8_t sb[20];
    S_utl_MakeSizeBlock(sb, lay.mode, int32_t(out.pos), lay.dmnsiz, new_mhd, new_mdt, int32_t(aplsiz));
    st = out.write_at(0, sb, 20);
    if (st == 0) st = out.write_at(apl_at, t.data(), int32_t(t.size()));
    // The length the table adds up to must equal the bytes written since apl_at; otherwise entries
    // and records have drifted apart.
    if (st == 0 && aplsiz != out.pos - apl_at) st = VGSV_CMP_WRITE;
  }
  // Set before finish, so the unchanged copy is thrown away as after an error. Callers that want a
  // result in this case make their own copy.
  if (st == 0 && !produced) st = VGSV_NOCOMPRESS;
  if (st == 0) psDstPrm->lResultLen = int32_t(out.pos);
  out.finish(st == 0, psDstPrm);
  return st;
}

// Reverse of S_utl_compress. Header and data areas go first, since they belong in front of the
// record table; the table then holds the remaining records, and the size block and table are
// patched at the end. As there, the errors after the start of the output are collected in st so
// that finish runs.
VGK_API int16_t S_utl_extension(int16_t nInMedium, TAG_SRCPRM* psSrcPrm, int32_t lSelDat, int16_t nOutMedium,
                                TAG_TRGPRM* psDstPrm) {
  Source src;
  DWGV3_LAYOUT lay;
  int16_t st = begin_convert(nInMedium, psSrcPrm, &lSelDat, nOutMedium, psDstPrm, &src, &lay);
  if (st) return st;
  // A table without records takes 4 bytes, so fewer than 5 means that there is nothing to expand.
  if (lay.aplsiz < 5) return VGSV_NOEXPAND;

  int hrec = dwgv3_find_record(&lay, DWGV3_APL_HDRAREA);
  int drec = dwgv3_find_record(&lay, DWGV3_APL_DATAREA);
  if (hrec >= 0) psDstPrm->lBeforeCmprsFlg |= 0x1;
  if (drec >= 0) psDstPrm->lBeforeCmprsFlg |= 0x2;
  if ((hrec >= 0 && lay.mhdsiz > 1) || (drec >= 0 && lay.mdtsiz > 1)) return VGSV_CMP_BOTH;

  Output out;
  st = out.start(nOutMedium, psDstPrm);
  int32_t produced = 0;
  int32_t new_mhd = lay.mhdsiz, new_mdt = lay.mdtsiz;
  bool hdr_exp = hrec >= 0 && (lSelDat & 0x1), dat_exp = drec >= 0 && (lSelDat & 0x2);
  if (st == 0) st = out.write(src.data, lay.hdrpos);
  // Header area, then data area: inline copy, expanded record, or left in
  // its record (area length 1).
  struct AreaStep {
    int rec;
    bool expand;
    uint32_t inl_pos, inl_len;
    int32_t* newsiz;
    int32_t bit;
  } steps[2] = {{hrec, hdr_exp, lay.hdrpos, lay.datpos - lay.hdrpos, &new_mhd, 0x1},
                {drec, dat_exp, lay.datpos, lay.aplpos - lay.datpos, &new_mdt, 0x2}};
  // The order of steps is the order in the drawing: the header area must be written before the
  // data area.
  for (AreaStep& a : steps) {
    if (st) break;
    if (a.rec < 0) {
      st = out.write(src.data + a.inl_pos, a.inl_len);
    } else if (a.expand) {
      uint32_t dlen = 0;
      const DWGV3_APREC& r = lay.ap[a.rec];
      st = S_utl_Decode(out, src.data + r.pos, r.len, &dlen);
      // The area size is stored in words plus one, so the decoded length must divide by 4: 400
      // bytes give 400 / 4 + 1 = 101.
      if (st == 0 && (dlen % 4 != 0 || dlen / 4 + 1 > uint32_t(INT32_MAX))) st = VGSV_BADNAME;
      *a.newsiz = int32_t(dlen / 4 + 1);
      produced |= a.bit;
    } else {
      *a.newsiz = 1;
    }
  }
  std::vector<TAG_APINFO> pairs;
  std::vector<int> srcidx;
  for (int i = 0; i < lay.apnum; ++i) {
    // An expanded header or data record is now inline and leaves the table. srcidx keeps the
    // layout index of those that stay: with record 0 of three expanded, it is {1, 2}.
    if ((i == hrec && hdr_exp) || (i == drec && dat_exp)) continue;
    pairs.push_back(TAG_APINFO{lay.ap[i].len, lay.ap[i].id});
    srcidx.push_back(i);
  }
  int64_t apl_at = out.pos;
  std::vector<uint8_t> tbl(size_t(4 + 8 * pairs.size()), 0);
  // When no record remains, the table is left out altogether and the APL size becomes 0, not 4.
  if (st == 0 && !pairs.empty()) st = out.write(tbl.data(), int64_t(tbl.size()));
  for (size_t k = 0; st == 0 && k < pairs.size(); ++k) {
    const DWGV3_APREC& r = lay.ap[srcidx[k]];
    int32_t bit = 0;
    int cls = S_utl_ExtendChk(r.id, lSelDat, &bit);
    if (cls == 0 || (cls == VGSV_NOTHING && bit)) psDstPrm->lBeforeCmprsFlg |= bit;
    // Header and data areas are the business of the step loop above, so their bits are not decoded
    // again here.
    if (cls == 0 && bit != 0x1 && bit != 0x2) {
      uint32_t dlen = 0;
      st = S_utl_Decode(out, src.data + r.pos, r.len, &dlen);
      if (st == 0 && dlen > uint32_t(INT32_MAX)) st = VGSV_BADNAME;
      pairs[k] = TAG_APINFO{int32_t(dlen), S_utl_GetExtendId(bit)};
      produced |= bit;
    } else {
      st = out.write(src.data + r.pos, r.len);
    }
  }
  if (st == 0 && produced) {
    int64_t aplsiz = 0;
    if (!pairs.empty()) {
      aplsiz = S_utl_MakeApInfo(tbl.data(), lay.mode, pairs);
      st = out.write_at(apl_at, tbl.data(), int32_t(tbl.size()));
    }
    if (st == 0 && aplsiz != out.pos - apl_at) st = VGSV_CMP_WRITE;
    uint8_t sb[20];
    S_utl_MakeSizeBlock(sb, lay.mode, int32_t(out.pos), lay.dmnsiz, new_mhd, new_mdt, int32_t(aplsiz));
    if (st == 0) st = out.write_at(0, sb, 20);
  }
  if (st == 0 && !produced) st = VGSV_NOEXPAND;
  if (st == 0) psDstPrm->lResultLen = int32_t(out.pos);
  out.finish(st == 0, psDstPrm);
  return st;
}

// Folds the detailed codes 21 to 26 into one I/O error for the directory-and-name wrappers; other
// codes pass through.
VGK_API int16_t S_utl_chgret_VGSV(int16_t status) {
  return (status >= 21 && status <= 26) ? int16_t(VGSV_IOERR) : status;
}

// For the S_utl_cmprs wrappers. Having nothing to convert is success here, because those wrappers
// deliver the unchanged image or its size. Unlike S_utl_chgret_VGSV, codes 21 to 26 are kept, and
// what is not listed becomes VGSV_CMP_TARGET.
VGK_API int16_t S_utl_chgret_CMPRS(int16_t status) {
  if (status == 0 || status == VGSV_NOCOMPRESS || status == VGSV_NOEXPAND) return 0;
  if (status >= 21 && status <= 26) return status;
  if (status == VGSV_WRONGTYPE) return 27;
  if (status == VGSV_NOMEM || status == VGSV_NOTV3) return status;
  return VGSV_CMP_TARGET;
}

namespace {

template <size_t N>
int16_t join_checked(const char* srcdir, const char* srcname, const char* trgdir, const char* trgname,
                     char (&src)[N], char (&trg)[N]) {
  if (srcdir == nullptr || srcname == nullptr || trgdir == nullptr || trgname == nullptr) return VGSV_BADARG;
  // The source directory must be readable, the target directory must exist. A missing one is
  // reported as VGSV_NODIR, to set it apart from a missing file.
  if (S_srv_access(srcdir, 4) != 0 || S_srv_access(trgdir, 0) != 0) {
    int32_t e = S_srv_GetLastErrNum();
    return int16_t(e == VGSV_NOTFOUND ? VGSV_NODIR : (e ? e : VGSV_IOERR));
  }
  // In the callers' 256-byte buffers this leaves room for a separator and the closing null.
  if (std::strlen(srcdir) + std::strlen(srcname) > 250 || std::strlen(trgdir) + std::strlen(trgname) > 250)
    return VGSV_BADARG;
  if (S_utl_str_makefpath(src, N, srcdir, srcname) != 0 || S_utl_str_makefpath(trg, N, trgdir, trgname) != 0)
    return VGSV_BADARG;
  return 0;
}

}  // namespace

// When nothing could be compressed, VGSV_NOCOMPRESS is passed on and no target file remains, in
// contrast to S_utl_cmprs_fcmprs, which copies the source.
VGK_API int16_t S_utl_file_compress(const char* srcdir, const char* srcname, const char* trgdir, const char* trgname,
                                    int16_t nCmpTyp, int32_t lSelDat) {
  if (nCmpTyp != 0 && nCmpTyp != 1) return VGSV_BADARG;
  char src[256], trg[256];
  if (int16_t st = join_checked(srcdir, srcname, trgdir, trgname, src, trg)) return st;
  TAG_SRCPRM s{src, nullptr, 0};
  TAG_TRGPRM t{trg, nullptr, 0, 0, 0, 0, 0};
  return S_utl_chgret_VGSV(S_utl_compress(CMPRS_MEDIUM_FILE, &s, nCmpTyp, lSelDat, CMPRS_MEDIUM_FILE, &t));
}

VGK_API int16_t S_utl_file_extension(const char* srcdir, const char* srcname, const char* trgdir,
                                     const char* trgname, int32_t lSelDat) {
  char src[256], trg[256];
  if (int16_t st = join_checked(srcdir, srcname, trgdir, trgname, src, trg)) return st;
  TAG_SRCPRM s{src, nullptr, 0};
  TAG_TRGPRM t{trg, nullptr, 0, 0, 0, 0, 0};
  return S_utl_chgret_VGSV(S_utl_extension(CMPRS_MEDIUM_FILE, &s, lSelDat, CMPRS_MEDIUM_FILE, &t));
}

namespace {

// Serves the wrappers after an engine found nothing to convert. The image has passed the source
// checks by then, so it is not null and has at least 256 bytes. The caller owns the new buffer.
int16_t copy_to_new_buffer(const uint8_t* image, int32_t length, int32_t extra, uint8_t** out) {
  void* p = nullptr;
  if (S_utl_meminit_X(length + extra, &p) != 0) return VGSV_NOMEM;
  std::memcpy(p, image, size_t(length));
  *out = static_cast<uint8_t*>(p);
  return 0;
}

}  // namespace

// Runs the expansion with medium none to learn the size. If nothing would be expanded, bits is 0
// even when the image holds compressed records outside the selection. On other failures size and
// bits stay untouched.
VGK_API int16_t S_utl_cmprs_mquery(const uint8_t* image, int32_t length, int32_t* bits, int32_t lSelExtBits,
                                   int32_t* size) {
  TAG_SRCPRM s{nullptr, image, length};
  TAG_TRGPRM t{nullptr, nullptr, 0, 0, 0, 0, 0};
  int16_t st = S_utl_extension(CMPRS_MEDIUM_MEMORY, &s, lSelExtBits, CMPRS_MEDIUM_NONE, &t);
  if (st == 0) {
    if (size) *size = t.lResultLen;
    if (bits) *bits = t.lBeforeCmprsFlg;
  } else if (st == VGSV_NOEXPAND) {
    if (size) *size = length;
    if (bits) *bits = 0;
  }
  return S_utl_chgret_CMPRS(st);
}

VGK_API int16_t S_utl_cmprs_mexpand(const uint8_t* image, int32_t length, int32_t lSelExtBits, uint8_t** out,
                                    int32_t* size) {
  if (out == nullptr || size == nullptr) return VGSV_BADARG;
  *out = nullptr;
  *size = 0;
  TAG_SRCPRM s{nullptr, image, length};
  TAG_TRGPRM t{nullptr, nullptr, 0, 0, 0, 0, 0};
  int16_t st = S_utl_extension(CMPRS_MEDIUM_MEMORY, &s, lSelExtBits, CMPRS_MEDIUM_MEMORY, &t);
  if (st == 0) {
    *out = t.pTargetMem;
    *size = t.lResultLen;
  } else if (st == VGSV_NOEXPAND) {
    // One byte more than the image, matching an expanded result, behind which Output::grow keeps a
    // spare byte.
    st = copy_to_new_buffer(image, length, 1, out);
    if (st == 0) *size = length;
  }
  return S_utl_chgret_CMPRS(st);
}

VGK_API int16_t S_utl_cmprs_mcmprs(const uint8_t* image, int32_t length, int16_t method, int32_t lSelCmpBits,
                                   uint8_t** out, int32_t* size) {
  if (out == nullptr || size == nullptr) return VGSV_BADARG;
  *out = nullptr;
  *size = 0;
  TAG_SRCPRM s{nullptr, image, length};
  TAG_TRGPRM t{nullptr, nullptr, 0, 0, 0, 0, 0};
  int16_t st = S_utl_compress(CMPRS_MEDIUM_MEMORY, &s, method, lSelCmpBits, CMPRS_MEDIUM_MEMORY, &t);
  if (st == 0) {
    *out = t.pTargetMem;
    *size = t.lResultLen;
  } else if (st == VGSV_NOCOMPRESS) {
    // No selected part was encoded, so the caller gets a plain copy and need not treat this case
    // separately.
    st = copy_to_new_buffer(image, length, 0, out);
    if (st == 0) *size = length;
  }
  return S_utl_chgret_CMPRS(st);
}

VGK_API int16_t S_utl_cmprs_fquery(const char* path, int32_t* bits, int32_t lSelExtBits, int32_t* size) {
  TAG_SRCPRM s{path, nullptr, 0};
  TAG_TRGPRM t{nullptr, nullptr, 0, 0, 0, 0, 0};
  int16_t st = S_utl_extension(CMPRS_MEDIUM_FILE, &s, lSelExtBits, CMPRS_MEDIUM_NONE, &t);
  if (st == 0) {
    if (size) *size = t.lResultLen;
    if (bits) *bits = t.lBeforeCmprsFlg;
  } else if (st == VGSV_NOEXPAND) {
    // The engine knows no source length here, as lSrcDataSize is 0 for files, so the size is asked
    // for again.
    TAG_VGSV_STAT fs;
    if (S_srv_stat(path, &fs) != 0) return S_utl_chgret_CMPRS(last_error_as(VGSV_IOERR, VGSV_CMP_SOURCE));
    if (size) *size = fs.st_size;
    if (bits) *bits = 0;
  }
  return S_utl_chgret_CMPRS(st);
}

VGK_API int16_t S_utl_cmprs_fexpand(const char* inpath, const char* outpath, int32_t lSelExtBits, int32_t* size) {
  TAG_SRCPRM s{inpath, nullptr, 0};
  TAG_TRGPRM t{outpath, nullptr, 0, 0, 0, 0, 0};
  int16_t st = S_utl_extension(CMPRS_MEDIUM_FILE, &s, lSelExtBits, CMPRS_MEDIUM_FILE, &t);
  if (st == 0 && size) *size = t.lResultLen;
  // The engine has left no target in this case; the copy creates it, so that success means the
  // output file exists.
  if (st == VGSV_NOEXPAND) {
    int32_t copied = 0;
    st = S_utl_filecopy(inpath, outpath, &copied);
    if (st == 0 && size) *size = copied;
  }
  return S_utl_chgret_CMPRS(st);
}

VGK_API int16_t S_utl_cmprs_fcmprs(const char* inpath, const char* outpath, int16_t method, int32_t lSelCmpBits,
                                   int32_t* size) {
  TAG_SRCPRM s{inpath, nullptr, 0};
  TAG_TRGPRM t{outpath, nullptr, 0, 0, 0, 0, 0};
  int16_t st = S_utl_compress(CMPRS_MEDIUM_FILE, &s, method, lSelCmpBits, CMPRS_MEDIUM_FILE, &t);
  if (st == 0 && size) *size = t.lResultLen;
  if (st == VGSV_NOCOMPRESS) {
    int32_t copied = 0;
    st = S_utl_filecopy(inpath, outpath, &copied);
    if (st == 0 && size) *size = copied;
  }
  return S_utl_chgret_CMPRS(st);
}

// Copies in blocks of up to 4096 bytes through the verifying writer. After a failure in the loop,
// copied gets the bytes of the blocks written until then.
VGK_API int16_t S_utl_filecopy(const char* srcpath, const char* trgpath, int32_t* copied) {
  if (copied) *copied = 0;
  int32_t in = S_srv_open(srcpath, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (in < 0) return last_error_as(VGSV_IOERR, VGSV_CMP_SOURCE);
  int32_t old = S_srv_umask(0);
  int32_t out = S_srv_open(trgpath, VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_TRUNC | VGSV_O_BINARY, 0600);
  S_srv_umask(old);
  if (out < 0) {
    int16_t e = last_error_as(VGSV_IOERR, VGSV_CMP_SOURCE);
    S_srv_close(in);
    return e;
  }
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(4096));
  int16_t st = buf ? 0 : int16_t(VGSV_NOMEM);
  int32_t total = 0;
  while (st == 0) {
    int32_t n = S_srv_read(in, buf, 4096);
    if (n < 0) st = VGSV_CMP_BOTH;  // read error
    if (n <= 0) break;
    int16_t w = 0;
    int32_t got = S_utl_WriteAndVerify(out, buf, n, &w);
    if (w == VGSV_VERIFY) st = VGSV_VERIFY;
    else if (got != n || (w != 0 && w != VGSV_NOCOMPRESS)) st = VGSV_CMP_WRITE;
    else total += n;
  }
  std::free(buf);
  S_srv_close(in);
  S_srv_close(out);
  if (copied) *copied = total;
  return st;
}
