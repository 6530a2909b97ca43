// The private folders vgmdltst writes into: the one a save of a new
// drafting file writes into, beside the new file, and the one that holds
// the copy of a drawing its raster image is read from, in $TMPDIR (or
// /tmp). One mechanism for both.
//
// A folder "<prefix><pid>-XXXXXX" is made in a folder others may share, so
// nothing of it is ever reached by its name after it was made: every step
// goes through the descriptor taken when it was made, and the program
// reaches it through folder(), a path of that descriptor
// (/proc/self/fd/N/), so a folder renamed or swapped for a link meanwhile
// is never followed. The folder holds the marker file "saving.lck", locked
// (flock) for the folder's whole life, which tells a living run's folder:
// the folder has its kind's name only while its marker is locked (it is
// made, and removed, under a name outside that pattern), so that another
// run listing the folder it is in never takes a living run's folder for a
// left one.
// A finished file is moved out of it last, once nothing is left to say
// of it, so that the run never removes, or judges, a file by a name others
// may change. Removing the folder at the end unlinks only the names the
// run made there (its kind's own, FolderKind::files, and those it put
// there besides), then the marker, and then the folder if it is left
// empty: never anything else, and never below it.
//
// A run never reaches into a folder it did not make. A folder's name and
// what it holds prove nothing: another user who may rename entries of the
// folder it is in (a group's folder without the sticky bit) may give a
// folder of the user's, the user's files in it, the name of a private
// folder. So a folder of the user's named as a private folder of the same
// kind, which no living run holds (a killed run's, or such a renamed one),
// is left as it is and named with what to do (left_words).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace vgmdltst {

// A kind of private folder: its names begin with `prefix`, and `files` are
// the names a run makes in it (the marker aside).
struct FolderKind {
  std::string prefix;
  std::vector<std::string> files;
};

// The folder of a save of the new file <base> (`stem` its name without the
// extension): ".<base>.vgmdltst-", holding <base>, <stem>.#m#, <stem>.#l#.
FolderKind save_folder(const std::string& base, const std::string& stem);
// The folder of the copy a raster image is read from: "vgmdltst-",
// holding <stem><ext>.
FolderKind copy_folder(const std::string& stem, const std::string& ext);
// Where the copy's folder is made: $TMPDIR, or /tmp when that is not set.
std::string temp_dir();

// The folders of `kind` in `dir` of this user's that no living run holds,
// by their names (left as they are).
std::vector<std::string> left_folders(const std::string& dir, const FolderKind& kind);
// What is said of such a folder, `path`: what it is, that it is left as it
// is, and what to do.
std::string left_words(const std::string& path);

class PrivateFolder {
 public:
  // Makes a private folder of `kind` in `dir`, noting the folders of that
  // kind that no living run holds there (left()). ok() says whether it was
  // made.
  PrivateFolder(const std::string& dir, FolderKind kind);
  // The same in the folder open on `parent` (a descriptor, O_PATH will do,
  // which the object duplicates): the folder an output's name reached.
  PrivateFolder(int parent, FolderKind kind);
  // Removes the folder (what the run made in it, then the folder).
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool ok() const { return folder_ >= 0; }
  // The folders of its kind beside it that no living run holds
  // (left_folders), by their names.
  const std::vector<std::string>& left() const { return left_; }
  // Why the folder could not be made, in words, and the error number of
  // the host call that failed (0 when the cause was no such call's).
  const std::string& error() const { return error_; }
  int error_number() const { return error_number_; }
  // The folder, for the program and the kernel: a path that ends in '/'.
  std::string folder() const;
  // The folder's descriptor (-1 when it was not made).
  int fd() const { return folder_; }
  // Moves the finished file `name` of the folder to the folder the private
  // folder is in, under the same name, unless that name exists by now: 0,
  // or the error number (EEXIST). Nothing is left to remove by its name
  // outside the private folder: the move is the last step.
  int move_out(const std::string& name) const;
  // Puts the plain file open on `fd` (for reading) into the folder under
  // `name` (a drafting file a drawing in it refers to by name): a hard link
  // of it, or, where it cannot be linked (another user's file where hard
  // links are protected, a file system without them), a copy of as much of
  // it as a load reads, its holes kept, of the same length; with `fd` -1,
  // an empty file. It is then removed with the run's own names.
  // 0, or the error number (EEXIST: the name is taken).
  int put_file(const std::string& name, int fd);
  // Puts the symbolic link `name`, leading to `target`, into the folder,
  // removed likewise: 0, or the error number.
  int put_link(const std::string& name, const std::string& target);
  // Removes what the run made in the folder and the folder, by
  // descriptors and names prepared beforehand: safe in a signal handler.
  // Whether none of the run's names is left.
  bool remove_now() const noexcept;

 private:
  void make();
  void make_or_undo();
  void release() noexcept;
  void failed(int error, const std::string& words);
  int add_name(const std::string& name);
  int parent_ = -1;  // the folder it is in
  int folder_ = -1;  // the private folder
  int marker_ = -1;  // its marker, locked
  int error_number_ = 0;
  std::string name_;      // its name, of its kind's pattern
  std::string unlisted_;  // its name outside that pattern, before its marker is locked and once it is to go
  std::string error_;
  std::vector<std::string> left_;
  FolderKind kind_;
};

}  // namespace vgmdltst
