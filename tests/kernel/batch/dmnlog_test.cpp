// Batch messages and the message file: the texts of both languages byte
// for byte, the destinations of the writer, the parameter echo formats and
// the usage report; the return-code mappings and the copy judgement.
#include <iconv.h>

#include <filesystem>

#include "cfinfo.h"
#include "vvtbl.h"
#include <unistd.h>

#include "batch_table.h"

using namespace batchtest;

namespace {

// One message number with its text in both languages. The tests compare whole strings, so the
// leading blank of each text and any trailing blank count too.
struct Expected {
  int32_t number;
  const char* english;
  const char8_t* japanese;  // UTF-8; the kernel keeps code page 932 bytes
};

// The numbers have gaps, and a number in a gap has no text; NumbersWithoutTextLeaveTheBuffer
// covers some of them. Entry 78 is a printf format and is compared unformatted, so both languages
// must keep the same two %-13.f fields in the same order. A changed kernel text needs the same
// change here, down to the half-width characters in some Japanese entries.
const Expected kTexts[] = {
    {1, " User-ID,Password USE MODE", u8" ユーザーID,パスワードを使用するモ－ドです"},
    {2, " Invalid User-ID", u8" ユーザーIDが無効です"},
    {3, " Invalid Password", u8" パスワードが無効です"},
    {11, " Permission is not defined in privilege", u8" プリビリッジ・ファイルに権限が未登録です"},
    {12, " Privilege file is not correct", u8" プリビリッジ・ファイルが異常です"},
    {13, " Logon-ID is not Master User-ID", u8" ログオンIDがマスターユーザーIDではありません"},
    {21, " Has not been connected with network", u8" NETWORKに接続されていません"},
    {22, " Not support VG-Server", u8" 処理不可のVGサーバーです"},
    {23, " VG-Server execution error", u8" VGサーバー実行エラー"},
    {24, " Host name is invalid", u8" ホスト名の指定が無効です"},
    {31, " Profile file is not correct", u8" 環境設定ファイルが異常です"},
    {32, " User in use by another workstation", u8" 他のステーション(プロセス)が同じユーザーを使用中です"},
    {33, " File open error", u8" ファイルをオープンできません"},
    {34, " File read error", u8" ファイルを読み込めません"},
    {35, " File write error", u8" ファイルに書き込めません"},
    {36, " Permission error", u8" アクセス権がありません"},
    {37, " File or path not found", u8" ファイル名またはパスが存在しません"},
    {38, " Invalid DOS file", u8" DOSファイルが異常です"},
    {39, " Request File not found", u8" リクエスト・ファイルが見つかりません"},
    {40, " Parameter file is invalid", u8" パラメータ・ファイルの指定が無効です"},
    {41, " Message file is invalid", u8" メッセージ・ファイルの指定が無効です"},
    {42, " VG-Server File I/O Error", u8" VG-Server ファイル入出力エラー"},
    {43, " Work Disk Access Error.", u8" 作業ディスクにアクセスできません"},
    {44, " Verify error", u8" 図面ファイル検査エラーが発生しました"},
    {51, " Volume not found or invalid volume", u8" 区画が存在しないか又は、不当な区画です"},
    {52, " Group not found or invalid group", u8" グループが存在しないか又は、不当なグループです"},
    {53, " User not found or invalid user", u8" ユーザーが存在しないか又は、不当なユーザーです"},
    {54, " Group or User not found", u8" グループ又はユーザーが存在しません"},
    {59, " Invalid Drawing Name Found in Member", u8" ﾒﾝﾊﾞｰ図面名に無効な文字があります"},
    {60, " Incorrect VG Drawing", u8" VG図面として認識できません"},
    {61, " Drawing File not found", u8" 図面が見つかりません"},
    {62, " Read only", u8" 読み込み専用属性です"},
    {63, " Password is already set", u8" パスワードがセットされています"},
    {64, " Already Locked flag", u8" ロック属性です"},
    {65, " Already exist", u8" 同じ名前の図面が既に存在します"},
    {66, " Protected", u8" 図面保護属性が付加されています"},
    {67, " Invalid drawing type specified", u8" 指定されたモデルの種別は無効です"},
    {68, " Bad drawing", u8" 不良図面です"},
    {69, " Overflow file limit", u8" 図面登録の制限値を越えました"},
    {70, " Drawing name is invalid", u8" 図面名が不適切です"},
    {71, " Insufficient disk space", u8" ディスク空間が足りません"},
    {72, " The device is not ready", u8" デバイスの準備ができていません"},
    {73, " The device is protected", u8" デバイスは現在書き込み禁止になっています"},
    {74, " Continue ? <Y/N> ", u8" 継続しますか? <Y/N> "},
    {75, " If floppy disk, change to new one", u8" フロッピー・ディスクの場合は交換して下さい"},
    {76, " Insufficient memory", u8" メモリーが足りません"},
    {77, " Module not found", u8" 実行モジュールが見つかりません"},
    {78, " File Size : %-13.f bytes, Disk Space : %-13.f bytes.", u8" 元のファイル容量：%-13.fバイト，ディスク空き容量：%-13.fバイト"},
    {81, " Parameter input error", u8" パラメーターの入力が正しくありません"},
    {82, " e.g. [ ]-Default,( )-Abbreviation", u8" 入力例 [ ]-省略可,( )-短縮形"},
    {83, " Impossible to create Message file", u8" メッセージ･ファイルを作成できません"},
    {84, " No duplicate name for Message file and Parameter file", u8" MSGとPARMで同一名のファイル指定はできません"},
    {85, " No duplicate name for Message file and Queue file", u8" MSGとQUEUEで同一名のファイル指定はできません"},
    {86, " No duplicate name for Parameter file and Queue file", u8" PARMとQUEUEで同一名のファイル指定はできません"},
    {87, " No duplicate name for DOS file and Parameter file", u8" DOSとPARMで同一名のファイル指定はできません"},
    {88, " No duplicate name for DOS file and Message file", u8" DOSとMSGで同一名のファイル指定はできません"},
    {89, " Space replacing character is invalid", u8" 置き換え文字の入力が正しくありません"},
    {90, " Impossible to define PARM in parameter file", u8" パラメータ・ファイル内のPARM指定はできません"},
    {91, " '*' and '?' can not be used as space replacing character", u8" '*','?'はスペース置き換え文字として使用できません"},
    {92, " No duplicate name for DOS file and Queue file", u8" DOSとQUEで同一名のファイル指定はできません"},
    {102, " Process completed", u8" 処理を終了しました"},
    {103, " Interrupted", u8" 処理を中断しました"},
    {104, " Canceled", u8" 処理を中止しました"},
    {105, " Specified Model Is Already Read-Write(RW).", u8" 図面は、すでに読み書き(RW)可能です"},
    {106, " The mode is OS File accessing. Operation is stopped.", u8" OSファイルのモードです。処理を中止します。"},
};

// Converts an expected Japanese text to the bytes the kernel should return. The output buffer
// starts larger than needed and is cut to what iconv wrote: a blank and one katakana are 4 bytes
// of UTF-8, so the buffer has 4 * 2 + 4 = 12 bytes, 9 stay unused, and the result is 3 bytes long.
std::string cp932(const char8_t* utf8) {
  std::string in(reinterpret_cast<const char*>(utf8));
  std::string out(in.size() * 2 + 4, '\0');
  iconv_t cd = iconv_open("CP932", "UTF-8");
  EXPECT_NE(cd, iconv_t(-1));
  // iconv takes a pointer to a non-const char pointer and advances it, so it works on these helper
  // pointers and on the local copy of the text.
  char* src = in.data();
  char* dst = out.data();
  size_t src_left = in.size(), dst_left = out.size();
  EXPECT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), size_t(-1));
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

