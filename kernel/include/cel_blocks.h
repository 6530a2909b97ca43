// Cell chains and position tables of the model slots (defined in
// kernel/entity/globals.cpp, kept by kernel/entity/cel.cpp). Position
// table entry k belongs to header pointer 12k+1 and holds its 1-based
// position in its list (0 = never set).
#pragma once
#include "entity_svc.h"

struct AVW_DEF_ADMCELL {
  AVW_DEF_ADMCELL* prev;
  AVW_DEF_ADMCELL* next;
  avw_def_adminf inf;
};
struct DTL_DEF_ADMCELL {
  DTL_DEF_ADMCELL* prev;
  DTL_DEF_ADMCELL* next;
  dtl_def_adminf inf;
};

struct AVWCHK_ENTRY {
  AVW_DEF_ADMCELL* cell_head;
};
struct DTLCHK_ENTRY {
  int32_t nreq[2], dtcnt, dtuse;
  DTL_DEF_ADMCELL* cell_head;
};
struct AVWDTL_ENTRY {
  int32_t* table;
  int32_t table_cnt;
};

VGK_API AVWCHK_ENTRY AVWCHK[1000];
VGK_API DTLCHK_ENTRY DTLCHK[1000];
VGK_API AVWDTL_ENTRY AVWDTL[1000];

