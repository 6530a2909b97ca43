// Cursors on typed record lists: reading, watching, writing, inserting and
// removing records, seeking, and the drawing-record operations that take a
// record apart into its address texts, build one from them and copy records
// between lists of related types.
//
// Writes ErrorState (160, 103, 164, 140 on failure); the list and its
// records belong to the caller, a cursor only to whoever opened it.
//
// Invariants (re-established by IDM_idm_memarray_rectify before every record
// access, since the list may have been reallocated since the last use):
//  1. setlist = the list's block; curlist = setlist + current_pos records;
//     endlist = setlist + num_used records.
//  2. 0 <= current_pos <= num_used <= num_allocated.
#include <cstring>

#include "idmerr.h"
#include "idmfail.h"
#include "idmrec.h"
#include "subcore.h"

namespace {

// Every offset and copy size in the cursor code is a record count times this value, which depends
// on the list type alone.
size_t recsize(const _idm_handle* h) { return size_t(IDM_idm_idmmem_recsize(h->Modellist->list_type)); }

bool has_list(const _idm_handle* h) { return h && h->Modellist && h->Modellist->modellist; }

// Pointer to the current record and advance (read) or stay (watch); null
// with 160 for a list of another type, 103 without a current record.
char* current_record(_idm_handle* h, int32_t type, bool advance) {
  IDM_idm_idmerr_clear();
  if (!has_list(h) || h->Modellist->list_type != type) {
    idm_fail(IDM_INVALID_ARG);
    return nullptr;
  }
  // Must come before curlist is used, because the list may have moved or shrunk since the cursor's
  // last use.
  IDM_idm_memarray_rectify(h);
  if (h->current_pos >= h->Modellist->num_used) {
    idm_fail(IDM_READ_ERROR);
    return nullptr;
  }
  // Taken before the advance, since rectify then moves curlist to the next record. The result
  // points into the list's own block, so it is good only until that block is moved or freed.
  char* record = h->curlist;
  if (advance) {
    ++h->current_pos;
    IDM_idm_memarray_rectify(h);
  }
  return record;
}

// Copies as many records as are left, up to count: with 10 used and the cursor at 7, asking for 5
// gives 3 and leaves the cursor at 10. Only a cursor already at the end is an error.
uint32_t read_records(_idm_handle* h, int32_t type, void* out, uint32_t count) {
  IDM_idm_idmerr_clear();
  if (!has_list(h) || h->Modellist->list_type != type || !out) return idm_fail(IDM_INVALID_ARG);
  IDM_idm_memarray_rectify(h);
  const uint32_t left = h->Modellist->num_used > h->current_pos ? h->Modellist->num_used - h->current_pos : 0;
  if (left == 0) return idm_fail(IDM_READ_ERROR);
  const uint32_t n = count < left ? count : left;
  std::memcpy(out, h->curlist, size_t(n) * recsize(h));
  h->current_pos += n;
  IDM_idm_memarray_rectify(h);
  return n;
}

// Overwrites from the cursor on and moves it past the written records. Unlike reading, it is all
// or nothing: too little room writes no record.
uint32_t write_records(_idm_handle* h, int32_t type, const void* in, uint32_t count) {
  IDM_idm_idmerr_clear();
  if (!has_list(h) || h->Modellist->list_type != type || (!in && count)) return idm_fail(IDM_INVALID_ARG);
  IDM_idm_memarray_rectify(h);
  _idm_modellist* list = h->Modellist;
  // The limit is the allocated room, not the used part, so a write may run past the last record.
  // The sum is taken in 64 bits so that a large count can't wrap round and pass.
  if (uint64_t(h->current_pos) + count > list->num_allocated) return idm_fail(IDM_EXCEED_DATA);
  // memmove, because copy_records may hand in records from the same block when both cursors are on
  // one list.
  if (count) std::memmove(h->curlist, in, size_t(count) * recsize(h));
  h->current_pos += count;
  // The used count grows only by what goes beyond it: with 4 used, writing 3 at position 3 gives
  // 6; overwriting inside the list leaves it alone.
  if (h->current_pos > list->num_used) list->num_used = h->current_pos;
  IDM_idm_memarray_rectify(h);
  return count;
}

// Opens a gap at the cursor and fills it. The cursor stays where it was, now on the first inserted
// record, whereas write_records moves on.
uint32_t insert_records(_idm_handle* h, int32_t type, const void* in, uint32_t count) {
  IDM_idm_idmerr_clear();
  if (!has_list(h) || h->Modellist->list_type != type || (!in && count)) return idm_fail(IDM_INVALID_ARG);
  IDM_idm_memarray_rectify(h);
  _idm_modellist* list = h->Modellist;
  // Nothing is reallocated here, so the caller must have provided the room beforehand.
  if (uint64_t(list->num_used) + count > list->num_allocated) return idm_fail(IDM_EXCEED_DATA);
  const size_t size = recsize(h);
  // One overlapping move of the tail (memmove copies as if from the last record down).
  std::memmove(h->curlist + size * count, h->curlist, size * (list->num_used - h->current_pos));
  // The tail has already moved, so the input must lie outside the list's block. With 5 used, the
  // cursor at 2 and 2 inserted, records 2 to 4 have gone to 4 to 6 and the new ones take 2 and 3.
  if (count) std::memcpy(h->curlist, in, size * count);
  list->num_used += count;
  IDM_idm_memarray_rectify(h);
  return count;
}

bool is_store(int32_t t) { return t == IDM_TYPE_MODELS || t == IDM_TYPE_MODELX; }
bool is_file(int32_t t) { return t == IDM_TYPE_MODELSC || t == IDM_TYPE_MODELXC; }

// size includes the terminator, so 5 keeps at most 4 characters and longer text is cut. A null
// text gives an empty string, and a null out is skipped.
void copy_text(char* out, size_t size, const char* text) {
  if (!out) return;
  out[0] = '\0';
  if (text) {
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
  }
}

// Shared by both breakdown calls. The sizes passed to copy_text are what the caller's buffers must
// hold: 5 for group, 7 for user, 1025 for path and 41 for modelname. Any output may be null.
int32_t breakdown(_idm_handle* h, bool advance, int32_t* vol, char* group, char* user, char* path,
                  char* modelname) {
  // All outputs are emptied first, so after a failure the caller finds no values from an earlier
  // record.
  if (vol) *vol = 0;
  copy_text(group, 5, nullptr);
  copy_text(user, 7, nullptr);
  copy_text(path, 1025, nullptr);
  copy_text(modelname, 41, nullptr);
  if (!h || !h->Modellist) return 0;
  const int32_t type = h->Modellist->list_type;
  if (!is_store(type) && !is_file(type)) return 0;
  const char* record = current_record(h, type, advance);
  if (!record) return 0;
  if (vol) *vol = IDM_idm_idmmodel_getVol(type, record);
  // A store record has group and user, a file record has a path; the outputs of the other family
  // stay empty.
  if (is_store(type)) {
    copy_text(group, 5, IDM_idm_idmmodel_getGroup(type, record));
    copy_text(user, 7, IDM_idm_idmmodel_getUser(type, record));
  } else {
    copy_text(path, 1025, IDM_idm_idmmodel_getPath(type, record));
  }
  copy_text(modelname, 41, IDM_idm_idmmodel_getModelname(type, record));
  return 1;
}

// A record of the largest drawing-record type, aligned for every type.
union AnyRecord {
  _idm_models s;
  _idm_modelx x;
  _idm_models_clear_file sc;
  _idm_modelx_clear_file xc;
};

// Builds a zeroed record of the list's type from the texts, then writes or inserts it at the
// cursor. A refused text does not stop the record from being stored.
int32_t assemble(_idm_handle* h, bool insert, int32_t vol, const char* group, const char* user, const char* path,
                 const char* modelname) {
  if (!h || !h->Modellist) return 0;
  const int32_t type = h->Modellist->list_type;
  if (!is_store(type) && !is_file(type)) return 0;
  AnyRecord record;
  std::memset(&record, 0, sizeof record);
  // A refused value leaves its field empty; the last refusal's code is kept.
  IDM_idm_idmerr_clear();
  _idm_error refused{};
  // Each refusal overwrites the one before, so if both group and user are refused, the user's code
  // remains.
  auto keep = [&refused](int32_t ok) {
    if (!ok) IDM_idm_idmerr_get_error(&refused);
  };
  keep(IDM_idm_idmmodel_putVol(type, &record, vol));
  if (is_store(type)) {
    keep(IDM_idm_idmmodel_putGroup(type, &record, group));
    keep(IDM_idm_idmmodel_putUser(type, &record, user));
  } else {
    keep(IDM_idm_idmmodel_putPath(type, &record, path));
  }
  keep(IDM_idm_idmmodel_putModelname(type, &record, modelname));
  // A record that could not be written or inserted (no room, no memory)
  // answers 0 with the write's code: answering 1 would tell the caller that
  // a drawing is in the list when it is not.
  const uint32_t done = insert ? insert_records(h, type, &record, 1) : write_records(h, type, &record, 1);
  if (done != 1) return 0;
  // The write cleared the error state, so the refusal is put back. A caller can therefore get 1
  // and still find an error code, meaning that the drawing is in the list with an empty field.
  if (refused.error_id != 0) IDM_idm_idmerr_really_set_error(int32_t(refused.error_id));
  return 1;
}

// Copies the address fields and both application words of a drawing record
// into a record of the same family.
template <typename S, typename D>
void copy_head(const S* s, D* d) {
  d->vol = s->vol;
  // Decided at compile time by whether the destination has a group member, so one template serves
  // both families; source and destination must be of the same one.
  if constexpr (requires { d->group; }) {
    std::memcpy(d->group, s->group, sizeof d->group);
    std::memcpy(d->user, s->user, sizeof d->user);
  } else {
    std::memcpy(d->path, s->path, sizeof d->path);
  }
  std::memcpy(d->modelname, s->modelname, sizeof d->modelname);
  d->apldata1 = s->apldata1;
  d->apldata2 = s->apldata2;
}

// Converts one record between a short and an extended record of the same
// family into a zeroed destination record (extended fields 0).
void convert_record(int32_t from_type, const char* from, int32_t to_type, char* to) {
  // Clears only the size of the target type, which is all that the following write copies. A type
  // pair without a branch below would leave the record zeroed.
  std::memset(to, 0, size_t(IDM_idm_idmmem_recsize(to_type)));
  if (from_type == IDM_TYPE_MODELS && to_type == IDM_TYPE_MODELX)
    copy_head(reinterpret_cast<const _idm_models*>(from), reinterpret_cast<_idm_modelx*>(to));
  else if (from_type == IDM_TYPE_MODELX && to_type == IDM_TYPE_MODELS)
    copy_head(reinterpret_cast<const _idm_modelx*>(from), reinterpret_cast<_idm_models*>(to));
  else if (from_type == IDM_TYPE_MODELSC && to_type == IDM_TYPE_MODELXC)
    copy_head(reinterpret_cast<const _idm_models_clear_file*>(from), reinterpret_cast<_idm_modelx_clear_file*>(to));
  else if (from_type == IDM_TYPE_MODELXC && to_type == IDM_TYPE_MODELSC)
    copy_head(reinterpret_cast<const _idm_modelx_clear_file*>(from), reinterpret_cast<_idm_models_clear_file*>(to));
}

// Copies up to limit records from the source cursor to the destination
// cursor; both cursors are set back afterwards.
int32_t copy_records(_idm_handle* dest, _idm_handle* source, uint32_t limit, uint32_t* copied) {
  if (copied) *copied = 0;
  if (!has_list(dest) || !has_list(source)) return 0;
  const int32_t dt = dest->Modellist->list_type, st = source->Modellist->list_type;
  // Store and file records never mix, since one has no path and the other no group or user to
  // fill.
  if (!((is_store(dt) && is_store(st)) || (is_file(dt) && is_file(st)))) return 0;
  IDM_idm_memarray_rectify(dest);
  IDM_idm_memarray_rectify(source);
  const uint32_t left =
      source->Modellist->num_used > source->current_pos ? source->Modellist->num_used - source->current_pos : 0;
  const uint32_t n = limit < left ? limit : left;
  // Counted from the cursor, not from the last used record, because copying overwrites what is
  // there. Both cursors were just rectified, so the difference can't go below zero.
  const uint32_t room = dest->Modellist->num_allocated - dest->current_pos;
  // Checked before anything is written: with 3 records to copy and room for 2, the destination
  // stays as it was.
  if (room < n) return 0;
  // Remembered because each write moves the destination cursor, which the seeks at the end undo.
  const uint32_t dest_pos = dest->current_pos, source_pos = source->current_pos;
  if (dt == st) {
    if (n && write_records(dest, dt, source->curlist, n) != n) return 0;
  } else {
    AnyRecord record;
    const size_t ssize = recsize(source);
    for (uint32_t i = 0; i < n; ++i) {
      // The source is addressed by index from its start, as its own cursor does not advance in
      // this loop. The writes never reallocate, so setlist stays valid throughout.
      convert_record(st, source->setlist + (source_pos + i) * ssize, dt, reinterpret_cast<char*>(&record));
      if (write_records(dest, dt, &record, 1) != 1) return 0;
    }
  }
  // Going back can't fail on range: writing only raises the used count, so the old position is
  // still within it.
  IDM_idm_memarray_seek(dest, int32_t(dest_pos), 1);
  IDM_idm_memarray_seek(source, int32_t(source_pos), 1);
  if (copied) *copied = n;
  return 1;
}

}  // namespace

