// Fuzz target of the whole load of a drafting file and its view walk, as
// the importer plug-in drives them: the last byte of every input chooses the
// machine's code page (fuzz_env.h: the texts and notes are converted on load
// by its language), the rest is written as a plain file (F.VGD, and as
// M1.VGD, the member name of the seeds' overlay tables) into
// the process's VG_HOME, in which the local store server is registered once;
// then
//   QDIMPORT_OpenDraftFile (the store's attribute check, the model load
//   through KZ_QDDModel_CallModel and C_dwio_miload, the texts' conversion,
//   the raster image held in the drawing, the fix-ups, the drawing
//   information and the overlay table),
//   the view walk (GetFirstView/GetNextView: every view's elements through
//   the converters: lines, curves, area fills, texts and notes, dimensions,
//   marks, symbols, parts and the instances of details) with every segment
//   and polyline read,
//   a few GetNextDrawing calls (overlay members), and
//   QDIMPORT_CloseDraftFile.
// Besides the sanitizers' findings, an open that succeeds must leave a
// current model and the close must leave no model slot in use.
#include "dwgfile.h"
#include "elmstore.h"
#include "mltmi.h"
#include "qdimport.h"

#include "fuzz_env.h"
#include "view_walk.h"

#include <sys/stat.h>

#include <string>

using vgfuzz::fuzz_check;

namespace {

const std::string& files() {
  static const std::string dir = vgfuzz::home() + "/files";
  return dir;
}

// The walk of every view; a polyline without its points is a finding.
void walk_views() { fuzz_check(vgsupport::walk_views(/*polylines=*/true) >= 0, "polyline without points"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mkdir(files().c_str(), 0700);
  vgfuzz::register_store_server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (4u << 20)) return 0;
  vgfuzz::set_code_page(data[--size]);
  const std::string path = files() + "/F.VGD";
  if (!vgfuzz::write_input(path, data, size) || !vgfuzz::write_input(files() + "/M1.VGD", data, size)) return 0;

  const int32_t slots = MD.mdcnt;
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) == 1) {
    fuzz_check(vgk_model_valid(MD.cmno), "opened without a current model");
    walk_views();
    int32_t next = 0;
    for (int k = 0; k < 4 && QDIMPORT_GetNextDrawing(path.c_str(), mno, &next, &info) == 1; ++k) {
      walk_views();
      mno = next;
    }
    for (int32_t r = QDIMPORT_GetFirstDrawinginfo("", &info); r == 1; r = QDIMPORT_GetNextDrawinginfo("", &info)) {
    }
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  fuzz_check(MD.mdcnt == slots, "a model slot is left in use after the close");
  return 0;
}
