// Link tags of linked parts: the per-model tag table, the decoding of a
// drawing's linked-part management record (an administration block and
// tag blocks of big-endian words, read in 4096-byte windows), the volumes
// that reach a tag's place (found in the volume table, or a temporary
// volume "#nnn" registered for it), and the tag a linked part carries into
// another model (kept, renamed "+$<user>$nnnnn", or replaced by the
// destination's tag for the same place).
//
// Global state: lp_taginfo (one entry per model slot). Reads and adds to
// the volume table.
// Invariants:
//   1. A tag block is read only inside its window and its own length; a
//      block whose length or field lengths do not fit ends the decoding
//      (the tags before it stay).
//   2. Every tag list node owns its copy of the tag data.
#include "parts_lists.h"

#include "cfrec.h"
#include "drmcall.h"
#include "mltmi.h"
#include "parts.h"
#include "storeclient.h"
#include "syscode.h"
#include "vvtbl.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

parts_tag_info lp_taginfo[1001] = {};

namespace {

// The last node of each model's tag list: appends stay linear in the
// number of tags (every append goes through C_parts_sttaginfo, every
// removal through free_list).
PARTS_POP_LIST* tag_tail[1001] = {};

constexpr int32_t kNoVolume = 2022, kNoTempName = 2034, kNotRegistered = 2001, kNoServer = 2100;

int32_t be32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}
int32_t word_at(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
bool valid_mno(int32_t mno) { return mno >= 0 && mno <= 1000; }

// The layout of a tag block (the words in the block's byte order).
struct parts_def_apl_tag_infblk {
  int32_t blk_length;  // bytes of this block, this word included
  int32_t tag_type, status, parts_cnt;
  int32_t tag_length;  // bytes of tag_name in use
  char tag_name[16];
  int32_t host_length;  // bytes of host_name in use
  char host_name[32];
  int32_t port_no, file_type;
  int32_t path_length;  // bytes of path_name in use
  char path_name[1024];
};
static_assert(sizeof(parts_def_apl_tag_infblk) == PARTS_TAG_BLOCK_MAX);

// Offsets of the tag block's fields.
enum : int32_t {
  kLen = offsetof(parts_def_apl_tag_infblk, blk_length),
  kType = offsetof(parts_def_apl_tag_infblk, tag_type),
  kStatus = offsetof(parts_def_apl_tag_infblk, status),
  kParts = offsetof(parts_def_apl_tag_infblk, parts_cnt),
  kTagLen = offsetof(parts_def_apl_tag_infblk, tag_length),
  kTag = offsetof(parts_def_apl_tag_infblk, tag_name),
  kHostLen = offsetof(parts_def_apl_tag_infblk, host_length),
  kHost = offsetof(parts_def_apl_tag_infblk, host_name),
  kPort = offsetof(parts_def_apl_tag_infblk, port_no),
  kFileType = offsetof(parts_def_apl_tag_infblk, file_type),
  kPathLen = offsetof(parts_def_apl_tag_infblk, path_length),
  kPath = offsetof(parts_def_apl_tag_infblk, path_name),
};
static_assert(kPath == PARTS_TAG_BLOCK_FIXED && kHostLen == 36 && kPathLen == 80);
constexpr int32_t kSwapped[] = {kLen, kType, kStatus, kParts, kTagLen, kHostLen, kPort, kFileType, kPathLen};

// A machine-order block that fits: lengths within their fields and the block.
bool block_fits(const uint8_t* b) {
  const int32_t len = word_at(b + kLen), tl = word_at(b + kTagLen), hl = word_at(b + kHostLen),
                pl = word_at(b + kPathLen);
  return len >= PARTS_TAG_BLOCK_FIXED && len <= PARTS_TAG_BLOCK_MAX && tl >= 0 && tl <= 16 && hl >= 0 && hl <= 32 &&
         pl >= 0 && pl <= 1024 && kPath + pl <= len;
}

// A path with a ".." component.
bool climbs(const char* path) {
  for (const char* p = std::strstr(path, ".."); p != nullptr; p = std::strstr(p + 1, "..")) {
    const bool starts = p == path || p[-1] == '\\' || p[-1] == '/' || p[-1] == ':';
    const bool ends = p[2] == 0 || p[2] == '\\' || p[2] == '/';
    if (starts && ends) return true;
  }
  return false;
}

// Finds or registers the volume that reaches a tag's place: reg_vvno and
// curnt_stat.
void set_volume(parts_tag_data* t) {
  char volume[1025];
  std::memcpy(volume, t->path_name, sizeof volume);
  volume[sizeof volume - 1] = 0;
  if (t->file_type == 0) {
    if (char* semi = std::strchr(volume, ';')) *semi = 0;
  }
  int32_t vv = 0;
  int32_t st = C_parts_hnrvl2vv(t->file_type, t->host_name, volume, &vv);
  // A place read from a drawing that climbs out of its directory gets no volume.
  if (st == kNoVolume) st = climbs(volume) ? kNotRegistered : C_parts_regvvtbl(t->file_type, t->host_name, volume, &vv);
  t->reg_vvno = uint8_t(st == 0 ? vv : 0);
  t->curnt_stat = st == 0 ? 0 : st == kNoTempName ? 10 : 2;
}

void free_list(int32_t mno) {
  int32_t sig = 0;
  if (lp_taginfo[mno].tag_list) PARTS_POP_clear_list(&sig, lp_taginfo[mno].tag_list);
  lp_taginfo[mno] = parts_tag_info{};
  tag_tail[mno] = nullptr;
}

}  // namespace

