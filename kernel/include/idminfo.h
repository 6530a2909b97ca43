// Drawing information and counts, and the per-drawing loop that runs an
// operation over a list of drawings under a judge procedure of the caller.
//
// All return 1 on success and 0 on failure with an IDM code in the error
// state.
#pragma once
#include "idmerr.h"
#include "idmrec.h"
#include "idmutil.h"
#include "vgk_types.h"

// Judge answers.
enum : int32_t {
  IDM_JUDGE_RECORD = 1,  // copy the current error code into the drawing's result
  IDM_JUDGE_STOP = 2,    // stop the run (status 2)
  IDM_JUDGE_RETRY = 3,   // treat the same drawing again
};

// Watcher answers.
enum : int32_t {
  IDM_WATCH_STOP = 143,  // stop the run as interrupted
  IDM_WATCH_SKIP = 145,  // fail the drawing with code 145
};

VGK_API int32_t IDM_idm_model_info(const _idm_models* Request, _idm_modelx* Modelx);
VGK_API int32_t IDM_idm_cmodel_info(const _idm_models_clear_file* Request, _idm_modelx_clear_file* Modelxc);
VGK_API int32_t IDM_idm_model_querycount(const _idm_models* Request, int32_t* number, int32_t* maxnumber);
VGK_API int32_t IDM_idm_cmodel_querycount(const _idm_models_clear_file* Request, const char* wild,
                                          int32_t* number);
// Sets dwgsize of every record of a list of extended store records.
VGK_API int32_t IDM_idm_model_size(_idm_modellist* Source, IDM_JUDGE judge);

// ---- The per-drawing loop, for the operations on lists of drawings ------------------
// Steps of one drawing: the IDM code of its failure, or 0 when it succeeded.
// record and target are the current records (target null for one-drawing
// operations); ctx is the operation's own data.
typedef int32_t (*IDM_DRAWING_STEPS)(void* record, void* target, void* ctx);

struct IDM_LOOP {
  int32_t store;               // 1 store drawings, 0 drawing files
  int32_t two_lists;           // 1 for a source and a target list
  _idm_modellist* source;      // extended records (type 2 or 4)
  _idm_modellist* target;      // null for one-drawing operations
  IDM_DRAWING_STEPS steps;
  void* ctx;
  IDM_JUDGE judge;
  int32_t interrupt_asks_judge;  // 1: an interrupt goes to the judge instead of stopping
};

// Runs the loop; returns 1 when every drawing succeeded, else 0 with the
// code that the run's status gives.
VGK_API int32_t IDM_idm_model_loop(const IDM_LOOP* loop);
