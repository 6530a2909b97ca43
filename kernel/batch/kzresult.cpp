// Results of a translator run: the head of the message file, one line per
// entry with its source, changed target name and result in words, the
// closing count and the exit code. Every result word counts the drawing as
// converted, failed or neither, once per report.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmrec.h"
#include "idmutil.h"
#include "kzbatch.h"
#include "kzum.h"
#include "osut.h"
#include "vvtbl.h"

namespace {

// The include is expanded with the VGK_JA_MSG entries dropped and each VGK_JA_TEXT entry turned
// into a constant, so key kz1 becomes kJa_kz1. A key named in kWords must exist there or the table
// does not compile. Both macros are undefined afterwards so that another expansion can define them
// differently.
#define VGK_JA_MSG(n, s)
#define VGK_JA_TEXT(k, s) constexpr char kJa_##k[] = s;
#include "batch_texts_ja.inc"
#undef VGK_JA_MSG
#undef VGK_JA_TEXT

// What KZ_Result_GetMsg does to the run's tallies when it delivers the word. kNone words are
// reported without touching either tally.
enum Counter : uint8_t { kNone, kConverted, kFailed };

// One result word and where its text comes from. A non-null english selects the fixed pair, and
// japanese must then be set too, because it is copied without a check. With a null english only
// common is used.
struct Word {
  int32_t word;
  const char* english;   // a fixed text, or null for a common message
  const char* japanese;
  int32_t common;        // the common message's number
  Counter counter;
};

// The first match wins and the search is linear, so the rows need no sorting but each word should
// appear once. A new result code needs a row here, otherwise its report falls back to a general
// text and takes that text's counter.
constexpr Word kWords[] = {
    {1, " Converted", kJa_kz1, 0, kConverted},
    {1000, " Converted", kJa_kz1, 0, kConverted},
    {1029, " Converted", kJa_kz1, 0, kConverted},
    {1001, nullptr, nullptr, 76, kFailed},
    {1007, nullptr, nullptr, 76, kFailed},
    {1002, nullptr, nullptr, 81, kFailed},
    {1003, nullptr, nullptr, 81, kFailed},
    {1004, nullptr, nullptr, 81, kFailed},
    {1008, nullptr, nullptr, 81, kFailed},
    {1009, nullptr, nullptr, 81, kFailed},
    {1005, nullptr, nullptr, 31, kFailed},
    {1006, nullptr, nullptr, 31, kFailed},
    {1050, nullptr, nullptr, 31, kFailed},
    {1051, nullptr, nullptr, 31, kFailed},
    {1010, nullptr, nullptr, 51, kFailed},
    {1014, nullptr, nullptr, 51, kFailed},
    {1011, " Target file save error", kJa_kz1011, 0, kFailed},
    {1012, nullptr, nullptr, 106, kFailed},
    {1013, nullptr, nullptr, 21, kFailed},
    {1015, " Source file call error", kJa_kz1015, 0, kFailed},
    {1016, " DLL load error", kJa_kz1016, 0, kFailed},
    {1017, " DLL load error", kJa_kz1016, 0, kFailed},
    {1018, nullptr, nullptr, 67, kFailed},
    {1019, nullptr, nullptr, 68, kFailed},
    {1020, nullptr, nullptr, 61, kFailed},
    {1021, nullptr, nullptr, 11, kFailed},
    {1022, nullptr, nullptr, 65, kFailed},
    {1023, nullptr, nullptr, 62, kFailed},
    {1024, nullptr, nullptr, 63, kFailed},
    {1025, nullptr, nullptr, 64, kFailed},
    {1026, nullptr, nullptr, 37, kFailed},
    {1027, nullptr, nullptr, 37, kFailed},
    {1028, nullptr, nullptr, 69, kFailed},
    {1031, " QUE file read error", kJa_kz1031, 0, kFailed},
    {1032, " QUE file read error", kJa_kz1031, 0, kFailed},
    {1038, " Control file read error", kJa_kz1038, 0, kNone},
    {1039, nullptr, nullptr, 71, kFailed},
    {1040, " Invalid character in drawing name", kJa_kz1040, 0, kFailed},
    {1041, " Invalid number of characters of a drawing name", kJa_kz1041, 0, kFailed},
    {1042, " Parameter file read error", kJa_kz1042, 0, kNone},
    {1043, " Protected", kJa_kz1043, 0, kFailed},
    {1044, " Impossible to create work file", kJa_kz1044, 0, kNone},
    {1045, " Insufficient work disk space", kJa_kz1045, 0, kNone},
    {1046, nullptr, nullptr, 22, kFailed},
    {1047, nullptr, nullptr, 23, kFailed},
    {1070, nullptr, nullptr, 2, kFailed},
    {1071, nullptr, nullptr, 3, kFailed},
    {1072, nullptr, nullptr, 52, kFailed},
    {1073, nullptr, nullptr, 53, kFailed},
    {1075, nullptr, nullptr, 72, kFailed},
    {1077, nullptr, nullptr, 72, kFailed},
    {1076, nullptr, nullptr, 73, kFailed},
    {1100, " Can not be converted", kJa_kz1100, 0, kFailed},
    {1101, " Overlay member drawing is not converted", kJa_kz1101, 0, kNone},
    {1102, " NoShow drawing is not converted", kJa_kz1102, 0, kNone},
    {1110, " DXF File is Already exist", kJa_kz1110, 0, kFailed},
    {1111, " SXF File is Already exist", kJa_kz1111, 0, kFailed},
    {10000, " Target  ", kJa_kz10000, 0, kNone},
    {10001, " Initial error", kJa_kz10001, 0, kFailed},
    {10002, " Can not be converted", kJa_kz10002, 0, kFailed},
    {10003, " Drawing(s) converted", kJa_kz10003, 0, kNone},
};

// The pointer refers to the constant table and needs no release. An unknown word gives null, which
// callers must test.
const Word* find_word(int32_t word) {
  for (const Word& w : kWords)
    if (w.word == word) return &w;
  return nullptr;
}

// The text of a word, or of `fallback` when it has none.
void text_or(int32_t word, int32_t fallback, char* message) {
  // KZ_Result_GetMsg leaves the buffer alone for an unknown word, so it is emptied first. That
  // function also returns 1 in either case, hence the separate find_word test. Exactly one of the
  // two calls runs, which keeps the count at one per report.
  message[0] = '\0';
  if (find_word(word))
    KZ_Result_GetMsg(word, message);
  else
    KZ_Result_GetMsg(fallback, message);
}

// A line built up piece by piece. Each add finds the current end and passes on only the room left.
// The text is also handed out directly as a message buffer, so its size must not drop below
// KZ_MSG_SIZE.
struct Line {
  char text[KZ_MSG_SIZE] = "";
  void add(const char* s) {
    const size_t n = std::strlen(text);
    vgk_batch_copy(text + n, s, sizeof text - n);
  }
};

int32_t print(const char* line) { return DMN_dmnbat1_dmnlog_print(line); }

// A parameter row counts as given once at least one of its slots is used.
bool given(int32_t row) { return DMN_dmnbat1_parms_used(row) > 0; }
// Turns a missing slot into an empty text, so the result can go straight to "%s" or strcmp. Code
// that must tell missing from empty calls vgk_batch_slot itself.
const char* slot(int32_t row, int32_t n) {
  const char* s = vgk_batch_slot(row, n);
  return s ? s : "";
}
// Returns the caller's buffer so that the call can stand as a snprintf argument. The buffer needs
// DMN_KEYWORD_SIZE bytes and must outlive that use.
const char* keyword(int32_t row, char* buf) {
  buf[0] = '\0';
  DMN_dmnbat1_parms_getkeyword(row, 1, buf);
  return buf;
}

// Prints one parameter with its first slot only. The keyword is padded or cut to 8 characters, so
// the equals signs line up.
int32_t KZ_Result_shoparm(int32_t row) {
  char k[DMN_KEYWORD_SIZE], line[2 * KZ_PATH_SIZE];
  std::snprintf(line, sizeof line, " %-8.8s = %s", keyword(row, k), slot(row, 1));
  return print(line) == 1 ? 1 : DMN_LOG_WRITE_ERROR;
}

// Joins up to three slots as "a:b,c". The third is looked at only when the second exists.
int32_t KZ_Result_shofrom(int32_t row) {
  char k[DMN_KEYWORD_SIZE], line[2 * KZ_PATH_SIZE];
  int n = std::snprintf(line, sizeof line, " %-8.8s = %s", keyword(row, k), slot(row, 1));
  // snprintf returns the length it wanted, not the length it wrote. Without the test against the
  // buffer size, a cut line would put the next write past the end and make the remaining size wrap
  // round.
  if (vgk_batch_slot(row, 2) && n > 0 && size_t(n) < sizeof line) {
    n += std::snprintf(line + n, sizeof line - size_t(n), ":%s", slot(row, 2));
    if (vgk_batch_slot(row, 3) && size_t(n) < sizeof line)
      std::snprintf(line + n, sizeof line - size_t(n), ",%s", slot(row, 3));
  }
  return print(line) == 1 ? 1 : DMN_LOG_WRITE_ERROR;
}

int32_t KZ_Result_shodwg(int32_t row) {
  if (KZ_Result_shofrom(row) != 1) return DMN_LOG_WRITE_ERROR;
  char line[2 * KZ_PATH_SIZE];
  // The list ends at the first missing slot. The 12 blanks match the width of " keyword = " (1 + 8
  // + 3), so these values stand under the first one.
  for (int32_t n = 2; const char* s = vgk_batch_slot(row, n); ++n) {
    std::snprintf(line, sizeof line, "            %s", s);
    if (print(line) != 1) return DMN_LOG_WRITE_ERROR;
  }
  return 1;
}

// Slots "1", "2" and "F" come out as "1,2,F". The loop stops at the first missing slot or when the
// line is full; with no slots at all, the keyword and equals sign are still printed.
int32_t KZ_Result_shomsg(int32_t row) {
  char k[DMN_KEYWORD_SIZE], line[2 * KZ_PATH_SIZE];
  int n = std::snprintf(line, sizeof line, " %-8.8s = ", keyword(row, k));
  for (int32_t i = 1; i <= 3 && vgk_batch_slot(row, i) && n > 0 && size_t(n) < sizeof line; ++i)
    n += std::snprintf(line + n, sizeof line - size_t(n), "%s%s", i > 1 ? "," : "", slot(row, i));
  return print(line) == 1 ? 1 : DMN_LOG_WRITE_ERROR;
}

// The order of the list is the priority when several rows are given.
int32_t first_row(std::initializer_list<int32_t> rows, int32_t otherwise) {
  for (int32_t r : rows)
    if (given(r)) return r;
  return otherwise;
}

// The target part of the head's " Target  " line.
void target_text(char* out, size_t size) {
  out[0] = '\0';
  // The fields are padded to fixed widths: "AB", "CD" and "USR" give "AB  :CD  ,USR   ".
  if (given(KZ_P_TO_VG)) {
    std::snprintf(out, size, "%-4.4s:%-4.4s,%-6.6s", slot(KZ_P_TO_VG, 1), slot(KZ_P_TO_VG, 2), slot(KZ_P_TO_VG, 3));
    return;
  }
  char dir[64] = "";
  if (given(KZ_P_TO_OS)) {
    const int32_t vol = IDM_idm_vvtbl_vvfind_cf(slot(KZ_P_TO_OS, 1));
    char host[32] = "";
    // When the conversion fails, the host is shown as it was entered. The size 17 is the 16
    // characters of the converted form plus the terminator; 41 for the directory below follows
    // from 40 in the same way.
    if (CFU_osut_cvthst(vol, 16, host) != 0) vgk_batch_copy(host, slot(KZ_P_TO_OS, 1), 17);
    // Volume type 1 selects directory style 2, the style used further down when the system
    // separator is not a backslash.
    const int32_t ostype = IDM_idm_vvtbl_vvtype(vol, 0) == 1 ? 2 : 1;
    if (CFU_osut_cvtdir(ostype, slot(KZ_P_TO_OS, 2), 40, dir) != 0) vgk_batch_copy(dir, slot(KZ_P_TO_OS, 2), 41);
    std::snprintf(out, size, "%s:%s", host, dir);
    return;
  }
  // The remaining targets are all plain files with the path in slot 1, so one row is picked and
  // handled alike.
  const int32_t row = first_row({KZ_P_TO_DXF, KZ_P_TO_DWG, KZ_P_TO_IGS, KZ_P_TO_CAT, KZ_P_TO_SFC, KZ_P_TO_P21,
                                 KZ_P_TO_SVG},
                                KZ_P_TO_DXF);
  const char* path = slot(row, 1);
  if (CFU_osut_cvtdir(vgk_batch_separator() == '\\' ? 1 : 2, path, 40, dir) != 0) vgk_batch_copy(dir, path, 41);
  vgk_batch_copy(out, dir, size);
}

// The source column of an entry line.
void source_column(int32_t type, const void* data, Line* line) {
  char column[KZ_MSG_SIZE];
  if (type == KZ_TYPE_VG) {
    // The volume, group and user fields with their blanks take 4+1+4+1+6+1 = 17 characters. The
    // "%17s" of the other types leaves the same space, so all drawing names start in one column.
    const auto* vg = static_cast<const _kz_vg*>(data);
    std::snprintf(column, sizeof column, "%-4.4s %-4.4s %-6.6s %-20.20s  ", vg->vol, vg->group, vg->user, vg->dwg);
  } else {
    // Every type other than VG and OS is read as _kz_file, so a new type with another layout needs
    // its own branch here.
    const char* dwg = type == KZ_TYPE_OS ? static_cast<const _kz_os*>(data)->dwg
                                         : static_cast<const _kz_file*>(data)->dwg;
    // Names are padded and cut to this width, except that OS names are only padded. Their limit of
    // the buffer size less 20 leaves room for 17 leading blanks, 2 trailing ones and the
    // terminator.
    const int width = type == KZ_TYPE_CAT ? 30 : 24;
    if (type == KZ_TYPE_OS)
      std::snprintf(column, sizeof column, "%17s%-*.*s  ", "", width, int(sizeof column) - 20, dwg);
    else
      std::snprintf(column, sizeof column, "%17s%-*.*s  ", "", width, width, dwg);
  }
  line->add(column);
}

}  // namespace

