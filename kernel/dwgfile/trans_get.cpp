// Reading elements from the transfer mailbox: the current cell's elements
// are created anew under a container of the current model, with their
// patterns, attributes, set lists and additional data, and re-linked:
// compounds to their members, offset splines to their new parents, detail
// points, dittos and parts to the copies of their definitions, parameter
// tables merged, symbol indexes mapped to the target's symbol table.
//
// State: IOBF2 (positions), the pointer correspondence table, the cell
// records. Invariants:
//   1. Every length read from the stream is checked: below 2, or running
//      past the cell's data end, ends the read with 205.
//   2. The traversal state and the store owner are restored on every path.
#include <algorithm>
#include <cstring>

#include "ckarith.h"
#include "cel_blocks.h"
#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "entity_blocks.h"
#include "entity_svc.h"
#include "geom_telem.h"
#include "geometry_blocks.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "pdu.h"
#include "raster.h"
#include "subcore.h"
#include "symbols.h"
#include "trans.h"
#include "trans_words.h"

namespace {

constexpr int32_t kBadStream = TRANS_IO;
constexpr double kIdentity[5] = {0, 0, 1, 0, 1};

using Words = trans_words::Words;
// Shared by every read: each element overwrites the block of the one before it, so what is needed
// later, such as the source header pointer in word 1, is copied out at once.
Words block;  // the element's data block
Words extra;  // a tagged block or a user pattern's definition

bool group_transfer() { return C_parts_gtgrptrn() != 0; }

// The current cell's data end as a word number of the whole stream, and
// whether it bounds the read.
int64_t cell_end;
// Set per cell in C_trans_mbxget_dtin; read_element lifts it while it reads tagged blocks in a
// group transfer and puts it back afterwards.
bool cell_bounded;

// Blocks and words both count from 1. With 1000-word blocks, block 3 word 5 is 2005, and block 2
// word 1001, one past its end, gives 2001, the same as block 3 word 1. So the position stays right
// before the next block is loaded. The 64-bit product keeps long streams from overflowing.
int64_t data_position() { return int64_t(IOBF2.bfdcno - 1) * IOBF2.bfdsiz + IOBF2.bfdnwd; }

// The next data word, loading the next block at a boundary; false when the
// cell's data (or the stream) ends there.
bool peek(int32_t* word) {
  // cell_end is the last word that still belongs to the cell, so a position equal to it is
  // readable.
  if (cell_bounded && data_position() > cell_end) return false;
  if (IOBF2.bfdnwd > IOBF2.bfdsiz) {
    if (C_trans_mbxread(2) != 0 || IOBF2.bfdnwd > IOBF2.bfdsiz) return false;
    if (cell_bounded && data_position() > cell_end) return false;
  }
  *word = IOBF2.bufd.i4[IOBF2.bfdnwd - 1];
  // The position is not advanced: take_block reads this word again as the first of its len words.
  return true;
}

// Reads a block of len words (first word included) into buf; 205 for a
// length below 2 or one running past the cell's data.
int32_t take_block(int64_t len, Words& buf) {
  // The last word taken is position + len - 1. At position 100 a block of 5 covers 100 to 104, so
  // it passes with cell_end 104 and fails with 103.
  if (len < 2 || (cell_bounded && data_position() + len - 1 > cell_end)) return kBadStream;
  if (!buf.reserve(len)) return TRANS_NOMEM;
  return C_trans_mbxgetdt(int32_t(len), buf.w);
}

// Selects read_compound over read_element and also ends a compound's member list, so a type added
// here changes both.
bool is_compound_type(int32_t t, int32_t sub) {
  return (t == ELM_SYSTEM_SET && sub == 2) || (t >= 3014 && t <= 3016) || (t >= 3018 && t <= 3021) ||
         (t >= 9000 && t <= 9500);
}

// Without inheritance the values from the stream are applied. With it, setting 0 decides for the
// style and setting 2 for the width, and nonzero lets the value through.
bool inherit_allows(bool inherit, bool style) {
  if (!inherit) return true;
  return style ? C_styl2_gtinhert(0) != 0 : C_styl2_gtinhert(2) != 0;
}

// An attribute block read for element e.
void apply_attribute(ELMPTR e, const int32_t* b, int32_t len, bool inherit) {
  // Words 2 and 3 hold the packed kind and the size, the name starts at word 4. A shorter block is
  // ignored without an error, and the element stays as it is.
  if (len < 4) return;
  // Two values share the word: 0x00011546 gives kind 5446 and sub 1.
  const int32_t kind = b[2] & 0xFFFF;
  const int32_t sub = int32_t(uint32_t(b[2]) >> 16);
  int32_t size = b[3] & 0xFFFF;
  const char* name = reinterpret_cast<const char*>(b + 4);
  const int32_t name_bytes = 4 * (len - 4);
  // With inheritance on and setting 4 off, the stream's attributes are dropped, except those of
  // kind 5446 whose name does not begin with "TTF".
  if (inherit && C_styl2_gtinhert(4) == 0) {
    if (kind != 5446 || (name_bytes >= 3 && std::memcmp(name, "TTF", 3) == 0)) return;
  }
  // For code 11 the size is doubled to get bytes, so 20 becomes 40. A size of 0 stands for 256
  // units: 512 bytes here, 256 for sub 1.
  if (NLS_code_aspstxdm(sub) == 11)
    size = size == 0 ? 512 : 2 * size;
  else if (sub == 1 && size == 0)
    size = 256;
  // The name cannot be longer than the block that carries it: a block of 6 words leaves 8 bytes,
  // so a size of 256 is cut to 8. Without this the search would read beyond the block.
  if (size > name_bytes) size = name_bytes;
  ELMPTR att{};
  // An equal attribute already in the model is shared; a new one is made just when the search
  // leaves att empty.
  C_meqry_fndatt(kind, sub, name, size, &att);
  int32_t iret = 0;
  if (att.hp == 0) {
    const int32_t type[2] = {ELM_ELEMENT_LIST, NLS_code_aspstxdm(sub) == 11 ? NLS_code_asptxsgt(10) : 0};
    int32_t nm = 0;
    C_mecrt_makatt(type, kind, name, size, 0, &nm, &att, &iret);
    if (iret != 0 || att.hp == 0) return;
  }
  ELMPTR target = e;
  C_merpl_addatt(att, 1, 256, &target, &iret);
}

// An additional-data block read for element e; 100 from a setter, 205 for
// a broken record, else 0.
int32_t apply_additional(ELMPTR e, const int32_t* b, int32_t len, bool inherit) {
  C_mltmi_micrnt(e.mno);
  const bool style_ok = inherit_allows(inherit, true), width_ok = inherit_allows(inherit, false);
  // Done before the records and even when there are none: a style code of 200 or more drops by 100
  // (203 becomes 103), and a width code of 100 becomes 0. A style or width record that follows
  // then sets its own value.
  if (style_ok && C_mgqry_gethls(e) >= 200) C_mgrpl_chghls(e, C_mgqry_gethls(e) - 100);
  if (width_ok && C_mgqry_gethlw(e) == 100) C_mgrpl_chghlw(e, 0);
  // Records follow the tag word, each starting with its own length. With len 13, two records of 6
  // words move at from 1 to 7 to 13, where the loop ends; a second record of 7 would reach 14 and
  // give 205. The minimum of 2 also keeps the loop moving.
  for (int32_t at = 1; at < len;) {
    const int32_t rl = b[at];
    if (rl < 2 || int64_t(at) + rl > len) return kBadStream;
    const int32_t* r = b + at;
    int32_t st = 0;
    double v = 0.0;
    switch (r[1]) {
      case TRANS_AD_STYLE:
        // The value fills words 4 and 5, hence at least 6 words. It is copied bytewise because
        // word 4 need not be aligned for a double.
        if (rl >= 6 && style_ok) {
          std::memcpy(&v, r + 4, 8);
          st = C_styl2_chgstyl(e, r[2], v);
        }
        break;
      case TRANS_AD_WIDTH:
        if (rl >= 6 && width_ok) {
          std::memcpy(&v, r + 4, 8);
          st = C_styl2_chgwdth(e, 100, v, r[3]);
        }
        break;
      case TRANS_AD_HIDDEN:
        if (rl >= 4) {
          if (C_parts_gethdsty(e.mno) <= 0) C_parts_sethdsty(9);
          // The records as doubles: copied to an aligned buffer. A count
          // the record's words cannot hold is cut to its whole stretches.
          const int32_t words = rl - 4, per = vgk_parts_stretch_words(e);
          // For example, 20 words at 8 a stretch hold 2 whole stretches, so a count of 5 becomes
          // 2. If not even one fits, the record is skipped.
          int32_t count = r[2];
          if (per > 0 && count > words / per) {
            count = words / per;
            if (count < 1) break;
          }
          // The extra double makes room for an odd word count (7 words need 28 bytes and get 32)
          // and keeps the request above zero when the record has no words.
          const int32_t bytes = vgk_alloc_bytes(words / 2 + 1, 8);
          double* rec = bytes < 0 ? nullptr : static_cast<double*>(C_subcore_malloc(bytes));
          if (!rec) return TRANS_NOMEM;
          std::memcpy(rec, r + 4, size_t(words) * 4);
          // A failure becomes 150 and ends the whole block, but not before the buffer is freed.
          st = C_parts_sethdinf(e, count, rec) != 0 ? 150 : 0;
          C_subcore_free(rec);
          if (st == 150) return st;
        }
        break;
      case TRANS_AD_SPLFLAG:
        if (!IOBF2.trans_v3sim && r[2] >= 1 && rl >= 6) {
          const int32_t bytes = vgk_alloc_bytes(rl / 2 + 1, 8);
          double* ang = bytes < 0 ? nullptr : static_cast<double*>(C_subcore_malloc(bytes));
          if (!ang) return TRANS_NOMEM;
          // The buffer is larger than the record's data: for rl 12 it has 7 doubles and the record
          // fills 4. The rest must read as zero.
          std::memset(ang, 0, size_t(rl / 2 + 1) * 8);
          std::memcpy(ang, r + 4, size_t(rl - 4) * 4);
          // {6m, 5300, m, 0, 6m - 4 words}: m no larger than the record holds.
          C_spflg_flgadd(e, TRANS_AD_SPLFLAG, std::min(r[2], rl / 6), ang);
          C_subcore_free(ang);
        }
        break;
      case TRANS_AD_5400:
        if (!IOBF2.trans_v3sim && rl >= 3) st = C_mgrpl_repadta(e, 1, TRANS_AD_5400, 1, &r[2]);
        break;
      default: break;
    }
    // Of the setters' results that reach this point, 100 alone stops the read; after others the
    // next record is still applied.
    if (st == 100) return 100;
    at += rl;
  }
  return 0;
}

// Re-points a symbol at the target's entry for the (page, number) its
// source index stood for, adding the entry when the target lacks it.
void map_symbol(ELMPTR e) {
  const int32_t idx = C_meqry_gtsymidx(e);
  int32_t pn[2] = {0, 0};
  // Indexes on elements count from 1 and the lookup from 0. A symbol without an index, or one
  // whose source entry cannot be found, keeps what it has.
  if (idx < 1 || C_fkdt1_spgsno(2, idx - 1, pn) != 0) return;
  int32_t page = pn[0], number = pn[1];
  C_mltmi_micrnt(e.mno);
  int32_t tidx = 0, hed = 0, cnt = 0, iret = 1;
  C_meqry_qrysym(4, &tidx, &hed, &page, &number, &cnt, &iret);
  // An entry that exists gains one more user. When C_parts_gtcopypa is set and the entry is
  // lacking, the symbol keeps its source index and nothing is added.
  if (iret == 0 || C_parts_gtcopypa() != 0) {
    if (iret == 0) {
      C_merpl_chsymidx(e, tidx);
      C_merpl_adscnt(e, 1);
    }
    return;
  }
  // No usable table, or its maximum is reached: the symbol cannot be shown and is erased. Its
  // index is zeroed first because the source's number means nothing in the target's table.
  if (SYDTA.nxtidx > SYDTA.ssymax || SYDTA.nxtidx < 1 || !vgk_is_used_hp(SYDTA.ssyptr)) {
    C_merpl_chsymidx(e, 0);
    int32_t err = 0;
    C_mgers_erasee(e, &err);
    return;
  }
  // Two head words, then 4 words an entry: ssylen 402 holds 100 entries. At nxtidx 101 the table
  // grows by a quarter, 25 entries or 100 words, to ssylen 502. Small tables grow by at least 2
  // entries.
  if (SYDTA.nxtidx > (SYDTA.ssylen - 2) / 4) {  // ssylen: the table's words
    int32_t grow = (SYDTA.ssylen - 2) / 16;
    if (grow < 2) grow = 2;
    const ELMPTR tbl{MD.cmno, SYDTA.ssyptr};
    const int32_t plen = vgk_d4(vgk_h4(SYDTA.ssyptr + HW_DATA1)) - 2;
    int32_t dp = 0;
    if (C_mgcrt_expdata(2, tbl, 4 * grow, plen, &dp) != 0) return;
    SYDTA.ssylen = plen + 4 * grow + 2;
  }
  if (SYDTA.nxtidx > SYDTA.ssyuse) SYDTA.ssyuse = SYDTA.nxtidx;
  // The table accessors count entries from 0, while the index stored in the symbol is nxtidx
  // itself, counted from 1.
  const int32_t k = SYDTA.nxtidx - 1;
  C_merpl_ptssydat(k, 0, 0);
  C_merpl_ptssydat(k, 1, page);
  C_merpl_ptssydat(k, 2, number);
  C_merpl_ptssydat(k, 3, 1);
  C_mltmi_micrnt(e.mno);
  C_merpl_chsymidx(e, SYDTA.nxtidx);
  // Moves to the next entry whose page and number are both 0, or one past the last used. With
  // ssyuse 5, slot 3 just filled, slot 4 taken and slot 5 blank, it stops at 5; if 5 is taken too,
  // at 6. Stopping past the capacity makes the next call grow the table.
  while (SYDTA.nxtidx <= (SYDTA.ssylen - 2) / 4 && SYDTA.nxtidx <= SYDTA.ssyuse &&
         (C_meqry_gtssydat(SYDTA.nxtidx - 1, 1) != 0 || C_meqry_gtssydat(SYDTA.nxtidx - 1, 2) != 0))
    ++SYDTA.nxtidx;
}

// The hatching's pattern in the target: a system pattern registered when
// missing, a user pattern made from the definition block that follows.
int32_t read_pattern(ELMPTR e) {
  const int32_t patno = vgk_payload(e.hp, 0) & 0xFFFF;
  // Numbers 100 to 199 are user patterns, whose definition travels in the stream. Others are built
  // in and take nothing from the stream here.
  if (patno < 100 || patno > 199) {
    const int32_t chk = C_arf_chkpat(patno);
    if (chk != 1 && chk != 2) return 0;
    int32_t def[ARF_MAX_BUILTIN_WORDS];
    const int32_t n = C_arf_mkspblk(patno, def);
    if (n <= 1) return 0;
    ELMPTR out{};
    if (const int32_t st = C_arfl_ptstelm(ELM_USER_PATTERN, def, n, &out); st != 0) return st;
    int32_t ier = 0;
    C_merpl_stptrn(patno, out, &ier);
    return ier;
  }
  // The definition's first word is its length, itself included. The name is in words 3 and 4 and
  // the definition starts at word 6, so a block of 20 words carries 14 of definition.
  int32_t first = 0;
  if (!peek(&first)) return kBadStream;
  if (const int32_t st = take_block(first, extra); st != 0) return st;
  if (first < 7) return 0;  // the sender knew no definition: the number stays
  ELMPTR table{};
  if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &table) != 0) {
    // A model without patterns gets an empty pattern table to take it.
    const int32_t empty[2] = {0, 0};
    if (C_arfl_ptstelm(ELM_PATTERN_TABLE, empty, 2, &table) != 0) return VGK_E_FULL;
    (void)C_merpl_setmdlh(ELM_PATTERN_TABLE, table);
  }
  // The ninth byte stays zero and ends a name that uses all 8.
  char name[9] = {};
  std::memcpy(name, extra.w + 3, 8);
  ELMPTR def{};
  const int32_t st = C_arf_mkupblk2(first - 6, extra.w + 6, name, &def);
  // Status 3 is not a failure: the hatching is still given its pattern by name below.
  if (st == 3) {
    int32_t entry = 0;
    C_arf_chknpat(name, &entry);
  } else if (st != 0) {
    return st;
  }
  C_mltmi_micrnt(e.mno);
  // The number from the source may belong to another pattern in the target, so the hatching's
  // number is set anew from the name.
  return C_arf_chgpnum(name, e);
}

