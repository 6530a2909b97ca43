// Queue request files: both entry formats, window blocks, the buffered
// reader's handling of blank lines, and bounds of every field.
#include <cmath>

#include "batch_table.h"
#include "que.h"

using namespace batchtest;

namespace {

// One result of QUE_que_GetQueue; kind tells whether draw or file holds the entry.
struct Entry {
  int32_t kind;
  que_draw draw;
  que_file file;
  std::vector<que_window> windows;
};

struct Read {
  std::vector<Entry> entries;
  int32_t last = -1;  // the code that ended reading
};

class QueueTest : public BatchTest {
 protected:
  // Writes the text to a queue file and reads entries until the reader answers something other
  // than QUE_OK. Entries read before an error are kept, so a test can check both them and the
  // ending code.
  Read read_all(const std::string& text) {
    const std::string path = home_ + "/q.txt";
    write_file(path, text);
    que_handle* h = QUE_que_FileOpen(path.c_str(), 1);
    EXPECT_NE(h, nullptr);
    Read r;
    // A function that returns a value cannot use ASSERT_NE, so a failed open is reported above and
    // leaves here with last still at -1.
    if (!h) return r;
    // The limit ends the test if the reader should never report an end.
    for (int guard = 0; guard < 1000; ++guard) {
      Entry e{};
      que_window w[QUE_WINDOWS];
      int32_t count = 0;
      r.last = QUE_que_GetQueue(h, &e.kind, &e.draw, &e.file, &count, w);
      if (r.last != QUE_OK) break;
      // Only the first count elements of w are filled.
      e.windows.assign(w, w + count);
      r.entries.push_back(e);
    }
    EXPECT_EQ(QUE_que_FileClose(h), QUE_OK);
    return r;
  }
};

TEST_F(QueueTest, FixedColumnLines) {
  Read r = read_all("VOL  GRP  USER   DRAWING-ID-00000001\n");  // 36 characters
  EXPECT_EQ(r.last, QUE_FORMAT_ERROR);
  EXPECT_TRUE(r.entries.empty());

  // The fields take columns 1-4, 6-9, 11-16 and 18-37, which is why a line of 36 characters is too
  // short. The columns between them may hold blanks or the separators of the second line, and
  // small letters become capitals.
  r = read_all("vol  grp  user   drawing-id-000000001\n"  // 37, blanks in columns 5, 10, 17
               "V1  :    ,      :                    :\n");
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.last, QUE_EOF);
  EXPECT_STREQ(r.entries[0].draw.Volume, "VOL");
  EXPECT_STREQ(r.entries[0].draw.Group, "GRP");
  EXPECT_STREQ(r.entries[0].draw.User, "USER");
  EXPECT_STREQ(r.entries[0].draw.Dwgid, "DRAWING-ID-000000001");
  // A blank field turns into "*". Group and user lose their trailing blanks, while the drawing id
  // stays filled to 20 characters.
  EXPECT_STREQ(r.entries[1].draw.Group, "*");
  EXPECT_STREQ(r.entries[1].draw.User, "*");
  EXPECT_STREQ(r.entries[1].draw.Dwgid, "*                   ");
}

TEST_F(QueueTest, FormatErrors) {
  // Each text must end in a format error. The first two show that a file has to keep to one entry
  // format, whichever comes first.
  const char* files[] = {
      "VOL  GRP  USER   DRAWING-ID-000000001\nVG_MODEL (V:G,U/D)\n",  // fixed, then keyword
      "VG_MODEL (V:G,U/D)\nVOL  GRP  USER   DRAWING-ID-000000001\n",  // keyword, then fixed
      "VG_MODEL (V:G,U/)\n",                                          // no drawing id
      "VG_MODEL (V:,U/D)\n",                                          // empty group
      "VG_FILE (PLAN.VGD)\n",                                         // bare file name
      "VG_FILE (:/a/b.vgd)\n",                                        // empty host
      "VG_FILE (C:\\DIR\\A-NAME-LONGER-THAN-24-CHARS.VGD)\n",
      "VG_MODEL (V:G,U/D) } {\n",
      "VG_MODEL (V:G,U/D)\nVG_WINDOW (1,0,0,1,1,0,0,1,0)\n",  // no "{"
      "VG_MODEL (V:G,U/D) {\nVG_WINDOW (1,0,0,1,1,0,0,1)\n}\n",  // eight values
  };
  for (const char* f : files) {
    const Read r = read_all(f);
    EXPECT_EQ(r.last, QUE_FORMAT_ERROR) << f;
  }
  // The host and the directory have length limits of their own, and a longer one is refused rather
  // than cut.
  const std::string long_host = "VG_FILE (" + std::string(121, 'h') + ":/d/f.vgd)\n";
  EXPECT_EQ(read_all(long_host).last, QUE_FORMAT_ERROR);
  const std::string long_dir = "VG_FILE (h:/" + std::string(261, 'd') + "/f.vgd)\n";
  EXPECT_EQ(read_all(long_dir).last, QUE_FORMAT_ERROR);
}

