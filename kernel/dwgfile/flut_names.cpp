// The name check of a drawing and its overlay members before they are
// filed: every id valid for the volume's server type and, where names have
// no case, no two alike. In a file of its own: it reads the model, which
// the other file-list utilities do not.
//
// Writes the two names kept from the last failed check.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "drmcall.h"
#include "flut.h"
#include "meqry.h"
#include "mltmi.h"
#include "osut.h"
#include "ovut2.h"
#include "storeclient.h"
#include "vvtbl.h"

namespace {

// The names kept from the last failed name check (20 characters each).
char save_dupid[2][21] = {"                    ", "                    "};
constexpr int32_t kServerNames = 99;  // drawing-server name rules
constexpr int32_t kMaxMembers = 200;

}  // namespace

int32_t C_flut_dupmemck(int32_t option, int32_t drv, int32_t mno, char* dupid) {
  if (option == 2) {
    std::memcpy(dupid, save_dupid, sizeof save_dupid);
    return 0;
  }
  const int32_t cmno = MD.cmno;
  if (!vgk_model_valid(mno) || C_mltmi_micrnt(mno) != 0) return 0;
  // The drawing's own id, then each overlay member's that is in use.
  using Id = std::array<char, 21>;
  std::vector<Id> ids;
  auto add = [&](const char* name) {
    Id id{};
    std::memcpy(id.data(), name, 20);
    ids.push_back(id);
  };
  char pnfn[40] = {}, stat[2] = {}, text[12] = {};
  int32_t dwgtyp = 0;
  (void)C_mltmi_drmatr(0, mno, pnfn, &dwgtyp, stat, text);
  add(pnfn);
  std::vector<int32_t> words(size_t(13) * kMaxMembers, 0);
  int32_t num = 0;
  if (C_meqry_getovly(kMaxMembers, &num, words.data()) != 0) num = 0;
  num = std::clamp(num, int32_t(0), kMaxMembers);
  for (int32_t k = 0; k < num; ++k) {
    _vgovrly m;
    std::memcpy(&m, &words[size_t(13) * k], sizeof m);
    if (m.status != 9) add(m.pnfn);
  }
  int32_t type = kServerNames;
  int32_t result = 0;
  bool checked = true;
  if (C_flut_getosvg(drv)) {
    const char* host = IDM_idm_vvtbl_vvname(drv, 1);
    if (!host || host[0] == '\0') checked = false;
    else type = C_dwg_getsvtp(host);
  }
  auto upper = [](const Id& id) {
    Id u = id;
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
  };
  auto report = [&](int32_t slot, const Id& id) {
    std::memcpy(dupid + 21 * slot, id.data(), 21);
    std::memcpy(save_dupid[slot], id.data(), 21);
  };
  for (size_t i = 0; checked && result == 0 && i < ids.size(); ++i)
    if (C_osut_ckname(type, upper(ids[i]).data()) != 0) {
      report(0, ids[i]);
      result = 140;
    }
  if (checked && result == 0 && (type == kServerNames || type == 13)) {
    // Names without case: the first pair of equal ids (sorted copies keep
    // this linear in the member count).
    std::vector<std::pair<Id, size_t>> sorted;
    for (size_t i = 0; i < ids.size(); ++i) sorted.emplace_back(upper(ids[i]), i);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t first = ids.size(), second = ids.size();
    for (size_t k = 0; k + 1 < sorted.size(); ++k)
      if (sorted[k].first == sorted[k + 1].first) {
        // Among equal runs, the pair whose earlier member comes first.
        const size_t a = sorted[k].second, b = sorted[k + 1].second;
        if (a < first || (a == first && b < second)) first = a, second = b;
      }
    if (first < ids.size()) {
      report(0, ids[first]);
      report(1, ids[second]);
      result = 130;
    }
  }
  if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  return result;
}

