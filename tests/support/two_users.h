// Tests that act as two local users: a piece of a test run in a child
// process that has become another user, and files and links made for a
// given owner. The tests run as root to do this and skip otherwise.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vgsupport {

constexpr uid_t kUser = 54321;   // the user the test acts for
constexpr uid_t kOther = 54322;  // another local user

struct Ran {
  int rc = -1;
  std::string out;  // standard output and error
};

// Runs fn in a child process that has become `uid` (and its group, with
// the supplementary groups `groups`, as a log-in may give them whatever the
// group list says); its exit code is fn's result (90: the child could not
// become the user). It forks: no other thread of the caller may be running
// then (a child can wait for ever on a lock a thread held at the fork, the
// sanitizers' allocator's among them).
Ran as_user(uid_t uid, const std::function<int()>& fn, const std::vector<gid_t>& groups = {});

// Runs fn in a child process that sees `passwd` and `group` (the files'
// text) as the system's lists of users and groups: bound over /etc/passwd
// and /etc/group in a mount namespace of its own, which nothing else sees
// and which goes with the process (the files made for it are removed at
// once). Its exit code is fn's result (91: no mount namespace can be made
// here, so the lists cannot be changed).
Ran with_user_lists(const std::string& passwd, const std::string& group, const std::function<int()>& fn);

// Makes a folder, or a link to `to`, owned by `owner` (user and group).
bool make_dir(const std::string& path, uid_t owner, mode_t mode);
bool make_link(const std::string& path, const std::string& to, uid_t owner);

}  // namespace vgsupport