// Re-links a spline: offset splines to their parent's copy (erased when
// the parent did not travel); parents with offset splines recorded.
void link_spline(ELMPTR e, int32_t old) {
  C_mltmi_micrnt(e.mno);
  const int32_t sub = vgk_elm_subtype(e.hp);
  if (sub == 2) {
    // The spline's data still holds the parent's source pointer, which is the key to the
    // correspondence table. The lookup runs right after the spline is read, so a parent has to
    // come before its offset splines in the stream.
    const ELMPTR oldpar{e.mno, C_meqry_getparsp(e)};
    ELMPTR newpar{};
    int32_t iret = 1;
    C_trans_modptr(2, &oldpar, &newpar, &iret);
    C_mltmi_micrnt(e.mno);
    if (iret == 0) {
      C_merpl_chgparsp(e, newpar);
      C_merpl_addosp(e, &iret);
    } else {
      int32_t err = 0;
      C_mgers_erasee(e, &err);
    }
  } else if (sub == 0 || sub == 1 || sub == 4) {
    int32_t len = 0, list = 0;
    if (C_meqry_getoffsp(e, &len, &list) == 0 && (len != 0 || list != 0)) {
      // The pair of source and new pointer is recorded for the offset splines still to come. The
      // old list is then cleared since it names source elements; C_merpl_addosp links the copies
      // as they arrive.
      const ELMPTR o{e.mno, old};
      ELMPTR n = e;
      int32_t iret = 0;
      C_trans_modptr(1, &o, &n, &iret);
      C_mltmi_micrnt(e.mno);
      C_merpl_chgoffsp(e, 0, 0);
    }
  }
}

