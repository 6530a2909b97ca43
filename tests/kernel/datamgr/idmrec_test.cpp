// Drawing records, typed record lists and their cursors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "idmerr.h"
#include "idmrec.h"
#include "idmutil.h"
#include "subcore.h"
#include "vvtbl.h"

namespace {

// Reads the module's last error code. The code stays after later successful calls, so it tells
// something only right after an expected failure or after a clear.
uint32_t error_code() {
  _idm_error e{};
  IDM_idm_idmerr_get_error(&e);
  return e.error_id;
}

// Builds a zeroed type-1 record with only the name set; snprintf cuts a name that is too long and
// keeps the terminator.
_idm_models store(const char* name) {
  _idm_models m{};
  std::snprintf(m.modelname, sizeof m.modelname, "%s", name);
  return m;
}

// Reads the block as _idm_models, so it fits type-1 lists only. It stops at num_used, so allocated
// but empty places do not appear.
std::vector<std::string> names(_idm_modellist* list) {
  std::vector<std::string> out;
  auto* r = static_cast<_idm_models*>(list->modellist);
  for (uint32_t i = 0; i < list->num_used; ++i) out.emplace_back(r[i].modelname);
  return out;
}

// A type-1 list of `allocated` records holding the given names.
struct List {
  // Ties a list and one open cursor to a scope, so the block is released even when an ASSERT
  // leaves the test early.
  _idm_modellist list{};
  _idm_handle* h = nullptr;
  List(int32_t type, uint32_t allocated, std::vector<const char*> initial = {}) {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_EQ(IDM_idm_idmmem_init(&list, type), 1);
    EXPECT_EQ(IDM_idm_idmmem_allocate(&list, allocated), 1);
    h = IDM_idm_memarray_open(&list);
    EXPECT_NE(h, nullptr);
    for (const char* n : initial) {
      // The initial names are written as _idm_models records, so they may be given for type 1
      // only; for other types the list starts empty.
      _idm_models m = store(n);
      EXPECT_EQ(IDM_idm_memarray_writes(h, &m, 1), 1u);
    }
    // Writing has moved the cursor behind the last record; tests expect to start at 0.
    IDM_idm_memarray_seek(h, 0, 1);
  }
  ~List() {
    // The cursor is closed while its list still exists; the block goes afterwards.
    if (h) IDM_idm_memarray_close(&h);
    IDM_idm_idmmem_free(&list);
  }
};

}  // namespace

// ---- Drawing records -------------------------------------------------------------------------

