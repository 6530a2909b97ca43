// mkdrawing: the project's own writer of version-3 drafting files (".VGD").
//
// A drawing is built as a model image with the kernel's element store (an
// empty model from C_mgcrt_initm, further views, lines, circles and arcs with
// their colours, line styles, width codes, end conditions and hidden-line
// pieces) and its areas are then written into a drafting-file container:
//
//   offset  length          content
//   0       20              preamble w0..w4 (w0 always big-endian, top bit =
//                           little-endian mark; w1 400; w2 MODEL.munint;
//                           w3 MODEL.mdatao; w4 0)
//   20      400             header record (the model's drawing-management
//                           values: name, "30", title, log stamps, plot values)
//   420     4               free-header word (MODEL.mfree)
//   424     (w2 - 1) * 4    header area
//   then    (w3 - 1) * 4    data area
//
// A big-endian file is made by turning the finished model into file order
// with the kernel's own byte-order conversion (C_dwgswap, direction 2), so
// every field keeps its width (16-bit halves, 32-bit words, doubles); a
// little-endian file is the native image as it is. The model is closed after
// it has been written.
//
// Global state: the kernel's model table (MD, MODEL, the word views) while a
// drawing is built; nothing is left open afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mkdrawing {

// What to write.
// The raster image a drawing may carry (a raster element, its raster list
// and application-data record 100 holding the raster file).
enum class Raster {
  None,     // no raster
  Scanner,  // record 100: a scanner file ("GTX " header, Group 4 filled from the low bit)
  Tiff,     // record 100: a Group 4 TIFF
  Other,    // record 100: bytes of no raster format the load converts
  Missing,  // the raster element without its record
};

// The dimension drawings: dimension groups made by the builders, saved as
// a system of their standard saves them (the fine type as the group's
// generic type in the file).
enum class Dims {
  None,
  Linear3015,  // kind 1 from (0, 0), (40, 0), text (20, 10), standard 2: line (0, 10)-(40, 10), value 40
  Linear3019,  // the same under standard 4, written as 3019
  Linear3021,  // the same under standard 5, written as 3021
  Linear3020,  // the same under standard 6: two pieces around the text, written as 3020
  Linear3016,  // the same under standard 1, written as 3016
  Short3016,   // kind 1 of 5 mm under standard 1: stubs with outside marks
  Radius3016,  // kind 25 written as 3016 with the older five-word set data (value 10), made by hand
  EveryKind,   // kinds 1, 3 to 9, 11, 13, 14, 16, 25, 26, 28, 37, 41 under standards 1 to 6
  Edited,      // copies of Linear3015 40 mm apart in y: a two-line tolerance, a leader, a tilt of 30
               // degrees; a Linear3020 copy whose text moved outside to (60, 130), the dimension line
               // carried on to it
};

// The parametric drawing: a ditto (so that the import breaks instances up
// and dissolves the parametric structure), the linear dimension of
// Dims::Linear3015 whose text reads "?X*2?", and a parameter text set
// "X=3" / "3"; with parametric data (a 3031 set holding the dimension, its
// stored value -40, a 3012/100 set around the texts, X = 3 in the model's
// parameter table) or without (Plain: the same elements, value 40, no sets
// and no table). The hostile forms add one damage each to the parametric
// drawing.
enum class Parametric {
  None,
  Formula,     // the parametric drawing
  Plain,       // the same elements without parametric data
  TableLine,   // the model's table word names a line
  NanSlot,     // X holds a NaN
  LoopDetails, // the detail list never comes back to its first entry
  SetData,     // a constraint set whose data block of format 2 counts 65,535 records
  Parens,      // the dimension text is 512 "("
};

struct Options {
  bool little = false;      // little-endian file (byte-order mark set)
  bool bulk = false;        // the generated drawing of `lines` lines and `arcs` arcs
  int64_t lines = 0;        // bulk drawing: number of lines
  int64_t arcs = 0;         // bulk drawing: number of circles and arcs
  int64_t chars = 0;        // bulk drawing: characters of notes (100 to a note)
  bool kanji = false;       // bulk notes: kanji cycling past the stroke cache, else ASCII
  int32_t texts = 0;        // 1 to 5: the text drawing, saved as a system of that language
  bool short_text = false;  // text drawing: also a short text and an overlong attribute (damaged on purpose)
  bool notes = false;       // the notes drawing (view "NT": notes of every kind and a dimension)
  bool marks = false;       // the marks drawing (view "MK": symbol marks, composite texts, end conditions)
  bool parts = false;       // the parts drawing (view "PA": plain, nested, marked, linked and reference parts)
  // Name and title in the drawing's code page (VG_CODEPAGE), as the kernel
  // keeps them; each cut to its field (20 and 100 bytes) on a character's end.
  std::string name;         // drawing name; empty: "SAMPLE" / "BULK"
  std::string title;        // title; empty: the drawing's own
  Dims dims = Dims::None;   // the dimension drawing
  Parametric parametric = Parametric::None;  // the parametric drawing
  Raster raster = Raster::None;  // the sample drawing's raster image
  int32_t raster_w = 64;    // its pixels per row and rows (a frame, a grid and a diagonal)
  int32_t raster_h = 40;
  int32_t overlay = 0;      // 1 to 9: the drawing is the parent of that many overlay members
  int32_t overlay_missing = 0;  // 1 to `overlay`: that member is listed but not written
};

