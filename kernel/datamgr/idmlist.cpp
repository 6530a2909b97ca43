// Drawing lists of the data manager: the drawings of a store group and
// user (IDM_idm_model_list*) and the drawing files of a directory
// (IDM_idm_cmodel_list*). A start call runs the search and keeps its result
// pending, chunk calls append ranges of it to the caller's record list, an
// end call frees it. Remote-connection volumes (host types 8 and 16) fetch
// their whole list at start into a record list of kind 2.
//
// State: one pending list per family (file-local, all 0 at load), and the
// chunk mode of each family (0 sequential, otherwise random).
// Invariants:
//  1. A start call ends the pending list of its family first.
//  2. A chunk grows the caller's list by the records its window can
//     deliver before fetching (not by the whole pending count, which would
//     make every chunk of a long list as large as the list), and never
//     writes past what it grew.
//  3. Entries are fetched in windows of at most 300.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "idm_int.h"
#include "idmfail.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idminfo.h"
#include "idmlist.h"
#include "idmrec.h"
#include "idmsys.h"
#include "idmutil.h"
#include "storeclient.h"
#include "vvtbl.h"

namespace {

// Also sizes the fetch buffers: 300 entries of 256 bytes make 76800 bytes. The counts that come
// back are clamped to the window before entries are read.
constexpr int32_t kWindow = 300;
constexpr int32_t kEntrySize = 256;        // entries of a store or directory search
constexpr int32_t kRcEntrySize = 180;      // entries of a remote-connection list
// Bounds the positions asked of a remote-connection list; the fetch loop stops once its next start
// would lie beyond it.
constexpr int32_t kRcLastPosition = 32760;
constexpr int32_t kDebugList = 2;          // debug switch of the remote-connection traces

// Carries a search from the start call to the chunk and end calls. mFrame decides which resource
// is held: RC_Modellist when 1, the store's List_Handle when 0.
struct StoreList {
  int32_t mFrame = 0;           // 1: the pending list is a remote-connection volume's
  int32_t List_Check_Flag = 0;  // 1 while a list is pending
  // Zero stands both for no pending list and for an empty one; chunk calls answer IDM_DWG_NO_EXIST
  // for either.
  int32_t List_Count = 0;
  int32_t List_Handle = 0;
  int32_t Get_Modeltext = 0;
  _idm_modellist RC_Modellist{};
  // Not reset when a list ends, so a mode set once applies to later lists as well.
  int32_t Hole_List_Mode = 0;
};
// The same role for directory searches, where what is held is always a client handle.
struct FileList {
  int32_t cModel_Check = 0;
  int32_t cModel_Count = 0;
  int32_t cModel_Handle = 0;
  int32_t cModel_Modeltext = 0;
  int32_t Hole_List_Mode = 0;
};
StoreList g_store;
FileList g_file;

bool debug_on(int32_t sw) { return (IDM_idm_idmerr_query_debug() & sw) != 0; }

// The chunk window [first, end) over a pending count.
// Positions beyond the pending count come out as count + 1 (past the end).
void window_of(const _idm_chunk* c, int32_t mode, int32_t pending, int32_t* first, int32_t* end) {
  // In sequential mode last_position is the count already delivered; in random mode start_position
  // counts from 1. With 1000 pending, last_position 300 or start_position 301, and 50 requested,
  // the window is [300, 350). A request of 0 means up to the end. The sums are 64-bit so they
  // cannot wrap, and a start_position of 0 gives first = -1, which the callers must reject.
  const int64_t f = mode == 0 ? int64_t(c->last_position) : int64_t(c->start_position) - 1;
  const int64_t e = f + c->num_requested;
  *first = int32_t(std::min<int64_t>(f, int64_t(pending) + 1));
  *end = (c->num_requested == 0 || e > pending) ? pending : int32_t(e);
}

// Grows the caller's list to its used count plus `pending` records.
bool grow(_idm_modellist* list, int32_t pending) {
  // Added in 64 bits so that the test against UINT32_MAX can see an overflow. A negative count
  // asks for nothing more, and a list with enough room is left as it is.
  const uint64_t want = uint64_t(list->num_used) + uint64_t(std::max(pending, 0));
  if (want <= list->num_allocated) return true;
  if (want > UINT32_MAX || !IDM_idm_idmmem_reallocate(list, uint32_t(want))) {
    IDM_idm_idmerr_really_set_error(IDM_MEMORY_ALLOCATE_ERROR);
    return false;
  }
  return true;
}

// The next record of the list (its used count grows by one), zeroed.
void* append(_idm_modellist* list) {
  // The record size follows the list type, and there is no bounds test: the caller must have made
  // room with grow and must keep num_used below num_allocated.
  const int32_t size = IDM_idm_idmmem_recsize(list->list_type);
  char* rec = static_cast<char*>(list->modellist) + size_t(size) * list->num_used;
  std::memset(rec, 0, size_t(size));
  ++list->num_used;
  return rec;
}

// File-type digit told to the store for a volume: its index kind.
void file_type_of(int32_t vol, char* ftype) {
  // A kind outside 0 to 9 is sent as 0, which keeps the text to one digit.
  const int32_t kind = IDM_idm_vvtbl_vvtype(vol, 4);
  ftype[0] = char('0' + (kind >= 0 && kind <= 9 ? kind : 0));
  ftype[1] = '\0';
}

// A missing group or user is reported as no drawings, so callers have one code to test for an
// empty result.
int32_t no_more(int32_t code) { return code == IDM_GRPUSR_NO_EXIST ? int32_t(IDM_DWG_NO_EXIST) : code; }

// A text padded with blanks to n characters.
void padded(const char* text, size_t n, char* out) {
  // out needs n + 1 bytes. "AB" padded to 4 becomes "AB" and two blanks, a longer text is cut, and
  // a null text gives blanks only.
  std::memset(out, ' ', n);
  out[n] = '\0';
  if (text) std::memcpy(out, text, std::min(n, strnlen(text, n)));
}

// The place comes from the request, not from the fetched entry. Whole fields are copied, so the
// last byte of group and user is then forced to zero in case the request filled them.
void put_place(_idm_modelx* r, const _idm_models* req) {
  r->vol = req->vol;
  std::memcpy(r->group, req->group, sizeof r->group);
  std::memcpy(r->user, req->user, sizeof r->user);
  r->group[sizeof r->group - 1] = r->user[sizeof r->user - 1] = '\0';
}

// dwgtype and read_flag of a remote-connection entry's second attribute
// character.
void rc_kind(char c, int32_t* dwgtype, int32_t* read_flag) {
  static const struct {
    char c;
    int32_t type, flag;
  } kKinds[] = {{'I', 16384, 20}, {'A', 4096, 21}, {'P', 2048, 22}, {'M', 1024, 23}, {'1', 8192, 1},
                {'3', 8192, 3},   {'4', 8192, 4},  {'5', 8192, 6},  {'6', 8192, 2}};
  *dwgtype = 8192;
  *read_flag = 0;
  // A character without a row keeps the defaults set above, type 8192 and flag 0. The digits are
  // not the flags themselves: '5' gives 6 and '6' gives 2.
  for (const auto& k : kKinds)
    if (k.c == c) {
      *dwgtype = k.type;
      *read_flag = k.flag;
    }
}

// The store pattern of a search's name pattern (group fields separated by
// commas in the caller's text).
bool store_pattern(const _idm_search* s, const _idm_pn_fields* fields, char* out) {
  // model_name may fill its field with no terminator, so it is copied into a zeroed buffer one
  // byte longer before it is read as a string.
  char wc[sizeof s->model_name + 1] = {};
  std::memcpy(wc, s->model_name, sizeof s->model_name);
  return IDM_idm1_idmstr_wildtostr(wc, fields, out) != 0;
}

}  // namespace

