// Translator control file: the 69 keywords that tell the converter
// libraries how to map drafting concepts to DXF, SXF and SVG and back, their
// defaults and value forms, the reader of the file and the lookups through
// which converter libraries read the values.
//
// KZ_CTL_KEYWORD_TBL is exported data: its rows and the values they point to
// are part of the interface (little-endian, natural 64-bit layout; the
// pointers make the rows wider than on the 32-bit original).
#pragma once
#include "kzinit.h"
#include "vgk_types.h"

enum : int32_t {
  KZ_CTL_KEYWORDS = 69,
  KZ_CTL_TEXT_SIZE = 512,
  KZ_CTL_PATH_SIZE = 1025,  // room of the caller's control-file path
  KZ_CTL_DEFAULT_PATH_SIZE = 20,
  KZ_RCODE_CTL_READ = 1038,
};

// Value types.
enum : int32_t {
  KZ_CTL_UNSET = 0,
  KZ_CTL_INTEGER = 1,
  KZ_CTL_REAL = 2,
  KZ_CTL_STRING = 3,
  KZ_CTL_MAP_PAIR = 10,    // 2 bytes: a, b
  KZ_CTL_MAP_WIDTH = 11,   // 16 bytes: w, n as doubles
  KZ_CTL_MAP_RGB = 12,     // 6 bytes
  KZ_CTL_MAP_COLOR = 13,   // 2 bytes: a, b
  KZ_CTL_MAP_HEIGHT = 14,  // 24 bytes: lower, upper, value
  KZ_CTL_MAP_CLASS = 15,   // 24 bytes: lower, upper, class
  KZ_CTL_MAP_STYLE = 16,   // 16 bytes: class, value
  KZ_CTL_MAP_LIST = 17,    // 8 bytes: int32 and four zero bytes
};

struct _kz_ctl_parm {
  int32_t Type;
  int32_t idata;  // integer value, bit mask or count
  double rdata;
  char ucdata[KZ_CTL_TEXT_SIZE];  // the value's text; for view lists the packed codes
  int32_t MapNum;
  void* map_data;  // heap array of MapNum entries
};
static_assert(offsetof(_kz_ctl_parm, rdata) == 8 && offsetof(_kz_ctl_parm, ucdata) == 16 &&
              offsetof(_kz_ctl_parm, MapNum) == 528 && offsetof(_kz_ctl_parm, map_data) == 536 &&
              sizeof(_kz_ctl_parm) == 544);

struct _kz_sys_keyword {
  char KeyName[512];
  int32_t KeyID;
  int32_t DataNum;      // 1 for every keyword
  _kz_ctl_parm* Data;   // heap array of DataNum values, null until loaded
};
static_assert(offsetof(_kz_sys_keyword, KeyID) == 512 && offsetof(_kz_sys_keyword, DataNum) == 516 &&
              offsetof(_kz_sys_keyword, Data) == 520 && sizeof(_kz_sys_keyword) == 528);

VGK_API _kz_sys_keyword KZ_CTL_KEYWORD_TBL[KZ_CTL_KEYWORDS];

// ctlpath: KZ_CTL_PATH_SIZE bytes; an empty one takes (and receives) the default path.
VGK_API int32_t KZ_CTL_Initial(_kz_convert* Convert, char* ctlpath);
VGK_API int32_t KZ_CTL_Initial_SetDefaultControlFilePath(_kz_convert* Convert, const char* defaultpath);
VGK_API int32_t KZ_CTL_Term(void);
VGK_API int32_t KZ_CTL_GetParm_INTEGER(int32_t KeyID, int32_t No, int32_t* idata);
VGK_API int32_t KZ_CTL_GetParm_REAL(int32_t KeyID, int32_t No, double* rdata);
// ucdata: KZ_CTL_TEXT_SIZE bytes.
VGK_API int32_t KZ_CTL_GetParm_UCHAR(int32_t KeyID, int32_t No, char* ucdata);
// map_data: room for one entry of the keyword's mapping (at most 24 bytes).
VGK_API int32_t KZ_CTL_GetParm_MAPPING(int32_t KeyID, int32_t No, void* map_data);

VGK_API int32_t KZ_CTL_ReadFile(_kz_convert* Convert, char* ctlpath);
VGK_API int32_t KZ_CTL_SetParm_Default(void);
VGK_API int32_t KZ_CTL_SetParm(char* Keyword, char* Data);
VGK_API int32_t KZ_CTL_GetParm(int32_t KeyID, int32_t No, _kz_ctl_parm* parm);
VGK_API int32_t KZ_CTL_GetParm_bit(int32_t KeyID, int32_t No, _kz_ctl_parm* parm);
VGK_API int32_t KZ_CTL_GetParm_string(int32_t KeyID, int32_t No, _kz_ctl_parm* parm);
VGK_API int32_t KZ_CTL_GetParm_DXF_Q2D_VIEW(int32_t KeyID, int32_t No, _kz_ctl_parm* parm);
VGK_API int32_t KZ_CTL_GetParm_SXF_Q2S_VIEW(int32_t KeyID, int32_t No, _kz_ctl_parm* parm);

