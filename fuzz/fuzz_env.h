// Shared set-up of the fuzz targets: one fresh directory per process under
// $VG_FUZZ_TMP (else $TMPDIR, else /tmp), named as VG_HOME, with the drive
// settings cleared, and the writing of an input to a file there.
//
// libFuzzer ends a run without exit handlers: the directories stay behind
// for the caller to remove (fuzz/run.sh gives each run its own root).
//
// The import-road targets (fuzz_draftfile, fuzz_integrity) take the last
// byte of an input as the machine's code page (set_code_page) and the rest
// as the drawing: the texts and notes of a drawing are converted on load by
// the machine's language, so each input chooses one of the five systems.
//
// A fuzz target aborts through fuzz_check when an invariant of the reader
// under test does not hold, so that libFuzzer keeps the input.
#pragma once
#include "syscode.h"
#include "vgtest_env.h"
#include "test_paths.h"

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

// Registers the local store server in the process's VG_HOME (the import-road
// targets load drawings through it). It stays loaded for the whole run:
// libFuzzer keeps the address of every instrumented module's counters from
// the moment it is loaded. The process exits when it cannot be registered.
inline void register_store_server() {
  const std::string err = vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so", /*keep_loaded=*/true);
  if (err.empty()) return;
  std::fprintf(stderr, "fuzz: %s (home %s)\n", err.c_str(), home().c_str());
  std::exit(1);
}

// Writes the input to path (replacing it); false when it cannot be written.
inline bool write_input(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// The code pages of the five language systems (1 Japanese, 2 traditional
// Chinese, 3 Korean, 4 simplified Chinese, 5 Western), chosen by byte % 5:
// 0 chooses 932, 4 chooses 1252.
inline const char* code_page_of(uint8_t byte) {
  static const char* const pages[5] = {"932", "950", "949", "936", "1252"};
  return pages[byte % 5];
}

// Makes the code page chosen by byte the machine's (VG_CODEPAGE, read on
// every call) and forces it in the kernel, whose byte checks would otherwise
// keep the language of the first code page they met.
inline void set_code_page(uint8_t byte) {
  setenv("VG_CODEPAGE", code_page_of(byte), 1);
  (void)SYS_code_set_nlslang(std::atoi(code_page_of(byte)));
}

// An invariant of the reader: its failure is a finding.
inline void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
  std::abort();
}

}  // namespace vgfuzz
