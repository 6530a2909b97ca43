// The records an import hands over, kept on disk rather than in memory:
// every record is appended, as it arrives, to one unlinked temporary file;
// each geometry list remembers only where its records lie in that file (a
// run per stretch of records that arrived together, so a list filled in
// one go is one run) and reads them back, in order, when the outputs are
// written. Memory stays at a write buffer, a read buffer and the points of
// the longest polyline, however many records arrive.
//
// Record layout in the file (host byte order, no padding):
//   u8 kind (0 segment, 1 polyline), f32 red, f32 green, f32 blue, i32 line type,
//   then for a segment f32 x1, y1, x2, y2; for a polyline u64 n and n x, y
//   pairs of f64.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vghost {

// Where one list's records lie in the spool file.
struct SpoolRun {
  uint64_t offset, length;
};
using SpoolRuns = std::vector<SpoolRun>;

class RecordSpool {
 public:
  // The file is made on first use in `folder` (when it can be: else in
  // $TMPDIR, else /tmp); "" goes straight to the latter.
  explicit RecordSpool(std::string folder = "");
  ~RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;
  // Another folder for the file (before the first record only).
  void set_folder(std::string folder) {
    if (fd_ < 0) folder_ = std::move(folder);
  }

  // Appends a segment / a polyline (xyz holds count x, y, z triples; z is
  // not kept) and adds it to *runs; false (errno set, *runs unchanged) when
  // the file cannot be made or written. After a failure every append fails;
  // the records added before stay readable.
  bool add_segment(SpoolRuns* runs, float r, float g, float b, int32_t line_type, float x1, float y1, float x2,
                   float y2);
  bool add_polyline(SpoolRuns* runs, float r, float g, float b, int32_t line_type, const double* xyz, size_t count);

  // The error that stopped the spool (0: none), and the folder it was in.
  int error() const { return error_; }
  const std::string& place() const { return place_; }

  // One record read back.
  struct Record {
    bool is_polyline;
    float r, g, b;
    int32_t line_type;
    float x1, y1, x2, y2;  // segment
    const double* xy;      // polyline: count x, y pairs (valid until the next read)
    size_t count;
  };
  // Reads one list's records in order.
  class Reader {
   public:
    Reader(const RecordSpool& spool, const SpoolRuns& runs);
    // The next record; false at the end, or on a read error (error() set).
    bool next(Record* r);
    int error() const { return error_; }

   private:
    bool read(void* dst, size_t n);
    const RecordSpool& spool_;
    const SpoolRuns& runs_;
    size_t run_ = 0;
    uint64_t at_ = 0;  // within runs_[run_]
    std::vector<char> buf_;
    size_t buf_at_ = 0, buf_end_ = 0;
    std::vector<double> points_;
    int error_ = 0;
  };

 private:
  bool open();
  bool put(const void* data, size_t n);
  bool flush();  // the write buffer to the file
  void add_run(SpoolRuns* runs, uint64_t start) const;

  std::string folder_, place_;
  int fd_ = -1;
  // The records lie in the file up to written_ and in wbuf_ after it (also
  // after a failed write: every record added can be read back).
  std::vector<char> wbuf_;
  uint64_t written_ = 0;
  int error_ = 0;
};

}  // namespace vghost