// Blanks around the parts are dropped. Model names become capitals, but file entries keep their
// case.
TEST_F(QueueTest, KeywordEntries) {
  const Read r = read_all(
      "vg_model ( v1 : grp , usr /DWG-1 )\n"
      "VG_FILE (C:\\DIR\\SUB\\Plan.vgd)\n"
      "VG_FILE (host:/usr/data/Plan.vgd)\n"
      "VG_FILE (C:\\Plan.vgd)\n"
      "VG_FILE (host:C:\\DIR\\Plan.vgd  )\n");
  ASSERT_EQ(r.entries.size(), 5u);
  EXPECT_EQ(r.entries[0].kind, QUE_KIND_DRAW);
  EXPECT_STREQ(r.entries[0].draw.Volume, "V1");
  EXPECT_STREQ(r.entries[0].draw.Group, "GRP");
  EXPECT_STREQ(r.entries[0].draw.User, "USR");
  EXPECT_STREQ(r.entries[0].draw.Dwgid, "DWG-1               ");
  struct {
    // A single drive letter before the colon is no host, so "C:\DIR\SUB" leaves the host empty,
    // while "host:C:\DIR" is split after "host". The root "C:\" keeps its backslash, whereas other
    // directories lose the one before the file name.
    const char *host, *dir, *file;
  } files[] = {{"", "C:\\DIR\\SUB", "Plan.vgd"},
               {"host", "/usr/data", "Plan.vgd"},
               {"", "C:\\", "Plan.vgd"},
               {"host", "C:\\DIR", "Plan.vgd"}};
  for (size_t i = 0; i < 4; ++i) {
    // Entry 0 is the VG_MODEL line, so the file entries start at 1.
    const que_file& f = r.entries[i + 1].file;
    EXPECT_EQ(r.entries[i + 1].kind, QUE_KIND_FILE);
    EXPECT_STREQ(f.Host, files[i].host) << i;
    EXPECT_STREQ(f.Direct, files[i].dir) << i;
    EXPECT_STREQ(f.Fileid, files[i].file) << i;
  }
}

TEST_F(QueueTest, WindowBlocks) {
  // The braces may stand on the entry's line, on a line of their own or beside a window. Inside a
  // block a line that is no window is skipped.
  std::string text =
      "VG_MODEL (V:G,U/A) { }\n"
      "VG_MODEL (V:G,U/B)\n"
      "{ VG_WINDOW (3, 10, 20, 30, 40, 1.5, 2.5, 2, 90)\n"
      "vg_window (1,0,0,1,1,0,0,1,0)\n"
      "not a window\n"
      "VG_WINDOW (2,0,0,1,1,0,0,1,0) }\n"
      "VG_MODEL (V:G,U/C) {\n";
  // Eleven windows with the numbers 20 down to 10, one more than an entry can hold.
  for (int i = 0; i < 11; ++i) text += "VG_WINDOW (" + std::to_string(20 - i) + ",0,0,1,1,0,0,1,0)\n";
  text += "}\nVG_FILE (C:\\X\\LAST.VGD)\n";
  const Read r = read_all(text);
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_TRUE(r.entries[0].windows.empty());
  ASSERT_EQ(r.entries[1].windows.size(), 3u);
  // Windows come back sorted by VudetNo: written as 3, 1, 2, they are read as 1, 2, 3.
  EXPECT_EQ(r.entries[1].windows[0].VudetNo, 1);
  EXPECT_EQ(r.entries[1].windows[1].VudetNo, 2);
  const que_window& w = r.entries[1].windows[2];
  EXPECT_EQ(w.VudetNo, 3);
  EXPECT_EQ(w.Xpxl, 10);
  EXPECT_EQ(w.Height, 40);
  EXPECT_EQ(w.Ypos, 2.5);
  EXPECT_EQ(w.Scale, 2);
  // The file gives the angle in degrees and the reader returns radians: 90 becomes pi / 2.
  EXPECT_NEAR(w.Angle, 1.5707963, 1e-7);
  ASSERT_EQ(r.entries[2].windows.size(), 10u);  // the eleventh is ignored
  // The first ten windows in the file, 20 to 11, are kept and then sorted. Sorting before the cut
  // would have left 10 in front.
  EXPECT_EQ(r.entries[2].windows[0].VudetNo, 11);
  // The ignored window does not upset the block's end: the entry after the "}" is still found.
  EXPECT_STREQ(r.entries[3].file.Fileid, "LAST.VGD");
}

