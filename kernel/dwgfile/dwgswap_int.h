// The loader's side of the byte-order conversion (dwgswap.cpp).
#pragma once
#include <cstdint>
#include <memory>

// C_dwgswap(1, hsize, dsize): the current model's areas from the file's
// order to native; mfree is the head of the free-header list (the file's
// free-header word, converted). When blocks_met is given, it tells whether the areas were
// not cut to their lengths and every used header below hsize has its view,
// up and down pointers in [0, hsize) and each of its non-zero block pointers
// (data1, data2, set, attribute) at the start of a block it owns, of length
// 2 or more, ending at or below dsize (false says nothing).
int32_t dwgswap_to_native(int32_t hsize, int32_t dsize, int32_t mfree, bool* blocks_met);

// The same conversion while the areas are still being read. A follower made
// once the header area is in and the data area has its final storage
// converts every header on a helper thread and then the data blocks as far
// as the words read so far reach. One made FromHeaders, once the header area
// has its final storage and before its words are read, converts each header
// as its words arrive (headers_up_to), and the data blocks only once
// data_in_place() says that the data area has its final storage; until then
// it touches no data word and reads no view of the areas. Word 0 of a header
// whose data pointer is 0 waits until every header is in: the free-header
// list, walked from mfree, decides it, before the data blocks. finish() waits for
// the helper and converts what is left as dwgswap_to_native does, with the
// same result; without a second core or a thread, finish() converts it all.
// A follower given up before finish() (the load failed) stops its thread and
// leaves the areas part converted. The header area may not move or be freed
// while the follower lives, nor the data area once it is said to be in place.
class SwapFollower {
 public:
  struct FromHeaders {};
  SwapFollower(int32_t hsize, int32_t dsize, int32_t mfree, bool follow = true);
  // header_words: the words of the header area that its read brings in.
  SwapFollower(FromHeaders, int32_t hsize, int32_t dsize, int32_t mfree, int32_t header_words);
  ~SwapFollower();
  SwapFollower(const SwapFollower&) = delete;
  SwapFollower& operator=(const SwapFollower&) = delete;
  // Header words 1 .. words are in (a follower made FromHeaders).
  void headers_up_to(int32_t words);
  // The data area has its final storage: the walk may follow its read.
  void data_in_place();
  // Data words 1 .. words are in.
  void read_up_to(int32_t words);
  // What dwgswap_to_native answers, with *blocks_met as it sets it: -1
  // also when the follower's own state could not be had.
  int32_t finish(bool* blocks_met);

  // How far the helper thread has come, for tests that must see it work:
  // whether there is a helper at all, whether its walk is over, and the
  // header and data words it had been told were in when it last waited for
  // more (-1 before its first wait). A helper that waits at n has done all
  // the work that words 1 .. n allow.
  struct Progress {
    bool helper = false;
    bool ended = false;
    int32_t header_words = -1, data_words = -1;
  };
  Progress progress() const;

 private:
  struct Walk;
  struct WalkFree {
    void operator()(Walk* w) const;
  };
  // The conversion's state; with data_in_place, also the bits of the data
  // words its headers name.
  bool make_walk(int32_t dsize, bool data_in_place);
  int32_t hsize_, dsize_, mfree_;
  bool no_memory_ = false;
  bool data_placed_late_ = false;  // made FromHeaders: the data area's size is taken once it is in place
  std::unique_ptr<Walk, WalkFree> walk_;
};

// The two conversions of a save: to_file() turns the current model's areas
// into the file's order as C_dwgswap(2, hsize, dsize) does, to_native()
// turns them back as C_dwgswap(1, ...) does, by the decisions to_file()
// took (the free-header list is walked from mfree, the model's own, before
// to_file() converts a word). The memory both need is had before to_file()
// converts a word, so to_native() converts back whatever to_file() converted.
class SwapForWrite {
 public:
  SwapForWrite(int32_t hsize, int32_t dsize, int32_t mfree);
  ~SwapForWrite();
  SwapForWrite(const SwapForWrite&) = delete;
  SwapForWrite& operator=(const SwapForWrite&) = delete;
  // The count; -1 when memory was missing (nothing converted when it was
  // missing for the conversion's own state).
  int32_t to_file();
  // After to_file(): the count, -1 when memory was missing; 0 when to_file()
  // converted nothing.
  int32_t to_native();

 private:
  struct Both;
  struct BothFree {
    void operator()(Both* b) const;
  };
  bool no_memory_ = false;
  std::unique_ptr<Both, BothFree> both_;
};
