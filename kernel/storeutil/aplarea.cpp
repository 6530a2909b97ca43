// Application-data record area (see aplarea.h).
//
// Reads and writes no global state of its own; it uses the file services
// (last error VGSV_ERRNUM) and the verified writes of srvcrc.cpp.
// Invariants:
//  1. The size block and table of a file pass through S_dwg_getval, which
//     checks them, before any record is located.
//  2. Copying writers build the new file beside the old one under a work
//     name and replace the old one only by renames at the very end.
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
#include <string>
#include <vector>

namespace {

// Upper bound of one read and write in copy_range; rewrite_file sizes its buffer to this, so a
// record of 150000 bytes moves as 65536, 65536 and 18928.
constexpr int32_t kCopyBlock = 65536;

// Size block and record table of one file as read_sizeblock fills them. Positions are derived from
// these numbers on each call, so changing apnum or a pair's len moves what tbllen and recpos
// answer. It has to stay a plain structure, since it is cleared with memset.
struct SizeBlock {
  int32_t mode;
  int32_t dwgsiz, dmnsiz, mhdsiz, mdtsiz, aplsiz;
  int16_t apnum;
  TAG_APINFO pairs[DWGV3_APL_MAXREC];
  // The two counts hold at least 1 after S_dwg_getval, and each step above 1 adds 4 bytes. With
  // dmnsiz 1000 and both counts 1 the area starts at 1024; with mhdsiz 3 and mdtsiz 2 it starts at
  // 1036.
  int64_t aplpos() const { return int64_t(dmnsiz) + 24 + (int64_t(mhdsiz) - 1) * 4 + (int64_t(mdtsiz) - 1) * 4; }
  int32_t tbllen() const { return 4 + 8 * apnum; }
  // Byte offset of record i.
  int64_t recpos(int i) const {
    // Records lie directly behind the table in the order of their pairs, with no offsets stored.
    // With the area at 1024 and two pairs of 100 and 50 bytes, the table takes 20 bytes, record 0
    // starts at 1044 and record 1 at 1144. Reordering the pairs without moving the bytes would
    // therefore give records the wrong contents.
    int64_t p = aplpos() + tbllen();
    for (int k = 0; k < i; ++k) p += pairs[k].len;
    return p;
  }
  // The first pair with the id wins, so a second pair with the same id is not reached by the
  // readers and writers here. An empty table gives -1.
  int find(int32_t id) const {
    for (int i = 0; i < apnum; ++i)
      if (pairs[i].id == id) return i;
    return -1;
  }
};

// S_dwg_getval does not report the byte order, so the first four bytes are read here once more to
// keep it in mode. Because the structure is cleared first, a failed read leaves apnum 0. The file
// position is moved, and callers seek again before they read records.
int16_t read_sizeblock(int32_t fd, SizeBlock* sb) {
  std::memset(sb, 0, sizeof *sb);
  uint8_t head[4];
  if (S_srv_lseek(fd, 0, 0) != 0 || S_srv_read(fd, head, 4) != 4) return VGSV_IOERR;
  sb->mode = S_dwg_chkintel(head, nullptr);
  return S_dwg_getval(fd, &sb->dwgsiz, &sb->dmnsiz, &sb->mhdsiz, &sb->mdtsiz, &sb->aplsiz, &sb->apnum, sb->pairs);
}

// Writes at the current position and narrows the verified write's status to 0, VGSV_VERIFY or
// VGSV_IOERR. VGSV_NOCOMPRESS counts as success here. A length of 0 returns before data is looked
// at, so data may then be null.
int16_t write_checked(int32_t fd, const void* data, int32_t len) {
  int16_t st = 0;
  if (len == 0) return 0;
  S_utl_WriteAndVerify(fd, data, len, &st);
  if (st == 0 || st == VGSV_NOCOMPRESS) return 0;
  return st == VGSV_VERIFY ? int16_t(VGSV_VERIFY) : int16_t(VGSV_IOERR);
}

// Copies len bytes from src at from to the current position of dst.
int16_t copy_range(int32_t src, int64_t from, int64_t len, int32_t dst, std::vector<uint8_t>& buf) {
  if (len <= 0) return 0;
  // The seek service takes and returns 32-bit positions, so the answer is compared with the
  // position asked for. The destination is not sought: successive calls for one output rely on
  // each write continuing where the last one ended.
  if (S_srv_lseek(src, int32_t(from), 0) != int32_t(from)) return VGSV_IOERR;
  while (len > 0) {
    int32_t n = len > kCopyBlock ? kCopyBlock : int32_t(len);
    if (S_srv_read(src, buf.data(), n) != n) return VGSV_IOERR;
    int16_t st = write_checked(dst, buf.data(), n);
    if (st) return st;
    len -= n;
  }
  return 0;
}

// Gives a failed file call a status that is never 0, so that a missing error number cannot be
// taken for success.
int32_t open_status() { return S_srv_GetLastErrNum() ? S_srv_GetLastErrNum() : int32_t(VGSV_IOERR); }

// Directory of a path, for its work files ("." for a bare name).
std::string dir_of(const char* path) {
  char dir[260];
  // A file directly under the root has no directory text to return; its leading separator is kept
  // so that the work files land in the root and not in the current directory.
  if (S_utl_str_getdir(path, dir) == 0) {
    if (path[0] == '\\' || path[0] == '/') return std::string(1, path[0]);
    return ".";
  }
  return dir;
}

// The path of `name` in `dir`; "" when the store cannot hold it, which no
// file call takes.
std::string join(const std::string& dir, const char* name) {
  char out[1024];
  return S_utl_str_makefpath(out, sizeof out, dir.c_str(), name) == 0 ? out : "";
}

// Rebuilds `path` from src with the new table: records listed in `newpairs`
// (indexes into the old table in `srcindex`, -1 for a new record) are copied
// in order; the target record gets its old bytes first (keep_old) and then
// `bytes`. Finishes with S_dwg_putval and the rename sequence.
int16_t rewrite_file(const char* path, int32_t src, const SizeBlock& old, const std::vector<TAG_APINFO>& newpairs,
                     const std::vector<int>& srcindex, int target, bool keep_old, const void* bytes, int32_t len,
                     const char* newpat, const char* bakpat) {
  // The work files go in the drawing's own directory, so the closing renames stay within one
  // directory and no data has to be moved between volumes.
  std::string dir = dir_of(path);
  char newname[300], bakname[300];
  int32_t st = S_utl_getwrkfname(dir.c_str(), newpat, newname);
  if (st) return int16_t(st);
  std::string newpath = join(dir, newname);
  st = S_utl_getwrkfname(dir.c_str(), bakpat, bakname);
  if (st) {
    S_srv_remove(newpath.c_str());
    return int16_t(st);
  }
  std::string bakpath = join(dir, bakname);

  // The mask is cleared only around the open, so that the new file gets exactly the mode 0600, and
  // the previous mask is put back whether or not the open succeeded.
  int32_t old_mask = S_srv_umask(0);
  int32_t dst = S_srv_open(newpath.c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_TRUNC | VGSV_O_BINARY, 0600);
  S_srv_umask(old_mask);
  int16_t r = 0;
  if (dst < 0) r = int16_t(open_status());

  std::vector<uint8_t> buf;
  int64_t sum = 0;
  for (const TAG_APINFO& p : newpairs) sum += p.len;
  int32_t napnum = int32_t(newpairs.size());
  // Without records the whole area goes, table length included. Otherwise it is 4 bytes of length,
  // 8 per pair and the data: two records of 100 and 50 bytes give 4 + 16 + 150 = 170.
  int32_t naplsiz = napnum ? int32_t(4 + 8 * napnum + sum) : 0;
  int64_t total = old.aplpos() + naplsiz;
  // Sizes and seek positions are 32-bit in the file format and the file services, so a larger
  // result is refused before anything is copied.
  if (r == 0 && (total > INT32_MAX || sum > INT32_MAX)) r = VGSV_IOERR;
  if (r == 0) {
    try {
      buf.resize(kCopyBlock);
    } catch (...) {
      r = VGSV_NOMEM;
    }
  }
  // Everything before the area is taken over unchanged, the old size block included. S_dwg_putval
  // needs that block in the new file: it takes the byte order from it and compares the sizes it is
  // given with it.
  if (r == 0) r = copy_range(src, 0, old.aplpos(), dst, buf);
  if (r == 0 && napnum > 0) {
    // Holds the place of the table so that the records land behind it. The blanks are no valid
    // table; S_dwg_putval overwrites them once all records are written.
    std::vector<uint8_t> blanks(size_t(4 + 8 * napnum), 0x20);
    r = write_checked(dst, blanks.data(), int32_t(blanks.size()));
  }
  for (size_t i = 0; r == 0 && i < newpairs.size(); ++i) {
    int si = srcindex[i];
    if (int(i) == target) {
      // Positions and lengths come from the old table, while the new one already holds the sum.
      // Appending 30 bytes to a record of 100 copies the 100 old bytes and then writes the 30 new
      // ones, which matches the new length of 130. Replacing skips the first copy.
      if (keep_old && si >= 0) r = copy_range(src, old.recpos(si), old.pairs[si].len, dst, buf);
      if (r == 0) r = write_checked(dst, bytes, len);
    } else {
      // Only the target can be a new record, so srcindex is a valid index of the old table here.
      r = copy_range(src, old.recpos(si), old.pairs[si].len, dst, buf);
    }
  }
  if (r == 0) {
    TAG_APINFO pairs[DWGV3_APL_MAXREC] = {};
    for (int i = 0; i < napnum; ++i) pairs[i] = newpairs[size_t(i)];
    // The last write to the new file, made while it still has its work name. It refuses sizes that
    // do not add up, so a mismatch between the table and the lengths used above ends here and the
    // drawing is not replaced.
    r = S_dwg_putval(dst, int32_t(total), old.dmnsiz, old.mhdsiz, old.mdtsiz, naplsiz, int16_t(napnum), pairs);
  }
  if (dst >= 0) S_srv_close(dst);
  // The source is closed here for the callers, which do not use fd again after calling this
  // function. Both files have to be closed before the renames, as Windows can refuse to rename a
  // file that is open.
  S_srv_close(src);
  if (r != 0) {
    S_srv_remove(newpath.c_str());
    S_srv_remove(bakpath.c_str());
    return r;
  }
  // Replace the drawing file by renames.
  S_srv_remove(bakpath.c_str());
  // The backup name is freed just before, since a rename onto an existing file can fail. If this
  // first rename fails, the drawing still has its own name and only the new file needs removing.
  if (S_srv_rename(path, bakpath.c_str()) != 0) {
    r = int16_t(open_status());
    S_srv_remove(newpath.c_str());
    return r;
  }
  // Between the two renames no file bears the drawing's name, so nothing that can take long or
  // fail for other reasons should be put between them.
  if (S_srv_rename(newpath.c_str(), path) != 0) {
    // The error number is taken before the clean-up calls, which could replace it.
    r = int16_t(open_status());
    S_srv_rename(bakpath.c_str(), path);
    S_srv_remove(bakpath.c_str());
    S_srv_remove(newpath.c_str());
    return r;
  }
  S_srv_remove(bakpath.c_str());
  return 0;
}

}  // namespace