TEST(DrawingRecords, EveryTypeIsBuiltAndReadThroughTheAccessors) {
  // Starts from a fresh volume table. The volume must be registered before the loop, since putVol
  // refuses a number the table does not know.
  IDM_idm_vvtbl_vvinit();
  const int32_t vol = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
  ASSERT_GT(vol, 0);
  _idm_models s{};
  _idm_modelx x{};
  _idm_models_clear_file sc{};
  _idm_modelx_clear_file xc{};
  void* records[4] = {&s, &x, &sc, &xc};
  for (int32_t type = 1; type <= 4; ++type) {
    void* r = records[type - 1];
    SCOPED_TRACE(type);
    EXPECT_EQ(IDM_idm_idmmodel_putVol(type, r, vol), 1);
    EXPECT_EQ(IDM_idm_idmmodel_putModelname(type, r, "DRAWING-1"), 1);
    EXPECT_EQ(IDM_idm_idmmodel_putApldata1(type, r, -7), 1);
    EXPECT_EQ(IDM_idm_idmmodel_getVol(type, r), vol);
    EXPECT_STREQ(IDM_idm_idmmodel_getModelname(type, r), "DRAWING-1");
    EXPECT_EQ(IDM_idm_idmmodel_getApldata1(type, r), -7);
    // Types 1 and 2 are store records with group and user, 3 and 4 have a path instead, and the
    // even types carry the additional fields. Type 3 is thus neither store nor extended: it takes
    // a path but refuses a date.
    const bool is_store = type <= 2, extended = type % 2 == 0;
    EXPECT_EQ(IDM_idm_idmmodel_putGroup(type, r, "CAD"), is_store ? 1 : 0);
    EXPECT_EQ(IDM_idm_idmmodel_putUser(type, r, "TRAIN"), is_store ? 1 : 0);
    EXPECT_EQ(IDM_idm_idmmodel_putPath(type, r, "C:\\DWG"), is_store ? 0 : 1);
    if (is_store) {
      EXPECT_STREQ(IDM_idm_idmmodel_getGroup(type, r), "CAD");
      EXPECT_STREQ(IDM_idm_idmmodel_getUser(type, r), "TRAIN");
      // Asking a record for a field its type lacks gives null, matching the 0 that the put above
      // returned.
      EXPECT_EQ(IDM_idm_idmmodel_getPath(type, r), nullptr);
    } else {
      EXPECT_STREQ(IDM_idm_idmmodel_getPath(type, r), "C:\\DWG");
      EXPECT_EQ(IDM_idm_idmmodel_getGroup(type, r), nullptr);
    }
    _idm_date d{2024061, 1005};
    EXPECT_EQ(IDM_idm_idmmodel_putCreate(type, r, &d), extended ? 1 : 0);
    EXPECT_EQ(IDM_idm_idmmodel_putDwgtype(type, r, 1024), extended ? 1 : 0);
    EXPECT_EQ(IDM_idm_idmmodel_putDwgsize(type, r, 1234.0), extended ? 1 : 0);
    EXPECT_EQ(IDM_idm_idmmodel_putModeltext(type, r, "TITLE"), extended ? 1 : 0);
    EXPECT_EQ(IDM_idm_idmmodel_putPassword(type, r, "SECRET"), extended ? 1 : 0);
    if (extended) {
      EXPECT_EQ(IDM_idm_idmmodel_getCreate(type, r)->date, 2024061);
      EXPECT_EQ(IDM_idm_idmmodel_getDwgtype(type, r), 1024);
      EXPECT_EQ(IDM_idm_idmmodel_getDwgsize(type, r), 1234.0);
      EXPECT_STREQ(IDM_idm_idmmodel_getModeltext(type, r), "TITLE");
      EXPECT_STREQ(IDM_idm_idmmodel_getPassword(type, r), "SECRET");
    } else {
      // On short records the getters answer null or 0, so a caller cannot tell a missing field
      // from a drawing type of 0.
      EXPECT_EQ(IDM_idm_idmmodel_getCreate(type, r), nullptr);
      EXPECT_EQ(IDM_idm_idmmodel_getDwgtype(type, r), 0);
    }
  }
  // Types without a drawing have no accessors.
  int32_t entry[2] = {};
  for (int32_t type : {5, 6}) {
    // For a type without a drawing the getters fall back to 0 or null and the put refuses.
    EXPECT_EQ(IDM_idm_idmmodel_getVol(type, entry), 0);
    EXPECT_EQ(IDM_idm_idmmodel_getModelname(type, entry), nullptr);
    EXPECT_EQ(IDM_idm_idmmodel_getDwgsize(type, entry), 0.0);
    EXPECT_EQ(IDM_idm_idmmodel_putModelname(type, entry, "X"), 0);
  }
}

TEST(DrawingRecords, TextTestsTellBlanksFromNames) {
  _idm_models m{};
  // Three blanks are copied without a terminator; the zeroed record supplies it.
  std::memcpy(m.group, "   ", 3);
  std::memcpy(m.modelname, "   ", 3);
  EXPECT_EQ(IDM_idm_idmmodel_getGroup(1, &m), nullptr);       // blanks only: absent
  EXPECT_STREQ(IDM_idm_idmmodel_getModelname(1, &m), "   ");  // a name of blanks counts
  // The ordinary put accepts a name of blanks, while the search record's put below refuses the
  // same text.
  EXPECT_EQ(IDM_idm_idmmodel_putModelname(1, &m, "      "), 1);
  _idm_search s{};
  EXPECT_EQ(IDM_idm_idmmodel_putModelnameS(&s, "      "), 0);  // refused in a search record
  EXPECT_EQ(error_code(), 160u);
  // A null text is accepted here and leaves an empty text, unlike the blank name above.
  EXPECT_EQ(IDM_idm_idmmodel_putModeltextS(&s, nullptr), 1);
  EXPECT_STREQ(s.model_text, "");
}

