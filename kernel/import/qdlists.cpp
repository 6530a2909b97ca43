// The import records and lists: the two appenders through which every
// element converter emits geometry (pen, line style and colour of the
// element become thickness, style code and RGB), the six readers the
// plug-in calls, the release of the segment and polyline lists (and of this
// process's work files), and the drawing-information list helpers of the
// drafting file access.
//
// Reads and writes QDIMPORT; reads AC_OV, UNITS and the element store of the
// element's model (which becomes the current model).
//
// Segments and polylines are held in the compact store of qdrecords.h, not
// as nodes: the list heads of QDIMPORT for them stay empty, and the
// set_ counters follow the store's record counts.
//
// Invariants:
//   1. Drawing-information appends and reads take constant time: the list
//      keeps its last node (tail) and the node read last (cursor) in the
//      file-local `Track`. A track is trusted only while the list still
//      starts at the node it saw first and, for the tail, while the node
//      count matches; otherwise the list is walked from its head (only after
//      the block was changed from outside), so the results are those of a
//      walk from the head.
//   2. Every node this file frees is forgotten by its track first.
//   3. A record is added only after everything it needs succeeded; a failed
//      append leaves the lists as they were.
//   4. Polyline points come from blocks that QDIMPORT_freeall empties
//      together with the record store. Emptied blocks are kept and filled
//      again by the next view (their pages are in place already), until
//      vgk_qdimport_release_records gives them back when the file is closed.
//   5. The colour map of a colour table is read once per list generation
//      (QDIMPORT_freeall starts a new one, as every view does): the
//      conversion of a view reads the model and never changes the map.
//   6. A memo entry of an element's attributes holds only while the list
//      generation, the colour map read, the units and the overlay settings
//      are those it was worked out with (a change of any drops the memo);
//      an element with a width-table pen or a set block, whose attributes
//      read more than its header words, is never kept there.
#include "qdimport.h"
#include "elmtypes.h"
#include "elmstore.h"
#include "qdconv_int.h"
#include "qdrecords.h"
#include "kzinit.h"
#include "meqry.h"
#include "mltmi.h"
#include "qdconvert.h"
#include "ssrdraw.h"
#include "subcore.h"
#include "sysfile.h"
#include "units.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

template <class Node>
struct Track {
  Node* first = nullptr;   // head.next when tail/cursor were last set
  Node* tail = nullptr;    // last node appended
  Node* cursor = nullptr;  // node read last
};

Track<_qdimport_drawinginfo> dwg_track;

// Last node of a list, or null when it is empty.
template <class Node>
Node* list_tail(Node& head, int32_t count, Track<Node>& t) {
  if (head.next == nullptr) return nullptr;
  if (t.tail != nullptr && t.first == head.next && t.tail->number == count && t.tail->next == nullptr)
    return t.tail;
  Node* n = head.next;
  while (n->next != nullptr) n = n->next;
  return n;
}

template <class Node>
void list_link(Node& head, int32_t& count, Track<Node>& t, Node* node) {
  Node* last = list_tail(head, count, t);
  ++count;
  node->number = count;
  node->next = nullptr;
  if (last == nullptr) {
    head.next = node;
    t.cursor = nullptr;
  } else {
    last->next = node;
  }
  t.first = head.next;
  t.tail = node;
}

// The node numbered `number`, or null.
template <class Node>
Node* list_find(Node& head, int32_t number, Track<Node>& t) {
  if (number < 1 || head.next == nullptr) return nullptr;
  Node* n = nullptr;
  if (t.cursor != nullptr && t.first == head.next) {
    if (t.cursor->number == number) n = t.cursor;
    else if (t.cursor->number == number - 1) {
      // Numbers follow the links, so past the last node there is none:
      // the reader asking once beyond the end costs no walk.
      if (t.cursor->next == nullptr) return nullptr;
      n = t.cursor->next;
    }
  }
  if (n == nullptr || n->number != number) {
    n = head.next;
    while (n != nullptr && n->number != number) n = n->next;
  }
  if (n != nullptr) {
    t.first = head.next;
    t.cursor = n;
  }
  return n;
}

