// Part-number fields of drawing names (the layout of a group's names, the
// edit and check of a name by fields, the display and pattern forms) and the
// drawing counts of user directories.
//
// Reads and writes Pn_fields; reads the volume table, the log-on and the
// privilege volume; writes ErrorState.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "idm_int.h"
#include "idmfail.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "storeclient.h"
#include "syscode.h"
#include "vvtbl.h"

namespace {

constexpr size_t kNameMax = 40;
constexpr size_t kShortName = 20;

std::vector<int32_t> widths(const _idm_pn_fields* table) {
  std::vector<int32_t> w;
  for (int32_t i = 0; table && i < IDM_PN_FIELDS_MAX && table[i].field_length > 0; ++i)
    w.push_back(table[i].field_length);
  return w;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t comma = s.find(',', from);
    parts.push_back(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return parts;
}

bool holds_lead_byte(const std::string& s) {
  for (char c : s)
    if (SYS_code_sjischk(static_cast<unsigned char>(c))) return true;
  return false;
}

// Step 3 of the name checks: no double-byte character and not 20 blanks.
bool acceptable_name(const std::string& name) {
  return !holds_lead_byte(name) && name != std::string(kShortName, ' ');
}

// Checks the comma-separated parts of a text against the field widths.
bool parts_fit(const std::string& text, const std::vector<int32_t>& w) {
  const std::vector<std::string> parts = split(text);
  if (parts.size() > w.size()) return false;  // a comma after the last field
  size_t pos = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].size() > size_t(w[i]) || pos + parts[i].size() > kNameMax) return false;
    pos += size_t(w[i]);
  }
  return true;
}

// Loads the field layout of the request's group; 0 or the IDM code.
int32_t load_pnfields(const char* request, _idm_pn_fields* table) {
  if (!request) return IDM_INVALID_ARG;
  const int32_t vol = static_cast<unsigned char>(request[0]);
  const char* group = request + 1;
  const int32_t type = IDM_idm_vvtbl_vvtype(vol, 0);
  if (type == 0) return IDM_VOL_NO_EXIST;
  if ((type & IDM_HOST_RC_MASK) == 0) {
    _idm_privelege priv{};
    const char* host = nullptr;
    const char* dir = nullptr;
    const int32_t code = vgk_idm_connect_privilege_place(vol, &priv, &host, &dir);
    if (code) return code;
    return IDM_idm1_client_getpnfields(host, dir, group, priv.userid, priv.password, table);
  }
  if (IDM_idm_vvtbl_vvtype(vol, 5) != 1) return 187;
  const char* uid = IDM_idm_vvtbl_vvname(vol, 3);
  const char* pwd = IDM_idm_vvtbl_vvname(vol, 4);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!uid || !uid[0]) return IDM_INVALID_USER_ID;
  if (!pwd || !pwd[0]) return IDM_INVALID_PASSWORD;
  if (!host || !host[0]) return IDM_VOL_NO_EXIST;
  int32_t out = 0;
  if (!IDM_idm_rcsocket_connect(vol, &out)) return out;
  const int32_t code = IDM_idm1_client_getpnfields(host, "", group, uid, pwd, table);
  int32_t ignored = 0;
  IDM_idm_rcsocket_disconnect(vol, &ignored);
  return code;
}

// Counts the drawings of one user directory; failures are appended to
// codes (the following steps are still made). Returns true when every step
// succeeded; counts receives the two counts of a successful count, and
// *counted (when given) says whether the count itself succeeded.
bool count_directory(int32_t vol, const char* group, const char* user, int32_t* counts,
                     std::vector<int32_t>* codes, bool stop_on_not_ready, bool* counted = nullptr) {
  if (counted) *counted = false;
  const _idm_privelege& priv = IDM_Privilege;
  bool ok = true;
  auto failed = [&](int32_t code) {
    ok = false;
    if (codes) codes->push_back(code);
    IDM_idm_idmerr_really_set_error(code);
  };
  int32_t out = 0;
  if (!IDM_idm_vgsocket_manager(vol, &priv, &out)) failed(out);
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  const char* dir = IDM_idm_vvtbl_vvname(vol, 2);
  if (!host || !dir) {
    failed(IDM_VOL_NO_EXIST);
    return false;
  }
  int32_t rcode = 0;
  if (!IDM_idm1_client_devcheck(host, dir, &rcode)) {
    if (stop_on_not_ready && rcode == 120) {
      failed(120);
      return false;
    }
    if (!stop_on_not_ready) failed(rcode);
  }
  if (!IDM_idm1_client_sctlmd(host, dir, "0", &rcode)) failed(rcode);
  int32_t cnt[2] = {0, 0};
  const int32_t rc = C_dwg_dwgcnt(host, dir, group ? group : "", user ? user : "", cnt);
  if (rc == 0 || rc == 2) {
    counts[0] = cnt[0];
    counts[1] = cnt[1];
    if (counted) *counted = true;
  } else {
    failed(IDM_idm1_rcode_dwg_to_idm(rc));
  }
  return ok;
}

