// Small numeric, angle and text routines shared by geometry, dimension
// text, parametric formulas, note layout and the integrity tests.
//
// Angles are radians unless degrees are named. Text positions are 1-based;
// a field is a character buffer of given length padded with blanks, not
// necessarily NUL-terminated. None of these keeps state or allocates;
// none reports errors except where a result is named.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"  // ELMPTR

// ---- angles and numbers ----
// Angle of the vector (x, y) in (-pi, pi] (y = 0, x < 0 gives -pi);
// |x| < 1e-25 gives +-1.570796326794897, or 0 when |y| < 1e-25 too.
VGK_API [[nodiscard]] double C_func1_atanx(double y, double x);
// The same with the double nearest pi/2 for a vertical vector.
VGK_API [[nodiscard]] double C_func1_atanxd(double y, double x);
// dt = angle of dxy1 about the centre dxy2; 1 when the point is within
// 1e-6 of the centre in both coordinates (dt untouched), else 0.
VGK_API [[nodiscard]] int32_t C_func1_guatan(const double* dxy1, const double* dxy2, double* dt);
// Angles theta with x*cos(theta) + y*sin(theta) = z. nroot -1 for x = y = 0,
// 0 no root (iopt 2: theta[0] the extremum), 1 or 2 roots.
VGK_API void C_tool1_trifnc(int32_t iopt, double x, double y, double z, double* theta,
                            int32_t* nroot);
// Conversions between radians, degrees and degrees-minutes-seconds iang[3].
// iopt 1/4 radians to degrees, 2/5 degrees to radians, 3 d-m-s to both;
// iopt + 10 skips the first normalisation; other values do nothing.
VGK_API void C_func1_angcvt(int32_t iopt, double* angrad, double* angdeg, int32_t* iang);
// Normalised start and end of an arc: option 1 radians, 2 degrees; the
// start in [-half, half), 0 < end - start <= full turn.
VGK_API void C_func1_angfix(int32_t option, double angin1, double angin2, double* angot1,
                            double* angot2);
// Nearest integer, halves away from zero; saturates at the int32 range,
// NaN gives 0.
VGK_API [[nodiscard]] int32_t C_func1_nint(double x);
VGK_API [[nodiscard]] double npow(double x, int32_t n);
// |x| when y >= 0 (also -0), -|x| otherwise.
VGK_API [[nodiscard]] double sign(double x, double y);

// ---- text ----
// Decimal text of ivalue with its NUL (string needs 12 bytes); the number
// of characters before the NUL.
VGK_API int32_t C_func1_i2chr(int32_t ivalue, char* string);
VGK_API [[nodiscard]] int32_t C_func1_zlen(const char* str);    // first NUL in 101 bytes, 101 none
VGK_API [[nodiscard]] int32_t C_func1_lstchr(const char* string);
VGK_API [[nodiscard]] int32_t C_func1_firchr(const char* string);
// Fixed-point text of value in numchr characters with numdec decimals, a
// NUL at index numchr (string needs numchr + 1 bytes). Values beyond
// +-10,000,000 get the mantissa form and numdec < 0 no point: no NUL then.
VGK_API void C_func1_dcharx(double value, int32_t numchr, int32_t numdec, char* string);
// As C_func1_dcharx, exponent form for large and small magnitudes; the
// text is always NUL-terminated (string needs numchr + 1 bytes).
VGK_API void C_func1_dchar(double value, int32_t numchr, int32_t numdec, char* string);
VGK_API void C_func2_txtcpy(char* s1, int32_t n1, const char* s2, int32_t n2);
VGK_API void C_func2_zmovec(char* buf1, int32_t s1, int32_t e1, const char* buf2, int32_t s2,
                            int32_t e2);
VGK_API [[nodiscard]] int32_t C_func2_zcompc(const char* buf1, int32_t s1, const char* buf2,
                                             int32_t s2, int32_t len);
VGK_API [[nodiscard]] int32_t C_func2_zindx1(const char* buf, int32_t start, int32_t end, char c);
// Removes num fill marks (0xFF, or 0x00 0xFF at even offsets for subgt > 9)
// from string, shortening *nchar.
VGK_API void C_tool1_delff(int32_t num, int32_t subgt, int32_t* nchar, char* string);

// Longest path C_func2_rvpath writes, NUL included.
inline constexpr int32_t FUNC2_RVPATH_MAX = 260;
// path = "<volume name of drv>:" then "\<component>" for each component up
// to a null pointer. path must hold FUNC2_RVPATH_MAX bytes. 0 on success;
// 1 (path empty) when the volume has no name or the path would not fit.
VGK_API int32_t C_func2_rvpath(char* path, int32_t drv, ...);

// ---- copies and bits ----
VGK_API int32_t C_tool1_dpsto(const double* array1, double* array2, int32_t size);
VGK_API void C_tool1_dpswap(double* array1, double* array2, int32_t size);
// Exchanges two element pointers {model number, header pointer}.
VGK_API void C_tool1_ptrswp(ELMPTR* ptr1, ELMPTR* ptr2);
// Bit b counted from the most significant bit of the 8 (d 0), 16 (d 1) or
// 32-bit (other d) field in the low part of *a: c 0 clears, c > 0 sets,
// c < 0 toggles. Returns the bit's old value (0 or 1) when nothing
// changed, else the new word.
VGK_API int32_t C_func2_zsetb(int32_t* a, int32_t b, int32_t c, int32_t d);