template <class Node>
void track_forget(Track<Node>& t) {
  t = Track<Node>{};
}

// ---- record blocks -------------------------------------------------------------------

// One block of record memory; its bytes follow the header.
struct alignas(16) RecordBlock {
  RecordBlock* prev;
  size_t used, size;
};

constexpr size_t kFirstBlockBytes = size_t(64) << 10;
constexpr size_t kLargestBlockBytes = size_t(8) << 20;

// Polyline points are kept in blocks, each polyline's points together.
// Blocks emptied by the release of a view wait in `spare` (in the order
// they were filled) for the next view.
struct RecordBlocks {
  RecordBlock* newest = nullptr;
  RecordBlock* spare = nullptr;  // linked through `prev`, oldest first
};
RecordBlocks point_blocks;

// The first spare block of at least n bytes, taken out of the spares; null
// when none is that large.
RecordBlock* take_spare(RecordBlocks& blocks, size_t n) {
  for (RecordBlock** at = &blocks.spare; *at != nullptr; at = &(*at)->prev) {
    RecordBlock* b = *at;
    if (b->size < n) continue;
    *at = b->prev;
    return b;
  }
  return nullptr;
}

// n bytes (8-byte aligned: points hold nothing wider) from the
// newest block of `blocks`, going on in a spare block or a new, larger one
// when it is full; null when no memory is left.
void* record_alloc(RecordBlocks& blocks, size_t n) {
  n = (n + 7) & ~size_t(7);
  RecordBlock* b = blocks.newest;
  if (b == nullptr || b->size - b->used < n) {
    RecordBlock* spare = take_spare(blocks, n);
    if (spare != nullptr) {
      b = spare;
    } else {
      const size_t size = std::max(b == nullptr ? kFirstBlockBytes : std::min(2 * b->size, kLargestBlockBytes), n);
      if (size > size_t(INT32_MAX) - sizeof(RecordBlock)) return nullptr;
      b = static_cast<RecordBlock*>(C_subcore_malloc(int32_t(sizeof(RecordBlock) + size)));
      if (b == nullptr) return nullptr;
      b->size = size;
    }
    b->prev = blocks.newest;
    b->used = 0;
    blocks.newest = b;
  }
  void* p = reinterpret_cast<char*>(b + 1) + b->used;
  b->used += n;
  return p;
}

// Room for points taken ahead of QDIMPORT_set_polyline (the newest
// allocation of the point blocks while `at` is set).
struct PointRoom {
  double* at = nullptr;
  int32_t n = 0;
};
PointRoom point_room;

// Gives back the room's points from `keep` on to its block.
void room_give_back(const PointRoom& room, int32_t keep) {
  if (room.at != nullptr) point_blocks.newest->used -= size_t(room.n - keep) * 2 * sizeof(double);
}

// Whether p points into the room.
bool room_holds(const PointRoom& room, const double* p) {
  const auto a = reinterpret_cast<uintptr_t>(room.at), x = reinterpret_cast<uintptr_t>(p);
  return room.at != nullptr && x >= a && x < a + size_t(room.n) * 2 * sizeof(double);
}

constexpr int32_t kMaxPoints = INT32_MAX / int32_t(2 * sizeof(double));

// Empties every block: the blocks in use join the spares, the oldest first.
void record_empty_all() {
  point_room = PointRoom{};
  RecordBlocks& blocks = point_blocks;
  while (blocks.newest != nullptr) {
    RecordBlock* prev = blocks.newest->prev;
    blocks.newest->prev = blocks.spare;
    blocks.spare = blocks.newest;
    blocks.newest = prev;
  }
}

void record_free_all() {
  record_empty_all();
  while (point_blocks.spare != nullptr) {
    RecordBlock* prev = point_blocks.spare->prev;
    C_subcore_free(point_blocks.spare);
    point_blocks.spare = prev;
  }
}

