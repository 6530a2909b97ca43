// Which work files a folder holds: one listing of the folder, read for its
// names alone, in place of a look-up per name (kzinit.h). Kept apart from
// the import's preparation so that callers of this alone do not bring that
// in.
#include "kzinit.h"
#include "win/files.h"
#include "win/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // The folder's names straight from its listing: only names are wanted, so
  // no entry's status or attributes are read but a link's (is it a folder?).
  char host[4096];
  const DWORD e = vgw_host_path(folder, host, sizeof host);
  const int dir = e == 0 ? open(host, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dir < 0) {  // absent: none there; else not known
    const bool absent = e == 0 ? errno == ENOENT || errno == ENOTDIR
                               : e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    if (!absent) return 0;
    std::fill(present, present + count, 0);
    return 1;
  }
  std::vector<std::string> found;
  alignas(8) char buf[32768];
  for (ssize_t got; (got = getdents64(dir, buf, sizeof buf)) != 0;) {
    if (got < 0) {  // read part way: what is there is not known
      close(dir);
      return 0;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + at);
      at += d->d_reclen;
      std::string name = upper(d->d_name);
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".WRK") != 0) continue;
      bool is_dir = d->d_type == DT_DIR;
      if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(dir, d->d_name, &st, 0) != 0 && fstatat(dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        is_dir = S_ISDIR(st.st_mode);
      }
      if (!is_dir) found.push_back(std::move(name));
    }
  }
  close(dir);
  for (int32_t i = 0; i < count; ++i)
    present[i] = names[i] != nullptr && std::find(found.begin(), found.end(), upper(names[i])) == found.end() ? 0 : 1;
  return 1;
}
