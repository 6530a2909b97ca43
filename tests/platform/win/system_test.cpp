// Environment, code pages, named shared memory, mutexes and semaphores
// between processes, processes, and system information.
#include "vgwin.h"

#include <dlfcn.h>
#include <iconv.h>
#include <pwd.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "testenv.h"
#include "win/acpname.h"
#include "test_paths.h"

// The test program's ftruncate stands in front of the C library's (for the
// platform library too) and counts the truncations to zero length.
namespace {
int g_truncations_to_zero = 0;
}  // namespace

extern "C" int ftruncate(int fd, off_t length) noexcept {
  using Fn = int (*)(int, off_t);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ftruncate"));
  if (length == 0) ++g_truncations_to_zero;
  return real(fd, length);
}

namespace {

class System : public ::testing::Test {
 protected:
  void SetUp() override { home = vgtest::fresh_home(); }
  std::string home;
};

// ---- Environment ---------------------------------------------------------------

TEST_F(System, EnvironmentSetGetUnsetWithoutCase) {
  char buf[16];
  EXPECT_EQ(GetEnvironmentVariableA("NOUSEVGSERVER", buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ENVVAR_NOT_FOUND));
  ASSERT_TRUE(SetEnvironmentVariableA("NOUSEVGSERVER", "YES"));
  EXPECT_EQ(GetEnvironmentVariableA("nousevgserver", buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "YES");
  EXPECT_STREQ(vgcrt_getenv("NoUseVgServer"), "YES");
  EXPECT_EQ(GetEnvironmentVariableA("NOUSEVGSERVER", buf, 2), 4u);  // size needed
  ASSERT_TRUE(SetEnvironmentVariableA("nousevgserver", "NO"));  // same variable
  EXPECT_STREQ(getenv("NOUSEVGSERVER"), "NO");
  ASSERT_TRUE(SetEnvironmentVariableA("NOUSEVGSERVER", nullptr));
  EXPECT_EQ(vgcrt_getenv("NOUSEVGSERVER"), nullptr);
  EXPECT_EQ(vgcrt_putenv("DEV_VGSVPATH=D:\\X"), 0);
  EXPECT_STREQ(vgcrt_getenv("dev_vgsvpath"), "D:\\X");
  EXPECT_EQ(vgcrt_putenv("DEV_VGSVPATH="), 0);
  EXPECT_EQ(vgcrt_getenv("DEV_VGSVPATH"), nullptr);
  EXPECT_EQ(vgcrt_putenv("=x"), -1);
  EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
}

// ---- Code pages ----------------------------------------------------------------

TEST_F(System, CodePageSettingAndConversions) {
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_EQ(GetConsoleCP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x81));
  EXPECT_FALSE(IsDBCSLeadByte(0xA0));
  // "日本" in Shift-JIS and UTF-16.
  const char sjis[] = "\x93\xfa\x96\x7b";
  char16_t w[8] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, nullptr, 0), 3);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, w, 8), 3);
  EXPECT_EQ(w[0], u'\u65E5');
  EXPECT_EQ(w[1], u'\u672C');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, sjis, -1, w, 2), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char back[8] = {};
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, w, -1, back, sizeof back, nullptr, nullptr), 5);
  EXPECT_STREQ(back, sjis);
  // A truncated double-byte character.
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x93", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(932, 0, "a\x93", 2, w, 8), 2);
  EXPECT_EQ(w[1], u'\uFFFD');
  // A character the code page lacks.
  const char16_t euro[] = u"\u20AC!";
  BOOL used = FALSE;
  ASSERT_EQ(WideCharToMultiByte(932, 0, euro, 2, back, sizeof back, nullptr, &used), 2);
  EXPECT_EQ(std::string(back, 2), "?!");
  EXPECT_TRUE(used);
  setenv("VG_CODEPAGE", "1252", 1);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xE9", 1, w, 8), 1);
  EXPECT_EQ(w[0], u'\u00E9');
  // The values that name the process's code page are none themselves.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
  EXPECT_FALSE(IsValidCodePage(500));
  EXPECT_TRUE(IsValidCodePage(1361));
}

