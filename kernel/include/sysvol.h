// System volume, drive checks and the construction of the volume table.
//
// The system volume is the drive (one upper-case letter, no colon) of the
// kernel's current directory; its install directory "\VGRAPH" holds the
// system files. At start-up the volume table is built from "VGFILE5.SYS"
// and the drives of the machine: drawing-store server volumes (VGSERVER),
// one local-store volume per drive letter on host "VGLOCAL",
// operating-system directory volumes named "*000" upward (CONNECT), the
// current directory as a directory volume, then the removals of NACVOL.
#pragma once
#include "vgk_types.h"

// Results of the system volume checks.
enum : int32_t {
  CFU_SVOL_OK = 0,
  CFU_SVOL_NOT_READY = 1,  // neither a fixed nor a remote drive
  CFU_SVOL_NO_VGRAPH = 2,  // no "\VGRAPH" directory
  CFU_SVOL_NO_MEDIUM = 3,  // lenient check: the removable medium cannot be probed
};

// Flags of CFU_init_chkdrv.
enum : int32_t {
  CFU_CHK_REMOTE = 1,       // remote drives allowed
  CFU_CHK_REMOVABLE = 2,    // removable drives allowed
  CFU_CHK_SERVER = 4,       // server volumes allowed
  CFU_CHK_VGRAPH = 8,       // "\VGRAPH" must exist
  CFU_CHK_MAKE_VGRAPH = 0x80,  // with 8: create a missing "\VGRAPH"
};

// Local host name and the process-wide count of volumes added by the
// construction (kernel/foundation/config_globals.cpp).
#define CFU_LOCAL_HOST "VGLOCAL"
VGK_API int32_t CFU_VVCOUNT;

// The system volume name (out: at least 2 bytes) and CFU_init_ChkSvol of it.
VGK_API int32_t CFU_init_GetSvol(char* out);
VGK_API int32_t CFU_init_ChkSvol(const char* name);           // 0, 1, 2
VGK_API int32_t CFU_init_ChkSvol_Defaults(const char* name);  // 0, 2, 3
VGK_API int32_t CFU_init_SetSvol(const char* name);
VGK_API int32_t CFU_init_SetSvol_Defaults(const char* name);
// name: writable, at least 3 bytes; its first character upper-cased and
// left alone; CFU_init_CheckVname of it followed by ":".
VGK_API int32_t CFU_init_volume(char* name);
VGK_API int32_t CFU_init_CheckVname(const char* name);  // 0 valid, -1 invalid
VGK_API int32_t CFU_init_chkdrv(const char* name, int32_t flags);  // 0 usable, -1
// Stand-alone store: every volume on a host other than "VGLOCAL" is
// removed (re-added as a local drive when it had local flag 2). The number
// of volumes removed.
VGK_API int32_t CFU_init_CheckRemoteHost(void);
VGK_API int32_t CFU_init_CheckRemoteHost_Makeup(char* host);  // cut at a blank, upper-cased; 0
VGK_API int32_t CFU_init_CheckRemoteHost_Local(int32_t vol);  // 0

// Construction of the volume table (once per process).
VGK_API int32_t CFU_init_MakeVVTable(void);
VGK_API int32_t CFU_init_VVTableRemote(void);     // 0, -1 file 2 not read
VGK_API int32_t CFU_init_VVTableLocal(void);      // 0
VGK_API int32_t CFU_init_VVTableOS(void);         // 0, -1 file 2 not read
VGK_API int32_t CFU_init_VVTableOSLocal(void);    // 0
VGK_API int32_t CFU_init_CheckNoAccessVolume(void);  // 0, -1 not read, -2 no NACVOL
VGK_API int32_t CFU_init_ChangeServerType(char* type);    // 1, 2, 4, 8, 16, -1
VGK_API int32_t CFU_init_ChangeServerTypeOS(char* type);  // 1, 2, 4, -1
VGK_API int32_t CFU_init_CheckVolName(char* name);        // 0 valid, 1 invalid
VGK_API int32_t CFU_init_CheckRemoteVolName(int32_t type, const char* dir);  // 0, 1
// 0 and the first free name "*000" to "*999" (out: 5 bytes); 1 and empty.
VGK_API int32_t CFU_init_CreateVolName(char* out);
VGK_API int32_t CFU_init_RemoveBlank(char* text);  // 0
