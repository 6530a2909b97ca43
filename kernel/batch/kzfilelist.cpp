// The file list of a translator run: blocks of at most 100 conversion
// entries built from the requests, with the drawing stores connected,
// removable drives checked and wildcard entries expanded; the enumeration
// keeps one search open between blocks; the source and target names of
// every entry.
//
// State: Save_DwgNo (next request), the open search (Save_*), one at a time.
// Invariants:
//   1. Every descriptor an entry points to is a heap copy of the full size of
//      its type, owned by the list until KZ_FileList_DeleteList.
//   2. A target name that could name a file outside the target directory
//      ("\", "/", ":" or a "." or ".." name) is refused with 1040.
#include <cstdio>
#include <cstring>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmrec.h"
#include "idmutil.h"
#include "kzbatch.h"
#include "osut.h"
#include "subcore.h"
#include "sysfile.h"
#include "syscode.h"
#include "vvtbl.h"
#include "win/files.h"

namespace {

// Moves on by one for each request read, even one that fails, and goes back to 0 only when
// KZ_FileList_GetData is called with *DwgNo equal to 0.
int32_t Save_DwgNo;
// Keeps a failing queue file down to one error entry per run; it is reset together with
// Save_DwgNo.
bool queue_error_reported;

// Holds the descriptor types of the request being enumerated. Its two pointers lead to the static
// templates below, not to heap copies, so it must not go through FreeConvertFileList.
_kz_convert_file Save_ConvertFile;
// Templates that make_match copies for every match. During a group or user search the group, user
// and drawing name in the source template are rewritten as the search moves along.
_unidata Save_SourceFile, Save_TargetFile;
// The match count of a store or OS search. File, group and user searches do not know their count
// and set 1 as a mark for "open". Zero means nothing is open, and KZ_FileList_FindNext then
// delivers nothing.
int32_t Save_Total;
// start_position counts the matches delivered so far; a last_position above Save_Total tells
// KZ_FileList_FindNext to close the search.
_idm_chunk Save_Chunk;
// Results of a group or user search. The handles below are read cursors into these lists, so a
// handle must be closed before its list is freed.
_idm_modellist Save_GroupList, Save_UserList;
_idm_handle *Save_GroupListHandle, *Save_UserListHandle;
HANDLE Save_findHandle = INVALID_HANDLE_VALUE;
// False until FindFirstFileA has been tried, which tells KZ_FileList_FindNext_Dwg_FILE whether to
// start the directory search or to continue it.
bool find_opened;
bool store_search_open, os_search_open;

int32_t size_of(int32_t type) { return KZ_Parm_GetFileDataSize(type); }

// The type must be the one the descriptor was built with, since the cast is chosen from it alone;
// a type not named here is taken as _kz_file.
char* dwg_of(int32_t type, void* d) {
  if (type == KZ_TYPE_VG || type == KZ_TYPE_VGMODEL) return static_cast<_kz_vg*>(d)->dwg;
  if (type == KZ_TYPE_OS) return static_cast<_kz_os*>(d)->dwg;
  return static_cast<_kz_file*>(d)->dwg;
}
int32_t* change_flag_of(int32_t type, void* d) {
  if (type == KZ_TYPE_VG || type == KZ_TYPE_VGMODEL) return &static_cast<_kz_vg*>(d)->change_dwg_flag;
  if (type == KZ_TYPE_OS) return &static_cast<_kz_os*>(d)->change_dwg_flag;
  return &static_cast<_kz_file*>(d)->change_dwg_flag;
}

bool has_wildcard(const char* s) {
  for (; *s; ++s) {
    // A double-byte character is stepped over as a pair so that its second byte is not tested by
    // itself. The check of s[1] keeps a lone lead byte at the end from carrying the loop past the
    // terminator.
    if (SYS_code_sjischk(static_cast<unsigned char>(*s)) && s[1]) {
      ++s;
      continue;
    }
    if (*s == '*' || *s == '?') return true;
  }
  return false;
}

// Fills one entry with copies of the descriptors; 1 or 1001.
int32_t make_entry(_kz_convert_file* e, int32_t rcode, int32_t stype, const void* src, int32_t ttype,
                   const void* tgt) {
  // The pointers must be null before MallocAndCopy, which frees whatever they hold. On KZ_RC_NOMEM
  // the entry may already own its source copy, so the caller has to count it among the entries to
  // free.
  std::memset(e, 0, sizeof *e);
  e->rcode = rcode;
  e->SourceFileType = stype;
  e->TargetFileType = ttype;
  if (MallocAndCopy(&e->SourceFile, src, size_of(stype)) != 1) return KZ_RC_NOMEM;
  if (MallocAndCopy(&e->TargetFile, tgt, size_of(ttype)) != 1) return KZ_RC_NOMEM;
  return 1;
}

// An entry for one match of the open search; 1 or 1001.
int32_t make_match(_kz_convert_file* e, const char* name) {
  // Works on a copy so that the template keeps its pattern for the following matches.
  _unidata src = Save_SourceFile;
  vgk_batch_copy(dwg_of(Save_ConvertFile.SourceFileType, &src), name, KZ_PATH_SIZE);
  if (make_entry(e, KZ_RC_OK, Save_ConvertFile.SourceFileType, &src, Save_ConvertFile.TargetFileType,
                 &Save_TargetFile) != 1)
    return KZ_RC_NOMEM;
  // The source name has to be filled first, because the target name is derived from it.
  KZ_FileList_ModSourceDwgName(e);
  KZ_FileList_SetTargetDwgName(e);
  return 1;
}

int32_t map_search_error(void) {
  _idm_error err{};
  IDM_idm_idmerr_get_error(&err);
  switch (err.error_id) {
    case 182: return KZ_RC_BAD_USER;
    case 183: return KZ_RC_BAD_PASSWORD;
    case 203: return KZ_RC_NO_GROUP;
    case 206: return KZ_RC_NO_USER;
    // Also covers a search that worked but counted no drawings, where the error number is none of
    // the four above.
    default: return KZ_RC_NOT_FOUND;
  }
}

void set_privilege(const char* userid, const char* password) {
  _idm_privelege p{};
  vgk_batch_copy(p.userid, userid, sizeof p.userid);
  vgk_batch_copy(p.password, password, sizeof p.password);
  IDM_idm_system_setprivilege(&p);
  // The local copy holds a password, so it is cleared before the stack space is given up.
  std::memset(&p, 0, sizeof p);
}

// Starts a store drawing search of vg; 1 or a status word.
int32_t KZ_FileList_FindFirst_Dwg_VG(const _kz_vg* vg) {
  set_privilege(vg->userid, vg->userpaswd);
  // A pattern of 40 characters passes and one of 41 is refused, before a search is opened and with
  // Save_Total left as it was.
  if (std::strlen(vg->dwg) > 40) return KZ_RC_NAME_LENGTH;
  _idm_models req{};
  req.vol = uint8_t(IDM_idm_vvtbl_vvfind(vg->vol));
  vgk_batch_copy(req.group, vg->group, sizeof req.group);
  vgk_batch_copy(req.user, vg->user, sizeof req.user);
  _idm_search search{};
  search.type = 1;
  vgk_batch_copy(search.model_name, vg->dwg, sizeof search.model_name);
  int32_t count = 0;
  if (!IDM_idm_model_listm(&req, &search, &count) || count <= 0) return map_search_error();
  store_search_open = true;
  // Positions start again at zero for each search. Group and user enumeration runs many searches
  // in a row, and without this a second user's drawings would be read from where the first user's
  // ended.
  Save_Chunk = {};
  Save_Total = count;
  return 1;
}

// Fetches up to *num matches of the open store or OS search.
int32_t next_listed(int32_t* num, _kz_convert_file* out, bool os) {
  // With 250 matches and room for 100, three calls see 250, 150 and 50 left and ask for 100, 100
  // and 50.
  const uint32_t left = Save_Total > int32_t(Save_Chunk.start_position) ? uint32_t(Save_Total) - Save_Chunk.start_position : 0;
  // The data manager's chunks are sequential: they start at last_position,
  // the drawings delivered so far. A search with nothing left (or no room)
  // is exhausted: last_position goes one past the total.
  if (left == 0 || *num <= 0) {
    if (left == 0) Save_Chunk.last_position = uint32_t(Save_Total) + 1;
    *num = 0;
    return 1;
  }
  Save_Chunk.num_requested = left < uint32_t(*num) ? left : uint32_t(*num);
  Save_Chunk.last_position = Save_Chunk.start_position;
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, os ? 3 : 1);
  int32_t made = 0, rc = 1;
  bool ok;
  if (os) {
    _idm_models_clear_file req{};
    const _kz_os& s = Save_SourceFile.OSTypeData;
    req.vol = uint8_t(IDM_idm_vvtbl_vvfind_cf(s.host));
    vgk_batch_copy(req.path, s.path, sizeof req.path);
    ok = IDM_idm_cmodel_listg(&req, &Save_Chunk, &list) != 0;
  } else {
    _idm_models req{};
    const _kz_vg& s = Save_SourceFile.VGTypeData;
    req.vol = uint8_t(IDM_idm_vvtbl_vvfind(s.vol));
    vgk_batch_copy(req.group, s.group, sizeof req.group);
    vgk_batch_copy(req.user, s.user, sizeof req.user);
    ok = IDM_idm_model_listg(&req, &Save_Chunk, &list) != 0;
  }
  if (ok) {
    _idm_handle* h = IDM_idm_memarray_open(&list);
    // Ends when the caller's room is used up or the list has no further record, whichever comes
    // first.
    for (; made < *num; ++made) {
      const char* name = nullptr;
      if (os) {
        const _idm_models_clear_file* r = IDM_idm_memarray_readscp(h);
        name = r ? r->modelname : nullptr;
      } else {
        const _idm_models* r = IDM_idm_memarray_readsp(h);
        name = r ? r->modelname : nullptr;
      }
      if (!name) break;
      if ((rc = make_match(&out[made], name)) != 1) break;
    }
    IDM_idm_memarray_close(&h);
  }
  IDM_idm_idmmem_free(&list);
  // Moves on by the entries really built, not by the number requested, so a short chunk is resumed
  // at the right place.
  Save_Chunk.start_position += uint32_t(made);
  Save_Chunk.last_position = Save_Chunk.start_position;
  // A refused or empty chunk counts as the end; otherwise the same position would be asked for
  // again.
  if (!ok || made == 0) Save_Chunk.last_position = uint32_t(Save_Total) + 1;
  *num = made;
  return rc;
}