// ---- remote-connection volumes --------------------------------------------------------------------

int32_t IDM_idm_model_rclist(const _idm_models* Request, const _idm_search* Search, _idm_modellist* RC_List) {
  if (debug_on(kDebugList)) std::printf("Start to get RC Drawing list.\n");
  IDM_idm_idmerr_clear();
  const int32_t vol = Request->vol;
  // The logon state and the three names are tested before connecting, so these failures can return
  // directly with nothing to release. The caller must pass an initialised list of kind
  // IDM_TYPE_MODELX, since records are filled as that type.
  if (IDM_idm_vvtbl_vvtype(vol, 5) != 1) return idm_fail(IDM_RC_NOT_LOGON);
  const char* uid = IDM_idm_vvtbl_vvname(vol, 3);
  const char* psw = IDM_idm_vvtbl_vvname(vol, 4);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!uid) return idm_fail(IDM_INVALID_USER_ID);
  if (!psw) return idm_fail(IDM_INVALID_PASSWORD);
  if (!host) return idm_fail(IDM_VOL_NO_EXIST);
  int32_t ignored = 0;
  (void)IDM_idm_rcsocket_connect(vol, &ignored);
  // Failures after the connect go through here so that the connection is released. The code is
  // recorded last, after the disconnect, so it is the one the caller finds.
  auto give_up = [&](int32_t code) {
    (void)IDM_idm_rcsocket_disconnect(vol, &ignored);
    return idm_fail(code);
  };

  // The calls below get group and user at full width, 4 and 6 characters, padded with blanks; each
  // buffer has one more byte for the terminator.
  char group[5], user[7];
  padded(Request->group, 4, group);
  padded(Request->user, 6, user);
  if (debug_on(kDebugList)) std::printf("RC Group <%s>  User <%s>", group, user);
  int32_t rc = C_rpr_fnusr(host, " ", uid, psw, group, user);
  if (rc != 0) return give_up(IDM_idm1_rcode_rpr_to_idm(rc));
  int32_t lengths[IDM_PN_FIELDS_MAX] = {};
  char names[IDM_PN_FIELDS_MAX * 2] = {};
  rc = C_rpr_ckgrp(host, " ", uid, psw, group, lengths, names);
  // Unlike the user check above, only a negative answer is a failure here.
  if (rc < 0) return give_up(IDM_idm1_rcode_rpr_to_idm(rc));
  _idm_pn_fields fields[IDM_PN_FIELDS_MAX] = {};
  // names packs two characters per field, so field 3 takes positions 6 and 7, with its length in
  // lengths[3].
  for (int i = 0; i < IDM_PN_FIELDS_MAX; ++i) {
    fields[i].field[0] = names[2 * i];
    fields[i].field[1] = names[2 * i + 1];
    fields[i].field_length = lengths[i];
  }

  char pattern[64];
  if (Search->type & 1) {
    if (!store_pattern(Search, fields, pattern)) return give_up(IDM_INVALID_ARG);
    // Replaced one for one, so the pattern keeps its length and each separator position holds a
    // '?'.
    std::replace(pattern, pattern + std::strlen(pattern), ',', '?');
  } else {
    // Without a name pattern, twenty '?' are sent, one for each character of the name that an
    // entry carries.
    std::memset(pattern, '?', 20);
    pattern[20] = '\0';
  }
  // Order 0 is passed on as 0, and other orders are shifted by 100: order 2 becomes 102.
  const int32_t sort = Search->order != 0 ? Search->order + 100 : 0;
  std::vector<char> buf(size_t(kWindow) * kRcEntrySize);
  for (uint32_t start = 1;;) {
    if (IDM_idm_system_check_interrupt() != 0) return give_up(IDM_INTERRUPT);
    // Windows run 1 to 300, 301 to 600 and so on. At start 32701 a full window would pass the
    // limit, so stop becomes 32759 and the last request covers 59 positions.
    uint32_t stop = start + kWindow > kRcLastPosition ? kRcLastPosition - 1 : start + kWindow - 1;
    int32_t count = 0;
    rc = C_dwg_list(host, " ", group, user, pattern, sort, Search->get_modeltext, &start, &stop, &count, buf.data());
    // Status 40 is not a failure: its entries are still stored below, and it then ends the loop.
    if (rc != 0 && rc != 40) {
      const int32_t code = IDM_idm1_rcode_dwg_to_idm(rc);
      // Having no drawings ends the loop normally and keeps what was gathered, so an empty list is
      // a success with no records.
      if (code == IDM_DWG_NO_EXIST) break;
      return give_up(code);
    }
    // Entries are read from buf by this count, so it must not exceed the 300 that buf holds.
    count = std::clamp(count, 0, kWindow);
    if (!grow(RC_List, count)) return give_up(IDM_MEMORY_ALLOCATE_ERROR);
    for (int32_t i = 0; i < count; ++i) {
      const char* e = &buf[size_t(i) * kRcEntrySize];
      auto* r = static_cast<_idm_modelx*>(append(RC_List));
      put_place(r, Request);
      // The entry starts with a 20-character name, followed by the two attribute characters at 20
      // and 21. The copy adds no terminator; the record was zeroed by append.
      std::memcpy(r->modelname, e, 20);
      r->attributes = e[20] == 'P' ? 2 : 0;
      rc_kind(e[21], &r->dwgtype, &r->read_flag);
    }
    // stop was passed by address, so the next start is worked out from its value after the call.
    const uint32_t next = stop + 1;
    if (count < kWindow || rc == 40 || next > kRcLastPosition) break;
    start = next;
  }
  (void)IDM_idm_rcsocket_disconnect(vol, &ignored);
  if (debug_on(kDebugList))
    std::printf("Get RC Drawing list.\nDrawing count  %d\n", int32_t(RC_List->num_used));
  return 1;
}