// Setting the variable is not enough in these tests: the setlang(0) call afterwards makes the
// kernel choose its language again. Page 1252 gives English and 932 gives Japanese.
void use_code_page(const char* page) {
  setenv("VG_CODEPAGE", page, 1);
  DMN_dmnbat1_dmnmsg_setlang(0);
}

// Fills the buffer with a marker before asking for the text. The caller can thus tell a number
// without text, which returns "unchanged", from DMN_MSG_EMPTY, which returns an empty string.
std::string message(int32_t number) {
  char text[DMN_MSG_SIZE] = "unchanged";
  DMN_dmnbat1_dmnmsg_commonmsg(number, text);
  return text;
}

using MessageTest = BatchTest;

// Goes through the whole table once per language. The checks after the second loop still run under
// code page 932.
TEST_F(MessageTest, EveryTextInBothLanguages) {
  use_code_page("1252");
  EXPECT_EQ(DMN_dmnbat1_dmnmsg_getlang(), DMN_LANG_ENGLISH);
  for (const Expected& e : kTexts) EXPECT_EQ(message(e.number), e.english) << e.number;
  use_code_page("932");
  EXPECT_EQ(DMN_dmnbat1_dmnmsg_getlang(), DMN_LANG_JAPANESE);
  for (const Expected& e : kTexts) EXPECT_EQ(message(e.number), cp932(e.japanese)) << e.number;
  // The blank at the end of the prompt is part of the text; the judgement tests below count on it
  // in their expected output.
  EXPECT_EQ(message(74).back(), ' ');
  // Pins the two bytes directly, so this check does not depend on how the local iconv maps the
  // character.
  EXPECT_NE(message(1).find("\x81\x7c"), std::string::npos);  // the full-width hyphen-minus
}

