// The element types of a model: one named constant per generic type code
// the system knows. Every comparison of an element type in the kernel uses
// these names; the per-type layout of the payload words is elmlayout.h.
//
// Code ranges: 1 to 999 primitives, 1000 to 1999 text, 2000 to 2999
// instances and pictures, 3000 and above structure (directory elements,
// sets, tables), 9000 to 9504 sets and section data, 10000 to 10850
// three-dimensional model data.
#pragma once
#include "vgk_types.h"

// Every named element type: X(name, code). One list, so the constants, the
// list of known codes and the tests that walk them cannot drift apart.
#define VGK_ELM_TYPES(X) \
  /* primitives */ \
  X(ELM_POINT, 1) \
  X(ELM_LINE, 2) \
  X(ELM_ARC, 3) /* circle or arc */ \
  X(ELM_SPLINE_12, 12) /* a spline kind of its own (checked by the integrity test) */ \
  X(ELM_SPLINE, 15) \
  X(ELM_MULTILINE, 21) \
  X(ELM_BREAKLINE, 25) \
  /* text */ \
  X(ELM_TEXT, 1000) \
  X(ELM_TEXT_1010, 1010) /* text with one more half-word pair (word 16) */ \
  /* instances and pictures */ \
  X(ELM_AXIS, 2000) /* coordinate axis of a view or detail */ \
  X(ELM_DITTO, 2001) \
  X(ELM_SYMBOL, 2002) \
  X(ELM_PART, 2003) \
  X(ELM_INSTANCE_2004, 2004) \
  X(ELM_RASTER, 2005) /* raster picture */ \
  X(ELM_PICTURE_2006, 2006) \
  X(ELM_INSTANCE_2007, 2007) \
  X(ELM_POINT_2008, 2008) \
  X(ELM_PLACED_PART_V2, 2010) /* a placed part of a version-2 image */ \
  X(ELM_HATCH, 2110) /* hatching pattern (area fill) */ \
  /* directory elements */ \
  X(ELM_MODEL_HEADER, 3001) \
  X(ELM_VIEW_LIST, 3002) \
  X(ELM_DETAIL_LIST, 3003) \
  X(ELM_SYSTEM_SYMBOLS, 3004) \
  X(ELM_VIEW, 3005) \
  X(ELM_VIEW_MATRIX, 3006) \
  X(ELM_DETAIL, 3007) \
  X(ELM_ELEMENT_LIST, 3008) \
  X(ELM_SET_DATA, 3009) /* set-data member of a dimension or constraint set */ \
  /* sets */ \
  X(ELM_SYSTEM_SET, 3011) \
  X(ELM_USER_SET, 3012) \
  X(ELM_SET_3014, 3014) \
  X(ELM_DIMENSION, 3015) \
  X(ELM_DIMENSION_3016, 3016) \
  X(ELM_WINDOW_SETTINGS, 3017) \
  X(ELM_COMPOUND, 3018) \
  X(ELM_DIM_GROUP_3019, 3019) \
  X(ELM_DIM_GROUP_3020, 3020) \
  X(ELM_DIM_GROUP_3021, 3021) \
  X(ELM_CONSTRAINT_SET, 3030) \
  X(ELM_PARAM_DIM_SET, 3031) \
  X(ELM_PARAM_DIM_SET_3032, 3032) \
  X(ELM_PART_ELEMENT, 3099) \
  /* tables */ \
  X(ELM_COLOUR, 3100) \
  X(ELM_PATTERN_TABLE, 3110) /* pattern-name table */ \
  X(ELM_USER_PATTERN, 3111) \
  X(ELM_WIDTH_TABLE, 3120) \
  X(ELM_CONTOUR, 3130) \
  X(ELM_PARAMETER_TABLE, 3131) \
  X(ELM_RASTER_LIST, 3140) \
  X(ELM_OVERLAY_TABLE, 3200) \
  X(ELM_PLOT, 3300) \
  X(ELM_PARTS_LIST, 3400) \
  X(ELM_PART_HOLDER, 3410) \
  X(ELM_LAYER_TABLE, 3500) \
  /* sets and section data of the 9000 range */ \
  X(ELM_SECTION_LIST, 9450) \
  X(ELM_SECTION_9501, 9501) \
  X(ELM_SECTION_9502, 9502) \
  X(ELM_SECTION_9503, 9503) \
  X(ELM_SECTION_9504, 9504) \
  /* three-dimensional model data */ \
  X(ELM_3D_10000, 10000) \
  X(ELM_3D_10100, 10100) \
  X(ELM_3D_10120, 10120) \
  X(ELM_3D_10200, 10200) \
  X(ELM_3D_10201, 10201) \
  X(ELM_3D_10210, 10210) \
  X(ELM_3D_10220, 10220) \
  X(ELM_3D_10230, 10230) \
  X(ELM_3D_10231, 10231) \
  X(ELM_3D_10232, 10232) \
  X(ELM_3D_10240, 10240) \
  X(ELM_3D_10300, 10300) \
  X(ELM_3D_10310, 10310) \
  X(ELM_3D_10320, 10320) \
  X(ELM_3D_10330, 10330) \
  X(ELM_3D_10340, 10340) \
  X(ELM_3D_10341, 10341) \
  X(ELM_3D_10400, 10400) \
  X(ELM_3D_10500, 10500) \
  X(ELM_3D_10510, 10510) \
  X(ELM_3D_10600, 10600) \
  X(ELM_3D_10605, 10605) \
  X(ELM_3D_10610, 10610) \
  X(ELM_3D_10611, 10611) \
  X(ELM_3D_10620, 10620) \
  X(ELM_3D_10630, 10630) \
  X(ELM_3D_10635, 10635) \
  X(ELM_3D_10800, 10800) \
  X(ELM_3D_10810, 10810) \
  X(ELM_3D_10811, 10811) \
  X(ELM_3D_10820, 10820) \
  X(ELM_3D_10821, 10821) \
  X(ELM_3D_10840, 10840) \
  X(ELM_3D_10850, 10850)