// Serves a chunk from the list fetched at start, so it needs no connection and does not look at
// the request.
int32_t IDM_idm_model_rclistg(const _idm_models*, _idm_chunk* Chunk_data, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  if (g_store.List_Count == 0) return idm_fail(IDM_DWG_NO_EXIST);
  int32_t first = 0, end = 0;
  window_of(Chunk_data, g_store.Hole_List_Mode, g_store.List_Count, &first, &end);
  // first must name an existing record: with 5 pending, first = 5 is already past the end. The
  // negative case is a random start_position of 0.
  if (first + 1 > g_store.List_Count || first < 0) return idm_fail(IDM_EXCEED_DATA);
  if (!grow(List, end - first)) return 0;
  _idm_handle* src = IDM_idm_memarray_open(&g_store.RC_Modellist);
  _idm_handle* dst = src ? IDM_idm_memarray_open(List) : nullptr;
  if (!src || !dst) {
    // src may be open when dst could not be, and it must be closed before leaving.
    if (src) IDM_idm_memarray_close(&src);
    return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  }
  (void)IDM_idm_memarray_seek(dst, 0, 3);
  (void)IDM_idm_memarray_seek(src, first, 1);
  uint32_t copied = 0;
  const uint32_t want = uint32_t(std::max(end - first, 0));
  const int32_t ok = IDM_idm_array_ncopy(dst, src, want, &copied);
  IDM_idm_memarray_close(&src);
  IDM_idm_memarray_close(&dst);
  if (!ok) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  // Advances by what was really copied, so the next sequential chunk continues right after it.
  // Random mode leaves the caller's position alone.
  if (g_store.Hole_List_Mode == 0) Chunk_data->last_position += copied;
  // A short copy still answers 1 because records were delivered; the caller learns of the shortage
  // from the error state.
  if (copied < want) IDM_idm_idmerr_really_set_error(IDM_EXCEED_DATA);
  return 1;
}

