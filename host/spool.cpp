// Records kept in an unlinked temporary file (see spool.h).
#include "spool.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vghost {

namespace {

// Appends segment and polyline records from different lists to one temporary file through a 64 KiB
// write buffer, and reads one list's records back in the order they were added. A list holds no
// records itself, only runs: offset and length pairs into the stream formed by the file followed
// by the buffer. The first add opens the file, and a write error is kept in error_, so later adds
// fail at once. The Reader can run while records are still buffered, since it takes bytes past
// written_ from memory.
constexpr size_t kBuffer = size_t(1) << 16;
// A kind byte, three floats and a 32-bit line type, packed without padding: 17 bytes. A segment
// record is therefore 33 bytes, and a polyline record of n points 25 + 16n.
constexpr size_t kHeader = 1 + 3 * sizeof(float) + sizeof(int32_t);

// An unlinked file for reading and writing in `dir`; -1 (errno set) when
// none can be made there.
int unlinked_file(const std::string& dir) {
#ifdef O_TMPFILE
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // These three errors are taken to mean that the flag is not supported here, so a named file is
  // tried instead. Another error, such as a missing folder or denied access, ends the attempt for
  // this folder.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  std::string name = dir + "/.vghost-records.XXXXXX";
  // Signals blocked while the file has a name: none is left behind.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  int fd2 = mkostemp(name.data(), O_CLOEXEC);
  // The errno of mkostemp is saved because unlink and sigprocmask may change it before the caller
  // reads it.
  const int e = errno;
  if (fd2 >= 0) unlink(name.c_str());
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return fd2;
}

// Fields are copied byte by byte because the offsets after the kind byte are not aligned for a
// float. Reader::next reads the same offsets, so both must change together.
void header(char* h, bool polyline, float r, float g, float b, int32_t line_type) {
  h[0] = polyline ? 1 : 0;
  std::memcpy(h + 1, &r, 4);
  std::memcpy(h + 5, &g, 4);
  std::memcpy(h + 9, &b, 4);
  std::memcpy(h + 13, &line_type, 4);
}

// Room for one more run, so that adding it cannot fail; false (errno ENOMEM) when none.
bool room_for_a_run(SpoolRuns* runs) {
  if (runs->size() < runs->capacity()) return true;
  try {
    // Capacity goes 4, 8, 16 and so on; reserving just one more each time could copy the whole
    // list at every new run.
    runs->reserve(std::max<size_t>(4, 2 * runs->size()));
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  return true;
}

}  // namespace

RecordSpool::RecordSpool(std::string folder) : folder_(std::move(folder)) {}

RecordSpool::~RecordSpool() {
  if (fd_ >= 0) close(fd_);
}

// Tries the given folder, then TMPDIR, then /tmp, and does nothing once a file is open. When every
// folder fails, the error kept is that of the first one tried, and place_ names that same folder,
// so the two belong together.
bool RecordSpool::open() {
  if (fd_ >= 0) return true;
  std::vector<std::string> dirs;
  if (!folder_.empty()) dirs.push_back(folder_);
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) dirs.push_back(tmp);
  dirs.push_back("/tmp");
  int first = 0;
  for (const std::string& d : dirs) {
    fd_ = unlinked_file(d);
    if (fd_ >= 0) {
      place_ = d;
      break;
    }
    if (!first) first = errno;
  }
  if (fd_ < 0) {
    error_ = first ? first : EIO;
    place_ = dirs.front();
    return false;
  }
  try {
    wbuf_.reserve(kBuffer);
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    return false;
  }
  return true;
}

