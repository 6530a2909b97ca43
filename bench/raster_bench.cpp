// bench_raster: the raster load of a drawing carrying an A0 scan at 300 dpi
// (9,933 x 14,043 bilevel pixels, a frame, a grid every 97 pixels and a
// diagonal, as mkdrawing --raster writes it), and the Group 4 strip coder.
//
//   bench_raster [--rounds N] [--width W --height H]
//
// The drawing is written by mkdrawing (beside this program) into a fresh
// VG_HOME under $TMPDIR, once as a scanner file and once as a TIFF, and the
// local store server is registered. Each round opens the drawing through
// the kernel's drafting-file access in a child process of its own (the load
// copies the raster record into a work file, reads the image, turns it a
// quarter turn and codes its strips) and closes it; wall time and peak
// resident size (getrusage through wait4) are kept and their medians shown,
// with the peak compared with the image's bitmap size. Then the coder's rows
// per second, writing and reading strips of 131,072 bytes. Last, colour
// JPEGs of 1,500 x 1,000 to 6,000 x 4,000 pixels (a smooth picture with
// noise) through the JPEG reader, whose colour reduction is the exact mode:
// time and peak memory per size, to show them linear in the pixels.
#include "qdimport.h"
#include "raster.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <jpeglib.h>
#include <vector>

#include "bench_util.h"

