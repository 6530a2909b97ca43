// Volume, group and user lists of the data manager, and the iterator over
// every volume/group/user combination that matches a partial place
// (IDM_idm_user_find). Groups and users come from the store's user
// registry in chunks of at most 100 names.
//
// State: the iterator's pattern, positions and record lists (file-local,
// from its first call to the call with a null request).
// Invariants:
//  1. Records appended before a failure stay in the caller's list.
//  2. A remote-connection volume is disconnected after its list, whatever
//     happened.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "idm_int.h"
#include "idmfail.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmlist.h"
#include "idmrec.h"
#include "idmsys.h"
#include "storeclient.h"
#include "sysvol.h"
#include "vvtbl.h"

namespace {

// This is both the most names asked for per call and the end test: a chunk that brings fewer is
// the last one.
constexpr int32_t kChunk = 100;
// The registry fills the buffer with names of fixed width, one after another and without
// terminators, so these two widths are also the strides for cutting it up.
constexpr int32_t kGroupChars = 4;
constexpr int32_t kUserChars = 6;

bool is_store_list(int32_t type) { return type == IDM_TYPE_MODELS || type == IDM_TYPE_MODELX; }

// The next record of a list grown to hold it, zeroed but for what the
// list held; null when it cannot grow.
void* next_record(_idm_modellist* list) {
  // A full list doubles, so its room goes 0, 1, 2, 4, 8. The record counts as used as soon as its
  // address is handed out, and growing may move the block, so don't keep an earlier record pointer
  // across this call.
  if (list->num_used >= list->num_allocated &&
      !IDM_idm_idmmem_reallocate(list, list->num_allocated ? list->num_allocated * 2 : 1))
    return nullptr;
  const int32_t size = IDM_idm_idmmem_recsize(list->list_type);
  return static_cast<char*>(list->modellist) + size_t(size) * list->num_used++;
}

// Where the registry is asked, and with which log-on.
struct Registry {
  std::string host, dir, uid, psw;
  int32_t rc_vol = 0;  // a remote-connection volume to disconnect afterwards
};

// Fills r and opens the connection; 0 means ready, any other value is the error code for
// registry_list to report. One branch takes the log-on from the volume table, the other from the
// current privilege.
int32_t reach_registry(int32_t vol, Registry* r) {
  if (IDM_idm_vvtbl_vvtype(vol, 0) & (8 | 16)) {
    if (IDM_idm_vvtbl_vvtype(vol, 5) != 1) return IDM_RC_NOT_LOGON;
    const char* uid = IDM_idm_vvtbl_vvname(vol, 3);
    const char* psw = IDM_idm_vvtbl_vvname(vol, 4);
    const char* host = IDM_idm_vvtbl_vvname(vol, 1);
    if (!uid) return IDM_INVALID_USER_ID;
    if (!psw) return IDM_INVALID_PASSWORD;
    if (!host) return IDM_VOL_NO_EXIST;
    *r = Registry{host, "", uid, psw, vol};
    // r is filled before the connect, so rc_vol is already set if the connect fails and
    // registry_list still disconnects.
    int32_t code = 0;
    return IDM_idm_rcsocket_connect(vol, &code) ? 0 : code;
  }
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return idm_current_error();
  const char* host = IDM_idm_vgpriv_name(vol, 1);
  const char* dir = IDM_idm_vgpriv_name(vol, 2);
  if (!host) return IDM_VOL_NO_EXIST;
  int32_t pvol = 0, pmode = 0;
  if (!IDM_idm_vgpriv_get(&pvol, &pmode)) return IDM_VOL_NO_EXIST;
  int32_t code = 0;
  // With pmode 1 the connection is made for the volume itself, otherwise for the volume that
  // IDM_idm_vgpriv_get put in pvol.
  if (!IDM_idm_vgsocket_manager(pmode == 1 ? vol : pvol, &priv, &code)) return code;
  *r = Registry{host, dir ? dir : "", priv.userid, priv.password, 0};
  return 0;
}

// Appends the groups (users_of empty) or the users of a group to the list.
int32_t registry_list(const _idm_models* Request, const char* users_of, _idm_modellist* List) {
  IDM_idm_idmerr_clear();
  if (!Request || !List || !is_store_list(List->list_type)) return idm_fail(IDM_INVALID_ARG);
  // The pointer decides, not the text: null lists groups, while an empty string still asks for
  // users, with a blank group name.
  const bool users = users_of != nullptr;
  Registry r;
  int32_t code = reach_registry(Request->vol, &r);
  if (code == 0) {
    char group[kGroupChars + 2];
    // Cuts the name to 4 characters and pads it with blanks to 5, so "AB" becomes "AB" and three
    // blanks; with the terminator that fills the 6 bytes exactly.
    std::snprintf(group, sizeof group, "%-5.4s", users_of ? users_of : "");
    const int32_t width = users ? kUserChars : kGroupChars;
    std::vector<char> buf(size_t(kChunk) * size_t(width) + 1);
    // total is both the count so far and the start position of the next call. For 250 users the
    // calls start at 0, 100 and 200, and the 50 names of the last one end the loop; for exactly
    // 200 a third call gets 0 and ends it.
    for (int32_t total = 0;;) {
      const int32_t got = users ? C_rpr_gtusr(r.host.c_str(), r.dir.c_str(), r.uid.c_str(), r.psw.c_str(), group,
                                              total, kChunk, buf.data())
                                : C_rpr_gtgrp(r.host.c_str(), r.dir.c_str(), r.uid.c_str(), r.psw.c_str(), total,
                                              kChunk, buf.data());
      // Getting nothing is an error only on the first call; after that it just means that the
      // previous chunk was the last.
      if (total == 0 && got == 0) code = users ? IDM_USER_NO_EXIST : IDM_GROUP_NO_EXIST;
      else if (total == 0 && got < 0) code = IDM_idm1_rcode_rpr_to_idm(got);
      if (code != 0 || got <= 0) break;
      const int32_t n = got > kChunk ? kChunk : got;
      for (int32_t i = 0; i < n; ++i) {
        void* rec = next_record(List);
        if (!rec) {
          code = IDM_MEMORY_ALLOCATE_ERROR;
          break;
        }
        std::memset(rec, 0, size_t(IDM_idm_idmmem_recsize(List->list_type)));
        // One byte more than the longest name and zeroed, so the copied name is terminated even
        // when it fills its whole width.
        char name[kUserChars + 1] = {};
        std::memcpy(name, &buf[size_t(i) * size_t(width)], size_t(width));
        // Only the padding at the end goes; the loop stops at the first other character, so a
        // blank inside a name stays.
        for (int32_t k = width - 1; k >= 0 && name[k] == ' '; --k) name[k] = '\0';
        if (users) (void)IDM_idm_idmmodel_putUser(List->list_type, rec, name);
        else (void)IDM_idm_idmmodel_putGroup(List->list_type, rec, name);
      }
      // The break for a failed allocation leaves only the inner loop, so code is tested again here
      // to leave the outer one.
      total += n;
      if (code != 0 || n < kChunk) break;
    }
  }
  // Reached on success and on failure alike; the result of the disconnect is dropped so that it
  // can't hide the code of the listing.
  if (r.rc_vol) {
    int32_t ignored = 0;
    (void)IDM_idm_rcsocket_disconnect(r.rc_vol, &ignored);
  }
  if (code == 0) return 1;
  if (IDM_idm_idmerr_query_debug() & IDM_DEBUG_FUNC)
    std::printf(users ? "Error user_list  host <%s> vol <%s>\n" : "Error group_list  host <%s> vol <%s>\n",
                r.host.c_str(), r.dir.c_str());
  return idm_fail(code);
}

// ---- the iterator ----------------------------------------------------------------------------

struct Finder {
  // The pattern is copied on the first call; later calls look at their request only to see whether
  // it is null.
  _idm_models SaveRequest{};
  int32_t FastFlag = 0;
  uint32_t CurrentVol = 0, CurrentGroup = 0, CurrentUser = 0;
  _idm_modellist VolList{}, GroupList{}, UserList{};
};
// There is one iterator for the whole program, so two searches can't be interleaved: a second one
// would go on from the first one's position.
Finder g_find;

const _idm_models* record_of(const _idm_modellist& l, uint32_t i) {
  return static_cast<const _idm_models*>(l.modellist) + i;
}

// An empty type-1 list with room for one record.
bool fresh_list(_idm_modellist* l) {
  (void)IDM_idm_idmmem_free(l);
  return IDM_idm_idmmem_init(l, IDM_TYPE_MODELS) && IDM_idm_idmmem_allocate(l, 1);
}

// The lists are freed before the reset, because the reset overwrites their block pointers. It also
// sets FastFlag to 0, so the next request starts a new search.
void end_find() {
  for (_idm_modellist* l : {&g_find.VolList, &g_find.GroupList, &g_find.UserList}) (void)IDM_idm_idmmem_free(l);
  g_find = Finder{};
}

// The groups of the current volume: the saved group alone, or all of them.
void build_groups() {
  (void)fresh_list(&g_find.GroupList);
  const _idm_models* v = record_of(g_find.VolList, g_find.CurrentVol);
  // A saved group is taken as it is, without asking the registry for groups; whether it has users
  // shows in build_users.
  if (g_find.SaveRequest.group[0] != '\0') {
    auto* g = static_cast<_idm_models*>(next_record(&g_find.GroupList));
    if (g) std::memcpy(g->group, g_find.SaveRequest.group, sizeof g->group);
  } else {
    _idm_models req{};
    req.vol = v->vol;
    // Setting the count to 0 also drops groups that were appended before the failure, so the
    // volume is passed over as a whole.
    if (!IDM_idm_group_list(&req, 0, &g_find.GroupList)) g_find.GroupList.num_used = 0;  // skipped
  }
  // registry_list stores only the name in each record, so the volume is added here; build_users
  // reads it from the group record.
  for (uint32_t i = 0; i < g_find.GroupList.num_used; ++i)
    static_cast<_idm_models*>(g_find.GroupList.modellist)[i].vol = v->vol;
}

// The users of the current group: the saved user alone, or all of them.
void build_users() {
  (void)fresh_list(&g_find.UserList);
  const _idm_models* g = record_of(g_find.GroupList, g_find.CurrentGroup);
  if (g_find.SaveRequest.user[0] != '\0') {
    auto* u = static_cast<_idm_models*>(next_record(&g_find.UserList));
    if (u) std::memcpy(u->user, g_find.SaveRequest.user, sizeof u->user);
  } else {
    _idm_models req{};
    req.vol = g->vol;
    std::memcpy(req.group, g->group, sizeof req.group);
    if (!IDM_idm_user_list(&req, 0, &g_find.UserList)) g_find.UserList.num_used = 0;  // skipped
  }
  // These records become the caller's result, so the volume and group missing from the registry's
  // answer are filled in here.
  for (uint32_t i = 0; i < g_find.UserList.num_used; ++i) {
    auto* u = static_cast<_idm_models*>(g_find.UserList.modellist) + i;
    u->vol = g->vol;
    std::memcpy(u->group, g->group, sizeof u->group);
  }
}

}  // namespace