// The cursor keeps a pointer to the caller's list structure, which must therefore outlive it. A
// list with room but no records is accepted; one without allocated room is refused.
_idm_handle* IDM_idm_memarray_open(_idm_modellist* aList) {
  IDM_idm_idmerr_clear();
  if (!aList || aList->list_type < IDM_TYPE_MODELS || aList->list_type > IDM_TYPE_ENTRY8 || !aList->modellist ||
      aList->num_allocated == 0) {
    idm_fail(IDM_INVALID_ARG);
    return nullptr;
  }
  // Comes from the subcore allocator and so has to go back through IDM_idm_memarray_close, which
  // uses the matching free.
  auto* h = static_cast<_idm_handle*>(C_subcore_malloc(int32_t(sizeof(_idm_handle))));
  if (!h) {
    idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
    return nullptr;
  }
  *h = _idm_handle{.Modellist = aList, .current_pos = 0, .curlist = nullptr, .setlist = nullptr, .endlist = nullptr};
  IDM_idm_memarray_rectify(h);
  return h;
}

// Frees the cursor alone and leaves the list as it is. The caller's pointer is set to null, so
// closing it a second time is answered with an error instead of a double free.
int32_t IDM_idm_memarray_close(_idm_handle** Handle) {
  IDM_idm_idmerr_clear();
  if (!Handle || !*Handle) return idm_fail(IDM_INVALID_ARG);
  C_subcore_free(*Handle);
  *Handle = nullptr;
  return 1;
}

