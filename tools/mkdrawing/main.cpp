// mkdrawing: writes a version-3 drafting file (".VGD").
//
//   mkdrawing [--little] [--lines N] [--arcs N] [--chars N [--kanji]] [--texts L [--short-text]] [--notes] [--marks]
//             [--parts] [--dims KIND] [--parametric KIND] [--name NAME] [--title TEXT]
//             [--raster scanner|tiff|other|missing] [--raster-size W H] [--overlay N [--missing K]] [--] OUT
//
// Switches stand before or after OUT; "--" ends them (OUT after it may begin
// with '-').
//
// With --notes the notes drawing (notes of every kind and a dimension); with
// --marks the marks drawing (symbol marks, composite texts, a break line, a
// section line and a dimension with end conditions); with --parts the parts
// drawing (plain, three-deep nested, marked, linked and reference parts). With
// --chars, notes of N characters in all (100 to a note; --kanji: kanji
// cycling past the stroke cache, else ASCII) join the generated drawing.
// Without --lines, --arcs and --chars it writes the sample drawing (three views with
// lines of several colours, styles and width codes, circles and arcs, and
// hidden-line pieces, a view of curves, a view of area fills, a view of
// dittos, symbols and a part and four of symbols); with either of them the generated drawing of N lines
// and N arcs in one view (for benchmarks); with --texts the text drawing of
// a system of language L (1 Japanese, 2 traditional Chinese, 3 Korean, 4
// simplified Chinese, 5 Western): texts of every form and language as that
// system saves them; --short-text adds to it a text element too short for
// its parameters and a text attribute longer than its data, damaged on
// purpose for the tests of the load and the integrity test (every other
// drawing is sound). --dims writes a dimension drawing made by the
// dimension builders: KIND 3015, 3019, 3021, 3020 or 3016, a 40 mm
// horizontal dimension of kind 1 under the standard that saves it as that
// type; short, the same 5 mm long under standard 1; all, every kind the
// builders make under standards 1 to 6; edits, copies of the 40 mm
// dimension edited (a tolerance, a leader, a tilt, a text moved outside);
// radius, a kind-25 group saved as 3016 with the older five-word set data
// (made by hand). --parametric writes
// the parametric drawing (formula: a ditto, a dimension with the formula
// "?X*2?" and a parameter text set; plain: the same without parametric data;
// table-line, nan, loop, setdata, parens: the parametric drawing with one
// damage). --raster gives the sample drawing a raster image of W x H
// pixels (64 x 40 by default) held as a scanner file, a TIFF or bytes of no
// raster format in record 100, or a raster element whose record is missing.
// --overlay N makes the drawing the parent of N overlay members (1 to 9),
// written beside it as OUT's whole base name, "-k" and OUT's extension (the
// generated drawing of 10 k lines and k arcs), and named on standard
// output; --missing K leaves member K listed but unwritten. A parent whose
// members' names are longer than the 20 bytes an overlay entry holds is
// refused (exit 2); a file under a member's name is replaced only when it
// is that member as an earlier run wrote it for the same parent and the
// user may write it, else nothing is written (exit 1); what is no plain
// file there (a pipe, a device, its links followed) is refused so before
// anything opens it.
// --little writes a little-endian
// file, otherwise the file is big-endian. Names and the title are written in
// the code page (VG_CODEPAGE); OUT must be a name the import opens (see
// output_name_refusal), or nothing is written (exit status 2). Every file is
// written under a temporary name and renamed when all are complete; SIGINT,
// SIGTERM, SIGHUP and SIGQUIT remove the temporaries, and so does a run that
// ends for want of memory or another of the machine's causes (said as that
// cause, with what to do). Exit status 0 on success, 1 when the
// drawing cannot be built or written, 2 for a bad command line (said with the
// usage) or a name refused (said alone).
#include "mkdrawing.h"
#include "outcome.h"
#include "output.h"
#include "printable.h"
#include "win/acpname.h"
#include "win/tracelines.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: mkdrawing [--little] [--lines N] [--arcs N] [--chars N [--kanji]] [--texts L [--short-text]] [--notes]\n"
    "                 [--marks] [--parts] [--dims KIND] [--parametric KIND] [--name NAME] [--title TEXT]\n"
    "                 [--raster scanner|tiff|other|missing] [--raster-size W H] [--overlay N [--missing K]]\n"
    "                 [--] OUT\n"
    "       mkdrawing --help\n";

