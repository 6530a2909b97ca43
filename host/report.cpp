// Dump, summary and SVG of what the stand-in host received (see report.h).
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "outcome.h"
#include "printable.h"

namespace vghost {

namespace {

// What an SVG begins with (its page's width next), the line after that
// one, and what it ends with.
constexpr char kSvgStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
constexpr char kSvgPage[] = "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
constexpr char kSvgEnd[] = "</svg>\n";
// What the frame of a view whose walk met damage and drew nothing says, on
// one line or on two (kSvgLines knows each form).
constexpr char kNothingDrawn[] = "(nothing drawn: its walk met damage)";
constexpr char kNothingDrawnHead[] = "(nothing drawn:";
constexpr char kNothingDrawnTail[] = "its walk met damage)";

std::string xml_escape(const std::string& s) {
  std::string r;
  for (char c : printable(s)) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      default: r.push_back(c);
    }
  }
  return r;
}

// One record's line (a form of kDumpLines, ownoutput.cpp).
void write_record(const RecordSpool::Record& g, std::FILE* out) {
  if (!g.is_polyline) {
    std::fprintf(out, "SEG %.9g %.9g %.9g %" PRId32 " %.9g %.9g %.9g %.9g\n", g.r, g.g, g.b, g.line_type, g.x1, g.y1,
                 g.x2, g.y2);
    return;
  }
  std::fprintf(out, "PLY %.9g %.9g %.9g %" PRId32 " %zu", g.r, g.g, g.b, g.line_type, g.count);
  for (size_t i = 0; i < 2 * g.count; ++i) std::fprintf(out, " %.17g", g.xy[i]);
  std::fputc('\n', out);
}

struct ViewRef {
  int part_no, view_no;
  std::string part, sheet, name;  // the names of its part, sheet and view
  const View* view;
};

std::vector<ViewRef> all_views(const Recorder& rec) {
  std::vector<ViewRef> r;
  int part_no = 0;
  for (const Event& e : rec.events()) {
    if (e.kind != Event::PART) continue;
    ++part_no;
    for (const Sheet* s : part_sheets(e.part)) {
      int view_no = 0;
      for (const View* v : sheet_views(s))
        r.push_back({part_no, ++view_no, part_name(e.part), sheet_name(s), view_name(v), v});
    }
  }
  return r;
}