// VG_CODEPAGE unset or empty is the default, 932; set, it is exactly the
// number of a code page the conversions take, or it is none (0), which
// every conversion refuses: "0", "garbage" and "1252 " (a blank after it)
// were taken for 932 without a word.
TEST_F(System, TheCodePageSettingIsTheNumberOfAPageTakenOrNone) {
  struct Case {
    const char* setting;  // null: not set
    UINT page;
  } const cases[] = {
      {nullptr, 932},  {"", 932},      {"1252", 1252},   {"65001", 65001}, {"437", 437},  {"1361", 1361},
      {"0", 0},        {"garbage", 0}, {"1252 ", 0},     {" 1252", 0},     {"+1252", 0},  {"01252", 0},
      {"037", 0},      {"1125", 0},    {"500", 0},       {"1252x", 0},     {"65001 ", 0}, {"4294968548", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? "\"" + std::string(c.setting) + "\"" : std::string("not set"));
    if (c.setting) setenv("VG_CODEPAGE", c.setting, 1);
    else unsetenv("VG_CODEPAGE");
    EXPECT_EQ(GetACP(), c.page);
    EXPECT_EQ(GetOEMCP(), c.page);
    EXPECT_EQ(GetConsoleCP(), c.page);
    EXPECT_EQ(IsValidCodePage(GetACP()) != 0, c.page != 0);
    char byte = 0;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", 1, &byte, 1, nullptr, nullptr), c.page != 0 ? 1 : 0);
  }
}

// The system converter of a code page the conversions take, by its name
// there.
std::string converter_of(UINT cp) {
  switch (cp) {
    case CP_UTF8: return "UTF-8";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 20932:
    case 51932: return "EUC-JP";
    default: return "CP" + std::to_string(cp);
  }
}

// The code pages the conversions take: every number for which they convert.
std::vector<UINT> taken_code_pages() {
  std::vector<UINT> pages;
  char byte;
  for (UINT cp = 4; cp <= 65535; ++cp)  // 0 to 3 name the process's own
    if (WideCharToMultiByte(cp, 0, u"a", 1, &byte, 1, nullptr, nullptr) == 1) pages.push_back(cp);
  return pages;
}

