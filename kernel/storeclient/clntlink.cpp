// Store connection and dispatch: the connect switch C_dwg_socket, the
// loading of the outside network library "vgtcp", the look-up and caching
// of its entries and the clean-up of each entry family.
//
// Globals: lConnectType, SOCKETINIT_FLAG (written by C_dwg_socket);
// TCPDLLLOAD_FLAG, TCPHMD and the REINIT_*_FLAG (written by the load and the
// clean-ups); STORECLIENT_NETGEN (raised by the clean-ups).
//
// Invariants:
//  1. vgtcp is loaded only from the directory named by the setting
//     "VGSVPATH", which must be an absolute path; without that setting (or
//     with a relative one) nothing is loaded and the network road answers as
//     for a missing library. The current directory and the system's library
//     search are never consulted.
//  2. The library is loaded at most once and never unloaded; a failed load
//     is not remembered, so every later network call tries again.
//  3. A store entry called with the local bit set never loads vgtcp.
#include <cstdio>
#include <cstring>

#include "cbasestr.h"
#include "com/combase.h"
#include "comclnt.h"
#include "prodinit.h"
#include "srvenv.h"
#include "storeclient_int.h"
#include "subcore.h"
#include "win/env.h"
#include "win/loader.h"

namespace {

int16_t* reinit_flag(NetFam fam) {
  switch (fam) {
    case NetFam::dwg: return &REINIT_DWG_FLAG;
    case NetFam::clr1: return &REINIT_CLR1_FLAG;
    case NetFam::ctl: return &REINIT_CTL_FLAG;
    case NetFam::gfl: return &REINIT_GFL_FLAG;
    case NetFam::clr2: return &REINIT_CLR2_FLAG;
    case NetFam::apl: return &REINIT_APL_FLAG;
    case NetFam::rpr: return &REINIT_RPR_FLAG;
    case NetFam::dll2: return &REINIT_DLL2_FLAG;
    case NetFam::count: break;
  }
  return &REINIT_DWG_FLAG;
}

void clean_family(NetFam fam) {
  ++STORECLIENT_NETGEN[int(fam)];
  *reinit_flag(fam) = 0;
}

// Absolute in Windows form ("X:\", "X:/", "\...", "/...") or native.
bool is_absolute_dir(const char* d) {
  if (d[0] == '\\' || d[0] == '/') return true;
  return ((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z')) && d[1] == ':' &&
         (d[2] == '\\' || d[2] == '/');
}

// The configured directory with its separator, or false when the setting is
// absent or not an absolute path.
bool clntdll_dir(char* dir /* 256 */) {
  dir[0] = 0;
  int32_t n = S_srv_get_environment("VGSVPATH", dir, 254);
  if (n <= 0 || dir[0] == 0) return false;
  if (!is_absolute_dir(dir)) return false;
  size_t len = std::strlen(dir);
  if (dir[len - 1] != '\\' && dir[len - 1] != '/') {
    dir[len] = dir[0] == '/' ? '/' : '\\';  // a native path keeps its own separator
    dir[len + 1] = 0;
  }
  return true;
}

}  // namespace

void sc_copy_text(char* dst, const char* src, size_t n) {
  if (dst == nullptr || n == 0) return;
  size_t len = src ? strnlen(src, n - 1) : 0;
  if (len) std::memcpy(dst, src, len);
  dst[len] = 0;
}

void* sc_net_entry(NetFam fam, NetCache* cache, const char* name) {
  (void)C_dwg_load_clntdll();
  if (TCPDLLLOAD_FLAG != 1) return nullptr;
  if (*reinit_flag(fam) == 1) clean_family(fam);
  uint32_t gen = STORECLIENT_NETGEN[int(fam)];
  if (cache->gen != gen || cache->addr == nullptr) {
    cache->addr = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(TCPHMD), name));
    cache->gen = gen;
  }
  return cache->addr;
}

VGK_API const char* C_dwg_make_clntdllname(void) {
  static char name[16];
  if (name[0] == 0) std::snprintf(name, sizeof name, "%s", "vgtcp");
  return name;
}

VGK_API void C_dwg_get_clntdllname(char* pszClntDllName) {
  if (pszClntDllName == nullptr) return;
  char dir[256];
  if (!clntdll_dir(dir)) dir[0] = 0;
  char name[300];
  std::snprintf(name, sizeof name, "%s%s.dll", dir, C_dwg_make_clntdllname());
  sc_copy_text(pszClntDllName, name, 256);
}

VGK_API int16_t C_dwg_load_clntdll(void) {
  if (TCPDLLLOAD_FLAG) return 0;
  char dir[256];
  if (!clntdll_dir(dir)) return 2;
  char path[300];
  std::snprintf(path, sizeof path, "%s%s.dll", dir, C_dwg_make_clntdllname());
  HMODULE h = LoadLibraryA(path);
  if (h == nullptr) return 2;
  TCPHMD = h;
  TCPDLLLOAD_FLAG = 1;
  REINIT_DWG_FLAG = REINIT_CLR1_FLAG = REINIT_CTL_FLAG = REINIT_GFL_FLAG = 1;
  REINIT_CLR2_FLAG = REINIT_APL_FLAG = REINIT_RPR_FLAG = REINIT_DLL2_FLAG = 1;
  return 0;
}

VGK_API int16_t C_dwg_free_clntdll(void) { return 0; }

VGK_API void C_dwg_func_clean(void) { clean_family(NetFam::dwg); }
VGK_API void C_clr_func_clean1(void) { clean_family(NetFam::clr1); }
VGK_API void C_ctl_func_clean(void) { clean_family(NetFam::ctl); }
VGK_API void C_gfl_func_clean(void) { clean_family(NetFam::gfl); }
VGK_API void C_clr_func_clean2(void) { clean_family(NetFam::clr2); }
VGK_API void C_apl_func_clean(void) { clean_family(NetFam::apl); }
VGK_API void C_rpr_func_clean(void) { clean_family(NetFam::rpr); }
VGK_API void C_dwg_func_dll2_clean(void) { clean_family(NetFam::dll2); }

VGK_API int32_t C_dwg_socket(int32_t lOp) {
  // A store text that cannot be made is the kernel's memory running out.
  CBaseStr_on_no_memory([] { (void)C_subcore_msgflg(4); });
  char flag[15];
  DWORD n = GetEnvironmentVariableA("NOUSEVGSERVER", flag, sizeof flag);
  if (n > 0) {
    if (lOp == 1) lOp = 17;
    else if (lOp == 2) lOp = 18;
  }
  if (SOCKETINIT_FLAG == 0 && lOp == 1) {
    if (C_dwg_load_clntdll() != 0) return 2;
    prodinit info{};
    CFU_init_ProductInit(0, &info);
    S_utl_prodinit(2, &info);
    S_srv_set_transmission_mode();
    int started = S_srv_commstartup();
    if ((started & 0xFFFF) != 0) return VGSV_NOSERVER;
    SOCKETINIT_FLAG = 1;
    lConnectType = 1;
  }
  switch (lOp) {
    case 17:
    case 20:
      lConnectType = lOp;
      (void)CoInitialize(nullptr);
      break;
    case 18:
      (void)C_com_ReleaseGflItf(nullptr);
      (void)C_com_ReleaseDwgCItf(nullptr);
      (void)C_com_ReleaseAplCItf(nullptr);
      (void)C_com_ReleaseParCItf(nullptr);
      CoUninitialize();
      break;
    default:
      break;
  }
  return 0;
}
