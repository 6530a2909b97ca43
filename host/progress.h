// The import's progress on a terminal: one line on standard error,
// rewritten in place, that shows the progress text and fraction the
// importer gives and, once the import has taken more than a second, the
// views and records (segments and polylines) handed over so far and the
// time taken; then, while the outputs are written, which output and the
// share of the records written to it. The line is cleared when the display
// stops, and by the signal handlers (output.h) when a signal ends the run.
//
// An import that waits for another import (the import mutex held by
// another process) is said at once, on a terminal or not, with a line of
// its own, and the progress line shows the wait while it lasts.
//
// The display runs in a thread of its own, with a small stack; where no
// thread can be started (memory, or the threads a user may run, used up),
// the import runs without the display, which is only a help.
//
// While the line is shown and standard output is a terminal too, what the
// process writes to stdout meanwhile (the kernel's trace lines, such as
// "the import mutex cannot be taken") goes through the line: it is cleared
// first, so that such a line starts on a fresh row, and drawn again below
// it at the next tick.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include <pthread.h>
#include <sys/types.h>

#include "hostmodel.h"

namespace vghost {

// Another import that the import waits for, as the importer module says it.
struct ImportWait {
  std::string holder;     // "<object file> is held by process P of user U"
  int32_t at_most_ms = 0;  // the longest the wait lasts
};
// True, with the wait, while the import waits for another import. Asked
// from the display's thread while the import runs.
using WaitQuery = std::function<bool(ImportWait*)>;

class ProgressLine {
 public:
  // Starts watching the import of `rec`: the progress line on file
  // descriptor `fd` when `show`, and the waits `wait` reports (when given)
  // whether `show` or not.
  ProgressLine(const Recorder* rec, int fd, bool show = true, WaitQuery wait = {});
  ~ProgressLine();  // stop()
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  // Stops the display and clears its line.
  void stop();
  // From now on the line shows the writing of `what` (for example "the dump
  // d.txt"): `done` of `total` records written.
  void writing(const std::string& what, const std::atomic<uint64_t>* done, uint64_t total);

  // The line for what has arrived after `elapsed` ("" when nothing is shown yet).
  static std::string line_of(const Recorder::Progress& p, std::chrono::milliseconds elapsed);
  // The line while an output is written ("Writing the dump d.txt 45%").
  static std::string writing_line_of(const std::string& what, uint64_t done, uint64_t total);
  // The line while the import has waited `waited` for another import.
  static std::string waiting_line_of(const ImportWait& w, std::chrono::milliseconds waited);
  // The line said once when a wait starts.
  static std::string wait_notice(const ImportWait& w);
  // The line cut to stay inside one row of `columns` (counting bytes, which
  // a character never has fewer of than columns), never inside a UTF-8
  // character; as it is for columns 0 (unknown).
  static std::string fitted(std::string line, size_t columns);

 private:
  void run();
  // Writes `line` (made printable for what fd_ is) and a newline, the
  // progress line cleared first (it is drawn again at the next tick).
  void say(const std::string& line);
  // Standard output while the line is shown: what is written to it is
  // written after the line is cleared (a cookie stream's write).
  static ssize_t through_line(void* self, const char* text, size_t size);
  void restore_stdout();
  const Recorder* rec_;
  int fd_;
  bool show_;
  WaitQuery wait_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // The terminal's state, under term_: whether the line is on it, and
  // whether standard output left a row unfinished (the line waits for its
  // end).
  std::mutex term_;
  bool shown_ = false;
  bool row_taken_ = false;
  std::FILE* stdout_ = nullptr;  // the process's standard output while it is replaced
  std::string writing_;  // what is written ("" while importing)
  const std::atomic<uint64_t>* written_ = nullptr;
  uint64_t total_ = 0;
  pthread_t thread_{};
  bool running_ = false;  // the thread was started (and not yet joined)
};

}  // namespace vghost
