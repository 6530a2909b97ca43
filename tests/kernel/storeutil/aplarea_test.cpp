/*
 * These tests change and read the numbered records kept in the area at the end of a drawing file.
 * Each test builds a drawing with v3fix, writes it to the test's own directory, runs the S_dwg and
 * S_apl calls on its path and reads the file back from disk. The path is the only thing the calls
 * share, so each step works on what the step before left in the file. Refused calls are checked by
 * their status, and in several cases by comparing the whole file with a copy taken before.
 */
#include "aplarea.h"
#include "dwgv3fmt.h"
#include "srvfile.h"
#include "vgsvstat.h"
#include "zct.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include <cstring>
#include <dirent.h>

namespace {

// The layout and the records are read anew from disk at every check, so an expectation sees what a
// call really wrote and not a value held in memory.
class AplArea : public StoreEnv {
 protected:
  std::string make(const v3fix::FileLayout& s, const char* name = "dwg.vgd") {
    std::string p = path(name);
    EXPECT_TRUE(v3fix::write_file(p, v3fix::build(s)));
    return p;
  }
  DWGV3_LAYOUT layout(const std::string& p) {
    std::vector<uint8_t> f = v3fix::read_file(p);
    DWGV3_LAYOUT L;
    EXPECT_EQ(dwgv3_read_layout(f.data(), uint32_t(f.size()), &L), 0) << p;
    return L;
  }
  // Asks for the length first and reads exactly that many bytes from offset 0. A negative length
  // gives an empty vector, because converting -1 to size_t would ask for an enormous buffer.
  std::vector<uint8_t> record(const std::string& p, int32_t id) {
    int32_t len = -1;
    EXPECT_EQ(S_dwg_getaplen(p.c_str(), id, &len), 0);
    std::vector<uint8_t> b(size_t(len > 0 ? len : 0));
    int32_t got = -1;
    EXPECT_EQ(S_dwg_apdatget(p.c_str(), id, 0, len, b.data(), &got), 0);
    EXPECT_EQ(got, len);
    return b;
  }
  // Only the drawing is left in the directory: no work files behind.
  int files_in_dir() {
    int n = 0;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
  }
};

// Stops at the first zero byte, so data with zeros inside must be given with its length, as the
// "xy\0\0z" record further down is.
std::vector<uint8_t> bytes(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

}  // namespace

// Takes one file through append, replace, extend and delete in both byte orders. The order
// matters: the last deletes must bring back the exact bytes saved in before.
TEST_F(AplArea, AreaRecordsAppendedReplacedAndDeleted) {
  for (bool little : {false, true}) {
    v3fix::FileLayout s = v3fix::model_with_lines(2);
    s.little = little;
    std::string p = make(s);
    std::vector<uint8_t> before = v3fix::read_file(p);
    std::vector<uint8_t> h = bytes("HEADER-AREA"), d = bytes("DATA-AREA-BYTES");
    ASSERT_EQ(S_dwg_apappend(p.c_str(), 5001, int32_t(h.size()), h.data(), 0), 0);
    ASSERT_EQ(S_dwg_apappend(p.c_str(), 5002, int32_t(d.size()), d.data(), 0), 0);
    DWGV3_LAYOUT L = layout(p);
    EXPECT_EQ(L.mode, little ? 0 : 1);  // byte order and mark kept
    ASSERT_EQ(L.apnum, 2);
    EXPECT_EQ(L.ap[0].id, 5001);
    EXPECT_EQ(L.ap[1].id, 5002);
    EXPECT_EQ(record(p, 5001), h);
    EXPECT_EQ(record(p, 5002), d);
    // Replace (mode 0) and extend (mode 1).
    std::vector<uint8_t> h2 = bytes("NEW");
    ASSERT_EQ(S_dwg_apappend(p.c_str(), 5001, 3, h2.data(), 0), 0);
    EXPECT_EQ(record(p, 5001), h2);
    // Mode 1 adds to the 15 bytes already stored, so record 5002 now has 17, the count its delete
    // reports below.
    ASSERT_EQ(S_dwg_apappend(p.c_str(), 5002, 2, "++", 1), 0);
    EXPECT_EQ(record(p, 5002), bytes("DATA-AREA-BYTES++"));
    // Everything before the area is untouched.
    std::vector<uint8_t> now = v3fix::read_file(p);
    // Bytes 0 to 3 and 16 to 19 are left out of the two compares. The first four hold the file's
    // total size, which grows with the area.
    EXPECT_EQ(0, std::memcmp(now.data() + 20, before.data() + 20, L.aplpos - 20));
    EXPECT_EQ(0, std::memcmp(now.data() + 4, before.data() + 4, 12));
    int32_t ci = -1, cd = -1;
    ASSERT_EQ(S_dwg_apdelete(p.c_str(), 5001, &ci, &cd), 0);
    // Deleting one record reports 8 bytes for its pair in the table and, separately, the bytes of
    // its data: 3 for "NEW".
    EXPECT_EQ(ci, 8);
    EXPECT_EQ(cd, 3);
    ASSERT_EQ(S_dwg_apdelete(p.c_str(), 5002, &ci, &cd), 0);
    EXPECT_EQ(cd, 17);
    // Deleting the only record leaves an empty area: the file is what it was.
    EXPECT_EQ(v3fix::read_file(p), before);
    // A missing record is no error for delete. The call must also set both counts to 0, since cd
    // still holds 17 from the delete before.
    EXPECT_EQ(S_dwg_apdelete(p.c_str(), 5002, &ci, &cd), 0);  // nothing to delete
    EXPECT_EQ(ci + cd, 0);
    EXPECT_EQ(files_in_dir(), 1);
    std::remove(p.c_str());
  }
}

// Mode 1 on an identifier that is not there yet creates the record. The second call must extend
// that same record, so the table still has one pair.
TEST_F(AplArea, AppendingTwiceJoinsTheBytes) {
  std::string p = make(v3fix::model_header_only());
  ASSERT_EQ(S_dwg_apappend(p.c_str(), 7, 3, "abc", 1), 0);
  ASSERT_EQ(S_dwg_apappend(p.c_str(), 7, 2, "de", 1), 0);
  EXPECT_EQ(layout(p).apnum, 1);
  EXPECT_EQ(record(p, 7), bytes("abcde"));
}

TEST_F(AplArea, ReadsAndTheirLimits) {
  v3fix::FileLayout s = v3fix::model_header_only();
  std::string bare = make(s, "bare.vgd");
  int32_t len = 0, olen = 0;
  char buf[16];
  // A drawing without any area answers a length query with an error, but the query for the kinds
  // present succeeds with both masks 0.
  EXPECT_EQ(S_dwg_getaplen(bare.c_str(), 7, &len), VGSV_NOTINTABLE);
  int32_t app = -1, cmp = -1;
  EXPECT_EQ(S_apl_get_apexist(bare.c_str(), &app, &cmp), 0);
  EXPECT_EQ(app, 0);
  EXPECT_EQ(cmp, 0);
  // Three sorts of record: 7 is stored plain, 15000 holds coded data made from 5 bytes, and 424242
  // belongs to no kind that has a bit in the masks checked below.
  s.records = {{7, bytes("abcdef")}, {15000, v3fix::zct_encode(reinterpret_cast<const uint8_t*>("xy\0\0z"), 5)},
               {424242, bytes("?")}};
  std::string p = make(s);
  EXPECT_EQ(S_dwg_apdatget(p.c_str(), 7, 2, 3, buf, &olen), 0);
  EXPECT_EQ(olen, 3);
  EXPECT_EQ(std::memcmp(buf, "cde", 3), 0);
  // A read past the end is cut short, not refused: from offset 4 of 6 bytes, a request for 10
  // yields 2.
  EXPECT_EQ(S_dwg_apdatget(p.c_str(), 7, 4, 10, buf, &olen), 0);
  EXPECT_EQ(olen, 2);
  EXPECT_EQ(S_dwg_apdatget(p.c_str(), 7, 6, 10, buf, &olen), 0);  // start at the end: 0 bytes
  EXPECT_EQ(olen, 0);
  // Offset 6, the length itself, is the last start allowed. Offset 7 is refused, and a negative
  // offset gets a different status.
  EXPECT_EQ(S_dwg_apdatget(p.c_str(), 7, 7, 10, buf, &olen), VGSV_TOOMANY);
  EXPECT_EQ(S_dwg_apdatget(p.c_str(), 7, -1, 10, buf, &olen), VGSV_REJECTED);
  EXPECT_EQ(S_dwg_apdatget(p.c_str(), 8, 0, 10, buf, &olen), VGSV_NOTINTABLE);
  EXPECT_EQ(S_dwg_getaplen(path("missing").c_str(), 7, &len), VGSV_NOTFOUND);
  EXPECT_EQ(S_apl_get_apexist(p.c_str(), &app, &cmp), 0);
  // Record 7 sets 0x0004 and record 15000 sets 0x0010. Only 15000 is coded, so the second mask has
  // 0x0010 alone.
  EXPECT_EQ(app, 0x0004 | 0x0010);
  EXPECT_EQ(cmp, 0x0010);
  TAG_VGSV_GETCMI ci;
  ASSERT_EQ(S_apl_get_cinfo(p.c_str(), 15000, &ci), 0);
  EXPECT_EQ(ci.ctyp, 1);
  EXPECT_EQ(ci.orgl, 5);
  // The coded form takes 36 bytes for 5 original ones, so coding can make a very small record
  // larger. The original length must therefore come from orgl, not from cmpl.
  EXPECT_EQ(ci.cmpl, 32 + 1 + 3);
  ASSERT_EQ(S_apl_get_cinfo(p.c_str(), 7, &ci), 0);
  EXPECT_EQ(ci.ctyp, 0);
  EXPECT_EQ(ci.orgl, 6);
  EXPECT_EQ(S_apl_get_cinfo(p.c_str(), -1, &ci), VGSV_BADARG);
  EXPECT_EQ(S_apl_get_cinfo(p.c_str(), 99, &ci), VGSV_NOTINTABLE);
}

// The table holds at most 16 pairs. A new identifier is refused when it is full, while replacing
// 105, one of the identifiers 100 to 115, needs no new pair.
TEST_F(AplArea, SeventeenthRecordIsRefused) {
  v3fix::FileLayout s = v3fix::model_header_only();
  for (int i = 0; i < 16; ++i) s.records.push_back({100 + i, {uint8_t(i)}});
  std::string p = make(s);
  std::vector<uint8_t> before = v3fix::read_file(p);
  EXPECT_EQ(S_dwg_apappend(p.c_str(), 999, 1, "x", 0), VGSV_TOOMANY);
  EXPECT_EQ(v3fix::read_file(p), before);
  EXPECT_EQ(S_dwg_apappend(p.c_str(), 105, 1, "x", 0), 0);  // replacing one still works
  EXPECT_EQ(record(p, 105), bytes("x"));
  // The table is still full here, yet a negative identifier and mode 2 give VGSV_REJECTED and not
  // VGSV_TOOMANY, so the arguments are judged before the space.
  EXPECT_EQ(S_dwg_apappend(p.c_str(), -5, 1, "x", 0), VGSV_REJECTED);
  EXPECT_EQ(S_dwg_apappend(p.c_str(), 5, 1, "x", 2), VGSV_REJECTED);
  EXPECT_EQ(files_in_dir(), 1);
}

TEST_F(AplArea, FastAddUsesReservedSlots) {
  std::string p = make(v3fix::model_header_only());
  // On a file without an area the first fast add makes the whole table of 3 pairs, uses the first
  // and leaves the others with identifier 0 and length 0. Later adds fill those without enlarging
  // the table.
  ASSERT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 5001, 4, "HHHH"), 0);
  DWGV3_LAYOUT L = layout(p);
  ASSERT_EQ(L.apnum, 3);
  EXPECT_EQ(L.ap[0].id, 5001);
  EXPECT_EQ(L.ap[1].id, 0);
  EXPECT_EQ(L.ap[2].len, 0);
  ASSERT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 5002, 2, "DD"), 0);
  // Unlike S_dwg_apappend, which replaces or extends, the fast add refuses an identifier that is
  // already stored.
  EXPECT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 5002, 2, "DD"), VGSV_REJECTED);  // already there
  ASSERT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 7, 1, "7"), 0);
  std::vector<uint8_t> full = v3fix::read_file(p);
  // No free slot: refused before anything is written.
  EXPECT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 8, 1, "8"), VGSV_TOOMANY);
  EXPECT_EQ(v3fix::read_file(p), full);
  EXPECT_EQ(record(p, 5001), bytes("HHHH"));
  EXPECT_EQ(record(p, 5002), bytes("DD"));
  EXPECT_EQ(record(p, 7), bytes("7"));
  EXPECT_EQ(layout(p).apnum, 3);
}

