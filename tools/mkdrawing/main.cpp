// mkdrawing: writes a version-3 drafting file (".VGD").
//
//   mkdrawing [--little] [--lines N] [--arcs N] [--chars N [--kanji]] [--texts L] [--notes] [--marks] [--parts] [--dims KIND]
//             [--parametric KIND] [--name NAME] [--title TEXT]
//             [--raster scanner|tiff|other|missing] [--raster-size W H] OUT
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
// system saves them. --dims writes a dimension drawing made by the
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
// --little writes a little-endian
// file, otherwise the file is big-endian. Exit status 0 on success, 1 when the
// drawing cannot be built or written, 2 for a bad command line.
#include "mkdrawing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkdrawing [--little] [--lines N] [--arcs N] [--chars N [--kanji]] [--texts L] [--notes] [--marks] [--parts]\n"
               "                 [--dims KIND] [--parametric KIND] [--name NAME] [--title TEXT]\n"
               "                 [--raster scanner|tiff|other|missing] [--raster-size W H] OUT\n");
  return 2;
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

}  // namespace

int main(int argc, char** argv) {
  mkdrawing::Options opt;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--little") {
      opt.little = true;
    } else if (a == "--chars" && i + 1 < argc) {
      if (!parse_count(argv[++i], &opt.chars)) return usage();
      opt.bulk = true;
    } else if (a == "--notes") {
      opt.notes = true;
    } else if (a == "--marks") {
      opt.marks = true;
    } else if (a == "--parts") {
      opt.parts = true;
    } else if (a == "--kanji") {
      opt.kanji = true;
    } else if ((a == "--lines" || a == "--arcs") && i + 1 < argc) {
      if (!parse_count(argv[++i], a == "--lines" ? &opt.lines : &opt.arcs)) return usage();
      opt.bulk = true;
    } else if (a == "--texts" && i + 1 < argc) {
      int64_t lang = 0;
      if (!parse_count(argv[++i], &lang) || lang < 1 || lang > 5) return usage();
      opt.texts = int32_t(lang);
    } else if (a == "--dims" && i + 1 < argc) {
      const std::string k = argv[++i];
      if (k == "3015") opt.dims = mkdrawing::Dims::Linear3015;
      else if (k == "3019") opt.dims = mkdrawing::Dims::Linear3019;
      else if (k == "3021") opt.dims = mkdrawing::Dims::Linear3021;
      else if (k == "3020") opt.dims = mkdrawing::Dims::Linear3020;
      else if (k == "3016") opt.dims = mkdrawing::Dims::Linear3016;
      else if (k == "short") opt.dims = mkdrawing::Dims::Short3016;
      else if (k == "radius") opt.dims = mkdrawing::Dims::Radius3016;
      else if (k == "all") opt.dims = mkdrawing::Dims::EveryKind;
      else if (k == "edits") opt.dims = mkdrawing::Dims::Edited;
      else return usage();
    } else if (a == "--parametric" && i + 1 < argc) {
      const std::string k = argv[++i];
      using P = mkdrawing::Parametric;
      if (k == "formula") opt.parametric = P::Formula;
      else if (k == "plain") opt.parametric = P::Plain;
      else if (k == "table-line") opt.parametric = P::TableLine;
      else if (k == "nan") opt.parametric = P::NanSlot;
      else if (k == "loop") opt.parametric = P::LoopDetails;
      else if (k == "setdata") opt.parametric = P::SetData;
      else if (k == "parens") opt.parametric = P::Parens;
      else return usage();
    } else if (a == "--name" && i + 1 < argc) {
      opt.name = argv[++i];
      if (opt.name.size() > 20) return usage();
    } else if (a == "--raster" && i + 1 < argc) {
      const std::string k = argv[++i];
      if (k == "scanner") opt.raster = mkdrawing::Raster::Scanner;
      else if (k == "tiff") opt.raster = mkdrawing::Raster::Tiff;
      else if (k == "other") opt.raster = mkdrawing::Raster::Other;
      else if (k == "missing") opt.raster = mkdrawing::Raster::Missing;
      else return usage();
    } else if (a == "--raster-size" && i + 2 < argc) {
      int64_t w = 0, h = 0;
      if (!parse_count(argv[++i], &w) || !parse_count(argv[++i], &h) || w < 1 || h < 1 || w > 100000 || h > 100000)
        return usage();
      opt.raster_w = int32_t(w);
      opt.raster_h = int32_t(h);
    } else if (a == "--title" && i + 1 < argc) {
      opt.title = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (out == nullptr) {
      out = argv[i];
    } else {
      return usage();
    }
  }
  if (out == nullptr) return usage();
  std::string error;
  if (mkdrawing::write_drawing(out, opt, &error) != 0) {
    std::fprintf(stderr, "mkdrawing: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
