// Private declarations of the local drawing-store server PkLIO: the object
// base of the five classes, the conversions of BSTRs and SAFEARRAYs, and the
// shared routines of the store layout, drawing names, directory scanning,
// the drawing handle table and the shared-buffer table.
//
// Invariants:
//  1. Every COM method returns S_OK and reports its outcome as a 16-bit
//     store status (vgsvstat.h) through its last argument.
//  2. Texts from the client are converted to ANSI with pk_text; a null BSTR
//     or a failed conversion is status 56.
//  3. A byte array passed in is accepted only when it is a one-dimensional
//     array of one-byte elements holding at least the bytes the call names
//     (pk_in_bytes); out arrays are made with pk_new_bytes.
//  4. Process-wide tables (drawing handles, shared buffers, scans) belong to
//     the loaded module, not to an object, and assume one caller at a time.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "com/combase.h"
#include "com/oleauto.h"
#include "drmconv.h"
#include "pkitf.h"
#include "srvfile.h"
#include "vgsvstat.h"

// ---- Module counters and object base ----------------------------------------
extern std::atomic<int32_t> g_pk_objects;  // live objects of the five classes
extern std::atomic<int32_t> g_pk_locks;    // IClassFactory::LockServer count
bool pk_dwg_handles_open();                // a drawing handle is still open

// The reference-counted object base with aggregation. A class derives from
// its interface and from PkObject; its IUnknown part delegates to outer_.
class PkObject {
 public:
  explicit PkObject(IUnknown* outer);
  virtual ~PkObject();
  virtual HRESULT Init() { return S_OK; }
  // Runs when the count reaches zero, before deletion.
  virtual void FinalRelease() { refs_ = 1; }
  virtual HRESULT NdQueryInterface(REFIID riid, void** ppv) = 0;
  IUnknown* nd() { return &nd_; }
  IUnknown* outer() { return outer_; }

 protected:
  struct NonDelegating final : IUnknown {
    explicit NonDelegating(PkObject* s) : self(s) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    PkObject* self;
  };
  std::atomic<int32_t> refs_{1};
  NonDelegating nd_;
  IUnknown* outer_;
  friend struct NonDelegating;
};

#define PK_DELEGATING_UNKNOWN                                                                                \
  HRESULT QueryInterface(REFIID r, void** p) override { return outer_->QueryInterface(r, p); }              \
  ULONG AddRef() override { return outer_->AddRef(); }                                                      \
  ULONG Release() override { return outer_->Release(); }

// Creation functions of the class table (outer may be null).
HRESULT pk_create_gfl(IUnknown* outer, PkObject** out);
HRESULT pk_create_dwgc(IUnknown* outer, PkObject** out);
HRESULT pk_create_aplc(IUnknown* outer, PkObject** out);
HRESULT pk_create_parc(IUnknown* outer, PkObject** out);
HRESULT pk_create_dwgm(IUnknown* outer, PkObject** out);

// Aggregation of an inner object (PkGfl aggregates PkDwgC, PkDwgC
// aggregates PkAplC): creates the inner object with this object's outer
// unknown, caches its IPkAplC and releases the outer unknown once.
HRESULT pk_aggregate(IUnknown* outer, REFCLSID inner_clsid, IUnknown** inner, IPkAplC** aplc);
// FinalRelease of an aggregating object.
void pk_release_aggregate(IUnknown* outer, IUnknown** inner, IPkAplC** aplc);

// ---- Conversions ---------------------------------------------------------------
// BSTR -> ANSI text; false for a null BSTR or a failed conversion.
bool pk_text(BSTR in, std::string* out);
// ANSI text (len bytes, -1: up to its zero byte) -> new BSTR (null on no memory).
BSTR pk_bstr(const char* text, int len = -1);
// The array of a VARIANT that carries one (VT_ARRAY, directly or VT_BYREF).
SAFEARRAY* pk_array_of(const VARIANT& v);
// The type test of the original interfaces: VT_ARRAY and any of the bits 0x11.
bool pk_is_byte_variant(const VARIANT& v);
// A one-dimensional array of one-byte elements holding at least `need` bytes;
// its data through *data. False otherwise.
bool pk_in_bytes(const VARIANT& v, int32_t need, const uint8_t** data);
// A new VT_ARRAY|VT_UI1 array of n zeroed bytes stored into *out (which is
// initialised first); its data through *data. False on no memory.
bool pk_new_bytes(VARIANT* out, int32_t n, uint8_t** data);
// A six-element VT_ARRAY|VT_I2 array into *out.
bool pk_new_shorts(VARIANT* out, const int16_t* values, int32_t n);