constexpr const char* kHelp =
    "\n"
    "mkdrawing writes a version-3 drafting file (.VGD) to OUT. Without a drawing\n"
    "switch it writes the sample drawing: lines, circles, arcs and hidden-line\n"
    "pieces, curves, area fills, dittos, symbols, a part and surface-texture marks.\n"
    "OUT is a name the import opens: it ends in .VGD, has no blank before that\n"
    "and no backslash, and the code page (VG_CODEPAGE) holds its characters.\n"
    "\n"
    "Drawings:\n"
    "  --lines N, --arcs N  one view of N lines and N circles and arcs (benchmarks)\n"
    "  --chars N [--kanji]  with them, notes of N characters in all (ASCII, or kanji)\n"
    "  --notes              notes of every kind and a dimension\n"
    "  --marks              annotation marks, composite texts, a break and a section line\n"
    "  --parts              plain, nested, marked, linked and reference parts\n"
    "  --texts L            texts of every form as a system of language L saves them\n"
    "                       (1 Japanese, 2 traditional Chinese, 3 Korean,\n"
    "                       4 simplified Chinese, 5 Western)\n"
    "  --short-text         with --texts: also a text too short for its parameters\n"
    "                       and an attribute longer than its data, damaged on\n"
    "                       purpose (the integrity test reports them; every\n"
    "                       other drawing is sound)\n"
    "  --dims KIND          dimensions made by the dimension builders: 3015, 3019,\n"
    "                       3021, 3020, 3016 (one dimension saved as that type),\n"
    "                       short, radius, all (every kind under six standards),\n"
    "                       edits (tolerance, leader, tilt, text moved outside)\n"
    "  --parametric KIND    the parametric drawing: formula, plain, or one damage:\n"
    "                       table-line, nan, loop, setdata, parens\n"
    "  --raster KIND        the sample with a raster image held as scanner, tiff,\n"
    "                       other (bytes of no raster format) or missing (no record)\n"
    "  --raster-size W H    the raster's pixels per row and rows (default 64 40)\n"
    "  --overlay N          the drawing becomes the parent of N overlay members\n"
    "                       (1 to 9), written beside OUT as <base>-1 .. <base>-N\n"
    "                       with OUT's extension (10 k lines and k arcs each,\n"
    "                       named on standard output; <base>-N at most 20 bytes);\n"
    "                       a file of a member's name is replaced only when it is\n"
    "                       that member as an earlier run wrote it for OUT;\n"
    "                       the import hands over one drawing per member\n"
    "  --missing K          with --overlay: member K is listed but not written,\n"
    "                       so the import stops there\n"
    "\n"
    "Switches:\n"
    "  --little             write a little-endian file (default big-endian)\n"
    "  --name NAME          the drawing's name, at most 20 bytes in the code page\n"
    "  --title TEXT         the drawing's title (its first 100 bytes)\n"
    "  --                   ends the switches: OUT after it may begin with '-'\n"
    "\n"
    "Every file is written under a temporary name beside it and renamed when\n"
    "all are complete; Ctrl-C (SIGINT, also SIGTERM, SIGHUP, SIGQUIT) removes\n"
    "the temporaries.\n"
    "\n"
    "Exit status: 0 written; 1 the drawing could not be built or written (also\n"
    "for want of memory, open files or disk space, said so with what to do);\n"
    "2 bad command line (followed by this usage), or a name the import could\n"
    "not open, or a VG_CODEPAGE that names no code page (nothing is written).\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A bad command line: says which word was wrong, then the usage.
int bad(const std::string& what) {
  vghost::put_line(stderr, "mkdrawing: " + what);
  return usage();
}

// A refusal of a sound command line (the setting VG_CODEPAGE names no code
// page): the words alone, which the usage would not mend.
int refused(const std::string& what) {
  vghost::put_line(stderr, "mkdrawing: " + what);
  return 2;
}

