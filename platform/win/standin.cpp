// Call log and failure settings of the stand-ins of outside services (see
// standin.h). Each record is written with one write() on a descriptor opened
// for appending, so records of several processes never interleave.
#include "standin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files.h"
#include "internal.h"

namespace {

void append_field(std::string* line, const char* text) {
  for (const char* p = text ? text : ""; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    *line += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
}

}  // namespace

VGW_API void vgw_standin_log(const char* call, const char* name, DWORD access, const char* result,
                             const char* detail) {
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(access));
  std::string line;
  append_field(&line, call);
  line += '\t';
  append_field(&line, name);
  line += '\t';
  line += mask;
  line += '\t';
  append_field(&line, result);
  line += '\t';
  append_field(&line, detail);
  line += '\n';
  std::string path = vgw::home_dir() + "/standin-calls.log";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)vgw_keep_owner_access(fd);  // (the next call's open needs it, whatever the umask)
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

VGW_API BOOL vgw_standin_fails(const char* setting, const char* call, const char* name) {
  const char* value = setting ? std::getenv(setting) : nullptr;
  if (!value || !call) return FALSE;
  std::string want_call = call;
  std::string want_name = vgw::fold_name(name ? name : "");
  std::string list = value;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    size_t colon = entry.find(':');
    if (colon == std::string::npos) {
      if (entry == want_call) return TRUE;
    } else if (entry.compare(0, colon, want_call) == 0 && colon == want_call.size() &&
               vgw::fold_name(entry.substr(colon + 1)) == want_name) {
      return TRUE;
    }
    start = end + 1;
  }
  return FALSE;
}