// What code page `cp` reads for each of `texts`, in one conversion (a
// conversion call costs far more than its bytes): each text is followed by
// a line feed (so none may hold one), which no character of a taken code
// page holds, so that it ends whatever the text began. A byte the code page
// cannot read reads as U+FFFD.
std::vector<std::u16string> read_each(UINT cp, const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + '\n';
  std::u16string wide(all.size(), u'\0');
  const int n = MultiByteToWideChar(cp, 0, all.data(), static_cast<int>(all.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  std::vector<std::u16string> read;
  for (size_t from = 0, at; (at = wide.find(u'\n', from)) != std::u16string::npos; from = at + 1)
    read.push_back(wide.substr(from, at - from));
  return read;
}

bool one_character(const std::u16string& read) { return read.size() == 1 && read[0] != u'\uFFFD'; }

// A character of code page `cp` of two bytes, the second one `second`;
// empty when it has none.
std::u16string double_byte_character_ending_in(UINT cp, char second) {
  std::vector<std::string> pairs;
  for (int lead = 0x80; lead <= 0xFF; ++lead) pairs.push_back({static_cast<char>(lead), second});
  for (const std::u16string& read : read_each(cp, pairs))
    if (one_character(read)) return read;
  return u"";
}

// Text of ASCII characters alone converts, both ways, to what the system's
// converter for the code page gives (and used_default stays false), under
// every code page taken; where the converter reads a byte below 0x80 as
// another character (0x5C as the won sign under 1361), so do the calls.
TEST_F(System, AsciiTextConvertsAsTheConvertersDo) {
  std::string bytes;
  std::u16string units;
  for (int c = 1; c < 128; ++c) {
    bytes += static_cast<char>(c);
    units += static_cast<char16_t>(c);
  }
  for (UINT cp : taken_code_pages()) {
    SCOPED_TRACE(cp);
    // The converter's own reading of the bytes, which the calls must match.
    std::u16string want(bytes.size() * 2, u'\0');
    iconv_t cd = iconv_open("UTF-16LE", converter_of(cp).c_str());
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char* in = bytes.data();
    size_t inleft = bytes.size(), outleft = want.size() * 2;
    char* out = reinterpret_cast<char*>(want.data());
    ASSERT_NE(iconv(cd, &in, &inleft, &out, &outleft), size_t(-1));
    ASSERT_NE(iconv(cd, nullptr, nullptr, &out, &outleft), size_t(-1));  // what 1255 and 1258 hold back
    iconv_close(cd);
    want.resize(want.size() - outleft / 2);
    char16_t wide[256] = {};
    ASSERT_EQ(MultiByteToWideChar(cp, 0, bytes.c_str(), -1, wide, 256), 128);
    EXPECT_EQ(std::u16string(wide), want);
    if (want != units) continue;

    char got[256] = {};
    BOOL used = TRUE;
    ASSERT_EQ(WideCharToMultiByte(cp, 0, units.c_str(), -1, got, sizeof got, nullptr, &used), 128);
    EXPECT_EQ(std::string(got), bytes);
    EXPECT_FALSE(used);
    // With one character beyond ASCII the converter is used as before.
    const char16_t mixed[] = u"a\u00E9";
    EXPECT_GT(WideCharToMultiByte(cp, 0, mixed, 2, got, sizeof got, nullptr, nullptr), 0);
    EXPECT_EQ(got[0], 'a');
  }
  // A code page that is not taken is refused whatever the text: one no
  // converter knows, and one whose bytes below 0x80 are not ASCII (EBCDIC:
  // 'a' is 0x81, '/' is 0x61), in which the path splitter would read every
  // name as another.
  for (UINT cp : {12345u, 500u}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(WideCharToMultiByte(cp, 0, u"a", 1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "a", 1, nullptr, 0), 0);
  }
}

// A name reaches the kernel in the code page only when its bytes read back
// as the very name: a character the code page lacks, or holds only as
// another one, is refused (the yen sign would be 0x5C, a folder separator,
// under 932 and EUC-JP), while a double-byte character whose second byte is
// 0x5C is held as itself. A name that is taken reads back as given, also
// under code pages whose converter holds a letter back until it knows what
// follows (1255, 1258).
TEST_F(System, ANameIsTakenOnlyWhenItReadsBackAsItself) {
  struct Case {
    const char* code_page;
    const char* name;   // UTF-8
    const char* bytes;  // in the code page; nullptr: refused
  } const cases[] = {
      {"932", "a\u00A5b.VGD", nullptr},                     // yen sign: 0x5C
      {"932", "x\u00A5..\u00A5..\u00A5y.VGD", nullptr},     // a path out of its folder
      {"932", "a\u203Eb.VGD", nullptr},                     // overline: 0x7E, '~'
      {"932", "\u00A2.VGD", nullptr},                        // cent sign: the full-width one
      {"932", "\u2212.VGD", nullptr},                        // minus sign: the full-width hyphen-minus
      {"932", "\u0100.VGD", nullptr},                        // not in the code page at all
      {"20932", "a\u00A5b.VGD", nullptr},                    // EUC-JP: 0x5C too
      {"932", "\u30BD.VGD", "\x83\x5C.VGD"},                 // katakana so: second byte 0x5C
      {"932", "\u56F3\u9762.VGD", "\x90\x7D\x96\xCA.VGD"},
      {"932", "\uFF5E.VGD", "\x81\x60.VGD"},                 // the full-width tilde is held
      {"1252", "a\u00A5b.VGD", "a\xA5" "b.VGD"},             // 1252 holds the yen sign
      {"1258", "\u00E9t\u00E9.VGD", "\xE9t\xE9.VGD"},
      {"1258", "A\u0300.VGD", nullptr},                      // a letter and a mark: one letter back
      {"1255", "\u05D0\u05D1.VGD", "\xE0\xE1.VGD"},
      {"1361", "\uACA6.VGD", "\x89\x5C.VGD"},             // second byte 0x5C
      {"1361", "a\u20A9b.VGD", nullptr},                    // won sign: 0x5C, a folder separator to the splitter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.name);
    setenv("VG_CODEPAGE", c.code_page, 1);
    std::string acp;
    const bool taken = vgw::acp_from_utf8(c.name, &acp);
    EXPECT_EQ(taken, c.bytes != nullptr) << acp;
    if (!taken || !c.bytes) continue;
    EXPECT_EQ(acp, c.bytes);
    EXPECT_EQ(vgw::utf8_from_acp(acp), c.name);
  }
  // Under every code page the conversion takes, a name with a double-byte
  // character whose second byte is 0x5C or 0x2F ("a\u30BD../b.VGD" under
  // 932) is taken and opens the very file named, not a/../b.VGD.
  int found = 0;
  for (UINT cp : taken_code_pages()) {
    setenv("VG_CODEPAGE", std::to_string(cp).c_str(), 1);
    for (const char second : {'\x5C', '/'}) {
      const std::u16string c = double_byte_character_ending_in(cp, second);
      if (c.empty()) continue;
      ++found;
      const std::string path = "/x/a" + vgw::utf8_from_utf16(c.data(), static_cast<int>(c.size())) + "../b.VGD";
      SCOPED_TRACE(std::to_string(cp) + " " + path);
      std::string acp, opened;
      EXPECT_TRUE(vgw::acp_from_utf8(path, &acp));
      EXPECT_TRUE(vgw::opened_file_of(path, &opened));
      EXPECT_EQ(opened, path);
      EXPECT_FALSE(vgw::opens_another_file(path, &opened)) << opened;
    }
  }
  EXPECT_GE(found, 4);  // 932, 936, 950 and 1361 have them
}

// The words for a name the code page cannot hold name its first character
// that the code page lacks or holds only as another, and what the import
// would read in its place, and suggest a code page that holds every
// character of the name (1252 was suggested for Hangul and emoji too);
// they say when the cause is a decomposed form (a letter and a combining
// mark that 1258 reads back as one letter), and when the name is no UTF-8.
// A setting that names no code page the conversion takes is said alone,
// quoted as it stands, with what it takes: no word of the name, nor to
// rename the file, which would not help.
TEST_F(System, TheWordsForANameTheCodePageCannotHoldNameTheCharacter) {
  const auto choose = [](int page) {
    return ". Choose a code page that holds every character of the name with the setting VG_CODEPAGE, for example " +
           std::to_string(page) + ", or rename the file.";
  };
  // Of the setting alone: no name, however plain, is converted under it.
  const auto no_page = [](const char* setting) {
    return "The setting VG_CODEPAGE \"" + std::string(setting) +
           "\" names no code page: it takes the number of one alone, for example 932, 1252 or 65001, and is 932 "
           "when it is not set.";
  };
  struct Case {
    const char* code_page;
    const char* name;
    std::string words;  // after "The file name \"<name>\" ", or the setting's words alone
  } const cases[] = {
      {"932", "Gr\u00FCn.VGD", "has a character that code page 932 cannot hold: \"\u00FC\" (U+00FC)" + choose(1252)},
      {"932", "a\u00A5b.VGD",
       "has a character that code page 932 cannot hold: \"\u00A5\" (U+00A5), which the import would read as "
       "\"\\\" (U+005C)" + choose(1252)},
      {"932", "\uD55C\uAE00.VGD", "has a character that code page 932 cannot hold: \"\uD55C\" (U+D55C)" + choose(949)},
      {"932", "\u0395\u03BB\u03BB\u03AC\u03B4\u03B1.VGD",  // 932 has the Greek letters, not the accented one
       "has a character that code page 932 cannot hold: \"\u03AC\" (U+03AC)" + choose(1253)},
      {"1252", "\uD45C\u00FC.VGD",  // no page of one language holds both
       "has a character that code page 1252 cannot hold: \"\uD45C\" (U+D45C)" + choose(65001)},
      {"932", "\u30BD\U0001F600.VGD",
       "has a character that code page 932 cannot hold: \"\U0001F600\" (U+1F600)" + choose(65001)},
      {"1361", "a\u20A9b.VGD",
       "has a character that code page 1361 cannot hold: \"\u20A9\" (U+20A9), which the import would read as "
       "\"\\\" (U+005C)" + choose(65001)},
      {"1258", "\u00E9A\u0300.VGD",
       "is in a decomposed form, which code page 1258 cannot hold: \"A\" (U+0041) followed by the combining mark "
       "\"\u0300\" (U+0300), which the import would read as \"\u00C0\" (U+00C0). Rename the file with each letter "
       "and its mark composed as one character."},
      {"500", "x.VGD", no_page("500")},
      {"0", "x.VGD", no_page("0")},
      {"garbage", "x.VGD", no_page("garbage")},
      {"1252 ", "x.VGD", no_page("1252 ")},
      {"037", "x.VGD", no_page("037")},
      {" 932", "x.VGD", no_page(" 932")},
      {"932x", "Gr\u00FCn.VGD", no_page("932x")},
      {"932", "a\xFF.VGD",
       "is not UTF-8 text, which the import needs to convert it to code page 932. Rename the file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.name);
    setenv("VG_CODEPAGE", c.code_page, 1);
    std::string acp;
    EXPECT_FALSE(vgw::acp_from_utf8(c.name, &acp));
    const bool of_the_setting = c.words.rfind("The setting", 0) == 0;
    EXPECT_EQ(vgw::unrepresentable_name_message(c.name),
              of_the_setting ? c.words : "The file name \"" + std::string(c.name) + "\" " + c.words);
  }
}

// A host name whose folder or file name is longer than the drawing store
// holds, in bytes of the code page, is refused with its length and the
// limit: a folder of 254 bytes (255 with its closing slash) and a name of 40
// with its extension are held; a length is said in characters where each
// is one byte of the code page, else in bytes of it. The name of a file
// still to be made is told to be chosen shorter, or in another folder.
TEST_F(System, ANameLongerThanTheStoreHoldsIsSaidWithItsLengthAndTheLimit) {
  const std::string kanji = "\u8868";  // two bytes in 932, three in UTF-8
  std::string kanji18;
  for (int i = 0; i < 18; ++i) kanji18 += kanji;
  const std::string kanji19 = kanji18 + kanji, name = "\" is ",
                    more = " with its extension, more than the 40 the drawing store holds. Rename the file.",
                    folder =
                        ", more than the 254 the drawing store holds. Move the file to a folder with a shorter path.";
  struct Case {
    const char* code_page;
    std::string path, words;
  } const cases[] = {
      {"932", "/d/" + std::string(36, 'N') + ".VGD", ""},
      {"932", "/d/" + std::string(37, 'N') + ".VGD",
       "the file name \"" + std::string(37, 'N') + ".VGD" + name + "41 characters long" + more},
      {"932", "/d/" + std::string(38, 'N') + ".VGD",
       "the file name \"" + std::string(38, 'N') + ".VGD" + name + "42 characters long" + more},
      {"932", "/d/" + kanji18 + ".VGD", ""},
      {"932", "/d/" + kanji19 + ".VGD",
       "the file name \"" + kanji19 + ".VGD" + name + "42 bytes long in code page 932" + more},
      {"1252", "/d/\u00FC" + std::string(36, 'N') + ".VGD",
       "the file name \"\u00FC" + std::string(36, 'N') + ".VGD" + name + "41 characters long" + more},
      {"932", "/" + std::string(253, 'f') + "/x.VGD", ""},
      {"932", "/" + std::string(254, 'f') + "/x.VGD", "the folder \"/" + std::string(254, 'f') + "\" is 255 characters long" + folder},
      {"932", "/" + std::string(200, 'f') + "/" + std::string(398, 'g') + "/x.VGD",
       "the folder \"/" + std::string(200, 'f') + "/" + std::string(398, 'g') + "\" is 600 characters long" + folder},
      {"932", "/" + kanji18 + std::string(217, 'f') + "/x.VGD", ""},
      {"932", "/" + kanji19 + std::string(216, 'f') + "/x.VGD",
       "the folder \"/" + kanji19 + std::string(216, 'f') + "\" is 255 bytes long in code page 932" + folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.path.substr(0, 60) + " (" + std::to_string(c.path.size()) + ")");
    setenv("VG_CODEPAGE", c.code_page, 1);
    std::string acp, opened;
    ASSERT_TRUE(vgw::acp_from_utf8(c.path, &acp));
    EXPECT_EQ(vgw::store_length_refusal(c.path, acp), c.words);
    EXPECT_EQ(vgw::name_refusal(c.path, c.path, &opened), c.words);
    std::string new_file = c.words;
    for (const auto& [made, to_make] : {std::pair<std::string, std::string>{"Rename the file.", "Choose a shorter name."},
                                        {"Move the file to a folder", "Choose a folder"}})
      if (const size_t at = new_file.find(made); at != std::string::npos) new_file.replace(at, made.size(), to_make);
    EXPECT_EQ(vgw::name_refusal(c.path, c.path, &opened, vgw::NameOf::new_file), new_file);
  }
}

// Every code page the conversions take is one a refusal may suggest, once.
TEST_F(System, EveryCodePageTakenMayBeSuggested) {
  std::vector<UINT> suggested(std::begin(vgw::kSuggestedCodePages), std::end(vgw::kSuggestedCodePages));
  std::sort(suggested.begin(), suggested.end());
  EXPECT_EQ(suggested, taken_code_pages());
}

// The path splitter and the conversion read the bytes of every code page
// the conversion takes alike: a byte the conversion reads as a character of
// its own is no lead byte to the splitter (it would take the byte after it,
// a backslash, into the character); a byte that with an ASCII byte after it
// makes one character is one (the splitter would read that second byte as a
// character, 0x5C as a folder separator, as under 1361 it read 0x89 0x5C);
// and an ASCII byte that the conversion reads as another character (0x5C
// is the won sign under 1361) never holds that character in a name, as the
// splitter reads the byte as ASCII.
TEST_F(System, TheSplitterAndTheConversionAgreeOnEveryCodePage) {
  const std::vector<UINT> pages = taken_code_pages();
  for (UINT cp : {932u, 936u, 949u, 950u, 1252u, 1258u, 1361u, 65001u})
    EXPECT_NE(std::find(pages.begin(), pages.end(), cp), pages.end()) << cp;
  for (UINT cp : pages) {
    SCOPED_TRACE(cp);
    EXPECT_TRUE(IsValidCodePage(cp));
    setenv("VG_CODEPAGE", std::to_string(cp).c_str(), 1);
    std::string disagree;  // each byte the two read otherwise, once, and how
    auto say = [&disagree](const char* how, int byte) {
      const std::string word = std::string(" ") + how + " " + std::to_string(byte);
      if (disagree.find(word) == std::string::npos) disagree += word;
    };
    std::vector<std::string> high, pairs, ascii;
    for (int b = 0x80; b <= 0xFF; ++b) high.push_back(std::string(1, static_cast<char>(b)));
    for (int b = 1; b < 0x80; ++b)
      if (b != '\n') ascii.push_back(std::string(1, static_cast<char>(b)));
    const std::vector<std::u16string> alone = read_each(cp, high), as = read_each(cp, ascii);
    if (alone.size() != high.size() || as.size() != ascii.size()) {
      ADD_FAILURE() << "0x0A is no line feed: the bytes below 0x80 are not ASCII";
      continue;
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
      const bool lead = IsDBCSLeadByteEx(cp, static_cast<BYTE>(b));
      if (one_character(alone[b - 0x80]) && lead) say("lead", b);
      if (one_character(alone[b - 0x80]) || lead) continue;
      for (int t = 1; t < 0x80; ++t)
        if (t != '\n') pairs.push_back({static_cast<char>(b), static_cast<char>(t)});
    }
    const std::vector<std::u16string> read = read_each(cp, pairs);
    ASSERT_EQ(read.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
      if (one_character(read[i])) say("no lead", static_cast<unsigned char>(pairs[i][0]));
    for (size_t i = 0; i < ascii.size(); ++i) {
      if (as[i] == std::u16string(1, static_cast<char16_t>(ascii[i][0]))) continue;
      bool exact = true;
      (void)vgw::acp_from_utf16(as[i].data(), static_cast<int>(as[i].size()), &exact);
      if (exact) say("held as ASCII", ascii[i][0]);
    }
    EXPECT_EQ(disagree, "");
  }
}

// Texts of the code page shown to a person are written in the character set
// the locale names (LC_ALL, LC_CTYPE, LANG), a character it lacks as '?';
// they stay as they are where that is the code page's own, or where the
// locale names none the conversion holds (the C locale's ASCII among them)
// or is not there.
TEST_F(System, CodePageTextsAreShownInTheTerminalsCharacterSet) {
  const struct {
    const char* codeset;
    UINT page;
  } charsets[] = {
      {"UTF-8", CP_UTF8},        {"utf8", CP_UTF8},     {"SHIFT_JIS", 932}, {"WINDOWS-31J", 932},
      {"EUC-JP", 20932},         {"ISO-8859-1", 28591}, {"CP1252", 1252},   {"WINDOWS-1252", 1252},
      {"ANSI_X3.4-1968", 0},     {"KOI8-R", 0},         {"CP", 0},          {"CP1252X", 0},
  };
  for (const auto& c : charsets) EXPECT_EQ(vgw::code_page_of_charset(c.codeset), c.page) << c.codeset;

  const char* const kept_locale = std::getenv("LC_ALL");
  const std::string saved = kept_locale ? kept_locale : "";
  const struct {
    const char* code_page;
    const char* locale;
    const char* acp;
    const char* shown;
  } cases[] = {
      {"932", "C.UTF-8", "\x90\x7d\x96\xca.VGD", "\u56F3\u9762.VGD"},
      {"1252", "C.UTF-8", "\xE9t\xE9", "\u00E9t\u00E9"},
      {"65001", "C.UTF-8", "\u56F3", "\u56F3"},                     // the code page's own
      {"932", "C", "\x90\x7d\x96\xca", "\x90\x7d\x96\xca"},            // names no terminal's
      {"932", "xx_XX.NO-SUCH-SET", "\x90\x7d", "\x90\x7d"},             // not there
      {"932", "C.UTF-8", "plain ASCII", "plain ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code_page) + " " + c.locale);
    setenv("VG_CODEPAGE", c.code_page, 1);
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(vgw::terminal_from_acp(c.acp), c.shown);
  }
  if (kept_locale)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  // A terminal of another character set than these gets it too.
  setenv("VG_CODEPAGE", "932", 1);
  EXPECT_EQ(vgw::acp_in(20932, "\x90\x7d\x96\xca"), "\xBF\xDE\xCC\xCC");
  EXPECT_EQ(vgw::acp_in(28591, "\x90\x7d"), "?");
}

// ---- Shared memory, mutex, semaphore ---------------------------------------------

TEST_F(System, SharedMemoryIsSharedBetweenProcessesAndGoneAfterLastClose) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, "VGMSGBOX.MEM");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[100], 0);
  std::strcpy(p, "from parent");
  int rc = vgtest::run_child([] {
    HANDLE c = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "VGMSGBOX.MEM");
    if (!c || GetLastError() != DWORD(ERROR_ALREADY_EXISTS)) return 1;
    auto* q = static_cast<char*>(MapViewOfFile(c, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!q || std::strcmp(q, "from parent") != 0) return 2;
    std::strcpy(q + 4096, "from child");  // the existing area keeps its size
    UnmapViewOfFile(q);
    CloseHandle(c);
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_STREQ(p + 4096, "from child");
  // A view keeps the area alive after its handle is closed.
  CloseHandle(m);
  HANDLE o = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "VGMSGBOX.MEM");
  ASSERT_NE(o, nullptr);
  CloseHandle(o);
  EXPECT_TRUE(UnmapViewOfFile(p));
  EXPECT_FALSE(UnmapViewOfFile(p));
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "VGMSGBOX.MEM"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // A new area of the same name starts zeroed.
  m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, "VGMSGBOX.MEM");
  p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 100, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MAPPED_ALIGNMENT));
  UnmapViewOfFile(p);
  CloseHandle(m);
}

