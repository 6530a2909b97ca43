// The record of internal faults that the guarded entries of the library
// (vgk_guard.h) caught: the latest fault's words, kept until taken.
//
// State: one fixed buffer for the process (recording allocates nothing, so
// it works when memory has run out; so does noting memory as the machine's
// fault).
#include "vgk_guard.h"

#include <cstdio>
#include <cstring>

#include "win/machinefault.h"

namespace {
char fault_words[320];
bool fault_recorded = false;
}  // namespace

void vgk_record_fault(const char* entry, const char* words) {
  std::snprintf(fault_words, sizeof fault_words, "%s in %s", words ? words : "an internal error",
                entry ? entry : "the kernel library");
  fault_recorded = true;
  if (words && std::strcmp(words, vgk::kOutOfMemory) == 0) {
    char where[160];
    std::snprintf(where, sizeof where, "in %s", entry ? entry : "the kernel library");
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, where);
  }
}

int32_t vgk_take_fault(char* words, int32_t size) {
  if (!fault_recorded) return 0;
  if (words && size > 0) std::snprintf(words, size_t(size), "%s", fault_words);
  fault_recorded = false;
  return 1;
}
