// The private folder a save of a new drafting file writes into, beside the
// new file, and the move of the finished file to its name.
//
// The folder ".<base>.vgmdltst-<pid>-XXXXXX" is made in the new file's
// folder, which others may share, so nothing of it is ever reached by its
// name after it was made: every step goes through the descriptor taken
// when it was made, and the saver reaches it through folder(), a path of
// that descriptor (/proc/self/fd/N/), so a folder renamed or swapped for a
// link meanwhile is never followed. The folder holds the marker file
// "saving.lck", locked (flock) for the whole save: a folder whose marker
// nobody holds is a killed save's, whatever its process id says (a save on
// another machine sharing the folder has a process id unknown here).
// Removing a folder, its own at the end or a killed save's at the start of
// the next save of the same name, unlinks only the names a save makes
// there (the marker, <base>, <stem>.#m#, <stem>.#l#) and then the folder if
// it is left empty: never anything else, and never below it.
#pragma once
#include <string>

namespace vgmdltst {

class SaveDir {
 public:
  // Makes the private folder for the new file <dir>/<base> (`stem` its name
  // without the extension) after removing the folders killed saves of the
  // same name left there. ok() says whether it was made.
  SaveDir(const std::string& dir, const std::string& base, const std::string& stem);
  // Removes the folder (what the save made in it, then the folder).
  ~SaveDir();
  SaveDir(const SaveDir&) = delete;
  SaveDir& operator=(const SaveDir&) = delete;

  bool ok() const { return folder_ >= 0; }
  // Why the folder could not be made, in words.
  const std::string& error() const { return error_; }
  // The folder, for the saver: a path that ends in '/'.
  std::string folder() const;
  // Moves the finished file <base> of the folder to <dir>/<base> unless
  // that name exists by now: 0, or the error number (EEXIST).
  int move_new() const;

 private:
  int parent_ = -1;  // the new file's folder
  int folder_ = -1;  // the private folder
  int marker_ = -1;  // its marker, locked
  std::string name_, base_, stem_, error_;
};

}  // namespace vgmdltst
