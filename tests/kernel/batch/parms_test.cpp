// The batch parameter table: splitting and matching arguments, the order in
// which they apply, parameter files, slot access and the numbered work file.
#include <cstdlib>
#include <ctime>

#include "batch_table.h"

using namespace batchtest;

namespace {

// These numbers are the 1-based positions of the rows in the Table below, so both must keep the
// same order. The order also carries meaning: OPT stands before PARM and MSG after it, which
// decides whether a parameter file or the command line wins.
enum { FROM = 1, OPT, PARM, DWG, MSG };

class ParmsTest : public BatchTest {
 protected:
  // Each row gives its keywords (full, then abbreviated), the help text, the check function, the
  // slot count and the slot size with its terminator. OPT with 1, 2 has one slot that holds one
  // character; DWG with 0 slots grows with each value.
  Table table{"TEST TRANSLATOR",
              {{{"FROM_DXF", "FD"}, "path", DMN_dmnbat1_ckparm_dwg_cf, 1, 36},
               {{"OPT", "OP"}, "1/2", DMN_dmnbat1_ckparm_opt12, 1, 2},
               {{"PARM"}, "parameter file", DMN_dmnbat1_ckparm_parm, 1, 257},
               {{"DWG"}, "drawing", DMN_dmnbat1_ckparm_dwg, 0, 36},
               {{"MSG"}, "msg file,F", DMN_dmnbat1_ckparm_msg, 3, 257}}};
  std::string dir() { return home_; }
};

TEST_F(ParmsTest, AbbreviationMatchesAndTheValueKeepsItsCase) {
  table.set({"fd=C:\\Data"});
  EXPECT_EQ(table.slot(FROM, 1), "C:\\Data");
  EXPECT_EQ(table.row(FROM).times, 1);
  EXPECT_EQ(DMN_dmnbat1_parms_used(FROM), 1);
}

TEST_F(ParmsTest, ArgumentsThatAreNoParameterAreIgnoredSilently) {
  const std::string long_value = "OPT=" + std::string(128, '1');
  // In turn: a blank before "=", an empty keyword, no "=", a keyword of nine characters, a value
  // of 128 characters and an unknown keyword. None may touch a row or leave an error behind.
  table.set({"OPT =1", "=1", "OPT", "FROM_DXF9=x", long_value, "NOSUCH=1"});
  EXPECT_EQ(table.row(OPT).times, 0);
  EXPECT_EQ(table.row(FROM).times, 0);
  EXPECT_EQ(DMN_dmnbat1_parms_used(OPT), 0);
  int32_t keyid = -1, status = -1;
  // The result is 1 when no row holds a refused value, so ignored arguments do not count as
  // errors.
  EXPECT_EQ(DMN_dmnbat1_parms_chkparm(&keyid, &status), 1);

  char keyword[DMN_KEYWORD_SIZE], value[DMN_VALUE_SIZE];
  EXPECT_EQ(DMN_dmnbat1_parms_break("12345678=v", keyword, value), 1);  // 8 characters: a keyword
  EXPECT_STREQ(keyword, "12345678");
  // 127 characters is a value length that is still accepted, one less than the ignored long_value
  // above.
  EXPECT_EQ(DMN_dmnbat1_parms_break(("K=" + std::string(127, 'v')).c_str(), keyword, value), 1);
}

TEST_F(ParmsTest, OfTwoValuesTheLaterOrTheAbbreviatedOneWins) {
  table.set({"OPT=1", "OPT=2"});
  EXPECT_EQ(table.slot(OPT, 1), "2");
  table.set({"OP=1", "OPT=2"});  // full keywords first, then abbreviations
  EXPECT_EQ(table.slot(OPT, 1), "1");
  // Two from each call: the count runs on over calls and includes values that were overwritten
  // later.
  EXPECT_EQ(table.row(OPT).times, 4);
}

TEST_F(ParmsTest, RejectedValueKeepsItsCodeUntilChecked) {
  table.set({"OPT=7", "DWG=A", "DWG=B"});
  EXPECT_EQ(table.row(OPT).status, DMN_CK_OPT);
  // Asking for the status does not clear it, since chkparm still finds the same code afterwards.
  EXPECT_EQ(DMN_dmnbat1_parms_chkstatus(OPT), DMN_CK_OPT);
  int32_t keyid = 0, status = 0;
  // A result of 0 means that a row was refused; its number and code come back through the
  // pointers.
  EXPECT_EQ(DMN_dmnbat1_parms_chkparm(&keyid, &status), 0);
  EXPECT_EQ(keyid, OPT);
  EXPECT_EQ(status, DMN_CK_OPT);
  EXPECT_EQ(DMN_dmnbat1_parms_used(DWG), 2);  // a growing row keeps both
  EXPECT_EQ(table.slot(DWG, 2), "B");
}

// Rows are worked through in table order, and the file is read when the turn comes to PARM. OPT
// has then already taken "1" from the command line and is overwritten with "2"; MSG first gets the
// file's value and then its own from the command line.
TEST_F(ParmsTest, ParameterFileTakesPrecedenceByRow) {
  const std::string file = dir() + "/params.txt";
  write_file(file, "OPT=2   \nMSG=/file.log\n   DWG=INDENTED\n");
  table.set({"OPT=1", "MSG=/cmd.log", "PARM=" + file});
  EXPECT_EQ(table.row(PARM).status, 1);
  EXPECT_EQ(table.slot(PARM, 1), file);        // a native path keeps its case
  EXPECT_EQ(table.slot(OPT, 1), "2");          // row before PARM: the file wins
  EXPECT_EQ(table.slot(MSG, 1), "/cmd.log");   // row after PARM: the command line wins
  EXPECT_EQ(DMN_dmnbat1_parms_used(DWG), 0);   // an indented line matches nothing
}

TEST_F(ParmsTest, EmptyAndMissingParameterFiles) {
  const std::string empty = dir() + "/empty.txt";
  write_file(empty, "");
  table.set({"PARM=" + empty});
  // An empty file gives the same status as one with parameters: 1 says that the file could be
  // read, not that it set anything.
  EXPECT_EQ(table.row(PARM).status, 1);
  table.set({"PARM=" + dir() + "/missing.txt"});
  EXPECT_EQ(table.row(PARM).status, DMN_CK_PARMFILE);
  table.set({"PARM=/" + std::string(128, 'p')});
  EXPECT_EQ(table.row(PARM).status, DMN_CK_PARMFILE);
}

TEST_F(ParmsTest, NestedParmIsRefusedTheOtherLinesApplyAndALaterParmIsRead) {
  const std::string inner = dir() + "/inner.txt", outer = dir() + "/outer.txt";
  write_file(inner, "OPT=2\n");
  // The refused PARM line stands between two DWG lines, so that two used DWG slots prove that
  // reading went on after it.
  write_file(outer, "DWG=FIRST\nPARM=" + inner + "\nDWG=LAST\n");
  table.set({"PARM=" + outer});
  EXPECT_EQ(table.row(PARM).status, DMN_CK_NESTED);
  EXPECT_EQ(DMN_dmnbat1_parms_used(DWG), 2);
  EXPECT_EQ(table.slot(DWG, 2), "LAST");
  EXPECT_EQ(DMN_dmnbat1_parms_used(OPT), 0);  // the nested file was not read

  table.set({"PARM=" + inner});  // the depth was restored
  // A successful read replaces the DMN_CK_NESTED code left by the call before.
  EXPECT_EQ(table.row(PARM).status, 1);
  EXPECT_EQ(table.slot(OPT, 1), "2");
}

TEST_F(ParmsTest, OverlongLinesAreCutAndTheirRestNeverBecomesAParameter) {
  const std::string file = dir() + "/long.txt";
  // The first line is 4 + 9990 + 5 = 9999 characters long and ends in text that looks like a
  // parameter. The line of blanks checks that an overlong line without content does no harm
  // either.
  write_file(file, "DWG=" + std::string(9990, 'X') + "OPT=2\nOPT=1\n" + std::string(10000, ' ') + "\n");
  table.set({"PARM=" + file});
  EXPECT_EQ(table.row(PARM).status, 1);
  EXPECT_EQ(table.slot(OPT, 1), "1");
  // The slot alone would not show a stray OPT=2, because the real OPT=1 comes later and would
  // overwrite it; the count of 1 does.
  EXPECT_EQ(table.row(OPT).times, 1);
  // The value of the cut line is still far too long, so the DWG argument is ignored as it would be
  // on the command line.
  EXPECT_EQ(DMN_dmnbat1_parms_used(DWG), 0);
}

TEST_F(ParmsTest, SlotAccessStaysWithinTheSlots) {
  table.set({"OPT=1"});
  // The known content shows that a refused call leaves the caller's buffer as it was.
  char buf[4] = {'x', 'y', 'z', '\0'};
  EXPECT_EQ(DMN_dmnbat1_parms_getparm(OPT, 2, buf), 0);
  EXPECT_STREQ(buf, "xyz");
  // Slots are numbered from 1, so 0 is refused like a number past the end.
  EXPECT_EQ(DMN_dmnbat1_parms_getparm(OPT, 0, buf), 0);
  EXPECT_EQ(DMN_dmnbat1_parms_modparm(OPT, 1, "2345"), 1);  // cut to the slot
  EXPECT_EQ(table.slot(OPT, 1), "2");
  EXPECT_EQ(DMN_dmnbat1_parms_modparm(OPT, 2, "1"), 0);

  char keyword[DMN_KEYWORD_SIZE];
  // Keywords are numbered from 1 as well: 1 is the full one, 2 the abbreviation, and OPT has no
  // third.
  EXPECT_EQ(DMN_dmnbat1_parms_getkeyword(OPT, 2, keyword), 1);
  EXPECT_STREQ(keyword, "OP");
  EXPECT_EQ(DMN_dmnbat1_parms_getkeyword(OPT, 3, keyword), 0);
  char version[16];
  EXPECT_EQ(DMN_dmnbat1_parms_version(version), 1);
  EXPECT_STREQ(version, "V5R2");
}

TEST_F(ParmsTest, NothingActsBeforeTheTableIsReady) {
  // With the flag at 0 the table takes no arguments and chkparm answers 0 although no value was
  // refused; only the texts can still be read.
  DMN_dmnbat1_parms_gettblhd()->parm_flag = 0;
  table.set({"OPT=1"});
  EXPECT_EQ(table.row(OPT).times, 0);
  int32_t k, s;
  EXPECT_EQ(DMN_dmnbat1_parms_chkparm(&k, &s), 0);
  char title[DMN_TEXT_SIZE];
  EXPECT_EQ(DMN_dmnbat1_parms_gettext(0, title), 1);
  EXPECT_STREQ(title, "TEST TRANSLATOR");
  // The flag is put back so that the table is not left switched off when the test ends.
  DMN_dmnbat1_parms_gettblhd()->parm_flag = 1;
}

// Local time made 09:05:10 through the time zone, whatever the clock says.
void set_clock_to_0905() {
  const std::time_t now = std::time(nullptr);
  const long utc = long(now % 86400);
  // Adding a day before the modulo keeps the offset from going negative. At 12:00:00 UTC it is
  // (32710 - 43200 + 86400) % 86400 = 75910 seconds, or 21:05:10, which leads to 09:05:10 the next
  // day. Ten seconds past the minute leaves 50 seconds before the number would change to 0906.
  const long offset = ((9 * 3600 + 5 * 60 + 10) - utc + 86400) % 86400;  // local - UTC
  char tz[32];
  // In a POSIX TZ string a minus sign means east of UTC, so the offset is added to UTC.
  std::snprintf(tz, sizeof tz, "TST-%02ld:%02ld:%02ld", offset / 3600, offset / 60 % 60, offset % 60);
  setenv("TZ", tz, 1);
  // Makes the C library take up the new TZ value.
  tzset();
}

TEST_F(ParmsTest, NumberedWorkFilesTakeTheNextFreeNumberAndNeverOpenAnExistingFile) {
  set_clock_to_0905();
  const std::string stem = dir() + "/W/IDM";
  ASSERT_EQ(std::system(("mkdir -p '" + dir() + "/W'").c_str()), 0);
  char name[DMN_WKSTEM_SIZE];
  std::snprintf(name, sizeof name, "%s", stem.c_str());
  // The call takes the stem in name and writes the full file name back into the same buffer; the
  // number starts from the local hour and minute.
  SFILE* first = DMN_dmnbat1_fileio_wkopen(name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(name), stem + "0905.WRK");
  EXPECT_EQ(DMN_dmnbat1_fileio_write(first, "line"), 1);
  EXPECT_EQ(DMN_dmnbat1_fileio_close(first), 1);

  // The stem has to be set again, because the first call replaced it with the full name.
  std::snprintf(name, sizeof name, "%s", stem.c_str());
  SFILE* second = DMN_dmnbat1_fileio_wkopen(name);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(name), stem + "0906.WRK");
  DMN_dmnbat1_fileio_close(second);
  EXPECT_EQ(read_file(stem + "0905.WRK"), "line\r\n");  // untouched, CR LF on disk