// Delivers the text and also counts it, so it must be called once per report and not just to look
// a text up. message needs KZ_MSG_SIZE bytes. An unknown word leaves message and tallies unchanged
// and still returns 1.
int32_t KZ_Result_GetMsg(int32_t msgno, char* message) {
  const Word* w = find_word(msgno);
  if (!w) return 1;
  if (w->english) {
    vgk_batch_copy(message, DMN_dmnbat1_dmnmsg_getlang() == DMN_LANG_JAPANESE ? w->japanese : w->english,
                   KZ_MSG_SIZE);
  } else {
    // The common message is fetched into a buffer of its own size first, then copied within the
    // caller's limit.
    char text[DMN_MSG_SIZE] = "";
    DMN_dmnbat1_dmnmsg_commonmsg(w->common, text);
    vgk_batch_copy(message, text, KZ_MSG_SIZE);
  }
  if (w->counter == kConverted) DMN_dmnbat1_status_increase_count();
  if (w->counter == kFailed) DMN_dmnbat1_status_increase_failed_count();
  return 1;
}

int32_t KZ_Result_Term(void) {
  DMN_dmnbat1_dmnlog_term();
  return 1;
}

// Ends any log still open before starting the new one, so it can be called again. The log's own
// return codes are mapped to exit codes of this program.
int32_t KZ_Result_Init(void) {
  KZ_Result_Term();
  int32_t kind = 1, o1 = 0, o2 = 0;
  char path[DMN_MSG_PATH_SIZE] = "";
  DMN_dmnbat1_getparm_msg(KZ_P_MSG, &kind, &o1, &o2, path);
  // Either option being 2 adds 16 once: kind 1 becomes 17, also when both are 2.
  if (o1 == 2 || o2 == 2) kind += 16;
  const int32_t rc = DMN_dmnbat1_dmnlog_init(kind, 1, nullptr, path);
  return rc == 1 ? 1 : rc == DMN_LOG_OPEN_ERROR ? KZ_RC_LOG_OPEN : KZ_RC_LOG_OTHER;
}