// ---- Store layout and name rules ----------------------------------------------
int32_t S_loc_path_vol(const char* vol, char* out);
int32_t S_loc_path_root(const char* vol, char* out);
int32_t S_loc_path_group(const char* vol, const char* group, char* out);
int32_t S_loc_path_user(const char* vol, const char* group, const char* user, char* out);
void S_loc_install_word(char* out);
void S_loc_drive_name(const char* text, char* out4);
int16_t S_loc_chk_parentdir(const char* path);
int16_t S_loc_chk_groupfile(const char* path);
int16_t S_loc_chk_userfile(const char* path);
int16_t S_loc_get_fmode(const char* path, int32_t* owner, int32_t* group, int32_t* mode);
int16_t S_loc_set_fmode(const char* path, int32_t owner, int32_t group, int32_t mode);
// Attribute word: 1 read-only, 2 hidden, 4 system, 16 directory, 32 archive, 64 compressed.
int16_t S_loc_get_fattr(const char* path, int32_t* attr);
int16_t S_loc_set_fattr(const char* path, int32_t attr);
int16_t S_loc_set_compress(const char* path, int32_t on_off);
void S_loc_set_errmode(int32_t mode);

// The file-service status of the last failure, 2 reported as 3.
int16_t pk_dir_status();
// Read access to a directory: 0, or its status with 2 reported as 3.
int16_t pk_chk_dir_read(const char* dir);
// dir joined with name (Shift-JIS aware), into a std::string; "" (which no
// file call takes) when the store cannot hold the path: a folder longer than
// it holds (S_utl_str_makefpath), never cut to another.
std::string pk_join(const std::string& dir, const std::string& name);

// ---- Drawing names and list entries ------------------------------------------
int16_t S_lst_chkdwgname(const char* name);
int16_t S_loc_chk_hidden(const char* path);
int16_t S_lst_normwild(char* wild);
int16_t S_lst_normwild5(char* wild);
int16_t S_lst_attrtext(const char* path, char* text32);
void S_lst_attrpattern(const char* request, char* pattern32);
int32_t S_lst_permbits(int32_t two_bits);
void S_lst_makeent(int16_t type, const TAG_CLU_DRMCM* rec, const char* fname, uint8_t* entry92);
void S_lst_makeent5(int16_t type, const TAG_CLU_DRMCM* rec, const char* fname, const char* attrtext,
                    uint8_t* entry57);
void S_lst_entname(const uint8_t* entry, char* name);
void S_lst_ent5rec(const uint8_t* entry57, char* name, char* attrtext32);

// ---- List records (lstrec.cpp) ---------------------------------------------------
constexpr int32_t PK_LST2REC_SIZE = 220;
constexpr int32_t PK_LST4REC_SIZE = 240;
constexpr int32_t PK_LST5REC_SIZE = 256;
// Copy the detail fields of a header record into a list record of level 2,
// 4 or 5 (title 1: the title is wanted); bytes they do not write stay.
void S_lst_v2detail(uint8_t* rec, int16_t level, int16_t title, const uint8_t* v2header);
void S_lst_v3detail(uint8_t* rec, int16_t level, int16_t title, const uint8_t* v3header);
// Blanks the detail part of a level-4 or level-5 record, with its zero and
// all-bits-set words.
void pk_lst_prepare_detail(int16_t level, uint8_t* rec);
// Fills the detail part of a level-4 or level-5 record from the file; the
// attribute text (31 characters) is made from the file when null.
void S_lst_filldetail(int16_t level, const char* dir, const char* fname, const char* attrtext, uint8_t* rec);