// Records lie in the order of their pairs and a fast add writes its bytes at
// the end of the file: it takes a free pair after the last stored record,
// never one before it, and refuses (48, file unchanged) when only pairs
// before a stored record are free.
TEST_F(AplArea, FastAddTakesOnlyAFreeSlotAfterTheLastRecord) {
  v3fix::FileLayout s = v3fix::model_header_only();
  // The pairs are free, 7, free. Record 9 must take the third, after which only the first is free,
  // and that one lies before stored data.
  s.records = {{0, {}}, {7, bytes("SEVEN")}};
  s.reserved_slots = 1;
  std::string p = make(s);
  ASSERT_EQ(layout(p).apnum, 3);
  ASSERT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 9, 4, "NINE"), 0);
  DWGV3_LAYOUT L = layout(p);
  ASSERT_EQ(L.apnum, 3);
  EXPECT_EQ(L.ap[0].id, 0);
  EXPECT_EQ(L.ap[2].id, 9);
  EXPECT_EQ(record(p, 7), bytes("SEVEN"));
  EXPECT_EQ(record(p, 9), bytes("NINE"));
  std::vector<uint8_t> full = v3fix::read_file(p);
  EXPECT_EQ(S_dwg_apnewadd_fast(p.c_str(), 3, 10, 3, "TEN"), VGSV_TOOMANY);
  EXPECT_EQ(v3fix::read_file(p), full);
  // A table of reserved pairs is made only for 1 to 16 of them.
  for (int32_t n : {0, 17}) {
    std::string q = make(v3fix::model_header_only(), "new.vgd");
    std::vector<uint8_t> before = v3fix::read_file(q);
    EXPECT_EQ(S_dwg_apnewadd_fast(q.c_str(), n, 1, 1, "x"), VGSV_REJECTED) << n;
    EXPECT_EQ(v3fix::read_file(q), before);
  }
}

