// mkdrawing_kernel_line: mkdrawing whose kernel fails where the model it
// writes is made current (the linker's --wrap puts C_mltmi_micrnt here),
// saying a line of its own first, as the kernel says its failures
// (vgw_trace_line): for the order of mkdrawing's line and the kernel's.
#include <cstdint>

#include "win/tracelines.h"

extern "C" int32_t __wrap_C_mltmi_micrnt(int32_t mno) {
  vgw_trace_line(VGW_TRACE_STDOUT, "KERNEL: the model %d cannot be made current", int(mno));
  return 1;
}