int32_t IDM_idm_vol_list(_idm_modellist* List) {
  IDM_idm_idmerr_clear();
  if (!List || List->list_type < IDM_TYPE_MODELS || List->list_type > IDM_TYPE_MODELXC) return idm_fail(IDM_INVALID_ARG);
  const bool store = is_store_list(List->list_type);
  // A store list takes volumes with a valid alias that are not of kind IDM_IDX_OSDIR; a file list
  // takes only those of that kind.
  auto listed = [&](int32_t v) {
    const int32_t kind = IDM_idm_vvtbl_vvtype(v, 4);
    if (!store) return kind == IDM_IDX_OSDIR;
    const char* alias = IDM_idm_vvtbl_vvname(v, 0);
    return alias && CFU_init_CheckVname(alias) == 0 && kind != IDM_IDX_OSDIR;
  };
  if (vUse == 0 || vBegin == 0) return idm_fail(IDM_VOL_NO_EXIST);
  // Counting first lets a store list grow once: with 3 used, room for 4 and 5 matches it is grown
  // to 8. File lists grow by doubling in next_record.
  if (store) {
    uint32_t n = 0;
    for (int32_t v = vBegin; v > 0; v = IDM_idm_vvtbl_vvnext(v)) n += listed(v) ? 1 : 0;
    if (n > 0 && List->num_used + n > List->num_allocated && !IDM_idm_idmmem_reallocate(List, List->num_used + n))
      return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  }
  for (int32_t v = vBegin; v > 0; v = IDM_idm_vvtbl_vvnext(v)) {
    if (!listed(v)) continue;
    void* rec = next_record(List);
    if (!rec) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
    std::memset(rec, 0, size_t(IDM_idm_idmmem_recsize(List->list_type)));
    (void)IDM_idm_idmmodel_putVol(List->list_type, rec, v);
  }
  return 1;
}