namespace {

using vgbench::bin_dir;
using vgbench::now;
using vgbench::run;
using vgbench::temp_dir;

struct Run {
  double seconds = 0, peak_mb = 0;
  int status = -1;
};

// One load in a child process: 0 when the drawing opened.
Run load(const std::string& path) {
  Run r;
  const double t0 = now();
  const pid_t pid = fork();
  if (pid == 0) {
    int32_t mno = 0, count = 0;
    drawinginfo info{};
    const int ok = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) == 1;
    (void)QDIMPORT_CloseDraftFile(mno);
    _exit(ok ? 0 : 1);
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  r.seconds = now() - t0;
  r.peak_mb = double(ru.ru_maxrss) / 1024.0;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The image mkdrawing draws, for the coder measurement.
std::vector<uint8_t> image(int32_t w, int32_t h) {
  const size_t rb = size_t(w + 7) / 8;
  std::vector<uint8_t> b(rb * size_t(h), 0);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < w; ++c)
      if (r < 2 || c < 2 || r >= h - 2 || c >= w - 2 || r % 97 == 0 || c % 97 == 0 || int64_t(c) * h / w == r)
        b[size_t(r) * rb + size_t(c) / 8] |= uint8_t(0x80 >> (c & 7));
  return b;
}

void coder(int32_t w, int32_t h) {
  const std::vector<uint8_t> img = image(w, h);
  const int32_t rb = (w + 7) / 8, per = std::max(1, 131072 / rb);
  std::vector<uint8_t> code(size_t(per) * rb * 8 + 4096), back(size_t(per) * rb);
  std::vector<std::pair<size_t, int32_t>> strips;  // offset, length
  std::vector<uint8_t> all;
  double t0 = now();
  for (int32_t r = 0; r < h; r += per) {
    const int32_t rows = std::min(per, h - r);
    int32_t n = 0;
    if (writeG4(w, img.data() + size_t(r) * rb, rows * rb, code.data(), int32_t(code.size()), &n) != 1) {
      std::fprintf(stderr, "bench_raster: writeG4 failed\n");
      return;
    }
    strips.push_back({all.size(), n});
    all.insert(all.end(), code.begin(), code.begin() + n);
  }
  const double tw = now() - t0;
  t0 = now();
  for (const auto& s : strips) {
    int32_t n = 0;
    if (readG4(w, all.data() + s.first, s.second, back.data(), int32_t(back.size()), &n) != 1) {
      std::fprintf(stderr, "bench_raster: readG4 failed\n");
      return;
    }
  }
  const double tr = now() - t0;
  std::printf("coder, %d x %d: %.0f rows/s written, %.0f rows/s read; %zu strips, %.1f MB of code for %.1f MB\n", w,
              h, h / tw, h / tr, strips.size(), all.size() / 1e6, img.size() / 1e6);
}

// A colour JPEG of w x h: smooth gradients with a little noise.
bool write_jpeg(const std::string& path, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  uint32_t seed = 1;
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int n = int((seed >> 16) & 15) - 8;
      row[size_t(x) * 3] = uint8_t(std::clamp(x * 255 / w + n, 0, 255));
      row[size_t(x) * 3 + 1] = uint8_t(std::clamp(y * 255 / h + n, 0, 255));
      row[size_t(x) * 3 + 2] = uint8_t(std::clamp((x + y) * 255 / (w + h) - n, 0, 255));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return true;
}

// One read of the JPEG in a child process: 0 when it opened with a palette.
Run read_jpeg(const std::string& path) {
  Run r;
  const double t0 = now();
  const pid_t pid = fork();
  if (pid == 0) {
    RASTER_METHOD_PACKET mp{};
    RASTER_HEADER h{};
    const int ok = ras_load_jpeg_methods(path.c_str(), &mp) == 0 && mp.open_file(path.c_str(), 1, &h) == 0 &&
                   std::strcmp(h.photometrics, "RGB") == 0;
    if (ok) (void)mp.close_file(&h);
    _exit(ok ? 0 : 1);
  }
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  r.seconds = now() - t0;
  r.peak_mb = double(ru.ru_maxrss) / 1024.0;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

void jpegs(const std::string& dir, int rounds) {
  std::printf("colour JPEG read with exact reduction to 256 colours, %d rounds, medians:\n", rounds);
  std::printf("  %-12s %8s %10s %14s\n", "size", "seconds", "peak MB", "ns per pixel");
  for (const auto& [w, h] : {std::pair{1500, 1000}, std::pair{3000, 2000}, std::pair{6000, 4000}}) {
    const std::string path = dir + "/c" + std::to_string(w) + ".jpg";
    if (!write_jpeg(path, w, h)) return;
    std::vector<double> secs, mb;
    for (int k = 0; k < rounds; ++k) {
      const Run r = read_jpeg(path);
      if (r.status != 0) {
        std::fprintf(stderr, "bench_raster: the JPEG read failed\n");
        return;
      }
      secs.push_back(r.seconds);
      mb.push_back(r.peak_mb);
    }
    std::printf("  %5d x %-4d %8.3f %10.1f %14.1f\n", w, h, median(secs), median(mb),
                median(secs) * 1e9 / (double(w) * h));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int32_t w = 9933, h = 14043;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--width" && i + 1 < argc) w = std::max(1, std::atoi(argv[++i]));
    else if (a == "--height" && i + 1 < argc) h = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: bench_raster [--rounds N] [--width W --height H]\n");
      return 2;
    }
  }
  const std::string bin = bin_dir();
  const std::string dir = temp_dir("bench_raster");
  if (dir.empty()) return 1;
  setenv("VG_HOME", (dir + "/home").c_str(), 1);
  if (run("'" + bin + "/vghost' register '" + bin + "/libPkLIO.so' >/dev/null") != 0) {
    std::fprintf(stderr, "bench_raster: cannot register the local store server\n");
    return 1;
  }
  const double bitmap_mb = double((h + 7) / 8) * w / (1024.0 * 1024.0);
  std::printf("raster load of a %d x %d bilevel scan (bitmap %.1f MB), %d rounds, medians:\n", w, h, bitmap_mb,
              rounds);
  const std::string plain = dir + "/PLAIN.VGD";
  if (run("'" + bin + "/mkdrawing' '" + plain + "'") != 0) return 1;
  std::vector<double> base_mb;
  for (int k = 0; k < rounds; ++k) base_mb.push_back(load(plain).peak_mb);
  std::printf("  %-8s %8s %10s %14s\n", "record", "seconds", "peak MB", "peak - plain");
  for (const char* kind : {"scanner", "tiff"}) {
    const std::string path = dir + "/" + kind + ".VGD";
    if (run("'" + bin + "/mkdrawing' --raster " + kind + " --raster-size " + std::to_string(w) + " " +
            std::to_string(h) + " '" + path + "'") != 0) {
      std::fprintf(stderr, "bench_raster: mkdrawing failed\n");
      return 1;
    }
    std::vector<double> secs, mb;
    for (int k = 0; k < rounds; ++k) {
      const Run r = load(path);
      if (r.status != 0) {
        std::fprintf(stderr, "bench_raster: the load of %s failed\n", path.c_str());
        return 1;
      }
      secs.push_back(r.seconds);
      mb.push_back(r.peak_mb);
    }
    std::printf("  %-8s %8.3f %10.1f %14.1f\n", kind, median(secs), median(mb), median(mb) - median(base_mb));
  }
  coder(w, h);
  jpegs(dir, rounds);
  run("rm -rf '" + dir + "'");
  return 0;
}