// A number without text is not an error: the buffer simply stays as it was. The same holds for
// getmsg with a number left to the program when no message function has been registered, and it
// still returns 1.
TEST_F(MessageTest, NumbersWithoutTextLeaveTheBuffer) {
  use_code_page("1252");
  for (int32_t n : {0, 7, 79, 107, 200}) EXPECT_EQ(message(n), "unchanged") << n;
  EXPECT_EQ(message(DMN_MSG_EMPTY), "");
  char text[DMN_MSG_SIZE] = "unchanged";
  EXPECT_EQ(DMN_dmnbat1_dmnlog_getmsg(202, text), 1);  // no message function
  EXPECT_STREQ(text, "unchanged");
}

// ---- The message file ------------------------------------------------------------------

enum { FROM = 1, OPT, DWG, LONGKEY, MSG };

// The message function that open_log registers. It supplies a text for DMN_MSG_DONE only and
// leaves the buffer alone for other numbers, yet returns 1 in both cases. Its text appears in the
// log line for a converted drawing in OneLinePerDrawing.
int32_t program_messages(int32_t number, char* text) {
  if (number == DMN_MSG_DONE) std::strcpy(text, " Converted");
  return 1;
}

// Shared by the log and judgement tests. It selects the English texts, offers a parameter table
// whose rows follow the order of the enum above, and opens a message file below home_.
class LogTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    setenv("VG_CODEPAGE", "1252", 1);
  }
  // Ends the log even when a test stops early. Most tests have already called term themselves
  // before reading the file, so a second call must do no harm.
  void TearDown() override { DMN_dmnbat1_dmnlog_term(); }
  Table table{"VG TEST TRANSLATOR",
              {{{"FROM_DXF", "FD"}, "path", DMN_dmnbat1_ckparm_dwg_cf, 1, 36},
               {{"OPT", "OP"}, "1/2", DMN_dmnbat1_ckparm_opt12, 1, 2},
               {{"DWG"}, "name", DMN_dmnbat1_ckparm_dwg, 0, 36},
               {{"LONGWORD"}, "x", DMN_dmnbat1_ckparm_dwg_cf, 1, 36},
               {{"MSG"}, "file,F", DMN_dmnbat1_ckparm_msg, 3, 64}}};
  // Opens the message file and returns its full path. The name is copied into a buffer of
  // DMN_MSG_PATH_SIZE because init takes a writable one and, for a work file, writes the chosen
  // name back into it.
  std::string open_log(int32_t option, const std::string& name = "/msg.log") {
    std::string path = home_ + name;
    char buf[DMN_MSG_PATH_SIZE];
    std::snprintf(buf, sizeof buf, "%s", path.c_str());
    EXPECT_EQ(DMN_dmnbat1_dmnlog_init(option, 0, program_messages, buf), 1);
    return path;
  }
};

