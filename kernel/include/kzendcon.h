// End conditions of lines and arcs as plain geometry, for converter
// programs: line blocks {a, b, c, t1, t2} and circle blocks {x, y, r, a1,
// a2} of the marks at both ends of one element.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

// 0 for an element other than a line or an arc, else 1 with the marks'
// line and circle blocks in arrays allocated with malloc (the caller frees
// them with free; none when the count is 0) and HiddenLine 1 when the
// expansion stands in for the element (a dimension line lengthened past
// its arrows).
VGK_API int32_t KZ_EndCondition_GetExpandData(ELMPTR ptr, int32_t* HiddenLine, int32_t* LineNum, double** LineData,
                                              int32_t* CirNum, double** CirData);
// Expands the element's two end conditions into the module's lists; 1.
VGK_API int32_t KZ_EndCondition_Expand(ELMPTR ptr);
// The expanders of a line and an arc; the end conditions are classes (1
// arrow, 2 arrow with the element lengthened, 3 dot, 15 slash).
VGK_API void KZ_EndCondition_Expand_Line(ELMPTR lineptr, int32_t EndCon1, int32_t EndCon2);
VGK_API void KZ_EndCondition_Expand_Circle(ELMPTR cirptr, int32_t EndCon1, int32_t EndCon2);
// The mark of class endc at pt, vec pointing from the end into the
// element; data {signed radius, end angle} of an arc end, {0, 0} for a line.
VGK_API void KZ_EndCondition_Expand_MakeEachElement(int32_t endc, const double* pt, const double* vec,
                                                    const double* data);
// The two barb vectors {d0, d1, d2, d3} of a class, in drawing units.
VGK_API void KZ_EndCondition_Expand_GetEndData(int32_t endc, double* data);
// How far an end condition code lengthens its element, in drawing units.
VGK_API void KZ_EndCondition_Expand_GetEndLength(int32_t end, double* length);
// Append a line block through two points (0 when they give no line or
// memory runs out) and a circle block (0 when memory runs out); else 1.
VGK_API int32_t KZ_EndCondition_Expand_AddLineData(const double* startXY, const double* endXY);
VGK_API int32_t KZ_EndCondition_Expand_AddCircleData(const double* xy, double rad, double start, double end);
