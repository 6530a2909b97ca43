// Private to the element converters of kernel/import: the parameter walk
// over the hidden pieces of lines and arcs, the piece buffer of one element,
// and the declarations of neighbouring functions without a header of their
// own yet.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "elements/elmstore_int.h"

// End points and end directions of a line, arc, spline or multi-line; iret
// 1 for other types (the element store's query; a least form lives in the
// geometry area until the element store defines it).
VGK_API void C_mgqry_endpts(ELMPTR elmptr, double* point1, double* point2, double* vectr1, double* vectr2,
                            int32_t* iret);

// Gives the record blocks that QDIMPORT_freeall keeps for the next view
// back to the system, the lists emptied as QDIMPORT_freeall empties them
// (the file's close).
void vgk_qdimport_release_records(void);
// Opens (true) or closes (false) the stroking of the note in QDIMPORT.ptr:
// while it is open, the note's segments share the attributes worked out for
// its first. Nothing but the note's own circle pieces may write the model
// in between.
void vgk_qdimport_note_run(bool open);
// Notes that the drawing being imported handed over no view though it
// holds `elements` elements (QDIMPORT_GetDamage), none of which was
// reached; nothing for 0, or for a model the drafting-file access did not
// load.
void vgk_qdimport_note_no_view(int32_t elements);
// Notes that the view walk of the drawing being imported begins (its walk,
// QDIMPORT_GetDamagedViews).
void vgk_qdimport_note_walk_start();
// Notes that the walk of one view of the drawing being imported met
// damage: `view` its number among the views the walk hands over (1 the
// first), 0 for a view-list word that names no view; nothing for a model
// the drafting-file access did not load.
void vgk_qdimport_note_walk_damage(int32_t view);
// Notes, once the drawing's view walk is over, how many of the elements it
// should have reached it did not (its account, qdaccount.h), or
// QDIMPORT_UNREACHED_UNKNOWN when that cannot be told: a drawing that
// missed any, or of which it cannot be told, is damaged. A drawing whose
// model header holds a value no drawing holds is noted as not known. Of
// those not reached, `drawn_short` were drawn whole without the hidden-line
// pieces a damaged block keeps from them, and `drawn_twice` were drawn
// twice.
void vgk_qdimport_note_reached(int32_t unreached, int32_t drawn_short, int32_t drawn_twice);

namespace qdconv {

// The header words of an element as the element queries answer them: its
// model made current, all zeros when the pointer names no header in use
// there. A converter reads them once where nothing in between writes the
// header.
struct Header {
  uint32_t w[HW_WORDS] = {};
  int32_t type() const { return int32_t(int16_t(uint16_t(w[HW_SGTGT] >> 16))); }
  int32_t subtype() const { return int32_t((w[HW_SGTGT] >> 8) & 0xFFu); }
  int32_t pen() const { return int32_t(w[HW_SGTGT] & 0xFFu); }
  int32_t style() const { return int32_t(int16_t(uint16_t(w[HW_STYCOL] & 0xFFFFu))); }
  int32_t colour() const { return int32_t(int16_t(uint16_t(w[HW_STYCOL] >> 16))); }
};
inline Header read_header(ELMPTR e) {
  Header h;
  if (vgk_make_current(e.mno) != 0 || MD.cmno == 0 || !vgk_is_used_hp(e.hp)) return h;
  if (int64_t(e.hp) + HW_WORDS - 1 <= MD4H.len) {
    std::memcpy(h.w, &MD4H.base[e.hp - 1], sizeof h.w);  // all inside the area
  } else {
    for (int32_t k = 0; k < HW_WORDS; ++k) h.w[k] = uint32_t(vgk_h4(int64_t(e.hp) + k));
  }
  return h;
}

// QDIMPORT_set_segment of element ptr whose header words h were read with
// read_header and not written since (the header is not read again).
int32_t set_segment(const int32_t* ptr, const Header& h, const double* seg1, const double* seg2);

// QDIMPORT_creatln of element ptr with its header words h, read as above.
int32_t creatln(const int32_t* ptr, const Header& h);

// QDIMPORT_local_type of element ptr whose header words h were read as
// above.
int32_t convert_read(const int32_t* ptr, const Header& h);

// Millimetre constants become drawing units through this factor.
double mm_to_units();

// Vertex count m of a multi-line: the first double of its block, taken
// only when it is a whole number from 2 to the vertices the block holds
// (vertex k, from 0, at doubles 2k + 1 and 2k + 2); 0 otherwise.
int32_t multiline_vertices(ELMPTR e);

// The payload words of sub-record `no` (from 1) of id `subid` in the
// additional-data block at data address dptr, of dlen payload words,
// looking at no more than `records` sub-records; -1 when there is none
// (a sub-record that does not fit the block ends the look).
int32_t subrecord_words(int32_t dptr, int32_t dlen, int32_t no, int32_t subid, int64_t records = INT64_MAX);

// The hidden pieces of one element read into a kernel allocation.
struct Pieces {
  int32_t* words = nullptr;  // piece records as QDIMPORT_hdutl_gethdinf copies them
  int32_t count = 0;         // whole records present
  Pieces() = default;
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;
  ~Pieces();
};
// True when the element has hidden-line pieces (QDIMPORT_hdutl_gethdnum
// of at least 1); an element without a data2 block, as most are, is
// answered from its header.
bool has_pieces(const int32_t* ptr);
bool has_pieces(const int32_t* ptr, const Header& h);

// Reads the pieces of an element with `reclen` words per record. 0 with
// the pieces (count may be 0 when none is whole); 1 when the buffer cannot
// be allocated or the records cannot be read (nothing to emit).
int32_t read_pieces(const int32_t* ptr, int32_t reclen, Pieces* out);

// Start and end parameter of piece i of a line or arc.
void piece_range(const Pieces& p, int32_t i, double* s, double* e);

// Draws the stretch (from, to) of a line or arc; its result.
using StretchDraw = int32_t (*)(const int32_t* ptr, const double* block, double from, double to);

// The parameter walk over (block[3], block[4]) of a line (arc = false) or
// arc (arc = true): visible stretches between the pieces in the element's
// own style, hidden pieces in the element's hidden style (none for 9). Each
// stretch is drawn from a copy of the block with its range replaced.
// Result of the last stretch drawn, 1 before any.
int32_t parameter_walk(const int32_t* ptr, const double* block, const Pieces& pieces, bool arc, StretchDraw draw);

}  // namespace qdconv