// The width of `text` (UTF-8) in a sans-serif font of 14 pixels, taken
// wide so that a line estimated to fit does fit: a capital or a digit
// (which drawing names are mostly made of) under 9.5 pixels, another ASCII
// character under 8, any other (a full-width character among them) under
// 14.
double char_width(char first_byte) {
  const unsigned char c = static_cast<unsigned char>(first_byte);
  return c >= 0x80 ? 14 : std::isupper(c) || std::isdigit(c) ? 9.5 : 8;
}
bool continues_char(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

double text_width(std::string_view text) {
  double width = 0;
  for (const char c : text)
    if (!continues_char(c)) width += char_width(c);
  return width;
}

// `name` (printable) cut to at most `room` pixels with "…" at its end, at a
// character's boundary; the "…" alone when no character fits before it.
std::string shortened(const std::string& name, double room) {
  constexpr char kEllipsis[] = "\u2026";
  if (text_width(name) <= room) return name;
  const double keep = room - text_width(kEllipsis);
  double used = 0;
  size_t end = 0;  // the bytes of the characters kept
  while (end < name.size() && (used += char_width(name[end])) <= keep) {
    ++end;
    while (end < name.size() && continues_char(name[end])) ++end;
  }
  return name.substr(0, end) + kEllipsis;
}

// `words` in lines of at most `room` pixels, broken at blanks (a word
// wider than that alone on its line), but never between a word and the
// number it names ("view 3", "part 1", "cause 2", "of 7"): a blank before
// a word that begins with a digit breaks a line only after punctuation
// (the ", " of a list of numbers).
std::vector<std::string> broken_at_blanks(const std::string& words, double room) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t at = 0; at < words.size();) {
    size_t blank = std::min(words.find(' ', at), words.size());
    while (blank + 1 < words.size() && std::isdigit(static_cast<unsigned char>(words[blank + 1])) &&
           std::isalpha(static_cast<unsigned char>(words[blank - 1])))
      blank = std::min(words.find(' ', blank + 1), words.size());
    const std::string word = words.substr(at, blank - at);
    if (!line.empty() && text_width(line + " " + word) > room) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = blank + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A view's caption, "part 1 "P" / sheet "S" / view 2 "V"", followed by the
// phrases of `tail` (its scale, "scale 7.56 px per drawing unit", then
// "its walk met damage"), joined by ", " and "; ", in lines of at most
// `room` pixels (the page's width less its margins). A caption that fits
// is one line. Else a sheet named as its part (the import names both after
// the drawing) is named once ("part 1 / sheet "S" / ..."), and the caption
// is broken between its phrases: the part, the sheet and the view, each
// with its number and its name, a name cut with "…" where its phrase would
// not fit a line of its own; then the tail's, a phrase wider than a line
// broken at blanks. So the view's number and its scale stand whole on the
// page, the narrowest one too.
std::vector<std::string> caption_lines(const ViewRef& v, const std::vector<std::string>& tail = {},
                                       double room = std::numeric_limits<double>::infinity()) {
  const std::string part = printable(v.part), sheet = printable(v.sheet), view = printable(v.name);
  struct Phrase {
    std::string head;
    const std::string* name;  // the name between head and end (none: nullptr)
    std::string end;
  };
  std::vector<Phrase> phrases = {{"part " + std::to_string(v.part_no) + " \"", &part, "\" /"},
                                 {"sheet \"", &sheet, "\" /"},
                                 {"view " + std::to_string(v.view_no) + " \"", &view, tail.empty() ? "\"" : "\","}};
  for (size_t k = 0; k < tail.size(); ++k) phrases.push_back({tail[k] + (k + 1 < tail.size() ? ";" : ""), nullptr, ""});
  std::string whole;
  for (const Phrase& p : phrases) whole += (whole.empty() ? "" : " ") + p.head + (p.name ? *p.name : "") + p.end;
  if (text_width(whole) <= room) return {whole};
  if (part == sheet) phrases.front() = {"part " + std::to_string(v.part_no) + " /", nullptr, ""};
  std::vector<std::string> lines;
  for (const Phrase& p : phrases) {
    const std::string text = p.name ? p.head + shortened(*p.name, room - text_width(p.head + p.end)) + p.end : p.head;
    if (!lines.empty() && text_width(lines.back() + " " + text) <= room) {
      lines.back() += " " + text;
      continue;
    }
    for (std::string& line : broken_at_blanks(text, room)) lines.push_back(std::move(line));
  }
  return lines;
}

// Dash pattern of a host line type, in pixels.
std::vector<double> dash_of(int32_t line_type) {
  switch (line_type) {
    case 1: return {8, 4};
    case 2: return {16, 4, 4, 4};
    case 3: return {2, 3};
    case 4: return {16, 4, 4, 4, 4, 4};
    case 5: return {12, 6};
    case 6: return {1, 4};
    default: return {};
  }
}

// A length in pixels as a length in the panel's drawing units (every viewer
// then draws the same thin lines; "non-scaling" strokes are not honoured
// by all of them).
std::string drawing_units(double pixels, double scale) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", pixels / scale);
  return buf;
}

int channel(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<int>(std::lround(v * 255.0f));
}

// The stroke of a colour on the white page. The drafting system's colours
// are made for a dark screen: white is drawn black, as plotters do, and a
// colour so light that the page hides it (yellow, cyan, light green or
// grey) is darkened, its hue kept, to the lightness a white page still shows
// (a contrast of 3 to 1, relative luminance 0.3), as viewers do on a white
// background. The dump keeps the colour handed over.
std::string stroke_of(float r, float g, float b) {
  int c[3] = {channel(r), channel(g), channel(b)};
  if (c[0] == 255 && c[1] == 255 && c[2] == 255) c[0] = c[1] = c[2] = 0;
  auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double lin[3] = {linear(c[0]), linear(c[1]), linear(c[2])};
  const double luminance = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  constexpr double kMostOnWhite = 0.3;
  if (luminance > kMostOnWhite) {
    for (int k = 0; k < 3; ++k) {
      const double l = lin[k] * kMostOnWhite / luminance;
      const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      c[k] = static_cast<int>(std::lround(s * 255.0));
    }
  }
  return "stroke=\"rgb(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + ")\"";
}

