// How vghost knows its own outputs (is_own_output): every dump and SVG its
// writers give is one, whatever it holds; a file the user wrote, or an
// output the user edited, is none, also when the edit lies where neither
// the start nor the end of the file shows it; and a huge file is judged by
// its start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "child.h"
#include "host_part.h"
#include "output.h"
#include "printable.h"
#include "report.h"
#include "test_paths.h"
#include "vgtest_env.h"

namespace {

using vgsupport::HostPart;

// Whether vghost takes a file of `text` for its own output.
bool own(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
  const bool is_own = written && vghost::is_own_output(fileno(f));
  std::fclose(f);
  return is_own;
}

std::u16string u16(const std::string& s) { return vghost::utf16_of(s); }

// Adds a view of `name` to the host's sheet, with one geometry list filled
// by `fill` (none when empty).
bool add_view(HostPart& host, const std::string& name, const std::function<bool(ILM_GeometryList*)>& fill) {
  ILM_View* view = nullptr;
  bool ok = host.doc->CreateView(&view) == S_OK;
  BSTR text = SysAllocString(u16(name).c_str());
  ok = ok && view->SetName(text) == S_OK;
  SysFreeString(text);
  if (ok && fill) {
    ILM_GeometryCollection* lists = nullptr;
    ILM_GeometryList* list = nullptr;
    ok = view->GetGeometryCollection(&lists) == S_OK && host.doc->CreateGeometryList(&list) == S_OK &&
         HostPart::add(lists, list) == S_OK && fill(list);
    if (list) list->Release();
    if (lists) lists->Release();
  }
  ok = ok && HostPart::add(host.views, view) == S_OK;
  if (view) view->Release();
  return ok;
}

// What the writers give of the host's recorder: the dump, the dump of a
// failed run (its FAILED line after it, as vghost writes it) and the SVG.
struct Written {
  std::string dump, failed, svg;
};

Written written_of(const vghost::Recorder& rec) {
  Written w;
  std::FILE* f = std::tmpfile();
  if (f && vghost::write_dump(rec, f)) w.dump = vgsupport::take_file(f);
  f = std::tmpfile();
  if (f && vghost::write_dump(rec, f)) {
    vghost::put_line(f, "FAILED 8 a damaged drawing: the walk of 1 view meets damage\x01");
    w.failed = vgsupport::take_file(f);
  }
  f = std::tmpfile();
  if (f && vghost::write_svg(rec, f)) w.svg = vgsupport::take_file(f);
  return w;
}

// A host that received every kind of item the outputs show: progress texts
// and fractions, names with characters the outputs escape or replace,
// segments solid, dashed, white and not finite, polylines of points, of
// none and with a point that is not finite, an empty view; and an import
// that ended early, left elements undrawn, found two drawings damaged (the
// walks of the first met damage in its drawn view, a view-list entry and
// an empty view) and failed.
bool fill_everything(HostPart& host) {
  if (!host.make()) return false;
  BSTR text = SysAllocString(u"Importing \"A\" <&> \u56f3");
  bool ok = host.progress->SetProgressText(text) == S_OK && host.progress->SetProgressFraction(0.0f) == S_OK;
  SysFreeString(text);
  text = SysAllocString(u"A\n<\"B\" & C>");
  ok = ok && host.part->SetName(text) == S_OK && host.sheet->SetName(text) == S_OK;
  SysFreeString(text);
  ok = ok && add_view(host, "plan|\t1", [](ILM_GeometryList* list) {
    double three[] = {0, 0, 0, 1.25, 0.1, 0, 2, 0, 0};
    double with_nan[] = {0, 0, 0, NAN, 1, 0, 3, 3, 0};
    return list->AddSegment(1, 0, 0.5f, 0, 0, 0, 0, 10, 5.5f) == S_OK &&
           list->AddSegment(0.2f, 0.4f, 0.6f, 0, 2, -1e-3f, 2, 3e20f, 4) == S_OK &&
           list->AddSegment(1, 1, 1, 0, 6, 1, 1, 2, 2) == S_OK &&
           list->AddSegment(0, 0, 0, 0, 0, INFINITY, 0, 1, 1) == S_OK &&
           list->AddPolyline(0, 0.5f, 1, 0, 3, three, 3) == S_OK &&
           list->AddPolyline(0, 0, 0, 0, 0, three, 0) == S_OK &&
           list->AddPolyline(1, 1, 0, 0, 1, with_nan, 3) == S_OK;
  });
  ok = ok && add_view(host, "empty", nullptr) && add_view(host, "walked", nullptr) && host.finish() &&
       host.progress->SetProgressFraction(1.0f) == S_OK;
  vghost::Recorder& rec = host.rec;
  rec.partial = "its overlay member A-3.VGD is missing";
  rec.not_drawn = {1, 2, 3, 4};
  rec.damage = {{"A-1.VGD", true, 2, "", 0, 3, vghost::kUnreachedUnknown, 0, "", 1, {1, 0, 3}},
                {"A 2.VGD", true, 0, "", 7, 0, 3, 0, "", 0, {}, 1, 1}};
  rec.status = 1;
  rec.title = "Unable|to open";
  rec.message = "file\r\n";
  return ok;
}

// The text with `what` put in after the line `line` (0: before the first).
std::string with_line(std::string text, int line, const std::string& what) {
  size_t at = 0;
  for (int k = 0; k < line; ++k) at = text.find('\n', at) + 1;
  return text.insert(at, what);
}

// Every output the writers give is vghost's own: of an import that handed
// over every kind of item and failed, and of one that handed over nothing.
// An edit of one (a line added anywhere, a line cut, an attribute or a
// comment added, line ends changed, two joined), a file the user wrote in
// the words of a dump, and anything cut short are not.
TEST(HostReport, AnOutputIsKnownByEveryLineOfIt) {
  HostPart host;
  ASSERT_TRUE(fill_everything(host));
  const Written all = written_of(host.rec);
  ASSERT_NE(all.dump.find("\nPLY 1 1 0 1 3 0 0 nan 1 3 3\n"), std::string::npos) << all.dump;
  ASSERT_NE(all.dump.find("\nDAMAGEDWALK 3 ? 1 1 0 3\nDAMAGEDALSO 2 0 7 0 3 A 2.VGD\nDAMAGEDDRAWN 2 1 1\n"
                          "RESULT 1 Unable|to open|file??\n"),
            std::string::npos)
      << all.dump;
  ASSERT_NE(all.svg.find("(empty)"), std::string::npos);
  ASSERT_NE(all.svg.find(">(nothing drawn: its walk met damage)<"), std::string::npos);
  ASSERT_NE(all.svg.find(" px per drawing unit; its walk met damage</text>"), std::string::npos);
  ASSERT_NE(all.svg.find("stroke-dasharray="), std::string::npos);
  ASSERT_NE(all.svg.find("&lt;&quot;B&quot; &amp; C&gt;"), std::string::npos);
  const vghost::Recorder nothing;
  const Written none = written_of(nothing);
  ASSERT_EQ(none.dump, "RESULT - |\n");

  struct Case {
    const char* what;
    std::string text;
    bool own;
  } cases[] = {
      {"a dump", all.dump, true},
      {"a failed run's dump", all.failed, true},
      {"an SVG", all.svg, true},
      {"the dump of nothing", none.dump, true},
      {"the SVG of nothing", none.svg, true},
      {"a failed run's dump of nothing", none.failed, true},
      {"an earlier build's dump, its DAMAGEDWALK line without views", [&] {
         std::string t = all.dump;
         return t.replace(t.find("DAMAGEDWALK 3 ? 1 1 0 3"), 23, "DAMAGEDWALK 3 ?");
       }(), true},
      {"a dump with a word added to its DAMAGEDWALK line", [&] {
         std::string t = all.dump;
         return t.replace(t.find("DAMAGEDWALK 3 ? 1 1 0 3"), 23, "DAMAGEDWALK 3 ? 1 1 0 3 views");
       }(), false},
      {"a dump with a note line", with_line(all.dump, 3, "checked by Anna\n"), false},
      {"a dump with a note line after its end", all.failed + "checked by Anna\n", false},
      {"a dump with a blank line", with_line(all.dump, 5, "\n"), false},
      {"a dump with a record of another form", with_line(all.dump, 6, "SEG 1 1 1 0 0 0\n"), false},
      {"a dump with a polyline's point cut", [&] {
         std::string t = all.dump;
         return t.replace(t.find(" nan 1 3 3\n"), 11, " nan 1 3\n");
       }(), false},
      {"a dump with its records before its part", with_line(none.dump, 0, "SEG 1 1 1 0 0 0 1 1\n"), false},
      {"a dump with lines ending in CR LF", [&] {
         std::string t;
         for (const char c : all.dump) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return t;
       }(), false},
      {"two dumps joined", all.dump + all.dump, false},
      {"a dump without its last line", all.dump.substr(0, all.dump.rfind("RESULT")), false},
      {"a dump without its last newline", all.dump.substr(0, all.dump.size() - 1), false},
      {"a FAILED line alone", "FAILED 3 no such file\n", false},
      {"the user's minutes", "PART 1 of the minutes\nwe agreed\nRESULT pending\n", false},
      {"an SVG with a comment", with_line(all.svg, 3, "<!-- checked by Anna -->\n"), false},
      {"an SVG with an attribute added", [&] {
         std::string t = all.svg;
         return t.replace(t.find("<line "), 6, "<line opacity=\"0.5\" ");
       }(), false},
      {"an SVG with a caption of its own", [&] {
         std::string t = all.svg;
         return t.replace(t.find(">part "), 6, ">my part ");
       }(), false},
      {"an SVG whose damaged view says another word", [&] {
         std::string t = all.svg;
         return t.replace(t.find("(nothing drawn: its walk met damage)"), 36, "(nothing drawn)");
       }(), false},
      {"an SVG cut short", all.svg.substr(0, all.svg.size() - 7), false},
      {"another program's SVG",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
       "height=\"10\">\n<circle r=\"4\"/>\n</svg>\n",
       false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(own(c.text), c.own) << c.what << ":\n" << c.text.substr(0, 400);
}

// The SVG of an import that found drawings damaged says so: its title holds
// their damage words, and lines drawn in red above the views hold each
// drawing's words again, broken at blanks to the page's width; it is still
// known as vghost's own output. The SVG of a sound import has neither.
TEST(HostReport, TheSvgOfADamagedImportSaysSo) {
  HostPart host;
  ASSERT_TRUE(fill_everything(host));
  const vghost::Recorder& rec = host.rec;
  ASSERT_EQ(rec.damage.size(), 2u);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(vghost::write_svg(rec, f, 200));  // a narrow page: (200 - 20) / 8 characters a line
  const std::string svg = vgsupport::take_file(f);
  EXPECT_NE(svg.find(">\n<title>" + vghost::damage_words(rec.damage) + "</title>\n<rect "), std::string::npos)
      << svg.substr(0, 600);
  const std::string red = "fill=\"#c00\">";
  std::string drawn;
  size_t lines = 0;
  for (size_t at = svg.find(red); at != std::string::npos; at = svg.find(red, at), ++lines) {
    at += red.size();
    const std::string line = svg.substr(at, svg.find("</text>", at) - at);
    EXPECT_LE(line.size(), 22u) << line;
    drawn += (drawn.empty() ? "" : " ") + line;
  }
  EXPECT_GT(lines, 4u);
  EXPECT_EQ(drawn, vghost::damage_words(rec.damage[0]) + " " + vghost::damage_words(rec.damage[1]));
  EXPECT_LT(svg.find(red), svg.find(">part 1 "));
  EXPECT_TRUE(own(svg));
  host.rec.damage.clear();
  const std::string sound = written_of(host.rec).svg;
  EXPECT_EQ(sound.find("<title>"), std::string::npos);
  EXPECT_EQ(sound.find(red), std::string::npos);
  EXPECT_TRUE(own(sound));
}

// The red lines that say a drawing is damaged never part a word from the
// number it names ("view" at a line's end and "3" at the next one's start,
// "(part" and "1,", "(cause" and "2),", "member A" and "2.VGD"), at any
// page width from the narrowest to 800 pixels: a line that begins with a
// number follows one that ends in punctuation (a list of view numbers is
// broken after its commas).
TEST(HostReport, TheDamageLinesKeepEachNumberWithTheWordItFollows) {
  HostPart host;
  ASSERT_TRUE(fill_everything(host));
  const std::string red = "font-size=\"14\" fill=\"#c00\">";
  for (double width = vghost::kSvgNarrowest; width <= 800; ++width) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(vghost::write_svg(host.rec, f, width));
    const std::string svg = vgsupport::take_file(f);
    std::vector<std::string> lines;
    for (size_t at = svg.find(red); at != std::string::npos; at = svg.find(red, at)) {
      at += red.size();
      lines.push_back(svg.substr(at, svg.find("</text>", at) - at));
    }
    ASSERT_GT(lines.size(), 1u) << width;
    for (size_t k = 1; k < lines.size(); ++k) {
      const bool number = std::isdigit(static_cast<unsigned char>(lines[k][0]));
      EXPECT_FALSE(number && std::isalpha(static_cast<unsigned char>(lines[k - 1].back())))
          << "page " << width << ": \"" << lines[k - 1] << "\" then \"" << lines[k] << "\"";
    }
  }
}

// The number in the attribute `name` of the SVG element `tag`; NAN when
// it has none.
double attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  return at == std::string::npos ? NAN : std::strtod(tag.c_str() + at + name.size() + 3, nullptr);
}

// The frame of a view whose walk met damage and drew nothing says so inside
// it at every page width vghost takes: where one line of the words (under 8
// pixels a character, as for the damage lines) would be wider than the
// frame (a page under 308 pixels), they take two lines, broken after the
// colon, and the frame grows to hold them. Either form is vghost's own; an
// edit of the two lines is not.
TEST(HostReport, ANothingDrawnFrameHoldsItsWordsAtEveryPageWidth) {
  HostPart host;
  ASSERT_TRUE(fill_everything(host));
  const std::string words = "(nothing drawn: its walk met damage)";
  const std::string red = "fill=\"#c00\" text-anchor=\"middle\">";
  for (const double width : {200.0, 225.0, 250.0, 307.0, 308.0, 800.0}) {
    SCOPED_TRACE(width);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(vghost::write_svg(host.rec, f, width));
    const std::string svg = vgsupport::take_file(f);
    const size_t first = svg.find(red);
    ASSERT_NE(first, std::string::npos) << svg;
    const size_t rect = svg.rfind("<rect ", first);
    ASSERT_NE(rect, std::string::npos);
    const std::string frame = svg.substr(rect, svg.find('>', rect) - rect);
    ASSERT_NE(frame.find("stroke=\"#c00\""), std::string::npos) << frame;
    const double x = attribute(frame, "x"), y = attribute(frame, "y"), w = attribute(frame, "width"),
                 h = attribute(frame, "height");
    EXPECT_LE(x + w, width - 10) << frame;
    std::string said;
    size_t lines = 0;
    for (size_t at = first; at != std::string::npos; at = svg.find(red, at + 1), ++lines) {
      const std::string tag = svg.substr(svg.rfind("<text ", at), at - svg.rfind("<text ", at));
      const size_t from = at + red.size();
      const std::string line = svg.substr(from, svg.find("</text>", from) - from);
      EXPECT_LE(8.0 * double(line.size()), w) << line;
      EXPECT_NEAR(attribute(tag, "x"), x + w / 2, 0.5) << tag;  // (whole pixels)
      EXPECT_GT(attribute(tag, "y") - 14, y) << tag;  // the line's top and foot inside the frame
      EXPECT_LT(attribute(tag, "y") + 4, y + h) << tag;
      said += (said.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(said, words);
    EXPECT_EQ(lines, width < 308 ? 2u : 1u);
    EXPECT_TRUE(own(svg));
    if (lines == 2) {
      std::string edited = svg;
      edited.replace(edited.find("its walk met damage)"), 20, "its walk met damage");
      EXPECT_FALSE(own(edited));
    }
  }
}

// Whether `text` is UTF-8 of whole characters (no character cut short).
bool whole_characters(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || at + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    at += n;
  }
  return true;
}

// The width of `text` (UTF-8) as the SVG writer takes it to be in its font
// of 14 pixels: a capital or a digit 9.5 pixels, another ASCII character 8,
// any other character 14.
double text_width(const std::string& text) {
  double width = 0;
  for (const char b : text) {
    const unsigned char c = static_cast<unsigned char>(b);
    if ((c & 0xC0) != 0x80) width += c >= 0x80 ? 14 : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? 9.5 : 8;
  }
  return width;
}

// A view's caption in the SVG: its lines (unescaped), the place of the
// last one's foot and the top of the frame below it.
struct Caption {
  std::vector<std::string> lines;
  double foot = NAN, frame_top = NAN;
  std::string joined() const {
    std::string all;
    for (const std::string& line : lines) all += (all.empty() ? "" : " ") + line;
    return all;
  }
};

// The captions of the SVG `svg`, in order: each from its line that begins
// "part " to the frame below it.
std::vector<Caption> captions_of(const std::string& svg) {
  const std::string caption_text = "font-family=\"sans-serif\" font-size=\"14\">";
  std::vector<Caption> all;
  bool within = false;
  for (size_t at = 0, end; at < svg.size(); at = end + 1) {
    end = std::min(svg.find('\n', at), svg.size());
    const std::string line = svg.substr(at, end - at);
    if (within && line.rfind("<rect ", 0) == 0) {
      all.back().frame_top = attribute(line, "y");
      within = false;
    }
    const size_t text_at = line.find(caption_text);
    if (line.rfind("<text ", 0) != 0 || text_at == std::string::npos) continue;
    std::string text = line.substr(text_at + caption_text.size());
    text = text.substr(0, text.rfind("</text>"));
    for (const auto& [escaped, plain] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
      for (size_t e = text.find(escaped); e != std::string::npos; e = text.find(escaped, e + 1))
        text.replace(e, std::strlen(escaped), plain);
    if (!within && text.rfind("part ", 0) != 0) continue;
    if (!within) all.emplace_back();
    within = true;
    all.back().lines.push_back(text);
    all.back().foot = attribute(line, "y") + 4;
  }
  return all;
}

// Every view's caption stands on the page at every page width from the
// narrowest, 200, to 800: each of its lines within the page's margins by
// the text widths the SVG writer takes, the view's number with its name's
// start on one line and the scale with its number on one line, the
// caption above its frame. A caption wider than the page once ran past its
// right edge (a damaged view's at every width up to 700 pixels; a sound
// view's lost its scale at 200 to 300): it now takes as many lines as it
// needs, broken between its part, sheet, view and scale. Every such SVG is
// vghost's own.
TEST(HostReport, EveryCaptionLineStandsOnThePage) {
  HostPart host;
  ASSERT_TRUE(fill_everything(host));  // views 1 (drawn, its walk met damage), 2 (empty) and 3
  for (double width = vghost::kSvgNarrowest; width <= 800; width += 50) {
    SCOPED_TRACE(width);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(vghost::write_svg(host.rec, f, width));
    const std::string svg = vgsupport::take_file(f);
    const std::vector<Caption> captions = captions_of(svg);
    ASSERT_EQ(captions.size(), 3u) << svg;
    for (size_t v = 0; v < captions.size(); ++v) {
      const Caption& c = captions[v];
      for (const std::string& line : c.lines) EXPECT_LE(text_width(line), width - 2 * 10) << line;
      EXPECT_LE(c.foot, c.frame_top) << c.joined();
      const std::string view = "view " + std::to_string(v + 1) + " \"";
      EXPECT_TRUE(std::any_of(c.lines.begin(), c.lines.end(),
                              [&](const std::string& line) { return line.find(view) != std::string::npos; }))
          << c.joined();
    }
    const Caption& drawn = captions[0];
    const auto scale_line = std::find_if(drawn.lines.begin(), drawn.lines.end(), [](const std::string& line) {
      return line.find("scale ") != std::string::npos;
    });
    ASSERT_NE(scale_line, drawn.lines.end()) << drawn.joined();
    double scale = 0;
    EXPECT_EQ(std::sscanf(scale_line->c_str() + scale_line->find("scale "), "scale %lf", &scale), 1) << *scale_line;
    EXPECT_GT(scale, 0) << *scale_line;
    const std::string tail = " px per drawing unit; its walk met damage";
    const std::string all = drawn.joined();
    ASSERT_GT(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail) << all;
    EXPECT_EQ(captions[1].joined().find("scale"), std::string::npos);  // an empty view's, of no scale
    EXPECT_TRUE(own(svg));
  }
  // A line of another form among a caption's lines is no longer vghost's.
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(vghost::write_svg(host.rec, f, vghost::kSvgNarrowest));
  std::string svg = vgsupport::take_file(f);
  const size_t first = svg.find(">part 1 ");
  ASSERT_NE(first, std::string::npos);
  svg.insert(svg.find('\n', first) + 1,
             "<text x=\"10\" y=\"1\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#c00\">note</text>\n");
  EXPECT_FALSE(own(svg));
}

// A view's caption gives its part, sheet and view, each by number and name,
// and its scale. A drawing name of 40 characters, the part's and the
// sheet's, once ran the caption past the page, cutting off the view's
// number and its scale: where the caption would not fit the page, the name
// is now given once, as the sheet's, the caption takes a line more, and the
// name is cut with "…" (between whole characters) only where it would not
// fit a line of its own (on a narrow page), the view's number and scale
// given whole. A caption that fits is one line, and the SVG is vghost's
// own output either way.
TEST(HostReport, ALongDrawingNameLeavesTheViewNumberAndScaleOnThePage) {
  std::string kanji;
  for (int k = 0; k < 20; ++k) kanji += "\u56f3";
  struct Case {
    std::string name;
    double width;
    bool once, cut;
  } const cases[] = {
      {"DRAW2", 800, false, false},
      {std::string(36, 'N') + ".VGD", 800, true, false},
      {std::string(36, 'N') + ".VGD", 200, true, true},
      {"Long drawing name of forty characters ab", 800, true, false},
      {"Long drawing name of forty characters ab", 300, true, true},
      {kanji, 800, true, false},
      {kanji, 250, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " at " + std::to_string(c.width));
    HostPart host;
    ASSERT_TRUE(host.make());
    BSTR text = SysAllocString(u16(c.name).c_str());
    ASSERT_TRUE(host.part->SetName(text) == S_OK && host.sheet->SetName(text) == S_OK);
    SysFreeString(text);
    ASSERT_TRUE(add_view(host, "Plan", [](ILM_GeometryList* list) {
      return list->AddSegment(1, 1, 1, 0, 0, 0, 0, 100, 50) == S_OK;
    }));
    ASSERT_TRUE(host.finish());
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(vghost::write_svg(host.rec, f, c.width));
    const std::string svg = vgsupport::take_file(f);
    const std::vector<Caption> captions = captions_of(svg);
    ASSERT_EQ(captions.size(), 1u) << svg;
    const std::vector<std::string>& lines = captions[0].lines;
    for (const std::string& line : lines) {
      EXPECT_LE(text_width(line), c.width - 2 * 10) << line;
      EXPECT_TRUE(whole_characters(line)) << line;
    }
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.3g", (c.width - 2 * 10 - 2 * 12) / 100);
    const std::string view = "view 1 \"Plan\",", scale_words = "scale " + std::string(scale) + " px per drawing unit";
    const std::string all = captions[0].joined();
    ASSERT_GT(all.size(), view.size() + scale_words.size());
    EXPECT_EQ(all.substr(all.size() - view.size() - 1 - scale_words.size()), view + " " + scale_words);
    if (c.cut) EXPECT_GE(lines.size(), 2u) << all;
    else EXPECT_EQ(lines.size(), c.once ? 2u : 1u) << all;
    if (!c.once) {
      EXPECT_EQ(all, "part 1 \"" + c.name + "\" / sheet \"" + c.name + "\" / " + view + " " + scale_words);
    } else {
      const std::string once = "part 1 / sheet \"", ellipsis = "\u2026";
      ASSERT_EQ(all.substr(0, once.size()), once) << all;
      const std::string sheet = all.substr(once.size(), all.find("\" / view 1") - once.size());
      if (c.cut) {
        ASSERT_GT(sheet.size(), ellipsis.size()) << all;
        EXPECT_EQ(sheet.substr(sheet.size() - ellipsis.size()), ellipsis) << all;
        EXPECT_EQ(c.name.rfind(sheet.substr(0, sheet.size() - ellipsis.size()), 0), 0u) << all;
      } else {
        EXPECT_EQ(sheet, c.name) << all;
      }
    }
    EXPECT_TRUE(own(svg));
  }
}

// A long output is judged by every line of it, across the blocks it is read
// in: a dump of many blocks, one with a polyline line longer than a block,
// is vghost's own; a line added in its middle, which neither its start nor
// its end shows, makes it the user's.
TEST(HostReport, ALongOutputIsKnownByEveryLineOfIt) {
  std::string records = "PROGRESS Importing\nPART P\nSHEET P\nVIEW V\n";
  while (records.size() < 300000) records += "SEG 1 1 1 0 0 0 10.5 20.25\n";
  std::string polyline = "PLY 0 0 0 0 20000";
  for (int k = 0; k < 20000; ++k) polyline += " " + std::to_string(k) + ".5 -0.25";
  const std::string end = "RESULT - |\n";
  EXPECT_TRUE(own(records + end));
  EXPECT_TRUE(own(records + polyline + "\n" + records.substr(records.find("SEG")) + end));
  EXPECT_FALSE(own(with_line(records, 6000, "checked\n") + end));
  EXPECT_FALSE(own(records + polyline + " 1\n" + end));
}

// A huge file is judged by its start: a file of a dump's first lines and
// then 64 GiB of nothing (a sparse file) is no output, and judging it reads
// no more than those lines (reading it whole would not end within the
// test's time).
TEST(HostReport, AHugeFileIsJudgedByItsStart) {
  const std::string dir = vgsupport::make_temp_dir("vghost-huge.");
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/huge.txt";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string start = "PART P\nSHEET P\n";
  ASSERT_EQ(write(fd, start.data(), start.size()), ssize_t(start.size()));
  if (ftruncate(fd, off_t(64) << 30) != 0) {
    close(fd);
    vgsupport::remove_tree(dir);
    GTEST_SKIP() << "the file system takes no file of 64 GiB";
  }
  EXPECT_FALSE(vghost::is_own_output(fd));
  close(fd);
  vgsupport::remove_tree(dir);
}

}  // namespace

namespace {

// A run that cannot make its outputs for want of descriptors (a limit of
// open files, `ulimit -n`, raised one at a time from where the program
// starts) says so in its first line, under the program's name, with what to
// do, and leaves nothing beside its outputs nor in $TMPDIR: no temporary,
// as the one whose lock could not be had once was. vghost with a dump and
// an SVG fails at the dump's open, then at the SVG's (the dump's temporary
// made); mkdrawing at the drawing's, and with two overlay members at each
// member's. The sweep ends where the run gets past its outputs' open
// (vghost) or writes them (mkdrawing); a run the sanitizers could not
// check, for want of a descriptor of their own, is not judged.
struct Starved {
  const char* name;
  const char* program;
  const char* arguments;
  const char* cannot;                // the words before an output's name that say it was not made
  std::vector<std::string> outputs;  // each one whose open fails at some limit
};

void PrintTo(const Starved& c, std::ostream* os) { *os << c.name; }

class ARunWithoutDescriptors : public ::testing::TestWithParam<Starved> {};

TEST_P(ARunWithoutDescriptors, NamesTheCauseAndLeavesNothing) {
  const Starved& c = GetParam();
  const std::string dir = vgsupport::make_temp_dir("starved"), bin = VG_BIN_DIR;
  ASSERT_FALSE(dir.empty());
  const std::string out = dir + "/out", tmp = dir + "/tmp";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(vgsupport::run_shell("'" + bin + "/vghost' register '" + bin + "/libvgtestimp.so' >/dev/null"), 0);
  std::ofstream(dir + "/d.VGT") << "part P\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
  const std::string program = std::string(c.program) + ": ";
  std::vector<std::string> failed;  // the outputs whose open failed
  bool past = false;
  for (int most = 3; most < 64 && !past; ++most) {
    SCOPED_TRACE(most);
    // (The shell's redirections are made before the limit, which they
    // would not fit.)
    const int rc = vgsupport::run_shell_alone("cd '" + dir + "' && export TMPDIR='" + tmp +
                                              "' && exec >o.txt 2>e.txt && ulimit -n " + std::to_string(most) +
                                              " && exec '" + bin + "/" + c.program + "' " + c.arguments);
    const std::string err = vgsupport::read_file(dir + "/e.txt");
    if (err.find("error while loading shared libraries") != std::string::npos) continue;  // (not started)
    if (err.find("<memory cannot be printed>") != std::string::npos) continue;  // the sanitizers' own want
    const std::string first = err.substr(0, err.find('\n'));
    const std::string cannot = program + c.cannot;
    if (first.rfind(cannot, 0) == 0) {
      failed.push_back(first.substr(cannot.size(), first.find(':', cannot.size()) - cannot.size()));
      EXPECT_EQ(rc, 1) << err;
      EXPECT_NE(first.find(": Too many open files: "), std::string::npos) << err;
      EXPECT_NE(first.find("raise the limit of open files (ulimit -n)"), std::string::npos) << err;
      EXPECT_EQ(vgsupport::names_in(out), std::vector<std::string>{});
    } else if (failed.empty() && rc != 0) {
      continue;  // (it fails before its outputs are opened: for want of the descriptors the loader needs)
    } else {
      past = c.program == std::string("vghost") || rc == 0;
      EXPECT_TRUE(past) << rc << ": " << err;
      for (const std::string& name : vgsupport::names_in(out)) EXPECT_NE(name[0], '.') << name;
    }
    EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{});
  }
  EXPECT_TRUE(past);
  failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
  EXPECT_EQ(failed, c.outputs);
  EXPECT_TRUE(vgsupport::remove_tree(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ARunWithoutDescriptors,
    ::testing::Values(Starved{"VghostsDumpAndSvg", "vghost", "import d.VGT --dump out/d.txt --svg out/s.svg",
                              "cannot write ", {"out/d.txt", "out/s.svg"}},
                      Starved{"MkdrawingsDrawing", "mkdrawing", "out/M.VGD", "cannot create ", {"out/M.VGD"}},
                      Starved{"MkdrawingsOverlayMembers", "mkdrawing", "--overlay 2 out/M.VGD", "cannot create ",
                              {"out/M.VGD", "out/M-1.VGD", "out/M-2.VGD"}}),
    [](const ::testing::TestParamInfo<Starved>& p) { return p.param.name; });

}  // namespace

namespace {

// An output's name with a part longer than a file system takes (304 bytes
// before its extension), as the file's name or as a folder's, is refused
// before the import with what is wrong and what to do, not a bare "File
// name too long" (exit 1).
struct Overlong {
  const char* name;
  const char* output;  // `L` stands for the long part
};

void PrintTo(const Overlong& c, std::ostream* os) { *os << c.name; }

class AnOutputNameWithAPartTooLong : public ::testing::TestWithParam<Overlong> {};

TEST_P(AnOutputNameWithAPartTooLong, IsSaidWithWhatToDo) {
  const std::string dir = vgsupport::make_temp_dir("overlong"), bin = VG_BIN_DIR;
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(vgsupport::run_shell("'" + bin + "/vghost' register '" + bin + "/libvgtestimp.so' >/dev/null"), 0);
  std::ofstream(dir + "/d.VGT") << "part P\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
  std::string output = GetParam().output;
  output.replace(output.find('L'), 1, std::string(304, 'a'));
  const std::string part = output.substr(0, output.find('/'));
  const int rc = vgsupport::run_shell("cd '" + dir + "' && '" + bin + "/vghost' import d.VGT --dump '" + output +
                                      "' >o.txt 2>e.txt");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(vgsupport::read_file(dir + "/e.txt"),
            "vghost: cannot write " + output + ": File name too long: a part of the name is " +
                std::to_string(part.size()) + " bytes long, and a file system takes at most 255 bytes for one; " +
                "shorten that part of the name\n");
  EXPECT_EQ(vgsupport::read_file(dir + "/o.txt"), "");
  EXPECT_TRUE(vgsupport::remove_tree(dir));
}

INSTANTIATE_TEST_SUITE_P(Parts, AnOutputNameWithAPartTooLong,
                         ::testing::Values(Overlong{"TheFilesName", "L.txt"}, Overlong{"AFoldersName", "L/d.txt"}),
                         [](const ::testing::TestParamInfo<Overlong>& p) { return p.param.name; });

}  // namespace

namespace {

// An output with no room for it: its disk full (a small file system of the
// run's own, mounted in a mount namespace of the child that runs it, so
// that nothing else sees it: as root, else skipped), or larger than the
// file size limit (ulimit -f) lets the process make a file. The run says
// the disk's cause, or the limit, with what to do, as its first line under
// the program's name (never the bare error; never killed by SIGXFSZ), and
// leaves nothing beside the output: no temporary, only what it wrote
// whole. vghost fails at the dump's open (no inode left), at its write (the
// records kept in $TMPDIR, as no inode is left for them beside it), at the
// records kept beside it, or at the SVG once the dump is written; past the
// limit, at the dump (the records, a long polyline, are shorter) and at the
// records. mkdrawing fails its drawing's write past the limit and on a
// full disk.
struct NoRoom {
  const char* name;
  const char* disk;     // the options of the file system mounted on out ("" none)
  int file_size_limit;  // in bytes, a multiple of 512 (0: none)
  const char* command;  // run in the test's folder, which holds d.VGT (3,000 segments) and p.VGT (a polyline)
  int exit;
  std::string first;                // the start of standard error (<dir> the test's folder)
  std::vector<std::string> in_out;  // what stays in out
};

void PrintTo(const NoRoom& c, std::ostream* os) { *os << c.name; }

class AnOutputWithoutRoom : public ::testing::TestWithParam<NoRoom> {};

TEST_P(AnOutputWithoutRoom, SaysTheDisksCauseAndLeavesNothing) {
  const NoRoom& c = GetParam();
  const std::string dir = vgsupport::make_temp_dir("noroom"), bin = VG_BIN_DIR;
  ASSERT_FALSE(dir.empty());
  const std::string out = dir + "/out", tmp = dir + "/tmp";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(vgsupport::run_shell("'" + bin + "/vghost' register '" + bin + "/libvgtestimp.so' >/dev/null"), 0);
  std::ofstream(dir + "/d.VGT") << "part P\nview V\nsegs 3000\nendview\nendpart\n";
  {
    std::ofstream poly(dir + "/p.VGT");
    poly << "part P\nview V\nply 1 0 0 1 2000";
    for (int i = 0; i < 2000; ++i) poly << " 12345.678" << i << " -9876.54321" << i;
    poly << "\nendview\nendpart\n";
  }
  constexpr int kNoNamespace = 90;
  const int rc = vgsupport::in_child([&] {
    if (*c.disk && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("tmpfs", out.c_str(), "tmpfs", 0, c.disk) != 0))
      return kNoNamespace;
    // (The shell's redirections are made before the limit, which sh's
    // ulimit counts in blocks of 512 bytes.)
    const int ran = vgsupport::run_shell("cd '" + dir + "' && export TMPDIR='" + tmp + "' && exec >o.txt 2>e.txt" +
                                         (c.file_size_limit ? " && ulimit -f " + std::to_string(c.file_size_limit / 512)
                                                            : "") +
                                         " && exec " + bin + "/" + c.command);
    std::string names;
    for (const std::string& name : vgsupport::names_in(out)) names += name + "\n";
    std::ofstream(dir + "/names.txt") << names;
    return ran;
  });
  if (rc == kNoNamespace) {
    vgsupport::remove_tree(dir);
    GTEST_SKIP() << "no file system of the test's own can be mounted";
  }
  EXPECT_EQ(rc, c.exit);
  std::string first = c.first;
  if (const size_t at = first.find("<dir>"); at != std::string::npos) first.replace(at, 5, dir);
  const std::string err = vgsupport::read_file(dir + "/e.txt");
  EXPECT_EQ(err.substr(0, first.size()), first);
  std::string names;
  for (const std::string& name : c.in_out) names += name + "\n";
  EXPECT_EQ(vgsupport::read_file(dir + "/names.txt"), names);
  EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{});
  EXPECT_TRUE(vgsupport::remove_tree(dir));
}

const std::string kFull = ": No space left on device: the disk that holds the folder out is full; free space on that "
                          "disk, or ";
const std::string kPastLimit = ": File too large: the file would be larger than the process may make one, ";
const std::string kRaise = " bytes (its file size limit, ulimit -f); raise that limit (ulimit -f unlimited), and run "
                           "again";
const std::string kRecords = "vghost: <dir>/d.VGT was not imported by VGTEST: the records received could not be kept "
                             "in a temporary file in out";

INSTANTIATE_TEST_SUITE_P(
    Outputs, AnOutputWithoutRoom,
    ::testing::Values(
        NoRoom{"VghostsDumpOpened", "size=16k,nr_inodes=1", 0, "vghost import d.VGT --dump out/d.txt", 1,
               "vghost: cannot write out/d.txt" + kFull + "name an output on another disk, and run again\n", {}},
        NoRoom{"VghostsDumpWritten", "size=16k,nr_inodes=2", 0, "vghost import d.VGT --dump out/d.txt", 1,
               "vghost: cannot write out/d.txt" + kFull + "name an output on another disk, and run again\n", {}},
        NoRoom{"VghostsRecordsBesideTheDump", "size=16k", 0, "vghost import d.VGT --dump out/d.txt", 1,
               kRecords + kFull + "name the outputs in a folder on another disk, and run again (", {}},
        NoRoom{"VghostsSvgAfterTheDump", "size=160k", 0, "vghost import d.VGT --dump out/d.txt --svg out/s.svg", 1,
               "vghost: cannot write out/s.svg" + kFull + "name an output on another disk, and run again\n",
               {"d.txt"}},
        NoRoom{"VghostsDumpPastTheLimit", "", 48 << 10, "vghost import p.VGT --dump out/d.txt", 1,
               "vghost: cannot write out/d.txt" + kPastLimit + "49152" + kRaise + "\n", {}},
        NoRoom{"VghostsRecordsPastTheLimit", "", 16 << 10, "vghost import d.VGT --dump out/d.txt", 1,
               kRecords + kPastLimit + "16384" + kRaise + " (", {"d.txt"}},
        NoRoom{"MkdrawingsDrawingPastTheLimit", "", 16 << 10, "mkdrawing out/M.VGD", 1,
               "mkdrawing: cannot write out/M.VGD" + kPastLimit + "16384" + kRaise + "\n", {}},
        NoRoom{"MkdrawingsDrawingOnAFullDisk", "size=16k", 0, "mkdrawing out/M.VGD", 1,
               "mkdrawing: cannot write out/M.VGD" + kFull + "name an output on another disk, and run again\n", {}}),
    [](const ::testing::TestParamInfo<NoRoom>& p) { return p.param.name; });

// What an earlier run left beside an output under its temporaries' names
// and that stays (here a folder) is said in words that name no program:
// the program that runs says them under its own name (vghost, or mkdrawing,
// which writes its drawings as outputs too), never "vghost leaves it".
TEST(OutputWords, WhatEarlierRunsLeftIsSaidUnderTheRunningProgramsName) {
  const std::string dir = vgsupport::make_temp_dir("leftover"), bin = VG_BIN_DIR;
  ASSERT_FALSE(dir.empty());
  const std::string left = dir + "/.d.txt.vghost-AbCdEf";
  ASSERT_EQ(mkdir(left.c_str(), 0700), 0);
  std::ofstream(left + "/earlier") << "an earlier version's\n";
  const std::string words = left + " has the name of a temporary of " + dir + "/d.txt, but it is a folder (a run of " +
                            "an earlier version, killed, may have left a file in it: earlier, replaced, or one " +
                            "named as the output; or another user renamed a folder there): it is left as it is; " +
                            "look at it, then remove it or rename it";
  {
    vghost::PendingOutput output(dir + "/d.txt");
    ASSERT_NE(output.open(), nullptr) << output.why_not_opened(errno);
    EXPECT_EQ(output.notice(), words);
  }
  ASSERT_EQ(vgsupport::run_shell("'" + bin + "/vghost' register '" + bin + "/libvgtestimp.so' >/dev/null"), 0);
  std::ofstream(dir + "/d.VGT") << "part P\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
  EXPECT_EQ(vgsupport::run_shell("cd '" + dir + "' && '" + bin + "/vghost' import d.VGT --dump '" + dir +
                                 "/d.txt' >o.txt 2>e.txt"),
            0);
  EXPECT_EQ(vgsupport::read_file(dir + "/e.txt"), "vghost: " + words + "\n");
  EXPECT_EQ(vgsupport::names_in(left), std::vector<std::string>{"earlier"});
  EXPECT_TRUE(vgsupport::remove_tree(dir));
}

// A quota used up, which the test cannot make, and a file larger than the
// file system takes (no file size limit set), each said with what to do.
TEST(OutputWords, NoRoomIsSaidWithWhatToDo) {
  EXPECT_EQ(vghost::no_file_words("out/d.txt", EDQUOT),
            "Disk quota exceeded: the user's quota on the disk that holds the folder out is used up; free space of "
            "the user's on that disk, or name an output on another disk, and run again");
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  if (limit.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(vghost::no_file_words("-", EFBIG),
              "File too large: the file would be larger than the file system that holds the file written through - "
              "takes; name an output on another disk, and run again");
  }
}

}  // namespace