// ---- store drawings ---------------------------------------------------------------------------------

int32_t IDM_idm_model_listc(void) {
  // With nothing pending this only resets the fields, so it can be called at any time. mFrame must
  // still describe the pending list here, since it selects between freeing local records and
  // ending the client's search.
  if (g_store.List_Check_Flag) {
    if (g_store.mFrame) (void)IDM_idm_idmmem_free(&g_store.RC_Modellist);
    else (void)IDM_idm1_client_listc(g_store.List_Handle);
  }
  g_store.List_Handle = g_store.List_Count = g_store.Get_Modeltext = g_store.List_Check_Flag = 0;
  return 1;
}

// Start and end calls both overwrite this flag, so it takes effect only when set between the start
// call and the chunk calls.
void IDM_idm_model_textflag(int32_t textflag) { g_store.Get_Modeltext = textflag; }

void IDM_idm_model_stlistmd(int32_t mode) { g_store.Hole_List_Mode = mode; }

int32_t IDM_idm_model_listm(const _idm_models* Request, const _idm_search* Search, int32_t* num_mdls) {
  (void)IDM_idm_model_listc();
  IDM_idm_idmerr_clear();
  if (!Request || !Search || !num_mdls) return idm_fail(IDM_INVALID_ARG);
  const int32_t vol = Request->vol;
  const int32_t host_type = IDM_idm_vvtbl_vvtype(vol, 0);
  // Either host-type bit, 8 or 16, selects the remote-connection path. It is set only after the
  // old list has been ended, because listc reads the previous value.
  g_store.mFrame = (host_type & (8 | 16)) ? 1 : 0;
  if (g_store.mFrame) {
    if (!IDM_idm_idmmem_init(&g_store.RC_Modellist, IDM_TYPE_MODELX) ||
        !IDM_idm_idmmem_allocate(&g_store.RC_Modellist, 1))
      return 0;
    g_store.List_Check_Flag = 1;
    if (!IDM_idm_model_rclist(Request, Search, &g_store.RC_Modellist)) {
      // Saved before the free and recorded again after it, so the caller gets the code of the
      // failed fetch whatever the free does to the error state.
      const int32_t code = idm_current_error();
      (void)IDM_idm_idmmem_free(&g_store.RC_Modellist);
      g_store.List_Check_Flag = 0;
      return idm_fail(code);
    }
    g_store.List_Count = int32_t(g_store.RC_Modellist.num_used);
  } else {
    vgk_idm_reset_privilege_caches();
    _idm_privelege priv{};
    if (!IDM_idm_system_getprivilege(&priv)) return 0;
    int32_t pvol = 0, pmode = 0;
    if (!IDM_idm_vgpriv_get(&pvol, &pmode)) return idm_fail(IDM_VOL_NO_EXIST);
    // In mode 1 the first connection below goes to the requested volume itself, not to the one
    // vgpriv_get gave.
    if (pmode == 1) pvol = vol;
    const char* phost = IDM_idm_vgpriv_name(vol, 1);
    const char* pdir = IDM_idm_vgpriv_name(vol, 2);
    const char* host = IDM_idm_vvtbl_vvname(vol, 1);
    const char* voltext = IDM_idm_vvtbl_vvname(vol, 2);
    if (!phost || !host || !voltext) return idm_fail(IDM_VOL_NO_EXIST);
    int32_t code = 0;
    if (!IDM_idm_vgsocket_manager(pvol, &priv, &code)) return idm_fail(code);
    if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
    char ftype[2];
    file_type_of(vol, ftype);
    int32_t rcode = 0;
    if (!IDM_idm1_client_sctlmd(host, voltext, ftype, &rcode)) return idm_fail(rcode);
    const char* group = IDM_idm_idmmodel_getGroup(IDM_TYPE_MODELS, Request);
    const char* user = IDM_idm_idmmodel_getUser(IDM_TYPE_MODELS, Request);
    code = IDM_idm1_client_ckprv(1, phost, pdir ? pdir : "", group, user);
    if (code) return idm_fail(code);
    // Write protection is tolerated because a listing only reads from the device.
    if (!IDM_idm1_client_devcheck(host, voltext, &rcode) && rcode != kWriteProtected) return idm_fail(rcode);
    int32_t cnt[2] = {0, 0};
    // Only the status matters here; a failure ends the start call before a search is opened. The
    // counts are not used.
    const int32_t rc = C_dwg_dwgcnt(host, voltext, group ? group : "", user ? user : "", cnt);
    if (rc != 0) return idm_fail(no_more(IDM_idm1_rcode_dwg_to_idm(rc)));

    // A copy, because the name pattern is rewritten to the store's form and the caller's search
    // must stay unchanged.
    _idm_search local = *Search;
    if (local.type & 1) {
      _idm_pn_fields fields[IDM_PN_FIELDS_MAX] = {};
      char pattern[64] = {};
      if (!IDM_idm_system_getpnfields(fields) || !store_pattern(Search, fields, pattern)) return 0;
      std::snprintf(local.model_name, sizeof local.model_name, "%.*s", int(sizeof local.model_name - 1), pattern);
    }
    int32_t count = 0, handle = 0;
    code = IDM_idm1_client_listm(host, voltext, group ? group : "", user ? user : "", &local, &count, &handle);
    if (code) return idm_fail(no_more(code));
    // Set only after the search succeeded, so an earlier failure leaves no list pending.
    g_store.List_Count = count;
    g_store.List_Handle = handle;
    g_store.List_Check_Flag = 1;
  }
  g_store.Get_Modeltext = Search->get_modeltext;
  // An interrupt answers 0 although the list is already pending; the end call or the next start
  // call releases it.
  if (IDM_idm_system_check_interrupt() != 0) return idm_fail(IDM_INTERRUPT);
  *num_mdls = g_store.List_Count;
  return 1;
}