TEST(DrawingRecords, RefusedValuesLeaveTheRecordUnchangedWithCode160) {
  IDM_idm_vvtbl_vvinit();
  _idm_modelx x{};
  std::memcpy(x.group, "GRP", 4);
  const _idm_modelx before = x;
  // The puts run while this array is being built, so by the time the loop starts the ten calls are
  // done and the comparison with before covers them together.
  struct Case {
    const char* what;
    int32_t result;
  } cases[] = {
      {"group of 5", IDM_idm_idmmodel_putGroup(2, &x, "ABCDE")},
      {"empty group", IDM_idm_idmmodel_putGroup(2, &x, "")},
      {"user of 7", IDM_idm_idmmodel_putUser(2, &x, "ABCDEFG")},
      {"unknown volume", IDM_idm_idmmodel_putVol(2, &x, 9)},
      {"read flag 5", IDM_idm_idmmodel_putReadF(2, &x, 5)},
      {"drawing type 16385", IDM_idm_idmmodel_putDwgtype(2, &x, 16385)},
      {"version of 3", IDM_idm_idmmodel_putDwgver(2, &x, "ABC")},
      {"negative size", IDM_idm_idmmodel_putDwgsize(2, &x, -1.0)},
      {"password of 9", IDM_idm_idmmodel_putPassword(2, &x, "123456789")},
      {"name of 41", IDM_idm_idmmodel_putModelname(2, &x, std::string(41, 'N').c_str())},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, 0) << c.what;
  }
  // Shows the code of the last refusal only, since each refusal stores into the same state.
  EXPECT_EQ(error_code(), 160u);
  EXPECT_EQ(std::memcmp(&x, &before, sizeof x), 0);
  // Silent refusals: a null date, the compression word of a short record.
  IDM_idm_idmerr_clear();
  EXPECT_EQ(IDM_idm_idmmodel_putCreate(2, &x, nullptr), 0);
  _idm_models s{};
  EXPECT_EQ(IDM_idm_idmmodel_putCompF(1, &s, 2), 0);
  // The state was cleared just before these two refusals, so 0 proves that they set no code.
  EXPECT_EQ(error_code(), 0u);
}

TEST(DrawingRecords, FlagsAndWordsCombineAsStored) {
  _idm_modelx x{};
  x.attributes = 1;
  // A non-zero value sets one bit: 7 turns attributes from 1 into 3, so the overlay bit 1
  // survives. Clearing the overlay then leaves 2, the plot bit.
  EXPECT_EQ(IDM_idm_idmmodel_putPlotF(2, &x, 7), 1);
  EXPECT_EQ(x.attributes, 3);
  EXPECT_EQ(IDM_idm_idmmodel_getOverlayF(2, &x), 1);
  EXPECT_EQ(IDM_idm_idmmodel_putOverlayF(2, &x, 0), 1);
  EXPECT_EQ(x.attributes, 2);
  // Compression values are combined by OR: 2 and then 4 give 6. Only 0 resets the word.
  EXPECT_EQ(IDM_idm_idmmodel_putCompF(2, &x, 2), 1);
  EXPECT_EQ(IDM_idm_idmmodel_putCompF(2, &x, 4), 1);
  EXPECT_EQ(x.comp_flag, 6);
  EXPECT_EQ(IDM_idm_idmmodel_putCompF(2, &x, 0), 1);
  EXPECT_EQ(x.comp_flag, 0);
  // A stored 5 is read back although putReadF refuses 5; chkModelData itself stores that value.
  // The 9 further down is outside the range and reads as 0.
  x.read_flag = 5;
  EXPECT_EQ(IDM_idm_idmmodel_getReadF(2, &x), 5);
  x.read_flag = 9;
  EXPECT_EQ(IDM_idm_idmmodel_getReadF(2, &x), 0);
  // The filler shows whether the put clears the rest of the field: a one-character version must
  // leave three zero bytes and no Z.
  std::memset(x.dwgver, 'Z', 4);
  EXPECT_EQ(IDM_idm_idmmodel_putDwgver(2, &x, "3"), 1);
  EXPECT_EQ(std::memcmp(x.dwgver, "3\0\0\0", 4), 0);
}