// Copies a string field up to its terminating zero (always terminated).
template <size_t N>
void copy_text(char (&dst)[N], const char (&src)[N]) {
  const size_t n = strnlen(src, N - 1);
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, N - n);
}

void copy_out(const _qdimport_drawinginfo& n, drawinginfo* d) {
  copy_text(d->drawingPNFN, n.drawingPNFN);
  d->modelno = n.modelno;
  copy_text(d->year, n.year);
  copy_text(d->mon, n.mon);
  copy_text(d->day, n.day);
  copy_text(d->info, n.info);
}

// Nominal pen widths in millimetres, pens 1 to 12.
constexpr double kPenMillimetres[12] = {0.18, 0.25, 0.3, 0.35, 0.5, 0.6, 0.7, 0.8, 1.0, 1.2, 1.4, 2.0};
constexpr int32_t kPenTable = 100;         // pen number that reads the model's width table
constexpr double kWidthEpsilon = 1e-15;    // a width above this carries the end-condition code
constexpr int32_t kColourMapWords = 131;
constexpr int32_t kDefaultColourWord = 122;  // map entry 120, the default colour (bytes 488..490)

// Output attributes of an element, shared by both appenders.
using qdrecords::Attributes;

int32_t percent_to_byte(uint32_t v) {
  const double pct = double(std::min<uint32_t>(v, 100u));
  return int32_t(pct * 2.55 + 0.1);
}

// percent_to_byte of every colour byte, computed once.
struct ByteTable {
  int32_t of[256];
  ByteTable() {
    for (uint32_t v = 0; v < 256; ++v) of[v] = percent_to_byte(v);
  }
};
const ByteTable kColourBytes;

// The thickness of pens 1 to 12 in drawing units, for the units it was
// computed for (a division per element otherwise).
struct PenThickness {
  double upi = 0.0;
  bool set = false;
  double of[12] = {};
  const double* at(double units) {
    if (!set || std::memcmp(&upi, &units, sizeof units) != 0) {
      for (int32_t k = 0; k < 12; ++k) of[k] = kPenMillimetres[k] * units / 25.4;
      upi = units;
      set = true;
    }
    return of;
  }
};
PenThickness pen_thickness;

// The attributes of elements whose attributes follow from their header
// words alone (no width-table pen, no set block: nothing read beyond the
// header), each worked out once and reused (invariant 6). Besides the
// element's model, pen, style and colour they depend only on the units, the
// overlay settings and the colour map read: the context the entries were
// worked out in. An entry also keeps the number under which the segment
// list holds its attributes, once a segment has been appended with them.
struct AttributesMemo {
  // The part of an entry asked at every element; the attributes are kept
  // apart (in `at`, at the same place).
  struct Tag {
    uint64_t key = 0;         // model, pen and style-colour word (see key_of)
    uint32_t generation = 0;  // the entry holds only while this is current
    int32_t segment = -1;     // entry of the segment list's attributes, or -1
  };
  static constexpr uint32_t kPlaces = 2048;  // sets of two places; a power of two

  uint32_t generation = 1;
  uint64_t upi_bits = 0;
  int32_t modeltype = 0, ov_color = 0;
  Tag tags[kPlaces];
  Attributes at[kPlaces];

