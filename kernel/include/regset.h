// Settings in the settings store (the registry) and their environment
// override.
//
// Settings live under HKEY_LOCAL_MACHINE "Software", a suite key (for
// example "ZorlanSystems\VORTAGRAPH"), optionally a module key and a
// version key "V<v>R<r>M<m>" of the product version. Every look-up first
// consults the environment variable "DEV_" + the setting's name, which wins
// when set and not empty, then the keys along the path, falling back one
// level at a time. A second, older family works on a company, product and
// version triple.
//
// Result texts are returned in static buffers of 1,024 bytes, one per
// function, overwritten by the next call of that function. Nothing is
// cached: every look-up reads the environment and the store again.
#pragma once
#include "vgk_types.h"

enum : int32_t {
  REGIST_NAME_SIZE = 50,    // suite and module: 49 characters
  REGIST_TRIPLE_SIZE = 20,  // company, product, version: 19 characters
  REGIST_TEXT_SIZE = 1024,  // values and paths: 1,023 characters
};

// Numbered product settings.
enum : int32_t {
  REGIST_VGVOL = 1,
  REGIST_VGAPPLRESPATH = 2,
  REGIST_VGLANG = 3,
  REGIST_VGSTANDALONE = 5,
  REGIST_VGSVPATH = 6,
  REGIST_VGSVTMP = 7,
  REGIST_VGSVCTTM = 8,
  REGIST_VGSVLMAX = 9,
  REGIST_VGSVMODE = 10,
  REGIST_VGACCESSONLY = 11,  // read only
};

// Process-wide (kernel/foundation/config_globals.cpp).
VGK_API char szEnvSuite[REGIST_NAME_SIZE];
VGK_API char szEnvModuleQM[REGIST_NAME_SIZE];
VGK_API char szEnvCompany[REGIST_TRIPLE_SIZE];
VGK_API char szEnvProduct[REGIST_TRIPLE_SIZE];
VGK_API char szEnvVersion[REGIST_TRIPLE_SIZE];

// Set the suite (null ignored; cut to 49 characters); the stored text, or
// null while it is empty.
VGK_API const char* C_regist_SetupSuite(const char* suite);
VGK_API const char* C_regist_SetSuite(const char* suite);
VGK_API const char* C_regist_SetupModule(const char* module);
VGK_API const char* C_regist_GetModule(void);
// Keys tried: suite\module\version\TEST, suite\module\version,
// suite\module, suite; with an empty module: suite and its parent.
VGK_API const char* C_regist_GetModuleKey(const char* module, const char* name);
// As C_regist_GetModuleKey with the current module, always the full path.
VGK_API const char* C_regist_GetKey(const char* name);
// Writes (text and length above 0) or deletes the value under
// suite\module\version, creating the key; 0 done (a missing value counts
// as deleted), 1 failure or empty module.
VGK_API int32_t C_regist_SetModuleKey(const char* module, const char* name, const char* text, int32_t length);
// "VGVOL" of module COMMON of suite ZorlanSystems\VORTAGRAPH for that version.
VGK_API const char* C_regist_getsysvol(int32_t version, int32_t release, int32_t modification);

VGK_API void C_regist_UTSetupEnv(const char* company, const char* product, const char* version);
// Stops the process (message box, exit code 1) when neither company nor
// product was set and no "DEV_" variable answers.
VGK_API const char* C_regist_UTGetEnv(const char* name);
VGK_API int32_t C_regist_UTSetEnv(const char* name, const char* text);  // 0 or a Windows error
VGK_API int32_t C_regist_UTDelEnv(const char* name);  // 0, -1 key not opened, or a Windows error

VGK_API const char* C_regist_VGGetEnv(int32_t number);  // null for other numbers
VGK_API int32_t C_regist_VGSetEnv(int32_t number, const char* text);  // other numbers: number
VGK_API int32_t C_regist_VGDelEnv(int32_t number);  // other numbers: number
