// What the system-file key handlers of start-up share.
#pragma once
#include "sysfiles.h"

#include <cstdint>

// A handler's answer to a read call: a record (code 1) is applied and gives 0;
// any other code is handed back unchanged.
template <class Apply>
int32_t on_record(int32_t code, Apply apply) {
  if (code != 1) return code;
  apply();
  return 0;
}

// 1 where the first value is a "Y", else 0.
inline int32_t yes(esys_values data) { return data[0][0] == 'Y' ? 1 : 0; }