enum ElmType : int32_t {
#define VGK_ELM_TYPE_CONSTANT(name, code) name = code,
  VGK_ELM_TYPES(VGK_ELM_TYPE_CONSTANT)
#undef VGK_ELM_TYPE_CONSTANT
  ELM_NONE = 0,
  ELM_SET_9000_FIRST = 9000,  // 9000 to 9449 and 9451 to 9500: sets
  ELM_SET_9000_LAST = 9500,
  ELM_3D_FIRST = 10000,  // three-dimensional model data
  ELM_3D_LAST = 10850,
};

// Record ids of the attribute-data records (an element's data2 block).
enum AttrRecord : int32_t {
  ATTR_1500 = 1500,
  ATTR_1501 = 1501,
  ATTR_4001 = 4001,
  ATTR_5001 = 5001,
  ATTR_WIDTH = 5002,  // line width of an explicit width code
  ATTR_5003 = 5003,
  ATTR_COLOUR_MAP = 5004,  // colour map of the colour table (percentages)
  ATTR_5006 = 5006,
  ATTR_5007 = 5007,
  ATTR_5010 = 5010,
  ATTR_5030 = 5030,
  ATTR_5041 = 5041,
  ATTR_5042 = 5042,
  ATTR_5043 = 5043,
  ATTR_PART_NAME = 5044,
  ATTR_5046 = 5046,
  ATTR_5047 = 5047,
  ATTR_5048 = 5048,
  ATTR_5100 = 5100,
  ATTR_5101 = 5101,
  ATTR_5200 = 5200,
  ATTR_5300 = 5300,
  ATTR_5301 = 5301,
  ATTR_5302 = 5302,
  ATTR_5303 = 5303,
  ATTR_5400 = 5400,
  ATTR_5500 = 5500,
};

// The codes of every named element type.
constexpr int32_t kElmTypeCodes[] = {
#define VGK_ELM_TYPE_CODE(name, code) code,
    VGK_ELM_TYPES(VGK_ELM_TYPE_CODE)
#undef VGK_ELM_TYPE_CODE
};

inline bool vgk_elm_is_3d(int32_t type) { return type >= ELM_3D_FIRST && type <= ELM_3D_LAST; }
