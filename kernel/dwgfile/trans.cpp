// The element transfer mailbox: its head and data streams of 4096-word
// blocks in memory or in work files, cells in the check-cell table, the
// pointer correspondence table and the pointer stack.
//
// State: IOBF2 (the mailbox), the backend chosen at the first open, the
// correspondence table and the stack. Invariants:
//   1. A header never straddles two head blocks.
//   2. Memory streams grow geometrically; `cnt` counts the blocks in use.
//   3. Work files are created new (an existing file or link is never opened
//      or truncated) and a discarding close deletes them.
//   4. The stack holds at most 32,767 values; positions below 1 read 0.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cel_blocks.h"
#include "cfgblocks.h"
#include "ovut2.h"
#include "subcore.h"
#include "trans.h"
#include "vvtbl.h"
#include "win/crt.h"

// Carries elements as two parallel streams, headers in one and data words in the other, each
// worked through a one-block buffer with a 1-based word position that is written out or refilled
// when it runs past the end. A writer opens with 1, marks a cell, then puts a header followed by
// its data for each element, and closes with 2 to keep the contents. A reader opens with 2, steps
// to a cell with C_trans_mbxskip and alternates C_trans_mbxhead and C_trans_mbxgetdt. Reading
// depends on consuming exactly the data words written, because a length is taken from wherever the
// data position stands. The pointer table and the stack are independent of the streams.
IOBF2_BLOCK IOBF2;