// Writes the head in a fixed order and stops at the first line that cannot be written, returning
// 0. Lines already printed stay in the file.
int32_t KZ_Result_Shoparm(void) {
  const int32_t from = first_row({KZ_P_FROM_VG, KZ_P_FROM_OS, KZ_P_FROM_DXF, KZ_P_FROM_DWG, KZ_P_FROM_IGS,
                                  KZ_P_FROM_CAT, KZ_P_FROM_SFC, KZ_P_FROM_P21, KZ_P_FROM_SVG},
                                 KZ_P_FROM_DXF);
  const int32_t to = first_row({KZ_P_TO_VG, KZ_P_TO_OS, KZ_P_TO_DXF, KZ_P_TO_DWG, KZ_P_TO_IGS, KZ_P_TO_CAT,
                                KZ_P_TO_SFC, KZ_P_TO_P21, KZ_P_TO_SVG},
                               KZ_P_TO_DXF);
  if (DMN_dmnbat1_dmnlog_shotitle() != 1) return 0;
  auto ok = [](int32_t rc) { return rc == 1; };
  if (given(KZ_P_PARM) && !ok(KZ_Result_shoparm(KZ_P_PARM))) return 0;
  // With a queue the source, BY, DM, DWG and NAME lines are left out; the target line is shown
  // either way.
  if (given(KZ_P_QUE)) {
    if (!ok(KZ_Result_shoparm(KZ_P_QUE)) || !ok(KZ_Result_shofrom(to))) return 0;
  } else {
    if (!ok(KZ_Result_shofrom(from)) || !ok(KZ_Result_shofrom(to)) || !ok(KZ_Result_shoparm(KZ_P_BY))) return 0;
  }
  if (!ok(KZ_Result_shoparm(KZ_P_OPT)) || !ok(KZ_Result_shomsg(KZ_P_MSG)) || !ok(KZ_Result_shoparm(KZ_P_CTL))) return 0;
  // The ID line shows the user id only: no password reaches the message file.
  char k[DMN_KEYWORD_SIZE], line[2 * KZ_PATH_SIZE];
  std::snprintf(line, sizeof line, " %-8.8s = %s", keyword(KZ_P_ID, k), slot(KZ_P_ID, 1));
  if (print(line) != 1) return 0;
  if (!given(KZ_P_QUE)) {
    // The DM and DWG lines appear only for selection "D". A missing BY slot compares as an empty
    // text and skips them.
    if (std::strcmp(slot(KZ_P_BY, 1), "D") == 0 && (!ok(KZ_Result_shoparm(KZ_P_DM)) || !ok(KZ_Result_shodwg(KZ_P_DWG))))
      return 0;
    if (!ok(KZ_Result_shodwg(KZ_P_NAME))) return 0;
  }
  if (!ok(KZ_Result_shoparm(KZ_P_RPA))) return 0;
  if (DMN_dmnbat1_dmnlog_putmsg(DMN_MSG_EMPTY) != 1) return 0;
  char target[KZ_MSG_SIZE], head[KZ_MSG_SIZE] = "";
  // This call would count too, so the word must remain a kNone word or the head would change the
  // tallies.
  KZ_Result_GetMsg(KZ_TEXT_TARGET, head);
  target_text(target, sizeof target);
  Line t;
  t.add(head);
  t.add(target);
  if (print(t.text) != 1) return 0;
  return DMN_dmnbat1_dmnlog_putmsg(DMN_MSG_EMPTY) == 1 ? 1 : 0;
}

