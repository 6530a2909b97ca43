// Drafting files of the road tests (roadfix.h).
#include "roadfix.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "ovut2.h"
#include "v3fixture.h"

#include <algorithm>
#include <cstring>

namespace roadfix {

namespace {

int32_t data1(int32_t hp) { return vgk_h4(hp + HW_DATA1); }
void put_payload(int32_t hp, int32_t n, int32_t v) { (void)vgk_d4_put(data1(hp) + 2 + n, v); }

ELMPTR store(int32_t type, const std::vector<double>& d, int32_t sub = 0) {
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  int32_t hd[8] = {type, sub, 1, 0, 0, 1, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  return err == 0 ? p : ELMPTR{0, 0};
}

// Room in the view list for `views` views at once (the list holds the
// first): a list grown a view at a time would move to the data area's end
// with every view, a copy of it each time.
bool reserve_views(int views) {
  ELMPTR list{};
  if (C_meqry_getmdlh(3002, &list) != 0) return false;
  const int32_t plen = vgk_d4(data1(list.hp)) - 2;
  int32_t dp = 0;
  return plen == 2 && C_mgcrt_expdata(2, list, 2 * (views - 1), plen, &dp) == 0;
}

// A further view, number v, with empty class chains, its own identity axis
// and view matrix, and the first view as its parent; its entry of the view
// list (reserve_views) named.
int32_t add_view(int v) {
  const int32_t header[8] = {3005, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR o{};
  if (C_mgcrt_stodata(header, 31, &o) != 0) return 0;
  for (int32_t k = 0; k < 24; ++k) put_payload(o.hp, k, o.hp);
  ELMPTR list{};
  if (C_meqry_getmdlh(3002, &list) != 0) return 0;
  char id[4] = {'V', char('0' + v), ' ', ' '};
  int32_t idw = 0;
  std::memcpy(&idw, id, 4);
  put_payload(list.hp, 2 * v, idw);
  put_payload(list.hp, 2 * v + 1, o.hp);
  MODEL.mcurv = o.hp;
  const ELMPTR axis = store(2000, {0, 0, 1, 0, 1});
  const ELMPTR matrix = store(3006, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  if (axis.hp == 0 || matrix.hp == 0) return 0;
  put_payload(o.hp, 24, axis.hp);
  put_payload(o.hp, 25, matrix.hp);
  put_payload(o.hp, 26, 49);
  put_payload(49, 27, vgk_payload(49, 27) + 1);
  return o.hp;
}

bool add_overlay(const std::vector<Member>& members) {
  const int32_t n = int32_t(members.size());
  const int32_t header[8] = {3200, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR ov{};
  if (C_mgcrt_stodata(header, 2 + 13 * n, &ov) != 0) return false;
  for (int32_t k = 0; k < n; ++k) {
    _vgovrly rec{};
    rec.status = members[k].status;
    rec.color = members[k].color;
    rec.sho = members[k].sho;
    std::memset(rec.pnfn, ' ', sizeof rec.pnfn);
    std::memcpy(rec.pnfn, members[k].name.data(), std::min(members[k].name.size(), sizeof rec.pnfn));
    int32_t words[13];
    std::memcpy(words, &rec, sizeof words);
    for (int32_t w = 0; w < 13; ++w) put_payload(ov.hp, 13 * k + w, words[w]);
  }
  return vgk_d4_put(data1(1) + 2 + VGK_DIR_OVERLAY, ov.hp) != 0;
}

// The damage the drawing asks for in its view list.
bool spoil_view_list(const Drawing& d) {
  ELMPTR list{};
  if (C_meqry_getmdlh(3002, &list) != 0) return false;
  const int32_t plen = vgk_d4(data1(list.hp)) - 2;
  if (d.views_unlisted)
    for (int32_t k = 1; k < plen; k += 2)
      if (vgk_d4_put(data1(list.hp) + 2 + k, 0) == 0) return false;
  if (d.view_list_outside) {
    int32_t dp = 0;
    if (C_mgcrt_expdata(2, list, 2, plen, &dp) != 0) return false;
    (void)vgk_d4_put(dp + 2 + plen, 0);
    (void)vgk_d4_put(dp + 2 + plen + 1, MODEL.munint + 12 * 100);
  }
  return true;
}

// The damage the drawing asks for in the chains of its first view (header
// 49; the lines are class 2: their first and last element in payload words
// 3 and 4) and of the view list.
bool spoil_chain(const Drawing& d) {
  if (d.chain == Drawing::Chain::sound || d.chain == Drawing::Chain::every_end_moved) return true;
  const int32_t first_line = vgk_payload(49, 3);
  if (first_line == 49) return false;  // no line
  switch (d.chain) {
    case Drawing::Chain::sound:
    case Drawing::Chain::every_end_moved:  // (made with each view)
      return true;
    case Drawing::Chain::end_moved:
      put_payload(49, 4, 49);
      return true;
    case Drawing::Chain::into_next_view:
    case Drawing::Chain::list_names_line: {
      ELMPTR list{};
      if (C_meqry_getmdlh(3002, &list) != 0 || vgk_d4(data1(list.hp)) < 6) return false;  // a second view
      const int32_t second = vgk_d4(data1(list.hp) + 2 + 3);
      if (d.chain == Drawing::Chain::list_names_line) return vgk_d4_put(data1(list.hp) + 2 + 3, first_line) != 0;
      return vgk_h4_put(first_line + HW_DOWN, vgk_payload(second, 3)) != 0;
    }
  }
  return false;
}

}  // namespace

int32_t build_model(const Drawing& d) {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0) return 0;
  bool ok = C_mltmi_miactv(m) == 0 && C_mgcrt_initm() == 0;
  // Units: 25.4 drawing units per inch (millimetres), payload words 1-2 of
  // the model header.
  if (ok) ok = vgk_d8_put(data1(1) + 2 + 1, 25.4) != 0;
  // Dimension standard 1 in the low byte of payload word 0 (the empty model
  // carries 0, which no drawing has).
  if (ok && (vgk_payload(1, 0) & 0xFF) == 0) ok = vgk_d4_put(data1(1) + 2, vgk_payload(1, 0) | 1) != 0;
  if (ok && d.views > 1) ok = reserve_views(d.views);
  for (int v = 0; v < d.views && ok; ++v) {
    const int32_t view = v == 0 ? 49 : add_view(v);
    ok = view != 0;
    MODEL.mcurv = view;
    for (int k = 0; k < d.lines && ok; ++k) {
      // Line y = k from x = v to x = v + 10: normal (0, 1), distance k.
      ok = store(2, {0.0, 1.0, double(k), double(v), double(v + 10)}).hp != 0;
    }
    for (int k = 0; k < d.circles && ok; ++k)
      ok = store(3, {double(v), double(k), 5.0, 0.0, 6.283185307179586}).hp != 0;
    if (ok && d.chain == Drawing::Chain::every_end_moved && d.lines > 0) put_payload(view, 4, view);
  }
  MODEL.mcurv = 49;
  if (ok && d.overlay_table) ok = add_overlay(d.members);
  if (ok && (d.views_unlisted || d.view_list_outside)) ok = spoil_view_list(d);
  if (ok) ok = spoil_chain(d);
  (void)C_mgqry_update(1);
  if (ok) {
    char title[100];
    std::memset(title, ' ', sizeof title);
    std::memcpy(title, d.title.data(), std::min(d.title.size(), sizeof title));
    char user[8] = {'T', 'E', 'S', 'T', ' ', ' ', ' ', ' '}, time[4] = {'0', '9', '4', '5'}, date[8], apid[3] = {};
    std::memset(date, ' ', sizeof date);
    std::memcpy(date, d.date.data(), std::min(d.date.size(), sizeof date));
    ok = C_mltmi_drmtxt(1, m, title) == 0 && C_mltmi_drmlog(1, m, 1, user, time, date, apid) == 0;
  }
  if (!ok) {
    (void)C_mltmi_miclos(m);
    return 0;
  }
  return m;
}

std::vector<uint8_t> bytes(const Drawing& d) {
  const int32_t m = build_model(d);
  if (m == 0) return {};
  (void)C_mltmi_micrnt(m);
  v3fix::FileLayout s;
  s.little = true;
  s.name = "ROADFIX";
  s.title = d.title;
  const int32_t nh = (MODEL.munint - 1) / 12;
  for (int32_t e = 0; e < nh; ++e) {
    const int32_t hp = 12 * e + 1;
    v3fix::ElemHeader h;
    const uint32_t w0 = uint32_t(vgk_h4(hp)), w1 = uint32_t(vgk_h4(hp + 1)), w2 = uint32_t(vgk_h4(hp + 2));
    h.sgtlwpack = uint16_t(w0 & 0xFFFFu);
    h.generic_type = uint16_t(w0 >> 16);
    h.reserve = uint16_t(w1 & 0xFFFFu);
    h.end_con = uint16_t(w1 >> 16);
    h.line_style = uint16_t(w2 & 0xFFFFu);
    h.color = uint16_t(w2 >> 16);
    for (int32_t k = 0; k < 9; ++k) h.w[k] = uint32_t(vgk_h4(hp + 3 + k));
    s.headers.push_back(h);
  }
  for (int32_t a = 1; a < MODEL.mdatao; ++a) s.data.push_back(uint32_t(vgk_d4(a)));
  s.mfree = MODEL.mfree;
  std::vector<uint8_t> out = v3fix::build(s);
  // Last-change log date of the header record (file offset 20 + 216).
  if (out.size() > 20 + 224) {
    std::memset(&out[20 + 216], ' ', 8);
    std::memcpy(&out[20 + 216], d.date.data(), std::min<size_t>(d.date.size(), 8));
  }
  (void)C_mltmi_miclos(m);
  return out;
}

bool write(const std::string& path, const Drawing& d) {
  const std::vector<uint8_t> b = bytes(d);
  return !b.empty() && v3fix::write_file(path, b);
}

ELMPTR new_detail() {
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  if (C_mgcrt_stodata(header, 30, &d) != 0) return ELMPTR{0, 0};
  const int32_t a = vgk_h4(d.hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(a + 2 + k, d.hp);
  return d;
}

}  // namespace roadfix