// Appends records to a list of type 5 or 6, growing it when full.
bool append_entry(_idm_modellist* list, const int32_t* values) {
  if (!list) return true;
  if (!list->modellist && !IDM_idm_idmmem_allocate(list, 16)) return false;
  if (list->num_used >= list->num_allocated && !IDM_idm_idmmem_reallocate(list, list->num_allocated * 2)) return false;
  const size_t size = size_t(IDM_idm_idmmem_recsize(list->list_type));
  std::memcpy(static_cast<char*>(list->modellist) + size * list->num_used, values, size);
  ++list->num_used;
  return true;
}

}  // namespace

int32_t IDM_idm_system_setpnfield(const char* request) {
  IDM_idm_idmerr_clear();
  _idm_pn_fields table[IDM_PN_FIELDS_MAX] = {};
  const int32_t code = load_pnfields(request, table);
  if (code) return idm_fail(code);
  std::memcpy(Pn_fields, table, sizeof Pn_fields);
  return 1;
}

int32_t IDM_idm_system_pnfields(const char* request, _idm_pn_fields* out) {
  IDM_idm_idmerr_clear();
  if (!out) return idm_fail(IDM_INVALID_ARG);
  _idm_pn_fields table[IDM_PN_FIELDS_MAX] = {};
  const int32_t code = load_pnfields(request, table);
  if (code) {
    std::memcpy(out, Pn_fields, sizeof Pn_fields);
    return idm_fail(code);
  }
  std::memcpy(out, table, sizeof table);
  return 1;
}

int32_t IDM_idm_system_getpnfields(_idm_pn_fields* out) {
  if (out) std::memcpy(out, Pn_fields, sizeof Pn_fields);
  return 1;
}

int32_t IDM_idm_system_checkname(const _idm_pn_fields* table, const char* old, char* name) {
  IDM_idm_idmerr_clear();
  if (!name) return idm_fail(IDM_INVALID_ARG);
  const std::string old_name(old ? old : "", old ? strnlen(old, kNameMax) : 0);
  char edited_text[kNameMax + 1] = {};
  std::memcpy(edited_text, name, strnlen(name, kNameMax));
  IDM_idm1_strblnks_Strip_BlanksB(edited_text);
  const std::vector<int32_t> w = widths(table);
  size_t total = 0;
  for (int32_t n : w) total += size_t(n);
  std::string result = old_name;
  if (result.size() < total && total <= kNameMax) result.resize(total, ' ');
  const std::vector<std::string> parts = split(edited_text);
  bool ok = parts.size() <= w.size();  // else a comma after the last field
  size_t pos = 0;
  for (size_t i = 0; ok && i < parts.size(); ++i) {
    const size_t width = size_t(w[i]);
    if (parts[i].size() > width || pos + width > kNameMax) {
      ok = false;
      break;
    }
    if (result.size() < pos + width) result.resize(pos + width, ' ');
    // An empty part keeps the old field, except the one after a final comma,
    // which becomes blanks.
    const bool after_final_comma = i > 0 && i + 1 == parts.size();
    if (!parts[i].empty() || after_final_comma) {
      std::string field = parts[i];
      for (char& c : field)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      field.resize(width, ' ');
      result.replace(pos, width, field);
    }
    pos += width;
  }
  if (ok && !acceptable_name(result)) ok = false;
  if (!ok) {
    std::memmove(name, old_name.c_str(), old_name.size() + 1);
    return idm_fail(IDM_INVALID_SYNTAX);
  }
  std::memcpy(name, result.c_str(), result.size() + 1);
  return 1;
}

int32_t IDM_idm_system_pnfnck(const char* text, char* name) {
  IDM_idm_idmerr_clear();
  if (!text || !name) return idm_fail(IDM_INVALID_ARG);
  char built[kShortName + 1];
  IDM_idm1_idmstr_filldwgname(text, Pn_fields, built);
  bool ok = true;
  if (std::strchr(text, ',')) ok = parts_fit(text, widths(Pn_fields));
  if (ok) ok = acceptable_name(built);
  if (!ok) {
    const size_t n = strnlen(text, kNameMax);
    std::memmove(name, text, n);
    name[n] = '\0';
    return idm_fail(IDM_INVALID_SYNTAX);
  }
  std::memcpy(name, built, sizeof built);
  return 1;
}

int32_t IDM_idm_system_fielddisp(const _idm_pn_fields* table, const char* name, char* out) {
  if (!out) return 0;
  char sj[kNameMax + 1] = {};
  IDM_idm1_idmstr_euctosj(sj, name ? name : "", int32_t(sizeof sj));
  const std::string s(sj);
  std::string joined;
  size_t pos = 0;
  const std::vector<int32_t> w = widths(table);
  for (size_t i = 0; i < w.size(); ++i) {
    if (i > 0) joined += ',';
    if (pos < s.size()) joined += s.substr(pos, size_t(w[i]));
    pos += size_t(w[i]);
  }
  IDM_idm1_idmstr_sjtoeuc(out, joined.c_str(), 48);
  return 1;
}