// Builds only the name part of an entry line; the caller appends the result word. Null source data
// leaves the source column out.
int32_t KZ_Result_ConvertFile(int32_t FileType, const void* FileData, int32_t TargetFileType,
                              const void* TargetFileData, char* message) {
  Line line;
  if (FileData) source_column(FileType, FileData, &line);
  // A changed name can be shown only if the run was given a NAME or RPA row.
  if (TargetFileData && (given(KZ_P_NAME) || given(KZ_P_RPA))) {
    const char *change, *dwg;
    int32_t flag;
    if (TargetFileType == KZ_TYPE_VG) {
      const auto* t = static_cast<const _kz_vg*>(TargetFileData);
      change = t->change_dwg, dwg = t->dwg, flag = t->change_dwg_flag;
    } else if (TargetFileType == KZ_TYPE_OS) {
      const auto* t = static_cast<const _kz_os*>(TargetFileData);
      change = t->change_dwg, dwg = t->dwg, flag = t->change_dwg_flag;
    } else {
      const auto* t = static_cast<const _kz_file*>(TargetFileData);
      change = t->change_dwg, dwg = t->dwg, flag = t->change_dwg_flag;
    }
    // The flag decides whether a name is shown, the text decides which: with an empty change_dwg
    // and dwg "A1" the line gets "(A1)".
    if (flag) {
      line.add("(");
      line.add(change[0] ? change : dwg);
      line.add(")");
    }
  }
  vgk_batch_copy(message, line.text, KZ_MSG_SIZE);
  return 1;
}

