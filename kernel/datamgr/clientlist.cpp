// Drawing list requests of the data manager: the store's search request
// built from a drawing search record, the start, fetch and end calls of a
// drawing list of a store user directory or of a directory of drawing files,
// and the parser that turns one list entry into a drawing record.
//
// Reads Client_Search_Mode, the configured drawing-file extension and the
// layout switch of the configuration, IDM_DebugState; writes
// Client_listmake_count (only while file traces are on).
//
// List entry (offsets from the start of its information block, which
// follows the drawing name: 20 bytes for store drawings, 40 for files):
//   0 'P' plot drawing        1 access character '1'..'4'
//   2 'O' overlay drawing     3 '1' raster, '2'/'3' image, 'M'
//   4 drawing-type code (2)   6 version of an 'S' type (2)   10 top bit
//  28 drawing text (57)     128 update date (7)  136 update time (4)
// 140 updating user (8)     148 creation date (7) 156 creation time (4)
// 160 creating user (8)     168 size (int32)     172 password (8)
// 180 compression word     188 top bit: layout   193 flags word of files
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "cfinfo.h"
#include "idmclient.h"
#include "idmerr.h"
#include "pkitf.h"
#include "storeclient.h"

namespace {

constexpr char kAnyName[] = ",,,,,,,,,,,,,,,,,,,,";  // the store's any-name pattern
constexpr int32_t kEntryMax = 300;                    // longest entry parsed (264 bytes and room)

bool file_traces() { return (IDM_DebugState & IDM_DEBUG_FILE) != 0; }

// Local time as asctime writes it (with its newline removed by the format).
const char* now_text() {
  static char text[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!localtime_r(&now, &tm) || !asctime_r(&tm, text)) std::snprintf(text, sizeof text, "?\n");
  return text;
}

// Appends text to the pattern unless it would not fit (with its terminator).
bool append_wild(char* wild, size_t size, const char* text) {
  const size_t have = std::strlen(wild), add = std::strlen(text);
  if (have + add + 1 > size) return false;
  std::memcpy(wild + have, text, add + 1);
  return true;
}

// Calendar form of a bound, moved one day on when next_day is set.
void put_bound(const _idm_date& date, bool next_day, int32_t* out) {
  int32_t cal[5] = {};
  if (!IDM_idm1_idmdate_tocalendar(&date, cal)) {
    std::memset(out, 0, 5 * sizeof(int32_t));
    return;
  }
  if (next_day) {
    int32_t days = 31;
    IDM_idm1_idmdate_returndays(cal[0], cal[1], &days);
    if (cal[2] < days) {
      ++cal[2];
    } else {
      cal[2] = 1;
      if (++cal[1] > 12) {
        cal[1] = 1;
        ++cal[0];
      }
    }
  }
  std::memcpy(out, cal, sizeof cal);
}

// Sort keys and ranges of the next list: pairs of 16-bit values in zeroed
// 40-byte areas.
void sort_request(const _idm_search* s, int32_t* keys, int32_t* ranges, int32_t* work) {
  int16_t k[20] = {}, r[20] = {};
  k[0] = int16_t(s->order % 10);
  k[1] = int16_t(s->order / 10);
  r[0] = int16_t(s->start);
  r[1] = int16_t(s->end);
  if (s->order == 41 || s->order == 42) {
    k[2] = k[0];
    k[3] = k[1];
    r[2] = int16_t(s->start2);
    r[3] = int16_t(s->end2);
  }
  std::memcpy(keys, k, sizeof k);
  std::memcpy(ranges, r, sizeof r);
  std::memset(work, 0, 40);
}

// Decimal value of at most n leading digits.
int32_t digits_value(const uint8_t* p, int32_t n) {
  int32_t v = 0;
  for (int32_t i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

void copy_field(char* out, const uint8_t* in, size_t n) {
  std::memcpy(out, in, n);
  out[n] = '\0';
}

template <typename X>
void parse_listinfo(X* m, int32_t type, int32_t entry_size, const uint8_t* block) {
  char text[58];
  copy_field(text, block + 28, 57);
  IDM_idm1_idmstr_clmdltxt(text);
  std::memset(m->modeltext, 0, sizeof m->modeltext);
  std::memcpy(m->modeltext, text, std::strlen(text));

  if (type == IDM_TYPE_MODELXC && entry_size >= 256) {
    int32_t flags;
    std::memcpy(&flags, block + 193, 4);
    m->read_flag = ((flags & 4) && !(flags & 2)) ? 3 : 1;
  } else {
    const uint8_t access = block[1];
    m->read_flag = (access >= '1' && access <= '4') ? access - '0' : 5;
  }

  int32_t attributes = 0;
  if (block[0] == 'P') attributes += IDM_ATTR_PLOT;
  if (block[2] == 'O') attributes += IDM_ATTR_OVERLAY;
  if (block[3] == '1')
    attributes += IDM_ATTR_RASTER;
  else if (block[3] == '2' || block[3] == '3')
    attributes += IDM_ATTR_IMAGE;
  if ((block[188] & 0x80) && IDMINI_idm_mminfo_mmglayout()) attributes += IDM_ATTR_LAYOUT;
  m->attributes = attributes;

  std::memset(m->dwgver, 0, sizeof m->dwgver);
  const uint8_t c0 = block[4], c1 = block[5];
  if (c0 == '3' && c1 >= '0' && c1 <= '9') {
    m->dwgtype = 8;
    m->dwgver[0] = char(c0);
    m->dwgver[1] = char(c1);
  } else if (c0 == '3') {
    m->dwgtype = 0;
  } else if (c0 == 'S' && c1 && std::strchr("DPALSC", c1)) {
    static constexpr struct {
      char code;
      int32_t type;
    } kStoreTypes[] = {{'D', 16}, {'P', 32}, {'A', 64}, {'L', 128}, {'S', 256}, {'C', 512}};
    for (const auto& t : kStoreTypes)
      if (t.code == char(c1)) m->dwgtype = t.type;
    m->dwgver[0] = char(block[6]);
    m->dwgver[1] = char(block[7]);
  } else if (c0 == 0xFF && c1 == 0xFF) {
    m->dwgtype = 0;
  } else {
    m->dwgtype = (block[3] == 'M' && !(c0 & 0x20) && (block[10] & 0x80)) ? 2 : 1;
  }

  m->update.date = digits_value(block + 128, 7);
  m->update.time = digits_value(block + 136, 4);
  m->create.date = digits_value(block + 148, 7);
  m->create.time = digits_value(block + 156, 4);
  if (m->dwgtype < 8) {
    for (int32_t* d : {&m->update.date, &m->create.date})
      if (*d < 1900000) *d += *d < 65000 ? 2000000 : 1900000;
  }

  int32_t size, comp;
  std::memcpy(&size, block + 168, 4);
  std::memcpy(&comp, block + 180, 4);
  m->dwgsize = double(size);
  m->comp_flag = comp;
  m->reserved = 0;
  copy_field(m->password, block + 172, 8);
  copy_field(m->cuserid, block + 160, 8);
  copy_field(m->uuserid, block + 140, 8);
}

int32_t start_traced(int32_t rc, int32_t* list_handle) {
  if (rc != 0) {
    if (file_traces()) std::printf("List5m Error %d\n", rc);
    return IDM_idm1_rcode_dwg_to_idm(rc);
  }
  if (file_traces()) {
    ++Client_listmake_count;
    std::printf("Drawing list file  MAKE:  file_handle %d  Make count %d\n", list_handle ? *list_handle : 0,
                Client_listmake_count);
    std::printf("List5m : %s\n", now_text());
  }
  return 0;
}

int32_t end_traced(int32_t rc, int32_t list_handle, const char* label) {
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  if (file_traces()) {
    --Client_listmake_count;
    std::printf("Drawing list file  DELETE: file_handle %d  Make count %d\n", list_handle, Client_listmake_count);
    std::printf("%s : %s\n", label, now_text());
  }
  return 0;
}

int32_t fetch_result(int32_t rc, int32_t start, const int32_t* mdlcnt, int32_t* rcode) {
  if (rc != 0 && rc != 40) {
    *rcode = IDM_idm1_rcode_dwg_to_idm(rc);
    return 0;
  }
  if (rc == 40 || (start != 0 && (!mdlcnt || *mdlcnt == 0))) *rcode = IDM_EXCEED_DATA;
  return 1;
}

}  // namespace

void IDM_idm1_client_mkreq(int32_t store, const _idm_search* s, TAG_VGSV_LIST5M* req) {
  std::memset(req, 0, sizeof *req);
  if (!s) return;
  const int32_t type = s->type;
  char name[sizeof s->model_name + 1] = {};
  std::memcpy(name, s->model_name, sizeof s->model_name);
  int32_t kinds = s->dwgtype;  // working copy of the drawing-type selection

  // 1. Name pattern.
  if (store) {
    if (type & 1) {
      append_wild(req->szWild, sizeof req->szWild, name);
      req->lSrchSb |= 1;
    } else {
      append_wild(req->szWild, sizeof req->szWild, kAnyName);
    }
  } else if (Client_Search_Mode != 0 && (type & 4)) {
    char stem[sizeof name];
    if (type & 1) {
      std::memcpy(stem, name, sizeof stem);
      char* dot = std::strrchr(stem, '.');
      if (dot) *dot = '\0';
    } else {
      std::strcpy(stem, "*");
    }
    kinds &= ~(1 | 2 | 4);
    static constexpr struct {
      int32_t bit;
      const char* ext;  // null: the configured extension of drawing files
    } kKinds[] = {{8, nullptr}, {16, ".PMM"}, {32, ".PMP"}, {64, ".PMA"}, {256, ".PMS"}, {128, ".PML"}, {512, ".PMC"}};
    for (const auto& k : kKinds) {
      if (!(kinds & k.bit)) continue;
      char part[sizeof stem + 16];
      std::snprintf(part, sizeof part, "%s%s;", stem, k.ext ? k.ext : IDMINI_idm_cfinfo_cfgext_os());
      append_wild(req->szWild, sizeof req->szWild, part);
      kinds &= ~k.bit;
    }
    const size_t n = std::strlen(req->szWild);
    if (n > 0 && req->szWild[n - 1] == ';') req->szWild[n - 1] = '\0';
    req->lSrchSb |= 1;
  } else {
    if (type & 1) {
      append_wild(req->szWild, sizeof req->szWild, name);
    } else {
      append_wild(req->szWild, sizeof req->szWild, "*");
      const char* dot = std::strrchr(name, '.');
      if (dot) append_wild(req->szWild, sizeof req->szWild, dot);
    }
    req->lSrchSb |= 1;
  }

  // 2. Drawing text.
  if ((type & 2) && s->model_text[0] != '\0') {
    std::memcpy(req->szText, s->model_text, strnlen(s->model_text, sizeof req->szText - 1));
    req->lSrchSb |= 2;
  }

  // 3. Drawing type.
  if (store) {
    req->lDwgTyp = 1023;
    const bool every = (s->dwgtype & (1 | 2 | 4)) && (s->dwgtype & 1016) == 1016;
    if ((type & 4) && !every) {
      req->lDwgTyp = s->dwgtype;
      req->lSrchSb |= 4;
    }
  } else if ((type & 4) && kinds != 0) {
    req->lDwgTyp = s->dwgtype;
    req->lSrchSb |= 4;
  }

  // 4. User id, blank-padded and not terminated.
  if (type & 8) {
    std::memset(req->szUpdUid, ' ', sizeof req->szUpdUid);
    std::memcpy(req->szUpdUid, s->user_id, strnlen(s->user_id, sizeof req->szUpdUid));
    req->lSrchSb |= 8;
  }

  // 5. Dates.
  if (type & 128) {
    put_bound(s->cdate_after, false, req->lCrtAf);
    req->lSrchSb |= 128;
  }
  if (type & 256) {
    put_bound(s->cdate_before, true, req->lCrtBf);
    req->lSrchSb |= 256;
  }
  if (type & 16) {
    put_bound(s->date_after, false, req->lUpdAf);
    req->lSrchSb |= 16;
  }
  if (type & 32) {
    put_bound(s->date_before, true, req->lUpdBf);
    req->lSrchSb |= 32;
  }

  // 6. Attributes; 7. import data.
  if (type & 64) {
    req->lDwgAtt2 = s->attributes;
    req->lSrchSb |= 64;
  }
  if (type & 8192) {
    std::memcpy(req->byImpData, s->import_data, sizeof req->byImpData);
    req->lSrchSb |= 8192;
  }

  // 8. Bit 512 replaces the selection bits.
  if (type & 512) req->lSrchSb = 512;
}

int32_t IDM_idm1_client_listm(const char* host, const char* volume, const char* group, const char* user,
                              const _idm_search* Search, int32_t* mdlcnt, int32_t* list_handle) {
  if (!Search) return IDM_INVALID_ARG;
  int32_t keys[10], ranges[10], work[10];
  sort_request(Search, keys, ranges, work);
  (void)C_dwg_srtmod(host, volume, group, user, keys, ranges, work);
  TAG_VGSV_LIST5M request;
  IDM_idm1_client_mkreq(1, Search, &request);
  return start_traced(C_dwg_list5m(host, volume, group, user, &request, mdlcnt, list_handle), list_handle);
}

int32_t IDM_idm1_client_clistm(const char* host, const char* path, const _idm_search* Search, int32_t* mdlcnt,
                               int32_t* list_handle) {
  if (!Search) return IDM_INVALID_ARG;
  int32_t keys[10], ranges[10], work[10];
  sort_request(Search, keys, ranges, work);
  (void)C_dwg_c_srtmod(host, path, keys, ranges, work);
  TAG_VGSV_LIST5M request;
  IDM_idm1_client_mkreq(0, Search, &request);
  return start_traced(C_dwg_c_list5m(host, path, &request, mdlcnt, list_handle), list_handle);
}

int32_t IDM_idm1_client_listg(int32_t List_Handle, int32_t start, int32_t getcnt, int32_t* mdlcnt, void* buff,
                              int32_t* rcode) {
  int32_t ignored = 0;
  if (!rcode) rcode = &ignored;
  *rcode = 0;
  if (mdlcnt) *mdlcnt = 0;
  return fetch_result(C_dwg_list5g(List_Handle, start + 1, getcnt, mdlcnt, buff), start, mdlcnt, rcode);
}

int32_t IDM_idm1_client_clistg(int32_t List_Handle, int32_t start, int32_t getcnt, int32_t* mdlcnt, void* buff,
                               int32_t* rcode) {
  int32_t ignored = 0;
  if (!rcode) rcode = &ignored;
  *rcode = 0;
  if (mdlcnt) *mdlcnt = 0;
  return fetch_result(C_dwg_c_list5g(List_Handle, start + 1, getcnt, mdlcnt, buff), start, mdlcnt, rcode);
}

int32_t IDM_idm1_client_listc(int32_t list_handle) {
  return end_traced(C_dwg_list5c(list_handle), list_handle, "List5c");
}

int32_t IDM_idm1_client_clistc(int32_t list_handle) {
  return end_traced(C_dwg_c_list5c(list_handle), list_handle, "cList5c");
}

void IDM_idm1_client_stsearchmd(int32_t mode) { Client_Search_Mode = mode; }

int32_t IDM_idm1_mdllist_setdata(int32_t type, int32_t buffsize, const void* buff, void* modellist) {
  if (type < IDM_TYPE_MODELS || type > IDM_TYPE_MODELXC || !modellist) return 0;
  // The entry, zero-extended to the longest layout read, so that a short
  // entry never reads past its end.
  uint8_t entry[kEntryMax] = {};
  const int32_t have = buff ? (buffsize < 0 ? 0 : (buffsize > kEntryMax ? kEntryMax : buffsize)) : 0;
  if (have) std::memcpy(entry, buff, size_t(have));
  switch (type) {
    case IDM_TYPE_MODELS: {
      auto* m = static_cast<_idm_models*>(modellist);
      std::memset(m->modelname, 0, sizeof m->modelname);
      std::memcpy(m->modelname, entry, 20);
      break;
    }
    case IDM_TYPE_MODELSC: {
      auto* m = static_cast<_idm_models_clear_file*>(modellist);
      std::memset(m->modelname, 0, sizeof m->modelname);
      std::memcpy(m->modelname, entry, 24);
      break;
    }
    case IDM_TYPE_MODELX: {
      auto* m = static_cast<_idm_modelx*>(modellist);
      std::memset(m->modelname, 0, sizeof m->modelname);
      std::memcpy(m->modelname, entry, 20);
      parse_listinfo(m, type, buffsize, entry + 20);
      break;
    }
    case IDM_TYPE_MODELXC: {
      auto* m = static_cast<_idm_modelx_clear_file*>(modellist);
      std::memset(m->modelname, 0, sizeof m->modelname);
      std::memcpy(m->modelname, entry, 24);
      parse_listinfo(m, type, buffsize, entry + 40);
      break;
    }
  }
  return 1;
}