TEST_F(QueueTest, BlankLinesNeverEndReadingEarly) {
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += "VG_MODEL (V:G,U/D" + std::to_string(i) + ")\n";
    // Six blank lines follow entries 0, 3, 6 and 9, so the gaps fall at different places in the
    // reader's buffer and also at the end of the file.
    if (i % 3 == 0) text += "\n  \n\n \n\n\n";
  }
  const Read r = read_all(text);
  EXPECT_EQ(r.last, QUE_EOF);
  ASSERT_EQ(r.entries.size(), 12u);
  // Three characters are compared, with a blank after a one-digit number, so that "D1" cannot pass
  // for "D10".
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(std::string(r.entries[size_t(i)].draw.Dwgid).substr(0, 3), "D" + std::to_string(i) + (i < 10 ? " " : ""))
        << i;
}

TEST_F(QueueTest, OverlongLinesAreCut) {
  // The cut takes the closing bracket away from the first line, which therefore ends in a format
  // error.
  const std::string text = "VG_FILE (h:/" + std::string(10000, 'd') + "/f.vgd)\n" +
                           std::string(10000, 'X') + "\nVG_MODEL (V:G,U/D)\n";
  const Read r = read_all(text);
  EXPECT_EQ(r.last, QUE_FORMAT_ERROR);
  // All 37 columns of the entry lie before the cut and the X lies after it. If the rest were read
  // as a line of its own, the X would end reading with a format error instead of QUE_EOF.
  const Read fixed = read_all("VOL  GRP  USER   DRAWING-ID-000000001" + std::string(10000, ' ') + "X\n");
  ASSERT_EQ(fixed.entries.size(), 1u);  // cut to 399 characters; the rest is no entry
  EXPECT_EQ(fixed.last, QUE_EOF);
  EXPECT_STREQ(fixed.entries[0].draw.Volume, "VOL");
}

TEST_F(QueueTest, HandleErrors) {
  EXPECT_EQ(QUE_que_FileOpen((home_ + "/missing.txt").c_str(), 1), nullptr);
  EXPECT_EQ(QUE_que_FileOpen((home_ + "/q.txt").c_str(), 3), nullptr);
  // Closing a null handle counts as success, but reading from one answers QUE_NO_FILE.
  EXPECT_EQ(QUE_que_FileClose(nullptr), QUE_OK);
  int32_t kind, count;
  que_draw d;
  que_file f;
  que_window w[QUE_WINDOWS];
  EXPECT_EQ(QUE_que_GetQueue(nullptr, &kind, &d, &f, &count, w), QUE_NO_FILE);
}

TEST(QueueText, DoubleByteAwareSearch) {
  // 0x95 0x5C is one double-byte character whose second byte is a backslash.
  const char text[] = "A\x95\x5c" "B\\C";
  // Positions count bytes from 1: A is 1, the double-byte character 2 and 3, B 4 and the real
  // backslash 5. A plain byte search would stop at 3.
  EXPECT_EQ(QUE_que1_FindChar(text, "\\"), 5);
  EXPECT_EQ(QUE_que1_FindChar_B(text, "\\"), 5);
  EXPECT_EQ(QUE_que1_CountChar(text, "\\"), 1);
}

}  // namespace
