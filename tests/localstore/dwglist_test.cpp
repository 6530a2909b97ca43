// The drawing list methods of IPkDwgC through COM: Fchk, Dwgcnt, List2 with
// its line ranges and sort options, the version-4 and version-5 searches
// with their filters, keys and work files, and the fetches that fill
// pending details; the line range and day-of-year helpers.
#include "pklio_env.h"

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace pktest;

namespace {

// A VT_ARRAY VARIANT of 16-bit or 32-bit values.
template <class T>
void make_array(Var& v, VARTYPE vt, const std::vector<T>& values) {
  VariantClear(&v.v);
  SAFEARRAY* a = SafeArrayCreateVector(vt, 0, ULONG(values.size()));
  void* data = nullptr;
  SafeArrayAccessData(a, &data);
  if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
  SafeArrayUnaccessData(a);
  v.v.vt = VARTYPE(VT_ARRAY | vt);
  v.v.parray = a;
}

class PkLists : public PkDwgEnv {
 protected:
  void SetUp() override {
    PkDwgEnv::SetUp();
    setenv("DEV_VGVOL", "C", 1);  // list work files go to C:\VGRAPH
    mkdir((drive_c_ + "/VGRAPH").c_str(), 0700);
    for (int i = 0; i < 4; ++i) make_array<int32_t>(dates_[i], VT_I4, {0, 0, 0, 0, 0});
  }
  void TearDown() override {
    unsetenv("DEV_VGVOL");
    PkDwgEnv::TearDown();
  }

  // A version-3 drawing with its last change on day `doy` of 2003 at
  // hhmm and its creation at `crt` (YYYYDDD).
  void write_v3(const std::string& name, const std::string& hhmm = "1200", int doy = 339,
                const std::string& title = "TITLE", char type = '3') {
    std::vector<uint8_t> f = drawing(1, title);
    auto put = [&](size_t off, const std::string& t) { std::memcpy(&f[20 + off], t.data(), t.size()); };
    f[20 + 60] = uint8_t(type);
    char date[9];
    std::snprintf(date, sizeof date, "2003%03d ", doy);
    put(212, hhmm);
    put(216, date);
    put(192, hhmm);
    put(196, date);
    host_write(name, f);
  }

