// The drive class PkDwgM of the local store server: the drives of the
// machine and the store directory tree {drive}:\VGRAPH\{group}\{user}
// (create, remove, check) with the free space of a drive.
//
// Globals: none; every call works directly on the file system.
// Invariants: only the first character of a volume argument is used (the
// drive letter, as "X:"); groups are cut to 4 and users to 6 characters.
#include <new>

#include "pklio_int.h"
#include "win/paths.h"

namespace {

// The failing call's own error number is wanted, so read it before another file-service call is
// made.
int16_t errnum() { return int16_t(S_srv_GetLastErrNum()); }

bool user_level(int16_t type) { return type == 2 || type == 3; }

// The methods keep no state between calls. Each one converts its BSTR arguments, builds a path
// from drive, group and user, and reports through done(). The leading BSTR of each method is
// unnamed and ignored.
class PkDwgM final : public IPkDwgM, public PkObject {
 public:
  explicit PkDwgM(IUnknown* outer) : PkObject(outer) { S_loc_set_errmode(1); }
  PK_DELEGATING_UNKNOWN

  HRESULT NdQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPkDwgM)) *ppv = static_cast<IPkDwgM*>(this);
    else if (IsEqualIID(riid, IID_IUnknown)) *ppv = nd();
    else return E_NOINTERFACE;
    // The reference is taken through the pointer handed out, so it is counted by whichever
    // IUnknown, delegating or nd(), the caller will later release.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }

  // Drives are numbered from 1 in letter order, counting only those present. With A, C, D and E
  // present, first 3 and last 4 give D: and E:.
  HRESULT Vol(BSTR, int32_t first, int32_t last, int32_t* count, VARIANT* names, int16_t* status) override {
    if (count) *count = 0;
    if (names) VariantInit(names);
    if (count == nullptr || names == nullptr || first < 1 || last < 1 || first > last) return done(status, VGSV_BADARG);
    int64_t want = int64_t(last) - first + 1;
    if (want > 26) want = 26;  // there are no more drives than letters
    // The array has the length of the wanted range even if fewer drives exist; unused slots stay
    // null and count tells how many are filled.
    SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, ULONG(want));
    if (sa == nullptr) return done(status, VGSV_NOMEM);
    DWORD mask = GetLogicalDrives();
    int32_t number = 0, stored = 0;
    for (int i = 0; i < 26 && stored < want; ++i) {
      if (!(mask & (1u << i))) continue;
      ++number;
      if (number < first || number > last) continue;
      char name[3] = {char('A' + i), ':', 0};
      BSTR b = pk_bstr(name);
      if (b == nullptr) {
        // Destroying the array also frees the strings already stored in it.
        SafeArrayDestroy(sa);
        return done(status, VGSV_NOMEM);
      }
      // The slot takes ownership of b directly; SafeArrayPutElement would store a copy and leave b
      // to be freed here.
      static_cast<BSTR*>(sa->pvData)[stored++] = b;
    }
    *count = stored;
    names->vt = VT_ARRAY | VT_BSTR;
    names->parray = sa;
    return done(status, 0);
  }

  // Works from the root down, because each directory needs its parent. A level that already exists
  // is passed over, so repeating the call does no harm.
  HRESULT Mkdir(BSTR, BSTR bvol, BSTR bgroup, BSTR buser, int16_t type, int16_t* status) override {
    Args a;
    if (!a.read(bvol, bgroup, buser)) return done(status, VGSV_NOMEM);
    char path[300];
    S_loc_path_root(a.drive, path);
    if (S_srv_access(path, 0) != 0 && S_srv_mkdir(path, 0600) != 0 && errnum() != 0) return done(status, errnum());
    S_loc_path_group(a.drive, a.group.c_str(), path);
    if (S_srv_access(path, 0) != 0 && S_srv_mkdir(path, 0600) != 0 && errnum() != 0) return done(status, errnum());
    if (user_level(type)) {
      S_loc_path_user(a.drive, a.group.c_str(), a.user.c_str(), path);
      if (S_srv_access(path, 0) != 0 && S_srv_mkdir(path, 0600) != 0 && errnum() != 0)
        return done(status, errnum());
    }
    return done(status, 0);
  }

  HRESULT Rmdir(BSTR, BSTR bvol, BSTR bgroup, BSTR buser, int16_t type, int16_t* status) override {
    Args a;
    if (!a.read(bvol, bgroup, buser)) return done(status, VGSV_NOMEM);
    char path[300];
    // Only the deepest directory named is removed: the user's for types 2 and 3, otherwise the
    // group's. The levels above it stay.
    if (user_level(type))
      S_loc_path_user(a.drive, a.group.c_str(), a.user.c_str(), path);
    else
      S_loc_path_group(a.drive, a.group.c_str(), path);
    // A failure that leaves no error number becomes VGSV_IOERR, since 0 would read as success.
    if (S_srv_rmdir(path) != 0) return done(status, errnum() ? errnum() : int32_t(VGSV_IOERR));
    return done(status, 0);
  }

  // Checks drive, root, group and user in that order, so the status names the first missing level.
  // An empty group or user skips its own check.
  HRESULT Ckdir(BSTR, BSTR bvol, BSTR bgroup, BSTR buser, int16_t type, int16_t* status) override {
    Args a;
    if (!a.read(bvol, bgroup, buser)) return done(status, VGSV_NOMEM);
    char path[300];
    if (S_srv_access(a.drive, 0) != 0) return done(status, errnum() == VGSV_NOTFOUND ? int32_t(VGSV_NODRIVE) : errnum());
    S_loc_path_root(a.drive, path);
    if (S_srv_access(path, 0) != 0) return done(status, errnum() == VGSV_NOTFOUND ? int32_t(VGSV_NOVGRAPH) : errnum());
    if (!a.group.empty()) {
      S_loc_path_group(a.drive, a.group.c_str(), path);
      if (S_srv_access(path, 0) != 0) return done(status, errnum() == VGSV_NOTFOUND ? int32_t(VGSV_NOGROUP) : errnum());
    }
    if (!a.user.empty() && user_level(type)) {
      S_loc_path_user(a.drive, a.group.c_str(), a.user.c_str(), path);
      if (S_srv_access(path, 0) != 0) return done(status, errnum() == VGSV_NOTFOUND ? int32_t(VGSV_NOUSER) : errnum());
    }
    return done(status, 0);
  }

  HRESULT Dspace(BSTR, BSTR bvol, int32_t* freeSpace, int16_t* status) override {
    if (freeSpace) *freeSpace = 0;
    std::string vol;
    if (!pk_text(bvol, &vol)) return done(status, VGSV_NOMEM);
    char drive[4];
    S_loc_drive_name(vol.c_str(), drive);
    if (S_srv_access(drive, 4) != 0) return done(status, pk_dir_status());
    int32_t fre = S_srv_get_ffreespc(drive);
    // The service marks failure by -1, so a full drive with 0 free still succeeds.
    if (fre == -1) return done(status, VGSV_IOERR);
    if (freeSpace) *freeSpace = fre;
    return done(status, 0);
  }

 private:
  // Must be filled by read() before use; false means that a text could not be converted, which the
  // callers report as VGSV_NOMEM.
  struct Args {
    char drive[4] = {0};
    std::string group, user;
    bool read(BSTR v, BSTR g, BSTR u) {
      std::string vol;
      if (!pk_text(v, &vol) || !pk_text(g, &group) || !pk_text(u, &user)) return false;
      S_loc_drive_name(vol.c_str(), drive);
      return true;
    }
  };
  // The HRESULT is S_OK even for a failed operation; callers have to look at status, which may be
  // null.
  static HRESULT done(int16_t* status, int32_t st) {
    if (status) *status = int16_t(st);
    return S_OK;
  }
};

}  // namespace

// An outer object is accepted here, and on failed allocation *out is null.
HRESULT pk_create_dwgm(IUnknown* outer, PkObject** out) {
  auto* obj = new (std::nothrow) PkDwgM(outer);
  *out = obj;
  return obj ? S_OK : E_OUTOFMEMORY;
}