// The word of --name or --title in the drawing's code page, where the kernel
// keeps it; false with words in *error when the code page cannot hold it or
// it is longer than `most` bytes there.
bool code_page_word(const std::string& sw, const std::string& word, size_t most, std::string* out,
                    std::string* error) {
  const std::string code_page = std::to_string(GetACP());
  if (!IsValidCodePage(GetACP())) {
    *error = sw + ": " + vgw::code_page_setting_refusal();
    return false;
  }
  if (!vgw::acp_from_utf8(word, out)) {
    *error = sw + ": '" + word + "' has characters that code page " + code_page + " cannot hold. " +
             vgw::code_page_advice(word, "'" + word + "'", "");
    return false;
  }
  if (out->size() <= most) return true;
  *error = sw + ": '" + word + "' is longer than " + std::to_string(most) + " bytes in code page " + code_page;
  return false;
}

// A count of 0 to 50,000,000.
bool parse_count(const char* s, int64_t* out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < 0 || v > 50000000) return false;
  *out = v;
  return true;
}

template <typename E>
struct Choice {
  const char* word;
  E value;
};

// Looks `word` up among `choices`; false when it is none of them.
template <typename E, size_t N>
bool pick(const std::string& word, const Choice<E> (&choices)[N], E* out) {
  for (const auto& c : choices) {
    if (word == c.word) {
      *out = c.value;
      return true;
    }
  }
  return false;
}

template <typename E, size_t N>
std::string choice_list(const Choice<E> (&choices)[N]) {
  std::string list;
  for (const auto& c : choices) list += (list.empty() ? "" : ", ") + std::string(c.word);
  return list;
}

using mkdrawing::Dims;
using mkdrawing::Parametric;
using mkdrawing::Raster;

constexpr Choice<Dims> kDims[] = {
    {"3015", Dims::Linear3015}, {"3019", Dims::Linear3019}, {"3021", Dims::Linear3021},
    {"3020", Dims::Linear3020}, {"3016", Dims::Linear3016}, {"short", Dims::Short3016},
    {"radius", Dims::Radius3016}, {"all", Dims::EveryKind},  {"edits", Dims::Edited}};
constexpr Choice<Parametric> kParametric[] = {
    {"formula", Parametric::Formula}, {"plain", Parametric::Plain},     {"table-line", Parametric::TableLine},
    {"nan", Parametric::NanSlot},     {"loop", Parametric::LoopDetails}, {"setdata", Parametric::SetData},
    {"parens", Parametric::Parens}};
constexpr Choice<Raster> kRaster[] = {{"scanner", Raster::Scanner},
                                      {"tiff", Raster::Tiff},
                                      {"other", Raster::Other},
                                      {"missing", Raster::Missing}};

// Reads a switch's KIND word into `out`, or names the wrong word.
template <typename E, size_t N>
bool read_kind(const std::string& sw, const std::string& word, const Choice<E> (&choices)[N], E* out,
               std::string* error) {
  if (pick(word, choices, out)) return true;
  *error = "unknown " + sw + " kind '" + word + "' (one of " + choice_list(choices) + ")";
  return false;
}

bool takes_value(const std::string& a) {
  return a == "--chars" || a == "--lines" || a == "--arcs" || a == "--texts" || a == "--dims" ||
         a == "--parametric" || a == "--name" || a == "--raster" || a == "--title" || a == "--overlay" ||
         a == "--missing";
}

