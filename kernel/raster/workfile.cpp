// The raster work-file table VGRSTR: per model number, the name and open
// handle of the work file holding a copy of the drawing's raster record
// (made by workcopy.cpp); closing and deleting work files.
//
// Reads and writes VGRSTR.
//
// Invariants:
//   1. Entries 0 .. mnonum - 1 are in use, in the order they were added; a
//      model number occurs at most once; at most 50 entries, each name at
//      most 49 characters.
//   2. A handle in the table is open: it is taken out of the table in the
//      step that closes it. An entry whose file could not be deleted (an
//      exception in the delete) keeps its name without a handle until a
//      later delete of the model, the model's close or the reset before the
//      next load removes the file.
#include "raster.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

int32_t find(int32_t mno) {
  for (int32_t k = 0; k < VGRSTR.mnonum; ++k)
    if (VGRSTR.mno[k] == mno) return k;
  return -1;
}

void remove_entry(int32_t k) {
  for (int32_t j = k; j + 1 < VGRSTR.mnonum; ++j) {
    VGRSTR.mno[j] = VGRSTR.mno[j + 1];
    std::memcpy(VGRSTR.filename[j], VGRSTR.filename[j + 1], VGRSTR_NAME);
    VGRSTR.fh[j] = VGRSTR.fh[j + 1];
  }
  const int32_t last = VGRSTR.mnonum - 1;
  VGRSTR.mno[last] = 0;
  std::memset(VGRSTR.filename[last], 0, VGRSTR_NAME);
  VGRSTR.fh[last] = nullptr;
  --VGRSTR.mnonum;
}

}  // namespace

extern "C" {

int32_t C_raster_vgrstr(int16_t iopt, int32_t* mno, char* filename) {
  switch (iopt) {
    case 0:
      // Entries an exception left (a load or a close cut short) are closed
      // and deleted, not forgotten with their handles and files.
      (void)C_raster_delallfile();
      VGRSTR.curmno = 0;
      VGRSTR.mnonum = 0;
      for (int32_t k = 0; k < VGRSTR_ENTRIES; ++k) {
        VGRSTR.mno[k] = 0;
        VGRSTR.filename[k][0] = 0;
      }
      VGRSTR.frame = 0;
      VGRSTR.rfrcol = 60;
      VGRSTR.rstrdrop = 0;
      return 0;
    case 1: {
      const int32_t k = find(*mno);
      if (k < 0) {
        filename[0] = 0;
        return 0;
      }
      const size_t n = strnlen(VGRSTR.filename[k], VGRSTR_NAME - 1);
      std::memcpy(filename, VGRSTR.filename[k], n);
      filename[n] = 0;
      return int32_t(n) + 1;
    }
    case 2: {
      if (find(*mno) >= 0) return 0;
      if (VGRSTR.mnonum >= VGRSTR_ENTRIES || strnlen(filename, VGRSTR_NAME) >= VGRSTR_NAME) return 1;
      const int32_t k = VGRSTR.mnonum++;
      VGRSTR.mno[k] = *mno;
      std::memcpy(VGRSTR.filename[k], filename, std::strlen(filename) + 1);
      VGRSTR.fh[k] = nullptr;
      return 0;
    }
    case 3: {
      const int32_t k = find(*mno);
      if (k >= 0) remove_entry(k);
      return 0;
    }
    case 4: *mno = VGRSTR.curmno; return 0;
    case 5: VGRSTR.curmno = *mno; return 0;
    default: return 1;
  }
}

int32_t C_raster_vgrstrfh(int16_t iopt, int32_t mno, SFILE** fh) {
  int32_t k = find(mno);
  if (iopt == 1) {
    if (k < 0) return 1;
    *fh = VGRSTR.fh[k];
    return 0;
  }
  if (iopt != 2) return 1;
  if (k < 0) {
    char none[1] = {0};
    if (C_raster_vgrstr(2, &mno, none) != 0) return 1;
    k = find(mno);
  }
  VGRSTR.fh[k] = *fh;
  return 0;
}

int32_t C_raster_delworkfile(int32_t mno) {
  const int32_t k = find(mno);
  if (k < 0) return 1;
  // The handle is forgotten as it is closed, and the entry goes only once
  // its file is deleted: a delete that throws (its path allocated) leaves
  // the name alone for the model's close, never a closed handle to close
  // again.
  if (SFILE* fh = std::exchange(VGRSTR.fh[k], nullptr)) (void)SYS_file_close(fh);
  char name[VGRSTR_NAME] = {};
  std::memcpy(name, VGRSTR.filename[k], VGRSTR_NAME - 1);
  if (name[0]) (void)SYS_file_delete(name, 0);
  int32_t m = mno;
  (void)C_raster_vgrstr(3, &m, nullptr);
  return 0;
}

void C_raster_rstrclos(int32_t mno) {
  (void)C_raster_delworkfile(mno);
  int32_t m = mno;
  (void)C_raster_vgrstr(3, &m, nullptr);
  if (VGRSTR.curmno == mno) VGRSTR.curmno = 0;
}

void C_raster_unload(void) {}

int32_t C_raster_delallfile(void) {
  while (VGRSTR.mnonum > 0) {
    const int32_t m = VGRSTR.mno[0];
    if (C_raster_delworkfile(m) != 0) {
      int32_t mm = m;
      (void)C_raster_vgrstr(3, &mm, nullptr);
    }
  }
  return 0;
}

}  // extern "C"