// The cell whose root was `old_def` in the source and that has been read.
int32_t copy_of_definition(int32_t old_def) {
  // ptr_work is 0 until the definition has been read, so a definition's cell must come before the
  // cells that use it. The result 0 means there is no copy to link to.
  for (int32_t i = 0; i < CELCHK.celcnt; ++i) {
    const cel_def_chkinf& rec = CELCHK.cell_head[i].chkinf;
    if (rec.ptr == old_def && rec.ptr_work != 0) return rec.ptr_work;
  }
  return 0;
}

// Removes the parameter entries the target must not take over: 17 words
// an entry from word 2; later entries move up, freed ones are blanked.
void del_gparam(ELMPTR t) {
  C_mltmi_micrnt(t.mno);
  const int32_t a = vgk_h4(t.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return;
  const int32_t plen = vgk_d4(a) - 2;
  // A block length of 55 leaves 53 words, less 2 leading words 51, so 3 entries.
  const int32_t n = plen > 2 ? (plen - 2) / 17 : 0;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    // A word number counted from 1: 2 head words and 2 leading words, then 17 per entry. The array
    // counts from 0, hence the - 1 at each access.
    const int32_t at = a + 2 + 2 + 17 * i;
    char name[21] = {};
    std::memcpy(name, &MD4D.base[at - 1], 20);
    bool blank = true;
    for (int k = 0; k < 20; ++k) blank &= name[k] == ' ' || name[k] == 0;
    // Blank entries are kept without asking for their name. Of three entries with the second
    // refused, the third moves into its place and the third slot is blanked.
    if (!blank && C_pdu_gparam_chkname(name) != 0) continue;  // removed
    if (kept != i) std::memmove(&MD4D.base[a + 2 + 2 + 17 * kept - 1], &MD4D.base[at - 1], 17 * 4);
    ++kept;
  }
  for (int32_t i = kept; i < n; ++i) {
    int32_t* w = &MD4D.base[a + 2 + 2 + 17 * i - 1];
    std::memset(w, ' ', 13 * 4);
    std::memset(w + 13, 0, 4 * 4);
  }
}

