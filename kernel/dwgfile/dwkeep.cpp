// The model kept for the reload of the same drawing. The open of an import
// loads the file, and the protocol then closes the model and loads the same
// file again; that second load takes the areas of the first instead of
// reading and converting the file a second time, and re-runs every step that
// follows the read, so that all state is set again exactly as a reload sets
// it.
//
// Module state: the mark (image signature, source and header bytes of the
// load it was taken of, that load's number), the kept areas and the record
// of the last load (its source, header bytes and number). Reads and writes
// the areas of the slot it is asked about.
//
// Invariants:
//   1. Areas are kept only of the marked load, and only while no other load
//      happened since (C_dwio_keep); they are taken only by a load of the
//      same source whose preamble, header record, free-header word and file
//      length are byte for byte those of the marked load (dwio_kept_take).
//   2. A load served from kept areas counts only when the image it ends with
//      (both areas whole, the counters, the file's time and sizes) has the
//      signature of the marked image (C_dwio_served); otherwise the caller
//      reads the file.
//   3. Kept areas never outlive the call that kept them: C_dwio_drop frees
//      what no load took.
#include "dwgfile.h"
#include "dwkeep_int.h"
#include "mltmi.h"
#include "pagewarm.h"
#include "subcore.h"

#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Source {
  std::string key;   // store kind and names of the drawing
  std::string head;  // preamble, header record, free-header word, file length
  uint64_t load = 0; // number of the load
  int32_t mno = 0;
};

struct Area {
  int32_t* data = nullptr;
  uint32_t len = 0;
};

uint64_t loads = 0;    // successful loads so far
Source last;           // the last successful load
Source marked;         // the load whose image is marked
uint64_t marked_sig = 0;
bool has_mark = false;
Area kept[2];          // header and data area taken out of the marked model
bool served = false;   // a load took the kept areas since the last C_dwio_served
bool served_ok = false; // ... and it succeeded
int32_t count_served = 0, count_reread = 0;  // loads served from kept areas; served tries loaded again

// Mixes w into lane state h: for a fixed w a bijection of h, for a fixed h a
// bijection of w, so a changed input or state always changes the result.
inline uint64_t mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  return (h << 31) | (h >> 33);
}

// A signature of model m's image: both areas in full, the counters, the
// file's time and sizes. A single changed word always changes it (see
// dwio_words_signature).
uint64_t signature(int32_t m) {
  const _DIR& s = MD.mddir[m - 1];
  const MIMGR& r = *s.mimgr;
  const bool cur = MD.cmno == m;
  uint64_t h = dwio_words_signature(0x9E3779B97F4A7C15ull, s.h.data, s.h.len);
  h = dwio_words_signature(h, s.d.data, s.d.len);
  const int32_t counters[] = {cur ? MODEL.mfree : r.mfree, cur ? MODEL.munint : r.munint,
                              cur ? MODEL.mdatao : r.mdatao, r.dwgsz, r.dmnsz, r.aplsz,
                              r.time[0], r.time[1], r.time[2], r.time[3], r.time[4], r.time[5]};
  return dwio_words_signature(h, counters, sizeof counters / sizeof counters[0]);
}

void free_kept() {
  for (Area& a : kept) {
    C_subcore_free(a.data);
    a = Area{};
  }
}

}  // namespace