// The keywords' value functions, in table order: X(row, name). The pair of
// DXF_Q2D_VERSION is named after DXF_VERSION.
#define KZ_CTL_KEYWORD_FUNCTIONS(X) \
  X(0, DXF_VERSION) \
  X(1, DXF_DEBUGMODE) \
  X(2, DXF_D2Q_LAYERTO) \
  X(3, DXF_Q2D_LAYER) \
  X(4, DXF_D2Q_POLYLINEWID) \
  X(5, DXF_D2Q_FROZENLAYER) \
  X(6, DXF_Q2D_ELEMENTCOLOR) \
  X(7, DXF_Q2D_LINAPP) \
  X(8, DXF_Q2D_BLOCKNAME) \
  X(9, DXF_D2Q_DIMEXPLODE) \
  X(10, DXF_D2Q_POLYLINE) \
  X(11, DXF_Q2D_NCLINE) \
  X(12, DXF_Q2D_ELEMENT) \
  X(13, DXF_Q2D_LINETYPE) \
  X(14, DXF_Q2D_VIEW) \
  X(15, SXF_Q2S_AUTHOR) \
  X(16, SXF_Q2S_ORGANIZATION) \
  X(17, SXF_Q2S_TRANS_NAME) \
  X(18, SXF_Q2S_TOLERANCE) \
  X(19, SXF_Q2S_TOLERANCE2) \
  X(20, SXF_Q2S_PAPER_SIZE) \
  X(21, SXF_Q2S_HATCH_PITCH) \
  X(22, SXF_Q2S_HATCH_ANGLE) \
  X(23, SXF_Q2S_TOLAYER) \
  X(24, SXF_Q2S_TEXT_FONT) \
  X(25, SXF_Q2S_LINE_STYLE) \
  X(26, SXF_S2Q_LINE_STYLE) \
  X(27, SXF_S2Q_COLOR_RGB) \
  X(28, SXF_Q2S_WIDTH) \
  X(29, SXF_Q2S_ELEMENT) \
  X(30, SXF_Q2S_LINETYPE) \
  X(31, SXF_Q2S_VIEW) \
  X(32, SXF_Q2S_PAPER_SIZE_ORIENT) \
  X(33, DXF_Q2D_HATCH_PITCH) \
  X(34, DXF_Q2D_HATCH_ANGLE) \
  X(35, DXF_Q2D_TOLAYER) \
  X(36, SXF_Q2S_NOTE_STROKE) \
  X(37, SXF_S2Q_LAYERTO) \
  X(38, DXF_Q2D_NOTE_STROKE) \
  X(39, DXF_Q2D_VIEW_COORDINATE) \
  X(40, DXF_Q2D_DITTO_BREAK) \
  X(41, DXF_Q2D_SYMBOL_BREAK) \
  X(42, DXF_Q2D_PARTS_BREAK) \
  X(43, DXF_Q2D_DIM_TEXT_FIXED) \
  X(44, DXF_Q2D_DOUBLE_PRECISION) \
  X(45, DXF_D2Q_BLOCK_BREAK) \
  X(46, DXF_D2Q_DIMENSION_BREAK) \
  X(47, DXF_Q2D_DIMENSION_BREAK) \
  X(48, DXF_D2Q_UNITS) \
  X(49, DXF_D2Q_DIMTAD) \
  X(50, DXF_D2Q_DIM_TEXT_FIXED) \
  X(51, DXF_D2Q_POLYLINE2LINEARSPLINE) \
  X(52, DXF_Q2D_LINETYPE2COLOR) \
  X(53, DXF_Q2D_NOSHOW2FROZENLAYER) \
  X(54, DXF_Q2D_DIM_DOT_FILL) \
  X(55, DXF_D2Q_POLYLINE2LINE) \
  X(56, DXF_D2Q_POLYLINE2SPLINE) \
  X(57, DXF_D2Q_CHANGE_TEXT_HEIGHT) \
  X(58, DXF_D2Q_CHANGE_LINE_WIDTH) \
  X(59, DXF_Q2D_CHANGE_LINE_STYLE) \
  X(60, SVG_Q2V_CODE) \
  X(61, SVG_Q2V_FONT) \
  X(62, SVG_Q2V_ENDCONDITION) \
  X(63, SVG_Q2V_OUTPUT) \
  X(64, SVG_Q2V_WINBOX) \
  X(65, SVG_Q2V_DISPLAY) \
  X(66, SVG_Q2V_BLKWHT_RGB) \
  X(67, SVG_Q2V_POINT) \
  X(68, SVG_Q2V_ATTRIBUTE)

// KZ_CTL_SetDefault_<name>(row) and KZ_CTL_SetParm_<name>(row, parm): 1, or 0
// when row is not the keyword's own or holds no values. parm: a writable
// text of at most 511 characters.
#define KZ_CTL_DECLARE(row, name)                                         \
  VGK_API int32_t KZ_CTL_SetDefault_##name(_kz_sys_keyword* KEYWORD_TBL); \
  VGK_API int32_t KZ_CTL_SetParm_##name(_kz_sys_keyword* KEYWORD_TBL, char* parm);
KZ_CTL_KEYWORD_FUNCTIONS(KZ_CTL_DECLARE)
#undef KZ_CTL_DECLARE