TEST(DrawingRecords, ListInformationCheckResetsUnsoundRecords) {
  _idm_modelx_clear_file ok{};
  ok.dwgtype = 1024;
  ok.create = {2024061, 1005};
  ok.update = {2024062, 2359};
  std::memcpy(ok.cuserid, "QORBE", 6);
  _idm_modelx_clear_file copy = ok;
  // A sound record must pass and stay the same byte for byte.
  EXPECT_EQ(IDM_idm_idmmodel_chkModelData(4, &copy), 1);
  EXPECT_EQ(std::memcmp(&copy, &ok, sizeof ok), 0);

  _idm_modelx bad{};
  // This drawing type alone makes the record unsound. The other fields hold plausible values, and
  // the checks below show that they are reset with it.
  bad.dwgtype = 600;
  bad.dwgsize = 99.0;
  bad.attributes = 3;
  bad.create = bad.update = {2024061, 1005};
  std::memcpy(bad.modeltext, "TEXT", 5);
  std::memcpy(bad.password, "PW", 3);
  EXPECT_EQ(IDM_idm_idmmodel_chkModelData(2, &bad), 0);
  EXPECT_EQ(bad.dwgtype, 0);
  EXPECT_EQ(bad.dwgsize, 0.0);
  EXPECT_EQ(bad.attributes, 0);
  EXPECT_EQ(bad.read_flag, 5);
  // The text must be 100 blanks followed by a terminator; the password is compared by its 8
  // characters alone, without relying on a terminator.
  EXPECT_EQ(std::string(bad.modeltext), std::string(100, ' '));
  EXPECT_EQ(std::string(bad.password, 8), std::string(8, ' '));
  EXPECT_EQ(IDM_idm1_idmdate_chkidmdate(&bad.create), 1);  // the current date
  _idm_models s{};
  // A short record lacks these fields, so even a zeroed one passes.
  EXPECT_EQ(IDM_idm_idmmodel_chkModelData(1, &s), 1);
}

// ---- Record lists -------------------------------------------------------------------------------

TEST(RecordLists, AllocateGrowShrinkAndFormat) {
  _idm_modellist list{};
  EXPECT_EQ(IDM_idm_idmmem_init(&list, 7), 0);
  EXPECT_EQ(error_code(), 160u);
  ASSERT_EQ(IDM_idm_idmmem_init(&list, 2), 1);
  EXPECT_EQ(IDM_idm_idmmem_allocate(&list, 0), 0);
  ASSERT_EQ(IDM_idm_idmmem_allocate(&list, 3), 1);
  // A new block must be zeroed; the same zeros serve below to check the places added by growing.
  const std::vector<char> zeros(3 * sizeof(_idm_modelx), 0);
  EXPECT_EQ(std::memcmp(list.modellist, zeros.data(), zeros.size()), 0);
  EXPECT_EQ(IDM_idm_idmmem_allocate(&list, 3), 0);  // already has a block
  EXPECT_EQ(error_code(), 160u);
  auto* r = static_cast<_idm_modelx*>(list.modellist);
  // A non-zero filler in the old records lets the test tell kept contents from the zeroed places
  // that growing adds.
  std::memset(r, 0x5A, 3 * sizeof *r);
  // The records were filled directly, not through a cursor, so the count is set by hand. The
  // refused shrink below depends on it: 2 places cannot hold 3 records.
  list.num_used = 3;
  ASSERT_EQ(IDM_idm_idmmem_reallocate(&list, 5), 1);
  // Growing may move the block, so a pointer taken before the call must be fetched again.
  r = static_cast<_idm_modelx*>(list.modellist);
  EXPECT_EQ(std::memcmp(&r[3], zeros.data(), 2 * sizeof *r), 0);
  EXPECT_EQ(static_cast<unsigned char>(r[2].modelname[0]), 0x5Au);
  EXPECT_EQ(IDM_idm_idmmem_reallocate(&list, 2), 0);  // below the records in use
  EXPECT_EQ(error_code(), 160u);
  EXPECT_EQ(list.num_allocated, 5u);
  EXPECT_EQ(IDM_idm_idmmem_format(&list), 1);
  EXPECT_EQ(list.num_used, 0u);
  EXPECT_EQ(std::memcmp(list.modellist, std::vector<char>(5 * sizeof *r, 0).data(), 5 * sizeof *r), 0);
  // The number is measured against the allocation and not against the records in use: num_used is
  // 0 after the format, yet 5 passes and 6 fails.
  EXPECT_EQ(IDM_idm_idmmem_querypointer(&list, 5, nullptr), 1);
  EXPECT_EQ(IDM_idm_idmmem_querypointer(&list, 6, nullptr), 0);
  EXPECT_EQ(IDM_idm_idmmem_free(&list), 1);
  EXPECT_EQ(list.modellist, nullptr);
  // Free drops the block but keeps the type. A format then fails for want of a block.
  EXPECT_EQ(list.list_type, 2);
  EXPECT_EQ(IDM_idm_idmmem_format(&list), 0);
}