using Box = Extent;

// Pixels per drawing unit for `room` pixels over lo..hi (lo < hi, both
// finite), also when hi - lo is beyond the largest double.
double per_unit(double room, double lo, double hi) {
  const double span = hi - lo;
  return std::isfinite(span) ? room / span : (room / 2) / (hi / 2 - lo / 2);
}

// The extent of every stroke of a view.
Box box_of(const View* v) {
  Box b;
  for (const GeometryList* g : view_lists(v)) b.add(list_extent(g));
  return b;
}

// Pixels per drawing unit of a view of extent b (not empty) on a page
// `width` pixels wide (report.h: the page's width, within the page's
// height; a taller view at least at the readable scale, within the tall
// limit).
double view_scale(const Box& b, double width) {
  const double inner_w = width - 2 * kSvgMargin - 2 * kSvgPad;
  const double tallest = std::max(800.0, width);
  double scale = INFINITY;
  if (b.x1 > b.x0) scale = per_unit(inner_w, b.x0, b.x1);
  if (b.y1 > b.y0) {
    const double fitted = per_unit(tallest, b.y0, b.y1);
    const double readable = std::min(kSvgReadable, per_unit(kSvgTallPages * tallest, b.y0, b.y1));
    scale = std::min(scale, std::max(fitted, readable));
  }
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  return scale;
}

// The narrowest page that draws a view of extent b at `target` pixels per
// drawing unit (target at most kSvgReadable); not finite when none does.
double width_for(const Box& b, double target) {
  double w = kSvgNarrowest;
  const double wide = b.x1 - b.x0, tall = b.y1 - b.y0;
  if (wide > 0) w = std::max(w, target * wide + 2 * (kSvgMargin + kSvgPad));
  if (tall > 0) w = std::max(w, target * tall / kSvgTallPages);
  return std::ceil(w);
}

// The dump's lines of the damaged drawings (report.h): the first's DAMAGED
// and DAMAGEDWALK lines, as they were when only the first was named (its
// views whose walk met damage added at the end); then a DAMAGEDALSO line
// for each of the others; then a DAMAGEDDRAWN line for each that drew
// elements whole without the hidden-line pieces a damaged block keeps from
// them, or drew elements twice.
void write_damaged(const std::vector<Damage>& all, std::FILE* out, bool terminal) {
  if (all.empty()) return;
  const Damage& first = all.front();
  std::fprintf(out, "DAMAGED %zu %" PRId32 " %" PRId32 " %s\n", all.size(), first.check, first.elements,
               printable(first.name, terminal).c_str());
  std::fprintf(out, "DAMAGEDWALK %" PRId32 " %s", first.walk_views, unreached_field(first.unreached).c_str());
  if (!first.views.empty()) {
    std::fprintf(out, " %" PRId32, first.part);
    for (const int32_t v : first.views) std::fprintf(out, " %" PRId32, v);
  }
  std::fputc('\n', out);
  for (size_t k = 1; k < all.size(); ++k) {
    const Damage& d = all[k];
    std::fprintf(out, "DAMAGEDALSO %zu %" PRId32 " %" PRId32 " %" PRId32 " %s %s\n", k + 1, d.check, d.elements,
                 d.walk_views, unreached_field(d.unreached).c_str(), printable(d.name, terminal).c_str());
  }
  for (size_t k = 0; k < all.size(); ++k)
    if (all[k].drawn_short > 0 || all[k].drawn_twice > 0)
      std::fprintf(out, "DAMAGEDDRAWN %zu %" PRId32 " %" PRId32 "\n", k + 1, all[k].drawn_short, all[k].drawn_twice);
}

}  // namespace