// The same line ends differently by destination: a plain newline on the console, carriage return
// and newline in the file. The test then checks that an append keeps the old lines and that
// without DMN_LOG_CONSOLE nothing reaches standard output.
TEST_F(LogTest, FileAndConsoleDestinations) {
  const std::string path = open_log(DMN_LOG_CONSOLE | DMN_LOG_FILE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(DMN_dmnbat1_dmnlog_puttext("first"), 1);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_putmsg(33), 1);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_putmsg(7), 1);  // no text: nothing written
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\n File open error\n");
  // The file is read only after term has closed the log, so that everything written has arrived in
  // it.
  DMN_dmnbat1_dmnlog_term();
  EXPECT_EQ(read_file(path), "first\r\n File open error\r\n");

  open_log(DMN_LOG_FILE | DMN_LOG_APPEND);
  testing::internal::CaptureStdout();
  DMN_dmnbat1_dmnlog_puttext("second");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  DMN_dmnbat1_dmnlog_term();
  EXPECT_EQ(read_file(path), "first\r\n File open error\r\nsecond\r\n");

  char missing[DMN_MSG_PATH_SIZE];
  std::snprintf(missing, sizeof missing, "%s/no/such/dir/m.log", home_.c_str());
  // The directory does not exist, so init must report the failure through its return value.
  EXPECT_EQ(DMN_dmnbat1_dmnlog_init(DMN_LOG_FILE, 0, nullptr, missing), DMN_LOG_OPEN_ERROR);
}

// With DMN_LOG_WORKFILE the kernel picks the file name itself. For that it needs a volume defined
// for drive C, that volume selected as the work volume, and an existing VGRAPH directory, which is
// why these steps come before init.
TEST_F(LogTest, WorkFileOnTheWorkVolume) {
  IDM_idm_vvtbl_vvinit();
  const int32_t vol = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
  ASSERT_GT(vol, 0);
  ASSERT_EQ(IDM_idm_vvtbl_vvvgdef(vol, "C:"), 1);
  IDMINI_idm_cfinfo_cfswvol(vol);
  std::filesystem::create_directories(drive_c_ + "/VGRAPH");
  char name[DMN_MSG_PATH_SIZE] = "";
  ASSERT_EQ(DMN_dmnbat1_dmnlog_init(DMN_LOG_WORKFILE, 0, nullptr, name), 1);
  const std::string chosen = name;
  // rfind with position 0 matches only at the start of the string. The part between IDM and .WRK
  // is chosen at run time and is not checked.
  ASSERT_EQ(chosen.rfind("C:\\VGRAPH\\IDM", 0), 0u) << chosen;
  EXPECT_EQ(chosen.substr(chosen.size() - 4), ".WRK");
  EXPECT_EQ(DMN_dmnbat1_dmnlog_puttext("in the work file"), 1);
  DMN_dmnbat1_dmnlog_term();
  const std::string file = drive_c_ + "/VGRAPH/" + chosen.substr(std::strlen("C:\\VGRAPH\\"));
  EXPECT_EQ(read_file(file), "in the work file\r\n");

  IDM_idm_vvtbl_vvinit();  // no work volume: the file cannot be made
  IDMINI_idm_cfinfo_cfswvol(0);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_init(DMN_LOG_WORKFILE, 0, nullptr, name), DMN_LOG_OPEN_ERROR);
}

// Keywords are echoed under their first name, cut or padded to 6 characters: FD appears as FROM_D
// and LONGWORD as LONGWO. An unset parameter keeps its line with an empty value. Further DWG
// values are indented by 1 + 6 + 3 = 10 columns, below the first value, and the parts of MSG are
// joined again with a comma.
TEST_F(LogTest, ParameterEchoFormats) {
  table.set({"FD=C:\\In", "DWG=A", "DWG=B", "DWG=C", "LONGWORD=v", "MSG=/m.log,F"});
  open_log(DMN_LOG_FILE);
  const int32_t rows[] = {FROM, OPT, LONGKEY};
  EXPECT_EQ(DMN_dmnbat1_dmnlog_shoparm(rows, 3), 1);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_shodwg(DWG), 1);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_shomsg(MSG), 1);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_pagefeed(1), 1);  // LineNo 0: nothing
  // A page feed is written only once the line number is no longer 0. This second call accounts for
  // the single form feed at the end of the expected text.
  DMN_dmnbat1_dmnlog_setlineno(3);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_pagefeed(1), 1);
  DMN_dmnbat1_dmnlog_term();
  EXPECT_EQ(read_file(home_ + "/msg.log"),
            " FROM_D = C:\\In\r\n"
            " OPT    = \r\n"
            " LONGWO = v\r\n"
            " DWG    = A\r\n"
            "          B\r\n"
            "          C\r\n"
            " MSG    = /m.log,F\r\n"
            "\f\r\n");
}

