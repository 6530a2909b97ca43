// The general-file class PkGfl of the local store server: general files
// (open, read, write, seek, close), rename and delete, times, temporary
// names, directories and their listings, sizes, modes, device checks,
// access tests, free space and attributes. The six shared-buffer methods
// forward to shrbuf.cpp. PkGfl aggregates a PkDwgC (which aggregates a
// PkAplC), so one PkGfl answers IPkGfl, IPkDwgC and IPkAplC.
//
// Globals: none of its own (the last file-service error is read).
// Invariants:
//  1. A general-file handle is the file services' descriptor; the class
//     keeps no table of them.
//  2. The store's own drawing files (group-file and user-file rules) are
//     never renamed or deleted here (status 31).
//  3. Out arrays of failing Sbdir, Sbdirw and Time calls are not handed out.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "pklio_int.h"
#include "shrbuf.h"
#include "srvstr.h"
#include "srvtime.h"
#include "win/files.h"
#include "win/paths.h"

namespace {

// The limit itself is allowed: first 1 and last 1000000 pass, while first 0 with the same last
// asks for 1000001 and is refused.
constexpr int32_t kMaxListLines = 1000000;  // larger listings are refused (56)

int16_t errnum() { return int16_t(S_srv_GetLastErrNum()); }

// The two check functions return 0 for a match, and one match is enough.
bool is_store_file(const char* path) { return S_loc_chk_groupfile(path) == 0 || S_loc_chk_userfile(path) == 0; }

// Any failure of the access test counts as absent, not just "not found".
bool exists(const char* path) { return S_srv_access(path, 0) == 0; }

// Existence of a directory: 0, or 3 for "not found", or the error number.
int16_t dir_exists(const char* dir) {
  if (S_srv_access(dir, 0) == 0) return 0;
  return pk_dir_status();
}

// Init() fills inner_ and aplc_ with the aggregated objects; NdQueryInterface hands their
// interfaces out and FinalRelease gives them back. The file methods keep no state of their own:
// they convert the BSTR arguments, check folder and access, call the file services and report
// through done(). Out values are mostly preset first, so that a failing call leaves defined
// results.
class PkGfl final : public IPkGfl, public PkObject {
 public:
  explicit PkGfl(IUnknown* outer) : PkObject(outer) { S_loc_set_errmode(1); }
  PK_DELEGATING_UNKNOWN

