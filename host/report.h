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
//   PARTIAL n cause                    (only when an import of overlay
//                                      members ended early: the n drawings
//                                      handed over, then why it ended)
//   NOTDRAWN total marked kind30 raster unknown
//                                      (only when the importer left elements
//                                      undrawn: their total, then the marked
//                                      parts, parts of kind 30, raster images
//                                      and elements of unknown kinds)
//   DAMAGED n check elements name      (only when drawings were found
//                                      damaged: how many, then for the first
//                                      what the reader's check finds in its
//                                      model (0 nothing), its elements when
//                                      it handed over no view (else 0), and
//                                      its file's name)
//   DAMAGEDWALK views unreached [part view ...]
//                                      (after every DAMAGED line, of the
//                                      same drawing: the views whose walk
//                                      met damage, 0 for none, and the
//                                      elements its import should have
//                                      reached and did not: a count, 0
//                                      when it reached every one, or "?"
//                                      when that is not known; then, when
//                                      the importer names those views, its
//                                      part (1 the first PART) and the
//                                      first kDamagedViewsNamed of them,
//                                      each its number among the part's
//                                      VIEW lines, 1 the first, or 0 for a
//                                      view-list entry that names no view:
//                                      added at the end, so that a reader
//                                      of the two fields reads on)
//   DAMAGEDALSO k check elements views unreached name
//                                      (one for each damaged drawing after
//                                      the first, k its number, 2 to n: the
//                                      DAMAGED and DAMAGEDWALK values of
//                                      that drawing in one line)
//   DAMAGEDDRAWN k short twice         (one for each damaged drawing, k its
//                                      number, 1 to n, whose elements not
//                                      reached include elements drawn whole
//                                      without the hidden-line pieces a
//                                      damaged block keeps from them,
//                                      `short`, or elements drawn twice,
//                                      `twice`)
//   RESULT status title|message        (status "-" when never set; last line)
// Floats are written with %.9g, doubles with %.17g, so they read back
// exactly. Control characters in texts are written as '?' so that every
// item stays on one line.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hostmodel.h"

namespace vghost {

// Writes the dump; false (errno set) when writing it, or reading back the
// records kept, failed. `written` (when given) counts the records written.
bool write_dump(const Recorder& rec, std::FILE* out, std::atomic<uint64_t>* written = nullptr);
void write_summary(const Recorder& rec, std::FILE* out);
// The parts the importer handed over.
int part_count(const Recorder& rec);
// The elements not drawn in words ("3 elements not drawn: 2 marked parts, 1
// raster image"); "" when there are none.
std::string not_drawn_words(const NotDrawn& n);
// A damaged drawing in words ("a damaged drawing: the model as loaded
// fails the reader's check (...)"; "its overlay member M.VGD is a damaged
// drawing: ..." for an overlay member), the views whose walk met damage
// named as the SVG's captions name them ("(part 1, view 11)").
std::string damage_words(const Damage& d);
// The elements not reached as the dump's DAMAGEDWALK line gives them: the
// count (0: every element was reached), or "?" when it is not known.
std::string unreached_field(int32_t unreached);
// Every damaged drawing of an import in words, each as above, joined by
// "; "; "" when there is none.
std::string damage_words(const std::vector<Damage>& all);
// A damaged drawing of the import of `file` in words and what to do: the
// command that tests its own file (an overlay member's beside `file`) and,
// where a step of the repair may mend the damage, the try of a repair
// (test_advice).
std::string damaged_drawing_advice(const Damage& d, const std::string& file);
// `path` as one word of a command a POSIX shell reads back as it is:
// unchanged when it holds only letters, digits and _ - . / , : @ % + =,
// else in single quotes (a quote as '\'', a control byte in $'\xHH'); a
// name beginning with '-' is given as ./name, so that no program takes it
// for a switch.
std::string shell_word(const std::string& path);
// The SVG page: one panel per view, captioned with its part, sheet and view
// number and its scale (a caption wider than the page names a sheet named
// as its part once and takes as many lines as it needs, broken between
// its part, sheet, view and scale, a name wider than a line cut with "…",
// the numbers and the scale kept whole); an empty view is a small frame
// saying "(empty)". A view a
// damaged drawing names as one whose walk met damage has a red frame: a
// wider one saying "(nothing drawn: its walk met damage)" where it drew
// nothing, and its caption ends "; its walk met damage" where it drew.
// The SVG of an import that found drawings damaged says so: its title is
// their damage words, and the same words stand in red above the panels.
// The page is kSvgWidth pixels wide, wider (up to kSvgWidestAuto) when a
// view needs it to be drawn at kSvgReadable pixels per drawing unit (a text
// 3.5 units tall then stands about 10 pixels). Every view is fitted to the
// page's width with kSvgPad pixels between its strokes and its frame, as
// long as its panel stays within the page's height, max(800, page width);
// a view taller than that is fitted to that height, or, when that would
// draw it below kSvgReadable pixels per drawing unit, drawn at that scale
// (a narrow panel of the readable scale) up to kSvgTallPages times the
// page's height.
constexpr double kSvgWidth = 800, kSvgMargin = 10, kSvgPad = 12;
constexpr double kSvgReadable = 3, kSvgWidestAuto = 8000, kSvgTallPages = 30;
// The widths --svg-width takes, and the scale below which a view is said
// to be too small to read.
constexpr double kSvgNarrowest = 200, kSvgWidest = 20000, kSvgLeast = 1;
double svg_page_width(const Recorder& rec);
// Writes the SVG document, `page_width` pixels wide (0: svg_page_width);
// false when writing failed. `written` (when given) counts the records
// written.
bool write_svg(const Recorder& rec, std::FILE* out, double page_width = 0,
               std::atomic<uint64_t>* written = nullptr);
// Whether the plain file open for reading on `fd` is an output as vghost
// writes it (ownoutput.cpp): an SVG, or a dump of a run that succeeded or
// failed, every line of it in the form and the order the writer gives it,
// to its last line. A file the user wrote, or edited (a line added, a
// comment), is none; so is anything but a plain file, or a file that
// cannot be read. vghost removes a file as an earlier run's output only
// when it is one. Read once from the start, one block in memory, to the
// first byte out of the forms.
bool is_own_output(int fd);
// One line for each view the SVG of `page_width` (0: svg_page_width) draws
// below kSvgLeast pixels per drawing unit: the view, its scale and the
// --svg-width that would make it readable (or that no width does).
std::vector<std::string> svg_small_views(const Recorder& rec, double page_width = 0);

}  // namespace vghost