int32_t KZ_Result_Parameter(void) {
  static constexpr int32_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 14, 13, 15, 27, 28};
  DMN_dmnbat1_dmnlog_inputerr(rows, int32_t(std::size(rows)), 8);
  return 1;
}

// A negative no reports on the run as a whole, otherwise it is the index of an entry. It returns 1
// in every case, also when the entry does not exist and nothing is printed.
int32_t KZ_Result(int32_t, int32_t no, _kz_convert Convert) {
  char text[KZ_MSG_SIZE];
  if (no < 0) {
    // A parameter error lists the input rows instead of a result word, so it does not pass through
    // the counting in KZ_Result_GetMsg.
    if (Convert.rcode == KZ_RC_PARM) return KZ_Result_Parameter();
    text_or(Convert.rcode, KZ_TEXT_INITIAL, text);
    print(text);
    return 1;
  }
  if (!Convert.FileList || no >= Convert.nFile) return 1;
  const _kz_convert_file& e = Convert.FileList[no];
  // Overlay drawings get one line for the file and one for each member, so they leave before the
  // single-line report and are not counted twice.
  if (e.status.modeltype == 201 || e.status.modeltype == 202) return KZ_Result_Overlay(0, e);
  Line line;
  KZ_Result_ConvertFile(e.SourceFileType, e.SourceFile, e.TargetFileType, e.TargetFile, line.text);
  text_or(e.rcode, KZ_TEXT_NOT_CONVERTED, text);
  line.add(text);
  if (line.text[0]) print(line.text);
  return 1;
}