  HRESULT Init() override { return pk_aggregate(outer_, CLSID_PkDwgC, &inner_, &aplc_); }
  void FinalRelease() override {
    PkObject::FinalRelease();
    // Gives back what Init() obtained, with the same outer_ that was used to obtain it.
    pk_release_aggregate(outer_, &inner_, &aplc_);
  }
  HRESULT NdQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPkGfl)) {
      *ppv = static_cast<IPkGfl*>(this);
    } else if (IsEqualIID(riid, IID_IPkDwgC)) {
      // The inner object counts this reference itself, so the code returns at once; falling
      // through to the AddRef below would count it twice.
      return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
    } else if (IsEqualIID(riid, IID_IPkAplC)) {
      // Null until Init() has succeeded in getting the interface. Unlike inner_, this pointer is
      // handed out directly and needs the AddRef below.
      if (aplc_ == nullptr) return E_NOINTERFACE;
      *ppv = aplc_;
    } else if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = nd();
    } else {
      return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }

  // Mode 1 creates a new file, mode 3 opens an existing one for reading and writing, and any other
  // mode opens it read-only. The handle is -1 unless the open succeeds.
  HRESULT Open(BSTR, BSTR bpath, int16_t accMode, int32_t* handle, int16_t* status) override {
    std::string path;
    if (handle) *handle = -1;
    if (!pk_text(bpath, &path)) return done(status, VGSV_NOMEM);
    if (handle == nullptr) return done(status, VGSV_BADARG);
    int16_t st = S_loc_chk_parentdir(path.c_str());
    if (st != 0) return done(status, st);
    int32_t flags = VGSV_O_BINARY | VGSV_O_RDONLY;
    if (accMode == 1) {
      // An old file is removed instead of merely truncated, so mode 1 starts with a newly created
      // one. If the removal fails with an error number, the call stops before the open.
      if (exists(path.c_str()) && S_srv_remove(path.c_str()) != 0 && errnum() != 0) return done(status, errnum());
      flags = VGSV_O_BINARY | VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_TRUNC;
    } else if (accMode == 3) {
      flags = VGSV_O_BINARY | VGSV_O_RDWR;
    }
    int32_t fd = S_srv_open(path.c_str(), flags, 0600);
    if (fd < 0) return done(status, errnum());
    *handle = fd;
    return done(status, 0);
  }

  // The array is made for reqLen bytes before the read and is not shortened afterwards. If 100
  // bytes are asked for and 40 arrive, only the first readLen = 40 bytes are file data.
  HRESULT Read(int32_t handle, int32_t reqLen, VARIANT* data, int32_t* readLen, int16_t* status) override {
    if (readLen) *readLen = 0;
    if (data == nullptr || readLen == nullptr) return done(status, VGSV_BADARG);
    // VariantInit does not free an earlier content, so the caller must not pass a VARIANT that
    // still owns something.
    VariantInit(data);
    if (reqLen < 0) return done(status, VGSV_BADARG);
    uint8_t* p = nullptr;
    if (!pk_new_bytes(data, reqLen, &p)) return done(status, VGSV_NOMEM);
    // A length of 0 skips the file service and succeeds with an empty result, whatever the handle.
    int32_t n = reqLen > 0 ? S_srv_read(handle, p, reqLen) : 0;
    if (n < 0) {
      // Frees the array, so a failed read hands out no buffer; readLen is still 0 from the start.
      VariantClear(data);
      return done(status, VGSV_IOERR);
    }
    *readLen = n;
    return done(status, 0);
  }

  // A failed write is status 31 (the written length is then 0).
  HRESULT Write(int32_t handle, int32_t len, VARIANT data, int32_t* written, int16_t* status) override {
    if (written) *written = 0;
    if (written == nullptr || len < 0) return done(status, VGSV_BADARG);
    const uint8_t* p = nullptr;
    // The type is checked before the zero-length exit, so a VARIANT that holds no bytes is refused
    // even when len is 0.
    if (!pk_is_byte_variant(data) || !pk_in_bytes(data, len, &p)) return done(status, VGSV_BADARG);
    if (len == 0) return done(status, 0);
    int32_t n = S_srv_write(handle, p, len);
    // Only a negative result is an error. A short write returns status 0 with written below len,
    // so callers have to compare the two.
    if (n < 0) return done(status, VGSV_IOERR);
    *written = n;
    return done(status, 0);
  }

  // An origin outside 0 to 2 is taken as 0, the start of the file. Offsets and results are 32-bit
  // signed, so a position above 2147483647 cannot be expressed.
  HRESULT Seek(int32_t handle, int32_t origin, int32_t offset, int32_t* newPos, int16_t* status) override {
    if (origin < 0 || origin > 2) origin = 0;
    int32_t r = S_srv_lseek(handle, offset, origin);
    // Stored before the error test: after a failure newPos holds the negative result.
    if (newPos) *newPos = r;
    return done(status, r < 0 ? int32_t(VGSV_IOERR) : 0);
  }

  HRESULT Close(int32_t handle, int16_t* status) override {
    return done(status, S_srv_close(handle) != 0 ? int32_t(VGSV_IOERR) : 0);
  }

  // The old name is checked fully before the new one, so if both are bad the status speaks of the
  // old one. The store-file rule comes before either and covers both names, so a general file
  // cannot be given a drawing file's name either.
  HRESULT Rename(BSTR, BSTR bold, BSTR bnew, int16_t* status) override {
    std::string oldp, newp;
    if (!pk_text(bold, &oldp) || !pk_text(bnew, &newp)) return done(status, VGSV_NOMEM);
    if (is_store_file(oldp.c_str()) || is_store_file(newp.c_str())) return done(status, VGSV_IOERR);
    int16_t st = S_loc_chk_parentdir(oldp.c_str());
    if (st != 0) return done(status, st);
    if (S_srv_access(oldp.c_str(), 4) != 0 && errnum() != 0) return done(status, errnum());
    st = S_loc_chk_parentdir(newp.c_str());
    // A protected parent of the new name is reported as a missing folder, so VGSV_PROTECTED from a
    // parent check refers to the old name.
    if (st != 0) return done(status, st == VGSV_PROTECTED ? int32_t(VGSV_NODIR) : st);
    // An existing target is refused, not replaced.
    if (exists(newp.c_str())) return done(status, VGSV_EXISTS);
    if (S_srv_rename(oldp.c_str(), newp.c_str()) != 0) return done(status, errnum());
    return done(status, 0);
  }

  HRESULT Delete(BSTR, BSTR bpath, int16_t* status) override {
    std::string path;
    if (!pk_text(bpath, &path)) return done(status, VGSV_NOMEM);
    if (is_store_file(path.c_str())) return done(status, VGSV_IOERR);
    int16_t st = S_loc_chk_parentdir(path.c_str());
    if (st != 0) return done(status, st);
    // Mode 2 asks for write access, so a read-only file is reported here and no removal is tried.
    if (S_srv_access(path.c_str(), 2) != 0 && errnum() != 0) return done(status, errnum());
    // A failed removal without an error number must not come out as status 0.
    if (S_srv_remove(path.c_str()) != 0) return done(status, errnum() ? errnum() : int32_t(VGSV_IOERR));
    return done(status, 0);
  }

  // Op 2 sets the file time from timeIn; any other op reads it into timeOut. Both use six 16-bit
  // values in the order year, month, day, hour, minute, second, in local time.
  HRESULT Time(BSTR, BSTR bpath, int16_t op, VARIANT timeIn, VARIANT* timeOut, int16_t* status) override {
    if (timeOut) VariantInit(timeOut);
    std::string path;
    if (!pk_text(bpath, &path)) return done(status, VGSV_NOMEM);
    if (op != 2) op = 1;
    int16_t vals[6] = {0, 0, 0, 0, 0, 0};
    if (op == 2) {
      if (!(timeIn.vt & VT_ARRAY) || (timeIn.vt & VT_TYPEMASK) != VT_I2) return done(status, VGSV_BADARG);
      SAFEARRAY* sa = pk_array_of(timeIn);
      LONG lo = 0, hi = -1;
      if (sa == nullptr || SafeArrayGetElemsize(sa) != 2 || FAILED(SafeArrayGetLBound(sa, 1, &lo)) ||
          FAILED(SafeArrayGetUBound(sa, 1, &hi)))
        return done(status, VGSV_BADARG);
      // Copies from the array's own lower bound, so arrays based at 0 and at 1 both work. Values
      // past the sixth are ignored and missing ones stay 0.
      for (LONG i = lo, k = 0; i <= hi && k < 6; ++i, ++k) SafeArrayGetElement(sa, &i, &vals[k]);
    }
    int16_t st = S_loc_chk_parentdir(path.c_str());
    if (st != 0) return done(status, st);
    if (op == 1) {
      // A status that could be read shows that the file is there to be read;
      // when it could not, a file that cannot be read at all says so first.
      TAG_VGSV_STAT s;
      st = 0;
      if (S_srv_stat(path.c_str(), &s) != 0) st = errnum();
      if ((st != 0 || IsBadUNC(path.c_str())) && S_srv_access(path.c_str(), 4) != 0 && errnum() != 0)
        return done(status, errnum());
      struct tm tm;
      std::memset(&tm, 0, sizeof tm);
      S_utl_newlocaltime(s.stmtime, &tm);
      // struct tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 become 2024
      // and 3.
      int16_t out[6] = {int16_t(tm.tm_year + 1900), int16_t(tm.tm_mon + 1), int16_t(tm.tm_mday),
                        int16_t(tm.tm_hour),        int16_t(tm.tm_min),     int16_t(tm.tm_sec)};
      if (!pk_new_shorts(timeOut, out, 6)) return done(status, VGSV_NOMEM);
      // Without a readable status there is no real time to report, so the array just built is
      // dropped and st goes back alone.
      if (st != 0) VariantClear(timeOut);
      return done(status, st);
    }
    // Mode 6 asks for read and write access before the time is changed.
    if (S_srv_access(path.c_str(), 6) != 0 && errnum() != 0) return done(status, errnum());
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    // Reverses the shift of the read branch: 2024 and 3 become 124 and 2.
    tm.tm_year = vals[0] - 1900;
    tm.tm_mon = vals[1] - 1;
    tm.tm_mday = vals[2];
    tm.tm_hour = vals[3];
    tm.tm_min = vals[4];
    tm.tm_sec = vals[5];
    // By C convention -1 leaves it to the conversion to find out whether daylight saving applies
    // on that date.
    tm.tm_isdst = -1;
    int32_t t = S_utl_mktime(&tm);
    if (t == SRVTIME_INVALID || t < 0) return done(status, VGSV_IOERR);
    // The one value serves as both access time and modification time.
    TAG_VGSV_UTIMBUF ub{t, t};
    if (S_srv_utime(path.c_str(), &ub) != 0) return done(status, errnum());
    return done(status, 0);
  }

  HRESULT Gtname(BSTR, BSTR bdir, BSTR btempl, BSTR* fileName, int16_t* status) override {
    if (fileName) *fileName = nullptr;
    std::string dir, templ;
    if (!pk_text(bdir, &dir) || !pk_text(btempl, &templ)) return done(status, VGSV_NOMEM);
    if (fileName == nullptr) return done(status, VGSV_BADARG);
    std::string prefix = templ, suffix;
    size_t q = templ.find('?');
    if (q != std::string::npos) {
      prefix = templ.substr(0, q);
      size_t e = q;
      while (e < templ.size() && templ[e] == '?') ++e;
      // The length of the run does not matter, as the number has at least four digits anyway:
      // "AB?.tmp" also gives AB0000.tmp.
      suffix = templ.substr(e);
    }
    if (S_srv_access(dir.c_str(), 0) != 0) return done(status, pk_dir_status());
    for (int n = 0; n < 1000; ++n) {
      char num[12];
      std::snprintf(num, sizeof num, "%04d", n);
      std::string name = prefix + num + suffix;
      std::string path = pk_join(dir, name);
      if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
      if (S_srv_access(path.c_str(), 0) == 0) continue;
      // Only "not found" shows that a name is free. Another error would probably meet each further
      // number too, so the search ends.
      if (errnum() != VGSV_NOTFOUND) return done(status, VGSV_IOERR);
      // Created exclusively, where a plain create would do: a plain create
      // would empty and hand out again a name that another process reserved
      // between the existence test and the create, so such a name is
      // skipped and the next number tried.
      int32_t fd = S_srv_open(path.c_str(), VGSV_O_CREAT | VGSV_O_EXCL | VGSV_O_RDWR | VGSV_O_BINARY, 0600);
      if (fd < 0) {
        // The file exists now although it did not a moment ago, so the name was taken meanwhile;
        // any other failure ends the search.
        if (exists(path.c_str())) continue;
        return done(status, errnum());
      }
      // The empty file stays behind as the reservation, and the caller gets its name without the
      // folder.
      S_srv_close(fd);
      BSTR b = pk_bstr(name.c_str());
      if (b == nullptr) {
        // The caller will never learn this name, so its reservation is withdrawn.
        S_srv_remove(path.c_str());
        return done(status, VGSV_NOMEM);
      }
      *fileName = b;
      return done(status, 0);
    }
    // All numbers from 0000 to 0999 were taken.
    return done(status, VGSV_NOTFOUND);
  }

  HRESULT Ckdir(BSTR, BSTR bdir, int16_t* status) override {
    std::string dir;
    if (!pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    if (S_srv_access(dir.c_str(), 0) != 0) return done(status, pk_dir_status());
    TAG_VGSV_STAT s;
    if (S_srv_stat(dir.c_str(), &s) != 0) return done(status, pk_dir_status());
    // The top four mode bits hold the file type, and 0x4000 is a directory: 0x41FF passes, while
    // 0x81FF gives 0x8000 and VGSV_NODIR.
    return done(status, (s.st_mode & 0xF000u) == 0x4000u ? 0 : int32_t(VGSV_NODIR));
  }

  HRESULT Sbdir(BSTR host, BSTR bdir, int32_t maxLen, int32_t first, int32_t last, int32_t* count, VARIANT* names,
                int16_t* status) override {
    // A null pattern turns the name filter off; an empty one would still be matched against.
    return list_dirs(bdir, nullptr, maxLen, first, last, count, names, status);
  }

  // Returns the entry that is number pos among the matching ones, counted from 1. A pos of 0 or
  // less is never reached and ends as VGSV_NOTFOUND.
  HRESULT Namefind(BSTR, BSTR bdir, BSTR bwild, int32_t pos, BSTR* name, int16_t* status) override {
    if (name) *name = nullptr;
    std::string dir, wild;
    if (!pk_text(bdir, &dir) || !pk_text(bwild, &wild)) return done(status, VGSV_NOMEM);
    if (name == nullptr) return done(status, VGSV_BADARG);
    if (S_srv_access(dir.c_str(), 4) != 0) return done(status, pk_dir_status());
    int32_t n = 0;
    int16_t idx = -1;
    int16_t st = S_dir_loadnames(dir.c_str(), &n, &idx);
    if (st != 0) return done(status, st);
    char entry[256];
    int32_t hits = 0;
    st = VGSV_NOTFOUND;
    while (S_dir_nextname(idx, 255, entry) == 0) {
      if (S_dwg_os_wildcheck(entry, wild.c_str()) != 1) continue;
      // Counts matches only: if entries 2, 5 and 6 of the folder match, pos 2 returns entry 5.
      if (++hits != pos) continue;
      BSTR b = pk_bstr(entry);
      st = b ? 0 : int32_t(VGSV_NOMEM);
      *name = b;
      // Leaves the loop instead of the method, so that the loaded name list is still freed below.
      break;
    }
    S_dir_freenames(idx);
    return done(status, st);
  }

  HRESULT Getsize(BSTR, BSTR bpath, int32_t* size, int16_t* status) override {
    if (size) *size = 0;
    std::string path;
    if (!pk_text(bpath, &path)) return done(status, VGSV_NOMEM);
    if (size == nullptr) return done(status, VGSV_BADARG);
    // Tested before the status is read, to return the specific error number; a failing status is
    // reported only as VGSV_IOERR.
    if (S_srv_access(path.c_str(), 4) != 0 && errnum() != 0) return done(status, errnum());
    TAG_VGSV_STAT s;
    if (S_srv_stat(path.c_str(), &s) != 0) return done(status, VGSV_IOERR);
    *size = s.st_size;
    return done(status, 0);
  }

  // Op 1 reads owner, group and mode, op 2 sets them; any other op returns zeros with status 0.
  HRESULT Filemode(BSTR, BSTR bpath, int32_t op, int32_t owner, int32_t group, int32_t mode, int32_t* outOwner,
                   int32_t* outGroup, int32_t* outMode, int16_t* status) override {
    int32_t o = 0, g = 0, m = 0;
    std::string path;
    int16_t st = 0;
    if (!pk_text(bpath, &path)) {
      st = VGSV_NOMEM;
    } else if (op == 1) {
      st = S_loc_get_fmode(path.c_str(), &o, &g, &m);
      // Owner and group become -1 on failure, so they cannot be taken for a real id 0.
      if (st != 0) o = g = -1, m = 0;
    } else if (op == 2) {
      st = S_loc_set_fmode(path.c_str(), owner, group, mode);
      // These are the values asked for, not read back from the file as Fileattr does.
      if (st == 0) o = owner, g = group, m = mode;
    }
    if (outOwner) *outOwner = o;
    if (outGroup) *outGroup = g;
    if (outMode) *outMode = m;
    return done(status, st);
  }

  HRESULT Devcheck(BSTR, BSTR bpath, int32_t* devTyp, int32_t* devSts, int32_t* fmtTyp, int32_t* freSpc,
                   int16_t* status) override {
    int32_t typ = 0, sts = 0, fmt = 0, fre = 0;
    std::string path;
    int16_t st = 0;
    if (!pk_text(bpath, &path)) {
      st = VGSV_NOMEM;
    } else if (path.size() > SRVSTR_DIR_MAX) {
      st = VGSV_BADNAME;  // a folder longer than the store holds
    } else {
      std::string root;
      // A path without a drive letter, such as a network share, is used whole with a separator at
      // its end. Otherwise the drive's root is enough: "C:\X\Y" becomes "C:\". The Windows volume
      // calls below expect that closing separator.
      if (path.size() < 2 || path[1] != ':')
        root = pk_join(path, "");  // ends in the path's own kind of separator
      else
        root = std::string(1, path[0]) + ":\\";
      switch (GetDriveTypeA(root.c_str())) {
        case DRIVE_REMOVABLE: typ = 2; break;
        case DRIVE_FIXED: typ = 3; break;
        case DRIVE_REMOTE: typ = 4; break;
        case DRIVE_CDROM: typ = 5; break;
        case DRIVE_RAMDISK: typ = 6; break;
        // Covers an unknown drive type and a root that does not exist.
        default: typ = 0; break;
      }
      // A fixed disk is reported as 1 without a test; the other types start at 0, and only
      // removable and remote ones are probed.
      sts = typ == 3 ? 1 : 0;
      if (typ == 2 || typ == 4) {
        std::string probe = root + "vgsv0001.tmp";
        // Write protection and a missing medium show up only on a real attempt to write. The probe
        // file is hidden and is deleted when its handle is closed, so no cleanup call is needed.
        HANDLE h = CreateFileA(probe.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
          CloseHandle(h);
        } else {
          DWORD e = GetLastError();
          // Other errors, such as denied access, leave sts at 0.
          if (e == ERROR_WRITE_PROTECT) sts = 3;
          else if (e == ERROR_NOT_READY) sts = 2;
        }
      }
      char fsname[256] = {0};
      if (GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fsname, 255)) {
        // Only the beginning is compared, so "FAT32" also counts as FAT and gives 1. The network
        // file systems at the end share code 3 with NTFS; an unknown name leaves 0.
        if (std::strncmp(fsname, "FAT", 3) == 0) fmt = 1;
        else if (std::strncmp(fsname, "HPFS", 4) == 0) fmt = 2;
        else if (std::strncmp(fsname, "NTFS", 4) == 0) fmt = 3;
        else if (std::strncmp(fsname, "CDFS", 4) == 0) fmt = 4;
        else if (std::strncmp(fsname, "NWC", 3) == 0 || std::strncmp(fsname, "NFS", 3) == 0 ||
                 std::strncmp(fsname, "NWFS", 4) == 0)
          fmt = 3;
      }
      fre = S_srv_get_ffreespc(root.c_str());
    }
    // Reached on failure too, so each output that was passed gets a value, 0 after a bad path.
    if (devTyp) *devTyp = typ;
    if (devSts) *devSts = sts;
    if (fmtTyp) *fmtTyp = fmt;
    if (freSpc) *freSpc = fre;
    return done(status, st);
  }

  HRESULT Access(BSTR, BSTR bpath, int16_t mode, int16_t* status) override {
    std::string path;
    if (!pk_text(bpath, &path)) return done(status, VGSV_NOMEM);
    if (S_srv_access(path.c_str(), mode) != 0) return done(status, errnum() ? errnum() : int32_t(VGSV_IOERR));
    return done(status, 0);
  }

  HRESULT Gettmpdir(BSTR, int32_t, BSTR* tmpDir, int32_t* freeBytes, int16_t* status) override {
    if (tmpDir) *tmpDir = nullptr;
    if (freeBytes) *freeBytes = 0;
    if (tmpDir == nullptr || freeBytes == nullptr) return done(status, VGSV_BADARG);
    char dir[256];
    S_srv_get_tmpdir(dir);
    int32_t fre = S_srv_get_ffreespc(dir);
    // Checked before the string is made, so this exit has nothing to free and both outputs are set
    // together or not at all.
    if (fre == -1) return done(status, VGSV_IOERR);
    BSTR b = pk_bstr(dir);
    if (b == nullptr) return done(status, VGSV_NOMEM);
    *tmpDir = b;
    *freeBytes = fre;
    return done(status, 0);
  }

  HRESULT Mkdir(BSTR, BSTR bdir, int16_t* status) override {
    std::string dir;
    if (!pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    // There is no existence test first, unlike PkDwgM::Mkdir, so a folder that is already there is
    // left to the file service to judge.
    if (S_srv_mkdir(dir.c_str(), 0600) != 0) return done(status, errnum() ? errnum() : int32_t(VGSV_IOERR));
    return done(status, 0);
  }

  HRESULT Sbdirw(BSTR, BSTR bdir, BSTR bwild, int32_t maxLen, int32_t first, int32_t last, int32_t* count,
                 VARIANT* names, int16_t* status) override {
    std::string wild;
    if (!pk_text(bwild, &wild)) {
      // list_dirs normally clears the outputs; this exit never gets there and has to do it itself.
      if (count) *count = 0;
      if (names) VariantInit(names);
      return done(status, VGSV_NOMEM);
    }
    return list_dirs(bdir, &wild, maxLen, first, last, count, names, status);
  }

  HRESULT Dspace(BSTR, BSTR bdir, int32_t* freeBytes, int16_t* status) override {
    if (freeBytes) *freeBytes = 0;
    std::string dir;
    if (!pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    if (S_srv_access(dir.c_str(), 0) != 0) return done(status, errnum());
    // The result is a signed 32-bit number; Dspace2 splits its values into two halves for larger
    // volumes.
    int32_t fre = S_srv_get_ffreespc(dir.c_str());
    if (fre == -1) return done(status, VGSV_IOERR);
    if (freeBytes) *freeBytes = fre;
    return done(status, 0);
  }

  // This and the next five methods only pass their arguments on and turn the returned code into
  // status. Checks on handles, lengths and out pointers therefore belong in the pk_shr functions.
  HRESULT SharebufCreate(BSTR host, BSTR dir, BSTR name, int32_t iniSize, int16_t option, int16_t* handle,
                         int16_t* result, int16_t* status) override {
    return done(status, pk_shr_create(host, dir, name, iniSize, option, handle, result));
  }
  HRESULT SharebufOccupy(int16_t handle, int16_t option, int16_t lockAct, int16_t waitSec, int16_t* sameMac,
                         int16_t* sameMdl, VARIANT* lockTime, uint32_t* ipAddr, BSTR* hostName,
                         int16_t* status) override {
    return done(status,
                pk_shr_occupy(handle, option, lockAct, waitSec, sameMac, sameMdl, lockTime, ipAddr, hostName));
  }
  HRESULT SharebufRead(int16_t handle, int32_t start, int32_t len, VARIANT* data, int32_t* got,
                       int16_t* status) override {
    return done(status, pk_shr_read(handle, start, len, data, got));
  }
  HRESULT SharebufWrite(int16_t handle, int32_t start, int32_t len, VARIANT data, int32_t* put,
                        int16_t* status) override {
    return done(status, pk_shr_write(handle, start, len, data, put));
  }
  HRESULT SharebufLiberate(int16_t handle, int16_t* status) override { return done(status, pk_shr_liberate(handle)); }
  HRESULT SharebufDestroy(int16_t handle, int16_t delOpt, int16_t* status) override {
    return done(status, pk_shr_destroy(handle, delOpt));
  }

  // The status is read first to tell a missing folder (VGSV_NODIR) from a path that is not a
  // folder (VGSV_PROTECTED), before anything is removed.
  HRESULT Rmdir(BSTR, BSTR bdir, int16_t* status) override {
    std::string dir;
    if (!pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    TAG_VGSV_STAT s;
    if (S_srv_stat(dir.c_str(), &s) != 0) {
      if (errnum() == VGSV_NOTFOUND) return done(status, VGSV_NODIR);
      if (errnum() != 0) return done(status, errnum());
    } else if ((s.st_mode & 0xF000u) != 0x4000u) {
      return done(status, VGSV_PROTECTED);
    }
    if (S_srv_rmdir(dir.c_str()) != 0) return done(status, errnum() ? errnum() : int32_t(VGSV_IOERR));
    return done(status, 0);
  }

  // Follows the order of Rename, but without the store-file rule, and it adds a test that the old
  // path really is a folder, so plain files cannot be renamed through it.
  HRESULT Dirrename(BSTR, BSTR bold, BSTR bnew, int16_t* status) override {
    std::string oldd, newd;
    if (!pk_text(bold, &oldd) || !pk_text(bnew, &newd)) return done(status, VGSV_NOMEM);
    int16_t st = S_loc_chk_parentdir(oldd.c_str());
    if (st != 0) return done(status, st);
    if (S_srv_access(oldd.c_str(), 4) != 0) return done(status, pk_dir_status());
    st = S_loc_chk_parentdir(newd.c_str());
    if (st != 0) return done(status, st);
    if (exists(newd.c_str())) return done(status, VGSV_EXISTS);
    // A status that cannot be read shows no folder: its error number, or 45
    // when it leaves none.
    TAG_VGSV_STAT s{};
    if (S_srv_stat(oldd.c_str(), &s) != 0) return done(status, errnum() != 0 ? errnum() : int16_t(VGSV_PROTECTED));
    if ((s.st_mode & 0xF000u) != 0x4000u) return done(status, VGSV_PROTECTED);
    if (S_srv_rename(oldd.c_str(), newd.c_str()) != 0) return done(status, errnum());
    return done(status, 0);
  }

  // Op 1 reports which of the attributes in mask the file has, op 2 changes those in mask to the
  // values in setAttr; another op only checks that the file can be found.
  HRESULT Fileattr(BSTR, BSTR bdir, BSTR bname, int16_t op, int32_t mask, int32_t setAttr, int32_t* getAttr,
                   int16_t* status) override {
    if (getAttr) *getAttr = 0;
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    std::string path = pk_join(dir, name);
    // Reading attributes needs a readable folder, other ops only an existing one. This comes
    // before the path.empty() test, so a folder error is reported ahead of VGSV_BADNAME.
    if (S_srv_access(dir.c_str(), op == 1 ? 4 : 0) != 0) return done(status, pk_dir_status());
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    // Attributes that could be read show that the file is there; when they
    // could not, a missing file says so first.
    int32_t cur = 0;
    int16_t st = S_loc_get_fattr(path.c_str(), &cur);
    if ((st != 0 || IsBadUNC(path.c_str())) && S_srv_access(path.c_str(), 0) != 0)
      return done(status, errnum() ? errnum() : int32_t(VGSV_NOTFOUND));
    if (st != 0) return done(status, st);
    if (op == 1) {
      // Translates the file's attribute bits into the caller's. Bit 0x2 means writable and is the
      // inverse of read-only: with cur 33 (32 + 1) and mask 0x202, 0x2 stays off and 0x200 is set,
      // so v is 0x200.
      int32_t v = 0;
      // Granted whenever asked for, as the file is known to exist at this point.
      if (mask & 0x1) v |= 0x1;
      if ((mask & 0x2) && !(cur & 1)) v |= 0x2;
      if ((mask & 0x200) && (cur & 32)) v |= 0x200;
      if ((mask & 0x400) && (cur & 2)) v |= 0x400;
      if ((mask & 0x800) && (cur & 4)) v |= 0x800;
      if ((mask & 0x1000) && (cur & 64)) v |= 0x1000;
      if ((mask & 0x2000) && (cur & 16)) v |= 0x2000;
      if (getAttr) *getAttr = v;
      return done(status, 0);
    }
    if (op != 2) return done(status, 0);
    // Starts from the present word, so attributes outside mask keep their value. With cur 33, mask
    // 0x2 and setAttr 0x2, only read-only is cleared and w is 32.
    int32_t w = cur;
    auto apply = [&](int32_t maskbit, int32_t attrbit, bool set) {
      if (!(mask & maskbit)) return;
      if (set) w |= attrbit;
      else w &= ~attrbit;
    };
    apply(0x2, 1, !(setAttr & 0x2));  // writable clears read-only
    apply(0x200, 32, (setAttr & 0x200) != 0);
    apply(0x400, 2, (setAttr & 0x400) != 0);
    apply(0x800, 4, (setAttr & 0x800) != 0);
    // Bit 0x2000 has no line here: op 1 can report it, but op 2 ignores it.
    apply(0x1000, 64, (setAttr & 0x1000) != 0);
    // Nothing to change, so the file is not touched and getAttr keeps its 0.
    if (w == cur) return done(status, 0);
    st = S_loc_set_fattr(path.c_str(), w);
    if (st != 0) return done(status, st);
    // The word handed back is read from the file again after the change,
    // not the word asked for: an attribute the file cannot keep here (or
    // one another process changed meanwhile) is never reported as set.
    int32_t now = 0;
    S_loc_get_fattr(path.c_str(), &now);
    // This is the file's own attribute word, not the caller's bits that op 1 returns.
    if (getAttr) *getAttr = now;
    return done(status, 0);
  }

  // Each size is a 64-bit number in two halves, high * 4294967296 + low: high 1 and low 0 mean 4
  // GiB.
  HRESULT Dspace2(BSTR, BSTR bdir, uint32_t* loAvail, uint32_t* hiAvail, uint32_t* loTotal, uint32_t* hiTotal,
                  uint32_t* loTFree, uint32_t* hiTFree, int16_t* status) override {
    uint32_t* outs[6] = {loAvail, hiAvail, loTotal, hiTotal, loTFree, hiTFree};
    // Cleared before the first exit, so a failing conversion or access test leaves zeros; each
    // pointer may be null.
    for (uint32_t* o : outs)
      if (o) *o = 0;
    std::string dir;
    if (!pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    if (S_srv_access(dir.c_str(), 0) != 0) return done(status, errnum());
    int32_t st = S_srv_get_diskfreespace(dir.c_str(), loAvail, hiAvail, loTotal, hiTotal, loTFree, hiTFree);
    return done(status, int16_t(st));
  }

 private:
  // As in PkDwgM, the outcome is in status alone and the HRESULT is S_OK.
  static HRESULT done(int16_t* status, int32_t st) {
    if (status) *status = int16_t(st);
    return S_OK;
  }

  // Sbdir and Sbdirw: subdirectories numbered from 1 in scan order.
  HRESULT list_dirs(BSTR bdir, const std::string* wild, int32_t maxLen, int32_t first, int32_t last, int32_t* count,
                    VARIANT* names, int16_t* status) {
    if (count) *count = 0;
    if (names) VariantInit(names);
    std::string dir;
    if (!pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    if (count == nullptr || names == nullptr) return done(status, VGSV_BADARG);
    if (maxLen < 1 || first < 0 || last < 0 || first > last) return done(status, VGSV_BADARG);
    // Computed in 64 bits because first may be 0: with last 2147483647 the sum would overflow 32
    // bits.
    int64_t want = int64_t(last) - first + 1;
    if (want > kMaxListLines) return done(status, VGSV_NOMEM);
    // Sized for the whole range before the folder is looked at, so from here on every failure has
    // to pass the SafeArrayDestroy below.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, ULONG(want));
    if (sa == nullptr) return done(status, VGSV_NOMEM);
    int16_t st = dir_exists(dir.c_str());
    int16_t idx = -1;
    if (st == 0 && S_dir_scanopen(dir.c_str(), &idx) != 0) st = VGSV_IOERR;
    int32_t stored = 0;
    if (st == 0) {
      // Names are limited to 255 characters; the buffer has one more for the closing zero.
      int16_t ml = int16_t(maxLen > 255 ? 255 : maxLen);
      std::vector<char> name(size_t(ml) + 1);
      int32_t attr = 0, number = 0;
      // Stops as soon as the range is full, which spares reading the rest of a large folder.
      while (stored < want && S_dir_scannameattr(idx, ml, name.data(), &attr) == 0) {
        // Bit 16 marks a directory; hidden (2) and system (4) ones are left out and take no
        // number.
        if (!(attr & 16) || (attr & (2 | 4))) continue;
        // Filtered before counting, so first and last refer to matching names only.
        if (wild && S_dwg_os_wildcheck(name.data(), wild->c_str()) != 1) continue;
        ++number;
        if (number < first || number > last) continue;
        BSTR b = pk_bstr(name.data());
        if (b == nullptr) {
          st = VGSV_NOMEM;
          break;
        }
        // The slot follows from the number: with first 3 and last 5, directory 3 goes to slot 0
        // and directory 5 to slot 2. With first 0, slot 0 stays empty because numbering starts at
        // 1.
        LONG at = number - first;
        static_cast<BSTR*>(sa->pvData)[at] = b;
        ++stored;
      }
      // Also reached after the break above, so an opened scan is closed on each path.
      S_dir_scanclose(idx);
      // An empty result is a status of its own here, whereas PkDwgM::Vol returns count 0 with
      // status 0.
      if (st == 0 && stored == 0) st = VGSV_NOTHING;
    }
    if (st != 0) {
      // Frees the strings stored so far along with the array; count and names still have their
      // cleared values.
      SafeArrayDestroy(sa);
      return done(status, st);
    }
    *count = stored;
    names->vt = VT_ARRAY | VT_BSTR;
    names->parray = sa;
    return done(status, 0);
  }

  // Null until Init() runs; NdQueryInterface then answers E_NOINTERFACE for IPkDwgC.
  IUnknown* inner_ = nullptr;
  IPkAplC* aplc_ = nullptr;
};

}  // namespace

HRESULT pk_create_gfl(IUnknown* outer, PkObject** out) {
  *out = nullptr;
  // The object cannot be part of another one, unlike PkDwgM; *out is already null at this exit.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* obj = new (std::nothrow) PkGfl(nullptr);
  if (obj == nullptr) return E_OUTOFMEMORY;
  *out = obj;
  // Init() has not been called yet; until it succeeds, only IPkGfl and IUnknown can be obtained.
  return S_OK;
}