  // Forgets every entry.
  void drop() {
    if (++generation == 0) {
      for (Tag& t : tags) t.generation = 0;
      generation = 1;
    }
  }
  static uint64_t key_of(int32_t mno, const qdconv::Header& h) {
    return (uint64_t(h.w[HW_STYCOL]) << 32) | (uint64_t(uint32_t(mno)) << 8) | uint64_t(h.pen());
  }
  bool holds(const Tag& t, uint64_t key) const { return t.generation == generation && t.key == key; }
  // The place holding `key`, or the place to fill with it (its generation
  // not current), the entries kept so far dropped first when the context is
  // no longer the one they were worked out in.
  uint32_t find(uint64_t key) {
    uint64_t upi = 0;
    std::memcpy(&upi, &UNITS.upi, sizeof upi);
    if (upi != upi_bits || AC_OV.modeltype != modeltype || AC_OV.ov_color != ov_color) {
      drop();
      upi_bits = upi;
      modeltype = AC_OV.modeltype;
      ov_color = AC_OV.ov_color;
    }
    const uint32_t p = uint32_t((key * 0x9E3779B97F4A7C15ull) >> 53) & (kPlaces - 2);
    if (holds(tags[p], key)) return p;
    if (holds(tags[p + 1], key)) return p + 1;
    // The newer entry moves to the second place, the older one goes.
    if (tags[p].generation == generation) {
      tags[p + 1] = tags[p];
      at[p + 1] = at[p];
    }
    tags[p].generation = 0;
    return p;
  }
};
AttributesMemo attributes_memo;

// The colour map of one colour table, read once (invariant 5).
struct ColourMap {
  ELMPTR table{};   // mno 0: nothing read
  int32_t got = 0;  // words read
  int32_t words[kColourMapWords] = {};
};
ColourMap colour_map;

// The colour map of the current model's colour table: null when the model
// has none. A map read anew drops the attributes worked out with the last.
const ColourMap* current_colour_map() {
  ELMPTR table{};
  if (vgk_dir_element(VGK_DIR_COLOUR, &table) != 0) return nullptr;  // C_meqry_getmdlh(ELM_COLOUR)
  if (colour_map.table.mno == table.mno && colour_map.table.hp == table.hp) return &colour_map;
  attributes_memo.drop();
  colour_map = ColourMap{};
  C_mgqry_retadta(table, kColourMapWords, 1, ATTR_COLOUR_MAP, &colour_map.got, colour_map.words);
  colour_map.table = table;
  return &colour_map;
}

// 0 with the attributes of element ptr worked out from its header words h
// (as read_header gave them, nothing written since), 1 when the element's
// model or its colour table is missing.
int32_t work_out_attributes(const int32_t* ptr, const qdconv::Header& h, Attributes* out) {
  const ELMPTR e{ptr[0], ptr[1]};
  if (vgk_make_current(e.mno) != 0) return 1;

  int32_t lw = h.pen(), idx = 0, endc = 0;
  double width = 0.0;
  if (lw == kPenTable) {
    QDIMPORT_local_getwdth(ptr, &lw, &idx, &endc, &width);
    if (lw == kPenTable) {
      double scale = 1.0;
      C_meqry_gtaxscl(0, e, &scale);
      width *= scale;
    }
  }

  int32_t s = h.style();
  if (s >= 200) s -= 100;
  if (width > kWidthEpsilon && endc == 0) s += 1000;
  else if (width > kWidthEpsilon && endc == 1) s += 2000;

  double thickness = width;
  if (lw > 0 && lw < kPenTable) thickness = lw <= 12 ? pen_thickness.at(UNITS.upi)[lw - 1] : 0.0;

  ELMPTR parent{};
  int32_t cmptyp[2] = {0, 0};
  // Set word 0: no set block, so the compound check would find no owner.
  if (h.w[HW_SET] != 0) C_meqry_cmpchk(e, &parent, cmptyp);
  int32_t c = cmptyp[0] != 0 ? C_mgqry_gethcolr(parent) : h.colour();
  if (AC_OV.modeltype == QD_MODELTYPE_OVERLAY && AC_OV.ov_color > 0) c = AC_OV.ov_color;

  if (vgk_make_current(e.mno) != 0) return 1;
  const ColourMap* map = current_colour_map();
  if (map == nullptr) return 1;
  // Colour c >= 1 is map entry c - 1 (record word c + 1); colour 0 the
  // default colour, entry 120. Red in bits 0-7, green 8-15, blue 16-23.
  const int32_t word = c > 0 ? c + 1 : kDefaultColourWord;
  const uint32_t rgb = (word < map->got) ? uint32_t(map->words[word]) : 0u;

  out->thickness = thickness;
  out->stipple = s;
  out->r = kColourBytes.of[rgb & 0xFFu];
  out->g = kColourBytes.of[(rgb >> 8) & 0xFFu];
  out->b = kColourBytes.of[(rgb >> 16) & 0xFFu];
  return 0;
}