// The next block of the open store drawing search.
int32_t KZ_FileList_FindNext_Dwg_VG(int32_t* num, _kz_convert_file* out) { return next_listed(num, out, false); }

// The next block of the open operating-system-file search.
int32_t KZ_FileList_FindNext_Dwg_OSFILE(int32_t* num, _kz_convert_file* out) { return next_listed(num, out, true); }

// Normalises a path: split at every backslash (and slash of a native path)
// and joined again without empty pieces; a leading separator stays.
void normalise(const char* in, char* out, size_t size) {
  // With a backslash as separator, "C:\dwg\" joined to "*.mdl" arrives as "C:\dwg\\*.mdl" and
  // leaves as "C:\dwg\*.mdl". A slash splits the path only if the path begins with one. Each write
  // keeps one byte free for the terminator, so a result that is too long is cut.
  const char sep = vgk_batch_separator();
  size_t n = 0;
  if ((in[0] == '\\' || in[0] == '/') && n + 1 < size) out[n++] = in[0] == '/' ? '/' : sep;
  bool need_sep = false;
  for (const char* p = in; *p;) {
    while (*p == '\\' || (*p == '/' && in[0] == '/')) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != '\\' && !(*p == '/' && in[0] == '/')) ++p;
    // The separator is written before a piece, not after it, so a trailing separator in the input
    // disappears.
    if (need_sep && n + 1 < size) out[n++] = in[0] == '/' ? '/' : sep;
    for (const char* c = start; c < p && n + 1 < size; ++c) out[n++] = *c;
    need_sep = true;
  }
  out[n] = '\0';
}