// Uses the same entry layout as del_gparam: 13 words of spaces and 4 of zero. The table keeps its
// size and loses its content.
void blank_entries(ELMPTR t) {
  C_mltmi_micrnt(t.mno);
  const int32_t a = vgk_h4(t.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return;
  const int32_t n = (vgk_d4(a) - 4) / 17;
  for (int32_t i = 0; i < n; ++i) {
    int32_t* w = &MD4D.base[a + 2 + 2 + 17 * i - 1];
    std::memset(w, ' ', 13 * 4);
    std::memset(w + 13, 0, 4 * 4);
  }
}

// Merges a received parameter table into the container's (or the model's).
void mbxget_cptb(ELMPTR container, ELMPTR received) {
  // Filtering comes first, so neither the model's table nor the container's takes over a refused
  // entry.
  del_gparam(received);
  const int32_t ct = vgk_elm_type(container.hp);
  const int32_t word = ct == ELM_VIEW ? 28 : 27;
  int32_t err = 0;
  // For a view the entries go to the model's table, kept in word 33 of element 1, and before the
  // view's own table is dealt with, because that step may blank or erase the received one. If the
  // model has no table, it gets a full copy.
  if (ct == ELM_VIEW) {
    const int32_t model_table = vgk_payload(1, 33);
    if (vgk_is_used_hp(model_table)) {
      C_pdu_mergetbl(received, container, ELMPTR{container.mno, model_table});
    } else {
      const int32_t a = vgk_h4(received.hp + HW_DATA1);
      const int32_t len = vgk_block_sane(a) ? vgk_d4(a) : 0;
      const int32_t hd[8] = {ELM_PARAMETER_TABLE, 0, 0, 0, 0, 0, 0, 0};
      ELMPTR copy{};
      if (len >= 2 && C_mgcrt_stodata(hd, len, &copy) == 0) {
        // The address is fetched again because creating the copy may have moved the received
        // table's block.
        const int32_t a2 = vgk_h4(received.hp + HW_DATA1);
        std::memcpy(&MD4D.base[vgk_h4(copy.hp + HW_DATA1) + 1], &MD4D.base[a2 + 1], size_t(len - 2) * 4);
        (void)C_mgrpl_replce_l(ELMPTR{container.mno, 1}, 1, 33, &copy.hp);
      }
    }
    C_mltmi_micrnt(container.mno);
  }
  // Without a table of its own the container adopts the received one, which must then stay alive.
  // With one, the entries are merged into it and the received table is erased.
  const int32_t held = vgk_payload(container.hp, word);
  if (!vgk_is_used_hp(held)) {
    (void)C_mgrpl_replce_l(container, 1, word, &received.hp);
    if (ct == ELM_VIEW) blank_entries(received);
  } else {
    C_pdu_mergetbl(received, container, ELMPTR{container.mno, held});
    C_mltmi_micrnt(container.mno);
    C_mgers_erasee(received, &err);
  }
}

// One element from the stream (its header already decoded); old receives
// its header pointer in the source.
int32_t read_element(int32_t kind, const int32_t header[10], int32_t data_len, ELMPTR* newptr, int32_t* old) {
  *newptr = ELMPTR{0, 0};
  const bool inherit = kind == 2;
  // The header counts as used from here on, even if reading the data then fails.
  IOBF2.bfhnwd += TRANS_HEADER_WORDS;
  // The block has two words before the data, its length and the source header pointer, so 10 data
  // words make a block of 12.
  if (const int32_t st = take_block(int64_t(data_len) + 2, block); st != 0) return st;
  *old = block.w[1];
  const int32_t t = header[0], sub = header[1];
  int32_t err = 0;
  if (t == ELM_CONTOUR) {
    const int32_t hd[8] = {t, sub, header[2], header[3], header[4], header[5], header[6], header[7]};
    err = C_mgcrt_stodata(hd, data_len + 2, newptr);
    if (err == 0 && data_len > 0) err = C_mgrpl_replce_l(*newptr, data_len, 0, block.w + 2);
  } else {
    int32_t hd[8] = {t, sub, header[2], header[3], header[4], header[5], header[6], header[7]};
    int32_t name = 0;
    if (inherit)
      C_mgcrt_stoelm_i(hd, data_len, block.w + 2, &name, newptr, &err);
    else
      C_mgcrt_stoelm_l(hd, data_len, block.w + 2, &name, newptr, &err);
  }
  if (err != 0) return err == VGK_E_NOMEM ? int32_t(TRANS_NOMEM) : int32_t(VGK_E_FULL);
  const ELMPTR e = *newptr;
  if (header[8] != 0) C_mgrpl_chgwork(e, header[8]);
  int32_t status = 0;
  C_mgqry_getstats(e, &status);
  // Bits 2 to 13 of the source's status are not taken over. The others are added to what the new
  // element already has.
  uint32_t st = uint32_t(status) | (uint32_t(header[9]) & ~(0xFFFu << 2));
  if (IOBF2.bfsmbl == 1 || group_transfer() || C_parts_gteditpa() != 0) st &= ~(1u << VGK_ST_PDB);
  if (IOBF2.bfsmbl == 1 || C_parts_gtshrdpa() != 0) st &= ~(0xFu << (VGK_ST_GRPB0 + 1));
  C_mgrpl_chgstats(e, int32_t(st));
  // The definition stands between the element's data and its tagged blocks. It must be read now,
  // or its length word would be met by the loop below.
  if (t == ELM_HATCH)
    if (const int32_t rc = read_pattern(e); rc != 0) return rc;
  // Tagged blocks that follow the element's data.
  const bool bounded = cell_bounded;
  // Changed for this loop alone. Each way out of the loop is a break, so the old value comes back
  // even after an error.
  if (group_transfer()) cell_bounded = false;
  int32_t rc = 0;
  for (int32_t w = 0; rc == 0 && peek(&w);) {
    const uint32_t tag = uint32_t(w) & TRANS_TAG_MASK;
    const int64_t len = uint32_t(w) & ~TRANS_TAG_MASK;
    // A word without tag bits starts the next element's data. It was just peeked at, so it stays
    // in the stream for the next read.
    if (tag == 0) break;
    if (IOBF2.bfsmbl == 1 && !(tag & TRANS_TAG_ADDDATA)) break;
    if ((rc = take_block(len, extra)) != 0) break;
    if (tag & TRANS_TAG_ATTR) {
      apply_attribute(e, extra.w, int32_t(len), inherit);
    } else if (tag & TRANS_TAG_SETLIST) {
      int32_t dp = 0;
      if (len >= 3 && C_mgcrt_expdata(3, e, int32_t(len) - 2, 0, &dp) == 0)
        std::memcpy(&MD4D.base[dp + 1], extra.w + 2, size_t(len - 2) * 4);
    } else {
      rc = apply_additional(e, extra.w, int32_t(len), inherit);
      // Additional data closes the element's tagged blocks.
      break;
    }
  }
  cell_bounded = bounded;
  if (rc != 0) return rc;
  C_mltmi_micrnt(e.mno);
  // Kept as the last step because map_symbol may erase the element.
  if (SMTRN.lsmtrn != 0 && t == ELM_SYMBOL && (sub == 0 || sub == 1)) map_symbol(e);
  return 0;
}

int32_t read_compound(int32_t kind, const int32_t header[10], int32_t data_len, ELMPTR* newptr,
                      int32_t hrno[2], int32_t drno[2], int32_t* old_out) {
  int32_t old = 0;
  if (const int32_t st = read_element(kind, header, data_len, newptr, &old); st != 0) return st;
  *old_out = old;
  const ELMPTR c = *newptr;
  C_mltmi_micrnt(c.mno);
  // Must be read before the data is cleared below, which wipes this word too.
  const int32_t count = vgk_payload(c.hp, 0);
  // The data still holds source pointers of the members. They are zeroed so that C_merpl_addmem
  // fills the places with the copies.
  if (data_len > 0) {
    const int32_t a = vgk_h4(c.hp + HW_DATA1);
    std::memset(&MD4D.base[a + 1], 0, size_t(data_len) * 4);
  }
  const bool text_set = header[0] == ELM_SYSTEM_SET && header[1] == 2;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t save[6] = {IOBF2.bfhcno, IOBF2.bfhnwd, IOBF2.bfdcno, IOBF2.bfdnwd, hrno[0], hrno[1]};
    int32_t h[10], len = 0;
    int32_t st = C_trans_mbxhead(hrno, drno, h, &len);
    if (st != 0) return st;
    // The headers ran out before count members were read: the compound ends with those it has.
    if (hrno[0] == 0) return 0;
    // A compound is not taken as a member of another, so its header ends this list even if count
    // is not reached.
    if (is_compound_type(h[0], h[1])) {
      // The next compound starts here: put the positions back.
      IOBF2.bfhnwd = save[1], IOBF2.bfdnwd = save[3];
      hrno[0] = save[4], hrno[1] = save[5];
      (void)save[0], (void)save[2];
      return 0;
    }
    ELMPTR m{};
    // The mode is switched back before st is tested, so a failed member does not leave it on.
    // Members are read with kind 1 whatever the compound's own kind.
    C_mgoper_modset(1, 15);
    st = read_element(1, h, len, &m, &old);
    C_mgoper_modset(2, 15);
    if (st != 0) return st;
    C_mltmi_micrnt(m.mno);
    if (h[0] == ELM_TEXT && text_set && (IOBF2.bfsmbl == 1 || IOBF2.trans_v3sim)) {
      int32_t s = 0;
      C_mgqry_getstats(m, &s);
      C_mgrpl_chgstats(m, s | (1 << VGK_ST_HIDB));
    }
    int32_t err = 0;
    ELMPTR mm = m;
    C_merpl_addmem(c, 1, k, &mm, &err);
    // Comes after the member is added, since an offset spline without a parent copy is erased
    // here.
    if (h[0] == ELM_SPLINE) link_spline(m, old);
  }
  return 0;
}

}  // namespace

