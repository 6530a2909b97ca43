// The steps that change a folder's names (renameat, renameat2, unlinkat),
// each shown to a hook just before it is made and just after: for the
// tests of how an output takes its name, which stop a run at each step of
// it (a kill, as a crash or `kill -9` would) or act as another user between
// two steps. A program gets it by listing name_steps.cpp among its sources
// and linking with --wrap=renameat,--wrap=renameat2,--wrap=unlinkat (all
// its own calls then pass through it; the hook sees those made once it is
// set).
#pragma once
#include <functional>

namespace vgtest {

struct NameStep {
  int number;        // counted from 1 since the hook was set
  bool made;         // false just before the call, true just after it
  const char* call;  // "renameat", "renameat2" or "unlinkat"
  unsigned flags;    // renameat2's (RENAME_EXCHANGE, ...), unlinkat's
  int result;        // once made: the call's result (its errno as it left it)
};

// Sets the hook (empty: none) and counts the steps from 0.
void on_name_steps(std::function<void(const NameStep&)> hook);

}  // namespace vgtest
