// The linked-part management record of a drawing read into its model's tag
// table when the drawing is opened: application-data record 5008 (stored
// zero-byte suppressed) or, without it, record 8 (plain), read in 4096-byte
// windows and decoded by the tag-list reader (parts_tags.cpp). A drawing
// file whose model carries the original-link flag keeps the record in its
// companion file with the extension "._LP".
//
// Reads the volume table and the model's part flags; changes the drawing
// file extension only while the companion file is read (restored on every
// path). Writes lp_taginfo[mno].
#include "parts_lists.h"

#include "aplarea.h"
#include "cfrec.h"
#include "drmcall.h"
#include "dwgfile.h"
#include "parts.h"
#include "storeclient.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kWindow = 4096;
constexpr int32_t kNoRecord = 4002;
constexpr int32_t kRecords[2][2] = {{5008, 1}, {8, 0}};  // record, compression kind

// Record `id`'s compression kind for its opening.
int32_t kind_of(int32_t id) { return id == kRecords[0][0] ? kRecords[0][1] : kRecords[1][1]; }

}  // namespace

int32_t C_parts_aplsvdat_tag_qryidsize(int32_t opt_fsys, const char* hnm, const char* vnm, const char* group,
                                       const char* user, const char* dwg_id, int32_t apl_id, int32_t* apl_size) {
  TAG_VGSV_GETCMI cmi{};
  int32_t st = 1;
  if (opt_fsys == DWIO_FSYS_STORE) {
    st = C_apl_getcmi(hnm, vnm, group, user, dwg_id, apl_id, &cmi);
  } else {
    char name[64] = {}, fname[1025] = {};
    std::strncpy(name, dwg_id ? dwg_id : "", 40);
    C_dwio_exosnm(1, name, fname);
    st = C_apl_c_getcmi(hnm, user, fname, apl_id, &cmi);
  }
  if (st != 0 || cmi.orgl <= 0) {
    *apl_size = 0;
    return kNoRecord;
  }
  *apl_size = cmi.orgl;
  return 0;
}

int32_t C_parts_aplsvdat_tag(int32_t opt_fsys, const char* hnm, const char* vnm, const char* group, const char* user,
                             const char* dwg_id, int32_t* apl_id, int32_t* apl_size) {
  for (const auto& r : kRecords) {
    if (C_parts_aplsvdat_tag_qryidsize(opt_fsys, hnm, vnm, group, user, dwg_id, r[0], apl_size) == 0) {
      *apl_id = r[0];
      return 0;
    }
  }
  return kNoRecord;
}

int32_t C_parts_aplsvdat_tag_aplget(int32_t opt_fsys, const char*, const char*, const char*, const char*,
                                    const char*, int32_t mno, int32_t hd) {
  // A window with room for the longest block carried over from the last.
  static uint8_t buf[kWindow];
  static uint8_t infblk[PARTS_TAG_BLOCK_MAX];
  int32_t admblk[3] = {};
  int32_t carried = 0;
  for (int32_t io_cnt = 0;; ++io_cnt) {
    int32_t len = kWindow - carried;
    if (C_dwio_aplread(opt_fsys, hd, &len, buf + carried) != 0) return 0;
    const bool last = len < kWindow - carried;
    int32_t rest = 0;
    if (C_parts_apltaglist(mno, io_cnt, carried + len, buf, &rest, admblk, infblk) != 0) return 0;
    rest = std::clamp(rest, int32_t(0), carried + len);
    std::memmove(buf, buf + carried + len - rest, size_t(rest));
    carried = rest;
    if (last || carried >= kWindow || admblk[1] <= 0) return 0;
  }
}

int32_t C_parts_aplsvdat(int32_t drv, const char* group, const char* user, const char* dwgid, int32_t mno) {
  (void)C_parts_chkinfo(1, mno);
  if (mno < 0 || mno > 1000) return 0;
  const int32_t fsys = group == nullptr || group[0] == 0 ? DWIO_FSYS_CLIENT : DWIO_FSYS_STORE;
  char hnm[1025] = {}, vnm[1025] = {};
  if (C_parts_dwghtvol(0x10003, drv, hnm, vnm) != 0) return 0;
  // The companion file of a drawing file with original links.
  std::string saved;
  int32_t orglink = 0;
  if (fsys == DWIO_FSYS_CLIENT && C_parts_drmcminf(1, mno, &orglink) == 0 && orglink == 1) {
    const char* ext = C_drm_cfgext_os();
    saved.assign(ext ? ext : "", ext ? strnlen(ext, 4) : 0);
    (void)C_drm_cfsext_os("._LP");
  }
  int32_t id = 0, size = 0, hd = 0;
  if (C_parts_aplsvdat_tag(fsys, hnm, vnm, group, user, dwgid, &id, &size) == 0 &&
      C_dwio_aplopen(fsys, kind_of(id), 1, hnm, vnm, group, user, dwgid, id, size, &hd) == 0) {
    (void)C_parts_aplsvdat_tag_aplget(fsys, hnm, vnm, group, user, dwgid, mno, hd);
    int32_t olen = 0;
    (void)C_dwio_aplclose(fsys, hd, &olen);
  }
  if (orglink == 1 && fsys == DWIO_FSYS_CLIENT) (void)C_drm_cfsext_os(saved.c_str());
  return 0;
}