TEST(RecordLists, OutOfMemoryGives140AndKeepsTheList) {
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, 1), 1);
  // The argument 1 makes the next allocation fail, and 0 turns the forced failure off again. The
  // setting is global, so it has to be switched off before the allocation that should succeed.
  vgk_subcore_fail_after(1);
  EXPECT_EQ(IDM_idm_idmmem_allocate(&list, 4), 0);
  EXPECT_EQ(error_code(), 140u);
  EXPECT_EQ(list.modellist, nullptr);
  vgk_subcore_fail_after(0);
  ASSERT_EQ(IDM_idm_idmmem_allocate(&list, 4), 1);
  void* before = list.modellist;
  vgk_subcore_fail_after(1);
  EXPECT_EQ(IDM_idm_idmmem_reallocate(&list, 400), 0);
  EXPECT_EQ(error_code(), 140u);
  // A failed growth must leave the old block and its count valid, so that callers can go on with
  // the records they have.
  EXPECT_EQ(list.modellist, before);
  EXPECT_EQ(list.num_allocated, 4u);
  vgk_subcore_fail_after(0);
  // SUBCORE is shared by the whole process; it goes back to its default after the forced failures.
  SUBCORE = SUBCORE_FLAGS{};
  IDM_idm_idmmem_free(&list);
}

TEST(RecordLists, FreeaplFreesTheApplicationBlocks) {
  _idm_modellist list{};
  ASSERT_EQ(IDM_idm_idmmem_init(&list, 3), 1);
  ASSERT_EQ(IDM_idm_idmmem_allocate(&list, 2), 1);
  auto* r = static_cast<_idm_models_clear_file*>(list.modellist);
  // The blocks hang on the records themselves, so freeapl has to run before the list is freed:
  // once the record block is gone, nothing points to them any more.
  r[0].apldata2 = C_subcore_malloc(32);
  r[1].apldata2 = C_subcore_malloc(16);
  list.num_used = 2;
  EXPECT_EQ(IDM_idm_idmmem_freeapl(&list), 1);  // the sanitizer reports a leak otherwise
  EXPECT_EQ(r[0].apldata2, nullptr);
  EXPECT_EQ(r[1].apldata2, nullptr);
  IDM_idm_idmmem_free(&list);
}

TEST(RecordLists, MemoryTracesNumberTheLists) {
  // Tracing is switched on before the init, so that the calls on the list, from its first one on,
  // run under it.
  IDM_idm_idmerr_debug(IDM_DEBUG_MEM);
  testing::internal::CaptureStdout();
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, 5);
  IDM_idm_idmmem_allocate(&list, 3);
  IDM_idm_idmmem_free(&list);
  const std::string out = testing::internal::GetCapturedStdout();
  // Switched off before the assertions, because a failing ASSERT leaves the test at once and would
  // let later tests print traces.
  IDM_idm_idmerr_debug(0);
  ASSERT_GE(list.allocation_id, 1u);
  char id[16];
  // The number is printed right-aligned in ten columns, so the expected text is built from the
  // list's own id, which depends on the lists made earlier.
  std::snprintf(id, sizeof id, "%10u", list.allocation_id);
  EXPECT_NE(out.find(std::string("IDM_idmmem id: ") + id + "; IDM_idm_idmmem_allocate Size 12  Num 3\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(std::string("IDM_idmmem id: ") + id + "; IDM_idm_idmmem_free\n"), std::string::npos) << out;
}

// ---- Cursors -----------------------------------------------------------------------------------

TEST(Cursors, OpenNeedsAnAllocatedListOfAKnownType) {
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, 1);
  // An initialised list without a block is refused; allocate must come between init and open.
  EXPECT_EQ(IDM_idm_memarray_open(&list), nullptr);
  EXPECT_EQ(error_code(), 160u);
  _idm_handle* none = nullptr;
  // The address of a null handle is harmless and answers 0, as do tell and querytype on null.
  EXPECT_EQ(IDM_idm_memarray_close(&none), 0);
  EXPECT_EQ(IDM_idm_memarray_tell(nullptr), 0u);
  EXPECT_EQ(IDM_idm_memarray_querytype(nullptr), 0);
}

