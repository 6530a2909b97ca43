// A translator program of the tests: drives one batch run through the
// front end in the order its contract fixes, and exits with the run's code
// (8 bits on Linux: 2016 shows as 224).
#include <cstring>

#include "kzbatch.h"
#include "kzctl.h"

int main(int argc, char** argv) {
  _kz_convert convert{};
  if (KZ_Init(argc, argv, &convert) != 1) {
    KZ_Result(0, -1, convert);
    const int code = KZ_Result_Completed();
    KZ_Dll_UnLoad();
    KZ_Result_Term();
    return code;
  }
  KZ_Result_Shoparm();
  int32_t cursor = 0;
  while (KZ_FileList_GetData(&cursor, &convert) == 1) {
    for (int32_t i = 0; i < convert.nFile; ++i) {
      _kz_convert_file* entry = &convert.FileList[i];
      int32_t ret = 0;
      if (entry->rcode == 1000) {
        ret = KZ_Import(entry);
        if (ret == 1) {
          char path[KZ_PATH_SIZE] = "", dwg[KZ_PATH_SIZE] = "";
          if (KZ_TempDwg_CreateTempPath(entry, path, dwg) == 1) {
            ret = KZ_Export(entry);
            if (ret == 1)
              KZ_TempDwg_RenameTempPath(entry, path, dwg);
            else
              KZ_TempDwg_DeleteTempPath(entry, path, dwg);
          }
        }
        const int32_t rcode = entry->rcode;
        KZ_Destroy(entry);
        entry->rcode = rcode;
      }
      KZ_Result(ret, i, convert);
    }
    if (cursor < 0) break;
  }
  const int code = KZ_Result_Completed();
  KZ_FileList_DeleteList(&convert);
  KZ_Parm_CloseQueueFile();
  KZ_Dll_UnLoad();
  KZ_CTL_Term();
  KZ_Result_Term();
  KZ_Parm_Term();
  return code;
}