// A name that could leave its directory.
bool unsafe_name(const char* name) {
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
  for (const char* p = name; *p; ++p) {
    // The second byte of a Shift-JIS character can have the value of a backslash, so pairs are
    // skipped whole; otherwise valid names would be refused.
    if (SYS_code_sjischk(static_cast<unsigned char>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/' || *p == ':') return true;
  }
  return false;
}

}  // namespace

// ---- Records -------------------------------------------------------------------------------------

int32_t MallocAndCopy(void** outPtr, const void* inPtr, int32_t size) {
  // An earlier copy is released first, so *outPtr must be null or a block from C_subcore_malloc.
  // If the new allocation fails, *outPtr stays null.
  if (*outPtr) {
    C_subcore_free(*outPtr);
    *outPtr = nullptr;
  }
  void* p = C_subcore_malloc(size);
  if (!p) return KZ_RC_NOMEM;
  std::memcpy(p, inPtr, size_t(size));
  *outPtr = p;
  return 1;
}

// Frees what the entries point to but not the array itself, which stays with the caller. The entry
// types must still be set, because the number of bytes to wipe comes from them.
int32_t FreeConvertFileList(int32_t num, _kz_convert_file* list) {
  for (int32_t i = 0; i < num; ++i) {
    // Descriptors carry passwords: wipe them before they are freed.
    if (list[i].SourceFile) std::memset(list[i].SourceFile, 0, size_t(size_of(list[i].SourceFileType)));
    if (list[i].TargetFile) std::memset(list[i].TargetFile, 0, size_t(size_of(list[i].TargetFileType)));
    C_subcore_free(list[i].SourceFile);
    C_subcore_free(list[i].TargetFile);
    list[i].SourceFile = list[i].TargetFile = nullptr;
  }
  return 1;
}

// Works on an empty list too. KZ_FileList_GetData calls it at the start of each block, so the
// entries of one block are valid only until the next is requested.
int32_t KZ_FileList_DeleteList(_kz_convert* Convert) {
  if (Convert->FileList) {
    FreeConvertFileList(Convert->nFile, Convert->FileList);
    C_subcore_free(Convert->FileList);
  }
  Convert->FileList = nullptr;
  Convert->nFile = 0;
  return 1;
}

// ---- Building a block --------------------------------------------------------------------------

int32_t KZ_FileList_GetData(int32_t* DwgNo, _kz_convert* Convert) {
  // Zero starts a run. Any other value continues it from Save_DwgNo; the caller's number is not
  // used as an index. On success *DwgNo returns the next request number, and at the end or on lack
  // of memory it stays -1.
  if (*DwgNo == 0) {
    Save_DwgNo = 0;
    queue_error_reported = false;
  }
  *DwgNo = -1;
  KZ_FileList_DeleteList(Convert);
  auto* work = static_cast<_kz_convert_file*>(C_subcore_malloc(int32_t(sizeof(_kz_convert_file)) * KZ_BLOCK));
  if (!work) {
    Convert->rcode = KZ_RC_NOMEM;
    return 0;
  }
  std::memset(work, 0, sizeof(_kz_convert_file) * KZ_BLOCK);
  // The count must include an entry that is only half built, which is why callers pass used + 1
  // after a failed make_entry.
  auto fail = [&](int32_t used) {
    FreeConvertFileList(used, work);
    C_subcore_free(work);
    Convert->rcode = KZ_RC_NOMEM;
    return 0;
  };

  // The types are read once, from slot 0, and hold for every request in the block.
  const int32_t stype = KZ_Parm_GetSourceFileType(0), ttype = KZ_Parm_GetTargetFileType(0);
  // Stack buffers that data borrows for the current request. The list never points to them, as
  // make_entry takes heap copies.
  _unidata src{}, tgt{};
  _kz_convert_file data{};
  data.SourceFileType = stype;
  data.TargetFileType = ttype;
  data.SourceFile = &src;
  data.TargetFile = &tgt;

  int32_t n = KZ_BLOCK;
  // Matches left over from the previous block come first, before a new request is read. With no
  // search open, n becomes 0 and the block starts empty.
  if (KZ_FileList_FindNext(&n, work) == KZ_RC_NOMEM) return fail(n);
  int32_t used = n;

  while (used < KZ_BLOCK) {
    // Clears the previous request, so that a field the next one does not set cannot be carried
    // over.
    std::memset(&src, 0, sizeof src);
    std::memset(&tgt, 0, sizeof tgt);
    const int32_t got = KZ_Parm_GetFileData(Save_DwgNo, &data);
    ++Save_DwgNo;
    if (got != 1) {
      // A queue file that fails while read is reported once, as an entry.
      if ((got == KZ_RC_QUE_OPEN || got == KZ_RC_QUE_READ) && !queue_error_reported) {
        // Without the flag a queue file that keeps failing would add an entry on each call, and
        // the run would not come to its end.
        queue_error_reported = true;
        if (make_entry(&work[used], got, stype, &src, ttype, &tgt) != 1) return fail(used + 1);
        ++used;
      }
      break;
    }
    // The connection is made before drives are checked and searches opened. A request that fails
    // here still yields one entry with its status, and the loop goes on to the next request.
    int32_t rc = KZ_FileList_Connect(&data);
    if (rc == 1) rc = KZ_FileList_CheckPath(&data);
    if (rc != 1) {
      if (make_entry(&work[used], rc, stype, &src, ttype, &tgt) != 1) return fail(used + 1);
      ++used;
      continue;
    }
    int32_t wild = 0;
    const int32_t first = KZ_FileList_FindFirst(&data, &wild);
    int32_t filled = 0;
    if (wild && first == 1) {
      // The search may use all the room left. With 30 entries present and 120 matches, 70 go into
      // this block and the search stays open; the other 50 come first in the next block.
      filled = KZ_BLOCK - used;
      if (KZ_FileList_FindNext(&filled, &work[used]) == KZ_RC_NOMEM) return fail(used + filled);
    }
    // Reached by a plain request, a search that could not start and a wildcard without matches. In
    // the last two cases the entry keeps the pattern as its source name and reports
    // KZ_RC_NOT_FOUND.
    if (filled == 0) {
      if (make_entry(&work[used], wild ? KZ_RC_NOT_FOUND : KZ_RC_OK, stype, &src, ttype, &tgt) != 1)
        return fail(used + 1);
      KZ_FileList_ModSourceDwgName(&work[used]);
      KZ_FileList_SetTargetDwgName(&work[used]);
      filled = 1;
    }
    if (first == KZ_RC_BAD_USER || first == KZ_RC_BAD_PASSWORD || first == KZ_RC_NO_GROUP || first == KZ_RC_NO_USER)
      work[used].rcode = first;
    // Login and group errors are more precise than KZ_RC_NOT_FOUND and replace it. The status is
    // set after the name steps, since KZ_FileList_SetTargetDwgName can write rcode as well.
    used += filled;
  }
  // The requests are used up. Convert->rcode is left alone here, which sets this return of 0 apart
  // from the out-of-memory one.
  if (used == 0) {
    C_subcore_free(work);
    return 0;
  }
  Convert->FileList = static_cast<_kz_convert_file*>(C_subcore_malloc(int32_t(sizeof(_kz_convert_file)) * used));
  if (!Convert->FileList) return fail(used);
  // A shallow copy that hands the descriptors over to the trimmed list. Only the work array is
  // freed afterwards; FreeConvertFileList here would destroy the descriptors just handed over.
  std::memcpy(Convert->FileList, work, sizeof(_kz_convert_file) * size_t(used));
  C_subcore_free(work);
  Convert->nFile = used;
  *DwgNo = Save_DwgNo;
  return 1;
}

// ---- Connections and drives ----------------------------------------------------------------------

static int32_t connect_side(int32_t type, void* d, bool target) {
  // An unknown volume gets a different status for each side, so the user can see which name is
  // wrong.
  const int32_t missing = target ? KZ_RC_TARGET_VOL : KZ_RC_SOURCE_VOL;
  int32_t vol = 0;
  const char *userid, *password, *path = "";
  if (type == KZ_TYPE_VG) {
    const auto* vg = static_cast<const _kz_vg*>(d);
    vol = IDM_idm_vvtbl_vvfind(vg->vol);
    userid = vg->userid, password = vg->userpaswd;
  } else if (type == KZ_TYPE_OS) {
    const auto* os = static_cast<const _kz_os*>(d);
    vol = IDM_idm_vvtbl_vvfind_cf(os->host);
    userid = os->userid, password = os->userpaswd, path = os->path;
  } else {
    // Types other than KZ_TYPE_VG and KZ_TYPE_OS need no server connection.
    return 1;
  }
  const int32_t host_type = vol ? IDM_idm_vvtbl_vvtype(vol, 0) : 0;
  if (!vol || host_type == 8 || host_type == 16) return missing;
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* dir = type == KZ_TYPE_VG ? IDM_idm_vvtbl_vvname(vol, 2) : path;
  if (host && dir) {
    int32_t code = 0;
    IDM_idm1_client_devcheck(host, dir, &code);
    if (code == 120) return KZ_RC_NOT_READY;
    // Write protection matters only for the side that is written; a source that reports 121 goes
    // on.
    if (target && code == 121) return KZ_RC_WRITE_PROTECTED;
  }
  _idm_privelege priv{};
  if (type == KZ_TYPE_OS) {
    // OS files use the login already set in the system. If there is none, KZ_Parm_getparm_id_os is
    // run and the login is read again.
    if (!IDM_idm_system_getprivilege(&priv)) {
      int32_t m1 = 0, m2 = 0;
      KZ_Parm_getparm_id_os(KZ_P_ID, &m1, &m2);
      IDM_idm_system_getprivilege(&priv);
    }
  } else {
    vgk_batch_copy(priv.userid, userid, sizeof priv.userid);
    vgk_batch_copy(priv.password, password, sizeof priv.password);
  }
  int32_t rcode = 0;
  const int32_t connected = IDM_idm_vgsocket_manager(vol, &priv, &rcode);
  int32_t result = 1;
  if (!connected) {
    result = rcode == 184 ? KZ_RC_UNSUPPORTED : rcode == 141 ? KZ_RC_NOSERVER : KZ_RC_SERVER;
  } else if (type == KZ_TYPE_VG) {
    // For a drawing store a connection is not enough. The login is set as well, and its outcome is
    // read from the error record, where 0 means accepted.
    IDM_idm_system_setprivilege(&priv);
    _idm_error err{};
    IDM_idm_idmerr_get_error(&err);
    switch (err.error_id) {
      case 0: break;
      case 184: result = KZ_RC_UNSUPPORTED; break;
      case 141: result = KZ_RC_NOSERVER; break;
      case 182: result = KZ_RC_BAD_USER; break;
      case 183: result = KZ_RC_BAD_PASSWORD; break;
      default: result = KZ_RC_PRIVILEGE; break;
    }
  }
  std::memset(&priv, 0, sizeof priv);
  return result;
}

int32_t KZ_FileList_Connect(_kz_convert_file* f) {
  if (!f) return KZ_RC_NOT_FOUND;
  // The target is tried only after the source has connected, so the first failure is the one
  // reported.
  if (const int32_t rc = connect_side(f->SourceFileType, f->SourceFile, false); rc != 1) return rc;
  return connect_side(f->TargetFileType, f->TargetFile, true);
}

int32_t KZ_FileList_CheckPath(_kz_convert_file* f) {
  if (!f) return KZ_RC_NOT_FOUND;
  // Gives the drive letter if the descriptor's path is on a removable drive, otherwise 0. Store
  // and OS descriptors give 0, as connect_side has already checked their devices.
  auto removable = [](int32_t type, void* d) {
    if (type == KZ_TYPE_VG || type == KZ_TYPE_OS || !d) return 0;
    const unsigned char letter = static_cast<unsigned char>(static_cast<_kz_file*>(d)->path[0]);
    return letter && SYS_file_fstype(letter) == 2 ? int32_t(letter) : 0;
  };
  if (const int32_t drive = removable(f->SourceFileType, f->SourceFile)) {
    const int32_t probe = SYS_file_chkfloppy(drive);
    // Probe result 2 means write-protected, as the target check below shows, and does not hinder
    // reading a source.
    if (probe != 0 && probe != 2) return KZ_RC_NOT_READY;
  }
  if (const int32_t drive = removable(f->TargetFileType, f->TargetFile)) {
    const int32_t probe = SYS_file_chkfloppy(drive);
    if (probe == 2) return KZ_RC_WRITE_PROTECTED;
    if (probe != 0) return KZ_RC_MEDIUM;
  }
  return 1;
}

// ---- Enumeration ---------------------------------------------------------------------------------

int32_t KZ_FileList_FindClose(void) {
  // Can be called with nothing open, because each close depends on its flag or handle.
  if (store_search_open) IDM_idm_model_listc();
  if (os_search_open) IDM_idm_cmodel_listc();
  store_search_open = os_search_open = false;
  if (Save_findHandle != INVALID_HANDLE_VALUE) FindClose(Save_findHandle);
  Save_findHandle = INVALID_HANDLE_VALUE;
  find_opened = false;
  // The cursors are closed before the lists they read from are freed below.
  if (Save_UserListHandle) IDM_idm_memarray_close(&Save_UserListHandle);
  if (Save_GroupListHandle) IDM_idm_memarray_close(&Save_GroupListHandle);
  IDM_idm_idmmem_free(&Save_UserList);
  IDM_idm_idmmem_free(&Save_GroupList);
  Save_UserList = {};
  Save_GroupList = {};
  Save_Total = 0;
  Save_Chunk = {};
  // The templates carry user ids and passwords, so they are cleared with the search.
  std::memset(&Save_SourceFile, 0, sizeof Save_SourceFile);
  std::memset(&Save_TargetFile, 0, sizeof Save_TargetFile);
  Save_ConvertFile = {};
  return 1;
}

int32_t KZ_FileList_FindFirst_Dwg_FILE(int32_t type, const void* source) {
  if (Save_findHandle != INVALID_HANDLE_VALUE) FindClose(Save_findHandle);
  Save_findHandle = INVALID_HANDLE_VALUE;
  find_opened = false;
  // The disk is not touched yet, so this returns 1 even if no file matches. The first
  // KZ_FileList_FindNext_Dwg_FILE call finds that out and delivers 0 entries.
  Save_Total = 1;
  std::memcpy(&Save_SourceFile, source, size_t(size_of(type)));
  return 1;
}

int32_t KZ_FileList_FindNext_Dwg_FILE(int32_t* num, _kz_convert_file* out) {
  int32_t made = 0, rc = 1;
  WIN32_FIND_DATAA fd;
  while (made < *num) {
    if (!find_opened) {
      // Set before the call because FindFirstFileA itself returns the first match; FindNextFileA
      // is used from the second one on.
      find_opened = true;
      const _kz_file& s = Save_SourceFile.FILETypeData;
      char joined[2 * KZ_PATH_SIZE + 2], pattern[2 * KZ_PATH_SIZE + 2];
      std::snprintf(joined, sizeof joined, "%s\\%s", s.path, s.dwg);
      normalise(joined, pattern, sizeof pattern);
      Save_findHandle = FindFirstFileA(pattern, &fd);
      if (Save_findHandle == INVALID_HANDLE_VALUE) {
        // With the total at 0, KZ_FileList_FindNext closes the search. The end of the directory
        // below gets the same effect by counting the 1 down to 0.
        Save_Total = 0;
        break;
      }
    } else if (!FindNextFileA(Save_findHandle, &fd)) {
      --Save_Total;
      break;
    }
    // Directories that match the pattern take no room in the block; the loop just asks for the
    // next name.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if ((rc = make_match(&out[made], fd.cFileName)) != 1) {
      // The half-built entry is counted so that the caller's cleanup frees what it already owns.
      ++made;
      break;
    }
    ++made;
  }
  Save_Chunk.start_position += uint32_t(made);
  *num = made;
  return rc;
}