int32_t IDM_idm_system_wilddisp(const char* name, char* out) { return IDM_idm_system_fielddisp(Pn_fields, name, out); }

int32_t IDM_idm_system_wildck(const char* pattern, char* out) {
  if (!out) return 0;
  const std::vector<int32_t> w = widths(Pn_fields);
  const std::string p(pattern ? pattern : "", pattern ? strnlen(pattern, kNameMax) : 0);
  const std::vector<std::string> parts = split(p);
  bool fits = parts.size() <= w.size();
  for (size_t i = 0; fits && i < parts.size(); ++i)
    if (parts[i].size() > size_t(w[i])) fits = false;
  std::string result;
  if (!fits) {
    for (size_t i = 0; i < w.size(); ++i) result += i ? ",*" : "*";
  } else {
    result = p;
    if (p.empty() || p.back() == ',') result += '*';
    for (size_t i = parts.size(); i < w.size(); ++i) result += ",*";
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return fits ? 1 : 0;
}

// The caller's log-on and privilege are checked once, at the privilege
// volume, before the first request; a missing log-on or privilege volume is
// 200. Each request is then counted on its own volume; every failing step
// appends two entries to errors, the request's position in the request
// array (0 for the first) and the step's code, and the request's further
// steps are still made, so a request whose count succeeded has its counts
// in counts even when another of its steps failed.
int32_t IDM_idm_system_queryindex(_idm_modellist* requests, _idm_modellist* counts, _idm_modellist* errors) {
  IDM_idm_idmerr_clear();
  if (!requests || (requests->list_type != IDM_TYPE_MODELS && requests->list_type != IDM_TYPE_MODELX) ||
      (counts && counts->list_type != IDM_TYPE_ENTRY8) || (errors && errors->list_type != IDM_TYPE_ENTRY4))
    return idm_fail(IDM_INVALID_ARG);
  _idm_privelege priv{};
  int32_t pvol = 0, pmode = 0;
  if (!IDM_idm_system_getprivilege(&priv) || !IDM_idm_vgpriv_get(&pvol, &pmode)) {
    IDM_idm_idmerr_clear();
    return idm_fail(IDM_VOL_NO_EXIST);
  }
  {
    const char* phost = nullptr;
    const char* pdir = nullptr;
    int32_t code = vgk_idm_connect_privilege_place(pvol, &priv, &phost, &pdir);
    if (code == 0) code = IDM_idm1_client_ckprv(1, phost, pdir, "", "");
    if (code) return idm_fail(code);
  }
  bool all_ok = true;
  const size_t size = size_t(IDM_idm_idmmem_recsize(requests->list_type));
  for (uint32_t i = 0; i < requests->num_used && i < requests->num_allocated; ++i) {
    const char* record = static_cast<const char*>(requests->modellist) + size * i;
    const int32_t vol = IDM_idm_idmmodel_getVol(requests->list_type, record);
    const char* group = IDM_idm_idmmodel_getGroup(requests->list_type, record);
    const char* user = IDM_idm_idmmodel_getUser(requests->list_type, record);
    std::vector<int32_t> codes;
    int32_t cnt[2] = {0, 0};
    bool counted = false;
    (void)count_directory(vol, group, user, cnt, &codes, false, &counted);
    if (counted && !append_entry(counts, cnt)) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
    for (int32_t c : codes) {
      const int32_t position = int32_t(i);
      if (!append_entry(errors, &position) || !append_entry(errors, &c)) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
    }
    if (!codes.empty()) all_ok = false;
  }
  if (!all_ok) return idm_fail(IDM_CHECK_RCODES);
  return 1;
}

int32_t IDM_idm_system_index(const _idm_models* record, int32_t* counts, int32_t* out) {
  int32_t ignored = 0;
  if (!out) out = &ignored;
  *out = 0;
  IDM_idm_idmerr_clear();
  if (!record || !counts) {
    *out = IDM_INVALID_ARG;
    return idm_fail(IDM_INVALID_ARG);
  }
  counts[0] = counts[1] = 0;
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) {
    _idm_error e{};
    IDM_idm_idmerr_get_error(&e);
    *out = int32_t(e.error_id);
    return 0;
  }
  std::vector<int32_t> codes;
  if (!count_directory(record->vol, IDM_idm_idmmodel_getGroup(IDM_TYPE_MODELS, record),
                       IDM_idm_idmmodel_getUser(IDM_TYPE_MODELS, record), counts, &codes, true)) {
    *out = codes.empty() ? IDM_VGSERVER_EXEC_ERROR : codes.back();
    return idm_fail(*out);
  }
  return 1;
}
