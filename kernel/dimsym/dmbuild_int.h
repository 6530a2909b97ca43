// Private to the dimension builders: the steps every builder family shares
// (start, undo of a failed creation, the extension line with its retry, the
// group store) and the small plane helpers on line blocks (a, b, c, t1, t2:
// normal (a, b), a*x + b*y = c, parameter t = b*x - a*y).
#pragma once
#include "dimension.h"

namespace dmbuild {

// Clears the group pointer and the table (creating) or refills the table
// from the group (rewriting), then checks the model has room: false with
// *iret 100 when it has not.
bool begin(bool create, ELMPTR* dimptr, int32_t* iret);

// Erases what a failed creation stored: the group with its members, or the
// members in the table when there is no group.
void undo_creation(ELMPTR* dimptr);

// An extension line from p toward `to` (overshooting by DMDTA.toofar). When
// creating fails because the ends coincide, a line of one millimetre (or
// (|x| + |y|) * 1e-4 beyond 1e7) from p along `dir`, in line style 9.
void extension(int32_t iopt, int32_t sub, const double* p, const double* to, const double* dir, ELMPTR* slot,
               int32_t* iret);

// Stores the group or rewrites its data: iopt 9 first takes out the leader
// and its tail, then removes the second witness of a 3015 group (unless
// keep_wit2) or rewrites a 3016 group's stored data.
void store(int32_t iopt, int32_t type, int32_t kind, double value, bool keep_wit2, ELMPTR* dimptr, int32_t* iret);

// A new line of header type 2 with the given sub type, show 1, style 1: 0
// or the element store's code.
int32_t store_line(int32_t sub, const double* block, ELMPTR* out);

// The fine type a new group takes from the dimension standard.
int32_t fine_type_of_standard();

// Appends a member after the group's last member.
void append(ELMPTR dimptr, ELMPTR* member, int32_t* iret);

// A member made by a rewrite joins the group (its brtb bit copied from the
// group's); when it cannot, it is erased and its slot cleared, so that
// nothing is left outside the group. *iret is the failure's code.
void adopt(ELMPTR dimptr, ELMPTR* member, int32_t* iret);

// The second witness piece (sub type 6) with the given data: rewritten when
// the table holds one, else made; made on a rewrite, it joins the group
// (a creation stores it with the group).
void second_witness(bool create, int32_t iopt, int32_t kind, const double* data, ELMPTR dimptr, int32_t* iret);

// One millimetre in drawing units.
double rq1mm();

// Foot of p on the line block.
void foot(const double* p, const double* line, double* out);
// The point of the line block at parameter t.
void at(const double* line, double t, double* out);
// Distance between two points.
double dist(const double* p, const double* q);
// The two ends of a member.
void ends(ELMPTR e, double* a, double* b);

}  // namespace dmbuild