// Answers 1 when the whole window was delivered. If the store runs out first, it answers 0 with
// IDM_EXCEED_DATA, yet the records received are already in the list and counted in num_used, so a
// caller must not take 0 to mean that nothing was added.
int32_t IDM_idm_model_vglistg(const _idm_models* Request, _idm_chunk* Chunk_data, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  if (g_store.List_Count == 0) return idm_fail(IDM_DWG_NO_EXIST);
  // Tested before connecting, so a sequential caller that has read everything gets its answer
  // without contacting the store.
  if (g_store.Hole_List_Mode == 0 && int64_t(Chunk_data->last_position) + 1 > g_store.List_Count)
    return idm_fail(IDM_EXCEED_DATA);
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(Request->vol, &priv, &code)) return idm_fail(code);
  int32_t first = 0, end = 0;
  window_of(Chunk_data, g_store.Hole_List_Mode, g_store.List_Count, &first, &end);
  if (!grow(List, end - first)) return 0;
  std::vector<uint8_t> buf(size_t(kWindow) * kEntrySize);
  for (;;) {
    if (IDM_idm_system_check_interrupt() != 0) return idm_fail(IDM_INTERRUPT);
    // Also keeps ask from going negative: a start past the end arrives as first = count + 1 with
    // end = count.
    if (first < 0 || first > g_store.List_Count) return idm_fail(IDM_EXCEED_DATA);
    const int32_t ask = std::min(end - first, kWindow);
    int32_t got = 0, rcode = 0;
    // IDM_EXCEED_DATA is let through because entries may have come with it; the short-window test
    // below deals with it after they are stored.
    if (!IDM_idm1_client_listg(g_store.List_Handle, first, ask, &got, buf.data(), &rcode) ||
        (rcode != 0 && rcode != IDM_EXCEED_DATA))
      return idm_fail(rcode == IDM_DWG_NO_EXIST ? int32_t(IDM_EXCEED_DATA) : rcode);
    got = std::clamp(got, 0, ask);
    for (int32_t i = 0; i < got && List->num_used < List->num_allocated; ++i) {
      const uint8_t* e = &buf[size_t(i) * kEntrySize];
      // Used for both list types. For IDM_TYPE_MODELS only vol, group, user and modelname are
      // written, so the two record types must agree in the layout of these members.
      auto* r = static_cast<_idm_modelx*>(append(List));
      put_place(r, Request);
      if (List->list_type == IDM_TYPE_MODELX) {
        IDM_idm1_mdllist_setdata(IDM_TYPE_MODELX, kEntrySize, e, r);
        if (g_store.Get_Modeltext == 0) std::memset(r->modeltext, 0, sizeof r->modeltext);
      } else {
        std::memcpy(r->modelname, e, 20);
      }
    }
    first += got;
    // Fewer entries than asked means the store has no more. With 300 asked and 120 received, first
    // moves on by 120 and is saved as the sequential position.
    if (got < ask) {
      if (g_store.Hole_List_Mode == 0) Chunk_data->last_position = uint32_t(first);
      return idm_fail(IDM_EXCEED_DATA);
    }
    if (first >= end) {
      if (g_store.Hole_List_Mode == 0) Chunk_data->last_position = uint32_t(end);
      return 1;
    }
  }
}

