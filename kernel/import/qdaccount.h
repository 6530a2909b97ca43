// The account of one drawing's import (private to the import area): the
// elements its model holds that the import should reach, against those its
// walks met. The view walk and the instance break-up report what they meet;
// the account changes nothing they walk.
#pragma once
#include "vgk_types.h"

namespace qdaccount {

// Counts the elements of the current model as it stands before its first
// view is converted (one pass over its headers), the account of the
// drawing before forgotten. Expected of the view walk: the shown elements
// of kinds it converts whose owner is a view. Expected of the break-up:
// the elements of those kinds whose owner is a detail, a part holder or a
// symbol definition, once an instance names that owner (named()).
void open();
// The shown elements of kinds the view walk converts that the model held
// when counted, of any owner (0 without an account).
int32_t drawable();
// The view walk, or a break-up's walk of the members of an owner, met
// element hp of the current model (an element not counted is ignored).
void met(int32_t hp);
// An instance the break-up expands names `owner` as the owner whose
// members it copies (whether or not the owner can be walked).
void named(int32_t owner);
// A break-up starts; it ends handing over its copies (`kept`) or nothing:
// then what its walks met counts as not met.
void breakup_begin();
void breakup_end(bool kept);
// The elements expected and not met, and the account forgotten; -1 when
// there is none.
int32_t close();
// Forgets the account (a drawing loaded, the file closed).
void forget();

}  // namespace qdaccount
