// Accessors of each model's own drawing-management record (MD.mddir[].drmcm).
//
// Reads and writes only the model's DRMCM copy, never the DRMCM template.
// Every accessor: opt 0 copies the record's fields to the caller, opt 1 the
// caller's buffers into the record; 0 done, 1 for another opt or a model
// that is not open (nothing read or written then).
#include "mltmi.h"
#include <cstring>

static DRMCM_REC* drm_of(int32_t opt, int32_t mno) {
  if ((opt != 0 && opt != 1) || !vgk_model_valid(mno)) return nullptr;
  return MD.mddir[mno - 1].drmcm;
}

// Moves n bytes between the record field and the caller's buffer.
static void drm_move(int32_t opt, void* field, void* user, size_t n) {
  if (opt == 1) std::memcpy(field, user, n); else std::memcpy(user, field, n);
}

int32_t C_mltmi_drmatr(int32_t opt, int32_t mno, char* pnfn, int32_t* dwgtyp, char* stat, char* txtdy3) {
  DRMCM_REC* r = drm_of(opt, mno);
  if (!r) return 1;
  drm_move(opt, r->idxpfn, pnfn, 40);
  drm_move(opt, r->dwgtyp, dwgtyp, 4);
  drm_move(opt, r->drmydm, stat, 2);
  drm_move(opt, r->txtdy3, txtdy3, 12);
  return 0;
}

int32_t C_mltmi_drmflg(int32_t opt, int32_t mno, char* flag) {
  DRMCM_REC* r = drm_of(opt, mno);
  if (!r) return 1;
  drm_move(opt, r->dwgflg, flag, 4);
  return 0;
}

int32_t C_mltmi_drmtxt(int32_t opt, int32_t mno, char* text) {
  DRMCM_REC* r = drm_of(opt, mno);
  if (!r) return 1;
  drm_move(opt, r->txtar1, text, 100);
  return 0;
}

int32_t C_mltmi_drmsec(int32_t opt, int32_t mno, char* flag, char* passwd) {
  DRMCM_REC* r = drm_of(opt, mno);
  if (!r) return 1;
  drm_move(opt, &r->idxflg[1], flag, 1);
  drm_move(opt, r->passwd, passwd, 8);
  return 0;
}

int32_t C_mltmi_drmplt(int32_t opt, int32_t mno, int32_t* flgs, char* label, double* data, char* form) {
  DRMCM_REC* r = drm_of(opt, mno);
  if (!r) return 1;
  drm_move(opt, &r->pltflg, &flgs[0], 4);
  drm_move(opt, &r->plt000, &flgs[1], 4);
  drm_move(opt, &r->idxflg[0], label, 1);
  drm_move(opt, &r->pltptx, data, 11 * sizeof(double));
  if (opt == 1) {
    std::memcpy(r->pltpfn, form, 40);
  } else {
    std::memcpy(form, r->pltpfn, 20);
    std::memset(form + 20, 0, 20);
  }
  return 0;
}

int32_t C_mltmi_drmlog(int32_t opt, int32_t mno, int32_t type, char* user, char* time, char* year, char* apid) {
  DRMCM_REC* r = drm_of(opt, mno);
  if (!r || (type != 0 && type != 1)) return 1;
  // The application ids of the two stamps sit in the tail of txtdy3:
  // bytes 78, 80, 81 (kind 0) and 79, 82, 83 (kind 1) of the record.
  char* rec = reinterpret_cast<char*>(r);
  const int pos[2][3] = {{78, 80, 81}, {79, 82, 83}};
  drm_move(opt, type == 0 ? r->txtusr : r->offusr, user, 8);
  drm_move(opt, type == 0 ? r->txttim : r->offtim, time, 4);
  drm_move(opt, type == 0 ? r->txtyer : r->offyer, year, 8);
  for (int i = 0; i < 3; ++i) drm_move(opt, rec + pos[type][i], apid + i, 1);
  return 0;
}