// A null handle gives 0, the same answer as a cursor on the first record.
uint32_t IDM_idm_memarray_tell(const _idm_handle* Handle) { return Handle ? Handle->current_pos : 0; }

int32_t IDM_idm_memarray_querytype(const _idm_handle* Handle) {
  return (Handle && Handle->Modellist) ? Handle->Modellist->list_type : 0;
}

// Answers 0 without setting an error, and leaves count untouched in that case.
int32_t IDM_idm_memarray_allocated(const _idm_handle* Handle, uint32_t* count) {
  if (!Handle || !Handle->Modellist || !count) return 0;
  *count = Handle->Modellist->num_allocated;
  return 1;
}

int32_t IDM_idm_memarray_used(const _idm_handle* Handle, uint32_t* count) {
  if (!Handle || !Handle->Modellist || !count) return 0;
  *count = Handle->Modellist->num_used;
  return 1;
}

// Mode 1 counts from the start, 2 from the current position and 3 back from the end. A refused
// seek leaves the cursor where it was.
int32_t IDM_idm_memarray_seek(_idm_handle* Handle, int32_t offset, int32_t mode) {
  if (!Handle || !Handle->Modellist) return idm_fail(IDM_INVALID_ARG);
  const int64_t used = Handle->Modellist->num_used;
  int64_t pos;
  switch (mode) {
    case 1: pos = offset; break;
    case 2: pos = int64_t(Handle->current_pos) + offset; break;
    // With 10 used, offset 3 gives 7 and offset 0 gives 10, the place after the last record. A
    // negative offset would point beyond the end, so it becomes -1 and fails the range test.
    case 3: pos = offset < 0 ? -1 : used - offset; break;
    default: return idm_fail(IDM_INVALID_ARG);
  }
  // The position equal to used is allowed: reading there fails, but writing or inserting there
  // appends.
  if (pos < 0 || pos > used) return idm_fail(IDM_INVALID_ARG);
  Handle->current_pos = uint32_t(pos);
  IDM_idm_memarray_rectify(Handle);
  return 1;
}

