// strk_svg: draws a line of text from the stroke table as SVG, so that a
// person can look at the glyphs.
//
// Usage: strk_svg [-t TABLE] [-w] TEXT > out.svg
//        strk_svg -g > out.svg
//   TEXT  UTF-8; converted to Shift-JIS, each two-byte character drawn by its
//         common code, each single-byte character by its row-0 glyph (or,
//         with -w, by the common-code glyph the Japanese single-byte table
//         gives it).
//   -t    stroke-table file (default: the built-in table, written to a
//         scratch file).
//   -g    draws the geometric-tolerance symbols of the built-in tolerance
//         font instead, each in a box of its own.
//   -a    draws the built-in ASCII strokes (codes 33 to 105) instead, on
//         their 8 x 15 grid.
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nls_codetbl.h"
#include "nls_strk.h"
#include "strk_builtin.h"
#include "nls_strk_slot.h"

namespace {

std::vector<uint8_t> to_sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::vector<char> out(utf8.size() * 2 + 16);
  char* ip = const_cast<char*>(utf8.data());
  char* op = out.data();
  size_t il = utf8.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return {};
  return std::vector<uint8_t>(out.data(), op);
}

uint16_t single_byte_ccs(uint8_t c) {
  // Line c of the Japanese common-code table.
  const char* line = reinterpret_cast<const char*>(vgk_vgchar11) + 10 * c;
  return static_cast<uint16_t>(std::strtoul(std::string(line, 4).c_str(), nullptr, 16));
}

// Tolerance glyphs: records of the stroke-table layout decoded as
// (pen, x, y) in raw units, each symbol in a 560-unit box.
int draw_tolerance_font() {
  const unsigned char* t = vgk_vggtlfnt;
  uint32_t n = t[0] | t[1] << 8;
  size_t data = 2 + 4 * (size_t(n) + 1);
  const int syms[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                      18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 46, 47};
  const int box = 700, cols = 11;
  const double scale = 0.25;
  std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", int(cols * box * scale),
              int(3 * box * scale));
  std::printf("<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  for (size_t k = 0; k < sizeof syms / sizeof syms[0]; ++k) {
    double ox = double(k % cols) * box + 50, oy = double(k / cols + 1) * box - 50;
    std::printf("<text x=\"%g\" y=\"%g\" font-size=\"12\">%d</text>\n", ox * scale, (oy + 40) * scale, syms[k]);
    uint32_t idx = 0x0200 + syms[k];
    if (idx > n) continue;
    const unsigned char* e = t + 2 + 4 * idx;
    int32_t off = int32_t(uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24);
    if (off < 0) continue;
    const unsigned char* r = t + data + off;
    int len = r[0] | r[1] << 8;
    bool draw = false, rel = false;
    int x = 0, y = 0;
    std::string path;
    for (int i = 2; i + 1 < len;) {
      if (r[i] & 0x80) {
        draw = r[i] & 0x20;
        rel = r[i] & 0x10;
        ++i;
        continue;
      }
      int a = r[i], b = r[i + 1];
      i += 2;
      x = rel ? x + ((a & 0x40) ? a - 128 : a) : a;
      y = rel ? y + ((b & 0x40) ? b - 128 : b) : b;
      char seg[64];
      std::snprintf(seg, sizeof seg, "%c%g %g ", draw ? 'L' : 'M', (ox + x) * scale, (oy - y) * scale);
      path += seg;
    }
    std::printf("<path d=\"%s\" fill=\"none\" stroke=\"black\"/>\n", path.c_str());
  }
  std::printf("</svg>\n");
  return 0;
}

// The built-in ASCII strokes: (0, 0) lifts the pen.
int draw_ascii_strokes() {
  const int cell = 70, cols = 19, unit = 4;
  std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", cols * cell, 4 * cell);
  std::printf("<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  for (int code = 33; code <= 105; ++code) {
    int32_t pos[44];
    const int n = NLS_strk_GetStrokeAscii(code, pos);
    const int k = code - 33, ox = (k % cols) * cell + 8, oy = (k / cols + 1) * cell - 4;
    std::string path;
    bool lifted = true;
    for (int i = 0; i < n; ++i) {
      if (pos[2 * i] == 0 && pos[2 * i + 1] == 0) {
        lifted = true;
        continue;
      }
      char step[48];
      std::snprintf(step, sizeof step, "%c%d %d ", lifted ? 'M' : 'L', ox + unit * pos[2 * i],
                    oy - unit * pos[2 * i + 1]);
      path += step;
      lifted = false;
    }
    std::printf("<path d=\"%s\" fill=\"none\" stroke=\"black\"/>\n", path.c_str());
  }
  std::printf("</svg>\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string table;
  bool wide = false;
  int opt;
  while ((opt = getopt(argc, argv, "t:wga")) != -1) {
    if (opt == 't') table = optarg;
    else if (opt == 'w') wide = true;
    else if (opt == 'g') return draw_tolerance_font();
    else if (opt == 'a') return draw_ascii_strokes();
    else return 2;
  }
  if (optind != argc - 1) {
    std::fprintf(stderr, "usage: strk_svg [-t TABLE] [-w] TEXT > out.svg\n");
    return 2;
  }
  if (table.empty()) {
    char tmpl[] = "/tmp/strk_svg-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0 || write(fd, vgk_stroktab, vgk_stroktab_size) != static_cast<ssize_t>(vgk_stroktab_size)) {
      std::perror("strk_svg");
      return 1;
    }
    close(fd);
    table = tmpl;
  }
  if (newgetstrks(1, table.c_str(), 0, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "strk_svg: cannot open %s\n", table.c_str());
    return 1;
  }
  std::vector<uint8_t> s = to_sjis(argv[optind]);
  std::vector<uint16_t> codes;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = s[i];
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead && i + 1 < s.size()) {
      codes.push_back(sjis_to_ccs_table.code[b << 8 | s[i + 1]]);
      ++i;
    } else {
      codes.push_back(wide ? single_byte_ccs(b) : b);
    }
  }
  const int cell = 128, pad = 8;
  int width = static_cast<int>(codes.size()) * cell + 2 * pad;
  std::printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
              width, cell + 2 * pad, width, cell + 2 * pad);
  std::printf("<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
  for (size_t k = 0; k < codes.size(); ++k) {
    int ox = pad + static_cast<int>(k) * cell;
    std::printf("<rect x=\"%d\" y=\"%d\" width=\"127\" height=\"127\" fill=\"none\" stroke=\"#ddd\"/>\n", ox, pad);
    int32_t n = 0;
    CHAR_CMD* cmds = nullptr;
    newgetstrks(0, nullptr, codes[k], &n, &cmds);
    std::string path;
    for (int32_t i = 0; i < n; ++i) {
      char seg[64];
      std::snprintf(seg, sizeof seg, "%c%d %d ", cmds[i].draw ? 'L' : 'M', ox + cmds[i].x, pad + 127 - cmds[i].y);
      path += seg;
    }
    std::printf("<path d=\"%s\" fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" stroke-linecap=\"round\"/>\n",
                path.c_str());
  }
  std::printf("</svg>\n");
  return 0;
}