int32_t C_trans_mbxgetel(int32_t kind, ELMPTR* newptr, int32_t hrno[2], int32_t drno[2], const int32_t header[10],
                         int32_t data_len, ELMPTR parent) {
  (void)hrno, (void)drno;
  if (kind != 1 && kind != 2) return TRANS_BADOPT;
  // The parent stays the store owner after the return; C_trans_mbxget is the one that saves and
  // restores it.
  C_mecrt_ststoelm(parent);
  int32_t old = 0;
  return read_element(kind, header, data_len, newptr, &old);
}

int32_t C_trans_mbxgetcm(int32_t kind, ELMPTR* newptr, int32_t hrno[2], int32_t drno[2], const int32_t header[10],
                         int32_t data_len, ELMPTR parent) {
  if (kind != 1 && kind != 2) return TRANS_BADOPT;
  C_mecrt_ststoelm(parent);
  int32_t old = 0;
  // hrno and drno come back moved past the members' headers, so the caller goes on with the
  // element after the compound.
  return read_compound(kind, header, data_len, newptr, hrno, drno, &old);
}

namespace {

int32_t C_trans_mbxget_dtin(bool inherit, ELMPTR container) {
  const int32_t kind = inherit ? 2 : 1;
  if (!inherit) C_mgoper_modset(1, 15);
  ELMPTR none{};
  int32_t iret = 0;
  // Clears the correspondence table, so that pointers of an earlier cell cannot match those of
  // this one.
  C_trans_modptr(0, &none, &none, &iret);
  cel_def_chkinf rec{};
  // bfcvd counts cells from 1, the records from 0. If the record cannot be had, the read is
  // unbounded, the cell_end computed next is not used, and the end of the stream is what stops it.
  cell_bounded = IOBF2.bfcvd > 0 && C_cel_edcelinf(1, IOBF2.bfcvd - 1, &rec) == 0;
  cell_end = int64_t(rec.bfinf.data_enblk - 1) * IOBF2.bfdsiz + rec.bfinf.data_enrec;
  C_mltmi_micrnt(container.mno);
  const int32_t ct = vgk_elm_type(container.hp);
  const bool detail = ct == ELM_DETAIL;
  // The simulated backend moves what it reads into a view's axis.
  double axis[5];
  int32_t vord = 0;
  C_meqry_getax(&vord, axis);
  const bool sim_axis = IOBF2.trans_v3sim && IUETRN.trans_flag != 0 && ct == ELM_VIEW &&
                        std::memcmp(axis, kIdentity, sizeof axis) != 0;
  int32_t hrno[2] = {0, 0}, drno[2] = {0, 0};
  int32_t status = 0;
  ELMPTR key{};
  for (;;) {
    int32_t h[10], len = 0;
    status = C_trans_mbxhead(hrno, drno, h, &len);
    if (status != 0 || hrno[0] == 0) break;
    if (len < 0) {
      status = kBadStream;
      break;
    }
    C_mltmi_micrnt(container.mno);
    const int32_t t = h[0];
    if (t == ELM_POINT) {
      const int32_t s = h[1];
      // A detail has one place each for its points, words 24 and 25. Subtype 1 needs word 25 free,
      // subtype 2 word 24, subtype 3 both. Otherwise the point becomes a plain one of subtype 0: a
      // subtype 3 point arriving when word 24 is set is one such case. This is settled before the
      // element is created from h.
      const bool w24 = vgk_payload(container.hp, 24) == 0, w25 = vgk_payload(container.hp, 25) == 0;
      const bool keep = detail && ((s == 1 && w25) || (s == 2 && w24) || (s == 3 && w24 && w25));
      if (!keep) h[1] = 0;
    }
    ELMPTR e{};
    int32_t old = 0;
    C_mecrt_ststoelm(container);
    if (is_compound_type(t, h[1])) {
      status = read_compound(kind, h, len, &e, hrno, drno, &old);
    } else {
      status = read_element(kind, h, len, &e, &old);
    }
    if (status != 0) break;
    C_mltmi_micrnt(container.mno);
    if (sim_axis) C_geom_telem(kIdentity, axis, e);
    int32_t err = 0;
    switch (t) {
      case ELM_POINT: {
        // h[1] was already reduced above, so a subtype of 1 to 3 here means a detail whose places
        // are free.
        const int32_t s = h[1];
        if (s == 2 || s == 3) (void)C_mgrpl_replce_l(container, 1, 24, &e.hp);
        if (s == 1 || s == 3) (void)C_mgrpl_replce_l(container, 1, 25, &e.hp);
        break;
      }
      case ELM_SPLINE: link_spline(e, old); break;
      case ELM_AXIS: {
        int32_t s = 0;
        C_mgqry_getstats(e, &s);
        C_mgrpl_chgstats(e, s & ~1);
        if (ct == ELM_VIEW) {
          C_mgrpl_chgsgt(e, 1);
        } else if (detail) {
          // A detail takes one axis: it is erased if word 24 is already filled or if its
          // VGK_ST_PDB bit is not set.
          if (vgk_payload(container.hp, 24) != 0 || !((uint32_t(s) >> VGK_ST_PDB) & 1u)) {
            C_mgers_erasee(e, &err);
          } else {
            // Re-created from its first four data words.
            int32_t words[4];
            for (int k = 0; k < 4; ++k) words[k] = vgk_payload(e.hp, k);
            int32_t hd[8] = {t, h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
            int32_t name = 0;
            ELMPTR copy{};
            C_mgcrt_stoelm_l(hd, 4, words, &name, &copy, &err);
            if (err == 0) {
              C_mgrpl_chgwork(copy, vgk_h4(e.hp + HW_WORK));
              const int32_t sa = vgk_h4(e.hp + HW_SET);
              if (vgk_block_sane(sa)) {
                int32_t dp = 0;
                const int32_t sl = vgk_d4(sa);
                if (C_mgcrt_expdata(3, copy, sl - 2, 0, &dp) == 0) {
                  // Read again, since expanding the copy's set list may have moved the block; the
                  // length in sl still holds.
                  const int32_t sa2 = vgk_h4(e.hp + HW_SET);
                  std::memcpy(&MD4D.base[dp + 1], &MD4D.base[sa2 + 1], size_t(sl - 2) * 4);
                }
              }
              C_mgrpl_chgstats(e, vgk_h4(e.hp + HW_STATUS));
              vgk_h4_put(e.hp + HW_SET, 0);  // the copy holds the set list now
              C_mgers_erasee(e, &err);
              (void)C_mgrpl_replce_l(container, 1, 24, &copy.hp);
            }
          }
        } else if (ct == ELM_PART_HOLDER && h[1] == 0) {
          // The first axis of subtype 0 becomes the holder's own in word 29. Later ones are kept
          // with subtype 1.
          if (vgk_payload(container.hp, 29) == 0)
            (void)C_mgrpl_replce_l(container, 1, 29, &e.hp);
          else
            C_mgrpl_chgsgt(e, 1);
        }
        break;
      }
      case ELM_DITTO:
      case ELM_PART: {
        const bool count_rule = t == ELM_DITTO && ((IUETRN.trans_flag != 0 && IUETRN.modflg == 0) ||
                                                   C_parts_gtcopypa() != 0);
        // In these cases the ditto keeps the definition it names, which gains one user instead of
        // being replaced by a copy.
        if (count_rule) {
          C_merpl_addcnt(e, 1);
          break;
        }
        const int32_t def = t == ELM_DITTO ? C_meqry_getdthdr(e) : C_meqry_getpahdr(e);
        C_mltmi_micrnt(container.mno);
        const int32_t copy = copy_of_definition(def);
        // Word 11 is turned from the source's definition to its copy. A part is also entered in
        // word 30 of that copy, so the two point at each other.
        if (copy != 0) {
          (void)C_mgrpl_replce_l(e, 1, 11, &copy);
          if (t == ELM_PART) (void)C_mgrpl_replce_l(ELMPTR{e.mno, copy}, 1, 30, &e.hp);
        } else {
          // Without a copy the instance would keep a pointer that is valid only in the source, so
          // it is erased.
          C_parts_sttoppar(0);
          C_mgers_erasee(e, &err);
          C_parts_sttoppar(1);
        }
        break;
      }
      case ELM_CONTOUR: (void)C_mgrpl_replce_l(container, 1, 28, &e.hp); break;
      case ELM_PARAMETER_TABLE:
        if (!IOBF2.trans_v3sim) mbxget_cptb(container, e);
        break;
      default: break;
    }
    // For a compound, old is its own source pointer, not that of its last member. The result waits
    // in key because keyptr[1] must remain the source's value while elements are still compared
    // with it.
    if (IUETRN.trans_flag != 0 && old == IUETRN.keyptr[1]) key = e;
  }
  if (key.hp != 0 && (IUETRN.trans_flag != 0 || IUETRN.image_mode != 0)) {
    IUETRN.keyptr[0] = key.mno;
    IUETRN.keyptr[1] = key.hp;
  }
  if (!inherit) C_mgoper_modset(2, 15);
  return status;
}

}  // namespace

int32_t C_trans_mbxget(int32_t iopt, ELMPTR ptr) {
  // Both early returns come before anything is saved or changed in the traversal, so they have
  // nothing to restore.
  if (iopt != 1 && iopt != 2) return TRANS_BADOPT;
  if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) return 1;
  int32_t order[8], view = 0, which = 0;
  C_mgoper_gettrv(order, &view, &which);
  C_mgoper_rstrvs();
  int32_t vord = 0, mcurp = 0, stoelm = 0;
  ELMPTR vd{};
  C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm);
  // Errors are carried in rc rather than returned here, so the traversal state and the store owner
  // are put back after a failed read as well.
  const int32_t rc = C_trans_mbxget_dtin(iopt == 2, ptr);
  C_mltmi_micrnt(ptr.mno);
  if (vd.hp != 0) C_meoper_setvdp(vd, mcurp, stoelm);
  C_mgoper_settrv(order, view, which);
  return rc;
}