// For VG members only the drawing name is printed, behind 17 blanks that put it under the name in
// the file's own line. Other types use the normal source column.
int32_t KZ_Result_ConvertFile_OverlayMember(int32_t FileType, const void* FileData, char* message) {
  Line line;
  if (FileType == KZ_TYPE_VG && FileData) {
    char column[KZ_MSG_SIZE];
    std::snprintf(column, sizeof column, "%17s%-20.20s  ", "", static_cast<const _kz_vg*>(FileData)->dwg);
    line.add(column);
  } else if (FileData) {
    source_column(FileType, FileData, &line);
  }
  vgk_batch_copy(message, line.text, KZ_MSG_SIZE);
  return 1;
}

int32_t KZ_Result_Overlay(int32_t, _kz_convert_file ConvertFile) {
  // The results name the file and its members in the source descriptor:
  // work on a copy, the list keeps its own.
  _unidata source{};
  // The descriptor starts zeroed, so a null source leaves empty names. The size copied depends on
  // the file type, and _unidata must be large enough for each of them.
  if (ConvertFile.SourceFile)
    std::memcpy(&source, ConvertFile.SourceFile, size_t(KZ_Parm_GetFileDataSize(ConvertFile.SourceFileType)));
  ConvertFile.SourceFile = &source;
  // The entry's own code is kept in case the overlay result has nothing to add: a saved 1011 with
  // an overlay result of KZ_RC_OK is still reported as 1011.
  const int32_t saved = ConvertFile.rcode;
  KZ_OverlayUM_GetResult(201, 0, &ConvertFile);
  if (ConvertFile.rcode == KZ_RC_OK) ConvertFile.rcode = saved;
  char text[KZ_MSG_SIZE];
  Line line;
  KZ_Result_ConvertFile(ConvertFile.SourceFileType, &source, ConvertFile.TargetFileType, ConvertFile.TargetFile,
                        line.text);
  text_or(ConvertFile.rcode, KZ_TEXT_NOT_CONVERTED, text);
  line.add(text);
  print(line.text);
  const int32_t members = KZ_OverlayUM_get_memberNum();
  for (int32_t i = 0; i < members; ++i) {
    // Each member reuses the same copy and descriptor, so its line must be built and printed
    // before the next call. Each one also counts by its own result word.
    KZ_OverlayUM_GetResult(202, i, &ConvertFile);
    Line member;
    KZ_Result_ConvertFile_OverlayMember(ConvertFile.SourceFileType, &source, member.text);
    text_or(ConvertFile.rcode, KZ_TEXT_NOT_CONVERTED, text);
    member.add(text);
    print(member.text);
  }
  std::memset(&source, 0, sizeof source);
  return 1;
}