// ---- Drawing lists (dwglist.cpp): the work of the IPkDwgC list methods ------------
// Each returns the method's status; texts are already converted.
int16_t pk_list_fchk(const std::string& dir, const std::string& wild, int32_t verbits);
int16_t pk_list_dwgcnt(const std::string& dir, const std::string& wild, int32_t verbits, int64_t* count);
// The out lines and count are set on success and on "no drawing" (0, 0, 0).
int16_t pk_list_list2(const std::string& dir, const std::string& wild, int32_t option1, int32_t option2,
                      int32_t verbits, int32_t keynum, const VARIANT (&keys)[4], uint32_t first, uint32_t last,
                      uint32_t* out_first, uint32_t* out_last, uint32_t* out_count, VARIANT* records);
struct PkListSearch {
  int version;  // 4 or 5
  std::string dir;
  int32_t srchSb, dwgTyp, dwgAtt1, dwgAtt2, cmpTyp, apTyp;
  VARIANT dates[4];  // lUpdAf, lUpdBf, lCrtAf, lCrtBf
  std::string wild, text, updUid, crtUid;
  VARIANT impData;  // version 5
  std::string fileAttr;
  int32_t keynum;
  VARIANT keys[4];  // kinds, directions, begin and end positions
};
// A search into a new list work file; its path and record count.
int16_t pk_list_search(const PkListSearch& search, std::string* path, int32_t* count);
// A fetch of req records from record start of a version-4 or -5 work file.
int16_t pk_list_fetch(int version, int32_t detail, int32_t start, int32_t req, const std::string& path,
                      const std::string& dir, int32_t* count, VARIANT* records);
void S_lst_yday2mday(int16_t year, int16_t yday, int16_t* month, int16_t* day);
void S_lst_linerange(uint32_t first, uint32_t last, uint32_t n, uint32_t* out_first, uint32_t* out_last,
                     uint32_t* out_count, int* end_reached);

// ---- Directory scanning and list sorting ---------------------------------------
struct TAG_LSTSRTKEY {
  int16_t nDir;   // 1 ascending, -1 descending
  int16_t nPos;   // byte offset of the key
  int16_t nLen;   // key length
  int16_t nKind;  // 1 number, 2 text, other bytes
};
int16_t S_dir_scanopen(const char* dir, int16_t* index);
int16_t S_dir_scanname(int16_t index, int16_t maxlen, char* name);
int16_t S_dir_scannameattr(int16_t index, int16_t maxlen, char* name, int32_t* attrsum);
int16_t S_dir_scanclose(int16_t index);
int16_t S_dir_loadnames(const char* dir, int32_t* count, int16_t* index);
int16_t S_dir_loadnames_attr(const char* dir, int32_t mask, int32_t* count, int16_t* index);
int32_t S_dir_attrexclude(int32_t attr, int32_t mask);
int16_t S_dir_nextname(int16_t index, int16_t maxlen, char* name);
int16_t S_dir_freenames(int16_t index);
int16_t S_lst_sort(const void* src, void* dst, int32_t total, int32_t recsize, int16_t nkeys, const TAG_LSTSRTKEY* keys);
void S_lst_shellsort(const uint8_t** recs, int16_t nkeys, const TAG_LSTSRTKEY* keys, int32_t n);
int32_t S_lst_cmptext(const char* a, const char* b);
int16_t S_lst_sortopt(void);
// Forgets the kept sort option (tests).
void pk_sortopt_reset(void);

// ---- Shared buffers --------------------------------------------------------------
// Local host identity (host name, at most 15 characters; first IPv4 address
// with the first octet in the lowest byte, 0 when unknown), obtained once.
void pk_local_host(char* name16, uint32_t* addr);

// ---- Drawing lock files ------------------------------------------------------------
// Trace lines "[C48-..." of the drawing lock on standard output (off by
// default; on when the environment variable VGSV_LOCKTRACE is "1").
bool pk_lock_trace_on(void);
// Makes every byte-range lock that guards a drawing lock file fail with the
// error err, as on a mount without such locks; 0: the file system answers
// (tests).
void pk_lockfile_refuse_locks(int err);
// Calls hook once a take that replaces a short lock file has written its new
// record and the store's mark past it, before it cuts the mark off and
// renames the record into place; null: none (tests).
void pk_lockfile_on_record_written(void (*hook)(void));
// Makes every cut of a new record's mark fail with the error err, as a
// failing disk would; 0: the file system answers (tests).
void pk_lockfile_refuse_cut(int err);
