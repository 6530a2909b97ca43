// Services of neighbouring subsystems that the element store and the model
// structure call: parts of the parts layer, the parametric-design selection,
// raster close, and the display and embedded-object hooks of the front end.
// The element store carries the reduced forms listed in docs/PENDING.md
// (kernel/elements/neighbours.cpp) until their owners build them.
#pragma once
#include "vgk_types.h"

// Parts layer.
struct PARTSC1_BLOCK {
  int32_t parts_mode;        // the model is edited in parts mode
  int32_t parts_modelm;      // while set, every element may be changed
  int32_t create_ref_parts;  // elements stored now lie inside a referenced part
};
VGK_API PARTSC1_BLOCK PARTSC1;
VGK_API int32_t C_parts_gtctrfpa();
VGK_API int32_t C_parts_rmpartmd(int32_t iopt, int32_t adm_no);
VGK_API int32_t C_parts_gtmodelm();
VGK_API int32_t C_parts_stmodelm(int32_t parts_modelm);

// Instance expansion stack: walks stay inside the current owner while
// ditolv is above 0.
struct DITSV_BLOCK {
  int32_t ditolv;
};
VGK_API DITSV_BLOCK DITSV;

// Part data record of the parts code (944 bytes in the original layout);
// the cell index touches only parts_hidden, whose hidden_inf block it
// frees for the first check cell. The rest is the parts code's.
struct parts_adta_data {
  struct {
    int32_t count;
    void* hidden_inf;  // kernel allocation, owned by the record
  } parts_hidden;
  char rest[936];
};

// Parametric-design selection masks.
VGK_API void C_pdu_selmask(int32_t geom, int32_t dim, int32_t note);
VGK_API int32_t C_pdu_selcnt(int32_t iopt);

// Character codes of the current language.
VGK_API int32_t NLS_code_sbcschk(int32_t iopt, int32_t code);
VGK_API int32_t NLS_code_txtlen(int32_t sgt, const char* text, int32_t len);
VGK_API int32_t NLS_code_aspstxdm(int32_t subgt);

// Raster images of a model being closed.
VGK_API void C_raster_rstrclos(int32_t mno);

// Front-end hooks that do nothing in this system.
VGK_API int32_t PK_ole_callback_DeleteModel(int32_t ModelNumber);
VGK_API void SSR_ssr_ssr(int32_t operation, int32_t mode, const int32_t* elmptr, int32_t sw);