  // This stem fits the buffer, but the four digits and ".WRK" need eight more characters, so the
  // call must fail instead of writing past the end.
  std::string too_long(DMN_WKSTEM_SIZE - 4, 'a');
  std::snprintf(name, sizeof name, "%s", too_long.c_str());
  EXPECT_EQ(DMN_dmnbat1_fileio_wkopen(name), nullptr);
}

TEST_F(ParmsTest, FileLayerAccessModes) {
  const std::string file = dir() + "/f.txt";
  // An unknown access mode gives a null handle, as does reading a file that does not exist yet.
  EXPECT_EQ(DMN_dmnbat1_fileio_open(file.c_str(), 5), nullptr);
  EXPECT_EQ(DMN_dmnbat1_fileio_open(file.c_str(), DMN_ACCESS_READ), nullptr);
  SFILE* w = DMN_dmnbat1_fileio_open(file.c_str(), DMN_ACCESS_CREATE);
  ASSERT_NE(w, nullptr);
  DMN_dmnbat1_fileio_write(w, "one");
  DMN_dmnbat1_fileio_close(w);
  SFILE* a = DMN_dmnbat1_fileio_open(file.c_str(), DMN_ACCESS_APPEND);
  ASSERT_NE(a, nullptr);
  DMN_dmnbat1_fileio_write(a, "two");
  DMN_dmnbat1_fileio_close(a);
  SFILE* r = DMN_dmnbat1_fileio_open(file.c_str(), DMN_ACCESS_READ);
  ASSERT_NE(r, nullptr);
  char line[DMN_LINE_SIZE];
  EXPECT_EQ(DMN_dmnbat1_fileio_read(r, line), 1);
  EXPECT_STREQ(line, "one");
  EXPECT_EQ(DMN_dmnbat1_fileio_read(r, line), 1);
  EXPECT_STREQ(line, "two");
  // Reading answers 1 for each line, without its line end, and 0 at the end of the file.
  EXPECT_EQ(DMN_dmnbat1_fileio_read(r, line), 0);
  DMN_dmnbat1_fileio_close(r);
}

}  // namespace