// The memo's place of the attributes of element ptr with header words h,
// worked out now when not held yet: 0 with *place set (-1 when the
// element's attributes are not kept there), 1 as work_out_attributes.
int32_t memo_place(const int32_t* ptr, const qdconv::Header& h, int32_t* place) {
  *place = -1;
  // A width-table pen reads the element's width reference and its view's
  // scale; a set block may name a compound whose colour the element takes.
  if (h.pen() == kPenTable || h.w[HW_SET] != 0) return 0;
  const int32_t mno = ptr[0];
  if (vgk_make_current(mno) != 0) return 1;
  // The map is read (or found read) first: a map read anew drops the memo.
  if (current_colour_map() == nullptr) return 1;
  const uint64_t key = AttributesMemo::key_of(mno, h);
  const uint32_t p = attributes_memo.find(key);
  AttributesMemo::Tag& t = attributes_memo.tags[p];
  if (t.generation != attributes_memo.generation) {
    if (work_out_attributes(ptr, h, &attributes_memo.at[p]) != 0) return 1;
    t.key = key;
    t.generation = attributes_memo.generation;
    t.segment = -1;
  }
  *place = int32_t(p);
  return 0;
}

// work_out_attributes through the memo.
int32_t attributes_of(const int32_t* ptr, const qdconv::Header& h, Attributes* out) {
  int32_t place = -1;
  if (memo_place(ptr, h, &place) != 0) return 1;
  if (place < 0) return work_out_attributes(ptr, h, out);
  *out = attributes_memo.at[place];
  return 0;
}

// attributes_of with the header read here.
int32_t element_attributes(const int32_t* ptr, Attributes* out) {
  if (ptr == nullptr) return 1;
  if (vgk_make_current(ptr[0]) != 0) return 1;
  // Read once: nothing below writes the header.
  return attributes_of(ptr, qdconv::read_header(ELMPTR{ptr[0], ptr[1]}), out);
}

// The work files of an import, in this process's work folder (written by
// QDIMPORT_make_stroktab at every open; the start-up keeps what it reads).
constexpr const char* kWorkFiles[11] = {
    VGK_WRK_STROKTAB, VGK_WRK_VGGTLFNT, "vggtltbl.wrk", "vgchar1.wrk",  "vgchar11.wrk", "vgchar12.wrk",
    "vgchar13.wrk",   "vgchar14.wrk",   "vgchar15.wrk", "vgchar16.wrk", "vgchar17.wrk",
};

}  // namespace

// ---- appenders -------------------------------------------------------------------------

void QDIMPORT_local_getwdth(const int32_t* ptr, int32_t* lw, int32_t* idx, int32_t* endc, double* width) {
  *idx = 0;
  *endc = 0;
  *width = 0.0;
  *lw = 0;
  if (ptr == nullptr) return;
  const ELMPTR e{ptr[0], ptr[1]};
  *lw = C_mgqry_gethlw(e);
  if (*lw != kPenTable) return;

  int32_t ref = 0, n = 0;
  ELMPTR wt{};
  int32_t a = 0, len = 0;
  const bool has_ref = C_mgqry_retadta(e, 1, 1, 5002, &n, &ref) != 1 && n >= 1;
  const bool has_table = has_ref && C_mltmi_micrnt(e.mno) == 0 && C_meqry_qrywtbl(&wt, &a, &len) == 0;
  const int32_t k = int32_t(int16_t(uint16_t(uint32_t(ref) & 0xFFFFu)));
  if (!has_table || k < 1 || k > len / 3) {
    *lw = 0;
    return;
  }
  *idx = k;
  *endc = int32_t(int16_t(uint16_t(uint32_t(ref) >> 16)));
  // Entry k starts at payload word 3k - 2; its first two words are the width.
  *width = vgk_d8(a + 2 + 3 * k - 2);
}