TEST_F(System, FileMappingOfAFile) {
  HANDLE f = CreateFileA("C:\\map.bin", GENERIC_READ | GENERIC_WRITE, 3, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put;
  WriteFile(f, "abcd", 4, &put, nullptr);
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 100, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetFileSize(f, nullptr), 100u);  // grown to the mapping's size
  CloseHandle(f);  // the mapping keeps the file
  auto* p = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 4), "abcd");
  p[0] = 'X';
  UnmapViewOfFile(p);
  CloseHandle(m);
  EXPECT_EQ(vgtest::read_file(home + "/drives/C/map.bin").substr(0, 4), "Xbcd");
}

TEST_F(System, NamedMutexBetweenProcessesAndAbandonment) {
  HANDLE mx = CreateMutexA(nullptr, FALSE, "VGMSGBOX.SEM");
  ASSERT_NE(mx, nullptr);
  ASSERT_EQ(WaitForSingleObject(mx, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mx, 0), WAIT_OBJECT_0);  // recursive for the owner
  EXPECT_EQ(vgw_mutex_holder(mx, nullptr, 0), 0u) << "no other process holds it";
  // A wait that runs out can say who holds the mutex: the process, and its
  // user by name, with its number.
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const std::string holder = home + "/run/objects/VGMSGBOX.SEM is held by process " + std::to_string(getpid()) +
                             " of user " + me->pw_name + " (" + std::to_string(geteuid()) + ")";
  int rc = vgtest::run_child([&] {
    HANDLE c = OpenMutexA(SYNCHRONIZE, FALSE, "VGMSGBOX.SEM");
    if (!c) return 1;
    if (WaitForSingleObject(c, 50) != WAIT_TIMEOUT) return 2;
    if (ReleaseMutex(c) || GetLastError() != DWORD(ERROR_NOT_OWNER)) return 3;
    char who[512] = "";
    if (vgw_mutex_holder(c, who, sizeof who) != holder.size() || who != holder) return 4;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(ReleaseMutex(mx));
  EXPECT_TRUE(ReleaseMutex(mx));
  EXPECT_FALSE(ReleaseMutex(mx));
  rc = vgtest::run_child([] {
    HANDLE c = OpenMutexA(SYNCHRONIZE, FALSE, "VGMSGBOX.SEM");
    if (!c || WaitForSingleObject(c, 1000) != WAIT_OBJECT_0) return 1;
    _exit(0);  // dies owning it
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(WaitForSingleObject(mx, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mx));
  EXPECT_EQ(WaitForSingleObject(mx, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mx));
  // One namespace: no semaphore under a mutex's name.
  EXPECT_EQ(CreateSemaphoreA(nullptr, 1, 1, "VGMSGBOX.SEM"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  CloseHandle(mx);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "VGMSGBOX.SEM"), nullptr);
}

// A file truncated to zero length is written out at its close by ext4
// (which takes it for a file being replaced), and its removal waits for the
// disk: every take of the import mutex paid that twice.
TEST_F(System, NamedObjectsMadeAfreshAreNotTruncated) {
  g_truncations_to_zero = 0;
  HANDLE mx = CreateMutexA(nullptr, FALSE, "FRESH.MUTEX");
  HANDLE sem = CreateSemaphoreA(nullptr, 1, 2, "FRESH.SEM");
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "FRESH.MAP");
  EXPECT_EQ(g_truncations_to_zero, 0);
  ASSERT_NE(mx, nullptr);
  ASSERT_NE(sem, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(WaitForSingleObject(mx, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mx));
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
  for (HANDLE h : {mx, sem, map}) CloseHandle(h);
}

// The file of a dead object (its process killed before it could remove it)
// is made afresh: nothing of what it held shows in the new object.
TEST_F(System, ADeadNamedObjectsFileStartsAfresh) {
  const std::string objects = home + "/run/objects/";
  ASSERT_EQ(mkdir((home + "/run").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(objects.c_str(), 0700), 0);
  const std::string junk(8192, 'x');  // a "held" flag set, data in a mapping's area
  vgtest::write_file(objects + "DEAD.MUTEX", junk);
  vgtest::write_file(objects + "DEAD.MAP", junk);
  HANDLE mx = CreateMutexA(nullptr, FALSE, "DEAD.MUTEX");
  ASSERT_NE(mx, nullptr);
  EXPECT_EQ(GetLastError(), 0u) << "a new mutex, not an existing one";
  EXPECT_EQ(WaitForSingleObject(mx, 0), WAIT_OBJECT_0) << "not abandoned by a holder of the old file";
  EXPECT_LT(vgtest::read_file(objects + "DEAD.MUTEX").size(), junk.size());
  EXPECT_TRUE(ReleaseMutex(mx));
  CloseHandle(mx);
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "DEAD.MAP");
  ASSERT_NE(map, nullptr);
  auto* p = static_cast<const char*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 100), std::string(100, '\0'));
  UnmapViewOfFile(p);
  CloseHandle(map);
}

TEST_F(System, InstanceSemaphoreDoesNotOutliveACrashedHolder) {
  EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, "SEM_NAME_EXEC"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    HANDLE s = CreateSemaphoreA(nullptr, 1, 1, "SEM_NAME_EXEC");
    char c = s ? 'y' : 'n';
    (void)!write(pipefd[1], &c, 1);
    pause();  // runs until killed
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  HANDLE s = OpenSemaphoreA(SYNCHRONIZE, FALSE, "SEM_NAME_EXEC");
  EXPECT_NE(s, nullptr);  // an instance runs
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 20), WAIT_TIMEOUT);  // count 1 taken
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  CloseHandle(s);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, "SEM_NAME_EXEC"), nullptr);  // nobody runs any more
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  close(pipefd[0]);
  close(pipefd[1]);
}

