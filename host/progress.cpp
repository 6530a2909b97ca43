// The progress line of an import on a terminal (see progress.h).
#include "progress.h"

#include "output.h"
#include "printable.h"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <new>

namespace vghost {

namespace {

constexpr std::chrono::milliseconds kTick{100};
constexpr std::chrono::milliseconds kLong{1000};
// The display's stack: it formats one line at a time, and the default (the
// stack limit, often 8 MiB) would take that much of an address-space limit.
constexpr size_t kStackBytes = size_t(256) << 10;

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

ProgressLine::ProgressLine(const Recorder* rec, int fd, bool show, WaitQuery wait)
    : rec_(rec), fd_(fd), show_(show), wait_(std::move(wait)), start_(std::chrono::steady_clock::now()) {
  // The display's thread takes no signals: they reach the main thread, whose
  // handlers remove the outputs' temporaries.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  // The line is only a display: memory that runs out while it is made ends
  // the display, never the run (an exception may not leave the thread). A
  // thread that cannot be started (no memory for its stack, or no thread to
  // be had) leaves the run without the display. The signals come back
  // either way.
  struct MaskBack {
    const sigset_t& old;
    ~MaskBack() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  } back{old};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  (void)pthread_attr_setstacksize(&attr, kStackBytes);
  running_ = pthread_create(
                 &thread_, &attr,
                 [](void* self) -> void* {
                   try {
                     static_cast<ProgressLine*>(self)->run();
                   } catch (const std::bad_alloc&) {
                   }
                   return nullptr;
                 },
                 this) == 0;
  pthread_attr_destroy(&attr);
  if (!running_) return;
  // Standard output on a terminal too: replaced, while the line is shown,
  // by a stream that clears the line before it writes (glibc's standard
  // streams may be assigned). Without one (no memory), output goes as it did.
  if (show_ && isatty(STDOUT_FILENO) == 1) {
    std::fflush(stdout);
    if (std::FILE* through = fopencookie(this, "w", cookie_io_functions_t{nullptr, through_line, nullptr, nullptr})) {
      std::setvbuf(through, nullptr, _IOLBF, BUFSIZ);
      stdout_ = stdout;
      stdout = through;
    }
  }
}

ProgressLine::~ProgressLine() { stop(); }

void ProgressLine::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (running_) pthread_join(thread_, nullptr);
  running_ = false;
  restore_stdout();
  if (shown_ && !interrupted()) write_all(fd_, "\r\033[K");
  progress_line_on(-1);
}

ssize_t ProgressLine::through_line(void* cookie, const char* text, size_t size) {
  auto* self = static_cast<ProgressLine*>(cookie);
  std::lock_guard<std::mutex> lock(self->term_);
  if (self->shown_ && !interrupted()) write_all(self->fd_, "\r\033[K");
  self->shown_ = false;
  const int out = fileno(self->stdout_);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(out, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  if (done > 0) self->row_taken_ = text[done - 1] != '\n';
  return done > 0 || size == 0 ? ssize_t(done) : -1;
}

void ProgressLine::restore_stdout() {
  if (!stdout_) return;
  std::FILE* through = stdout;
  std::fflush(through);
  stdout = stdout_;
  stdout_ = nullptr;
  std::fclose(through);
}

void ProgressLine::writing(const std::string& what, const std::atomic<uint64_t>* done, uint64_t total) {
  std::lock_guard<std::mutex> lock(mutex_);
  writing_ = what;
  written_ = done;
  total_ = total;
}

std::string ProgressLine::writing_line_of(const std::string& what, uint64_t done, uint64_t total) {
  std::string line = printable("Writing " + what, true);
  if (total > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %.0f%%", 100.0 * double(std::min(done, total)) / double(total));
    line += buf;
  }
  return line;
}

namespace {

std::string seconds(std::chrono::milliseconds t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f s", double(t.count()) / 1000.0);
  return buf;
}

}  // namespace

std::string ProgressLine::waiting_line_of(const ImportWait& w, std::chrono::milliseconds waited) {
  // Who, without the object file the notice names.
  const std::string held = " is held by ";
  const size_t at = w.holder.find(held);
  const std::string who = at == std::string::npos ? w.holder : w.holder.substr(at + held.size());
  return printable("Waiting for another import: " + who + " - " + seconds(waited) + " of at most " +
                       seconds(std::chrono::milliseconds(w.at_most_ms)),
                   true);
}

std::string ProgressLine::wait_notice(const ImportWait& w) {
  return "vghost: waiting for another import: " + w.holder + "; the import waits at most " +
         seconds(std::chrono::milliseconds(w.at_most_ms)) + " for it";
}

void ProgressLine::say(const std::string& line) {
  const std::string text = printable(line, isatty(fd_) == 1) + "\n";
  std::lock_guard<std::mutex> lock(term_);
  write_all(fd_, (shown_ ? "\r\033[K" : row_taken_ ? "\n" : "") + text);
  shown_ = row_taken_ = false;
}

std::string ProgressLine::line_of(const Recorder::Progress& p, std::chrono::milliseconds elapsed) {
  if (!p.has_text && !p.has_fraction && elapsed < kLong) return "";
  std::string text = printable(p.has_text ? p.text : "Importing", true);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  char buf[160];
  std::string line = text;
  if (p.has_fraction) {
    const float f = p.fraction < 0.0f ? 0.0f : p.fraction > 1.0f ? 1.0f : p.fraction;
    std::snprintf(buf, sizeof buf, " %.0f%%", double(f) * 100.0);
    line += buf;
  }
  if (elapsed >= kLong) {
    std::snprintf(buf, sizeof buf, " - %" PRIu64 " view%s, %" PRIu64 " record%s handed over, %.0f s", p.views,
                  p.views == 1 ? "" : "s", p.records, p.records == 1 ? "" : "s", double(elapsed.count()) / 1000.0);
    line += buf;
  }
  return line;
}

std::string ProgressLine::fitted(std::string line, size_t columns) {
  // One column short of the row, or "\r" no longer returns to its start.
  if (columns < 2 || line.size() < columns) return line;
  size_t n = columns - 1;
  while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;  // back to a character's start
  line.resize(n);
  return line;
}

void ProgressLine::run() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  std::string last;
  bool waiting = false;
  std::chrono::steady_clock::time_point wait_start;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
    const auto now = std::chrono::steady_clock::now();
    ImportWait w;
    const bool waits = wait_ && writing_.empty() && wait_(&w);
    if (waits && !waiting && !interrupted()) {  // said once, as the wait starts
      wait_start = now;
      say(wait_notice(w));
      last.clear();
    }
    waiting = waits;
    if (!show_) continue;
    struct winsize ws {};
    const std::string text = !writing_.empty()
                                 ? writing_line_of(writing_, written_ ? written_->load() : 0, total_)
                             : waiting ? waiting_line_of(w, duration_cast<milliseconds>(now - wait_start))
                                       : line_of(rec_->progress(), duration_cast<milliseconds>(now - start_));
    const std::string line = fitted(text, ioctl(fd_, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0);
    std::lock_guard<std::mutex> term(term_);
    // (Drawn again once standard output has cleared it, never inside a row
    // it left unfinished.)
    if (line.empty() || (line == last && shown_) || row_taken_ || interrupted()) continue;
    if (!shown_) progress_line_on(fd_);
    write_all(fd_, "\r" + line + "\033[K");
    shown_ = true;
    last = line;
  }
}

}  // namespace vghost