namespace {

// The attributes of the note being stroked, worked out for its first
// segment and given to the rest of its segments: while a note is stroked
// nothing writes the model but a circle piece's temporary element, after
// which they are worked out again.
struct NoteRun {
  bool open = false;  // a note is being stroked (QDIMPORT_creattxt)
  bool have = false;  // `at` holds the attributes of element {mno, hp}
  int32_t mno = 0, hp = 0;
  Attributes at{};
};
NoteRun note_run;

// Appends a segment record with the given attributes: 0, or 1 when memory
// runs out.
int32_t append_segment(const Attributes& at, const double* seg1, const double* seg2) {
  if (qdrecords::add_segment(at, seg1, seg2) != 0) return 1;
  QDIMPORT.set_segment_counter = qdrecords::segment_count();
  return 0;
}

// Appends a segment record of element ptr with header words h: 0, or 1
// as attributes_of or when memory runs out. The segment list's number for
// attributes kept in the memo is taken from it (or kept in it).
int32_t element_segment(const int32_t* ptr, const qdconv::Header& h, const double* seg1, const double* seg2) {
  int32_t place = -1;
  if (memo_place(ptr, h, &place) != 0) return 1;
  if (place < 0) {
    Attributes at{};
    if (work_out_attributes(ptr, h, &at) != 0) return 1;
    return append_segment(at, seg1, seg2);
  }
  int32_t& segment = attributes_memo.tags[place].segment;
  const int32_t rc = segment >= 0 ? qdrecords::add_segment_as(segment, seg1, seg2)
                                  : qdrecords::add_segment(attributes_memo.at[place], seg1, seg2, &segment);
  if (rc != 0) return 1;
  QDIMPORT.set_segment_counter = qdrecords::segment_count();
  return 0;
}

}  // namespace

int32_t QDIMPORT_set_segment(const int32_t* ptr, const double* seg1, const double* seg2) {
  note_run.have = false;
  if (seg1 == nullptr || seg2 == nullptr) return 1;
  if (ptr == nullptr || vgk_make_current(ptr[0]) != 0) return 1;
  return element_segment(ptr, qdconv::read_header(ELMPTR{ptr[0], ptr[1]}), seg1, seg2);
}

int32_t qdconv::set_segment(const int32_t* ptr, const Header& h, const double* seg1, const double* seg2) {
  note_run.have = false;
  if (ptr == nullptr || seg1 == nullptr || seg2 == nullptr) return 1;
  return element_segment(ptr, h, seg1, seg2);
}

void vgk_qdimport_note_run(bool open) { note_run = NoteRun{open, false, 0, 0, {}}; }