// With 1 as the last argument, the first row is printed bare and the second in square brackets.
// The abbreviation follows the name in parentheses, then the help text of the table row.
TEST_F(LogTest, UsageReportMarksOptionalRows) {
  open_log(DMN_LOG_FILE);
  const int32_t rows[] = {FROM, OPT};
  EXPECT_EQ(DMN_dmnbat1_dmnlog_inputerr(rows, 2, 1), 1);
  DMN_dmnbat1_dmnlog_term();
  EXPECT_EQ(read_file(home_ + "/msg.log"),
            "\r\n Parameter input error\r\n\r\n e.g. [ ]-Default,( )-Abbreviation\r\n"
            "FROM_DXF(FD)=path\r\n[OPT(OP)=1/2]\r\n");
}

// The title comes from the table, followed by four blanks and the current time. The time itself
// changes from run to run, so only its length is checked: 22 + 24 + 6 = 52 characters in total,
// the last 6 being three line ends.
TEST_F(LogTest, TitleLineIsFollowedByTwoEmptyLines) {
  open_log(DMN_LOG_FILE);
  EXPECT_EQ(DMN_dmnbat1_dmnlog_shotitle(), 1);
  DMN_dmnbat1_dmnlog_term();
  const std::string text = read_file(home_ + "/msg.log");
  ASSERT_EQ(text.rfind("VG TEST TRANSLATOR    ", 0), 0u);
  EXPECT_EQ(text.size(), std::string("VG TEST TRANSLATOR    ").size() + 24 + 6);  // asctime: 24 characters
  EXPECT_EQ(text.substr(text.size() - 6), "\r\n\r\n\r\n");
}

// ---- Return codes and the judgement ----------------------------------------------------------

TEST(ReturnCodes, Mappings) {
  struct {
    int32_t idm, batch;
  } idmapi[] = {{0, 1000}, {100, 1100}, {113, 0}, {114, 1114}, {190, 1187}, {402, 2017}, {217, 0}, {261, 1261}};
  for (const auto& c : idmapi) EXPECT_EQ(DMN_dmnbat1_dmnrcode_idmapi(c.idm), c.batch) << c.idm;
  struct {
    int32_t batch, msg;
  } msgs[] = {{1213, 0}, {1215, 0}, {1108, 71}, {1205, 52}, {2000, 1}, {2017, 59}, {2016, 0}};
  for (const auto& c : msgs) EXPECT_EQ(DMN_dmnbat1_dmnrcode_dmnmsg(c.batch), c.msg) << c.batch;
  struct {
    int32_t batch, exit;
  } exits[] = {{1000, 104}, {1, 0}, {2016, 1}, {1120, 10}, {2009, 101}, {1109, 210}, {9999, 104}};
  for (const auto& c : exits) EXPECT_EQ(DMN_dmnbat1_dmnrcode_exit(c.batch), c.exit) << c.batch;
}

// Adds scripted keyboard input to the log fixture, for the cases where the copy judgement asks the
// operator.
class JudgeTest : public LogTest {
 protected:
  // Writes the answers to a file and reopens stdin on it. Reopening also drops the old read
  // position and end-of-file state, so a test can supply new answers after the first ones have run
  // out. The function returns void because ASSERT macros require it.
  void answer(const std::string& text) {
    const std::string path = home_ + "/answers.txt";
    write_file(path, text);
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  }
};

