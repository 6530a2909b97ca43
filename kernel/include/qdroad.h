// The drafting-file road of the import front end beyond the eleven
// functions of qdimport.h: the element walk and type dispatch of a view,
// the date helpers of the drawing information, and the import privilege.
//
// Defined in kernel/import/ (qdview.cpp, qdfile.cpp).
#pragma once
#include "vgk_types.h"

// Walks the elements of the active view and converts each shown element
// that is not a member of a dimension or compound; 0.
VGK_API int32_t QDIMPORT_cntrlelm(void);
// Dispatches one element {model number, header pointer} to the converter of
// its type: the converter's result, 0 for a spline of an unknown subtype,
// 1 for a type without converter.
VGK_API int32_t QDIMPORT_local_type(const int32_t* ptr);

// Month and day of month from five characters: two digits of the year and
// three of the day of the year (years 00 to 99 are 2000 and 1901 to 1999 for
// the leap rule). A day beyond the year, or characters that are not digits,
// give month and day 0.
VGK_API void local_drmday(const char* data, int32_t* tuki, int32_t* day);
// Month and day of day `yearday` of `year`; both 0 when yearday is not a
// day of that year.
VGK_API void local_month_day(int32_t year, int32_t yearday, int32_t* pmonth, int32_t* pday);

// The local drawing store's import privilege: user id and password (at
// most 8 characters each) are settings, "ImportUser" and "ImportPassword"
// of the section "QDIMPORT" (DEV_ImportUser / DEV_ImportPassword override
// them), with the built-in defaults when unset. Never traced.
VGK_API void vgk_qdimport_privilege(char userid[9], char passwd[9]);

// Loads the drafting file `filename` by itself, as the open loads it but
// without the overlay members it may list, into model slot 1 (the model
// there is closed first): 1 when loaded, else 0 with the load's failure
// kept for QDIMPORT_GetLoadFailure; an internal fault (memory running out)
// fails it too, kept for vgk_take_fault. For tools that test a file's own
// drawing (an overlay parent's, which the open replaces by a member).
VGK_API int32_t vgk_qdimport_load_own(const char* filename);