TEST(Cursors, ReadWatchAndTheirFailures) {
  List l(1, 4, {"P", "Q"});
  // Watching returns the record without moving, so the read that follows delivers P again and only
  // then steps to 1.
  EXPECT_STREQ(IDM_idm_memarray_watchsp(l.h)->modelname, "P");
  EXPECT_EQ(IDM_idm_memarray_tell(l.h), 0u);
  EXPECT_STREQ(IDM_idm_memarray_readsp(l.h)->modelname, "P");
  EXPECT_EQ(IDM_idm_memarray_tell(l.h), 1u);
  // A read of the wrong type fails without moving the cursor, which the next read proves by
  // delivering Q.
  EXPECT_EQ(IDM_idm_memarray_readxp(l.h), nullptr);  // wrong type
  EXPECT_EQ(error_code(), 160u);
  EXPECT_STREQ(IDM_idm_memarray_readsp(l.h)->modelname, "Q");
  EXPECT_EQ(IDM_idm_memarray_readsp(l.h), nullptr);  // past the last record
  EXPECT_EQ(error_code(), 103u);
  IDM_idm_memarray_seek(l.h, 0, 1);
  // Five are asked for, four places are allocated and two are used: the answer is 2, so a short
  // count is no error. Only a read that delivers nothing sets 103.
  _idm_models out[5] = {};
  EXPECT_EQ(IDM_idm_memarray_reads(l.h, out, 5), 2u);  // never past num_used
  EXPECT_STREQ(out[1].modelname, "Q");
  EXPECT_EQ(IDM_idm_memarray_reads(l.h, out, 5), 0u);
  EXPECT_EQ(error_code(), 103u);
}