// Writes to the console, not to the message file, and touches no tally. The tags are padded to 10
// characters so that the brackets line up.
int32_t KZ_Result_ConvertFile_test(int32_t FileType, const void* FileData) {
  if (!FileData) return 1;
  std::string line;
  if (FileType == KZ_TYPE_VG) {
    const auto* d = static_cast<const _kz_vg*>(FileData);
    line = std::string("<VGMODEL> [") + d->vol + "]:[" + d->group + "],[" + d->user + "]/[" + d->dwg + "]";
  } else if (FileType == KZ_TYPE_OS) {
    const auto* d = static_cast<const _kz_os*>(FileData);
    line = std::string("<OSMODEL> [") + d->host + "]:[" + d->path + "]/[" + d->dwg + "]";
  } else {
    const auto* d = static_cast<const _kz_file*>(FileData);
    const char* tag = FileType == KZ_TYPE_CAT ? "<CATIA>   " : FileType == KZ_TYPE_DXF ? "<DXF>     "
                      : FileType == KZ_TYPE_DWG ? "<DWG>     " : "<FILE>    ";
    line = std::string(tag) + "[" + d->path + "]/[" + d->dwg + "]";
  }
  vgk_batch_console(line.c_str(), "\n");
  return 1;
}

// Gives the exit code and so belongs after the last entry has been reported, when both tallies are
// final.
int32_t KZ_Result_Completed(void) {
  DMN_dmnbat1_dmnlog_putmsg(DMN_MSG_EMPTY);
  // The 16 extra bytes are for the leading blank and the digits of the count.
  char text[KZ_MSG_SIZE] = "", line[KZ_MSG_SIZE + 16];
  KZ_Result_GetMsg(KZ_TEXT_CONVERTED, text);
  const int32_t converted = DMN_dmnbat1_status_get_count();
  std::snprintf(line, sizeof line, " %ld%s", long(converted), text);
  print(line);
  // Tested first, so a run with no conversions gives 104 whether or not anything failed. Three
  // converted and none failed gives 1; three converted and one failed gives 2016.
  if (converted == 0) return 104;
  return DMN_dmnbat1_status_get_failed_count() == 0 ? 1 : 2016;
}