// Recomputes the three pointers from the list and the position, which makes the position the only
// lasting state of a cursor.
int32_t IDM_idm_memarray_rectify(_idm_handle* Handle) {
  if (!Handle || !Handle->Modellist) return 1;
  _idm_modellist* list = Handle->Modellist;
  const size_t size = size_t(IDM_idm_idmmem_recsize(list->list_type));
  char* base = static_cast<char*>(list->modellist);
  // The order matters: the used count is cut to the allocated room first, so that the position is
  // then cut against the corrected count. A cursor at 7 on a list now holding 4 records ends up at
  // 4.
  if (list->num_used > list->num_allocated) list->num_used = list->num_allocated;
  if (Handle->current_pos > list->num_used) Handle->current_pos = list->num_used;
  Handle->setlist = base;
  Handle->curlist = base ? base + size * Handle->current_pos : nullptr;
  Handle->endlist = base ? base + size * list->num_used : nullptr;
  return 1;
}

// ---- Per-type members ------------------------------------------------------------------

_idm_models* IDM_idm_memarray_readsp(_idm_handle* h) {
  // The type constant in each of these members is what makes the cast valid: current_record gives
  // null unless the list holds exactly that type.
  return reinterpret_cast<_idm_models*>(current_record(h, IDM_TYPE_MODELS, true));
}
_idm_modelx* IDM_idm_memarray_readxp(_idm_handle* h) {
  return reinterpret_cast<_idm_modelx*>(current_record(h, IDM_TYPE_MODELX, true));
}
_idm_models_clear_file* IDM_idm_memarray_readscp(_idm_handle* h) {
  return reinterpret_cast<_idm_models_clear_file*>(current_record(h, IDM_TYPE_MODELSC, true));
}
_idm_modelx_clear_file* IDM_idm_memarray_readxcp(_idm_handle* h) {
  return reinterpret_cast<_idm_modelx_clear_file*>(current_record(h, IDM_TYPE_MODELXC, true));
}
int32_t* IDM_idm_memarray_readep(_idm_handle* h) {
  return reinterpret_cast<int32_t*>(current_record(h, IDM_TYPE_ENTRY4, true));
}
int32_t* IDM_idm_memarray_readip(_idm_handle* h) {
  return reinterpret_cast<int32_t*>(current_record(h, IDM_TYPE_ENTRY8, true));
}