void C_parts_aplswadm_tag(int32_t opt, int32_t* tagblk) {
  if (opt != 1) return;
  for (int32_t k = 0; k < 3; ++k) {
    uint8_t b[4];
    std::memcpy(b, &tagblk[k], 4);
    tagblk[k] = be32(b);
  }
}

void C_parts_aplswinf_tag(int32_t opt, const uint8_t* taginf, uint8_t* buf) {
  const int32_t len = std::clamp(be32(taginf + kLen), PARTS_TAG_BLOCK_FIXED, PARTS_TAG_BLOCK_MAX);
  std::memcpy(buf, taginf, size_t(opt == 1 ? len : PARTS_TAG_BLOCK_MAX));
  if (opt != 1) return;
  for (int32_t off : kSwapped) {
    const int32_t v = be32(taginf + off);
    std::memcpy(buf + off, &v, 4);
  }
}

int32_t C_parts_apltaglist(int32_t mno, int32_t io_cnt, int32_t olen, const uint8_t* buf, int32_t* rest,
                           int32_t* tag_admblk, uint8_t* tag_infblk) {
  *rest = 0;
  if (!valid_mno(mno) || olen <= 0) return 0;
  int32_t at = 0;
  if (io_cnt == 0) {
    if (olen < 12) {
      *rest = olen;
      return 0;
    }
    std::memcpy(tag_admblk, buf, 12);
    C_parts_aplswadm_tag(1, tag_admblk);
    lp_taginfo[mno].tag_cnt = tag_admblk[1];
    lp_taginfo[mno].add_cnt = 0;
    lp_taginfo[mno].status = tag_admblk[2];
    at = 12;
  }
  while (tag_admblk[1] > 0) {
    if (olen - at < 4) {
      *rest = olen - at;
      return 0;
    }
    const int32_t len = be32(buf + at);
    if (len < PARTS_TAG_BLOCK_FIXED || len > PARTS_TAG_BLOCK_MAX) {
      tag_admblk[1] = 0;  // a block that cannot be one: the decoding ends
      return 0;
    }
    if (len > olen - at) {
      *rest = olen - at;
      return 0;
    }
    std::memset(tag_infblk, 0, PARTS_TAG_BLOCK_MAX);
    C_parts_aplswinf_tag(1, buf + at, tag_infblk);
    if (!block_fits(tag_infblk)) {
      tag_admblk[1] = 0;
      return 0;
    }
    (void)C_parts_addtag(mno, tag_infblk);
    --tag_admblk[1];
    at += len;
  }
  return 0;
}

int32_t C_parts_addtag(int32_t mno, const uint8_t* b) {
  if (!valid_mno(mno) || !block_fits(b)) return 0;
  parts_tag_data t{};
  t.tag_type = word_at(b + kType);
  t.status = word_at(b + kStatus);
  t.parts_cnt = word_at(b + kParts);
  t.port_no = word_at(b + kPort);
  t.file_type = word_at(b + kFileType);
  std::memcpy(t.tag_name, b + kTag, size_t(word_at(b + kTagLen)));
  std::memcpy(t.host_name, b + kHost, size_t(word_at(b + kHostLen)));
  std::memcpy(t.path_name, b + kPath, size_t(word_at(b + kPathLen)));
  set_volume(&t);
  return C_parts_sttaginfo(mno, &t) == 0 ? 0 : 212;
}

parts_tag_info C_parts_gttaginfo(int32_t mno) { return valid_mno(mno) ? lp_taginfo[mno] : parts_tag_info{}; }