int run(int argc, char** argv) {
  mkdrawing::Options opt;
  const char* out = nullptr;
  std::string error;
  bool chars = false;     // --chars was given
  bool switches = true;   // until "--", after which a word is OUT, also one that begins with '-'
  // A word the code page cannot hold, or too long there, is a bad value; a
  // setting that names no code page is none of the command line's.
  const auto word_fault = [](const std::string& why) { return IsValidCodePage(GetACP()) ? bad(why) : refused(why); };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (switches && a == "--") {
      switches = false;
      continue;
    }
    if (!switches || a.size() < 2 || a[0] != '-') {
      if (out != nullptr) return bad("more than one output file ('" + std::string(out) + "', '" + a + "')");
      out = argv[i];
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if ((takes_value(a) && i + 1 >= argc) || (a == "--raster-size" && i + 2 >= argc))
      return bad(a + " needs a value");
    if (a == "--little") {
      opt.little = true;
    } else if (a == "--chars") {
      if (!parse_count(argv[++i], &opt.chars)) return bad("--chars: '" + std::string(argv[i]) + "' is not a count of 0 to 50000000");
      opt.bulk = chars = true;
    } else if (a == "--notes") {
      opt.notes = true;
    } else if (a == "--marks") {
      opt.marks = true;
    } else if (a == "--parts") {
      opt.parts = true;
    } else if (a == "--short-text") {
      opt.short_text = true;
    } else if (a == "--kanji") {
      opt.kanji = true;
    } else if (a == "--lines" || a == "--arcs") {
      if (!parse_count(argv[++i], a == "--lines" ? &opt.lines : &opt.arcs))
        return bad(a + ": '" + argv[i] + "' is not a count of 0 to 50000000");
      opt.bulk = true;
    } else if (a == "--texts") {
      int64_t lang = 0;
      if (!parse_count(argv[++i], &lang) || lang < 1 || lang > 5)
        return bad("--texts: '" + std::string(argv[i]) + "' is not a language of 1 to 5");
      opt.texts = int32_t(lang);
    } else if (a == "--dims") {
      if (!read_kind(a, argv[++i], kDims, &opt.dims, &error)) return bad(error);
    } else if (a == "--parametric") {
      if (!read_kind(a, argv[++i], kParametric, &opt.parametric, &error)) return bad(error);
    } else if (a == "--name") {
      if (!code_page_word(a, argv[++i], 20, &opt.name, &error)) return word_fault(error);
    } else if (a == "--raster") {
      if (!read_kind(a, argv[++i], kRaster, &opt.raster, &error)) return bad(error);
    } else if (a == "--raster-size") {
      int64_t w = 0, h = 0;
      const std::string ws = argv[++i], hs = argv[++i];
      if (!parse_count(ws.c_str(), &w) || !parse_count(hs.c_str(), &h) || w < 1 || h < 1 || w > 100000 ||
          h > 100000)
        return bad("--raster-size: '" + ws + " " + hs + "' is not a size of 1 to 100000 pixels each way");
      opt.raster_w = int32_t(w);
      opt.raster_h = int32_t(h);
    } else if (a == "--title") {
      if (!code_page_word(a, argv[++i], SIZE_MAX, &opt.title, &error)) return word_fault(error);
    } else if (a == "--overlay" || a == "--missing") {
      int64_t n = 0;
      if (!parse_count(argv[++i], &n) || n < 1 || n > mkdrawing::kOverlayMost)
        return bad(a + ": '" + argv[i] + "' is not a member number of 1 to " +
                   std::to_string(mkdrawing::kOverlayMost));
      (a == "--overlay" ? opt.overlay : opt.overlay_missing) = int32_t(n);
    } else {
      return bad("unknown switch '" + a + "'" + (a[1] == '-' ? "" : " (an OUT that begins with '-' goes after --)"));
    }
  }
  if (out == nullptr) return bad("no output file given");
  if (opt.short_text && opt.texts == 0) return bad("--short-text needs --texts L");
  if (opt.kanji && !chars) return bad("--kanji needs --chars N");
  if (opt.overlay_missing > opt.overlay)
    return bad(opt.overlay == 0 ? std::string("--missing needs --overlay N")
                                : "--missing: member " + std::to_string(opt.overlay_missing) + " is beyond the " +
                                      std::to_string(opt.overlay) + " of --overlay");
  vghost::set_interrupt_message(
      vghost::printable(std::string("mkdrawing: interrupted; ") + out + " not written", vghost::is_terminal(stderr)));
  vghost::remove_temporaries_on_signals();
  std::string wrote;
  std::vector<std::string> notices;
  // What write_drawing refuses (a name the import could not open, an
  // output it may not write) is no fault of the command line's form: said
  // without the usage.
  const vgw::TraceLinesHeld kernel_lines;  // the kernel's own lines follow mkdrawing's
  const int rc = mkdrawing::write_drawing(out, opt, &error, &wrote, &notices);
  for (const std::string& notice : notices) vghost::put_line(stderr, "mkdrawing: " + notice);
  if (rc != 0) {
    vghost::put_line(stderr, "mkdrawing: " + error);
    return rc;
  }
  // The members' names are not the user's own words: the line was made
  // printable before the files took their names.
  std::fputs(wrote.c_str(), stdout);
  return rc;
}

}  // namespace

// Memory that runs out in mkdrawing's own work ends it as a drawing that
// cannot be built does (exit 1), said as memory with what to do: the
// temporaries go with the unwinding, or are removed where not even the
// exception could be made.
int main(int argc, char** argv) {
  vghost::say_memory_on_terminate("mkdrawing", 1, vghost::remove_pending_temporaries);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    vghost::say_out_of_memory("mkdrawing");
    return 1;
  }
}
