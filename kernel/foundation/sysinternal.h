// Helpers shared by the system-service sources of the foundation; not part
// of the kernel's interface.
#pragma once
#include "vgk_types.h"

// Day of the year of a Gregorian date (February has 29 days in a leap year).
int32_t sys_day_of_year(int32_t year, int32_t month, int32_t day);
