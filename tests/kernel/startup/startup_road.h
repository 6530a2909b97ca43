// Test helpers of the kernel start-up: a fresh home with drive C for each
// test, the registration of the local store server, the open and close
// steps the import front end runs, and the check that the start-up of this
// process is complete. Shared by the tests and by startup_child.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cfgblocks.h"
#include "cfinfo.h"
#include "com/combase.h"
#include "drfprm.h"
#include "idmerr.h"
#include "kzinit.h"
#include "nls_ninit.h"
#include "units.h"
#include "vvtbl.h"
#include "win/loader.h"
#include "test_paths.h"

namespace startup_road {

// Registers the local store server module of the build; false with a
// reason when it is not built or refuses.
inline bool register_pklio(std::string* why) {
  const std::string module = std::string(VG_BIN_DIR) + "/libPkLIO.so";
  if (access(module.c_str(), R_OK) != 0) {
    *why = "the local store server is not built: " + module;
    return false;
  }
  HMODULE h = LoadLibraryA(module.c_str());
  if (h == nullptr) {
    *why = "the local store server cannot be loaded";
    return false;
  }
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer"));
  if (reg == nullptr || reg() != S_OK) {
    *why = "the local store server cannot be registered";
    return false;
  }
  return true;
}

// The front end's steps of an open: 0 when the open may go on, else the
// number of the step that ended it (3 work files, 6 store connection).
inline int open_steps(bool first) {
  (void)QDIMPORT_creat_vgraph();
  if (QDIMPORT_make_stroktab() != 1) return 3;
  _kz_convert request{};
  request.ImportType = KZ_FILETYPE_VGSTORE;
  if (first) (void)KZ_Init_SysFile(&request);
  if (KZ_Init_StartVGServer(&request) != 1) return 6;
  return request.rcode == KZ_RCODE_OK ? 0 : 6;
}

inline void close_steps() {
  (void)QDIMPORT_delete_vgraph();
  (void)QDIMPORT_delete_stroktab();
}

// "" when the one-time start-up of this process is complete, else what is
// missing.
inline std::string incomplete() {
  const int32_t c = IDM_idm_vvtbl_vvfind("C");
  if (c <= 0) return "no volume C";
  const char* host = IDM_idm_vvtbl_vvname(c, 1);
  if (host == nullptr || std::string(host).rfind("VGLOCAL", 0) != 0) return "volume C is not on VGLOCAL";
  if (DRVCM.sysdrv != c) return "the system volume is not C";
  if (IDMINI_idm_cfinfo_cfgdsys() != 3) return "the drawing system is not the local store";
  if (std::fabs(TXTDF.dcwdt - 2.500001) > 1e-9) return "the text width is not preset";
  if (UNITS.upi != 25.4) return "the units are not preset";
  if (STRK.Font[0].InitialFlag != 1) return "font slot 0 is not loaded";
  if (STRK.GeoFont == nullptr) return "the tolerance font is not loaded";
  for (int k = 0; k < 8; ++k)
    if (STRK.VGCHAR1[k].Initial != 1) return "character table " + std::to_string(k) + " is not loaded";
  int32_t n_lattice = 0, n_glyph = 0;
  CHAR_CMD* rec = nullptr;
  (void)newgetstrks(0, nullptr, 0xFFFF, &n_lattice, &rec);  // beyond the table: the lattice
  CHAR_CMD lattice[NLS_STRK_MAX_COMMANDS];
  std::memcpy(lattice, rec, sizeof(CHAR_CMD) * static_cast<size_t>(n_lattice));
  (void)newgetstrks(0, nullptr, 0x42C1, &n_glyph, &rec);  // full-width A
  if (n_glyph <= 0 || (n_glyph == n_lattice && std::memcmp(lattice, rec, sizeof(CHAR_CMD) * n_glyph) == 0))
    return "the stroke table is not open";
  _idm_error err{};
  (void)IDM_idm_idmerr_get_error(&err);
  if (err.error_id != 0) return "IDM error " + std::to_string(err.error_id);
  return "";
}

}  // namespace startup_road