// Its lines, and do_import's FAILED line, are the forms of kDumpLines
// (ownoutput.cpp), which knows an earlier dump by them: change both.
bool write_dump(const Recorder& rec, std::FILE* out, std::atomic<uint64_t>* written) {
  const bool terminal = is_terminal(out);  // (--dump /dev/stdout)
  int error = 0;
  for (const Event& e : rec.events()) {
    switch (e.kind) {
      case Event::PROGRESS:
        std::fprintf(out, "PROGRESS %s\n", printable(e.text, terminal).c_str());
        break;
      case Event::FRACTION:
        std::fprintf(out, "FRACTION %.9g\n", e.fraction);
        break;
      case Event::PART:
        std::fprintf(out, "PART %s\n", printable(part_name(e.part), terminal).c_str());
        for (const Sheet* s : part_sheets(e.part)) {
          std::fprintf(out, "SHEET %s\n", printable(sheet_name(s), terminal).c_str());
          for (const View* v : sheet_views(s)) {
            std::fprintf(out, "VIEW %s\n", printable(view_name(v), terminal).c_str());
            for (const GeometryList* g : view_lists(v)) {
              RecordSpool::Reader records = list_records(rec, g);
              RecordSpool::Record r;
              while (records.next(&r)) {
                write_record(r, out);
                if (written) written->fetch_add(1, std::memory_order_relaxed);
              }
              if (records.error() && !error) error = records.error();
            }
          }
        }
        break;
    }
  }
  if (!rec.partial.empty())
    std::fprintf(out, "PARTIAL %d %s\n", part_count(rec), printable(rec.partial, terminal).c_str());
  const NotDrawn& n = rec.not_drawn;
  if (n.total() > 0)
    std::fprintf(out, "NOTDRAWN %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", n.total(),
                 n.marked_parts, n.kind30_parts, n.rasters, n.unknown);
  write_damaged(rec.damage, out, terminal);
  std::string status = rec.status ? std::to_string(*rec.status) : std::string("-");
  std::fprintf(out, "RESULT %s %s|%s\n", status.c_str(), printable(rec.title, terminal).c_str(),
               printable(rec.message, terminal).c_str());
  if (error) errno = error;
  return !error && std::ferror(out) == 0;
}

void write_summary(const Recorder& rec, std::FILE* out) {
  const bool terminal = is_terminal(out);
  int part_no = 0, progress = 0, fractions = 0;
  float last_fraction = 0.0f;
  for (const Event& e : rec.events()) {
    if (e.kind == Event::PROGRESS) ++progress;
    if (e.kind == Event::FRACTION) {
      ++fractions;
      last_fraction = e.fraction;
    }
    if (e.kind != Event::PART) continue;
    ++part_no;
    auto sheets = part_sheets(e.part);
    std::fprintf(out, "part %d \"%s\": %zu sheet(s)\n", part_no, printable(part_name(e.part), terminal).c_str(),
                 sheets.size());
    for (const Sheet* s : sheets) {
      auto views = sheet_views(s);
      std::fprintf(out, "  sheet \"%s\": %zu view(s)\n", printable(sheet_name(s), terminal).c_str(), views.size());
      for (const View* v : views) {
        size_t segs = 0, plys = 0;
        for (const GeometryList* g : view_lists(v)) {
          plys += list_polylines(g);
          segs += list_segments(g);
        }
        std::fprintf(out, "    view \"%s\": %zu segment(s), %zu polyline(s)\n",
                     printable(view_name(v), terminal).c_str(), segs, plys);
      }
    }
  }
  std::fprintf(out, "parts: %d; progress texts: %d; fractions: %d", part_no, progress, fractions);
  if (fractions) std::fprintf(out, " (last %.9g)", last_fraction);
  std::fputc('\n', out);
  if (rec.not_drawn.total() > 0) std::fprintf(out, "%s\n", not_drawn_words(rec.not_drawn).c_str());
  for (const Damage& d : rec.damage)
    std::fprintf(out, "%s; test it with vgmdltst\n", printable(damage_words(d), terminal).c_str());
  std::string status = rec.status ? std::to_string(*rec.status) : std::string("not set");
  std::fprintf(out, "status: %s\ntitle: %s\nmessage: %s\n", status.c_str(), printable(rec.title, terminal).c_str(),
               printable(rec.message, terminal).c_str());
  for (const std::string& f : rec.failures()) std::fprintf(out, "failed host call: %s\n", f.c_str());
}

int part_count(const Recorder& rec) {
  return int(std::count_if(rec.events().begin(), rec.events().end(),
                           [](const Event& e) { return e.kind == Event::PART; }));
}