// Looks the id up among the plain and compressed ids of the known kinds. A negative plain id marks
// a kind without a plain form, which the extra test keeps from matching. For an unknown id the
// answer is 0 and the outputs are left untouched, so callers preset them.
VGK_API int32_t aplkind_of(int32_t id, int32_t* bit, int32_t* is_compressed) {
  for (const APLKIND& k : kAplKinds) {
    if (id == k.compressed || (k.plain >= 0 && id == k.plain)) {
      if (bit) *bit = k.bit;
      if (is_compressed) *is_compressed = id == k.compressed;
      return 1;
    }
  }
  return 0;
}

// Reads the 20-byte size block and the table behind it, and fills the outputs only after every
// check has passed. Each output may be null; pairs needs room for DWGV3_APL_MAXREC entries,
// because the whole table is copied with its unused entries zero.
VGK_API int16_t S_dwg_getval(int32_t fd, int32_t* dwgsiz, int32_t* dmnsiz, int32_t* mhdsiz, int32_t* mdtsiz,
                             int32_t* aplsiz, int16_t* apnum, TAG_APINFO* pairs) {
  uint8_t b[20];
  if (S_srv_lseek(fd, 0, 0) != 0 || S_srv_read(fd, b, 20) != 20) return VGSV_IOERR;
  int32_t total = 0;
  int32_t mode = S_dwg_chkintel(b, &total);
  int32_t dmn = int32_t(srv_get32(b + 4, mode));
  int32_t mhd = int32_t(srv_get32(b + 8, mode));
  int32_t mdt = int32_t(srv_get32(b + 12, mode));
  int32_t apl = int32_t(srv_get32(b + 16, mode));
  // A stored 0 means the same as 1 in both counts. Raising it here keeps the position formula from
  // subtracting 4 bytes, and S_dwg_putval does the same before it compares.
  if (mhd == 0) mhd = 1;
  if (mdt == 0) mdt = 1;
  if (dmn < 0 || mhd < 0 || mdt < 0 || apl < 0) return VGSV_IOERR;
  int64_t aplpos = int64_t(dmn) + 24 + (int64_t(mhd) - 1) * 4 + (int64_t(mdt) - 1) * 4;
  // Tested in 64 bits, so that later casts of positions within the area to 32 bits lose nothing.
  if (aplpos + apl > INT32_MAX) return VGSV_IOERR;
  int16_t n = 0;
  TAG_APINFO tbl[DWGV3_APL_MAXREC] = {};
  // An area of 4 bytes or less cannot hold a pair, so it counts as having no records and its
  // content is not looked at.
  if (apl > 4) {
    uint8_t t[DWGV3_APL_MAXTBL];
    if (S_srv_lseek(fd, int32_t(aplpos), 0) != int32_t(aplpos) || S_srv_read(fd, t, 4) != 4) return VGSV_IOERR;
    int32_t L = int32_t(srv_get32(t, mode));
    // The length includes its own 4 bytes and 8 for each pair, so 20 means two pairs and 22 is
    // refused. The upper limit also protects the fixed buffer t, which the next read fills.
    if (L < 4 || L > DWGV3_APL_MAXTBL || (L - 4) % 8 != 0 || L > apl) return VGSV_IOERR;
    n = int16_t((L - 4) / 8);
    if (L > 4 && S_srv_read(fd, t + 4, L - 4) != L - 4) return VGSV_IOERR;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      tbl[i].len = int32_t(srv_get32(t + 4 + 8 * i, mode));
      tbl[i].id = int32_t(srv_get32(t + 8 + 8 * i, mode));
      if (tbl[i].len < 0 || tbl[i].id < 0) return VGSV_IOERR;
      sum += tbl[i].len;
    }
    // Table and records must fit in the area, but the area may be larger than their sum.
    if (L + sum > apl) return VGSV_IOERR;
  }
  if (dwgsiz) *dwgsiz = total;
  if (dmnsiz) *dmnsiz = dmn;
  if (mhdsiz) *mhdsiz = mhd;
  if (mdtsiz) *mdtsiz = mdt;
  if (aplsiz) *aplsiz = apl;
  if (apnum) *apnum = n;
  if (pairs) std::memcpy(pairs, tbl, sizeof tbl);
  return 0;
}