TEST(Cursors, SeekModes) {
  List l(1, 5, {"A", "B", "C"});
  // The rows build on each other, as each starts where the last one stopped. Mode 1 is absolute, 2
  // relative and 3 counts back from the end: 2, then +1 gives 3, then -3 gives 0. A refused seek
  // leaves the position alone. The limit is the 3 records in use, not the 5 places, and position 3
  // itself is allowed.
  struct Case {
    int32_t offset, mode, ok;
    uint32_t pos;
  } cases[] = {
      {2, 1, 1, 2}, {1, 2, 1, 3}, {-3, 2, 1, 0}, {-1, 2, 0, 0}, {0, 3, 1, 3},
      {3, 3, 1, 0}, {4, 3, 0, 0}, {4, 1, 0, 0},  {1, 4, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IDM_idm_memarray_seek(l.h, c.offset, c.mode), c.ok) << c.offset << " " << c.mode;
    EXPECT_EQ(IDM_idm_memarray_tell(l.h), c.pos) << c.offset << " " << c.mode;
  }
  // Mode 3 offset 0 is the append position.
  IDM_idm_memarray_seek(l.h, 0, 3);
  _idm_models d = store("D");
  EXPECT_EQ(IDM_idm_memarray_writes(l.h, &d, 1), 1u);
  EXPECT_EQ(names(&l.list), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(Cursors, WritesStopAtTheAllocation) {
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, 1);
  IDM_idm_idmmem_allocate(&list, 10);
  _idm_handle* h = IDM_idm_memarray_open(&list);
  std::vector<_idm_models> eight(8, store("X")), three(3, store("Y"));
  ASSERT_EQ(IDM_idm_memarray_writes(h, eight.data(), 8), 8u);
  // A write is all or nothing: 8 of 10 places are taken, so three records are refused whole, while
  // the two that fit are accepted.
  EXPECT_EQ(IDM_idm_memarray_writes(h, three.data(), 3), 0u);
  EXPECT_EQ(error_code(), 164u);
  EXPECT_EQ(list.num_used, 8u);
  EXPECT_EQ(IDM_idm_memarray_writes(h, three.data(), 2), 2u);
  EXPECT_EQ(list.num_used, 10u);
  // Overwriting in the middle leaves num_used alone.
  IDM_idm_memarray_seek(h, 1, 1);
  EXPECT_EQ(IDM_idm_memarray_writes(h, three.data(), 1), 1u);
  EXPECT_EQ(list.num_used, 10u);
  EXPECT_STREQ(static_cast<_idm_models*>(list.modellist)[1].modelname, "Y");
  IDM_idm_memarray_close(&h);
  // Close takes the handle's address and sets it to null, so it cannot be used again by accident.
  EXPECT_EQ(h, nullptr);
  IDM_idm_idmmem_free(&list);
}

TEST(Cursors, InsertAndRemoveKeepTheOrder) {
  List l(1, 5, {"P", "Q", "R"});
  IDM_idm_memarray_seek(l.h, 1, 1);
  _idm_models two[2] = {store("N1"), store("N2")};
  // Inserting at position 1 shifts Q and R by two and leaves the cursor on the first new record,
  // whereas a write would have moved it on.
  EXPECT_EQ(IDM_idm_memarray_inserts(l.h, two, 2), 2u);
  EXPECT_EQ(names(&l.list), (std::vector<std::string>{"P", "N1", "N2", "Q", "R"}));
  EXPECT_EQ(IDM_idm_memarray_tell(l.h), 1u);
  EXPECT_STREQ(IDM_idm_memarray_watchsp(l.h)->modelname, "N1");
  EXPECT_EQ(IDM_idm_memarray_inserts(l.h, two, 1), 0u);  // full
  EXPECT_EQ(error_code(), 164u);
  // The cursor still stands at 1, so N1 and N2 go and the others close up.
  EXPECT_EQ(IDM_idm_memarray_remove(l.h, 2), 1);
  EXPECT_EQ(names(&l.list), (std::vector<std::string>{"P", "Q", "R"}));
  IDM_idm_memarray_seek(l.h, 1, 1);
  EXPECT_EQ(IDM_idm_memarray_remove(l.h, 1), 1);
  EXPECT_EQ(names(&l.list), (std::vector<std::string>{"P", "R"}));
  // Only R lies at or after position 1, so removing two is refused and nothing is taken away.
  EXPECT_EQ(IDM_idm_memarray_remove(l.h, 2), 0);
  EXPECT_EQ(error_code(), 164u);
  IDM_idm_memarray_seek(l.h, 0, 1);
  EXPECT_EQ(IDM_idm_memarray_remove(l.h, 2), 1);
  EXPECT_EQ(l.list.num_used, 0u);
  const std::vector<char> zeros(5 * sizeof(_idm_models), 0);
  // Vacated places are zeroed, so no old record stays behind the end.
  EXPECT_EQ(std::memcmp(l.list.modellist, zeros.data(), zeros.size()), 0);
}

TEST(Cursors, SurviveAReallocationOfTheirList) {
  List l(1, 2, {"A", "B"});
  // Two cursors share one list but keep separate positions.
  _idm_handle* second = IDM_idm_memarray_open(&l.list);
  IDM_idm_memarray_seek(second, 1, 1);
  ASSERT_EQ(IDM_idm_idmmem_reallocate(&l.list, 5000), 1);  // the block moves
  // A cursor must find its record through the list and not through a stored address, because the
  // old block is gone after the growth.
  EXPECT_STREQ(IDM_idm_memarray_readsp(second)->modelname, "B");
  EXPECT_STREQ(IDM_idm_memarray_readsp(l.h)->modelname, "A");
  IDM_idm_memarray_seek(l.h, 0, 3);
  _idm_models c = store("C");
  EXPECT_EQ(IDM_idm_memarray_writes(l.h, &c, 1), 1u);
  // The second cursor stood at 2, past the end, until the other one appended C there; the count is
  // shared through the list.
  EXPECT_STREQ(IDM_idm_memarray_readsp(second)->modelname, "C");
  // Closed by hand, because List closes only its own handle; this must happen before its
  // destructor frees the block.
  IDM_idm_memarray_close(&second);
}

TEST(Cursors, BreakdownAndAssembleOfDrawingRecords) {
  IDM_idm_vvtbl_vvinit();
  const int32_t vol = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
  {
    List l(1, 3);
    ASSERT_EQ(IDM_idm_array_assemble(l.h, vol, "CAD", "TRAIN", nullptr, "DWG-A"), 1);
    // GROUPX exceeds the four characters of a group, so the field stays empty, yet the record is
    // written and the answer is 1. A caller that needs the group has to look at the error code.
    ASSERT_EQ(IDM_idm_array_assemble(l.h, vol, "GROUPX", "TRAIN", nullptr, "DWG-B"), 1);
    EXPECT_EQ(error_code(), 160u);  // the refused group's code stays
    IDM_idm_memarray_seek(l.h, 0, 1);
    // assemble2 inserts at the cursor and moves the others back, while assemble writes at the
    // cursor and steps on.
    ASSERT_EQ(IDM_idm_array_assemble2(l.h, vol, "CAD", "ADMIN", nullptr, "DWG-0"), 1);
    EXPECT_EQ(names(&l.list), (std::vector<std::string>{"DWG-0", "DWG-A", "DWG-B"}));
    int32_t v = -1;
    // Sized for the longest field plus terminator: 4, 6, 1024 and 40 characters.
    char group[5], user[7], path[1025], name[41];
    IDM_idm_memarray_seek(l.h, 1, 1);
    // breakdown2 leaves the cursor where it is, so the breakdown after it takes the same record
    // apart and then advances.
    EXPECT_EQ(IDM_idm_array_breakdown2(l.h, &v, group, user, path, name), 1);
    EXPECT_EQ(IDM_idm_memarray_tell(l.h), 1u);
    EXPECT_EQ(IDM_idm_array_breakdown(l.h, &v, group, user, path, name), 1);
    EXPECT_EQ(v, vol);
    EXPECT_STREQ(group, "CAD");
    EXPECT_STREQ(user, "TRAIN");
    EXPECT_STREQ(path, "");
    EXPECT_STREQ(name, "DWG-A");
    EXPECT_EQ(IDM_idm_array_breakdown(l.h, &v, group, user, path, name), 1);
    EXPECT_STREQ(group, "");  // refused at assembly: absent
    // Past the last record the answer is 0 and the outputs are emptied, so values of the previous
    // record cannot be mistaken for a new one.
    EXPECT_EQ(IDM_idm_array_breakdown(l.h, &v, group, user, path, name), 0);
    EXPECT_EQ(v, 0);
    EXPECT_STREQ(name, "");
  }
  {
    // A record the full list cannot take answers 0 with the write's code,
    // never 1: the caller must not count a drawing that is not in the list.
    List l(1, 1);
    ASSERT_EQ(IDM_idm_array_assemble(l.h, vol, "CAD", "TRAIN", nullptr, "DWG-A"), 1);
    EXPECT_EQ(IDM_idm_array_assemble(l.h, vol, "CAD", "TRAIN", nullptr, "DWG-B"), 0);
    EXPECT_EQ(error_code(), 164u);
    IDM_idm_memarray_seek(l.h, 0, 1);
    EXPECT_EQ(IDM_idm_array_assemble2(l.h, vol, "CAD", "TRAIN", nullptr, "DWG-0"), 0);
    EXPECT_EQ(error_code(), 164u);
    EXPECT_EQ(names(&l.list), (std::vector<std::string>{"DWG-A"}));
  }
  {
    List l(3, 1);
    // An OS-file record takes a path in place of group and user, which are passed as null.
    ASSERT_EQ(IDM_idm_array_assemble(l.h, vol, nullptr, nullptr, "C:\\DWG", "A.VGD"), 1);
    IDM_idm_memarray_seek(l.h, 0, 1);
    auto* r = static_cast<_idm_models_clear_file*>(IDM_idm_array_readp(l.h));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->path, "C:\\DWG");
    // The first read stepped past the only record, so the second has nothing to return.
    EXPECT_EQ(IDM_idm_array_readp(l.h), nullptr);
  }
}

