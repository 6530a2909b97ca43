// A program run as a process of its own under the machine's limits, as
// batch systems and users set them: an address space (ulimit -v) or a
// number of open files (ulimit -n), with settings of its own, its standard
// output and error kept. The tests of what the tools do when the machine
// runs short share it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vgsupport {

// How a run ended.
struct Ended {
  int exit = -1;  // its exit status; 128 + the signal that ended it
  std::string out, err;
};

// The limits of a run; 0: none set.
struct RunLimits {
  int64_t address_space_kib = 0;  // ulimit -v
  int64_t open_files = 0;         // ulimit -n: 3 are standard input, output and error
};

// Runs the program args[0] (a path) with `args` in the folder `cwd`, under
// `limits`, with the environment of this process and the settings `env`
// ("NAME=VALUE", put in place of a setting of the same name). It holds no
// descriptor but standard input, output and error, which go to the files
// `capture`.out and `capture`.err (read back into the result, then
// removed).
Ended run_limited(const std::vector<std::string>& args, const std::string& cwd, const RunLimits& limits,
                  const std::vector<std::string>& env, const std::string& capture);

// The dynamic loader itself could not map a library the program needs, or
// had no memory for its lists of them: it ended the program before it ran
// (exit 127), which no program can mend.
bool loader_refused(const Ended& e);

}  // namespace vgsupport