// A write may take only part of the buffer, so it loops until everything is out or an error comes.
// written_ grows by exactly the bytes that leave wbuf_, so a record's offset in the stream stays
// the same whether it is in the file or still in memory.
bool RecordSpool::flush() {
  if (error_) return false;
  size_t done = 0;
  while (done < wbuf_.size()) {
    const ssize_t n = ::write(fd_, wbuf_.data() + done, wbuf_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is recorded as a full disk.
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
    written_ += static_cast<uint64_t>(n);
  }
  // What was written leaves the buffer; what was not stays for reading.
  wbuf_.erase(wbuf_.begin(), wbuf_.begin() + static_cast<std::ptrdiff_t>(done));
  return error_ == 0;
}

// Every piece put is at most a few KiB (a record's head, or a polyline's
// points in steps of 256 pairs): the buffer holds it whole.
bool RecordSpool::put(const void* data, size_t n) {
  // With 65,520 bytes waiting, a 33-byte segment would make 65,553, over the 65,536 limit, so the
  // buffer is flushed first.
  if (wbuf_.size() + n > kBuffer && !flush()) return false;
  const char* p = static_cast<const char*>(data);
  wbuf_.insert(wbuf_.end(), p, p + n);
  return true;
}

// Extends the last run when the new record begins where that run ends, else starts another. Two
// segments in a row from offset 0 give one run {0, 66}; if another list's segment lies between
// them, the runs are {0, 33} and {66, 33}.
void RecordSpool::add_run(SpoolRuns* runs, uint64_t start) const {
  const uint64_t end = written_ + wbuf_.size();
  if (!runs->empty() && runs->back().offset + runs->back().length == start)
    runs->back().length += end - start;
  else
    runs->push_back(SpoolRun{start, end - start});
}

bool RecordSpool::add_segment(SpoolRuns* runs, float r, float g, float b, int32_t line_type, float x1, float y1,
                              float x2, float y2) {
  if (error_ || !open()) {
    errno = error_;
    return false;
  }
  char rec[kHeader + 4 * sizeof(float)];
  header(rec, false, r, g, b, line_type);
  const float ends[4] = {x1, y1, x2, y2};
  std::memcpy(rec + kHeader, ends, sizeof ends);
  // The start is taken before put, which may flush; the sum of written and buffered bytes is the
  // same before and after.
  const uint64_t start = written_ + wbuf_.size();
  if (!room_for_a_run(runs)) return false;
  if (!put(rec, sizeof rec)) {
    errno = error_;
    return false;
  }
  add_run(runs, start);
  return true;
}

bool RecordSpool::add_polyline(SpoolRuns* runs, float r, float g, float b, int32_t line_type, const double* xyz,
                               size_t count) {
  if (error_ || !open()) {
    errno = error_;
    return false;
  }
  char head[kHeader + sizeof(uint64_t)];
  header(head, true, r, g, b, line_type);
  // The count is stored as 64 bits ahead of the points, so the reader knows how much to fetch.
  const uint64_t n = count;
  std::memcpy(head + kHeader, &n, sizeof n);
  const uint64_t start = written_ + wbuf_.size();
  if (!room_for_a_run(runs)) return false;
  bool ok = put(head, sizeof head);
  double xy[512];
  for (size_t i = 0; ok && i < count;) {
    // Points go out at most 256 at a time, keeping only x and y of each triple: 600 points make
    // steps of 256, 256 and 88.
    const size_t k = std::min(count - i, sizeof xy / sizeof xy[0] / 2);
    for (size_t j = 0; j < k; ++j) {
      xy[2 * j] = xyz[3 * (i + j)];
      xy[2 * j + 1] = xyz[3 * (i + j) + 1];
    }
    ok = put(xy, 2 * k * sizeof(double));
    i += k;
  }
  if (!ok) {
    errno = error_;
    return false;
  }
  add_run(runs, start);
  return true;
}

// ---- Reading back -----------------------------------------------------------------

RecordSpool::Reader::Reader(const RecordSpool& spool, const SpoolRuns& runs) : spool_(spool), runs_(runs) {}

// Fills dst with exactly n bytes, crossing block and run borders as needed, or fails with error_
// set. at_ counts the bytes of the current run already loaded into buf_, not those handed out, so
// a run is used up only when buf_ is drained as well.
bool RecordSpool::Reader::read(void* dst, size_t n) {
  char* out = static_cast<char*>(dst);
  while (n > 0) {
    if (buf_at_ == buf_end_) {
      while (run_ < runs_.size() && at_ == runs_[run_].length) {
        ++run_;
        at_ = 0;
      }
      if (run_ == runs_.size()) {
        error_ = EIO;  // a record cut short: the list's runs end inside it
        return false;
      }
      if (buf_.empty()) buf_.resize(kBuffer);
      const uint64_t pos = runs_[run_].offset + at_;
      size_t want = static_cast<size_t>(std::min<uint64_t>(kBuffer, runs_[run_].length - at_));
      ssize_t got;
      if (pos >= spool_.written_) {  // still in the write buffer
        const uint64_t in_buffer = pos - spool_.written_;
        got = in_buffer < spool_.wbuf_.size()
                  ? static_cast<ssize_t>(std::min<uint64_t>(want, spool_.wbuf_.size() - in_buffer))
                  : 0;
        if (got > 0) std::memcpy(buf_.data(), spool_.wbuf_.data() + in_buffer, static_cast<size_t>(got));
      } else {
        // Stops the read at the end of what is in the file; the rest of a run that continues in
        // the write buffer is fetched on the next pass.
        want = static_cast<size_t>(std::min<uint64_t>(want, spool_.written_ - pos));
        do {
          got = ::pread(spool_.fd_, buf_.data(), want, static_cast<off_t>(pos));
        } while (got < 0 && errno == EINTR);
      }
      if (got <= 0) {
        error_ = got < 0 ? errno : EIO;
        return false;
      }
      at_ += static_cast<uint64_t>(got);
      buf_at_ = 0;
      buf_end_ = static_cast<size_t>(got);
    }
    const size_t k = std::min(n, buf_end_ - buf_at_);
    std::memcpy(out, buf_.data() + buf_at_, k);
    buf_at_ += k;
    out += k;
    n -= k;
  }
  return true;
}

// Returns false both at the end of the list and on failure; only a failure sets error_, which also
// makes every later call return false.
bool RecordSpool::Reader::next(Record* r) {
  if (error_) return false;
  // The end: the buffer used up and no run left to read.
  if (buf_at_ == buf_end_) {
    // Works on copies, so looking ahead past finished runs leaves the reading position alone.
    size_t run = run_;
    uint64_t at = at_;
    while (run < runs_.size() && at == runs_[run].length) {
      ++run;
      at = 0;
    }
    if (run == runs_.size()) return false;
  }
  char h[kHeader];
  if (!read(h, sizeof h)) return false;
  r->is_polyline = h[0] != 0;
  std::memcpy(&r->r, h + 1, 4);
  std::memcpy(&r->g, h + 5, 4);
  std::memcpy(&r->b, h + 9, 4);
  std::memcpy(&r->line_type, h + 13, 4);
  if (!r->is_polyline) {
    float ends[4];
    if (!read(ends, sizeof ends)) return false;
    r->x1 = ends[0];
    r->y1 = ends[1];
    r->x2 = ends[2];
    r->y2 = ends[3];
    r->xy = nullptr;
    r->count = 0;
    return true;
  }
  uint64_t n = 0;
  if (!read(&n, sizeof n)) return false;
  try {
    points_.resize(static_cast<size_t>(2 * n));
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
    return false;
  }
  if (n > 0 && !read(points_.data(), static_cast<size_t>(2 * n) * sizeof(double))) return false;
  // The points live in the reader's own buffer, which the next polyline overwrites, so a caller
  // must use or copy them before calling next again.
  r->xy = points_.data();
  r->count = static_cast<size_t>(n);
  r->x1 = r->y1 = r->x2 = r->y2 = 0.0f;
  return true;
}

}  // namespace vghost