// The longest start of `text` (bytes of the drawing's code page) of at most
// `bytes` bytes that splits no double-byte character.
std::string code_page_prefix(const std::string& text, size_t bytes);

// Overlay members: member k (from 1) of a parent whose file's base name is
// `parent_base` (in the drawing's code page) is named "<base>-<k>" and
// written beside the parent with the parent's extension: the generated
// drawing of 10 k lines and k arcs, titled overlay_member_title, by which a
// later run knows the file as that parent's member. The import reads a
// member's name from the first 20 bytes of its entry, so a parent whose
// members' names are longer is refused.
inline constexpr size_t kOverlayNameChars = 20;
inline constexpr int32_t kOverlayMost = 9;
std::string overlay_member_name(const std::string& parent_base, int32_t k);
std::string overlay_member_title(const std::string& parent_base, int32_t k);
// The base name of a file path: no folder, no extension.
std::string base_name(const std::string& path);
// Adds to the current model the overlay table of the parent and its
// `members` members (names in the drawing's code page); false when it
// cannot be stored.
bool add_overlay_table(const std::string& parent_base, int32_t members);

// Why the import could not open a drawing written to `path` (UTF-8), in
// words that say what to do; empty when it can. The import finds its
// importer by the extension ".VGD" (in any letter case), the drawing store
// drops blanks at the end of a name, the import takes a backslash for a
// folder separator, and a name reaches it in the code page (VG_CODEPAGE),
// where it must name the very file written, in a folder and with a name no
// longer than the drawing store holds.
std::string output_name_refusal(const std::string& path);

// The raster element's placement: lower-left corner, resolution.
inline constexpr double kRasterX = 10, kRasterY = 20;
inline constexpr int32_t kRasterDpi = 300;

// The bytes of application-data record 100 for `opt` in *out (empty when
// the drawing has no raster record); false when the image could not be
// coded.
bool raster_record(const Options& opt, std::vector<uint8_t>* out);

// The sample drawing's fixed facts, shared with its tests.
inline constexpr const char* kSampleName = "SAMPLE";
inline constexpr const char* kSampleTitle = "SAMPLE PLATE: THREE VIEWS, HIDDEN LINES";
inline constexpr int32_t kSampleHiddenStyle = 5;  // the model's hidden-line style (record 5100)
inline constexpr double kSampleExplicitWidth = 0.5;  // width of the pen-100 lines, mm
// The text drawing: one text element per language 1 to 5 and per form
// (single-byte, two-byte, mixed), placed at x = kTextColumn * language,
// y = kTextRow * form; and the old forms 0 and 3 at x = 0, y = 0 and
// kTextRow. Columns and rows leave a gap between texts of height 3.5 (four
// characters 3.0 wide at a pitch of 4.0, a full-width one two cells).
inline constexpr double kTextColumn = 25.0, kTextRow = 6.0;
// Text of each form, in the common code, as two-byte units (first byte
// first; a single-byte character c is the unit 0x00 c; the full-width letter
// A is 0x42C1).
inline constexpr unsigned char kTextSingle[8] = {0x00, 'A', 0x00, 'B', 0x00, '1', 0x00, '2'};
inline constexpr unsigned char kTextDouble[8] = {0x42, 0xC1, 0x00, 'x', 0x42, 0xC1, 0x00, 0x20};
inline constexpr unsigned char kTextMixed[8] = {0x00, 'M', 0x42, 0xC1, 0x00, 'x', 0x00, '!'};
// Code page of a system of language 1 to 5.
inline constexpr int32_t kLanguageCodePage[6] = {0, 932, 950, 949, 936, 1252};

// Last-change log stamp of every file written: 14 December 2026 (day 348).
inline constexpr const char* kLogDate = "2026348 ";
inline constexpr const char* kLogTime = "0930";

// Builds the drawing of `opt` as a new model (made active and current);
// returns its model number, or 0 with a message in *error.
int32_t build_model(const Options& opt, std::string* error);

// Writes model `mno` as a drafting file image into *out and closes the
// model. false (model closed as well) with a message in *error on failure.
bool write_model(int32_t mno, const Options& opt, std::vector<uint8_t>* out, std::string* error);

// build_model + write_model + the file itself (and, with opt.overlay, the
// overlay members beside it), each written under a temporary name in its
// folder and renamed when every file is complete; the temporaries are
// removed when the write fails or a signal (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, once their handlers are installed) ends the process. 0 success,
// 1 failure with a message in *error; 2 nothing written: the import could
// not open the drawing or its overlay members by the names they would get
// (output_name_refusal, a member name the import refuses or that is longer
// than an overlay entry holds), said in *error. A file under a member's
// name is replaced only when it is that member as an earlier run for the
// same parent wrote it (its name and title say so) and the user may write
// it; else nothing is written (1). A failure the machine caused (memory,
// open files, disk space: an errno of the call that failed, memory the
// kernel could not have, a fault the platform noted) is said as that cause
// with what to do (vghost::machine_cause), never as a fault of the
// drawing. `wrote` (when given) receives, for a drawing with overlay
// members, the line that names the files written, the parent first, made
// printable for standard output ("" for a drawing alone): made before the
// files take their names, so that nothing may fail once they are there;
// `notices` (when given) what was found beside an output
// under its temporaries' names and left as it is (PendingOutput::notice),
// whether the write then succeeds or not.
int write_drawing(const std::string& path, const Options& opt, std::string* error,
                  std::string* wrote = nullptr, std::vector<std::string>* notices = nullptr);

}  // namespace mkdrawing
