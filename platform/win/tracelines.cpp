// The diagnostic lines of the kernel and the stand-ins, printed at once or
// held for a tool (tracelines.h).
//
// State: whether lines are held, the held lines (fixed storage, each with
// its stream) and the count of those beyond it, all under g_lock.
#include "tracelines.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct HeldLine {
  int32_t stream;
  char text[kVgwHeldLineBytes];
};

std::mutex g_lock;
bool g_holding = false;
HeldLine g_lines[kVgwHeldLines];
int32_t g_count = 0;       // lines kept in g_lines
int64_t g_beyond = 0;      // lines that came when g_lines was full
int32_t g_beyond_stream = VGW_TRACE_STDOUT;  // the stream of the first of them
bool g_exit_release = false;  // the release at exit() is registered

std::FILE* file_of(int32_t stream) { return stream == VGW_TRACE_STDERR ? stderr : stdout; }

// Writes `n` bytes to `fd` whole (a write cut short or interrupted goes on).
void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    p += put;
    n -= size_t(put);
  }
}

void write_line(int32_t stream, const char* text) {
  const int fd = fileno(file_of(stream));
  write_all(fd, text, std::strlen(text));
  write_all(fd, "\n", 1);
}

void release_at_exit() { vgw_release_trace_lines(); }

}  // namespace

void vgw_trace_line(int32_t stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  {
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_holding) {
      if (g_count == kVgwHeldLines) {
        if (g_beyond++ == 0) g_beyond_stream = stream;
      } else {
        HeldLine& line = g_lines[g_count++];
        line.stream = stream;
        const int n = std::vsnprintf(line.text, sizeof line.text, format ? format : "", ap);
        if (n < 0) line.text[0] = '\0';
        if (n >= int(sizeof line.text)) std::memcpy(line.text + sizeof line.text - 4, "...", 4);
      }
      va_end(ap);
      return;
    }
  }
  std::FILE* f = file_of(stream);
  std::vfprintf(f, format ? format : "", ap);
  std::fputc('\n', f);
  std::fflush(f);
  va_end(ap);
}

void vgw_hold_trace_lines(void) {
  const std::lock_guard<std::mutex> lock(g_lock);
  g_holding = true;
  if (!g_exit_release) g_exit_release = std::atexit(release_at_exit) == 0;
}

void vgw_release_trace_lines(void) {
  const std::lock_guard<std::mutex> lock(g_lock);
  g_holding = false;
  if (g_count == 0 && g_beyond == 0) return;
  // What the streams hold goes first: the held lines come after it.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int32_t i = 0; i < g_count; ++i) write_line(g_lines[i].stream, g_lines[i].text);
  if (g_beyond > 0) {
    char more[64];
    std::snprintf(more, sizeof more, "%lld more line%s", static_cast<long long>(g_beyond), g_beyond == 1 ? "" : "s");
    write_line(g_beyond_stream, more);
  }
  g_count = 0;
  g_beyond = 0;
}