namespace {

int32_t backend;  // 0 not chosen yet, 1 memory, 2 files

// Stream 1 is the head stream; any other number selects the data stream here and in the four
// accessors below, so the entry points that take a stream number from outside check it first.
trans_def_blkinf& info(int32_t stream) {
  return stream == 1 ? IOBF2.trans_admin.head_inf : IOBF2.trans_admin.data_inf;
}
trans_def_utag& buffer(int32_t stream) { return stream == 1 ? IOBF2.bufh : IOBF2.bufd; }
int32_t& block_no(int32_t stream) { return stream == 1 ? IOBF2.bfhcno : IOBF2.bfdcno; }
int32_t& block_count(int32_t stream) { return stream == 1 ? IOBF2.bfhnum : IOBF2.bfdnum; }
int32_t& word_pos(int32_t stream) { return stream == 1 ? IOBF2.bfhnwd : IOBF2.bfdnwd; }

// Needed beside proc_mode because the simulated open and close leave proc_mode alone; open_mode
// accepts either sign of an open mailbox.
bool sim_open;  // the simulated backend holds an open mailbox

bool open_mode() { return sim_open || IOBF2.trans_admin.proc_mode == 1 || IOBF2.trans_admin.proc_mode == 2; }

// Codes not listed fall through to TRANS_IO, so a short transfer that left no specific error still
// comes back as a failure.
int32_t map_file_error(int32_t err) {
  if (err == SYS_FERR_NOSPACE) return TRANS_NOFILE;
  if (err == SYS_FERR_PERM || err == SYS_FERR_BUSY) return TRANS_REFUSED;
  return TRANS_IO;
}

// The counts are cleared with the pointer, so the next C_trans_mbxalloc starts from an empty
// stream and does not trust a stale `room`.
void free_blocks(int32_t stream) {
  trans_def_blkinf& s = info(stream);
  C_subcore_free(s.block);
  s.block = nullptr;
  s.cnt = s.num = s.room = 0;
}

// A fresh work file for a stream in "VGRAPH" of volume `drive` (the work
// volume), created new; 0 or 261.
int32_t make_file(int32_t stream, int32_t drive = VGFILE.wrkdrv) {
  trans_def_blkinf& s = info(stream);
  // A name left by an earlier keeping close is used again, and `drive` is then ignored. This is
  // how a reopen for reading finds the stored blocks.
  if (!s.filename[0]) {
    const char* volume = drive ? IDM_idm_vvtbl_vvname(drive, 0) : nullptr;
    char dir[MAX_PATH] = "";
    if (!volume || !volume[0]) return TRANS_NOFILE;
    const int n = std::snprintf(dir, sizeof dir, "%s:\\VGRAPH", volume);
    if (n <= 0 || size_t(n) >= sizeof dir) return TRANS_NOFILE;
    const char* ext = stream == 1 ? ".BFH" : ".BFD";
    // Tries 0 to 99 ask for a name and try to create it; the 101st pass gives up.
    for (int attempt = 0;; ++attempt) {
      char name[MAX_PATH] = "";
      if (attempt == 100 || SYS_file_wfname(dir, ext, 0, name) != 0) return TRANS_NOFILE;
      // _O_EXCL makes the existence check and the creation one step. The descriptor is closed at
      // once, since the stream is later opened by name through SYS_file_open.
      const int fd = vgcrt_open(name, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
      if (fd >= 0) {
        vgcrt_close(fd);
        std::memcpy(s.filename, name, sizeof s.filename - 1);
        break;
      }
      // Only a name taken between the suggestion and the creation is worth another try; other
      // errors would repeat.
      if (errno != EEXIST) return TRANS_NOFILE;
    }
  }
  return 0;
}

int32_t open_file(int32_t stream, bool write) {
  if (const int32_t rc = make_file(stream); rc != 0) return rc;
  trans_def_blkinf& s = info(stream);
  // "w+b" empties the file for a new mailbox, while "r+b" keeps the blocks that a reader needs.
  s.fh = SYS_file_open(s.filename, write ? "w+b" : "r+b", 0);
  return s.fh ? 0 : TRANS_NOFILE;
}

// Closes a stream's file; with `remove` deletes it and forgets its name.
int32_t close_file(int32_t stream, bool remove) {
  trans_def_blkinf& s = info(stream);
  int32_t rc = 0;
  // The file is closed before it is deleted, as Windows normally refuses to delete an open file.
  // The handle is dropped even when closing fails, so it cannot be closed twice, and the first
  // error is the one returned.
  if (s.fh && SYS_file_close(s.fh) != 0) rc = TRANS_IO;
  s.fh = nullptr;
  if (remove && s.filename[0]) {
    if (SYS_file_delete(s.filename, 0) != 0 && rc == 0) rc = TRANS_IO;
    s.filename[0] = '\0';
  }
  return rc;
}

// Loads block `block` (1-based) of a stream into its buffer.
int32_t load_block(int32_t stream, int32_t block) {
  block_no(stream) = block;
  trans_def_blkinf& s = info(stream);
  if (IOBF2.trans_v3sim) {
    if (block_count(stream) <= 1) return 0;  // the one block stays in the buffer
    // Blocks count from 1 and file offsets from 0: block 3 starts after two blocks, at 2 *
    // TRANS_BLOCK_BYTES.
    if (!s.fh || SYS_file_seek(s.fh, 0, (block - 1) * TRANS_BLOCK_BYTES) != 0) return TRANS_OTHER_BACKEND;
    if (SYS_file_read(s.fh, &buffer(stream), TRANS_BLOCK_BYTES) != TRANS_BLOCK_BYTES) return TRANS_OTHER_BACKEND;
    word_pos(stream) = 1;
    return 0;
  }
  if (IOBF2.trans_admin.proc_mode == 1) {
    // `num` is the index of the next block to read from memory, so block 3 needs num = 2.
    s.num = block - 1;
  } else if (s.fh) {
    if (SYS_file_seek(s.fh, 0, (block - 1) * TRANS_BLOCK_BYTES) != 0) return TRANS_IO;
  }
  // C_trans_mbxread adds one to the block number after loading. Setting it one lower first makes
  // it end at `block`.
  block_no(stream) = block - 1;
  return C_trans_mbxread(stream);
}

// The cell record of the current cell, or false.
bool current_cell(cel_def_chkinf* rec) {
  // Cell numbers start at 1 and table rows at 0. The record is zeroed first, so without a current
  // cell head_enblk is 0, which C_trans_mbxhead takes as a cell with no headers.
  std::memset(rec, 0, sizeof *rec);
  return IOBF2.bfcvd > 0 && C_cel_edcelinf(1, IOBF2.bfcvd - 1, rec) == 0;
}

// The correspondence table. Old pointers are found through a hash index of
// (model, old pointer) holding the first entry of each key, so a lookup
// answers the first match as a walk of the entries would.
struct PointerTable {
  // Three parallel arrays, one entry across all of them: model, old pointer, new pointer. No model
  // is stored for the new pointer; lookups answer with `mno`.
  int32_t* ptno = nullptr;
  int32_t* ptro = nullptr;
  int32_t* ptrn = nullptr;
  // Entries in use, entries allocated, and the model of the first entry added.
  int32_t nptr = 0, nmax = 0, mno = 0;
  int32_t* index = nullptr;  // entry + 1 per slot, 0 empty
  int32_t slots = 0;         // a power of two, at least twice nptr
} ptrtab;

// Model and pointer are joined into one 64-bit key. Taking the upper half of the product lets both
// influence the low bits that find_slot uses.
uint32_t hash_of(int32_t mno, int32_t hp) {
  uint64_t k = (uint64_t(uint32_t(mno)) << 32) | uint32_t(hp);
  k *= 0x9E3779B97F4A7C15ull;
  return uint32_t(k >> 32);
}

// The slot of key, or of the empty place where it would go.
int32_t find_slot(const PointerTable& t, int32_t mno, int32_t hp) {
  // The mask replaces a modulo and works only while `slots` is a power of two. Collisions move on
  // to the next slot with wraparound; the search ends because index_room keeps at least half the
  // slots empty.
  uint32_t i = hash_of(mno, hp) & uint32_t(t.slots - 1);
  while (t.index[i] != 0) {
    const int32_t e = t.index[i] - 1;
    if (t.ptno[e] == mno && t.ptro[e] == hp) break;
    i = (i + 1) & uint32_t(t.slots - 1);
  }
  return int32_t(i);
}

// Makes room in the index for one more entry; false without memory.
bool index_room(PointerTable& t) {
  // The table doubles before it gets more than half full: 512 slots hold 256 entries, and the
  // 257th (514 > 512) moves it to 1024.
  if (t.slots > 0 && (t.nptr + 1) * 2 <= t.slots) return true;
  const int32_t slots = t.slots > 0 ? t.slots * 2 : 512;
  // The new index is allocated before the old one is freed, so running out of memory leaves the
  // existing lookups working.
  auto* fresh = static_cast<int32_t*>(C_subcore_malloc(slots * int32_t(sizeof(int32_t))));
  if (!fresh) return false;
  std::memset(fresh, 0, size_t(slots) * sizeof(int32_t));
  C_subcore_free(t.index);
  t.index = fresh;
  t.slots = slots;
  // Slots depend on the table size, so the entries must be placed again. Going in entry order and
  // filling only empty slots keeps the earliest entry of a duplicated key as the one found.
  for (int32_t e = 0; e < t.nptr; ++e) {
    const int32_t slot = find_slot(t, t.ptno[e], t.ptro[e]);
    if (t.index[slot] == 0) t.index[slot] = e + 1;
  }
  return true;
}

// Values live in linked chunks, so growing the stack does not move stored ones. `next` serves the
// walk to a position, `prev` the step back when a chunk empties.
struct StackChunk {
  StackChunk* next;
  StackChunk* prev;
  int32_t values[TRANS_STACK_CHUNK];
};
StackChunk* stack_first;
StackChunk* stack_current;
// The total number of values, while stack_pos counts only those used in the current chunk.
int16_t stack_count;
int16_t stack_pos;

}  // namespace

// ---- Simulated backend -------------------------------------------------------------------------------
// Both streams live in work files of the volume captured at the open for
// writing; a stream of one block is never written to a file. A failed
// block write or read is reported with 1.

int32_t C_trans_bfnxtb(int32_t iopt, int32_t stream, int32_t n) {
  // Option 1 stores the buffer and moves on by `n` blocks; other options read the next block.
  // Reading relies on the file standing at that block, which the open, a seek or the previous read
  // has arranged.
  trans_def_blkinf& s = info(stream);
  if (iopt == 1) {
    // The file is made only when a first block is full, which is why a one-block stream needs
    // none.
    if (!s.fh) {
      if (make_file(stream, IOBF2.bfdriv) != 0) return TRANS_OTHER_BACKEND;
      s.fh = SYS_file_open(s.filename, "w+b", 0);
      if (!s.fh) return TRANS_OTHER_BACKEND;
    }
    const bool ok = SYS_file_write(s.fh, &buffer(stream), TRANS_BLOCK_BYTES) == TRANS_BLOCK_BYTES;
    // The position advances and the buffer is cleared even if the write failed, so the failed
    // block's contents are gone and only the return value tells.
    block_no(stream) += n;
    block_count(stream) = block_no(stream);
    word_pos(stream) = 1;
    std::memset(&buffer(stream), 0, TRANS_BLOCK_BYTES);
    return ok ? 0 : TRANS_OTHER_BACKEND;
  }
  // At the last block this returns 0 with the buffer and word position unchanged. C_trans_mbxgetdt
  // recognises the end by the position still lying past the buffer.
  if (block_no(stream) >= block_count(stream)) return 0;
  ++block_no(stream);
  word_pos(stream) = 1;
  if (!s.fh || SYS_file_read(s.fh, &buffer(stream), TRANS_BLOCK_BYTES) != TRANS_BLOCK_BYTES) return TRANS_OTHER_BACKEND;
  return 0;
}

// 1 keeps the contents (the last blocks written out), 2 discards them
// (files deleted), 12 closes the files only.
int32_t C_trans_bfclos(int32_t iopt) {
  int32_t rc = 0;
  for (int32_t stream : {1, 2}) {
    trans_def_blkinf& s = info(stream);
    // Full blocks were stored as they filled, so only the last one is still in the buffer. A
    // stream with a single block stays there and is picked up by the next open for reading.
    if (iopt == 1 && block_count(stream) > 1 && s.fh &&
        SYS_file_write(s.fh, &buffer(stream), TRANS_BLOCK_BYTES) != TRANS_BLOCK_BYTES)
      rc = TRANS_OTHER_BACKEND;
    // Options 1 and 12 keep the file name, without which a later open for reading could not find
    // the blocks.
    if (close_file(stream, iopt == 2) != 0) rc = TRANS_OTHER_BACKEND;
  }
  sim_open = false;
  return rc;
}

int32_t C_trans_bfopen(int32_t iopt) {
  IOBF2.bfhsiz = IOBF2.bfdsiz = TRANS_BLOCK_WORDS;
  IOBF2.bfhcno = IOBF2.bfdcno = 1;
  IOBF2.bfhnwd = IOBF2.bfdnwd = 1;
  IOBF2.bfcvd = 0;
  if (iopt == 1) {
    C_trans_bfclos(2);  // an open for writing starts empty
    // The volume is remembered here because the files are created later, when the first block
    // fills; a change of the work volume in between has no effect on this mailbox.
    IOBF2.bfdriv = VGFILE.wrkdrv;
    IOBF2.bfiopt = 1;
    IOBF2.bfhnum = IOBF2.bfdnum = 1;
    IOBF2.bfvdno = 0;
    std::memset(&IOBF2.bufh, 0, sizeof IOBF2.bufh);
    std::memset(&IOBF2.bufd, 0, sizeof IOBF2.bufd);
    sim_open = true;
    return 0;
  }
  for (int32_t stream : {1, 2}) {
    if (block_count(stream) <= 1) continue;  // its buffer still holds the data written
    trans_def_blkinf& s = info(stream);
    if (s.fh) SYS_file_close(s.fh);
    // Reopening puts the file back at its start, so the read below fetches block 1 and the
    // following sequential reads continue with block 2.
    s.fh = s.filename[0] ? SYS_file_open(s.filename, "r+b", 0) : nullptr;
    if (!s.fh || SYS_file_read(s.fh, &buffer(stream), TRANS_BLOCK_BYTES) != TRANS_BLOCK_BYTES) {
      close_file(stream, false);
      return TRANS_OTHER_BACKEND;
    }
  }
  sim_open = true;
  return 0;
}

// ---- Blocks ----------------------------------------------------------------------------------------

int32_t C_trans_mbxalloc(int32_t stream, int32_t n) {
  // Grows the stream to `n` blocks in use and does not shrink it; a smaller or equal `n`, or 0,
  // succeeds without change.
  if (n < 0 || (stream != 1 && stream != 2)) return TRANS_BADOPT;
  trans_def_blkinf& s = info(stream);
  if (!s.block) s.cnt = s.num = s.room = 0;
  if (n == 0 || n <= s.cnt) return 0;
  if (n > s.room) {
    // Doubling keeps repeated one-block growth cheap: with room for 4 blocks, asking for 5
    // allocates 8. Near the integer limit it takes exactly `n`, so the doubling cannot overflow.
    int32_t room = s.room > 0 ? s.room : 1;
    while (room < n) room = room > INT32_MAX / 2 ? n : room * 2;
    // The size is computed in 64 bits because the allocator takes a 32-bit count; a larger request
    // is treated as out of memory.
    const int64_t bytes = int64_t(room) * TRANS_BLOCK_BYTES;
    auto* p = bytes > INT32_MAX ? nullptr
                                : static_cast<trans_def_bufinf*>(C_subcore_realloc(s.block, int32_t(bytes)));
    if (!p) {
      // Running out of memory discards both streams, since headers without their data, or the
      // reverse, are of no use. Blocks stored earlier are lost too.
      free_blocks(1);
      free_blocks(2);
      return TRANS_NOMEM;
    }
    s.block = p;
    s.room = room;
  }
  // The blocks added are zeroed because memory gained from a realloc has undefined contents.
  std::memset(s.block + s.cnt, 0, size_t(n - s.cnt) * TRANS_BLOCK_BYTES);
  s.cnt = n;
  return 0;
}

// Stores the current buffer as the next block and starts an empty one. The cleared buffer means
// the unused tail of a partly filled last block is stored as zeros.
int32_t C_trans_mbxwrite(int32_t stream) {
  if (stream != 1 && stream != 2) return TRANS_BADOPT;
  if (!open_mode()) return TRANS_CLOSED;
  if (IOBF2.trans_v3sim) return C_trans_bfnxtb(1, stream, 1);
  trans_def_blkinf& s = info(stream);
  int32_t rc = 0;
  if (IOBF2.trans_admin.proc_mode == 1) {
    if (s.num >= s.cnt) rc = C_trans_mbxalloc(stream, s.cnt + 1);
    if (rc == 0) {
      std::memcpy(&s.block[s.num], &buffer(stream), TRANS_BLOCK_BYTES);
      ++s.num;
      std::memset(&buffer(stream), 0, TRANS_BLOCK_BYTES);
    }
  } else {
    if (!s.fh || SYS_file_write(s.fh, &buffer(stream), TRANS_BLOCK_BYTES) != TRANS_BLOCK_BYTES)
      rc = map_file_error(SYS_file_error());
    std::memset(&buffer(stream), 0, TRANS_BLOCK_BYTES);
  }
  // A failed memory write leaves the block numbers alone. In file mode they advance regardless,
  // matching the buffer that has already been cleared.
  if (rc == 0 || IOBF2.trans_admin.proc_mode == 2) {
    ++block_count(stream);
    ++block_no(stream);
    word_pos(stream) = 1;
  }
  return rc;
}

int32_t C_trans_mbxread(int32_t stream) {
  if (stream != 1 && stream != 2) return TRANS_BADOPT;
  if (!open_mode()) return TRANS_CLOSED;
  if (IOBF2.trans_v3sim) return C_trans_bfnxtb(2, stream, 1);
  trans_def_blkinf& s = info(stream);
  if (IOBF2.trans_admin.proc_mode == 1) {
    std::memset(&buffer(stream), 0, TRANS_BLOCK_BYTES);
    word_pos(stream) = 1;
    // Beyond the last stored block, memory mode returns 0 with a zeroed buffer and the position at
    // 1. File mode instead leaves buffer and position untouched.
    if (s.num < s.cnt) std::memcpy(&buffer(stream), &s.block[s.num++], TRANS_BLOCK_BYTES);
    ++block_no(stream);
    return 0;
  }
  if (!s.fh) return TRANS_IO;
  // Reading into a local block keeps the current buffer intact at the end of the file or after a
  // short read.
  trans_def_utag next;
  const int32_t got = SYS_file_read(s.fh, &next, TRANS_BLOCK_BYTES);
  if (got == 0) return 0;  // no block left
  if (got != TRANS_BLOCK_BYTES) return map_file_error(SYS_file_error());
  std::memcpy(&buffer(stream), &next, TRANS_BLOCK_BYTES);
  word_pos(stream) = 1;
  ++block_no(stream);
  return 0;
}

// ---- Open and close --------------------------------------------------------------------------------

int32_t C_trans_mbxopen(int32_t iopt) {
  // The environment is read only once per process; later changes to it have no effect. TRANS_PROC
  // starting with f or F selects work files, anything else or no value selects memory.
  if (backend == 0) {
    IOBF2.trans_v3sim = std::getenv("TRANS_V3SIM") ? 1 : 0;
    const char* proc = std::getenv("TRANS_PROC");
    backend = proc && (proc[0] == 'f' || proc[0] == 'F') ? 2 : 1;
  }
  if (iopt != 1 && iopt != 2) return TRANS_BADOPT;
  if (IOBF2.trans_v3sim) return C_trans_bfopen(iopt);
  trans_def_admin& a = IOBF2.trans_admin;
  if (a.proc_mode != 0 && a.proc_mode != backend) return TRANS_OTHER_BACKEND;
  if (iopt == 1) {
    // An open for writing starts empty: kept contents are discarded first.
    free_blocks(1);
    free_blocks(2);
    close_file(1, true);
    close_file(2, true);
    a.proc_mode = 0;
  }
  // Rewinds the memory streams. After an open for reading the first read then takes block index 0.
  a.head_inf.num = a.data_inf.num = 0;
  IOBF2.bfhsiz = IOBF2.bfdsiz = TRANS_BLOCK_WORDS;
  IOBF2.bfcvd = 0;
  IOBF2.bfhcno = IOBF2.bfdcno = 1;
  IOBF2.bfhnwd = IOBF2.bfdnwd = 1;
  if (iopt == 1) {
    std::memset(&IOBF2.bufh, 0, sizeof IOBF2.bufh);
    std::memset(&IOBF2.bufd, 0, sizeof IOBF2.bufd);
    IOBF2.bfvdno = 0;
    IOBF2.bfhnum = IOBF2.bfdnum = 1;
  }
  // Must be set before the reads below, because C_trans_mbxread refuses to work while the mailbox
  // counts as closed.
  a.proc_mode = backend;
  if (backend == 1) {
    if (iopt == 1) {
      if (const int32_t rc = C_trans_mbxalloc(1, 1); rc != 0) return rc;
      if (const int32_t rc = C_trans_mbxalloc(2, 1); rc != 0) return rc;
      a.head_inf.cnt = a.data_inf.cnt = 0;  // room for a block, none stored yet
    }
  } else {
    int32_t rc = open_file(1, iopt == 1);
    if (rc == 0) rc = open_file(2, iopt == 1);
    if (rc != 0) {
      // A failed open for writing deletes what it created, but a failed open for reading keeps the
      // files and their names, so the stored contents survive.
      close_file(1, iopt == 1);
      close_file(2, iopt == 1);
      a.proc_mode = 0;
      return rc;
    }
  }
  if (iopt == 2) {
    // The read fills the buffer with block 1 but counts the block number from 1 to 2, hence the
    // reset after it.
    if (const int32_t rc = C_trans_mbxread(1); rc != 0) return rc;
    IOBF2.bfhcno = 1;
    if (const int32_t rc = C_trans_mbxread(2); rc != 0) return rc;
    IOBF2.bfdcno = 1;
  }
  return 0;
}

int32_t C_trans_mbxclose(int32_t iopt) {
  IOBF2.bfcvd = 0;
  if (iopt != 1 && iopt != 2) return TRANS_BADOPT;
  // The option numbers are swapped between the two: keeping is 2 here and 1 in C_trans_bfclos.
  if (IOBF2.trans_v3sim) return C_trans_bfclos(iopt == 2 ? 1 : 2);
  trans_def_admin& a = IOBF2.trans_admin;
  if (!open_mode()) return TRANS_CLOSED;
  // Flush: the counts then equal the blocks stored, the partly filled last
  // one included. A failed flush leaves the mailbox open.
  if (const int32_t rc = C_trans_mbxwrite(1); rc != 0) return rc;
  // The count starts at 1 for the block being filled. With two full blocks already written it is
  // 3, the flush makes it 4, and taking one off gives the 3 blocks stored.
  --IOBF2.bfhnum;
  if (const int32_t rc = C_trans_mbxwrite(2); rc != 0) return rc;
  --IOBF2.bfdnum;
  IOBF2.bfhnwd = IOBF2.bfdnwd = IOBF2.bfhcno = IOBF2.bfdcno = 1;
  int32_t rc = 0;
  if (a.proc_mode == 1) {
    if (iopt == 1) {
      free_blocks(1);
      free_blocks(2);
    }
  } else {
    // Both files are closed even if the first fails; the first error is returned.
    rc = close_file(1, iopt == 1);
    if (const int32_t r2 = close_file(2, iopt == 1); rc == 0) rc = r2;
  }
  a.proc_mode = 0;
  a.head_inf.num = a.data_inf.num = 0;
  return rc;
}

// ---- Cells ---------------------------------------------------------------------------------------------

int32_t C_trans_mbxmark(int32_t* dtl_num) {
  // Advances the caller's number and starts that cell at the current write positions, which become
  // its first header and first data word.
  ++*dtl_num;
  IOBF2.bfvdno = IOBF2.bfcvd = *dtl_num;
  // Full buffers are written out before the positions are recorded, so the cell start names the
  // place where the next header really goes. In a 4096-word block a header fits at 4085 (4085 + 11
  // = 4096) but not at 4086.
  if (IOBF2.bfhnwd + 11 > IOBF2.bfhsiz)
    if (const int32_t rc = C_trans_mbxwrite(1); rc != 0) return rc;
  if (IOBF2.bfdnwd > IOBF2.bfdsiz)
    if (const int32_t rc = C_trans_mbxwrite(2); rc != 0) return rc;
  cel_def_chkinf rec{};
  // The record is read, changed and written back so that its other fields survive. head_enblk = 0
  // marks the cell as empty until vgk_trans_puthead sets it.
  C_cel_edcelinf(1, *dtl_num - 1, &rec);
  rec.bfinf.head_stblk = IOBF2.bfhcno;
  rec.bfinf.head_strec = IOBF2.bfhnwd;
  rec.bfinf.data_stblk = IOBF2.bfdcno;
  rec.bfinf.data_strec = IOBF2.bfdnwd;
  rec.bfinf.head_enblk = 0;
  C_cel_edcelinf(2, *dtl_num - 1, &rec);
  return 0;
}

// Pass 0 to get the first cell. Past the last one the number becomes 0, which ends a loop, and the
// current cell stays as it was.
int32_t C_trans_mbxskip(int32_t* dtl_num) {
  ++*dtl_num;
  if (*dtl_num > IOBF2.bfvdno)
    *dtl_num = 0;
  else
    IOBF2.bfcvd = *dtl_num;
  return 0;
}

int32_t vgk_trans_puthead(const int32_t header[TRANS_HEADER_WORDS]) {
  if (IOBF2.bfhnwd + 11 > IOBF2.bfhsiz)
    if (const int32_t rc = C_trans_mbxwrite(1); rc != 0) return rc;
  // The data position is recorded as the start of this element's data, so it must lie inside a
  // block; 4097 would point behind the buffer.
  if (IOBF2.bfdnwd > IOBF2.bfdsiz)
    if (const int32_t rc = C_trans_mbxwrite(2); rc != 0) return rc;
  std::memcpy(&IOBF2.bufh.i4[IOBF2.bfhnwd - 1], header, TRANS_HEADER_WORDS * sizeof(int32_t));
  cel_def_chkinf rec{};
  if (current_cell(&rec)) {
    // Rewritten for each header of the cell, so the last one put remains as the end. It records
    // where that header starts, because the head position moves on only afterwards.
    rec.bfinf.head_enblk = IOBF2.bfhcno;
    rec.bfinf.head_enrec = IOBF2.bfhnwd;
    rec.bfinf.data_enblk = IOBF2.bfdcno;
    rec.bfinf.data_enrec = IOBF2.bfdnwd;
    C_cel_edcelinf(2, IOBF2.bfcvd - 1, &rec);
  }
  IOBF2.bfhnwd += TRANS_HEADER_WORDS;
  return 0;
}

// hrno[0] = 0 asks for the first header of the current cell; later calls pass back the positions
// received. All four positions become 0 at the end of the cell or when it is empty. The head
// position stays on the header returned, so IOBF2.bfhnwd must be moved on by one header before the
// next call can give the following one.
int32_t C_trans_mbxhead(int32_t hrno[2], int32_t drno[2], int32_t header[10], int32_t* data_len) {
  if (!open_mode()) return TRANS_CLOSED;
  cel_def_chkinf rec{};
  current_cell(&rec);
  const cel_def_bfinf& b = rec.bfinf;
  if (b.head_enblk == 0) {
    hrno[0] = hrno[1] = drno[0] = drno[1] = 0;
    return 0;
  }
  if (hrno[0] == 0) {
    // Position on the cell's first blocks by number, whatever was read before.
    if (IOBF2.bfhcno != b.head_stblk)
      if (const int32_t rc = load_block(1, b.head_stblk); rc != 0) return rc;
    if (IOBF2.bfdcno != b.data_stblk)
      if (const int32_t rc = load_block(2, b.data_stblk); rc != 0) return rc;
    IOBF2.bfhnwd = b.head_strec;
    IOBF2.bfdnwd = b.data_strec;
    hrno[0] = b.head_stblk, hrno[1] = b.head_strec;
    drno[0] = b.data_stblk, drno[1] = b.data_strec;
  } else {
    // hrno still names the header delivered last; if that is the cell's last header or beyond it,
    // there is nothing more.
    if (hrno[0] > b.head_enblk || (hrno[0] == b.head_enblk && hrno[1] >= b.head_enrec)) {
      hrno[0] = hrno[1] = drno[0] = drno[1] = 0;
      return 0;
    }
    if (IOBF2.bfhnwd + 11 > IOBF2.bfhsiz)
      if (const int32_t rc = C_trans_mbxread(1); rc != 0) return rc;
    hrno[0] = IOBF2.bfhcno, hrno[1] = IOBF2.bfhnwd;
    // Data that ended exactly at the block's end leaves the position one past it. The next block
    // must be loaded before the length word is read.
    if (IOBF2.bfdnwd == IOBF2.bfdsiz + 1)
      if (const int32_t rc = C_trans_mbxread(2); rc != 0) return rc;
    drno[0] = IOBF2.bfdcno, drno[1] = IOBF2.bfdnwd;
  }
  const int32_t* h = &IOBF2.bufh.i4[IOBF2.bfhnwd - 1];
  // Several fields share a word, and the 16-bit ones are signed. w0 = 0x00050203 gives header[0] =
  // 5, header[1] = 2 and header[4] = 3; w2 = 0xFFFF0007 gives header[3] = 7 and header[5] = -1.
  const uint32_t w0 = uint32_t(h[0]), w1 = uint32_t(h[1]), w2 = uint32_t(h[2]);
  header[0] = int16_t(w0 >> 16);
  header[1] = int32_t((w0 >> 8) & 0xFF);
  header[2] = h[HW_STATUS] & 1;
  header[3] = int16_t(w2 & 0xFFFF);
  header[4] = int32_t(w0 & 0xFF);
  header[5] = int16_t(w2 >> 16);
  header[6] = int32_t((w1 >> 24) & 0xFF);
  header[7] = int32_t((w1 >> 16) & 0xFF);
  header[8] = h[HW_WORK];
  header[9] = h[HW_STATUS];
  *data_len = IOBF2.bufd.i4[IOBF2.bfdnwd - 1] - 2;
  return 0;
}

int32_t C_trans_mbxputdt(int32_t dlen, const int32_t* data) {
  // Data, unlike headers, may cross blocks: 10 words at position 4090 put 7 in this block and 3 in
  // the next. A block that is just full is written only when more data comes, and a length of 0 or
  // less does nothing.
  while (dlen > 0) {
    if (IOBF2.bfdnwd > IOBF2.bfdsiz)
      if (const int32_t rc = C_trans_mbxwrite(2); rc != 0) return rc;
    const int32_t room = IOBF2.bfdsiz - IOBF2.bfdnwd + 1;
    const int32_t n = dlen < room ? dlen : room;
    std::memcpy(&IOBF2.bufd.i4[IOBF2.bfdnwd - 1], data, size_t(n) * sizeof(int32_t));
    IOBF2.bfdnwd += n;
    data += n;
    dlen -= n;
  }
  return 0;
}

int32_t C_trans_mbxgetdt(int32_t dlen, int32_t* data) {
  while (dlen > 0) {
    if (IOBF2.bfdnwd > IOBF2.bfdsiz)
      if (const int32_t rc = C_trans_mbxread(2); rc != 0) return rc;
    // Without this check `room` would be 0 and the loop would copy nothing and not end.
    if (IOBF2.bfdnwd > IOBF2.bfdsiz) return TRANS_IO;  // no block left
    const int32_t room = IOBF2.bfdsiz - IOBF2.bfdnwd + 1;
    const int32_t n = dlen < room ? dlen : room;
    std::memcpy(data, &IOBF2.bufd.i4[IOBF2.bfdnwd - 1], size_t(n) * sizeof(int32_t));
    IOBF2.bfdnwd += n;
    data += n;
    dlen -= n;
  }
  return 0;
}

// ---- Pointer correspondence table ----------------------------------------------------------------------

int32_t C_trans_modptr(int32_t iopt, const ELMPTR* ptr1, ELMPTR* ptr2, int32_t* iret) {
  // Option 0 starts an empty table, 1 adds a pair, 2 translates ptr1 into ptr2. The return value
  // is 0 in all cases; success or failure is told through *iret.
  PointerTable& t = ptrtab;
  *iret = 0;
  if (iopt == 0) {
    C_subcore_free(t.ptno), C_subcore_free(t.ptro), C_subcore_free(t.ptrn), C_subcore_free(t.index);
    t = PointerTable{};
    t.nmax = 200;
    t.ptno = static_cast<int32_t*>(C_subcore_malloc(200 * 4));
    t.ptro = static_cast<int32_t*>(C_subcore_malloc(200 * 4));
    t.ptrn = static_cast<int32_t*>(C_subcore_malloc(200 * 4));
    // A partial allocation is undone completely, so ptno stays null and later adds and lookups
    // report 1.
    if (!t.ptno || !t.ptro || !t.ptrn) {
      C_subcore_free(t.ptno), C_subcore_free(t.ptro), C_subcore_free(t.ptrn);
      t = PointerTable{};
      *iret = 1;
    }
    return 0;
  }
  if (!t.ptno) {
    *iret = 1;
    return 0;
  }
  const bool layer = C_ovut2_layerfg() != 0;
  if (iopt == 1) {
    // Outside layer mode a table serves one model, that of its first entry; pointers of another
    // model are refused.
    if (t.nptr > 0 && ptr1->mno != t.mno && !layer) {
      *iret = 1;
      return 0;
    }
    if (t.nptr == t.nmax) {
      const int32_t grown = t.nmax + 200;
      int32_t* a = static_cast<int32_t*>(C_subcore_realloc(t.ptno, grown * 4));
      // A successful realloc may have moved the array, so each new address is stored at once. nmax
      // rises only after all three have grown, so a partial failure leaves a usable table with the
      // old limit.
      if (a) t.ptno = a;
      int32_t* b = a ? static_cast<int32_t*>(C_subcore_realloc(t.ptro, grown * 4)) : nullptr;
      if (b) t.ptro = b;
      int32_t* c = b ? static_cast<int32_t*>(C_subcore_realloc(t.ptrn, grown * 4)) : nullptr;
      if (c) t.ptrn = c;
      if (!a || !b || !c) {
        *iret = 1;
        return 0;
      }
      t.nmax = grown;
    }
    // Index space is secured before anything is stored, so a failure cannot leave an entry that
    // lookups would miss.
    if (!index_room(t)) {
      *iret = 1;
      return 0;
    }
    if (t.nptr == 0) t.mno = ptr1->mno;
    const int32_t slot = find_slot(t, ptr1->mno, ptr1->hp);
    if (t.index[slot] == 0) t.index[slot] = t.nptr + 1;  // the first entry of a key answers
    t.ptno[t.nptr] = ptr1->mno;
    t.ptro[t.nptr] = ptr1->hp;
    t.ptrn[t.nptr] = ptr2->hp;
    ++t.nptr;
    return 0;
  }
  if (iopt == 2) {
    // A pointer that cannot be translated is handed back unchanged with *iret = 1, here as well as
    // when the key is not found.
    if (t.nptr > 0 && !layer && ptr1->mno != t.mno) {
      *ptr2 = *ptr1;
      *iret = 1;
      return 0;
    }
    // Without layer mode every entry has the table's model.
    if (t.slots > 0) {
      const int32_t slot = find_slot(t, layer ? ptr1->mno : t.mno, ptr1->hp);
      if (t.index[slot] != 0) {
        // The answer carries the table's model, in layer mode too, where ptr1 may belong to a
        // different one.
        ptr2->mno = t.mno;
        ptr2->hp = t.ptrn[t.index[slot] - 1];
        return 0;
      }
    }
    *ptr2 = *ptr1;
    *iret = 1;
  }
  return 0;
}

// ---- Pointer stack ------------------------------------------------------------------------------------

int32_t C_trans_stoptr(int32_t iopt, int32_t* no, int32_t* value) {
  switch (int16_t(iopt)) {
    case 1: {  // push
      if (stack_count >= TRANS_STACK_MAX) return 2;
      // A new chunk is needed for the first value and whenever the current chunk is full.
      if (!stack_current || stack_pos >= TRANS_STACK_CHUNK) {
        if (stack_current && stack_current->next) {
          stack_current = stack_current->next;
        } else {
          auto* c = static_cast<StackChunk*>(C_subcore_malloc(int32_t(sizeof(StackChunk))));
          if (!c) return 2;
          c->next = nullptr;
          c->prev = stack_current;
          if (stack_current)
            stack_current->next = c;
          else
            stack_first = c;
          stack_current = c;
        }
        stack_pos = 0;
      }
      stack_current->values[stack_pos++] = *value;
      *no = ++stack_count;
      return 0;
    }
    case 2: {  // drop
      if (stack_count == 0) return 1;
      --stack_count;
      // When the last value of a chunk goes, the chunk is freed and the previous one becomes
      // current. That one is full, so stack_pos is set to the chunk size and the next push starts
      // a new chunk.
      if (--stack_pos <= 0 && stack_current) {
        StackChunk* emptied = stack_current;
        stack_current = emptied->prev;
        if (stack_current) {
          stack_current->next = nullptr;
          stack_pos = TRANS_STACK_CHUNK;
        } else {
          stack_first = nullptr;
          stack_pos = 0;
        }
        C_subcore_free(emptied);
      }
      *no = stack_count;
      return 0;
    }
    case 3:
    case 4: {  // read, overwrite value no
      const bool read = int16_t(iopt) == 3;
      // An overwrite outside the stack is ignored and also returns 0.
      if (*no < 1 || *no > stack_count) {
        if (read) *value = 0;
        return 0;
      }
      StackChunk* c = stack_first;
      // Position TRANS_STACK_CHUNK + 1 takes one step to the second chunk and uses index 0 there.
      for (int32_t k = (*no - 1) / TRANS_STACK_CHUNK; k > 0 && c; --k) c = c->next;
      if (!c) return 0;
      int32_t& slot = c->values[(*no - 1) % TRANS_STACK_CHUNK];
      if (read)
        *value = slot;
      else
        slot = *value;
      return 0;
    }
    case 9:
      while (stack_first) {
        StackChunk* next = stack_first->next;
        C_subcore_free(stack_first);
        stack_first = next;
      }
      // stack_current pointed into the chunks just freed; clearing it makes the next push allocate
      // a first chunk again.
      stack_current = nullptr;
      stack_count = stack_pos = 0;
      return 0;
    default: return 0;
  }
}
