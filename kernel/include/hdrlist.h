// A list of header pointers of one model, gathered by a walk of every
// header so that a later pass over a few element types follows the list
// instead of walking the whole header area again. The walk that fills it
// sets `complete` only when it saw every header; a pass given an incomplete
// list, or one of another model, walks the headers itself. A list meant for
// a pass further on is sealed when it is final: it then stays usable only
// while no header was given to an element, freed or moved (the header
// counters of its model and the number of headers taken are unchanged).
#pragma once
#include "elmstore.h"
#include "subcore.h"
#include "vgk_types.h"

struct VgkHeaderList {
  int32_t mno = 0;       // the model walked
  int32_t complete = 0;  // 1: every header of the model was seen
  int32_t count = 0, room = 0;
  int32_t* hps = nullptr;  // kernel allocation, in walk order

  VgkHeaderList() = default;
  VgkHeaderList(const VgkHeaderList&) = delete;
  VgkHeaderList& operator=(const VgkHeaderList&) = delete;
  ~VgkHeaderList() { C_subcore_free(hps); }

  // false when out of memory: the list is then marked incomplete for good.
  bool add(int32_t hp) {
    if (count == room) {
      const int32_t more = room == 0 ? 256 : room;
      if (room > (int32_t(1) << 28) - more) return lost();
      void* p = C_subcore_realloc(hps, (room + more) * int32_t(sizeof(int32_t)));
      if (p == nullptr) return lost();
      hps = static_cast<int32_t*>(p);
      room += more;
    }
    hps[count++] = hp;
    return true;
  }
  bool usable_for(int32_t m) const { return complete == 1 && !failed && mno == m; }

  // Seal and the test of the seal, with the list's model current.
  void seal() {
    sealed = usable_for(MD.cmno);
    munint = MODEL.munint;
    mfree = MODEL.mfree;
    takes = vgk_crt_headers_taken();
  }
  bool sealed_and_unchanged() const {
    return sealed && usable_for(MD.cmno) && munint == MODEL.munint && mfree == MODEL.mfree &&
           takes == vgk_crt_headers_taken();
  }

 private:
  bool failed = false;
  bool sealed = false;
  int32_t munint = 0, mfree = 0;
  uint32_t takes = 0;
  bool lost() {
    failed = true;
    return false;
  }
};
