// Outputs written whole or not at all: an output is written under a
// temporary name in its own folder (".NAME.XXXXXX") and renamed to its name
// when complete, so an interrupted run never leaves a cut-off file under the
// output's name. The temporary is removed when the output is abandoned, and
// on SIGINT, SIGTERM, SIGHUP and SIGQUIT (the signal then ends the process
// as it would have). An output name that is a link replaces the file the
// link names; one that names something other than a plain file (a
// terminal, a pipe, /dev/null) is written directly.
#pragma once
#include <cstdio>
#include <string>

namespace vghost {

class PendingOutput {
 public:
  explicit PendingOutput(std::string path);
  ~PendingOutput();  // removes the temporary unless committed
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Creates the temporary; null (errno set) when it cannot be created.
  std::FILE* open();
  // Closes the temporary and renames it to the output's name; false (errno
  // set, the temporary removed) when it cannot be written or renamed.
  bool commit();
  const std::string& path() const { return path_; }
  const std::string& temporary() const { return temp_; }

 private:
  void abandon();
  std::string path_, temp_;
  std::FILE* file_ = nullptr;
  int slot_ = -1;  // the signal handlers' entry of the temporary
};

// Installs the signal handlers that remove pending temporaries.
void remove_temporaries_on_signals();

}  // namespace vghost
