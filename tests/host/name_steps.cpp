// The hook on the calls that change a folder's names (name_steps.h).
#include "name_steps.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

extern "C" {
int __real_renameat(int, const char*, int, const char*);
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __real_unlinkat(int, const char*, int);
}

namespace {

std::function<void(const vgtest::NameStep&)> g_hook;
int g_steps = 0;

// `call` made between the hook's two looks at it (errno as the call left it).
template <typename Call>
int step(const char* name, unsigned flags, Call call) {
  if (!g_hook) return call();
  vgtest::NameStep s{++g_steps, false, name, flags, 0};
  g_hook(s);
  s.result = call();
  const int error = errno;
  s.made = true;
  g_hook(s);
  errno = error;
  return s.result;
}

}  // namespace

namespace vgtest {

void on_name_steps(std::function<void(const NameStep&)> hook) {
  g_hook = std::move(hook);
  g_steps = 0;
}

}  // namespace vgtest

extern "C" int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  return step("renameat", 0, [&] { return __real_renameat(from_dir, from, to_dir, to); });
}

extern "C" int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  return step("renameat2", flags, [&] { return __real_renameat2(from_dir, from, to_dir, to, flags); });
}

extern "C" int __wrap_unlinkat(int dir, const char* name, int flags) {
  return step("unlinkat", unsigned(flags), [&] { return __real_unlinkat(dir, name, flags); });
}