int32_t IDM_idm_model_listg(const _idm_models* Request, _idm_chunk* Chunk_data, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  if (!Request || !Chunk_data || !List) return idm_fail(IDM_INVALID_ARG);
  // Must come before the chunk functions, which fill records as one of these two types.
  if (List->list_type != IDM_TYPE_MODELS && List->list_type != IDM_TYPE_MODELX) return idm_fail(IDM_INVALID_TYPE);
  // The path is chosen from the volume of this request, not from the pending list, so the request
  // must name the volume given to the start call.
  const int32_t host_type = IDM_idm_vvtbl_vvtype(Request->vol, 0);
  if (host_type & (8 | 16)) return IDM_idm_model_rclistg(Request, Chunk_data, List);
  return IDM_idm_model_vglistg(Request, Chunk_data, List);
}

// ---- drawing files ------------------------------------------------------------------------------------

int32_t IDM_idm_cmodel_listc(void) {
  // The handle is passed to the client only while the check flag is set, so repeated calls do not
  // end the same search twice.
  if (g_file.cModel_Check) (void)IDM_idm1_client_clistc(g_file.cModel_Handle);
  g_file.cModel_Handle = g_file.cModel_Count = g_file.cModel_Modeltext = g_file.cModel_Check = 0;
  return 1;
}

