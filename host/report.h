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

// Writes the dump; false (errno set) when writing it, or reading back the
// records kept, failed.
bool write_dump(const Recorder& rec, std::FILE* out);
void write_summary(const Recorder& rec, std::FILE* out);
// The SVG page: one panel per view, captioned with its part, sheet and view
// number and its scale; every view is fitted to the page's width (or to a
// height as wide as the page, for a tall view) with kSvgPad pixels between
// its strokes and its frame; an empty view is a small frame saying
// "(empty)". The page is kSvgWidth pixels wide, wider (up to
// kSvgWidestAuto) when a view needs it to be drawn at kSvgReadable pixels
// per drawing unit (a text 3.5 units tall then stands about 10 pixels).
constexpr double kSvgWidth = 800, kSvgMargin = 10, kSvgPad = 12;
constexpr double kSvgReadable = 3, kSvgWidestAuto = 8000;
double svg_page_width(const Recorder& rec);
// Writes the SVG document, `page_width` pixels wide (0: svg_page_width);
// false when writing failed.
bool write_svg(const Recorder& rec, std::FILE* out, double page_width = 0);

}  // namespace vghost
