// Shared helpers of the symbol and label builders (kernel/dimsym/sy*.cpp):
// members of a group, storing lines, circles and texts with the header
// record {type, sub type, show 1, style 1, rest 0}, and taking back what a
// failed build made.
#pragma once
#include "elmstore.h"

#include <cstdint>
#include <vector>

namespace sym {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfRoot3 = 0.8660254037844386;
constexpr double kRoot3 = 1.7320508075688772;

// The members of a group in their order; members failing the pointer check
// are left out.
std::vector<ELMPTR> members(ELMPTR set);
// The first member of type gt (and sub type sgt; any when negative), {0, 0}.
ELMPTR first(ELMPTR set, int32_t gt, int32_t sgt);
// Stores an element of nd doubles; 0, or 100 when it cannot be stored.
int32_t store(int32_t gt, int32_t sgt, const double* d, int32_t nd, ELMPTR* out);
// Stores the line from a to b: 0, 7 (points closer than the tolerance), 100.
int32_t store_line(int32_t sgt, const double* a, const double* b, ELMPTR* out);
// Appends n members at the end of the group: 0, or 100.
int32_t append(ELMPTR set, ELMPTR* m, int32_t n);
// Makes a label group of the sub type with room for n members: 0 or 100.
int32_t make_group(int32_t sgt, int32_t n, ELMPTR* out);
// Erases a loose element (one that is in no group); nothing for {0, 0}.
void erase(ELMPTR e);
// Erases a group with its members.
void erase_group(ELMPTR set);
// Takes a member out of its group and erases it.
void drop_member(ELMPTR set, ELMPTR m);
// Writes record 5400 (text number) of a text: 0, or 100.
int32_t set_text_number(ELMPTR text, int32_t no);
// Reads n doubles of an element's payload; false when the block is shorter.
bool read_doubles(ELMPTR e, int32_t n, double* out);
// Re-routes the leader of datum group `datum` to its text `text` and moves
// the text to the point found (sylabel.cpp): the re-route's result, 0 done.
int32_t reroute_datum(int32_t iopt, ELMPTR datum, ELMPTR text);
// Start and end point of a line member.
bool line_ends(ELMPTR e, double* a, double* b);

}  // namespace sym