int32_t C_parts_sttaginfo(int32_t mno, const parts_tag_data* tagdata) {
  if (!valid_mno(mno)) return 2034;
  int32_t sig = 0;
  parts_tag_info& e = lp_taginfo[mno];
  PARTS_POP_LIST* after = e.tag_list == nullptr ? nullptr : tag_tail[mno] ? tag_tail[mno] : e.tag_list;
  PARTS_POP_LIST* n = PARTS_POP_append_list(&sig, after, tagdata, sizeof *tagdata);
  if (n == nullptr) return 2034;
  tag_tail[mno] = n;
  if (e.tag_list == nullptr) {
    e.tag_list = n;
    e.add_cnt = 1;
  } else {
    ++e.add_cnt;
  }
  return 0;
}

int32_t C_parts_chkinfo(int32_t opt, int32_t mno) {
  if (!valid_mno(mno)) return 0;
  free_list(mno);
  if (opt == 0) C_parts_exclexcp_delete(1, mno, nullptr);
  return 0;
}

void C_parts_cltaginfo(void) {
  static bool done = false;
  if (done) return;
  std::memset(lp_taginfo, 0, sizeof lp_taginfo);
  std::memset(tag_tail, 0, sizeof tag_tail);
  done = true;
}

// ---- volumes of tags -------------------------------------------------------------------------

// Host names of at most 512 characters, ASCII letters in either case: 0
// when equal, -1 or 1 (the byte order of the upper-cased names) otherwise.
int32_t C_parts_comphost(const char* hn1, const char* hn2) {
  char a[513] = {}, b[513] = {};
  std::snprintf(a, sizeof a, "%s", hn1 ? hn1 : "");
  std::snprintf(b, sizeof b, "%s", hn2 ? hn2 : "");
  SYS_string_strupr(a);
  SYS_string_strupr(b);
  const int c = std::strcmp(a, b);
  return c == 0 ? 0 : c < 0 ? -1 : 1;
}

int32_t C_parts_islochst(const char* hn) {
  if (C_parts_comphost(hn, "VGLOCAL") == 0) return 1;
  char mine[280] = {};
  int32_t ip = 0;
  if (C_dwg_GetLocalHostInfo(mine, &ip) != 0) return 0;  // unknown: not local
  return C_parts_comphost(hn, mine) == 0 ? 1 : 0;
}

int32_t C_parts_hnrvl2vv(int32_t check, const char* hn, const char* rvl, int32_t* vv) {
  *vv = 0;
  for (int32_t v = IDM_idm_vvtbl_vvnext(0); v != 0; v = IDM_idm_vvtbl_vvnext(v)) {
    const int32_t kind = IDM_idm_vvtbl_vvtype(v, 4);
    if ((check == 1 && kind != 4) || (check == 0 && kind == 4)) continue;
    const char* host = IDM_idm_vvtbl_vvname(v, 1);
    if (host == nullptr || C_parts_comphost(host, hn) != 0) continue;
    if (rvl != nullptr && rvl[0] != 0 && check == 0) {
      const char* dir = IDM_idm_vvtbl_vvname(v, 2);
      if (dir == nullptr || std::strcmp(dir, rvl) != 0) continue;
    }
    *vv = v;
    return 0;
  }
  return kNoVolume;
}

int32_t C_parts_regvvtbl(int32_t file_type, const char* hn, const char* path, int32_t* drv) {
  *drv = 0;
  if (C_drm_get_drwsys() == 2) return kNotRegistered;
  int32_t type = 4, where = 2;
  if (!C_parts_islochst(hn)) {
    int32_t sv = 0, ver = 0, rev = 0;
    if (C_dwg_getsvtp2(hn, &sv, &ver, &rev) != 0) return kNoServer;
    if (sv == 11 || sv == 12) type = 2;
    else if (sv == 13) type = 4;
    else if (sv == 21 || sv == 22 || sv == 23) type = 1;
    else return kNotRegistered;
    where = 1;
  }
  char alias[16] = {};
  bool found = false;
  for (int32_t k = 0; k <= 254 && !found; ++k) {
    std::snprintf(alias, sizeof alias, "#%.3d", k);
    found = IDM_idm_vvtbl_vvfind(alias) == 0;
  }
  if (!found) return kNoTempName;
  const int32_t v = IDM_idm_vvtbl_vvadd(type, alias, hn);
  if (v == 0) return kNotRegistered;
  (void)IDM_idm_vvtbl_vvvgdef(v, path);
  (void)IDM_idm_vvtbl_vvset(v, 2, where);
  (void)IDM_idm_vvtbl_vvset(v, 3, 1);
  (void)IDM_idm_vvtbl_vvvgidx(v, file_type == 0 ? 3 : 4);
  *drv = v;
  return 0;
}

// ---- tags carried by the part transfer -------------------------------------------------------