_idm_models* IDM_idm_memarray_watchsp(_idm_handle* h) {
  // Watching leaves the cursor in place, so repeated calls give the same record until it is moved.
  return reinterpret_cast<_idm_models*>(current_record(h, IDM_TYPE_MODELS, false));
}
_idm_modelx* IDM_idm_memarray_watchxp(_idm_handle* h) {
  return reinterpret_cast<_idm_modelx*>(current_record(h, IDM_TYPE_MODELX, false));
}
_idm_models_clear_file* IDM_idm_memarray_watchscp(_idm_handle* h) {
  return reinterpret_cast<_idm_models_clear_file*>(current_record(h, IDM_TYPE_MODELSC, false));
}
_idm_modelx_clear_file* IDM_idm_memarray_watchxcp(_idm_handle* h) {
  return reinterpret_cast<_idm_modelx_clear_file*>(current_record(h, IDM_TYPE_MODELXC, false));
}
int32_t* IDM_idm_memarray_watchep(_idm_handle* h) {
  return reinterpret_cast<int32_t*>(current_record(h, IDM_TYPE_ENTRY4, false));
}
int32_t* IDM_idm_memarray_watchip(_idm_handle* h) {
  return reinterpret_cast<int32_t*>(current_record(h, IDM_TYPE_ENTRY8, false));
}