// Writes the size block and table in the file's own byte order. The first 20 bytes must already be
// in the file, and the record bytes are not touched. All sizes are checked against each other and
// the stored block before the first write, so VGSV_REJECTED means the file is unchanged.
VGK_API int16_t S_dwg_putval(int32_t fd, int32_t dwgsiz, int32_t dmnsiz, int32_t mhdsiz, int32_t mdtsiz,
                             int32_t aplsiz, int16_t apnum, const TAG_APINFO* pairs) {
  if (apnum < 0 || apnum > DWGV3_APL_MAXREC || (apnum > 0 && pairs == nullptr)) return VGSV_REJECTED;
  uint8_t b[20];
  if (S_srv_lseek(fd, 0, 0) != 0 || S_srv_read(fd, b, 20) != 20) return VGSV_IOERR;
  int32_t mode = S_dwg_chkintel(b, nullptr);
  int32_t fmhd = int32_t(srv_get32(b + 8, mode)), fmdt = int32_t(srv_get32(b + 12, mode));
  if (fmhd == 0) fmhd = 1;
  if (fmdt == 0) fmdt = 1;
  if (mhdsiz == 0) mhdsiz = 1;
  if (mdtsiz == 0) mdtsiz = 1;
  if (dmnsiz != int32_t(srv_get32(b + 4, mode)) || mhdsiz != fmhd || mdtsiz != fmdt) return VGSV_REJECTED;
  int64_t aplpos = int64_t(dmnsiz) + 24 + (int64_t(mhdsiz) - 1) * 4 + (int64_t(mdtsiz) - 1) * 4;
  // With the area at 1024 and records of 100 and 50 bytes, aplsiz must be 170 and dwgsiz 1194.
  // Without records aplsiz must be 0, as an empty table is not written.
  if (int64_t(dwgsiz) != aplpos + aplsiz) return VGSV_REJECTED;
  int64_t sum = 0;
  for (int i = 0; i < apnum; ++i) sum += pairs[i].len;
  if (apnum == 0 ? aplsiz != 0 : int64_t(aplsiz) != 4 + 8 * apnum + sum) return VGSV_REJECTED;

  // The first word is written in the order of mode 1 whatever the file's mode is, with the top bit
  // set for mode 0; the other words follow mode. A size of 1000 becomes 0x800003E8 in a file of
  // mode 0.
  srv_put32(b, uint32_t(dwgsiz) | (mode ? 0u : 0x80000000u), 1);
  srv_put32(b + 4, uint32_t(dmnsiz), mode);
  srv_put32(b + 8, uint32_t(mhdsiz), mode);
  srv_put32(b + 12, uint32_t(mdtsiz), mode);
  srv_put32(b + 16, uint32_t(aplsiz), mode);
  if (S_srv_lseek(fd, 0, 0) != 0) return VGSV_IOERR;
  int16_t st = write_checked(fd, b, 20);
  if (st) return st;
  if (apnum > 0) {
    uint8_t t[DWGV3_APL_MAXTBL];
    int32_t L = 4 + 8 * apnum;
    srv_put32(t, uint32_t(L), mode);
    for (int i = 0; i < apnum; ++i) {
      srv_put32(t + 4 + 8 * i, uint32_t(pairs[i].len), mode);
      srv_put32(t + 8 + 8 * i, uint32_t(pairs[i].id), mode);
    }
    if (S_srv_lseek(fd, int32_t(aplpos), 0) != int32_t(aplpos)) return VGSV_IOERR;
    st = write_checked(fd, t, L);
    if (st) return st;
  }
  return 0;
}