void IDM_idm_cmodel_stlistmd(int32_t mode) { g_file.Hole_List_Mode = mode; }

int32_t IDM_idm_cmodel_listm(const _idm_models_clear_file* Request, const _idm_search* Search, int32_t* num_mdls) {
  (void)IDM_idm_cmodel_listc();
  IDM_idm_idmerr_clear();
  if (!Request || !Search || !num_mdls) return idm_fail(IDM_INVALID_ARG);
  const int32_t vol = Request->vol;
  // Only volumes whose index kind is IDM_IDX_OSDIR can be listed by path; the chunk call repeats
  // this test.
  if (IDM_idm_vvtbl_vvtype(vol, 4) != IDM_IDX_OSDIR) return idm_fail(IDM_INVALID_DWGTYPE);
  const char* path = IDM_idm_idmmodel_getPath(IDM_TYPE_MODELSC, Request);
  if (!path) return idm_fail(IDM_PATH_NO_EXIST);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host) return idm_fail(IDM_HOST_NO_EXIST);
  if (!vgk_idm_reach_device(vol, host, path)) return 0;
  int32_t count = 0, handle = 0;
  const int32_t code = IDM_idm1_client_clistm(host, path, Search, &count, &handle);
  if (code) return idm_fail(no_more(code));
  // As with store lists, the state is filled only once the search is open, and an interrupt after
  // this point leaves the list pending for a later end or start call.
  g_file.cModel_Count = count;
  g_file.cModel_Handle = handle;
  g_file.cModel_Check = 1;
  g_file.cModel_Modeltext = Search->get_modeltext;
  if (IDM_idm_system_check_interrupt() != 0) return idm_fail(IDM_INTERRUPT);
  *num_mdls = count;
  return 1;
}