int32_t IDM_idm_group_list(const _idm_models* Request, int32_t, _idm_modellist* List) {
  return registry_list(Request, nullptr, List);
}

int32_t IDM_idm_user_list(const _idm_models* Request, int32_t, _idm_modellist* List) {
  // The empty string only avoids reading through a null Request, which registry_list then refuses.
  return registry_list(Request, Request ? Request->group : "", List);
}

// Call it repeatedly with the same pattern: each 1 puts one place in Target, 0 with a zeroed
// Target means no more, and a null Request frees the lists.
int32_t IDM_idm_user_find(const _idm_models* Request, int32_t, _idm_models* Target) {
  if (!Request) {
    end_find();
    return 1;
  }
  if (!Target) return idm_fail(IDM_INVALID_ARG);
  auto none = [&]() {
    std::memset(Target, 0, sizeof *Target);
    return 0;
  };
  if (!g_find.FastFlag) {
    g_find.FastFlag = 1;
    g_find.SaveRequest = _idm_models{};
    g_find.SaveRequest.vol = Request->vol;
    // The pattern is read from the left and stops at the first empty part: with volume 0 the group
    // and user are ignored, and without a group the user is.
    if (Request->vol != 0) {
      std::memcpy(g_find.SaveRequest.group, Request->group, sizeof Request->group);
      g_find.SaveRequest.group[sizeof Request->group - 1] = '\0';
      if (g_find.SaveRequest.group[0] != '\0') {
        std::memcpy(g_find.SaveRequest.user, Request->user, sizeof Request->user);
        g_find.SaveRequest.user[sizeof Request->user - 1] = '\0';
      }
    }
    if (!fresh_list(&g_find.VolList) || !fresh_list(&g_find.GroupList) || !fresh_list(&g_find.UserList))
      return none();
    if (Request->vol != 0) {
      auto* v = static_cast<_idm_models*>(next_record(&g_find.VolList));
      if (v) v->vol = Request->vol;
    } else if (!IDM_idm_vol_list(&g_find.VolList)) {
      g_find.VolList.num_used = 0;
    }
    if (g_find.VolList.num_used == 0) {
      // Position 1 with no volumes makes the test at the start of later calls answer that nothing
      // is left.
      g_find.CurrentVol = 1;  // nothing to walk
      return none();
    }
    // Positions before the first place: the first advance builds it.
    g_find.CurrentVol = 0;
    g_find.GroupList.num_used = g_find.UserList.num_used = 0;
    g_find.CurrentGroup = g_find.CurrentUser = 0;
    if (g_find.VolList.num_used > 0) build_groups();
    if (g_find.GroupList.num_used > 0) build_users();
    if (g_find.UserList.num_used > 0) {
      *Target = *record_of(g_find.UserList, 0);
      return 1;
    }
  } else {
    // After the last place CurrentVol stays at the end, so further calls keep answering 0 until a
    // null Request resets the search.
    if (g_find.CurrentVol >= g_find.VolList.num_used) return none();
    ++g_find.CurrentUser;
  }
  // Advance to the next place that has a user.
  while (g_find.CurrentUser >= g_find.UserList.num_used) {
    g_find.CurrentUser = 0;
    if (++g_find.CurrentGroup >= g_find.GroupList.num_used) {
      g_find.CurrentGroup = 0;
      if (++g_find.CurrentVol >= g_find.VolList.num_used) return none();
      build_groups();
      if (g_find.GroupList.num_used == 0) {
        // Without this, the users of the previous volume would still be counted and the loop would
        // end on one of them.
        g_find.UserList.num_used = 0;
        continue;
      }
    }
    build_users();
  }
  *Target = *record_of(g_find.UserList, g_find.CurrentUser);
  return 1;
}