// ---- Processes ---------------------------------------------------------------------

const std::string kProg = std::string(VG_BIN_DIR) + "/vgw_testprog";

TEST_F(System, StartWaitAndExitCodes) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string cmd = kProg + " sleep 300 7";
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  std::string missing = "no_such_program.exe";
  EXPECT_FALSE(CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // Detached start of a command line; the name may carry ".exe".
  cmd = kProg + ".exe exit 3";
  ASSERT_TRUE(
      CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

TEST_F(System, ArgumentsAreSplitAsTheRunTimeDoes) {
  // The kernel's quoting: entries with blanks in double quotes, a double
  // quote inside an entry written as three.
  std::string out = home + "/args.txt";
  const char* argv[] = {"vgw_testprog", "args", out.c_str(), "\"a b\"", "x\"\"\"y", "plain", nullptr};
  EXPECT_EQ(vgcrt_spawnv(_P_WAIT, kProg.c_str(), argv), 0);
  EXPECT_EQ(vgtest::read_file(out), "a b\nx\"y\nplain\n");
  const char* argv2[] = {"vgw_testprog", "exit", "5", nullptr};
  intptr_t h = vgcrt_spawnv(_P_NOWAIT, kProg.c_str(), argv2);
  ASSERT_NE(h, -1);
  int status = -1;
  EXPECT_EQ(vgcrt_cwait(&status, h, _WAIT_CHILD), h);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(vgcrt_cwait(&status, h, _WAIT_CHILD), -1);  // the handle is closed
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(vgcrt_spawnv(_P_WAIT, "C:\\nothing.exe", argv2), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(System, ChildStartsInTheVirtualCurrentDirectory) {
  ASSERT_TRUE(CreateDirectoryA("C:\\WORK", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
  std::string out = home + "/cwd.txt";
  const char* argv[] = {"vgw_testprog", "cwd", out.c_str(), nullptr};
  EXPECT_EQ(vgcrt_spawnv(_P_WAIT, kProg.c_str(), argv), 0);
  EXPECT_EQ(vgtest::read_file(out), "C:\\work\n" + home + "/drives/C/WORK\n");
}

// ---- System information ----------------------------------------------------------

TEST_F(System, ComputerUserTimeVersion) {
  setenv("COMPUTERNAME", "workstation-number-twelve", 1);
  char name[32];
  DWORD n = 4;
  EXPECT_FALSE(GetComputerNameA(name, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BUFFER_OVERFLOW));
  EXPECT_EQ(n, 16u);
  n = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &n));
  EXPECT_STREQ(name, "WORKSTATION-NUM");
  EXPECT_EQ(n, 15u);
  n = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &n));
  EXPECT_EQ(n, strlen(name) + 1);

  SYSTEMTIME a;
  GetLocalTime(&a);
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  EXPECT_EQ(a.wYear, lt.tm_year + 1900);
  EXPECT_EQ(a.wMonth, lt.tm_mon + 1);
  EXPECT_LT(a.wMilliseconds, 1000);
  long ms_since_midnight = ((a.wHour * 60L + a.wMinute) * 60 + a.wSecond) * 1000 + a.wMilliseconds;
  long want = ((lt.tm_hour * 60L + lt.tm_min) * 60 + lt.tm_sec) * 1000;
  EXPECT_LE(std::labs(ms_since_midnight - want), 2000);

  DWORD v = GetVersion();
  EXPECT_EQ(v & 0xFF, 5u);
  EXPECT_EQ((v >> 8) & 0xFF, 1u);
  EXPECT_EQ(v >> 16, 2600u);
  EXPECT_EQ(GetSystemMetrics(SM_CMOUSEBUTTONS), 3);
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(SetErrorMode(0), SEM_FAILCRITICALERRORS);
}

}  // namespace