VGK_API int16_t S_dwg_getaplen(const char* path, int32_t id, int32_t* len) {
  if (len) *len = 0;
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  SizeBlock sb;
  int16_t st = read_sizeblock(fd, &sb);
  S_srv_close(fd);
  if (st) return st;
  int i = sb.find(id);
  // A file without the record answers VGSV_NOTINTABLE, which tells it apart from a record of
  // length 0.
  if (sb.apnum == 0 || i < 0) return VGSV_NOTINTABLE;
  if (len) *len = sb.pairs[i].len;
  return 0;
}

VGK_API int16_t S_dwg_apdatget(const char* path, int32_t id, int32_t sta, int32_t ilen, void* buffer, int32_t* olen) {
  if (olen) *olen = 0;
  if (id < 0 || sta < 0 || ilen < 0) return VGSV_REJECTED;
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  SizeBlock sb;
  int16_t st = read_sizeblock(fd, &sb);
  int i = st ? -1 : sb.find(id);
  if (st == 0 && (sb.apnum == 0 || i < 0)) st = VGSV_NOTINTABLE;
  // A start exactly at the record's end is allowed and gives 0 bytes with status 0; only a start
  // beyond it is refused.
  if (st == 0 && sta > sb.pairs[i].len) st = VGSV_TOOMANY;
  if (st == 0) {
    // The read is cut at the record's end so that it never runs into the next record: from a
    // record of 100 bytes, start 80 and length 50 give 20, reported in olen. With nothing to read,
    // buffer may be null.
    int32_t n = sb.pairs[i].len - sta < ilen ? sb.pairs[i].len - sta : ilen;
    int64_t at = sb.recpos(i) + sta;
    if (n > 0 && (buffer == nullptr || at > INT32_MAX || S_srv_lseek(fd, int32_t(at), 0) != int32_t(at) ||
                  S_srv_read(fd, buffer, n) != n))
      st = VGSV_IOERR;
    else if (olen)
      *olen = n;
  }
  S_srv_close(fd);
  return st;
}