// The answer x is neither yes nor no, so the question is put again, and n then stops the copy. No
// log is open, and the lines go to standard output. Three blanks separate the two prompts: the
// trailing blank of text 74, one added after it, and the leading blank of the next prompt.
TEST_F(JudgeTest, FullDiskAsksUntilYesOrNo) {
  answer("x\nn\n");
  _idm_error err{108};
  testing::internal::CaptureStdout();
  EXPECT_EQ(DMN_dmnbat1_judge_copy(0, "G", "U", "", "D", &err), DMN_JUDGE_STOP);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " Insufficient disk space\n If floppy disk, change to new one\n"
                 " Continue ? <Y/N>   Continue ? <Y/N>  ");
}

// An empty answer file means end of input at the first question. It must count as a stop, since
// asking again would never end.
TEST_F(JudgeTest, ClosedInputStops) {
  answer("");
  _idm_error err{120};
  // Captured only to keep the prompt out of the test output; the text is not compared.
  testing::internal::CaptureStdout();
  EXPECT_EQ(DMN_dmnbat1_judge_copy(0, "G", "U", "", "D", &err), DMN_JUDGE_STOP);
  testing::internal::GetCapturedStdout();
  answer("y\n");
  EXPECT_EQ(DMN_dmnbat1_judge_copy(0, "G", "U", "", "D", &err), DMN_JUDGE_GO_ON);
}

// A drawing without an error returns 1 and gets the text of program_messages; kernel error 101
// returns 0 and gets text 37. Group and user are padded to 4 and 6 characters so that the columns
// line up.
TEST_F(JudgeTest, OneLinePerDrawing) {
  open_log(DMN_LOG_FILE);
  _idm_error ok{0}, missing{101};
  EXPECT_EQ(DMN_dmnbat1_judge_copy(0, "GRP", "USER", "", "", &ok), 1);
  EXPECT_EQ(DMN_dmnbat1_judge_copy(0, "GRP", "USER", "", "DWG1", &missing), 0);
  DMN_dmnbat1_dmnlog_term();
  EXPECT_EQ(read_file(home_ + "/msg.log"),
            "    :GRP ,USER  :                      Converted\r\n"
            "    :GRP ,USER  :DWG1  File or path not found\r\n");
}

// Derives a target list from a source list: each record keeps what the target leaves open. The
// volume becomes 7, while group, user and name come from the source record.
TEST(TargetList, TargetWithOnlyAVolumeKeepsGroupAndUser) {
  _idm_modellist source{}, target{};
  IDM_idm_idmmem_init(&source, 1);
  // The target list is only initialised, not allocated. Its storage comes from target_list, and
  // the test frees it at the end together with the source.
  IDM_idm_idmmem_init(&target, 1);
  ASSERT_EQ(IDM_idm_idmmem_allocate(&source, 2), 1);
  _idm_models recs[2] = {};
  recs[0].vol = 1, std::strcpy(recs[0].group, "G1"), std::strcpy(recs[0].user, "U1"), std::strcpy(recs[0].modelname, "A");
  recs[1].vol = 1, std::strcpy(recs[1].group, "G2"), std::strcpy(recs[1].user, "U2"), std::strcpy(recs[1].modelname, "B");
  _idm_handle* h = IDM_idm_memarray_open(&source);
  ASSERT_EQ(IDM_idm_memarray_writes(h, recs, 2), 2u);
  IDM_idm_memarray_close(&h);
  // The record count is set by hand after writing through the handle; target_list needs it to know
  // how many records the source holds.
  source.num_used = 2;

  _idm_models to{};
  to.vol = 7;
  // A group of blanks must count as not given, just like the empty user.
  std::strcpy(to.group, "    ");
  EXPECT_EQ(DMN_dmnbat1_target_list(&to, &source, &target), 1);
  ASSERT_EQ(target.num_used, 2u);
  const auto* out = static_cast<const _idm_models*>(target.modellist);
  // The second record is checked because its group, user and name differ from the first, which
  // shows that values are taken record by record.
  EXPECT_EQ(out[1].vol, 7);
  EXPECT_STREQ(out[1].group, "G2");
  EXPECT_STREQ(out[1].user, "U2");
  EXPECT_STREQ(out[1].modelname, "B");
  IDM_idm_idmmem_free(&source);
  IDM_idm_idmmem_free(&target);
}

}  // namespace
