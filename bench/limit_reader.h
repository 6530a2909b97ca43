// The limit reader the import benchmarks pair against: the least an import
// of a drawing file has to do (read it, turn every word into host order, sum
// the coordinates of each line and arc).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace vgbench {

inline uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

// The limit reader: the file read whole with read(2) into fresh anonymous
// memory (plain pages, as the kernel's areas have: on the virtual machines
// this runs on, the first touch of a huge page costs far more and varies by
// whole seconds), every 32-bit word turned into host order, and the coordinate
// doubles of each line (type 2) and circle or arc (type 3) summed. NaN when
// the file cannot be read.
inline double limit_read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 24) return NAN;
  const size_t words = size_t(st.st_size) / 4;
  void* mem = mmap(nullptr, words * 4, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return NAN;
  uint32_t* const buf = static_cast<uint32_t*>(mem);
  size_t got = 0;
  while (got < words * 4) {
    const ssize_t r = read(fd, reinterpret_cast<char*>(buf) + got, words * 4 - got);
    if (r <= 0) break;
    got += size_t(r);
  }
  close(fd);
  if (got != words * 4) return NAN;
  struct Unmap {
    void* p;
    size_t n;
    ~Unmap() { munmap(p, n); }
  } unmap{mem, words * 4};
  struct {
    uint32_t* p;
    uint32_t& operator[](size_t k) const { return p[k]; }
    uint32_t* get() const { return p; }
  } w{buf};
  const bool little = (reinterpret_cast<const uint8_t*>(w.get())[0] & 0x80) != 0;
  if (!little)
    for (size_t k = 0; k < words; ++k) w[k] = swap32(w[k]);
  // Preamble: total length, header-record bytes, header words + 1, data words + 1.
  const size_t hdr = (20 + size_t(w[1]) + 4) / 4;
  const size_t hwords = size_t(w[2]) - 1, dwords = size_t(w[3]) - 1;
  if (hdr + hwords + dwords > words) return NAN;
  const uint32_t* h = w.get() + hdr;
  const uint32_t* d = h + hwords;
  auto dbl = [&](size_t k) {  // the double in data words k, k + 1 (0-based)
    const uint64_t bits = little ? (uint64_t(d[k + 1]) << 32) | d[k] : (uint64_t(d[k]) << 32) | d[k + 1];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  };
  double sum = 0;
  for (size_t e = 0; e + 12 <= hwords; e += 12) {
    const uint32_t type = little ? h[e] >> 16 : h[e] & 0xFFFFu;
    const size_t a = h[e + 7];  // main block: length, owner, payload
    if ((type != 2 && type != 3) || a == 0 || a > dwords) continue;
    const size_t len = d[a - 1];
    if (len < 2 || a - 1 + len > dwords) continue;
    for (size_t k = a + 1; k + 1 < a - 1 + len; k += 2) sum += dbl(k);
  }
  return sum;
}

// The fuller limit for drawings whose output outgrows the file (notes: a
// character of a few bytes becomes tens of segments): the limit reader, then
// `segments` straight pieces of four doubles each written into fresh memory,
// the least any import must hand over. The pieces are derived from the sum
// so that the writes cannot be left out.
inline double limit_read_and_write(const std::string& path, size_t segments) {
  const double sum = limit_read(path);
  if (std::isnan(sum) || segments == 0) return sum;
  const size_t bytes = segments * 4 * sizeof(double);
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return NAN;
  double* const out = static_cast<double*>(mem);
  const double step = 1.0 + sum * 1e-12;
  double x = 0;
  for (size_t k = 0; k < segments; ++k, x += step) {
    out[4 * k] = x, out[4 * k + 1] = x * 0.5, out[4 * k + 2] = x + 1.0, out[4 * k + 3] = x * 0.5 + 1.0;
  }
  const double check = out[4 * (segments / 2) + 2] + out[4 * segments - 1];
  munmap(mem, bytes);
  return check;
}

}  // namespace vgbench
