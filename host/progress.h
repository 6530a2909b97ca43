// The import's progress on a terminal: one line on standard error,
// rewritten in place, that shows the progress text and fraction the
// importer gives and, once the import has taken more than a second, the
// views and records (segments and polylines) handed over so far and the
// time taken; then, while the outputs are written, which output and the
// share of the records written to it. The line is cleared when the display
// stops, and by the signal handlers (output.h) when a signal ends the run.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "hostmodel.h"

namespace vghost {

class ProgressLine {
 public:
  // Starts showing the progress of `rec` on file descriptor `fd`.
  ProgressLine(const Recorder* rec, int fd);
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
  // The line cut to stay inside one row of `columns` (counting bytes, which
  // a character never has fewer of than columns), never inside a UTF-8
  // character; as it is for columns 0 (unknown).
  static std::string fitted(std::string line, size_t columns);

 private:
  void run();
  const Recorder* rec_;
  int fd_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool shown_ = false;
  std::string writing_;  // what is written ("" while importing)
  const std::atomic<uint64_t>* written_ = nullptr;
  uint64_t total_ = 0;
  std::thread thread_;
};

}  // namespace vghost
