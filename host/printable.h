// Text that vghost did not write itself (names and messages from a drawing
// or from the importer) made fit to print: it never breaks a line of the
// dump or the summary, and never reaches a terminal as an escape sequence.
// Every line vghost prints with such text in it goes through printable()
// or put_line().
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace vghost {

// `text` with every control byte (below 0x20, and 0x7F) replaced by '?'.
// For a terminal (`terminal` true) also every byte that is not part of a
// valid UTF-8 character, and the C1 control characters U+0080 to U+009F
// (which terminals take as escapes), each by one '?'.
std::string printable(std::string_view text, bool terminal = false);

// Whether `f` writes to a terminal.
bool is_terminal(std::FILE* f);

// Writes `line`, made printable for what `f` is, and a newline.
void put_line(std::FILE* f, std::string_view line);

}  // namespace vghost