namespace {

constexpr uint32_t kParts = 8;  // lanes of the signature
// Areas from this many words up are signed by several threads, each taking
// whole lanes: below it a thread costs more than it saves.
constexpr uint32_t kThreadedWords = 1u << 21;

// Runs lanes [first, first + kGroup) over their runs of `run` words, side by
// side so that their multiplies overlap.
template <uint32_t kGroup>
void mix_lanes(uint64_t* lane, uint32_t first, const int32_t* p, uint32_t run) {
  uint64_t h[kGroup];
  for (uint32_t l = 0; l < kGroup; ++l) h[l] = lane[first + l];
  for (uint32_t k = 0; k < run; k += 2) {
    for (uint32_t l = 0; l < kGroup; ++l) {
      uint64_t w;
      std::memcpy(&w, p + (first + l) * run + k, 8);
      h[l] = mix(h[l], w);
    }
  }
  for (uint32_t l = 0; l < kGroup; ++l) lane[first + l] = h[l];
}

// Mixes every lane over its run; a large area's lanes are shared out among
// up to four threads (each lane stays whole, so the result is the same).
void mix_all_lanes(uint64_t* lane, const int32_t* p, uint32_t n, uint32_t run) {
  const unsigned cores = n < kThreadedWords ? 1 : vgk_online_cores();
  const uint32_t threads = cores < 2 ? 1 : cores < 4 ? 2 : 4;
  if (threads == 1) return mix_lanes<kParts>(lane, 0, p, run);
  const uint32_t group = kParts / threads;
  auto mix_group = [&](uint32_t first) {
    if (group == 4) mix_lanes<4>(lane, first, p, run);
    else mix_lanes<2>(lane, first, p, run);
  };
  std::vector<std::thread> helpers;
  uint32_t first = group;  // the calling thread takes the first group
  bool room = true;  // (a list that failed to grow while a helper ran would end the process)
  try {
    helpers.reserve(threads - 1);
  } catch (const std::bad_alloc&) {
    room = false;  // no helper: the caller mixes every group
  }
  for (; room && first < kParts; first += group) {
    try {
      helpers.emplace_back(mix_group, first);
    } catch (const std::exception&) {
      break;  // no thread or no memory to be had: the caller mixes the rest
    }
  }
  mix_group(0);
  for (uint32_t rest = first; rest < kParts; rest += group) mix_group(rest);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

// The words are cut into kParts equal runs of whole word pairs, each mixed
// into a lane of its own, side by side: the lanes' multiplies overlap and
// the memory system reads ahead in every run at once. The few words after
// the runs go into lane 0. Every word thus enters exactly one lane step, and
// each later step of that lane and of the final fold is a bijection of the
// lane's state: a single changed word always changes the result. The lanes
// start from constants and the seed only enters the fold, whose every step is
// a bijection of the seed's state: a changed seed changes the result too.
uint64_t dwio_words_signature(uint64_t seed, const int32_t* p, uint32_t n) {
  const uint32_t run = n / (2 * kParts) * 2;  // words per run
  uint64_t lane[kParts];
  for (uint32_t l = 0; l < kParts; ++l) lane[l] = (l + 1) * 0x9E3779B97F4A7C15ull;
  mix_all_lanes(lane, p, n, run);
  for (uint32_t k = kParts * run; k < n; ++k) lane[0] = mix(lane[0], uint32_t(p[k]));
  uint64_t h = mix(seed, n);
  for (uint64_t l : lane) h = mix(h, l);
  return h;
}

void dwio_note_load(int32_t mno, std::string key, std::string head, bool took_kept) {
  last.key = std::move(key);
  last.head = std::move(head);
  last.load = ++loads;
  last.mno = mno;
  served_ok = took_kept;
}

bool dwio_kept_take(int32_t mno, const std::string& key, const std::string& head) {
  if (kept[0].data == nullptr || kept[1].data == nullptr || key != marked.key || head != marked.head) return false;
  for (int32_t opt = 0; opt < 2; ++opt) {
    if (C_mltmi_miswap(mno, opt, &kept[opt].data, &kept[opt].len) != 0) return false;
  }
  free_kept();  // the slot's fresh areas
  served = true;
  served_ok = false;
  return true;
}

extern "C" {

void C_dwio_mark(int32_t mno) {
  has_mark = last.load == loads && last.mno == mno && vgk_model_valid(mno);
  if (!has_mark) return;
  marked = last;
  marked_sig = signature(mno);
}

int32_t C_dwio_keep(int32_t mno) {
  free_kept();
  if (!has_mark || marked.load != loads || marked.mno != mno || !vgk_model_valid(mno)) return 0;
  for (int32_t opt = 0; opt < 2; ++opt) {
    if (C_mltmi_miswap(mno, opt, &kept[opt].data, &kept[opt].len) != 0) {
      free_kept();
      return 0;
    }
  }
  return 1;
}

int32_t C_dwio_served() {
  if (!served) return 0;
  served = false;
  const bool same = served_ok && last.load == loads && vgk_model_valid(last.mno) && signature(last.mno) == marked_sig;
  served_ok = false;
  if (!same) {
    has_mark = false;
    ++count_reread;
    return -1;
  }
  ++count_served;
  marked.load = last.load;  // the same image again: still marked
  marked.mno = last.mno;
  return 1;
}

void C_dwio_drop() { free_kept(); }

void C_dwio_keepstat(int32_t* served_loads, int32_t* reread_loads) {
  if (served_loads != nullptr) *served_loads = count_served;
  if (reread_loads != nullptr) *reread_loads = count_reread;
}

void C_dwio_forget() {
  free_kept();
  served = served_ok = false;
  has_mark = false;
  marked = Source{};
}

}  // extern "C"
