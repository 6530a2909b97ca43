// Which work files a folder holds: one listing of the folder in place of a
// look-up per name (kzinit.h). Kept apart from the import's preparation so
// that callers of this alone do not bring that in.
#include "kzinit.h"
#include "win/files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int32_t vgk_workfiles_present(const char* folder, const char* const* names, int32_t count, int32_t* present) {
  if (present == nullptr || names == nullptr || count <= 0) return 1;
  for (int32_t i = 0; i < count; ++i) present[i] = 1;
  if (folder == nullptr) return 0;
  const std::string pattern = std::string(folder) + "\\*.wrk";
  std::vector<std::string> found;
  WIN32_FIND_DATAA fd{};
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) {
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return 0;
  } else {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(upper(fd.cFileName));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  for (int32_t i = 0; i < count; ++i)
    present[i] = names[i] != nullptr && std::find(found.begin(), found.end(), upper(names[i])) == found.end() ? 0 : 1;
  return 1;
}
