// Least forms of the drafting-file road and of two neighbouring services,
// until their own code exists (each listed in docs/PENDING.md):
//   - QDIMPORT_OpenDraftFile answers "cannot open" for every file, so the
//     plug-in reports "Unable to open file" and closes the file;
//     QDIMPORT_GetNextDrawing has no further drawing; QDIMPORT_GetFirstView
//     and QDIMPORT_GetNextView release the record lists and find no view;
//     QDIMPORT_CloseDraftFile releases the lists and closes model slot 1.
//   - KZ_TextSSRData_AddSolidLine (weak) behaves as with collection off.
//   - VG_bucds and VG_butr2d (weak) answer view 0 and the identity transform.
// Reads and writes QDIMPORT; closes model slot 1.
#include "qdimport.h"
#include "placeholders.h"
#include "mltmi.h"

int32_t QDIMPORT_OpenDraftFile(const char*, int32_t* mno, int32_t* drawingNumber, drawinginfo*) {
  if (mno != nullptr) *mno = 0;
  if (drawingNumber != nullptr) *drawingNumber = 0;
  vgk_qdimport_free_drawinginfo();
  QDIMPORT_freeall();
  return 0;
}

int32_t QDIMPORT_GetNextDrawing(const char*, int32_t, int32_t*, drawinginfo*) { return 0; }

int32_t QDIMPORT_CloseDraftFile(int32_t) {
  QDIMPORT_freeall();
  vgk_qdimport_free_drawinginfo();
  return C_mltmi_miclos(1);
}

int32_t QDIMPORT_GetFirstView(_qdimport_view*) {
  QDIMPORT_freeall();
  QDIMPORT.view_counter = 0;
  return 0;
}

int32_t QDIMPORT_GetNextView(_qdimport_view*) {
  QDIMPORT_freeall();
  ++QDIMPORT.view_counter;
  return 0;
}

[[gnu::weak]] int32_t KZ_TextSSRData_AddSolidLine(const double*, const double*) { return 1; }

[[gnu::weak]] int32_t VG_bucds(int32_t, int32_t, int32_t, int32_t* ivudet, int32_t* numelm, int32_t) {
  if (ivudet != nullptr) *ivudet = 1000;
  if (numelm != nullptr) *numelm = 0;
  return 0;
}

[[gnu::weak]] int32_t VG_butr2d(int32_t, int32_t, int32_t, const double* in, double* out, int32_t) {
  if (in != nullptr && out != nullptr) {
    out[0] = in[0];
    out[1] = in[1];
  }
  return 0;
}
