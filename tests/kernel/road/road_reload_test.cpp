// The reload of QDIMPORT_GetNextDrawing after the open, in process with the
// local store server: when the model is still the one the open loaded, the
// reload takes its areas instead of reading the file again, and everything
// it leaves (statuses, drawing information, every open model's image and
// records, the current-model record, the files on drive C) is exactly what
// a reload from the file leaves. Drawings in both byte orders, the notes
// drawing, a model changed after the open, a file rewritten after the open
// and an overlay file whose members are loaded.
#include "road_env.h"
#include "roadfix.h"

#include "dwgfile.h"
#include "mltmi.h"
#include "qdimport.h"
#include "units.h"

#include <utime.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// What an import leaves after the reload, compared part by part.
struct Left {
  std::string statuses;  // results and out-values of the open and the reload
  std::string infos;     // the drawing-information list
  std::string models;    // the model table and every open model
  std::string current;   // the current-model record and the units
  std::map<std::string, std::string> files;  // drive C
};

std::string model_image(int32_t m) {
  const _DIR& s = MD.mddir[m - 1];
  std::string out = bytes(&m, 4);
  out += bytes(&s.h.len, 4) + bytes(s.h.data, size_t(s.h.len) * 4);
  out += bytes(&s.d.len, 4) + bytes(s.d.data, size_t(s.d.len) * 4);
  std::vector<char> rec(sizeof(MIMGR));
  std::memcpy(rec.data(), s.mimgr, sizeof(MIMGR));
  for (size_t off : {offsetof(MIMGR, pvi_data), offsetof(MIMGR, imp_data), offsetof(MIMGR, RootStorage)})
    std::memset(rec.data() + off, 0, sizeof(void*));  // addresses, not contents
  out += bytes(rec.data(), rec.size());
  out += bytes(s.drmcm, sizeof(DRMCM_REC));
  return out;
}

// Where two images first differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return "sizes " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(k);
}

enum class After { nothing, change_model, rewrite_file };

struct Case {
  const char* what;
  std::string file;  // in files/
  After after;
  int32_t served, reread;  // served loads and loads made again from the file
};

}  // namespace

class RoadReload : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    register_store();
  }

  // Writes the drawing with `lines` lines and a fixed file time: the time is
  // part of the loaded model, so the two runs of a rewrite case must see the
  // same file at each step even when they straddle a second.
  void rewrite(const std::string& name, int lines) {
    mkdrawing("--lines " + std::to_string(lines), name);
    const utimbuf stamp{1700000000 + lines, 1700000000 + lines};
    ASSERT_EQ(utime(file(name).c_str(), &stamp), 0);
  }

  // Open, walk every view, then the reload (with or without the kept model)
  // and what follows it for an overlay file; what the import leaves after
  // each reload and before the close.
  Left import(const Case& c, bool keep) {
    const std::string path = file(c.file);
    if (c.after == After::rewrite_file) rewrite(c.file, 40);
    Left left;
    int32_t mno = -1, count = -1;
    drawinginfo info{};
    const int32_t opened = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info);
    left.statuses = bytes(&opened, 4) + bytes(&mno, 4) + bytes(&count, 4) + bytes(&info, sizeof info);
    for (int32_t drawing = mno, more = opened; more == 1;) {
      _qdimport_view v{};
      for (int32_t k = QDIMPORT_GetFirstView(&v); k == 1; k = QDIMPORT_GetNextView(&v)) {
        segmentinfo s{};
        for (int32_t r = QDIMPORT_GetFirstSegment(&v, &s); r == 1; r = QDIMPORT_GetNextSegment(&v, &s)) {}
        polylineinfo p{};
        for (int32_t r = QDIMPORT_GetFirstPolyline(&v, &p); r == 1; r = QDIMPORT_GetNextPolyline(&v, &p)) {}
      }
      if (drawing == mno) {
        if (c.after == After::change_model && vgk_model_valid(1)) MD.mddir[0].d.data[3] ^= 0x5A5A;
        if (c.after == After::rewrite_file) rewrite(c.file, 41);
        if (!keep) C_dwio_forget();
      }
      int32_t next = -1;
      drawinginfo ni{};
      more = QDIMPORT_GetNextDrawing(path.c_str(), drawing, &next, &ni);
      left.statuses += bytes(&more, 4) + bytes(&next, 4) + bytes(&ni, sizeof ni);
      drawing = next;
      left.models += bytes(&MD.mdcnt, 4) + bytes(&MD.cmno, 4) + bytes(&MD.amno, 4) + bytes(&MD.umno, 4);
      for (int32_t m = 1; m <= MD.mdmax; ++m)
        if (vgk_model_valid(m)) left.models += model_image(m);
      left.current += bytes(&MODEL, sizeof MODEL) + bytes(&UNITS, sizeof UNITS) + bytes(&AC_OV, sizeof AC_OV);
    }
    drawinginfo d{};
    for (int32_t k = QDIMPORT_GetFirstDrawinginfo("dummy", &d); k == 1; k = QDIMPORT_GetNextDrawinginfo("dummy", &d))
      left.infos += bytes(&d, sizeof d);
    namespace fs = std::filesystem;
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/home/drives/C"))
      if (e.is_regular_file()) left.files[e.path().string()] = read(e.path().string());
    (void)QDIMPORT_CloseDraftFile(mno);
    return left;
  }
};

