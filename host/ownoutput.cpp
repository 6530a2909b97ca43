// Whether a file is an output as vghost writes it (report.h): every line of
// it in the form of a line of the dump (write_dump, and the FAILED line of a
// failed run) or of the SVG (write_svg), the lines in the order those
// writers give them, to the writer's last line. The file is read once,
// front to back, one block in memory, and the reading stops at the first
// byte out of the forms: a file of anything else is judged by its start,
// however large it is.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "report.h"

namespace vghost {

namespace {

// A plain file read forward from its start in blocks.
class Cursor {
 public:
  explicit Cursor(int fd) : fd_(fd), block_(new char[kBlock]) {}
  // The next byte, or -1 at the end of the file (or when it cannot be read).
  int peek() {
    if (at_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(block_[at_]);
  }
  void skip() { ++at_; }
  bool take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }
  bool take(std::string_view s) {
    for (const char c : s)
      if (!take(c)) return false;
    return true;
  }
  // Decimal digits, at least one; their value (saturated) in *value.
  bool digits(uint64_t* value = nullptr) {
    uint64_t v = 0;
    bool any = false;
    for (int b; (b = peek()) >= '0' && b <= '9'; skip(), any = true)
      v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + uint64_t(b - '0');
    if (value) *value = v;
    return any;
  }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kBlock = 65536;
  bool fill() {
    ssize_t n;
    do n = pread(fd_, block_.get(), kBlock, offset_);
    while (n < 0 && errno == EINTR);
    failed_ = failed_ || n < 0;
    if (n <= 0) return false;
    offset_ += n;
    at_ = 0;
    end_ = size_t(n);
    return true;
  }
  int fd_;
  std::unique_ptr<char[]> block_;
  off_t offset_ = 0;
  size_t at_ = 0, end_ = 0;
  bool failed_ = false;
};

// A number as printf's %g and %f write it.
bool number(Cursor& c) {
  c.take('-');
  if (c.peek() == 'i') return c.take("inf");
  if (c.peek() == 'n') return c.take("nan");
  if (!c.digits()) return false;
  if (c.take('.') && !c.digits()) return false;
  if (c.take('e')) return (c.take('+') || c.take('-')) && c.digits();
  return true;
}

// Text made printable (printable.h), up to `stop`; for the SVG (`xml`) also
// escaped as xml_escape does it.
bool text(Cursor& c, int stop, bool xml) {
  for (int b; (b = c.peek()) != stop;) {
    if (b < 0x20 || b == 0x7F || (xml && (b == '<' || b == '>' || b == '"'))) return false;  // (-1 the end)
    c.skip();
    if (!xml || b != '&') continue;
    const int e = c.peek();
    if (!(e == 'l' ? c.take("lt;") : e == 'g' ? c.take("gt;") : e == 'a' ? c.take("amp;") : c.take("quot;")))
      return false;
  }
  return true;
}

bool form(Cursor& c, std::string_view f);

// One field of a form, `stop` the character of the form after it:
//   {n} a number, {i} an integer, {s} a status ("-" or an integer), {u} an
//   unreached count ("?" or an integer), {views} none or more integers,
//   each after a blank, {t} printable text, {x} the SVG's
//   escaped text, {ply} a polyline's point count and its coordinates, {xy}
//   the SVG's points, {style} the SVG's stroke and dashes.
bool field(Cursor& c, std::string_view name, int stop) {
  if (name == "{n}") return number(c);
  if (name == "{i}") {
    c.take('-');
    return c.digits();
  }
  if (name == "{s}") {
    if (!c.take('-')) return c.digits();
    c.digits();
    return true;
  }
  if (name == "{u}") return c.take('?') || c.digits();
  if (name == "{views}") {
    while (c.take(' '))
      if (!c.digits()) return false;
    return true;
  }
  if (name == "{t}" || name == "{x}") return text(c, stop, name == "{x}");
  if (name == "{ply}") {
    uint64_t points = 0;
    if (!c.digits(&points)) return false;
    for (uint64_t k = 0; k < points; ++k)
      if (!c.take(' ') || !number(c) || !c.take(' ') || !number(c)) return false;
    return true;
  }
  if (name == "{xy}") {
    do
      if (!form(c, "{n},{n}")) return false;
    while (c.take(' '));
    return true;
  }
  if (name == "{style}") {
    if (!form(c, "stroke=\"rgb({i},{i},{i})\"")) return false;
    if (c.peek() != ' ') return true;
    if (!c.take(" stroke-dasharray=\"")) return false;
    do
      if (!number(c)) return false;
    while (c.take(' '));
    return c.take('"');
  }
  return false;
}

// The item of a form at `f`: a field ("{n}") or one character.
std::string_view item_at(std::string_view f) {
  return f[0] == '{' ? f.substr(0, f.find('}') + 1) : f.substr(0, 1);
}

// Whether what follows at the cursor has the form `f`.
bool form(Cursor& c, std::string_view f) {
  while (!f.empty()) {
    const std::string_view item = item_at(f);
    f.remove_prefix(item.size());
    if (item.size() == 1 ? !c.take(item[0]) : !field(c, item, f.empty() ? -1 : f[0])) return false;
  }
  return true;
}

// A line of an output: its form (ending with its newline), and the lines it
// may follow (bits of their kinds; kind 0, kStart, is the start of the
// file). A field is always followed by a character of its form, which ends
// a text field (of the first form, where forms that agree on a field
// differ after it).
struct Line {
  const char* form;
  uint32_t after;
};

constexpr uint32_t kinds(std::initializer_list<int> of) {
  uint32_t bits = 0;
  for (const int k : of) bits |= 1u << k;
  return bits;
}

// The dump's lines, in the order write_dump gives them.
enum { kStart, kProgress, kFraction, kPart, kSheet, kView, kSeg, kPly, kPartial, kNotDrawn, kDamaged, kDamagedWalk,
       kDamagedAlso, kDamagedDrawn, kResult, kFailed };
constexpr uint32_t kAfterEvents = kinds({kStart, kProgress, kFraction, kPart, kSheet, kView, kSeg, kPly});
constexpr uint32_t kInView = kinds({kView, kSeg, kPly});
constexpr Line kDumpLines[] = {
    {"", 0},
    {"PROGRESS {t}\n", kAfterEvents},
    {"FRACTION {n}\n", kAfterEvents},
    {"PART {t}\n", kAfterEvents},
    {"SHEET {t}\n", kInView | kinds({kPart, kSheet})},
    {"VIEW {t}\n", kInView | kinds({kSheet})},
    {"SEG {n} {n} {n} {i} {n} {n} {n} {n}\n", kInView},
    {"PLY {n} {n} {n} {i} {ply}\n", kInView},
    {"PARTIAL {i} {t}\n", kAfterEvents},
    {"NOTDRAWN {i} {i} {i} {i} {i}\n", kAfterEvents | kinds({kPartial})},
    {"DAMAGED {i} {i} {i} {t}\n", kAfterEvents | kinds({kPartial, kNotDrawn})},
    {"DAMAGEDWALK {i} {u}{views}\n", kinds({kDamaged})},
    {"DAMAGEDALSO {i} {i} {i} {i} {u} {t}\n", kinds({kDamagedWalk, kDamagedAlso})},
    {"DAMAGEDDRAWN {i} {i} {i}\n", kinds({kDamagedWalk, kDamagedAlso, kDamagedDrawn})},
    {"RESULT {s} {t}|{t}\n", kAfterEvents | kinds({kPartial, kNotDrawn, kDamagedWalk, kDamagedAlso, kDamagedDrawn})},
    {"FAILED {i} {t}\n", kinds({kResult})},
};
constexpr uint32_t kDumpEnds = kinds({kResult, kFailed});

// The SVG's lines, in the order write_svg gives them (after kStart): a
// damaged drawing's title and lines of its damage, then the views.
enum { kXml = kStart + 1, kSvg, kTitle, kPage, kDamage, kNoViews, kCaption, kFrame, kEmpty, kGroup, kSegment,
       kPolyline, kGroupEnd, kSvgEnd, kDamagedFrame, kDamagedEmpty, kDamagedEmptyHead, kDamagedEmptyTail,
       kCaptionMore };
constexpr uint32_t kInGroup = kinds({kGroup, kSegment, kPolyline});
constexpr Line kSvgLines[] = {
    {"", 0},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", kinds({kStart})},
    {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{n}\" height=\"{n}\" viewBox=\"0 0 {n} {n}\">\n",
     kinds({kXml})},
    {"<title>{x}</title>\n", kinds({kSvg})},
    {"<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n", kinds({kSvg, kTitle})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#c00\">{x}</text>\n",
     kinds({kPage, kDamage})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\">no views</text>\n",
     kinds({kPage, kDamage})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\">part {x}</text>\n",
     kinds({kPage, kDamage, kEmpty, kGroupEnd, kDamagedEmpty, kDamagedEmptyTail})},
    {"<rect x=\"{n}\" y=\"{n}\" width=\"{n}\" height=\"{n}\" fill=\"none\" stroke=\"#ccc\"/>\n",
     kinds({kCaption, kCaptionMore})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#888\" "
     "text-anchor=\"middle\">(empty)</text>\n",
     kinds({kFrame})},
    {"<g transform=\"matrix({n} 0 0 {n} {n} {n})\" fill=\"none\" stroke-width=\"{n}\">\n",
     kinds({kFrame, kDamagedFrame})},
    {"<line x1=\"{n}\" y1=\"{n}\" x2=\"{n}\" y2=\"{n}\" {style}/>\n", kInGroup},
    {"<polyline points=\"{xy}\" {style}/>\n", kInGroup},
    {"</g>\n", kInGroup},
    {"</svg>\n", kinds({kNoViews, kEmpty, kGroupEnd, kDamagedEmpty, kDamagedEmptyTail})},
    {"<rect x=\"{n}\" y=\"{n}\" width=\"{n}\" height=\"{n}\" fill=\"none\" stroke=\"#c00\"/>\n",
     kinds({kCaption, kCaptionMore})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#c00\" "
     "text-anchor=\"middle\">(nothing drawn: its walk met damage)</text>\n",
     kinds({kDamagedFrame})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#c00\" "
     "text-anchor=\"middle\">(nothing drawn:</text>\n",
     kinds({kDamagedFrame})},
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#c00\" "
     "text-anchor=\"middle\">its walk met damage)</text>\n",
     kinds({kDamagedEmptyHead})},
    // A caption's lines after its first, which follow only a caption's
    // line, as no other text does.
    {"<text x=\"{n}\" y=\"{n}\" font-family=\"sans-serif\" font-size=\"14\">{x}</text>\n",
     kinds({kCaption, kCaptionMore})},
};
constexpr uint32_t kSvgEnds = kinds({kSvgEnd});

// The kind of the line at the cursor among the `lines` that may follow a
// line of kind `last`, or -1 when it has none of their forms. The forms are
// followed side by side while they agree, and part where their next
// characters differ (the next byte decides), so that no byte is read twice.
template <size_t N>
int next_line(Cursor& c, const Line (&lines)[N], int last) {
  struct Way {
    int kind;
    std::string_view rest;
  } ways[N];
  size_t n = 0;
  for (size_t k = 1; k < N; ++k)
    if (lines[k].after >> last & 1) ways[n++] = {int(k), lines[k].form};
  while (n > 0) {
    const std::string_view item = item_at(ways[0].rest);
    bool agree = true;
    for (size_t w = 1; w < n; ++w) agree = agree && item_at(ways[w].rest) == item;
    if (!agree) {
      // They part at a character: the ways whose character comes next.
      const int b = c.peek();
      size_t kept = 0;
      for (size_t w = 0; w < n; ++w)
        if (const std::string_view i = item_at(ways[w].rest); i.size() == 1 && static_cast<unsigned char>(i[0]) == b)
          ways[kept++] = ways[w];
      n = kept;
      continue;
    }
    const std::string_view after = ways[0].rest.substr(item.size());
    if (item.size() == 1 ? !c.take(item[0]) : !field(c, item, after[0])) return -1;
    if (item == "\n") return ways[0].kind;
    for (size_t w = 0; w < n; ++w) ways[w].rest.remove_prefix(item.size());
  }
  return -1;
}

// Whether every line at the cursor has a form of `lines`, each one that may
// follow the one before, to a last line of the kinds `ends`.
template <size_t N>
bool all_lines(Cursor& c, const Line (&lines)[N], uint32_t ends) {
  int last = kStart;
  while (c.peek() >= 0)
    if ((last = next_line(c, lines, last)) < 0) return false;
  return !c.failed() && (ends >> last & 1);
}

}  // namespace

bool is_own_output(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Cursor c(fd);
  return c.peek() == '<' ? all_lines(c, kSvgLines, kSvgEnds) : all_lines(c, kDumpLines, kDumpEnds);
}

}  // namespace vghost