  std::vector<std::string> work_files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir((drive_c_ + "/VGRAPH").c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  struct Page {
    int16_t status = -1;
    uint32_t first = 0, last = 0, count = 0;
    std::vector<uint8_t> bytes;
  };
  Page list2(uint32_t first, uint32_t last, int32_t option1 = 0, const std::string& wild = "*.VGD",
             int32_t verbits = 0x7FFF) {
    Page p;
    Bstr d(dir()), w(wild);
    Var none[4], records;
    EXPECT_EQ(dwg_->List2(nullptr, d, w, option1, 1, verbits, 0, none[0].v, none[1].v, none[2].v, none[3].v,
                          first, last, &p.first, &p.last, &p.count, &records.v, &p.status),
              S_OK);
    p.bytes = records.bytes();
    return p;
  }
  static std::vector<std::string> names_of(const std::vector<uint8_t>& bytes, size_t size) {
    std::vector<std::string> out;
    for (size_t i = 0; i + size <= bytes.size(); i += size) out.emplace_back(reinterpret_cast<const char*>(&bytes[i]));
    return out;
  }

  struct Search {
    int16_t status = -1;
    int32_t count = 0;
    std::string path;
  };
  // A search of C:\WORK; keys as {kind, direction, begin, end}.
  Search search(int version, int32_t sb, const std::vector<std::vector<int16_t>>& keys = {},
                const std::string& text = "", int32_t dwgTyp = 0) {
    Search r;
    Bstr d(dir()), w("*.VGD"), t(text), uu(""), cu(""), fa("");
    Var kv[4], imp;
    std::vector<int16_t> cols[4];
    for (const auto& k : keys)
      for (int i = 0; i < 4; ++i) cols[i].push_back(k[size_t(i)]);
    for (int i = 0; i < 4; ++i) make_array<int16_t>(kv[i], VT_I2, cols[i]);
    BSTR path = nullptr;
    const int32_t nkeys = int32_t(keys.size());
    HRESULT hr = version == 4
                     ? dwg_->List4m(nullptr, d, sb, dwgTyp, 0, 0, 0, 0, dates_[0].v, dates_[1].v, dates_[2].v,
                                    dates_[3].v, w, t, uu, cu, nkeys, kv[0].v, kv[1].v, kv[2].v, kv[3].v,
                                    &path, &r.count, &r.status)
                     : dwg_->List5m(nullptr, d, sb, dwgTyp, 0, 0, 0, 0, dates_[0].v, dates_[1].v, dates_[2].v,
                                    dates_[3].v, w, t, uu, cu, imp.v, fa, nkeys, kv[0].v, kv[1].v, kv[2].v,
                                    kv[3].v, &path, &r.count, &r.status);
    EXPECT_EQ(hr, S_OK);
    if (path) r.path = text_of(path);
    SysFreeString(path);
    return r;
  }
  struct Fetch {
    int16_t status = -1;
    int32_t count = 0;
    std::vector<uint8_t> bytes;
  };
  Fetch fetch(int version, const std::string& path, int32_t start, int32_t req, int32_t detail = 1) {
    Fetch f;
    Bstr p(path), d(dir());
    Var records;
    EXPECT_EQ(version == 4 ? dwg_->List4g(nullptr, detail, start, req, p, d, &f.count, &records.v, &f.status)
                           : dwg_->List5g(nullptr, detail, start, req, p, d, &f.count, &records.v, &f.status),
              S_OK);
    f.bytes = records.bytes();
    return f;
  }

  Var dates_[4];
};

TEST(PkListHelpers, LineRangeAndDayOfYear) {
  struct Case {
    uint32_t first, last, n, f, l, c;
    int end;
  } cases[] = {
      {1, 10, 25, 1, 10, 10, 0}, {21, 30, 25, 21, 25, 5, 1}, {31, 40, 25, 21, 25, 5, 1},
      {10, 1, 25, 1, 10, 10, 0}, {5, 9, 0, 0, 0, 0, 1},      {0, 0xFFFFFFFFu, 3, 1, 3, 3, 1},
  };
  for (const Case& c : cases) {
    uint32_t f = 9, l = 9, n = 9;
    int end = -1;
    S_lst_linerange(c.first, c.last, c.n, &f, &l, &n, &end);
    EXPECT_EQ(std::vector<uint32_t>({f, l, n}), std::vector<uint32_t>({c.f, c.l, c.c})) << c.first << "-" << c.last;
    EXPECT_EQ(end, c.end) << c.first << "-" << c.last;
  }
  struct Day {
    int16_t year, yday, month, day;
  } days[] = {{2003, 339, 12, 5}, {2000, 60, 2, 29}, {2001, 60, 3, 1}, {1900, 60, 3, 1}, {2003, 366, 13, 0}};
  for (const Day& d : days) {
    int16_t m = 0, dd = 0;
    S_lst_yday2mday(d.year, d.yday, &m, &dd);
    EXPECT_EQ(m * 100 + dd, d.month * 100 + d.day) << d.year << "/" << d.yday;
  }
}

TEST_F(PkLists, FchkAndDwgcnt) {
  int16_t st = -1;
  Bstr d(dir()), all("*.VGD"), none("C:\\NONE"), longwild(std::string(25, 'A'));
  EXPECT_EQ(dwg_->Fchk(nullptr, d, all, 0x7FFF, &st), S_OK);
  EXPECT_EQ(st, VGSV_NOTFOUND);
  EXPECT_EQ(dwg_->Fchk(nullptr, none, all, 0x7FFF, &st), S_OK);
  EXPECT_EQ(st, VGSV_NODIR);
  EXPECT_EQ(dwg_->Fchk(nullptr, d, longwild, 0x7FFF, &st), S_OK);
  EXPECT_EQ(st, VGSV_NOTV3);

  write_v3("A.VGD");
  write_v3("B.VGD");
  write_v3("S.VGD", "1200", 339, "T", 'S');
  host_write("OLD.VGD", v2_drawing());
  host_write("TEXT.VGD", std::vector<uint8_t>(600, 'x'));
  EXPECT_EQ(dwg_->Fchk(nullptr, d, all, 0x7FFF, &st), S_OK);
  EXPECT_EQ(st, 0);
  int64_t n = -1;
  struct Case {
    int32_t bits;
    int64_t count;
  } cases[] = {{2, 2}, {1, 1}, {16, 1}, {0x7FFF, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(dwg_->Dwgcnt(nullptr, d, all, c.bits, &n, &st), S_OK);
    EXPECT_EQ(n, c.count) << c.bits;
    EXPECT_EQ(st, 0);
  }
}

TEST_F(PkLists, List2PagesAndOrders) {
  for (int i = 0; i < 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d.VGD", (i * 7) % 25);  // not in name order on disk
    write_v3(name, "1200", 300 + i);
  }
  Page p = list2(1, 10, 11);
  EXPECT_EQ(std::vector<uint32_t>({p.first, p.last, p.count}), std::vector<uint32_t>({1, 10, 10}));
  EXPECT_EQ(p.status, 0);
  ASSERT_EQ(p.bytes.size(), 2200u);
  EXPECT_EQ(names_of(p.bytes, 220)[0], "D00.VGD");

  p = list2(21, 30, 11);
  EXPECT_EQ(std::vector<uint32_t>({p.first, p.last, p.count}), std::vector<uint32_t>({21, 25, 5}));
  EXPECT_EQ(p.status, VGSV_ENDLIST);
  ASSERT_EQ(p.bytes.size(), 2200u);
  EXPECT_EQ(std::vector<uint8_t>(p.bytes.begin() + 1100, p.bytes.end()), std::vector<uint8_t>(1100, 0));
  EXPECT_EQ(names_of(p.bytes, 220)[4], "D24.VGD");

  p = list2(31, 40, 11);
  EXPECT_EQ(std::vector<uint32_t>({p.first, p.last, p.count}), std::vector<uint32_t>({21, 25, 5}));
  EXPECT_EQ(p.status, VGSV_ENDLIST);

  // lOption1 12: name descending; 0: scan order.
  p = list2(1, 2, 12);
  EXPECT_EQ(names_of(p.bytes, 220), (std::vector<std::string>{"D24.VGD", "D23.VGD"}));
  // A record: the name, the title at 68 and the file size at 208.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&p.bytes[68]), 5), "TITLE");

  p = list2(1, 5, 0, "X*.VGD");
  EXPECT_EQ(std::vector<uint32_t>({p.first, p.last, p.count}), std::vector<uint32_t>({0, 0, 0}));
  EXPECT_EQ(p.status, VGSV_NOTFOUND);
  EXPECT_TRUE(p.bytes.empty());
}

// The record array is as long as the page asked for, also when the list is
// shorter; a request for billions of lines gets the list's lines only.
TEST_F(PkLists, List2ArrayHoldsThePageAskedFor) {
  for (int i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%02d.VGD", i);
    write_v3(name, "1200", 300 + i);
  }
  const struct {
    uint32_t first, last;
    std::vector<uint32_t> range;  // first, last, count answered
    size_t bytes;
  } cases[] = {
      {1, 10, {1, 3, 3}, 2200},  {10, 1, {1, 3, 3}, 2200},           {1, 3, {1, 3, 3}, 660},
      {2, 2, {2, 2, 1}, 220},    {1, 65535, {1, 3, 3}, 65535u * 220}, {1, 0xFFFFFFF0u, {1, 3, 3}, 660},
  };
  for (const auto& c : cases) {
    const Page p = list2(c.first, c.last, 11);
    EXPECT_EQ(std::vector<uint32_t>({p.first, p.last, p.count}), c.range) << c.first << "-" << c.last;
    EXPECT_EQ(p.bytes.size(), c.bytes) << c.first << "-" << c.last;
    ASSERT_GE(p.bytes.size(), 220u);
    EXPECT_EQ(names_of(p.bytes, 220)[0], c.first == 2 ? "E01.VGD" : "E00.VGD");
  }
}

TEST_F(PkLists, SearchesWriteWorkFilesAndFetchesFillPendingDetails) {
  write_v3("AB26.VGD");
  write_v3("AB01.VGD");
  host_write("ABC.VGD", std::vector<uint8_t>(1000, 'x'));  // not a drawing
  // Nothing found: no work file.
  Search none = search(5, 0x0002, {}, "");
  EXPECT_EQ(none.status, VGSV_NOTFOUND);
  EXPECT_TRUE(work_files().empty());

  // Header-free name search with details pending; then a fetch fills them.
  Search s = search(5, 0x0001 | 0x40000000);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(work_files(), std::vector<std::string>{"VGSV0000.LT5"});
  Fetch f = fetch(5, s.path, 1, 10);
  EXPECT_EQ(f.status, VGSV_ENDLIST);
  ASSERT_EQ(f.count, 3);
  for (int i = 0; i < 3; ++i) {
    const uint8_t* rec = &f.bytes[size_t(i) * 256];
    const std::string name(reinterpret_cast<const char*>(rec));
    if (name == "ABC.VGD") {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 40), 168), std::string(168, ' '));
      EXPECT_EQ(rec[208] | rec[209] | rec[210] | rec[211], 0);
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec + 68), 5), "TITLE") << name;
    }
  }
  // Filled records were written back: the file now holds the details.
  const std::vector<uint8_t> disk = v3fix::read_file(drive_c_ + "/VGRAPH/VGSV0000.LT5");
  ASSERT_EQ(disk.size(), 768u);
  EXPECT_NE(disk[40], 0);
  EXPECT_EQ(fetch(5, s.path, 4, 10).status, VGSV_ENDLIST);
  EXPECT_EQ(fetch(5, s.path, 4, 10).count, 0);
  // A fetch opens only a list work file of the temporary directory.
  EXPECT_EQ(fetch(5, dir() + "\\AB01.VGD", 1, 1).status, VGSV_IOERR);

  // The next search takes the next name.
  EXPECT_EQ(search(5, 0x0001).status, 0);
  EXPECT_EQ(work_files(), (std::vector<std::string>{"VGSV0000.LT5", "VGSV0001.LT5"}));

  // A name key over positions 26 to 50 lies past the 57-byte version-5
  // entry: the whole sort fails and the scan order stays; version 4 sorts
  // (that key finds the names equal, the next one orders them).
  const std::vector<std::vector<int16_t>> keys = {{1, -1, 26, 50}, {1, -1, 1, 4}};
  Search scan = search(5, 0x0001);
  Search v5 = search(5, 0x0001, keys);
  Search v4 = search(4, 0x0001, keys);
  ASSERT_EQ(v4.status, 0);
  ASSERT_EQ(v5.status, 0);
  EXPECT_EQ(names_of(fetch(5, v5.path, 1, 3, 0).bytes, 256), names_of(fetch(5, scan.path, 1, 3, 0).bytes, 256));
  EXPECT_EQ(names_of(fetch(4, v4.path, 1, 3, 0).bytes, 240),
            (std::vector<std::string>{"ABC.VGD", "AB26.VGD", "AB01.VGD"}));
}

TEST_F(PkLists, DateFilterTakesTheWholeMinuteOfItsLimit) {
  write_v3("TEN.VGD", "1000", 339);     // 2003-12-05 10:00
  write_v3("EARLY.VGD", "0959", 339);   // 2003-12-05 09:59
  write_v3("LATER.VGD", "0800", 340);   // 2003-12-06
  make_array<int32_t>(dates_[0], VT_I4, {2003, 12, 5, 10, 0});
  Search s = search(5, 0x0010);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.count, 2);
  Fetch f = fetch(5, s.path, 1, 2, 0);
  std::vector<std::string> names = names_of(f.bytes, 256);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LATER.VGD", "TEN.VGD"}));
  // A date array of another type is refused.
  Var shorts;
  make_array<int16_t>(shorts, VT_I2, {2003});
  std::swap(dates_[1].v, shorts.v);
  EXPECT_EQ(search(5, 0x0010).status, VGSV_REJECTED);
}

}  // namespace
