// What the stand-in host shows of an import: the line dump that tests and
// tools read, the short summary, and an SVG drawing of every view.
//
// Dump format, one item a line, in the order of the import's events (a part
// is written, with its whole tree, where it was added to the host):
//   PROGRESS text
//   FRACTION f
//   PART name
//   SHEET name
//   VIEW name
//   SEG r g b linetype x1 y1 x2 y2
//   PLY r g b linetype n x1 y1 ... xn yn
//   RESULT status title|message        (status "-" when never set; last line)
// Floats are written with %.9g, doubles with %.17g, so they read back
// exactly. Control characters in texts are written as '?' so that every
// item stays on one line.
#pragma once
#include <cstdio>
#include <string>

#include "hostmodel.h"

namespace vghost {

void write_dump(const Recorder& rec, std::FILE* out);
void write_summary(const Recorder& rec, std::FILE* out);
// An SVG document with one panel per view; false when the file cannot be written.
bool write_svg(const Recorder& rec, const char* path);

}  // namespace vghost