// The note renderer draws on the records: a straight piece becomes a
// segment record of the element in QDIMPORT.ptr; a circular piece becomes
// a temporary circle element of the note's attributes, converted by the
// arc converter and erased again.
namespace {

int32_t note_segment(const double* st, const double* ed) {
  if (!note_run.open) return QDIMPORT_set_segment(QDIMPORT.ptr, st, ed);
  if (st == nullptr || ed == nullptr) return 1;
  const int32_t mno = QDIMPORT.ptr[0], hp = QDIMPORT.ptr[1];
  if (note_run.have && note_run.mno == mno && note_run.hp == hp) {
    // The element's model becomes current, as working them out would make it.
    if (vgk_make_current(mno) != 0) return 1;
  } else {
    note_run.have = false;
    if (element_attributes(QDIMPORT.ptr, &note_run.at) != 0) return 1;
    note_run.have = true;
    note_run.mno = mno;
    note_run.hp = hp;
  }
  return append_segment(note_run.at, st, ed);
}

int32_t note_circle(const double* c) {
  note_run.have = false;
  const ELMPTR note{QDIMPORT.ptr[0], QDIMPORT.ptr[1]};
  if (C_mltmi_micrnt(note.mno) != 0) return 1;
  int32_t hd[8] = {ELM_ARC, 0, C_mgqry_getshob(note), C_mgqry_gethls(note), C_mgqry_gethlw(note),
                   C_mgqry_gethcolr(note), 0, 0};
  int32_t words[10];
  std::memcpy(words, c, sizeof words);
  int32_t name = 0, err = -1;
  ELMPTR tmp{};
  C_mgcrt_stoelm_l(hd, 10, words, &name, &tmp, &err);
  if (err != 0 || tmp.hp == 0) return err != 0 ? err : 1;
  const int32_t ptr[2] = {tmp.mno, tmp.hp};
  const int32_t rc = QDIMPORT_creatcrc(ptr);
  int32_t erased = 0;
  C_mgers_erasee(tmp, &erased);
  note_run.have = false;
  return rc == 1 ? 0 : rc;
}

constexpr SSR_SURFACE kNoteRecords{note_segment, note_circle, nullptr};

// Set when the import is loaded: every rendering outside the text stroke
// collector (the measuring of notes included) draws on the records.
[[maybe_unused]] const SSR_SURFACE* const g_surface_at_load = SSR_ssr7_SetSurface(&kNoteRecords);

}  // namespace

double* vgk_qdimport_point_room(int32_t n) {
  room_give_back(point_room, 0);
  point_room = PointRoom{};
  if (n < 1 || n > kMaxPoints) return nullptr;
  auto* at = static_cast<double*>(record_alloc(point_blocks, size_t(n) * 2 * sizeof(double)));
  if (at != nullptr) point_room = PointRoom{at, n};
  return at;
}

int32_t QDIMPORT_set_polyline(const int32_t* ptr, int32_t pointnum, const double* point) {
  note_run.have = false;
  // Points computed in the room stay where they are; a room the points do
  // not lie in is given back before they are copied, so the blocks hold
  // what a copy would (points elsewhere in the room are copied out of it).
  const PointRoom room = point_room;
  point_room = PointRoom{};
  const bool in_room = room.at != nullptr && point == room.at && pointnum >= 0 && pointnum <= room.n;
  if (!room_holds(room, point)) room_give_back(room, 0);
  if (pointnum < 0 || pointnum > kMaxPoints || (pointnum > 0 && point == nullptr)) return 1;
  Attributes at{};
  if (element_attributes(ptr, &at) != 0) {
    if (in_room) room_give_back(room, 0);
    return 1;
  }
  double* copy = nullptr;
  if (in_room) {
    room_give_back(room, pointnum);
    if (pointnum > 0) copy = room.at;
  } else if (pointnum > 0) {
    copy = static_cast<double*>(record_alloc(point_blocks, size_t(pointnum) * 2 * sizeof(double)));
    if (copy == nullptr) return 1;
    std::memcpy(copy, point, size_t(pointnum) * 2 * sizeof(double));
  }
  // A failed record leaves the points unused in their block until the release.
  if (qdrecords::add_polyline(at, pointnum, copy) != 0) return 1;
  QDIMPORT.set_polyline_counter = qdrecords::polyline_count();
  return 0;
}

// ---- readers -----------------------------------------------------------------------------

int32_t QDIMPORT_GetFirstSegment(const _qdimport_view*, segmentinfo* Segment) {
  return qdrecords::segment_at(1, Segment);
}

int32_t QDIMPORT_GetNextSegment(const _qdimport_view*, segmentinfo* Segment) {
  ++QDIMPORT.get_segment_counter;
  return qdrecords::segment_at(QDIMPORT.get_segment_counter, Segment);
}

int32_t QDIMPORT_GetFirstPolyline(const _qdimport_view*, polylineinfo* Polyline) {
  return qdrecords::polyline_at(1, Polyline);
}