uint32_t IDM_idm_memarray_reads(_idm_handle* h, _idm_models* m, uint32_t n) {
  return read_records(h, IDM_TYPE_MODELS, m, n);
}
uint32_t IDM_idm_memarray_readx(_idm_handle* h, _idm_modelx* m, uint32_t n) {
  return read_records(h, IDM_TYPE_MODELX, m, n);
}
uint32_t IDM_idm_memarray_readsc(_idm_handle* h, _idm_models_clear_file* m, uint32_t n) {
  return read_records(h, IDM_TYPE_MODELSC, m, n);
}
uint32_t IDM_idm_memarray_readxc(_idm_handle* h, _idm_modelx_clear_file* m, uint32_t n) {
  return read_records(h, IDM_TYPE_MODELXC, m, n);
}
uint32_t IDM_idm_memarray_reade(_idm_handle* h, int32_t* m, uint32_t n) {
  // For entry lists n counts records, not int32_t values, so the buffer must hold n times the
  // record size of the list type.
  return read_records(h, IDM_TYPE_ENTRY4, m, n);
}
uint32_t IDM_idm_memarray_readi(_idm_handle* h, int32_t* m, uint32_t n) {
  return read_records(h, IDM_TYPE_ENTRY8, m, n);
}

uint32_t IDM_idm_memarray_writes(_idm_handle* h, const _idm_models* r, uint32_t n) {
  // Returns the number written, which is either n or a failure; the cursor then stands behind the
  // new records.
  return write_records(h, IDM_TYPE_MODELS, r, n);
}
uint32_t IDM_idm_memarray_writex(_idm_handle* h, const _idm_modelx* r, uint32_t n) {
  return write_records(h, IDM_TYPE_MODELX, r, n);
}
uint32_t IDM_idm_memarray_writesc(_idm_handle* h, const _idm_models_clear_file* r, uint32_t n) {
  return write_records(h, IDM_TYPE_MODELSC, r, n);
}
uint32_t IDM_idm_memarray_writexc(_idm_handle* h, const _idm_modelx_clear_file* r, uint32_t n) {
  return write_records(h, IDM_TYPE_MODELXC, r, n);
}
uint32_t IDM_idm_memarray_writee(_idm_handle* h, const int32_t* r, uint32_t n) {
  return write_records(h, IDM_TYPE_ENTRY4, r, n);
}
uint32_t IDM_idm_memarray_writei(_idm_handle* h, const int32_t* r, uint32_t n) {
  return write_records(h, IDM_TYPE_ENTRY8, r, n);
}

uint32_t IDM_idm_memarray_inserts(_idm_handle* h, const _idm_models* r, uint32_t n) {
  // Inserting several batches in a row puts the later ones in front, as the cursor stays on the
  // first inserted record.
  return insert_records(h, IDM_TYPE_MODELS, r, n);
}
uint32_t IDM_idm_memarray_insertx(_idm_handle* h, const _idm_modelx* r, uint32_t n) {
  return insert_records(h, IDM_TYPE_MODELX, r, n);
}
uint32_t IDM_idm_memarray_insertsc(_idm_handle* h, const _idm_models_clear_file* r, uint32_t n) {
  return insert_records(h, IDM_TYPE_MODELSC, r, n);
}
uint32_t IDM_idm_memarray_insertxc(_idm_handle* h, const _idm_modelx_clear_file* r, uint32_t n) {
  return insert_records(h, IDM_TYPE_MODELXC, r, n);
}