// Unlike the store version, reaching the end of the list inside the loop is a success here: the
// call answers 1, and IDM_EXCEED_DATA is how the end is recognised.
int32_t IDM_idm_cmodel_listg(const _idm_models_clear_file* Request, _idm_chunk* Chunk_data, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  if (!Request || !Chunk_data || !List) return idm_fail(IDM_INVALID_ARG);
  if (g_file.cModel_Count == 0) return idm_fail(IDM_DWG_NO_EXIST);
  if (g_file.Hole_List_Mode == 0 && int64_t(Chunk_data->last_position) >= g_file.cModel_Count)
    return idm_fail(IDM_EXCEED_DATA);
  const int32_t vol = Request->vol;
  if (IDM_idm_vvtbl_vvtype(vol, 4) != IDM_IDX_OSDIR) return idm_fail(IDM_INVALID_DWGTYPE);
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return 0;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return idm_fail(code);
  int32_t first = 0, end = 0;
  window_of(Chunk_data, g_file.Hole_List_Mode, g_file.cModel_Count, &first, &end);
  // Checked before grow and append, since the list type sets the record size and this loop writes
  // clear-file records.
  if (List->list_type != IDM_TYPE_MODELSC && List->list_type != IDM_TYPE_MODELXC) return idm_fail(IDM_INVALID_TYPE);
  if (!grow(List, end - first)) return 0;
  std::vector<uint8_t> buf(size_t(kWindow) * kEntrySize);
  for (;;) {
    if (IDM_idm_system_check_interrupt() != 0) return idm_fail(IDM_INTERRUPT);
    // A random start past the end answers 1 with IDM_EXCEED_DATA recorded and adds no records, so
    // the caller has to look at the error state.
    if (first < 0 || first > g_file.cModel_Count) {
      IDM_idm_idmerr_really_set_error(IDM_EXCEED_DATA);
      return 1;
    }
    // Held at 0 or above; once first reaches end, the request is for 0 entries.
    const int32_t ask = std::max(std::min(end - first, kWindow), 0);
    int32_t got = 0, rcode = 0;
    if (!IDM_idm1_client_clistg(g_file.cModel_Handle, first, ask, &got, buf.data(), &rcode))
      return idm_fail(rcode == IDM_DWG_NO_EXIST ? int32_t(IDM_EXCEED_DATA) : rcode);
    got = std::clamp(got, 0, ask);
    for (int32_t i = 0; i < got && List->num_used < List->num_allocated; ++i) {
      const uint8_t* e = &buf[size_t(i) * kEntrySize];
      auto* r = static_cast<_idm_modelx_clear_file*>(append(List));
      r->vol = Request->vol;
      std::memcpy(r->path, Request->path, sizeof r->path);
      r->path[sizeof r->path - 1] = '\0';
      if (List->list_type == IDM_TYPE_MODELXC) {
        IDM_idm1_mdllist_setdata(IDM_TYPE_MODELXC, kEntrySize, e, r);
        // The text is blanked unless the search asked for it, so a record does not carry text the
        // caller did not request.
        if (g_file.cModel_Modeltext == 0) std::memset(r->modeltext, 0, sizeof r->modeltext);
        (void)IDM_idm_idmmodel_chkModelData(IDM_TYPE_MODELXC, r);
      } else {
        // File names take 24 characters of the entry, against 20 for store drawings. The cast
        // above means that vol, path and modelname must be laid out alike in both clear-file
        // record types.
        std::memcpy(r->modelname, e, 24);
      }
    }
    first += got;
    // Advanced after every window, so when a later window fails or is interrupted, the position
    // still matches the records already in the list.
    if (g_file.Hole_List_Mode == 0) Chunk_data->last_position += uint32_t(got);
    // Tested after the entries are stored, because the status can come together with the last of
    // them.
    if (rcode == IDM_EXCEED_DATA) return 1;
  }
}