int32_t QDIMPORT_GetNextPolyline(const _qdimport_view*, polylineinfo* Polyline) {
  ++QDIMPORT.get_polyline_counter;
  return qdrecords::polyline_at(QDIMPORT.get_polyline_counter, Polyline);
}

int32_t QDIMPORT_GetFirstDrawinginfo(const char*, drawinginfo* Drawinginfo) {
  _qdimport_drawinginfo* n = list_find(QDIMPORT.first_drawinginfo_address, 1, dwg_track);
  if (n == nullptr || Drawinginfo == nullptr) return 0;
  copy_out(*n, Drawinginfo);
  return 1;
}

int32_t QDIMPORT_GetNextDrawinginfo(const char*, drawinginfo* Drawinginfo) {
  ++QDIMPORT.get_drawinginfo_counter;
  _qdimport_drawinginfo* n =
      list_find(QDIMPORT.first_drawinginfo_address, QDIMPORT.get_drawinginfo_counter, dwg_track);
  if (n == nullptr || Drawinginfo == nullptr) return 0;
  copy_out(*n, Drawinginfo);
  return 1;
}

// ---- release -----------------------------------------------------------------------------

namespace {

void empty_lists() {
  qdrecords::empty();
  note_run = NoteRun{};
  colour_map = ColourMap{};
  attributes_memo.drop();
  QDIMPORT.first_polyline_address.next = nullptr;
  QDIMPORT.set_polyline_counter = 0;
  QDIMPORT.get_polyline_counter = 1;
  QDIMPORT.first_segment_address.next = nullptr;
  QDIMPORT.set_segment_counter = 0;
  QDIMPORT.get_segment_counter = 1;
}

}  // namespace

void vgk_qdimport_release_records(void) {
  empty_lists();
  qdrecords::release();
  record_free_all();
}

void QDIMPORT_freeall(void) {
  empty_lists();
  record_empty_all();

  // Only the work files that are there are deleted: one listing of the
  // work folder instead of a failed delete for each file already gone (as
  // they are at every view after the first).
  char folder[QDVGRAPH_WORK_PATH];
  vgk_workfile_path("", folder);
  if (char* last = std::strrchr(folder, '\\')) *last = '\0';
  int32_t present[std::size(kWorkFiles)];
  (void)vgk_workfiles_present(folder, kWorkFiles, int32_t(std::size(kWorkFiles)), present);
  for (size_t i = 0; i < std::size(kWorkFiles); ++i) {
    if (!present[i]) continue;
    char path[QDVGRAPH_WORK_PATH];
    vgk_workfile_path(kWorkFiles[i], path);
    (void)SYS_file_delete(path, 0);
  }
}

// ---- drawing-information list --------------------------------------------------------------

int32_t vgk_qdimport_add_drawinginfo(const drawinginfo* rec) {
  if (rec == nullptr) return 1;
  auto* node = static_cast<_qdimport_drawinginfo*>(C_subcore_malloc(int32_t(sizeof(_qdimport_drawinginfo))));
  if (node == nullptr) return 1;
  *node = _qdimport_drawinginfo{};
  copy_text(node->drawingPNFN, rec->drawingPNFN);
  node->modelno = rec->modelno;
  copy_text(node->year, rec->year);
  copy_text(node->mon, rec->mon);
  copy_text(node->day, rec->day);
  copy_text(node->info, rec->info);
  list_link(QDIMPORT.first_drawinginfo_address, QDIMPORT.set_drawinginfo_counter, dwg_track, node);
  return 0;
}

void vgk_qdimport_free_drawinginfo(void) {
  track_forget(dwg_track);
  for (_qdimport_drawinginfo* n = QDIMPORT.first_drawinginfo_address.next; n != nullptr;) {
    _qdimport_drawinginfo* next = n->next;
    C_subcore_free(n);
    n = next;
  }
  QDIMPORT.first_drawinginfo_address.next = nullptr;
  QDIMPORT.set_drawinginfo_counter = 0;
  QDIMPORT.get_drawinginfo_counter = 1;
}