// Replaces the record (tmod 0) or extends it (tmod 1) by rebuilding the file through rewrite_file.
// An id not yet in the table is added as the last record in both cases.
VGK_API int16_t S_dwg_apappend(const char* path, int32_t id, int32_t len, const void* bytes, int32_t tmod) {
  if (id < 0 || (tmod != 0 && tmod != 1) || len < 0 || (len > 0 && bytes == nullptr)) return VGSV_REJECTED;
  int32_t fd = S_srv_open(path, VGSV_O_RDWR | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  SizeBlock sb;
  int16_t st = read_sizeblock(fd, &sb);
  if (st) {
    S_srv_close(fd);
    return st;
  }
  int t = sb.find(id);
  // Only a new id needs another pair, so a full table still allows existing records to be replaced
  // or extended.
  if (t < 0 && sb.apnum >= DWGV3_APL_MAXREC) {
    S_srv_close(fd);
    return VGSV_TOOMANY;
  }
  std::vector<TAG_APINFO> pairs;
  std::vector<int> src;
  for (int i = 0; i < sb.apnum; ++i) {
    TAG_APINFO p = sb.pairs[i];
    if (i == t) p.len = tmod == 0 ? len : p.len + len;
    pairs.push_back(p);
    src.push_back(i);
  }
  if (t < 0) {
    pairs.push_back(TAG_APINFO{len, id});
    // The index -1 tells rewrite_file that there are no old bytes to copy, even with tmod 1.
    src.push_back(-1);
    t = int(pairs.size()) - 1;
  }
  if (int64_t(pairs[size_t(t)].len) > INT32_MAX / 2) {
    S_srv_close(fd);
    return VGSV_REJECTED;
  }
  return rewrite_file(path, fd, sb, pairs, src, t, tmod == 1, bytes, len, "vgsv????.aaw", "vgsv????.aab");
}

VGK_API int16_t S_dwg_apdelete(const char* path, int32_t id, int32_t* cutisiz, int32_t* cutdsiz) {
  if (cutisiz) *cutisiz = 0;
  if (cutdsiz) *cutdsiz = 0;
  int32_t fd = S_srv_open(path, VGSV_O_RDWR | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  SizeBlock sb;
  int16_t st = read_sizeblock(fd, &sb);
  int t = st ? -1 : sb.find(id);
  if (st || sb.apnum == 0 || t < 0) {
    S_srv_close(fd);
    // For an id that is not in the table st is 0 here: the call succeeds, nothing is written and
    // both sizes stay 0. A caller sees from cutisiz, 8 after a real deletion, whether a record was
    // removed.
    return st;
  }
  std::vector<TAG_APINFO> pairs;
  std::vector<int> src;
  for (int i = 0; i < sb.apnum; ++i) {
    if (i == t) continue;
    pairs.push_back(sb.pairs[i]);
    src.push_back(i);
  }
  int32_t cut = sb.pairs[t].len;
  // Target -1 matches no index, so rewrite_file copies the remaining records and writes no new
  // bytes.
  st = rewrite_file(path, fd, sb, pairs, src, -1, false, nullptr, 0, "vgsv????.adw", "vgsv????.adb");
  if (st == 0) {
    if (cutisiz) *cutisiz = 8;
    if (cutdsiz) *cutdsiz = cut;
  }
  return st;
}

// Adds a record in the file itself, without the copy that S_dwg_apappend makes, by using a pair
// reserved in the table. nMaxApNum counts only for a file without a table, where it fixes how many
// pairs are reserved; an existing table keeps its size. An id already present is refused.
VGK_API int16_t S_dwg_apnewadd_fast(const char* path, int32_t nMaxApNum, int32_t id, int32_t len, const void* bytes) {
  if (id < 0 || len < 0 || (len > 0 && bytes == nullptr)) return VGSV_REJECTED;
  int32_t fd = S_srv_open(path, VGSV_O_RDWR | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  SizeBlock sb;
  int16_t st = read_sizeblock(fd, &sb);
  if (st == 0 && sb.apnum > 0 && sb.find(id) >= 0) st = VGSV_REJECTED;
  // A table of 0 reserved pairs could list no record, and one of more than
  // 16 is no valid table: such a count is refused (99) rather than writing
  // bytes that no table lists, or a table no reader accepts.
  if (st == 0 && sb.apnum == 0) {
    if (nMaxApNum < 1 || nMaxApNum > DWGV3_APL_MAXREC) st = VGSV_REJECTED;
    else {
      // From here tbllen counts the reserved pairs, so the first record is placed behind the full
      // table: with 4 pairs and the area at 1024, it starts at 1060.
      sb.apnum = int16_t(nMaxApNum);
      std::memset(sb.pairs, 0, sizeof sb.pairs);
    }
  }
  // The new record's bytes go after every stored record, so it must take a
  // free slot behind the last slot that holds bytes: records lie in the
  // order of their pairs, so a record entered in a free pair before a used
  // one (the first free pair, as a plain reading has it) would make the
  // table describe the used record by the new one's bytes. With free pairs
  // only before the last used one (a record appended by copy behind the
  // reserved pairs) the add is refused with 48 and nothing is written.
  int slot = -1;
  if (st == 0) {
    int last_used = -1;
    for (int i = 0; i < sb.apnum; ++i)
      if (sb.pairs[i].len > 0 || sb.pairs[i].id != 0) last_used = i;
    for (int i = last_used + 1; i < sb.apnum && slot < 0; ++i)
      if (sb.pairs[i].id == 0 && sb.pairs[i].len == 0) slot = i;
    if (slot < 0) st = VGSV_TOOMANY;
  }
  if (st == 0) {
    sb.pairs[slot] = TAG_APINFO{len, id};
    int64_t sum = 0;
    for (int i = 0; i < sb.apnum; ++i) sum += sb.pairs[i].len;
    int64_t aplsiz = 4 + 8 * sb.apnum + sum;
    // The sum already includes the new record, so its length is taken off to find the end of the
    // stored ones. With the area at 1024, 4 pairs, 100 bytes stored and 40 new, at is 1024 + 36 +
    // 100 = 1160 and aplsiz is 176.
    int64_t at = sb.aplpos() + sb.tbllen() + (sum - len);
    if (sb.aplpos() + aplsiz > INT32_MAX) st = VGSV_REJECTED;
    // Record bytes first, then the table and size block that list them.
    if (st == 0 && len > 0) {
      if (S_srv_lseek(fd, int32_t(at), 0) != int32_t(at)) st = VGSV_IOERR;
      else st = write_checked(fd, bytes, len);
    }
    if (st == 0)
      st = S_dwg_putval(fd, int32_t(sb.aplpos() + aplsiz), sb.dmnsiz, sb.mhdsiz, sb.mdtsiz, int32_t(aplsiz),
                        sb.apnum, sb.pairs);
  }
  S_srv_close(fd);
  return st;
}

VGK_API int16_t S_apl_get_cinfo(const char* path, int32_t id, TAG_VGSV_GETCMI* info) {
  if (info == nullptr) return VGSV_BADARG;
  std::memset(info, 0, sizeof *info);
  if (id < 0) return VGSV_BADARG;
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  int32_t flen = S_srv_lseek(fd, 0, 2);
  SizeBlock sb;
  int16_t st = flen < 0 ? int16_t(VGSV_IOERR) : read_sizeblock(fd, &sb);
  int i = st ? -1 : sb.find(id);
  if (st == 0 && (sb.apnum == 0 || i < 0)) st = VGSV_NOTINTABLE;
  int64_t pos = st ? 0 : sb.recpos(i);
  // A record that starts at or behind the end of the file is answered with VGSV_NOMEM, as is a
  // failed read below. That status therefore does not stand for lack of memory alone, and callers
  // must not treat it so.
  if (st == 0 && pos >= flen) st = VGSV_NOMEM;
  if (st == 0 && pos < 424) st = VGSV_IOERR;
  if (st == 0) {
    // The header of the stored bytes decides (32 bytes at most are needed).
    uint8_t head[32];
    int32_t want = sb.pairs[i].len < 32 ? sb.pairs[i].len : 32;
    if (S_srv_lseek(fd, int32_t(pos), 0) != int32_t(pos) || S_srv_read(fd, head, want) != want) {
      st = VGSV_NOMEM;
    } else {
      int32_t type = 0, dlen = 0;
      S_srv_zct_query_info(head, uint32_t(want), &type, &dlen);
      // Type 0 is stored plain, so both lengths are the record's own and ctyp stays 0. For type 1
      // the original length comes from the header of the data. Other types are refused, with info
      // left zero.
      if (type == 0) {
        info->orgl = info->cmpl = sb.pairs[i].len;
      } else if (type == 1) {
        info->orgl = dlen;
        info->cmpl = sb.pairs[i].len;
        info->ctyp = 1;
      } else {
        st = VGSV_NOTOFFERED;
      }
    }
  }
  S_srv_close(fd);
  return st;
}

// Works on a file the caller has open and leaves it open, with its position moved. Ids that
// aplkind_of does not know are passed over; a bit in cmpbits is always set in appbits too.
VGK_API int16_t S_apl_get_apexist2(int32_t fd, int32_t* appbits, int32_t* cmpbits) {
  if (appbits) *appbits = 0;
  if (cmpbits) *cmpbits = 0;
  SizeBlock sb;
  int16_t st = read_sizeblock(fd, &sb);
  if (st) return st;
  int32_t app = 0, cmp = 0;
  for (int i = 0; i < sb.apnum; ++i) {
    int32_t bit = 0, comp = 0;
    if (!aplkind_of(sb.pairs[i].id, &bit, &comp)) continue;
    app |= bit;
    if (comp) cmp |= bit;
  }
  if (appbits) *appbits = app;
  if (cmpbits) *cmpbits = cmp;
  return 0;
}

VGK_API int16_t S_apl_get_apexist(const char* path, int32_t* appbits, int32_t* cmpbits) {
  if (appbits) *appbits = 0;
  if (cmpbits) *cmpbits = 0;
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  int16_t st = S_apl_get_apexist2(fd, appbits, cmpbits);
  S_srv_close(fd);
  return st;
}

// Hands the whole record over in memory that the caller frees with S_apl_release_reftbl; on
// failure buffer is null and len 0. The mode goes with it because the bytes are not converted, and
// S_apl_getrec_reftbl needs it to read them.
VGK_API int16_t S_apl_getbuf_reftbl(const char* path, int32_t id, int32_t* mode, int32_t* len, uint8_t** buffer) {
  if (buffer) *buffer = nullptr;
  if (len) *len = 0;
  if (id < 0 || buffer == nullptr) return VGSV_REJECTED;
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) return int16_t(open_status());
  uint8_t head[420];
  int16_t st = 0;
  if (S_srv_read(fd, head, 420) != 420 || S_clu_chk_v2drmcm(head) || !S_clu_chk_v3drmcm(head + DWGV3_PREAMBLE))
    st = VGSV_IOERR;
  SizeBlock sb;
  if (st == 0) st = read_sizeblock(fd, &sb);
  int i = st ? -1 : sb.find(id);
  if (st == 0 && (sb.apnum == 0 || i < 0)) st = VGSV_NOTINTABLE;
  int32_t flen = st ? 0 : S_srv_lseek(fd, 0, 2);
  int64_t pos = st ? 0 : sb.recpos(i);
  if (st == 0 && (flen < 0 || pos + sb.pairs[i].len > flen)) st = VGSV_IOERR;  // before allocating
  uint8_t* buf = nullptr;
  if (st == 0) {
    // The extra byte keeps a record of length 0 from asking malloc for 0 bytes, which may answer
    // null and would look like lack of memory.
    buf = static_cast<uint8_t*>(std::malloc(size_t(sb.pairs[i].len) + 1));
    if (buf == nullptr) st = VGSV_NOMEM;
  }
  if (st == 0 && (S_srv_lseek(fd, int32_t(pos), 0) != int32_t(pos) ||
                  S_srv_read(fd, buf, sb.pairs[i].len) != sb.pairs[i].len))
    st = VGSV_IOERR;
  S_srv_close(fd);
  if (st) {
    std::free(buf);
    return st;
  }
  if (mode) *mode = sb.mode;
  if (len) *len = sb.pairs[i].len;
  *buffer = buf;
  return 0;
}

VGK_API int16_t S_apl_getrec_reftbl(const uint8_t* buffer, int32_t buflen, int32_t mode, int32_t start,
                                    int16_t* nRecLen, int32_t* lIdent, int16_t* nFrmt, int16_t* nType,
                                    int32_t* datapos, int32_t* datalen, int32_t* next) {
  // The answer that ends a walk over the buffer. A record needs more than its 10-byte head before
  // the end: in a buffer of 50 bytes a start of 40 is already refused.
  if (buffer == nullptr || start < 0 || int64_t(start) + 10 >= buflen) return VGSV_NOTINTABLE;
  const uint8_t* p = buffer + start;
  int16_t reclen = int16_t(srv_get16(p, mode));
  if (nRecLen) *nRecLen = reclen;
  if (lIdent) *lIdent = int32_t(srv_get32(p + 2, mode));
  if (nFrmt) *nFrmt = int16_t(srv_get16(p + 6, mode));
  if (nType) *nType = int16_t(srv_get16(p + 8, mode));
  // Since a length below 10 is refused, next always lies beyond start and a caller's loop cannot
  // stand still. A stored length above 32767 turns negative in 16 bits and is refused here too.
  // The head fields have been filled in by then.
  if (reclen < 10) return VGSV_BADNAME;  // shorter than its own head
  int64_t end = int64_t(start) + reclen;
  if (end > buflen) return VGSV_BADNAME;
  if (datapos) *datapos = start + 10;
  if (datalen) *datalen = reclen - 10;
  // Behind the last record next is the buffer's last byte, not its end; the following call then
  // answers VGSV_NOTINTABLE. With 50 bytes and a record ending at 50, next is 49.
  if (next) *next = end < buflen ? int32_t(end) : buflen - 1;
  return 0;
}

VGK_API void S_apl_release_reftbl(uint8_t* buffer) { std::free(buffer); }

VGK_API void S_apl_release_fileloc_items(char** items) {
  if (items == nullptr) return;
  // Goes through all five places whatever the count was, so the array must hold null where there
  // is no item. Setting them to null makes a second call harmless.
  for (int i = 0; i < 5; ++i) {
    std::free(items[i]);
    items[i] = nullptr;
  }
}

VGK_API int16_t S_apl_convert_fileloc_items(const char* data, int32_t datalen, int32_t* count, char** items) {
  if (items == nullptr) return VGSV_SHBUF;
  // Cleared before the other arguments are checked, so the release function can be called on the
  // array after any failure.
  for (int i = 0; i < 5; ++i) items[i] = nullptr;
  if (data == nullptr || count == nullptr) return VGSV_SHBUF;
  *count = 0;
  int32_t pos = 0;
  // An empty item ends the list and a sixth is ignored: "A", "B" and an empty string give a count
  // of 2. The last item may lack its terminator, as the scan stops at datalen and the copy gets
  // its own.
  while (*count < 5 && pos < datalen && data[pos] != 0) {
    int32_t e = pos;
    while (e < datalen && data[e] != 0) ++e;
    char* item = static_cast<char*>(std::malloc(size_t(e - pos) + 1));
    if (item == nullptr) {
      S_apl_release_fileloc_items(items);
      *count = 0;
      return VGSV_SHBUF;
    }
    std::memcpy(item, data + pos, size_t(e - pos));
    item[e - pos] = 0;
    items[(*count)++] = item;
    pos = e + 1;
  }
  return 0;
}

// Answers 1 when a stored location matches the patterns, 2 when none does and -1 on an error. A
// drawing without the record it searches also gives -1, since S_apl_getbuf_reftbl then fails.
VGK_API int32_t S_utl_compare_revsearch(const char* path, int32_t nWildNum, char* const* patterns) {
  if (nWildNum < 0 || nWildNum > 5 || path == nullptr || patterns == nullptr) return -1;
  int32_t mode = 1, len = 0;
  uint8_t* buf = nullptr;
  if (S_apl_getbuf_reftbl(path, 30100, &mode, &len, &buf) != 0) return -1;
  int32_t result = 2;
  int32_t p = 0;
  while (p < len) {
    int16_t reclen = 0, frmt = 0, type = 0;
    int32_t ident = 0, dpos = 0, dlen = 0, next = 0;
    int16_t st = S_apl_getrec_reftbl(buf, len, mode, p, &reclen, &ident, &frmt, &type, &dpos, &dlen, &next);
    // The regular end of the walk, which keeps the result at 2; other failures mean a damaged
    // record and give -1.
    if (st == VGSV_NOTINTABLE) break;
    if (st != 0 || reclen <= 0) {
      result = -1;
      break;
    }
    if (frmt >= 1 && frmt <= 3) {
      char* items[5];
      int32_t count = 0;
      if (S_apl_convert_fileloc_items(reinterpret_cast<const char*>(buf + dpos), dlen, &count, items) != 0) {
        result = -1;
        break;
      }
      int32_t want = frmt == 1 ? 5 : frmt == 2 ? 3 : 2;
      bool match = false;
      // The format fixes the number of items, and the caller's pattern count must equal it: three
      // patterns can match only records of format 2. Records with another count are passed over
      // without an error.
      if (count == want && count == nWildNum) {
        // Only the stored items are put in upper case; the patterns are handed on as the caller
        // gave them.
        for (int i = 0; i < count; ++i) S_srv_strupr(items[i]);
        match = S_dwg_filelocation_wildcheck(frmt, items, patterns) == 1;
      }
      S_apl_release_fileloc_items(items);
      if (match) {
        result = 1;
        break;
      }
    }
    p = next;
  }
  // Each way out of the loop comes through here, so the record's buffer is freed after an error as
  // well.
  S_apl_release_reftbl(buf);
  return result;
}
