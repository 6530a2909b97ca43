// Batch return codes: data-manager codes to batch codes, batch codes to
// message numbers and to process exit codes; the standard judgement of one
// copied drawing (with the operator's answer on a full or unready disk); the
// target list derived from a source list; and the run counters.
//
// State: the run counters and the installed judgement function.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "batch_int.h"
#include "dmnbat.h"
#include "idmutil.h"
#include "vvtbl.h"

namespace {

// Translates result codes in steps: a data-manager code becomes a batch code, and that becomes a
// message number or a process exit code. judge_copy follows the first two steps to write one line
// per drawing, or asks the operator when the disk is the problem. target_list builds the list of
// destinations from the source list. The run counters are plain shared variables without locking,
// reached through the status functions.
int32_t Save_Count;
int32_t Save_FailedCount;
// Starts at 1, the code that dmnrcode_exit turns into exit code 0.
int32_t Save_Error = 1;
int32_t Save_Terminate;
DMN_JUDGE_FUNC dmnJudge;

// Both bounds are inclusive; a single code is written with from equal to to.
struct Range {
  int32_t from, to, value;
};

int32_t in_ranges(int32_t code, std::initializer_list<Range> ranges, int32_t otherwise) {
  // The first matching range wins, so overlapping ranges would depend on their order.
  for (const Range& r : ranges)
    if (code >= r.from && code <= r.to) return r.value;
  return otherwise;
}

// Writes message number to the console only, with or without a line end.
void console_message(int32_t number, bool line_end) {
  char text[DMN_MSG_SIZE] = "";
  // A number without text writes nothing, not even the line end.
  if (!vgk_batch_message(number, text)) return;
  vgk_batch_console(text, line_end ? "\n" : " ");
}

// Asks until the answer is Y (3) or N (2); the end of the input is N.
int32_t ask_operator() {
  for (;;) {
    console_message(74, false);
    char word[64];
    // 63 characters plus the terminator fill the buffer. The read stops at white space, so several
    // words on one line are taken as several answers.
    if (std::scanf("%63s", word) != 1) return DMN_JUDGE_STOP;
    // The cast is needed because toupper is undefined for negative char values, which bytes above
    // 127 can be.
    for (char* c = word; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    // Only the single letter counts: "yes" becomes "YES", matches neither test, and the question
    // is asked again.
    if (std::strcmp(word, "Y") == 0) return DMN_JUDGE_GO_ON;
    if (std::strcmp(word, "N") == 0) return DMN_JUDGE_STOP;
  }
}

}  // namespace

// Most known codes are shifted by 1000, as 108 to 1108; 190 and 402 have batch codes of their own.
// A code outside the ranges, such as 113, gives 0.
int32_t DMN_dmnbat1_dmnrcode_idmapi(int32_t code) {
  if (code == 0) return DMN_RC_OK;
  if (code == 190) return 1187;
  if (code == 402) return 2017;
  const bool mapped = in_ranges(code,
                                {{100, 112, 1}, {114, 114, 1}, {120, 122, 1}, {140, 145, 1}, {180, 186, 1},
                                 {188, 189, 1}, {194, 194, 1}, {200, 216, 1}, {219, 224, 1}, {240, 255, 1},
                                 {260, 261, 1}},
                                0);
  return mapped ? 1000 + code : 0;
}

// Several codes may share a message: 1104 and 1105 both give 35. Together with the step before,
// 114 becomes 1114 and then message 44. A code that is not listed gives 0.
int32_t DMN_dmnbat1_dmnrcode_dmnmsg(int32_t code) {
  return in_ranges(code,
                   {{1100, 1101, 37}, {1111, 1111, 37}, {2014, 2014, 37}, {1102, 1102, 33}, {1110, 1110, 33},
                    {1103, 1103, 34}, {1104, 1105, 35}, {1106, 1107, 36}, {1221, 1221, 36}, {1108, 1108, 71},
                    {1109, 1109, 32}, {1112, 1112, 43}, {1114, 1114, 44}, {1120, 1120, 72}, {1121, 1121, 73},
                    {1140, 1140, 76}, {1141, 1141, 21}, {1142, 1142, 77}, {1143, 1143, 103}, {1144, 1144, 104},
                    {1180, 1180, 11}, {1181, 1181, 12}, {1182, 1182, 2},  {1183, 1183, 3},  {1184, 1184, 22},
                    {1185, 1185, 23}, {1186, 1186, 24}, {1187, 1187, 31}, {1189, 1189, 31}, {1194, 1194, 42},
                    {1200, 1202, 51}, {1203, 1205, 52}, {1206, 1208, 53}, {1209, 1211, 54}, {1212, 1212, 61},
                    {1214, 1214, 67}, {1216, 1216, 68}, {1219, 1219, 60}, {1220, 1220, 69}, {1222, 1222, 38},
                    {1240, 1240, 105}, {1243, 1245, 62}, {1246, 1248, 63}, {1249, 1251, 64}, {1252, 1252, 65},
                    {1253, 1253, 66}, {2000, 2000, 1},  {2001, 2001, 84}, {2002, 2002, 85}, {2003, 2003, 86},
                    {2004, 2004, 87}, {2005, 2005, 88}, {2006, 2006, 40}, {2007, 2007, 89}, {2008, 2008, 70},
                    {2009, 2009, 41}, {2010, 2010, 39}, {2011, 2011, 90}, {2012, 2012, 13}, {2013, 2013, 91},
                    {2015, 2015, 92}, {2017, 2017, 59}},
                   0);
}

// Groups batch codes into exit codes for the calling process. Only code 1 exits with 0.
int32_t DMN_dmnbat1_dmnrcode_exit(int32_t code) {
  switch (code) {
    case 1: return 0;
    case 2016: return 1;
    case 1108: case 1112: case 1120: case 1121: case 1140: case 1143: case 1144: return 10;
    case 1182: case 1183: case 1203: case 1206: case 1209: case 1255: case 2000: return 100;
    case 2009: return 101;
    case 2007: case 2013: return 102;
    case 2006: return 103;
    case 1102: case 1104: case 2010: return 106;
    case 1222: return 107;
    case 1114: case 1185: case 1187: case 1189: return 150;
    case 1141: case 1184: case 1194: case 2018: return 200;
    case 1109: return 210;
    // Takes in everything unlisted, including the 0 that idmapi returns for an unknown code. A new
    // batch code therefore ends here until it gets its own case.
    default: return 104;
  }
}

DMN_JUDGE_FUNC DMN_dmnbat1_judge_set(DMN_JUDGE_FUNC func) {
  dmnJudge = func;
  // Returns the function just installed, not the previous one; a caller that wants to restore the
  // old one must fetch it with judge_get first.
  return func;
}

int32_t DMN_dmnbat1_judge_get(DMN_JUDGE_FUNC* func) {
  *func = dmnJudge;
  return dmnJudge ? 1 : 0;
}

int32_t DMN_dmnbat1_judge_copy(int32_t vol, const char* group, const char* user, const char*, const char* name,
                               const _idm_error* error) {
  // A null error counts as code 0, a successful copy.
  const int32_t code = error ? int32_t(error->error_id) : 0;
  // The disk cases return the operator's answer before the result line is built, so nothing about
  // the drawing reaches the message file through this call.
  if (code == 108) {
    console_message(71, true);
    console_message(75, true);
    return ask_operator();
  }
  if (code == 120 || code == 121) {
    console_message(code == 120 ? 72 : 73, true);
    return ask_operator();
  }
  // Codes 0 and 1 both count as copied; the function then returns 1, and 0 for another failure
  // whose line was written.
  const bool done = code == 0 || code == 1;
  char text[DMN_MSG_SIZE] = "";
  const int32_t number = done ? DMN_MSG_DONE : DMN_dmnbat1_dmnrcode_dmnmsg(DMN_dmnbat1_dmnrcode_idmapi(code));
  // Without a text the line simply ends after the drawing name.
  if (!vgk_batch_message(number, text)) text[0] = '\0';
  const char* alias = IDM_idm_vvtbl_vvname(vol, 0);
  char line[DMN_MSG_SIZE + 1100];
  // The widths pad and cut the volume, group and user so that the columns line up. The name is
  // limited to 1024 bytes, which the extra 1100 bytes of the buffer allow for, and a missing name
  // is replaced by blanks.
  std::snprintf(line, sizeof line, "%-4.4s:%-4.4s,%-6.6s:%.1024s %s", alias ? alias : "", group ? group : "",
                user ? user : "", name && name[0] ? name : "                    ", text);
  if (DMN_dmnbat1_dmnlog_puttext(line) != 1) return DMN_LOG_WRITE_ERROR;
  return done ? 1 : 0;
}

int32_t DMN_dmnbat1_target_list(const _idm_models* target, _idm_modellist* source, _idm_modellist* list) {
  // The list grows only when it is too small. A failed allocation returns 1140, which maps to the
  // message for insufficient memory.
  if (list->num_allocated < source->num_used &&
      IDM_idm_idmmem_reallocate(list, source->num_used) != 1)
    return 1140;
  list->num_used = source->num_used;
  _idm_handle* in = IDM_idm_memarray_open(source);
  _idm_handle* out = IDM_idm_memarray_open(list);
  // Records are copied only if both arrays report type 1; otherwise the result is 0, although
  // num_used has already been set.
  const bool stores = IDM_idm_memarray_querytype(in) == 1 && IDM_idm_memarray_querytype(out) == 1;
  // A field counts as given only if it holds something besides spaces: "" and "    " both keep the
  // source's value.
  auto given = [](const char* s) { return s[0] && std::strspn(s, " ") != std::strlen(s); };
  if (stores) {
    while (const _idm_models* rec = static_cast<const _idm_models*>(IDM_idm_memarray_readsp(in))) {
      // Changes go to a copy, so the source list stays as it was.
      _idm_models copy = *rec;
      // Volume 0 in the target means that the record keeps its own volume. With a target of volume
      // 5, a blank group and user "U1", only volume and user are replaced.
      if (target->vol != 0) copy.vol = target->vol;
      if (given(target->group)) std::memcpy(copy.group, target->group, sizeof copy.group);
      if (given(target->user)) std::memcpy(copy.user, target->user, sizeof copy.user);
      IDM_idm_memarray_writes(out, &copy, 1);
    }
  }
  // Both handles are closed on either path, before the result is returned.
  IDM_idm_memarray_close(&in);
  IDM_idm_memarray_close(&out);
  return stores ? 1 : 0;
}

// The comma expression stores the value and then returns 1, so the result of a setter is a success
// flag and not the counter.
int32_t DMN_dmnbat1_status_set_count(int32_t value) { return Save_Count = value, 1; }
int32_t DMN_dmnbat1_status_set_failed_count(int32_t value) { return Save_FailedCount = value, 1; }
int32_t DMN_dmnbat1_status_set_error(int32_t value) { return Save_Error = value, 1; }
int32_t DMN_dmnbat1_status_set_terminate(int32_t value) { return Save_Terminate = value, 1; }
// Also returns 1, not the new count, which must be read with the matching getter.
int32_t DMN_dmnbat1_status_increase_count(void) { return ++Save_Count, 1; }
int32_t DMN_dmnbat1_status_increase_failed_count(void) { return ++Save_FailedCount, 1; }
// The getters return the stored value itself, so 0 here is a count and not a failure.
int32_t DMN_dmnbat1_status_get_count(void) { return Save_Count; }
int32_t DMN_dmnbat1_status_get_failed_count(void) { return Save_FailedCount; }
int32_t DMN_dmnbat1_status_get_error(void) { return Save_Error; }
int32_t DMN_dmnbat1_status_get_terminate(void) { return Save_Terminate; }
