// A piece of a test run in a forked child, so that what it does to the
// process (a fault injected, a module loaded, memory left behind) never
// reaches the test or the tests after it.
#pragma once
#include <functional>

namespace vgsupport {

constexpr int kChildThrew = 99;   // the body threw
constexpr int kChildLeaked = 23;  // the body ended well but left memory unreachable

// Runs body in a forked child: its result as the child's exit status, or
// 128 + the signal that ended it; -1 when no child could be made. Under the
// leak checker and with `check_leaks`, a body that returned 0 but left
// memory unreachable ends with kChildLeaked (its report on standard error).
int in_child(const std::function<int()>& body, bool check_leaks = false);

}  // namespace vgsupport