TEST_F(RoadReload, ReloadLeavesExactlyWhatAReloadFromTheFileLeaves) {
  mkdrawing("--lines 3000", "BIGEND.VGD");
  mkdrawing("--lines 3000 --little", "LITEND.VGD");
  mkdrawing("--little", "SAMPLE.VGD");
  mkdrawing("--notes", "NOTES.VGD");
  mkdrawing("--lines 50", "CHANGED.VGD");
  roadfix::Drawing assy;
  assy.overlay_table = true;
  roadfix::Member plate, bolt, missing;
  plate.name = "PLATE";
  plate.color = 3;
  bolt.name = "BOLT";
  missing.name = "MISSING";
  assy.members = {plate, plate, bolt, missing};  // entry 0 is the drawing's own
  roadfix::Drawing member;
  member.views = 2;
  member.circles = 2;
  ASSERT_TRUE(roadfix::write(file("ASSY.VGD"), assy));
  ASSERT_TRUE(roadfix::write(file("PLATE.VGD"), member));
  ASSERT_TRUE(roadfix::write(file("BOLT.VGD"), roadfix::Drawing{}));

  const Case cases[] = {
      {"big-endian lines", "BIGEND.VGD", After::nothing, 1, 0},
      {"little-endian lines", "LITEND.VGD", After::nothing, 1, 0},
      // The images of the notes drawing and of the sample are not left as
      // they are by the load's later steps (the sample's instances are broken
      // up in the loaded model, its texts converted): the kept image does not
      // come back and the file is read.
      {"sample", "SAMPLE.VGD", After::nothing, 0, 1},
      {"notes", "NOTES.VGD", After::nothing, 0, 1},
      {"model changed after the open", "LITEND.VGD", After::change_model, 0, 1},
      {"file rewritten after the open", "CHANGED.VGD", After::rewrite_file, 0, 0},
      {"overlay members", "ASSY.VGD", After::nothing, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t served0 = 0, reread0 = 0, served1 = 0, reread1 = 0;
    C_dwio_keepstat(&served0, &reread0);
    const Left kept = import(c, true);
    C_dwio_keepstat(&served1, &reread1);
    EXPECT_EQ(served1 - served0, c.served);
    EXPECT_EQ(reread1 - reread0, c.reread);
    const Left reloaded = import(c, false);
    C_dwio_keepstat(&served0, &reread0);
    EXPECT_EQ(served0, served1);  // without the mark, nothing is served
    EXPECT_EQ(reread0, reread1);

    EXPECT_EQ(kept.statuses, reloaded.statuses);
    EXPECT_EQ(kept.infos, reloaded.infos);
    EXPECT_TRUE(kept.models == reloaded.models) << first_difference(kept.models, reloaded.models);
    EXPECT_TRUE(kept.current == reloaded.current) << first_difference(kept.current, reloaded.current);
    EXPECT_EQ(kept.files.size(), reloaded.files.size());
    for (const auto& [name, text] : reloaded.files) {
      const auto it = kept.files.find(name);
      EXPECT_TRUE(it != kept.files.end() && it->second == text) << name;
    }
    EXPECT_GT(kept.models.size(), 100u);  // a model was compared
  }
}
