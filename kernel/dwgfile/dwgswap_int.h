// The loader's side of the byte-order conversion (dwgswap.cpp).
#pragma once
#include <cstdint>
#include <memory>

// C_dwgswap(1, hsize, dsize): the current model's areas from the file's
// order to native. When blocks_met is given, it tells whether the areas were
// not cut to their lengths and every used header below hsize has its view,
// up and down pointers in [0, hsize) and each of its non-zero block pointers
// (data1, data2, set, attribute) at the start of a block it owns, of length
// 2 or more, ending at or below dsize (false says nothing).
int32_t dwgswap_to_native(int32_t hsize, int32_t dsize, bool* blocks_met);

// The same conversion while the data area is still being read: once the
// header area is in and the data area has its final storage, a helper
// thread converts every header and then the data blocks as far as the words
// read so far reach. finish() waits for it and converts what is left as
// dwgswap_to_native does, with the same result; without a second core or a
// thread, finish() converts it all. A follower given up before finish()
// (the load failed) stops its thread and leaves the areas part converted.
// Neither area may move or be freed while it lives.
class SwapFollower {
 public:
  SwapFollower(int32_t hsize, int32_t dsize, bool follow = true);
  ~SwapFollower();
  SwapFollower(const SwapFollower&) = delete;
  SwapFollower& operator=(const SwapFollower&) = delete;
  // Data words 1 .. words are in.
  void read_up_to(int32_t words);
  // What dwgswap_to_native answers, with *blocks_met as it sets it: -1
  // also when the follower's own state could not be had.
  int32_t finish(bool* blocks_met);

 private:
  struct Walk;
  struct WalkFree {
    void operator()(Walk* w) const;
  };
  int32_t hsize_, dsize_;
  bool no_memory_ = false;
  std::unique_ptr<Walk, WalkFree> walk_;
};
