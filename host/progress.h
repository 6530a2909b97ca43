// The import's progress on a terminal: one line on standard error,
// rewritten in place, that shows the progress text and fraction the
// importer gives and, once the import has taken more than a second, the
// views and records (segments and polylines) handed over so far and the
// time taken. The line is cleared when the display stops.
#pragma once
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

  // The line for what has arrived after `elapsed` ("" when nothing is shown yet).
  static std::string line_of(const Recorder::Progress& p, std::chrono::milliseconds elapsed);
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
  std::thread thread_;
};

}  // namespace vghost