// Starts a group search (every group of the volume) or a user search
// (every user of the group) of vg; 1 or a status word (the search closed).
static int32_t find_first_list(const _kz_vg* vg, bool groups) {
  _idm_models req{};
  req.vol = uint8_t(IDM_idm_vvtbl_vvfind(vg->vol));
  vgk_batch_copy(req.group, vg->group, sizeof req.group);
  set_privilege(vg->userid, vg->userpaswd);
  _idm_modellist* list = groups ? &Save_GroupList : &Save_UserList;
  IDM_idm_idmmem_init(list, 1);
  const bool ok = groups ? IDM_idm_group_list(&req, 0, list) : IDM_idm_user_list(&req, 0, list);
  if (!ok) {
    // The error is read before the search is closed, so that calls made while closing cannot
    // replace it.
    const int32_t rc = map_search_error();
    KZ_FileList_FindClose();
    return rc;
  }
  (groups ? Save_GroupListHandle : Save_UserListHandle) = IDM_idm_memarray_open(list);
  Save_Total = 1;
  // The whole descriptor is kept, login included, because KZ_FileList_FindNext_User_VG starts one
  // drawing search per user from it.
  std::memcpy(&Save_SourceFile, vg, sizeof(_kz_vg));
  return 1;
}

static int32_t KZ_FileList_FindFirst_Group_VG(const _kz_vg* vg) { return find_first_list(vg, true); }

