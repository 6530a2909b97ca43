// Shared set-up of the fuzz targets: one fresh directory per process under
// $VG_FUZZ_TMP (else $TMPDIR, else /tmp), named as VG_HOME, with the drive
// settings cleared, and the writing of an input to a file there.
//
// libFuzzer ends a run without exit handlers: the directories stay behind
// for the caller to remove (fuzz/run.sh gives each run its own root).
//
// A fuzz target aborts through fuzz_check when an invariant of the reader
// under test does not hold, so that libFuzzer keeps the input.
#pragma once
#include "vgtest_env.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vgfuzz {

// The process's directory (made on first use; the process exits when it
// cannot be made). VG_TEST_TMP is pointed at the chosen root first, so that
// the test helpers make their directories there.
inline const std::string& home() {
  static const std::string dir = [] {
    const char* root = std::getenv("VG_FUZZ_TMP");
    if (root == nullptr || *root == '\0') root = std::getenv("TMPDIR");
    setenv("VG_TEST_TMP", root && *root ? root : "/tmp", 1);
    vgsupport::clear_drive_settings();
    std::string d = vgsupport::fresh_home("vgfuzz.");
    if (d.empty()) {
      std::fprintf(stderr, "fuzz: cannot make a directory for VG_HOME\n");
      std::exit(1);
    }
    return d;
  }();
  return dir;
}

// Writes the input to path (replacing it); false when it cannot be written.
inline bool write_input(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// An invariant of the reader: its failure is a finding.
inline void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
  std::abort();
}

}  // namespace vgfuzz
