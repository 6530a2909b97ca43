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
  bool in_loader = false;  // ended by a signal in the dynamic loader, before the program ran (ended_in_loader)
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
// (exit 127, or a signal where ended_in_loader found it so), which no
// program can mend.
bool loader_refused(const Ended& e);

// Whether a run that `e` says ended by a signal ended so in the dynamic
// loader, before the program ran: the run again, as run_limited runs it,
// with the loader's account of its work (LD_DEBUG=files), ends by a signal
// before the loader hands control to the program. (Where the address space
// runs out in the loader's setting up of a thread's storage, some versions
// of it fault on the null it got.) When so, `e` is marked as the loader's.
bool ended_in_loader(Ended* e, const std::vector<std::string>& args, const std::string& cwd,
                     const RunLimits& limits, const std::vector<std::string>& env, const std::string& capture);

}  // namespace vgsupport