std::string not_drawn_words(const NotDrawn& n) {
  if (n.total() <= 0) return "";
  struct Cause {
    int64_t count;
    const char *one, *many;
  } const causes[] = {{n.marked_parts, "marked part", "marked parts"},
                      {n.kind30_parts, "part of kind 30", "parts of kind 30"},
                      {n.rasters, "raster image", "raster images"},
                      {n.unknown, "element of an unknown kind", "elements of unknown kinds"}};
  std::string words = std::to_string(n.total()) + (n.total() == 1 ? " element" : " elements") + " not drawn:";
  const char* sep = " ";
  for (const Cause& c : causes) {
    if (c.count <= 0) continue;
    words += sep + std::to_string(c.count) + " " + (c.count == 1 ? c.one : c.many);
    sep = ", ";
  }
  return words;
}

std::string unreached_field(int32_t unreached) {
  return unreached == kUnreachedUnknown ? std::string("?") : std::to_string(unreached);
}

static std::string elements_count(int32_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

// How many elements a damaged drawing's import could not reach, as the
// end of its words: after the words of a walk that met damage (`walked`),
// after the words of other damage (`after`), or as the only words. Of
// those not reached, the elements drawn whole without the hidden-line
// pieces a damaged block keeps from them, and those drawn twice, are said
// as such. "" when those words say it (no view handed over).
static std::string reach_words(const Damage& d, bool walked, bool after) {
  if (d.elements > 0) return "";
  const bool known = d.unreached != kUnreachedUnknown;
  const int32_t twice = known ? std::clamp(d.drawn_twice, 0, d.unreached) : std::max(d.drawn_twice, 0);
  const int32_t drawn_short = known ? std::clamp(d.drawn_short, 0, d.unreached - twice) : std::max(d.drawn_short, 0);
  std::string words;
  if (!known) {
    if (walked) words = " (how many elements it cannot reach is not known)";
    else if (!after) words = "its import cannot reach some of its elements (how many is not known)";
    else words = "; how many elements its import could not reach is not known";
  } else if (d.unreached == 0) {
    return walked ? ", but every element was reached" : "; every element was reached";
  } else if (const int32_t lost = d.unreached - drawn_short - twice; lost > 0) {
    words = walked ? " and cannot reach " + elements_count(lost)
                   : std::string(after ? ", and " : "") + "its import cannot reach " + elements_count(lost);
  }
  // The elements drawn other than the drawing holds them, each count after
  // the ones before it ("1 more").
  const auto drawn = [&](int32_t n, const char* one, const char* many) {
    if (n <= 0) return;
    const bool more = known && words.size() > 0;
    words += std::string(walked || after || !words.empty() ? ", and " : "") +
             (more ? std::to_string(n) + " more" : elements_count(n)) + (n == 1 ? one : many);
  };
  drawn(drawn_short, " was drawn whole, without the hidden-line pieces a damaged block keeps from it",
        " were drawn whole, without the hidden-line pieces damaged blocks keep from them");
  drawn(twice, " was drawn twice", " were drawn twice");
  return words;
}

// The views a damaged drawing names whose walk met damage, as the SVG's
// captions name them: " (part 2, views 1, 4 and 6)", " (part 1, views 1,
// 2, ... 8 and 992 more)", with the view-list entries that name no view;
// "" when it names none.
static std::string named_views(const Damage& d) {
  if (d.views.empty()) return "";
  std::vector<std::string> items;
  int32_t entries = 0;  // view-list entries that name no view
  for (const int32_t v : d.views) {
    if (v > 0) items.push_back(std::to_string(v));
    else ++entries;
  }
  const int64_t more = int64_t(d.walk_views) - int64_t(d.views.size());
  const bool one = items.size() == 1 && more <= 0;
  if (!items.empty()) items.front() = (one ? "view " : "views ") + items.front();
  if (entries > 0)
    items.push_back(entries == 1 ? std::string("a view-list entry that names no view")
                                 : std::to_string(entries) + " view-list entries that name no view");
  if (more > 0) items.push_back(std::to_string(more) + " more");
  std::string words = d.part > 0 ? "part " + std::to_string(d.part) + ", " : "";
  for (size_t k = 0; k < items.size(); ++k)
    words += (k == 0 ? "" : k + 1 == items.size() ? " and " : ", ") + items[k];
  return " (" + words + ")";
}

std::string damage_words(const Damage& d) {
  std::string what;
  const auto add = [&what](const std::string& part) { what += (what.empty() ? "" : ", and ") + part; };
  if (d.check != 0)
    add("the model as loaded fails the reader's check (" +
        (d.check_words.empty() ? "cause " + std::to_string(d.check) : d.check_words) + ")");
  if (d.model != 0)
    add(d.model_words.empty() ? "its model header holds what no drawing holds (cause " + std::to_string(d.model) + ")"
                              : d.model_words);
  if (d.elements > 0)
    add(std::string("it hands over no view of its ") + std::to_string(d.elements) +
        (d.elements == 1 ? " element" : " elements"));
  if (d.walk_views > 0)
    add((d.walk_views == 1 ? std::string("the walk of 1 view meets")
                           : "the walks of " + std::to_string(d.walk_views) + " views meet") +
        " damage" + named_views(d));
  what += reach_words(d, d.walk_views > 0, !what.empty());
  return (d.member ? "its overlay member " + printable(d.name) + " is " : std::string()) + "a damaged drawing: " + what;
}

std::string damage_words(const std::vector<Damage>& all) {
  std::string words;
  for (const Damage& d : all) words += (words.empty() ? "" : "; ") + damage_words(d);
  return words;
}

std::string damaged_drawing_advice(const Damage& d, const std::string& file) {
  // An overlay member's file lies beside the file. A repair is suggested,
  // as the try it is, where one of its steps may mend the damage: what the
  // reader's check finds, a walk that meets damage (the rebuild frees the
  // elements nothing reaches and those whose pointers into the data area
  // no longer hold); not for a drawing damaged only in giving no view, to
  // which no step gives a view (scripts/repair-advice.sh measures it).
  const std::string path = file.substr(0, file.find_last_of('/') + 1) + d.name;
  return damage_words(d) + "; " + test_advice(path, d.check != 0 || d.walk_views > 0, d.member ? d.name : "");
}

std::string shell_word(const std::string& path) {
  const std::string p = !path.empty() && path[0] == '-' ? "./" + path : path;
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("_-./,:@%+=", c) != nullptr);
  };
  if (!p.empty() && std::all_of(p.begin(), p.end(), plain)) return p;
  std::string word;
  bool open = false;  // within a single-quoted run
  for (const char ch : p) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "$'\\x%02X'", c);
      word += std::string(open ? "'" : "") + hex;
      open = false;
    } else {
      if (!open) word += '\'';
      open = true;
      word += c == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
  }
  if (open) word += '\'';
  return word.empty() ? "''" : word;
}

