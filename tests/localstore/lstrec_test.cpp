// List records: the detail part filled from a drawing file at levels 4 and
// 5, copied from version-2 and version-3 header records, and the record
// forms of files that cannot be opened or are no drawings.
#include "pklio_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace pktest;

namespace {

class PkListRecords : public PkEnv {
 protected:
  // A version-3 drawing of exactly `size` bytes with known header fields
  // (header record at file offset 20).
  void write_v3(const std::string& name, size_t size) {
    std::vector<uint8_t> f = drawing();
    f.resize(size, 0);
    auto put = [&](size_t hdr_off, const std::string& text) { std::memcpy(&f[20 + hdr_off], text.data(), text.size()); };
    put(60, "3DWG");          // dwgtyp
    put(64, "P1O2");          // idxflg, drmydm
    put(68, "TXTDY3-16-BYTES!");
    put(84, "A1 TITLE");
    put(184, "CRTUSER1");
    put(192, "0705");
    put(196, "2003045 ");
    put(204, "UPDUSER1");
    put(212, "2359");
    put(216, "2004001 ");
    put(8, "SECRET12");
    f[20 + 368] = 0x5A;
    host_write(name, f);
  }
  static std::string text(const uint8_t* rec, int off, int n) { return std::string(reinterpret_cast<const char*>(rec + off), size_t(n)); }
  static int32_t le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
};

TEST_F(PkListRecords, Version3DrawingAtLevelFive) {
  write_v3("A1.VGD", 1234);
  uint8_t rec[PK_LST5REC_SIZE];
  std::memset(rec, 0, sizeof rec);
  std::memcpy(rec, "A1.VGD", 7);
  S_lst_filldetail(5, dir().c_str(), "A1.VGD", nullptr, rec);
  EXPECT_EQ(text(rec, 0, 7), std::string("A1.VGD\0", 7));
  EXPECT_EQ(text(rec, 40, 4), "P1O2");
  EXPECT_EQ(text(rec, 44, 4), "3DWG");
  EXPECT_EQ(text(rec, 48, 4), "P1O2");
  EXPECT_EQ(text(rec, 52, 16), "TXTDY3-16-BYTES!");
  EXPECT_EQ(text(rec, 68, 8), "A1 TITLE");
  EXPECT_EQ(text(rec, 168, 8), "2004001 ");
  EXPECT_EQ(text(rec, 176, 4), "2359");
  EXPECT_EQ(text(rec, 180, 8), "UPDUSER1");
  EXPECT_EQ(text(rec, 188, 8), "2003045 ");
  EXPECT_EQ(text(rec, 196, 4), "0705");
  EXPECT_EQ(text(rec, 200, 8), "CRTUSER1");
  EXPECT_EQ(le32(rec + 208), 1234);
  EXPECT_EQ(text(rec, 212, 8), "SECRET12");
  EXPECT_EQ(rec[228], 0x5A);
  EXPECT_EQ(le32(rec + 229), -1);
  EXPECT_EQ(le32(rec + 233), 6);  // readable and writable
  EXPECT_EQ(text(rec, 237, 19), std::string(19, ' '));

  // Level 4: 240 bytes ending with eleven blanks; a given attribute text
  // decides the permission bits at level 5.
  uint8_t r4[PK_LST4REC_SIZE + 1];
  r4[PK_LST4REC_SIZE] = 0x77;
  S_lst_filldetail(4, dir().c_str(), "A1.VGD", nullptr, r4);
  EXPECT_EQ(text(r4, 229, 11), std::string(11, ' '));
  EXPECT_EQ(r4[PK_LST4REC_SIZE], 0x77);  // nothing past the record
  const std::string readonly = "YN" + std::string(29, 'N');
  S_lst_filldetail(5, dir().c_str(), "A1.VGD", readonly.c_str(), rec);
  EXPECT_EQ(le32(rec + 233), 4);
}

TEST_F(PkListRecords, Version2HeaderDatesAndLevelTwo) {
  struct Case {
    const char *date, *widened;
  } cases[] = {{"97001 ", "1997001 "}, {"05001 ", "2005001 "}};
  for (const Case& c : cases) {
    std::vector<uint8_t> h = v2_drawing();
    std::memcpy(&h[150], c.date, 6);
    std::memcpy(&h[10], "PASSWD12", 8);
    uint8_t rec[PK_LST2REC_SIZE];
    std::memset(rec, 0x11, sizeof rec);
    S_lst_v2detail(rec, 2, 1, h.data());
    EXPECT_EQ(text(rec, 168, 8), c.widened) << c.date;
    EXPECT_EQ(text(rec, 68, 9), "OLD TITLE");
    EXPECT_EQ(text(rec, 125, 43), std::string(43, '\0'));
    EXPECT_EQ(text(rec, 212, 8), "PASSWD12");  // a level-2 record ends with the password
  }
}

// A title with "ERROR *****" at its characters 18 to 28 marks the record;
// a file that cannot be opened because access is denied shows the
// permission error; a file that is no drawing keeps the prepared details.
TEST_F(PkListRecords, ErrorMarkAndUnreadableAndForeignFiles) {
  uint8_t hdr[400];
  std::memset(hdr, ' ', sizeof hdr);
  std::memcpy(hdr + 84, "***** SOMETHING  ERROR *****", 28);
  uint8_t rec[PK_LST4REC_SIZE];
  std::memset(rec, 0, sizeof rec);
  S_lst_v3detail(rec, 4, 1, hdr);
  EXPECT_EQ(text(rec, 44, 6), std::string(6, '\xFF'));
  EXPECT_EQ(text(rec, 50, 2), "  ");

  write_v3("LOCKED.VGD", 2000);
  ASSERT_EQ(chmod(host("LOCKED.VGD").c_str(), 0), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!vgsupport::obey_file_modes().empty()) _exit(9);
    uint8_t r[PK_LST4REC_SIZE];
    S_lst_filldetail(4, "C:\\WORK", "LOCKED.VGD", nullptr, r);
    const bool ok = text(r, 68, 28) == "***** PERMISSION ERROR *****" && text(r, 44, 6) == std::string(6, '\xFF') &&
                    le32(r + 208) == -1;
    _exit(ok ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  ASSERT_EQ(chmod(host("LOCKED.VGD").c_str(), 0600), 0);

  host_write("ABC.VGD", std::vector<uint8_t>(1000, 'x'));
  S_lst_filldetail(4, dir().c_str(), "ABC.VGD", nullptr, rec);
  EXPECT_EQ(text(rec, 40, 168), std::string(168, ' '));
  EXPECT_EQ(le32(rec + 208), 0);
  EXPECT_EQ(text(rec, 229, 11), std::string(11, ' '));
}

}  // namespace
