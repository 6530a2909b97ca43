// Path resolution and opening of font and table files for the text readers.
//
// Reads the environment (VG_DRIVE_<LETTER>, VG_HOME, HOME); writes nothing.
// A drive letter maps to VG_DRIVE_<LETTER> when set, else to
// $VG_HOME/drives/<LETTER> (VG_HOME defaulting to $HOME/.vortagraph);
// backslashes separate components. A native path ("/...") is used as given.
#include "strkfile.h"

#include <cctype>
#include <cstdlib>
#include <string>

static std::string strk_drive_root(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  std::string var = std::string("VG_DRIVE_") + letter;
  if (const char* d = std::getenv(var.c_str()); d && *d) return d;
  std::string home;
  if (const char* h = std::getenv("VG_HOME"); h && *h) {
    home = h;
  } else {
    const char* u = std::getenv("HOME");
    home = std::string(u ? u : "") + "/.vortagraph";
  }
  return home + "/drives/" + letter;
}

FILE* strk_file_open(const char* path, const char* mode) {
  if (!path || !*path) return nullptr;
  std::string native;
  if (path[0] == '/') {
    native = path;
  } else {
    char drive = 'C';
    const char* rest = path;
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
      drive = path[0];
      rest = path + 2;
    }
    native = strk_drive_root(drive);
    if (*rest != '\\' && *rest != '/') native += '/';
    for (const char* p = rest; *p; ++p) native += (*p == '\\') ? '/' : *p;
  }
  return std::fopen(native.c_str(), mode);
}
