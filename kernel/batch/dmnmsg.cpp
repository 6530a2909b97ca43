// Numbered message texts shared by the batch programs, in English and in
// Japanese (code page 932 bytes, generated from texts_ja.txt), and the
// choice of language from the console's code page.
//
// State: the message language (English until a writer is opened) and the
// program's message function for numbers above 200.
#include <cstring>
#include <iterator>

#include "batch_int.h"
#include "dmnbat.h"
#include "syscode.h"

namespace {

// Finds the text for a message number: numbers up to 200 come from one of two fixed tables, higher
// ones from a function that the program registers. setlang picks the table and setmsgf installs
// the function, so both should run before texts are fetched. getmsg and commonmsg return 1 even
// when nothing was found, while vgk_batch_message tells the caller whether a text exists. Language
// and function are shared by all callers in the process.
struct Text {
  int32_t number;
  const char* text;
};

// Rows are found by number, so their order is free and gaps are allowed. Text 78 contains two
// printf fields, which the lookup copies unfilled.
constexpr Text english[] = {
    {1, " User-ID,Password USE MODE"},
    {2, " Invalid User-ID"},
    {3, " Invalid Password"},
    {11, " Permission is not defined in privilege"},
    {12, " Privilege file is not correct"},
    {13, " Logon-ID is not Master User-ID"},
    {21, " Has not been connected with network"},
    {22, " Not support VG-Server"},
    {23, " VG-Server execution error"},
    {24, " Host name is invalid"},
    {31, " Profile file is not correct"},
    {32, " User in use by another workstation"},
    {33, " File open error"},
    {34, " File read error"},
    {35, " File write error"},
    {36, " Permission error"},
    {37, " File or path not found"},
    {38, " Invalid DOS file"},
    {39, " Request File not found"},
    {40, " Parameter file is invalid"},
    {41, " Message file is invalid"},
    {42, " VG-Server File I/O Error"},
    {43, " Work Disk Access Error."},
    {44, " Verify error"},
    {51, " Volume not found or invalid volume"},
    {52, " Group not found or invalid group"},
    {53, " User not found or invalid user"},
    {54, " Group or User not found"},
    {59, " Invalid Drawing Name Found in Member"},
    {60, " Incorrect VG Drawing"},
    {61, " Drawing File not found"},
    {62, " Read only"},
    {63, " Password is already set"},
    {64, " Already Locked flag"},
    {65, " Already exist"},
    {66, " Protected"},
    {67, " Invalid drawing type specified"},
    {68, " Bad drawing"},
    {69, " Overflow file limit"},
    {70, " Drawing name is invalid"},
    {71, " Insufficient disk space"},
    {72, " The device is not ready"},
    {73, " The device is protected"},
    {74, " Continue ? <Y/N> "},
    {75, " If floppy disk, change to new one"},
    {76, " Insufficient memory"},
    {77, " Module not found"},
    {78, " File Size : %-13.f bytes, Disk Space : %-13.f bytes."},
    {81, " Parameter input error"},
    {82, " e.g. [ ]-Default,( )-Abbreviation"},
    {83, " Impossible to create Message file"},
    {84, " No duplicate name for Message file and Parameter file"},
    {85, " No duplicate name for Message file and Queue file"},
    {86, " No duplicate name for Parameter file and Queue file"},
    {87, " No duplicate name for DOS file and Parameter file"},
    {88, " No duplicate name for DOS file and Message file"},
    {89, " Space replacing character is invalid"},
    {90, " Impossible to define PARM in parameter file"},
    {91, " '*' and '?' can not be used as space replacing character"},
    {92, " No duplicate name for DOS file and Queue file"},
    {102, " Process completed"},
    {103, " Interrupted"},
    {104, " Canceled"},
    {105, " Specified Model Is Already Read-Write(RW)."},
    {106, " The mode is OS File accessing. Operation is stopped."},
};

// The included list is made of macro calls: this form turns a numbered message into a table row,
// and the next macro drops the other kind of entry.
#define VGK_JA_MSG(n, s) {n, s},
#define VGK_JA_TEXT(k, s)
constexpr Text japanese[] = {
#include "batch_texts_ja.inc"
};
#undef VGK_JA_MSG
#undef VGK_JA_TEXT

// A message added to one table alone stops the build. Only the row counts are compared, so
// matching numbers must be ensured separately.
static_assert(std::size(english) == std::size(japanese));

int32_t msgLang = DMN_LANG_ENGLISH;
// Null until setmsgf is called, and again after it is called with null.
DMN_MESSAGE_FUNC myMessage;

// Returns a pointer into the static table, or null for an unknown number; callers copy the text
// and must not change it.
const char* find(const Text* table, size_t count, int32_t number) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].number == number) return table[i].text;
  return nullptr;
}

}  // namespace

int32_t DMN_dmnbat1_dmnmsg_setmsgf(DMN_MESSAGE_FUNC func) {
  myMessage = func;
  return 1;
}

// Writes the function even when it is null; the return value says whether one is installed.
int32_t DMN_dmnbat1_dmnmsg_getmsgf(DMN_MESSAGE_FUNC* func) {
  *func = myMessage;
  return myMessage ? 1 : 0;
}

// The argument is ignored. The result is the raw console value, not the language, which getlang
// reports.
int32_t DMN_dmnbat1_dmnmsg_setlang(int32_t) {
  // Starting from 0 means English if the query leaves the value alone; only 10 selects Japanese.
  int32_t console = 0;
  SYS_code_consolelang(&console);
  msgLang = console == 10 ? DMN_LANG_JAPANESE : DMN_LANG_ENGLISH;
  return console;
}

int32_t DMN_dmnbat1_dmnmsg_getlang(void) { return msgLang; }

int32_t DMN_dmnbat1_dmnmsg_commonmsg(int32_t number, char* text) {
  if (number == DMN_MSG_EMPTY) {
    text[0] = '\0';
    return 1;
  }
  const char* found = msgLang == DMN_LANG_JAPANESE ? find(japanese, std::size(japanese), number)
                                                   : find(english, std::size(english), number);
  // An unknown number leaves text untouched, so callers should preset it. The buffer must hold
  // DMN_MSG_SIZE bytes.
  if (found) vgk_batch_copy(text, found, DMN_MSG_SIZE);
  return 1;
}

int32_t DMN_dmnbat1_dmnlog_getmsg(int32_t number, char* text) {
  // Number 200 itself still belongs to the tables.
  if (number > 200) {
    // With no function installed the text stays as the caller left it, and the result is still 1.
    if (myMessage) myMessage(number, text);
    return 1;
  }
  return DMN_dmnbat1_dmnmsg_commonmsg(number, text);
}

bool vgk_batch_message(int32_t number, char* text) {
  if (number > 200) {
    if (!myMessage) return false;
    text[0] = '\x7f';  // a message text never begins with DEL: unchanged means no text
    text[1] = '\0';
    myMessage(number, text);
    // Both bytes are compared, so an empty text set by the function still counts as a message.
    // After a false result the marker remains in the buffer, and callers must not print it.
    return !(text[0] == '\x7f' && text[1] == '\0');
  }
  const char* found = msgLang == DMN_LANG_JAPANESE ? find(japanese, std::size(japanese), number)
                                                   : find(english, std::size(english), number);
  // The empty message passes without a table row, since commonmsg produces it directly.
  if (number != DMN_MSG_EMPTY && !found) return false;
  DMN_dmnbat1_dmnmsg_commonmsg(number, text);
  return true;
}