// Removes count records from the cursor on and closes the gap; the cursor then stands on the
// record that followed them.
int32_t IDM_idm_memarray_remove(_idm_handle* Handle, uint32_t count) {
  IDM_idm_idmerr_clear();
  if (!has_list(Handle)) return idm_fail(IDM_INVALID_ARG);
  _idm_modellist* list = Handle->Modellist;
  // Entry lists are left unchanged and answered with 1, so that answer alone does not mean records
  // were taken out.
  if (list->list_type == IDM_TYPE_ENTRY4 || list->list_type == IDM_TYPE_ENTRY8) return 1;
  IDM_idm_memarray_rectify(Handle);
  if (uint64_t(Handle->current_pos) + count > list->num_used) return idm_fail(IDM_EXCEED_DATA);
  const size_t size = recsize(Handle);
  const uint32_t after = list->num_used - Handle->current_pos - count;
  // With 6 used, the cursor at 2 and 3 to remove, one record follows: record 5 moves to place 2,
  // places 3 to 5 are zeroed and 3 records remain.
  std::memmove(Handle->curlist, Handle->curlist + size * count, size * after);
  std::memset(Handle->curlist + size * after, 0, size * count);  // freed places are zero again
  list->num_used -= count;
  IDM_idm_memarray_rectify(Handle);
  return 1;
}

// ---- Drawing-record operations -----------------------------------------------------------

int32_t IDM_idm_array_breakdown(_idm_handle* Handle, int32_t* vol, char* group, char* user, char* path,
                                char* modelname) {
  // Advances, so calling it in a loop takes the list apart record by record until it answers 0 at
  // the end.
  return breakdown(Handle, true, vol, group, user, path, modelname);
}

int32_t IDM_idm_array_breakdown2(_idm_handle* Handle, int32_t* vol, char* group, char* user, char* path,
                                 char* modelname) {
  // Stays on the record, so it can be taken apart first and then overwritten or removed at the
  // same position.
  return breakdown(Handle, false, vol, group, user, path, modelname);
}

// Takes the type from the list itself, so the caller must query it to know which record the
// pointer means. Entry lists give null without setting an error.
void* IDM_idm_array_readp(_idm_handle* Handle) {
  if (!Handle || !Handle->Modellist) return nullptr;
  const int32_t type = Handle->Modellist->list_type;
  if (!is_store(type) && !is_file(type)) return nullptr;
  return current_record(Handle, type, true);
}

int32_t IDM_idm_array_assemble(_idm_handle* Handle, int32_t vol, const char* group, const char* user,
                               const char* path, const char* modelname) {
  // Overwrites the record at the cursor, or appends when the cursor is at the end, and then
  // advances.
  return assemble(Handle, false, vol, group, user, path, modelname);
}

int32_t IDM_idm_array_assemble2(_idm_handle* Handle, int32_t vol, const char* group, const char* user,
                                const char* path, const char* modelname) {
  // Pushes the current record and those after it back by one, and leaves the cursor on the new
  // record.
  return assemble(Handle, true, vol, group, user, path, modelname);
}

int32_t IDM_idm_array_copy(_idm_handle* dest, _idm_handle* source) {
  // The highest limit means all records from the source cursor to its end.
  return copy_records(dest, source, UINT32_MAX, nullptr);
}

int32_t IDM_idm_array_ncopy(_idm_handle* dest, _idm_handle* source, uint32_t count, uint32_t* copied) {
  // copied may be less than count when the source runs out, and is 0 on failure, so check it as
  // well as the result.
  return copy_records(dest, source, count, copied);
}
