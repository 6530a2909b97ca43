// Least forms of the data manager's drawing lists (docs/PENDING.md): every
// search finds nothing. Delete this file when the drawing lists land.
#include "idmrec.h"

[[gnu::weak]] int32_t IDM_idm_model_listm(const _idm_models*, const _idm_search*, int32_t* count) {
  if (count) *count = 0;
  return 0;
}
[[gnu::weak]] int32_t IDM_idm_model_listg(const _idm_models*, _idm_chunk*, _idm_modellist*) { return 0; }
[[gnu::weak]] int32_t IDM_idm_model_listc(void) { return 1; }
[[gnu::weak]] int32_t IDM_idm_cmodel_listm(const _idm_models_clear_file*, const _idm_search*, int32_t* count) {
  if (count) *count = 0;
  return 0;
}
[[gnu::weak]] int32_t IDM_idm_cmodel_listg(const _idm_models_clear_file*, _idm_chunk*, _idm_modellist*) {
  return 0;
}
[[gnu::weak]] int32_t IDM_idm_cmodel_listc(void) { return 1; }
[[gnu::weak]] int32_t IDM_idm_group_list(const _idm_models*, int32_t, _idm_modellist*) { return 0; }
[[gnu::weak]] int32_t IDM_idm_user_list(const _idm_models*, int32_t, _idm_modellist*) { return 0; }