TEST_F(AplArea, ReferenceTableSearch) {
  // One entry of format 2 with the items A, B and C.
  auto entry = [](int16_t frmt, const std::vector<const char*>& items) {
    // An entry is a head of 10 bytes followed by its items, each ended by a zero byte. Its length,
    // high byte first, covers both parts: "SKIPPED" gives 10 + 8 = 18, and the three short items
    // give 10 + 6 = 16.
    std::vector<uint8_t> data;
    for (const char* it : items) data.insert(data.end(), it, it + std::strlen(it) + 1);
    std::vector<uint8_t> e(10, 0);
    uint16_t len = uint16_t(10 + data.size());
    e[0] = uint8_t(len >> 8);
    e[1] = uint8_t(len);
    e[5] = 1;  // identifier 1
    e[7] = uint8_t(frmt);
    e.insert(e.end(), data.begin(), data.end());
    return e;
  };
  v3fix::FileLayout s = v3fix::model_header_only();
  std::vector<uint8_t> tbl = entry(9, {"SKIPPED"});
  std::vector<uint8_t> e2 = entry(2, {"a", "b", "c"});
  tbl.insert(tbl.end(), e2.begin(), e2.end());
  s.records = {{30100, tbl}};
  std::string p = make(s);
  char A[] = "A", Bs[] = "B*", Q[] = "?", X[] = "X";
  char* pats[] = {A, Bs, Q};
  char* bad[] = {A, Bs, X};
  // 1 means that an entry matches and 2 that none does. Lower-case items match upper-case
  // patterns, and the number of patterns must equal the number of items, so two patterns do not
  // match three items.
  EXPECT_EQ(S_utl_compare_revsearch(p.c_str(), 3, pats), 1);
  EXPECT_EQ(S_utl_compare_revsearch(p.c_str(), 2, pats), 2);
  EXPECT_EQ(S_utl_compare_revsearch(p.c_str(), 3, bad), 2);
  // A count of 6 gives -1, the same answer as a drawing that has no such table.
  EXPECT_EQ(S_utl_compare_revsearch(p.c_str(), 6, pats), -1);
  EXPECT_EQ(S_utl_compare_revsearch(make(v3fix::model_header_only(), "none.vgd").c_str(), 3, pats), -1);

  int32_t mode = -1, len = 0;
  uint8_t* buf = nullptr;
  ASSERT_EQ(S_apl_getbuf_reftbl(p.c_str(), 30100, &mode, &len, &buf), 0);
  EXPECT_EQ(mode, 1);
  int16_t rl = 0, fm = 0, ty = 0;
  int32_t id = 0, dp = 0, dl = 0, next = 0;
  ASSERT_EQ(S_apl_getrec_reftbl(buf, len, mode, 0, &rl, &id, &fm, &ty, &dp, &dl, &next), 0);
  EXPECT_EQ(fm, 9);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(next, 18);
  ASSERT_EQ(S_apl_getrec_reftbl(buf, len, mode, next, &rl, &id, &fm, &ty, &dp, &dl, &next), 0);
  // The entries take 18 + 16 = 34 bytes and the returned length is 35, one more than the table
  // itself.
  EXPECT_EQ(next, len - 1);  // ends exactly at the buffer's end
  EXPECT_EQ(S_apl_getrec_reftbl(buf, len, mode, next, &rl, &id, &fm, &ty, &dp, &dl, &next), VGSV_NOTINTABLE);
  // With 34 as the length, the second entry would end at 34 and is refused: an entry has to end
  // below the length given.
  EXPECT_EQ(S_apl_getrec_reftbl(buf, len - 1, mode, 18, &rl, &id, &fm, &ty, &dp, &dl, &next), VGSV_BADNAME);
  char* items[5];
  int32_t count = 0;
  ASSERT_EQ(S_apl_convert_fileloc_items(reinterpret_cast<char*>(buf + dp), dl, &count, items), 0);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(items[2], "c");
  // The slot after the last item is null, so the list can be walked without the count.
  EXPECT_EQ(items[3], nullptr);
  S_apl_release_fileloc_items(items);
  EXPECT_EQ(items[0], nullptr);
  EXPECT_EQ(S_apl_convert_fileloc_items(nullptr, 3, &count, items), VGSV_SHBUF);
  // The table buffer is released separately from the items, which have their own release call.
  S_apl_release_reftbl(buf);
}