static int32_t KZ_FileList_FindFirst_User_VG(const _kz_vg* vg) { return find_first_list(vg, false); }

// Starts an operating-system-file search of os; 1 or a status word.
static int32_t KZ_FileList_FindFirst_Dwg_OSFILE(const _kz_os* os) {
  _idm_privelege priv{};
  // Only checks that the system has a login, and has one obtained if not; the copy is wiped
  // without being used.
  if (!IDM_idm_system_getprivilege(&priv)) {
    int32_t m1 = 0, m2 = 0;
    KZ_Parm_getparm_id_os(KZ_P_ID, &m1, &m2);
  }
  std::memset(&priv, 0, sizeof priv);
  if (std::strlen(os->dwg) > 40) return KZ_RC_NAME_LENGTH;
  _idm_models_clear_file req{};
  req.vol = uint8_t(IDM_idm_vvtbl_vvfind_cf(os->host));
  vgk_batch_copy(req.path, os->path, sizeof req.path);
  vgk_batch_copy(req.modelname, os->dwg, sizeof req.modelname);
  _idm_search search{};
  search.type = 1;
  vgk_batch_copy(search.model_name, os->dwg, sizeof search.model_name);
  int32_t count = 0;
  if (!IDM_idm_cmodel_listm(&req, &search, &count) || count <= 0) return KZ_RC_NOT_FOUND;
  os_search_open = true;
  Save_Chunk = {};
  Save_Total = count;
  std::memcpy(&Save_SourceFile, os, sizeof(_kz_os));
  return 1;
}

