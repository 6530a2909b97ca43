// The data manager's failure convention, shared by its sources: a failing call
// records its IDM code in the error state and answers 0.
#pragma once
#include "idmerr.h"

#include <cstdint>

inline int32_t idm_fail(int32_t code) {
  IDM_idm_idmerr_really_set_error(code);
  return 0;
}

// The IDM code the error state holds now.
inline int32_t idm_current_error() {
  _idm_error e{};
  IDM_idm_idmerr_get_error(&e);
  return int32_t(e.error_id);
}