double svg_page_width(const Recorder& rec) {
  double width = kSvgWidth;
  for (const ViewRef& vr : all_views(rec)) {
    const Box b = box_of(vr.view);
    if (b.empty()) continue;
    width = std::max(width, std::min((b.x1 - b.x0) * kSvgReadable + 2 * (kSvgMargin + kSvgPad), kSvgWidestAuto));
  }
  return std::ceil(width);
}

std::vector<std::string> svg_small_views(const Recorder& rec, double page_width) {
  const double width = page_width > 0 ? page_width : svg_page_width(rec);
  std::vector<std::string> lines;
  for (const ViewRef& vr : all_views(rec)) {
    const Box b = box_of(vr.view);
    if (b.empty()) continue;
    const double scale = view_scale(b, width);
    if (scale >= kSvgLeast) continue;
    char text[256];
    std::snprintf(text, sizeof text, " (%.6g x %.6g drawing units) at %.3g px per drawing unit, too small to read; ",
                  b.x1 - b.x0, b.y1 - b.y0, scale);
    std::string line = "vghost: the SVG draws " + caption_lines(vr).front() + text;
    const double readable = width_for(b, kSvgReadable), least = width_for(b, kSvgLeast);
    if (readable <= kSvgWidest)
      std::snprintf(text, sizeof text, "--svg-width %.0f draws it at %.0f", readable, kSvgReadable);
    else if (least <= kSvgWidest)
      std::snprintf(text, sizeof text, "--svg-width %.0f draws it at %.0f", least, kSvgLeast);
    else
      std::snprintf(text, sizeof text, "no page width makes it readable (--svg-width %.0f draws it at %.3g)",
                    kSvgWidest, view_scale(b, kSvgWidest));
    lines.push_back(line + text);
  }
  return lines;
}