int32_t KZ_FileList_FindFirst(_kz_convert_file* f, int32_t* wild) {
  if (!f) return KZ_RC_NOT_FOUND;
  // Only one search can be open. Closing also clears the templates, so they must be filled after
  // this point, as is done below on success.
  KZ_FileList_FindClose();
  *wild = 1;
  int32_t rc;
  if (f->SourceFileType == KZ_TYPE_VG) {
    const auto* vg = static_cast<const _kz_vg*>(f->SourceFile);
    // For group and user only a leading "*" counts as a wildcard, while the drawing name may hold
    // "*" or "?" at any place.
    if (vg->group[0] == '*' || vg->user[0] == '*' || has_wildcard(vg->dwg)) {
      // Group and user searches need the data manager's group and user lists.
      if (vg->group[0] == '*' || vg->user[0] == '*') {
        // A group wildcard takes precedence: the users of every group are then listed, whatever
        // the user field says.
        rc = vg->group[0] == '*' ? KZ_FileList_FindFirst_Group_VG(vg) : KZ_FileList_FindFirst_User_VG(vg);
        if (rc != 1) return rc;
      } else {
        rc = KZ_FileList_FindFirst_Dwg_VG(vg);
        if (rc == 1) std::memcpy(&Save_SourceFile, vg, sizeof(_kz_vg));
      }
    } else {
      *wild = 0;
      return 1;
    }
  } else if (f->SourceFileType == KZ_TYPE_OS) {
    const auto* os = static_cast<const _kz_os*>(f->SourceFile);
    // Without a wildcard nothing is opened; the caller sees *wild at 0 and builds a single entry
    // from the request.
    if (!has_wildcard(os->dwg)) {
      *wild = 0;
      return 1;
    }
    rc = KZ_FileList_FindFirst_Dwg_OSFILE(os);
    if (rc != 1) return rc;
  } else {
    if (!has_wildcard(dwg_of(f->SourceFileType, f->SourceFile))) {
      *wild = 0;
      return 1;
    }
    rc = KZ_FileList_FindFirst_Dwg_FILE(f->SourceFileType, f->SourceFile);
  }
  if (rc == 1) {
    Save_ConvertFile.SourceFileType = f->SourceFileType;
    Save_ConvertFile.SourceFile = &Save_SourceFile;
    Save_ConvertFile.TargetFileType = f->TargetFileType;
    Save_ConvertFile.TargetFile = &Save_TargetFile;
    // make_match needs the target template for each match. It is filled only when the search has
    // started, so a failed start leaves it cleared.
    std::memcpy(&Save_TargetFile, f->TargetFile, size_t(size_of(f->TargetFileType)));
  }
  return rc;
}

