// The machine's faults met on the way (machinefault.h).
//
// State: one fixed record for the process, claimed by an atomic flag so
// that the first of threads noting at once writes it; words are published
// by a second flag once written; the number of the step, an atomic counter.
#include "machinefault.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int32_t> g_claimed{VGW_MACHINE_NONE};  // the cause, once claimed
std::atomic<bool> g_written{false};                // the words are written
char g_words[512];
std::atomic<uint64_t> g_step{0};  // the clears made

}  // namespace

void vgw_note_machine_fault(int32_t cause, const char* words) {
  if (cause == VGW_MACHINE_NONE) return;
  int32_t none = VGW_MACHINE_NONE;
  if (!g_claimed.compare_exchange_strong(none, cause)) return;
  std::snprintf(g_words, sizeof g_words, "%s", words ? words : "");
  g_written.store(true);
}

int32_t vgw_machine_fault(char* words, size_t size) {
  const int32_t cause = g_claimed.load();
  if (words && size > 0) {
    // A note still being written by another thread is said without words.
    const bool written = cause != VGW_MACHINE_NONE && g_written.load();
    std::snprintf(words, size, "%s", written ? g_words : "");
  }
  return cause;
}

void vgw_clear_machine_fault(void) {
  g_written.store(false);
  g_claimed.store(VGW_MACHINE_NONE);
  g_step.fetch_add(1);
}

uint64_t vgw_machine_fault_step(void) { return g_step.load(); }

int32_t vgw_errno_machine_cause(int error) {
  switch (error) {
    case ENOMEM: return VGW_MACHINE_MEMORY;
    case EMFILE:
    case ENFILE: return VGW_MACHINE_DESCRIPTORS;
    case ENOSPC:
    case EDQUOT: return VGW_MACHINE_DISK;
    default: return VGW_MACHINE_NONE;
  }
}

int32_t vgw_note_errno_fault(int error, const char* what) {
  const int32_t cause = vgw_errno_machine_cause(error);
  if (cause == VGW_MACHINE_NONE) return cause;
  char words[512];
  std::snprintf(words, sizeof words, "%s: %s", what ? what : "a host call", std::strerror(error));
  vgw_note_machine_fault(cause, words);
  return cause;
}
