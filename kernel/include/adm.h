// Drafting variables: a table of named values defined by expressions, their
// evaluator and the substitution of quoted variable names in a text.
// Defined in kernel/geometry/adm_var.cpp.
#pragma once
#include "vgk_types.h"

constexpr int32_t ADM_VAR_MAX = 50;      // entries of the variable table
constexpr int32_t ADM_NAME_MAX = 6;      // characters of a name
constexpr int32_t ADM_TEXT_MAX = 30;     // characters of an expression or comment
constexpr int32_t ADM_SPLIT_MAX = 1023;  // characters of a text split at commas

struct VGVAR {
  char name[8];      // terminated, at most 6 characters
  char text[32];     // the defining expression, at most 30 characters
  char comment[32];  // at most 30 characters
  double value;
};
VGK_API VGVAR my_vartbl[ADM_VAR_MAX];
VGK_API int32_t my_usage;

VGK_API void C_adm_varini();
VGK_API int32_t C_adm_varadd(const char* name, const char* text, const char* comment, double value);
VGK_API int32_t C_adm_varget(int32_t id, char* name, char* text, char* comment, double* value);
VGK_API int32_t C_adm_varary(const char* text, int32_t n, double* values);
VGK_API int32_t C_adm_vardef(const char* text, double* value);
VGK_API int32_t C_adm_reval(const char* text, double* value);
VGK_API int32_t C_adm_teval(const char* text, int32_t n, char* buffer);
VGK_API int32_t my_token(const char* text, int32_t* len);
VGK_API int32_t my_text(const char* name, int32_t len, const char** expr);
