// Libraries that cannot be loaded, made for a test from the real ones: a
// copy of a module or of a system library that needs a library no system
// has (as when the package that holds it was removed), and the settings
// store pointed at such a copy of a registered module.
#pragma once
#include <string>

namespace vgsupport {

// Copies the shared object `from` to `to` with the library it needs named
// `needed` ("": the first it needs) renamed to one no system has: its
// first three characters ("lib") become "vg-", its length kept, so that
// only the string is changed in the copy. The missing name; "" when the
// copy could not be made, with *why.
std::string copy_needing_missing_library(const std::string& from, const std::string& to, const std::string& needed,
                                         std::string* why);

// Points every class that the settings store has served by the module
// `from` (the path a registration wrote) at the module `to`: the number of
// classes changed.
int point_classes_at(const std::string& from, const std::string& to);

// The file the dynamic loader loads for the library `soname`; "" when it
// cannot load it.
std::string library_file(const std::string& soname);

}  // namespace vgsupport