// Group and user steps: each user (of each group) becomes a drawing search
// for every drawing of that user. One loop serves both: when a group search
// is open, the end of a group's users moves on to the next group.
static int32_t KZ_FileList_FindNext_User_VG(int32_t* num, _kz_convert_file* out) {
  int32_t made = 0, rc = 1;
  while (made < *num) {
    // Fills the block across users. With room for 100, a user with 60 drawings and a next one with
    // 70 give 60 and 40 entries; the second search stays open, and the next call resumes it with
    // the remaining 30.
    if (store_search_open && int32_t(Save_Chunk.start_position) < Save_Total) {
      int32_t n = *num - made;
      rc = KZ_FileList_FindNext_Dwg_VG(&n, out + made);
      made += n;
      // An error or an empty chunk closes this user's search, and without an error the loop goes
      // on to the next user.
      if (rc != 1 || n == 0) {
        IDM_idm_model_listc();
        store_search_open = false;
      }
      if (rc != 1) break;
      continue;
    }
    if (store_search_open) {
      IDM_idm_model_listc();
      store_search_open = false;
    }
    const _idm_models* user = Save_UserListHandle ? IDM_idm_memarray_readsp(Save_UserListHandle) : nullptr;
    // The users of this group are done. In a plain user search there is no group handle, so the
    // loop ends here.
    if (!user) {
      if (Save_UserListHandle) IDM_idm_memarray_close(&Save_UserListHandle);
      IDM_idm_idmmem_free(&Save_UserList);
      const _idm_models* group = Save_GroupListHandle ? IDM_idm_memarray_readsp(Save_GroupListHandle) : nullptr;
      if (!group) break;  // every group (or the one group) done
      _kz_vg& s = Save_SourceFile.VGTypeData;
      _idm_models req{};
      req.vol = uint8_t(IDM_idm_vvtbl_vvfind(s.vol));
      vgk_batch_copy(req.group, group->modelname, sizeof req.group);
      IDM_idm_idmmem_init(&Save_UserList, 1);
      // If the list cannot be read the handle stays null, and the next pass moves on to the
      // following group.
      if (IDM_idm_user_list(&req, 0, &Save_UserList)) Save_UserListHandle = IDM_idm_memarray_open(&Save_UserList);
      vgk_batch_copy(s.group, group->modelname, sizeof s.group);
      continue;
    }
    _kz_vg& s = Save_SourceFile.VGTypeData;
    // The template is rewritten for each user, so the search and the entries made from it carry
    // the right owner.
    vgk_batch_copy(s.user, user->modelname, sizeof s.user);
    std::strcpy(s.dwg, "*");
    const int32_t total = Save_Total;
    // A user without drawings, or one whose search is refused, is skipped: store_search_open stays
    // false and the next pass reads another user.
    if (KZ_FileList_FindFirst_Dwg_VG(&s) != 1) Save_Total = total;
  }
  *num = made;
  if (!Save_UserListHandle && !Save_GroupListHandle) Save_Total = 0;
  return rc;
}

int32_t KZ_FileList_FindNext(int32_t* num, _kz_convert_file* out) {
  // Lets KZ_FileList_GetData call this at the start of every block without knowing whether a
  // search is open.
  if (Save_Total <= 0) {
    *num = 0;
    return 1;
  }
  int32_t rc;
  const int32_t type = Save_ConvertFile.SourceFileType;
  // An open group or user list decides the route, since those searches also have the type
  // KZ_TYPE_VG.
  if (type == KZ_TYPE_VG && (Save_GroupListHandle || Save_UserListHandle))
    rc = KZ_FileList_FindNext_User_VG(num, out);
  else if (type == KZ_TYPE_VG || type == KZ_TYPE_OS) {
    rc = type == KZ_TYPE_OS ? KZ_FileList_FindNext_Dwg_OSFILE(num, out) : KZ_FileList_FindNext_Dwg_VG(num, out);
    // A single search that delivered all its matches is done.
    if (int32_t(Save_Chunk.start_position) >= Save_Total) Save_Chunk.last_position = uint32_t(Save_Total) + 1;
  } else
    rc = KZ_FileList_FindNext_Dwg_FILE(num, out);
  // After 100 of 250 matches last_position is 100 and the search stays open; after the last 50 it
  // is 251 and the search is closed. File searches end through a total of 0, and an error ends any
  // kind.
  if (int32_t(Save_Chunk.last_position) > Save_Total || rc != 1 || Save_Total <= 0) KZ_FileList_FindClose();
  return rc;
}

// ---- Names ------------------------------------------------------------------------------------------