namespace {

constexpr int32_t kNoTag = 2036;

parts_tag_data* data_of(PARTS_POP_LIST* n) { return reinterpret_cast<parts_tag_data*>(n->data); }

}  // namespace

int32_t C_parts_querytag(int32_t mno, const char* tagname, parts_tag_data* tagdata) {
  if (!valid_mno(mno)) return kNoTag;
  for (PARTS_POP_LIST* n = lp_taginfo[mno].tag_list; n; n = n->next) {
    if (std::strcmp(data_of(n)->tag_name, tagname) == 0) {
      *tagdata = *data_of(n);
      return 0;
    }
  }
  return kNoTag;
}

int32_t C_parts_istagnam(int32_t mno, char* tagname) {
  std::memset(tagname, 0, 17);
  const char* uid = C_drm_cfguid();
  std::string prefix = std::string("+$") + (uid ? uid : "") + "$";
  std::replace(prefix.begin(), prefix.end(), ' ', '_');
  // The names in use, gathered once: the search stays linear.
  std::unordered_set<std::string> used;
  if (valid_mno(mno))
    for (PARTS_POP_LIST* n = lp_taginfo[mno].tag_list; n; n = n->next) used.insert(data_of(n)->tag_name);
  for (int32_t k = 0; k < 100000; ++k) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%.5d", k);
    const std::string name = (prefix + digits).substr(0, 16);
    std::memset(tagname, 0, 17);
    std::memcpy(tagname, name.data(), name.size());
    if (used.count(name) == 0) return kNoTag;
  }
  return 0;
}

int32_t C_parts_checktag(int32_t mno, char* tagname, parts_tag_data* tagdata) {
  int32_t result = 1;
  for (PARTS_POP_LIST* n = valid_mno(mno) ? lp_taginfo[mno].tag_list : nullptr; n; n = n->next) {
    const parts_tag_data& t = *data_of(n);
    const bool name = std::strcmp(t.tag_name, tagname) == 0;
    const bool place = C_parts_comphost(t.host_name, tagdata->host_name) == 0 &&
                       std::strcmp(t.path_name, tagdata->path_name) == 0;
    if (!name && !place) continue;
    if (place) {
      if (!name) {
        std::memset(tagname, 0, 17);
        std::memcpy(tagname, t.tag_name, strnlen(t.tag_name, 16));
      }
      *tagdata = t;
      return name ? 0 : 3;
    }
    (void)C_parts_istagnam(mno, tagname);
    std::memset(tagdata->tag_name, 0, sizeof tagdata->tag_name);
    std::memcpy(tagdata->tag_name, tagname, strnlen(tagname, 16));
    tagdata->tag_type = tagdata->status = tagdata->parts_cnt = 0;
    result = 2;
    break;
  }
  if (result == 1) tagdata->status = tagdata->parts_cnt = 0;
  tagdata->curnt_stat = 10;
  tagdata->reg_vvno = 0;
  return result;
}

int32_t C_parts_appndtag(int32_t mno, const parts_tag_data* tagdata) { return C_parts_sttaginfo(mno, tagdata); }

void C_parts_transtag_setvvtbl(parts_tag_data* tagdata) {
  tagdata->reg_vvno = 0;
  set_volume(tagdata);
}

int32_t C_parts_transtag(ELMPTR link_parts_ptr, int32_t tag_src_mno, int32_t tag_dst_mno) {
  parts_link2_inf link{};
  if (C_parts_gtlnk2dt(link_parts_ptr, &link) != 0) return 0;
  parts_tag_data tag{};
  char name[17] = {};
  std::memcpy(name, link.tag_name, strnlen(link.tag_name, 16));
  if (C_parts_querytag(tag_src_mno, name, &tag) != 0) return 0;
  const int32_t check = C_parts_checktag(tag_dst_mno, name, &tag);
  if (check == 0) return 0;
  if (check != 1) {
    C_mltmi_micrnt(link_parts_ptr.mno);
    // The link data names the tag it now has in the destination.
    std::memset(link.tag_name, 0, sizeof link.tag_name);
    std::memcpy(link.tag_name, name, strnlen(name, 16));
    part_hidden_inf* hidden = nullptr;
    int32_t count = 0;
    const bool got = C_parts_gthidtyp(link_parts_ptr, -1, 0, &hidden, &count) == 0;
    (void)C_parts_stlnk2dt(link_parts_ptr, link, got ? count : 0, got ? hidden : nullptr);
    if (got && hidden) C_parts_gthidtyp_free();
    if (check != 2) return 0;
  }
  C_parts_transtag_setvvtbl(&tag);
  (void)C_parts_appndtag(tag_dst_mno, &tag);
  return 0;
}