TEST(Cursors, CopyBetweenRelatedTypes) {
  List s(1, 4, {"A", "B", "C"});
  // Marks B, the record from which the copy starts, so that a value beyond the name can be
  // followed into the other type.
  static_cast<_idm_models*>(s.list.modellist)[1].apldata1 = 42;
  {
    List x(2, 4);
    IDM_idm_memarray_seek(s.h, 1, 1);
    // Copying starts at the source cursor: from position 1 of three records, B and C go over and A
    // does not.
    ASSERT_EQ(IDM_idm_array_copy(x.h, s.h), 1);
    EXPECT_EQ(IDM_idm_memarray_tell(s.h), 1u);  // both cursors set back
    EXPECT_EQ(IDM_idm_memarray_tell(x.h), 0u);
    ASSERT_EQ(x.list.num_used, 2u);
    auto* r = static_cast<_idm_modelx*>(x.list.modellist);
    EXPECT_STREQ(r[0].modelname, "B");
    EXPECT_EQ(r[0].apldata1, 42);
    // Fields from attributes onward do not exist in the shorter source record, so they must be
    // zero in the copy.
    const std::vector<char> zeros(sizeof(_idm_modelx) - offsetof(_idm_modelx, attributes), 0);
    EXPECT_EQ(std::memcmp(&r[0].attributes, zeros.data(), zeros.size()), 0);
  }
  {
    List sc(3, 4);
    EXPECT_EQ(IDM_idm_array_copy(sc.h, s.h), 0);  // store into OS-file records
    EXPECT_EQ(sc.list.num_used, 0u);
  }
  {
    List small(1, 2);
    IDM_idm_memarray_seek(s.h, 0, 1);
    // The plain copy refuses when the rest of the source does not fit and writes nothing; ncopy
    // below takes what it can.
    EXPECT_EQ(IDM_idm_array_copy(small.h, s.h), 0);  // 3 records, 2 places
    uint32_t copied = 99;
    IDM_idm_memarray_seek(s.h, 1, 1);
    // Five are requested, but only two records remain from position 1, so copied becomes 2 and the
    // result is still 1. The starting value 99 shows that the count is really stored.
    EXPECT_EQ(IDM_idm_array_ncopy(small.h, s.h, 5, &copied), 1);
    EXPECT_EQ(copied, 2u);
    EXPECT_EQ(names(&small.list), (std::vector<std::string>{"B", "C"}));
  }
}
