// Runs a program with a terminal (a pty) as its standard input, output and
// error, for tests of what a person sees there.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vgsupport {

// Runs `argv` (argv[0] the program's path) on a new terminal, in folder
// `dir` when it is not empty, until it ends; what the terminal showed
// (the terminal turns each "\n" into "\r\n"). *status receives its wait
// status, -1 when it could not be started.
// What a terminal (the master side of a pty) shows until its child has
// gone; `seen` (when given) is called with all shown so far after every read.
std::string read_terminal(int master, const std::function<void(const std::string&)>& seen = {});

std::string run_on_terminal(const std::vector<std::string>& argv, int* status, const std::string& dir = "");

}  // namespace vgsupport
