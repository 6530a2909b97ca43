// Set-up of a test's environment shared by the test programs: a fresh
// directory (and VG_HOME) under VG_TEST_TMP so that tests never touch the
// user's home and run in parallel, the drive settings cleared or drive C
// placed inside the home, and registration of a built COM module.
//
// Functions report failure through their result (an empty string, false,
// or a message); callers assert on it where the test cannot go on.
#pragma once
#include <string>
#include <vector>

namespace vgsupport {

// A fresh directory <VG_TEST_TMP or /tmp>/<prefix>XXXXXX, the parent made
// when missing; "" when it cannot be made.
std::string make_temp_dir(const std::string& prefix);

// make_temp_dir, named as VG_HOME; "" (and VG_HOME unchanged) on failure.
std::string fresh_home(const std::string& prefix);

// Clears VG_CWD and every VG_DRIVE_<letter>[_TYPE|_FS|_FREE|_READONLY|_LABEL]
// setting, so that a test sees only the drives it sets up.
void clear_drive_settings();

// Makes <home>/drives/<letter>, the drive's default place inside VG_HOME.
void add_drive(const std::string& home, char letter);

// Makes <home>/drive_c and names it as drive C (VG_DRIVE_C); its path.
std::string make_drive_c(const std::string& home);

// Removes a directory tree; false when something was left.
bool remove_tree(const std::string& dir);

// Runs a shell command: its exit status, -1 when it did not exit normally.
int run_shell(const std::string& cmd);

// Runs a shell command with no descriptor open but standard input, output
// and error, so that a limit of open files it sets (ulimit -n) alone says
// how many more it may open: its exit status, -1 when it did not exit
// normally.
int run_shell_alone(const std::string& cmd);

// The whole content of a file; "" when it cannot be read.
std::string read_file(const std::string& path);

// The names in a folder, "." and ".." left out, sorted; none when it cannot
// be read.
std::vector<std::string> names_in(const std::string& dir);

// A double-byte character whose second byte is 0x5C (a backslash on its
// own), per code page that has one: a name holding it must stay whole.
struct CharacterEndingIn5C {
  const char* code_page;
  const char* character;  // UTF-8
  char lead;              // its first byte in the code page
};
inline constexpr CharacterEndingIn5C kCharactersEndingIn5C[] = {
    {"932", "\u30BD", '\x83'}, {"936", "\u4E57", '\x81'}, {"950", "\u529F", '\xA5'}, {"1361", "\uACA6", '\x89'}};

// Writes a string value in the settings store under HKEY_LOCAL_MACHINE,
// creating the key: ERROR_SUCCESS or the failing call's error.
long put_setting(const char* key, const char* name, const char* value);

// Loads the module at path and calls its DllRegisterServer: "" on success,
// otherwise what failed. The module is freed again unless keep_loaded, in
// which case it stays loaded for the rest of the process.
std::string register_module(const std::string& path, bool keep_loaded = false);

// Makes the calling process (and what it starts) subject to the files'
// access bits even when it runs as root, so that a test can use read-only
// files and directories: drops the capabilities that override them. Call
// it in a forked child. "" on success, otherwise what failed.
std::string obey_file_modes();

}  // namespace vgsupport
