// The account of one drawing's import (private to the import area): the
// elements its model holds that the import should reach, against those its
// walks met and could draw. The view walk and the instance break-up report
// what they meet and what they could not draw; the account changes nothing
// they walk.
#pragma once
#include "vgk_types.h"

#include <optional>

namespace qdaccount {

// Counts the elements of the current model as it stands before its first
// view is converted (one pass over its headers), the account of the
// drawing before forgotten. Expected of the view walk: the shown elements
// of kinds it converts whose owner is a view (or what the view list names,
// whatever its type word says). Expected of the break-up:
// the elements of those kinds whose owner is a detail, a part holder or a
// symbol definition, once an instance names that owner (named()), or once
// an instance that names it, or that it names as its part, was not drawn
// (not met, met but not read, or not_drawn()).
void open();
// The shown elements of kinds the view walk converts that the model held
// when counted, of any owner (0 without an account).
int32_t drawable();
// The view walk, or a break-up's walk of the members of an owner, met
// element hp of the current model (an element not counted is ignored). An
// instance the break-up expands counts as reached only when the owner it
// names can be read; a line, arc, spline or multi-line whose additional
// data (its hidden-line pieces) cannot be read is drawn whole, without
// them: not reached, and drawn short (Reach).
void met(int32_t hp);
// The view walk converted element hp, met, into some records or none
// (`handed_over`; an element the import never draws, as a marked part, is
// handed over as such), or the break-up converted copy hp of an element
// (copied()), which then handed over what its copy did: an element the
// count could not see (its main block does not name it back) that handed
// over none counts as not reached, and one the view walk converted into
// records without the hidden-line pieces it holds is drawn short. One the
// count sees handed over what it holds (a text of blanks holds nothing to
// draw).
void converted(int32_t hp, bool handed_over);
// A compound's conversion converted its member hp into some records or
// none: an element the view walk also converted on its own into records
// (its own set list does not name the compound) is drawn twice.
void member_converted(int32_t hp, bool handed_over);
// What the import has handed over so far: records, and elements counted as
// not drawn (a marked part...); a conversion that leaves it unchanged
// handed over nothing.
int64_t handed();
// The break-up copied element hp, met, into `copy`: what the copy's
// conversion hands over (converted(copy, ...)) is what hp handed over.
void copied(int32_t hp, int32_t copy);
// The break-up expands `copy`, an instance among its copies: the copies it
// makes of what that instance names hand over what it holds. The copy of a
// part holds copies of the holders nested in it, made by their class
// chains: the members of the original holders those chains reach are met.
void expanded(int32_t copy);
// An instance the break-up expands names `owner` as the owner whose
// members it copies (whether or not the owner can be walked).
void named(int32_t owner);
// Element hp, met, handed over nothing of what it holds (its copy failed):
// it counts as not reached whatever meets it after, also when the count
// could not see it.
void not_drawn(int32_t hp);
// Element hp, met, is drawn with its compound (or copied with it): not
// drawn when the compound's main block, or its own, does not name it back
// (what it hands over cannot be told from the compound's records).
void drawn_with(int32_t hp, int32_t compound);
// A break-up starts; it ends handing over its copies (`kept`), once it has
// converted them, or nothing: then what its walks met counts as not met.
// A copy handed over that was neither converted nor expanded (the walk of
// the new elements was cut short) leaves its original not reached.
void breakup_begin();
void breakup_end(bool kept);
// What the account found, once the walks are over.
struct Reach {
  // The elements expected and not reached (those drawn twice among them),
  // QDIMPORT_UNREACHED_UNKNOWN when
  // that cannot be told (an instance not drawn names no owner, or names it
  // through a symbol list that cannot be read, and no holder names it as
  // its part; or the model holds an area fill and a pattern it may draw by
  // cannot be read: the pattern table, a pair of it, or a user pattern).
  int32_t unreached;
  // Of the elements not reached, those drawn short (and not twice): a line,
  // arc, spline or multi-line drawn whole because the hidden-line pieces
  // its additional-data block holds cannot be read (that block, or its
  // main block, does not name it back).
  int32_t drawn_short;
  // Of the elements not reached, those the view walk converted on their own
  // into records that a compound's conversion also converted into records
  // as its members.
  int32_t drawn_twice;
};
// What the account found, and the account forgotten; nothing when there is
// no account.
std::optional<Reach> close();
// Forgets the account (a drawing loaded, the file closed).
void forget();

}  // namespace qdaccount