int32_t KZ_FileList_GetVGFillDwgName(_kz_vg VGData, char* fillname) {
  // Commas only separate fields and are not counted, so "AB,CD" has length 4. Above 20 the name is
  // returned unfilled, and fillname must therefore have room for KZ_PATH_SIZE bytes.
  size_t len = 0;
  for (const char* p = VGData.dwg; *p; ++p) len += *p != ',';
  if (len > 20) {
    vgk_batch_copy(fillname, VGData.dwg, KZ_PATH_SIZE);
    // VGData is passed by value, so this is a separate copy of the password and is wiped on both
    // ways out.
    std::memset(&VGData, 0, sizeof VGData);
    return KZ_RC_NAME_LENGTH;
  }
  set_privilege(VGData.userid, VGData.userpaswd);
  // The field layout is asked for by volume and group: byte 0 is the volume number and the group
  // begins at byte 1. It must be set before IDM_idm_system_getpnfields reads the layout.
  char request[8] = {};
  request[0] = char(IDM_idm_vvtbl_vvfind(VGData.vol));
  vgk_batch_copy(request + 1, VGData.group, 5);
  IDM_idm_system_setpnfield(request);
  _idm_pn_fields fields[IDM_PN_FIELDS_MAX] = {};
  IDM_idm_system_getpnfields(fields);
  // Room for the 20 characters allowed above and the terminator.
  char filled[21] = "";
  IDM_idm1_idmstr_filldwgname(VGData.dwg, fields, filled);
  IDM_idm1_idmstr_strupr(filled);
  vgk_batch_copy(fillname, filled, 21);
  std::memset(&VGData, 0, sizeof VGData);
  return 1;
}

int32_t KZ_FileList_ModSourceDwgName(_kz_convert_file* f) {
  if (f->SourceFileType != KZ_TYPE_VG || !f->SourceFile) return 1;
  auto* vg = static_cast<_kz_vg*>(f->SourceFile);
  char filled[KZ_PATH_SIZE] = "";
  // A name that is too long to be filled stays as it was, and the entry is not marked as failed.
  if (KZ_FileList_GetVGFillDwgName(*vg, filled) == 1) vgk_batch_copy(vg->dwg, filled, sizeof vg->dwg);
  return 1;
}

int32_t KZ_FileList_SetTargetDwgName(_kz_convert_file* f) {
  // The return value is 1 in every case; a refused name shows only in the entry's rcode.
  if (!f->SourceFile || !f->TargetFile) return 1;
  char source[KZ_PATH_SIZE];
  vgk_batch_copy(source, dwg_of(f->SourceFileType, f->SourceFile), sizeof source);
  if (f->SourceFileType == KZ_TYPE_VG) {
    IDM_idm1_strblnks_Strip_BlanksB(source);
  } else if (char* dot = std::strrchr(source, '.')) {
    *dot = '\0';
  }
  char changed[KZ_PATH_SIZE] = "";
  bool is_changed = false;
  if (const char* name = vgk_batch_slot(KZ_P_NAME, 1)) {
    vgk_batch_copy(changed, name, sizeof changed);
    // For a store target the given name is laid out in the fields of the target's own volume and
    // group, so a copy of the target descriptor is used.
    if (f->TargetFileType == KZ_TYPE_VG) {
      _kz_vg vg = *static_cast<_kz_vg*>(f->TargetFile);
      vgk_batch_copy(vg.dwg, name, sizeof vg.dwg);
      KZ_FileList_GetVGFillDwgName(vg, changed);
      std::memset(&vg, 0, sizeof vg);
    }
    IDM_idm1_strblnks_Strip_BlanksB(changed);
    is_changed = std::strcmp(changed, source) != 0;
  } else if (const char* rpa = vgk_batch_slot(KZ_P_RPA, 1); rpa && rpa[0]) {
    // Characters that may not stand in a Windows file name are replaced by the first character of
    // the parameter: with "_", and "*" refused by the check, "A*B" becomes "A_B".
    vgk_batch_copy(changed, source, sizeof changed);
    for (char* p = changed; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (SYS_code_sjischk(c) && p[1]) {
        ++p;
        continue;
      }
      const char probe[2] = {char(c), '\0'};
      // Each character is tested alone. Lower-case letters, blanks, control characters and codes
      // above 126 are not tested and stay as they are.
      if (c > ' ' && c <= 126 && !(c >= 'a' && c <= 'z') && CFU_osut_ckname(OSUT_TYPE_WINDOWS, probe) != 0)
        *p = rpa[0];
    }
    // The replaced name counts only if it passes the check as a whole and differs from the source;
    // otherwise the source name is used.
    is_changed = CFU_osut_ckname(OSUT_TYPE_WINDOWS, changed) == 0 && std::strcmp(changed, source) != 0;
  }
  char* target = dwg_of(f->TargetFileType, f->TargetFile);
  // Set before the next check, so the flag is raised even when the target already has a name.
  if (is_changed) *change_flag_of(f->TargetFileType, f->TargetFile) = 1;
  // A target name that the request already carries is kept.
  if (target[0]) return 1;
  const char* name = is_changed ? changed : source;
  // A name of KZ_PATH_SIZE - 2 characters still passes. A longer one leaves the target name empty
  // and puts the status in the entry.
  if (std::strlen(name) >= KZ_PATH_SIZE - 1) {
    f->rcode = KZ_RC_NAME_LENGTH;
    return 1;
  }
  // Store names are not file names and may hold these characters. A store drawing "A/B" going to a
  // file is refused here, and its target name stays empty.
  if (f->TargetFileType != KZ_TYPE_VG && unsafe_name(name)) {
    f->rcode = KZ_RC_BAD_NAME;
    return 1;
  }
  vgk_batch_copy(target, name, KZ_PATH_SIZE);
  return 1;
}