// The words of each damaged drawing (damage_words) in lines that fit a page
// `width` pixels wide, broken at blanks; none for a sound drawing.
static std::vector<std::string> damage_lines(const std::vector<Damage>& all, double width) {
  std::vector<std::string> lines;
  for (const Damage& d : all)
    for (std::string& line : broken_at_blanks(damage_words(d), width - 2 * kSvgMargin)) lines.push_back(std::move(line));
  return lines;
}

// Whether the view `v` is one whose walk met damage, as a damaged
// drawing names it (its part and its number in the part's sheet).
static bool walk_met_damage(const std::vector<Damage>& all, const ViewRef& v) {
  for (const Damage& d : all)
    if (d.part == v.part_no && std::find(d.views.begin(), d.views.end(), v.view_no) != d.views.end()) return true;
  return false;
}

// Its lines are the forms of kSvgLines (ownoutput.cpp), which knows an
// earlier SVG by them: change both. A damaged drawing's SVG says so in its
// title and in lines drawn above its views, as a picture passed on alone is
// taken for the whole drawing; a sound drawing's has neither.
bool write_svg(const Recorder& rec, std::FILE* f, double page_width, std::atomic<uint64_t>* written) {
  const double width = page_width > 0 ? page_width : svg_page_width(rec);
  const double margin = kSvgMargin, pad = kSvgPad, row = 20;  // a line of text above the frames
  // An empty view's frame; a damaged one wider, for its longer words, which
  // take two lines, broken after the colon, on a page too narrow for one
  // (at 8 pixels a character, a frame of 300 holds them; the narrowest
  // page's, 180, holds the longer line of two).
  const double empty_w = 120, damaged_w = std::min(300.0, width - 2 * margin), empty_h = 36, line_h = 18;
  const std::vector<std::string> nothing_drawn =
      damaged_w >= 8.0 * (sizeof kNothingDrawn - 1) ? std::vector<std::string>{kNothingDrawn}
                                                    : std::vector<std::string>{kNothingDrawnHead, kNothingDrawnTail};
  std::vector<ViewRef> views = all_views(rec);
  const std::vector<std::string> damaged = damage_lines(rec.damage, width);
  const double top = margin + row * double(damaged.size());  // below the lines of the damage
  struct Panel {
    std::vector<std::string> caption;  // its lines
    double top, frame_top, frame_w, frame_h, scale;
    Box box;
    bool walk_damaged;  // its walk met damage: a red frame that says so
  };
  std::vector<Panel> panels;
  double y = top;
  for (const ViewRef& vr : views) {
    const Box b = box_of(vr.view);
    const bool walk_damaged = walk_met_damage(rec.damage, vr);
    Panel p{{}, y, y, walk_damaged ? damaged_w : empty_w,
            empty_h + (walk_damaged ? line_h * double(nothing_drawn.size() - 1) : 0), 1, b, walk_damaged};
    std::vector<std::string> tail;
    if (!b.empty()) {
      // The view's strokes fitted inside the frame with `pad` pixels all round.
      const double scale = view_scale(b, width);
      p.scale = scale;
      p.frame_w = width - 2 * margin;
      const double ext_h = b.y1 - b.y0;
      p.frame_h = (std::isfinite(ext_h) ? ext_h * scale : 2 * ((b.y1 / 2 - b.y0 / 2) * scale)) + 2 * pad;
      char scale_text[64];
      std::snprintf(scale_text, sizeof scale_text, "scale %.3g px per drawing unit", scale);
      tail.push_back(scale_text);
      if (walk_damaged) tail.push_back("its walk met damage");
    }
    p.caption = caption_lines(vr, tail, width - 2 * margin);
    p.frame_top = p.top + row * double(p.caption.size());
    y = p.frame_top + p.frame_h + margin;
    panels.push_back(std::move(p));
  }
  double total_h = std::ceil(std::max(y, top + row + margin));
  std::fputs(kSvgStart, f);
  std::fprintf(f, "%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n", width, total_h, width, total_h);
  if (!rec.damage.empty()) std::fprintf(f, "<title>%s</title>\n", xml_escape(damage_words(rec.damage)).c_str());
  std::fputs(kSvgPage, f);
  for (size_t k = 0; k < damaged.size(); ++k)
    std::fprintf(f, "<text x=\"%.0f\" y=\"%.0f\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#c00\">%s</text>\n",
                 margin, margin + row * double(k) + 14, xml_escape(damaged[k]).c_str());
  if (views.empty())
    std::fprintf(f, "<text x=\"%.0f\" y=\"%.0f\" font-family=\"sans-serif\" font-size=\"14\">no views</text>\n", margin,
                 top + 14);
  for (size_t i = 0; i < views.size(); ++i) {
    const Panel& p = panels[i];
    for (size_t k = 0; k < p.caption.size(); ++k)
      std::fprintf(f, "<text x=\"%.0f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"14\">%s</text>\n", margin,
                   p.top + row * double(k) + 14, xml_escape(p.caption[k]).c_str());
    std::fprintf(f, "<rect x=\"%.0f\" y=\"%.1f\" width=\"%.0f\" height=\"%.1f\" fill=\"none\" stroke=\"%s\"/>\n",
                 margin, p.frame_top, p.frame_w, p.frame_h, p.walk_damaged ? "#c00" : "#ccc");
    if (p.box.empty()) {
      const std::vector<std::string> said = p.walk_damaged ? nothing_drawn : std::vector<std::string>{"(empty)"};
      const double first = p.frame_top + p.frame_h / 2 + 5 - line_h * double(said.size() - 1) / 2;
      for (size_t k = 0; k < said.size(); ++k)
        std::fprintf(f,
                     "<text x=\"%.0f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"14\" fill=\"%s\" "
                     "text-anchor=\"middle\">%s</text>\n",
                     margin + p.frame_w / 2, first + line_h * double(k), p.walk_damaged ? "#c00" : "#888",
                     said[k].c_str());
      continue;
    }
    // Drawing units, y up -> panel pixels, y down.
    double tx = margin + pad - p.box.x0 * p.scale;
    double ty = p.frame_top + pad + p.box.y1 * p.scale;
    // Strokes of one pixel and dashes in pixels, given in drawing units.
    std::fprintf(f, "<g transform=\"matrix(%.17g 0 0 %.17g %.17g %.17g)\" fill=\"none\" stroke-width=\"%s\">\n",
                 p.scale, -p.scale, tx, ty, drawing_units(1, p.scale).c_str());
    for (const GeometryList* g : view_lists(views[i].view)) {
      RecordSpool::Reader records = list_records(rec, g);
      RecordSpool::Record it;
      // The style of the last record, made again only when the colour or
      // line type changes (runs of records mostly share them).
      std::string style, pts;
      bool styled = false;
      float sr = 0, sg = 0, sb = 0;
      int32_t slt = 0;
      while (records.next(&it)) {
        if (written) written->fetch_add(1, std::memory_order_relaxed);
        if (!styled || it.r != sr || it.g != sg || it.b != sb || it.line_type != slt) {
          style = stroke_of(it.r, it.g, it.b);
          const std::vector<double> dash = dash_of(it.line_type);
          if (!dash.empty()) {
            style += " stroke-dasharray=\"";
            for (size_t k = 0; k < dash.size(); ++k) (style += k ? " " : "") += drawing_units(dash[k], p.scale);
            style += "\"";
          }
          styled = true;
          sr = it.r;
          sg = it.g;
          sb = it.b;
          slt = it.line_type;
        }
        if (!it.is_polyline) {
          if (!std::isfinite(it.x1) || !std::isfinite(it.y1) || !std::isfinite(it.x2) || !std::isfinite(it.y2))
            continue;
          std::fprintf(f, "<line x1=\"%.9g\" y1=\"%.9g\" x2=\"%.9g\" y2=\"%.9g\" %s/>\n", it.x1, it.y1, it.x2, it.y2,
                       style.c_str());
        } else {
          pts.clear();
          for (size_t k = 0; k < 2 * it.count; k += 2) {
            const double x = it.xy[k], y = it.xy[k + 1];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%.9g,%.9g", pts.empty() ? "" : " ", x, y);
            pts += buf;
          }
          if (!pts.empty()) std::fprintf(f, "<polyline points=\"%s\" %s/>\n", pts.c_str(), style.c_str());
        }
      }
      if (records.error()) {
        errno = records.error();
        return false;
      }
    }
    std::fprintf(f, "</g>\n");
  }
  std::fputs(kSvgEnd, f);
  return std::ferror(f) == 0;
}

}  // namespace vghost
