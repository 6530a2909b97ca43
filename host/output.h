// Outputs written whole or not at all: an output is written under a
// temporary name in its own folder (".NAME.vghost-XXXXXX") and renamed to
// its name when complete, so an interrupted run never leaves a cut-off file
// under the output's name.
//
// The output's folder is reached one part of its name at a time, from the
// root or the working folder, by descriptor and following no link but by
// the link rule; the temporary, its rename, the checks of what the name
// holds and the open of what is written where it is all happen in the
// folder so reached, so that no part of the name changed later (a folder
// swapped for a link) can move the output elsewhere. A link met in any part
// of the name is followed (the file or folder it names is used, the link
// stays) only when it is the user's own or root's. Another user's link,
// wherever it stands (/tmp, a group's folder, a folder of that user's), is
// refused: it would lead the output to a file of that user's choosing.
//
// A name in another process's descriptor folder (/proc/PID/fd/N) is
// refused: it names no descriptor of this process. One that names something
// other than a plain file (a terminal, a pipe, /dev/null) is written
// directly: opened without following a link, without making a file and
// without waiting for a pipe's reader, and only when it is still the object
// that was checked and is the user's own or root's (another user's pipe in
// /tmp would hand that user the output). A name of one of the process's
// open descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, a
// thread's /proc/thread-self/fd/N), and "-" (standard output), is written
// through that descriptor as it is (a pipe, a terminal, a file opened for
// appending), never replaced.
//
// The file that had the output's name is replaced, never written into. The
// user's own file gives the new file its permission bits and, where the
// process may give it, its group (else the group's bits are cleared, so
// that no other group gains access); another user's file gives no more
// than a new file of the name gets. Its other hard links keep the earlier
// text.
//
// A temporary is locked (flock) by its process for as long as it is
// pending. The temporary is removed when the output is abandoned, and on
// SIGINT, SIGTERM, SIGHUP and SIGQUIT; one that a killed process left (its
// lock gone with it) is removed at the next write of the same output by
// this program, so that temporaries do not pile up beside the outputs.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace vghost {

class PendingOutput {
 public:
  explicit PendingOutput(std::string path);
  ~PendingOutput();  // removes the temporary unless committed
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Reaches the output's folder and creates the temporary there; null
  // (errno set) when it cannot be created, or (errno EACCES, refusal()
  // saying why) when a part of the name is a link that may not be
  // followed, or the name holds something written where it is that was
  // swapped for another object after its check.
  std::FILE* open();
  // Why open() failed, in words: the refusal, else `error` (the errno it
  // left) named.
  std::string why_not_opened(int error) const;
  // Whether writing the output would replace, or write into, the plain
  // file of device `dev` and inode `ino` (once opened).
  bool writes_over(dev_t dev, ino_t ino) const;
  // A descriptor open for reading on the plain file that writing the output
  // would replace, or write into (once opened), which the caller closes;
  // -1 when there is none (a new file, a device, a pipe: *error 0) or it
  // cannot be read (*error the errno).
  int open_replaced(int* error) const;
  // The descriptor of the process the output is written through (once
  // opened: "-", /dev/stdout, /dev/fd/N, ...), or -1.
  int descriptor() const { return through_; }
  // Whether writing the output would make a file under the name `missing`
  // (a file that is not there): its name as given, or the file its links
  // lead to, lies in the same folder (device and inode) under the same name
  // without ASCII letter case.
  bool makes(const std::string& missing) const;
  // Closes the temporary and renames it to the output's name (in the
  // folder reached); false (errno set, the temporary removed) when it cannot
  // be written or renamed.
  bool commit();
  // Removes the temporary (nothing is renamed).
  void abandon();
  // Once opened: removes the file under the output's name (in the folder
  // reached) when `earlier` holds for it (given a descriptor open for
  // reading on it), only while the name still holds that file, and never
  // through a link (a name given as a link, a descriptor's name: nothing is
  // removed). False (errno set) when it is there and cannot be removed;
  // *removed says whether it was.
  bool remove_earlier(bool (*earlier)(int fd), bool* removed);
  // The output's name as given, and the file it stands for (its links
  // followed) once opened; the temporary's name in the output's folder.
  const std::string& path() const { return given_; }
  const std::string& target() const { return path_; }
  const std::string& temporary() const { return temp_; }
  std::FILE* file() const { return file_; }
  const std::string& refusal() const { return refusal_; }

 private:
  bool open_temporary();
  std::FILE* adopt(int fd);
  std::FILE* open_descriptor(int fd);
  std::FILE* open_in_place(const struct stat& checked);
  std::string given_, path_, temp_, refusal_;
  int folder_ = -1;          // the folder reached (O_PATH), which holds the output and its temporary
  std::string base_;         // the output's name in it
  dev_t given_dev_ = 0;      // the folder that holds the last part of the name as given
  ino_t given_ino_ = 0;
  bool given_is_link_ = false;  // that last part is a link (followed)
  std::FILE* file_ = nullptr;
  mode_t mode_ = 0;       // the permissions the output gets
  gid_t gid_ = 0;         // the group it keeps, when keep_group_
  bool keep_group_ = false;
  int through_ = -1;  // the process's descriptor it is written through
  int lock_fd_ = -1;  // a second descriptor of the temporary, holding its lock until the rename
  int slot_ = -1;     // the signal handlers' entry of the temporary
};

// Whether the names `a` and `b` stand for the same file, so that writing
// one would destroy the other: for files that exist, the same device and
// inode (their links followed; a device, a pipe or a socket, written where
// it is, is never one to protect); for names that do not exist yet, the
// same name once their links are followed and their folders resolved. "-"
// stands for what standard output is open on.
bool same_file(const std::string& a, const std::string& b);

// The temporaries of the output `base` in the folder open on `folder` that
// this program left and whose process no longer holds them: removed. Only
// plain files of this user with the name pattern of this program's
// temporaries are touched. The number removed.
int remove_stale_temporaries(int folder, const std::string& base);

// The output name of standard output.
inline constexpr char kStandardOutput[] = "-";

// The descriptor of this process that `path` names as an output: standard
// output for "-", else by any name of its descriptor folder, its links
// followed (/dev/stdout, /dev/fd/N, /proc/self/fd/N, a thread's
// /proc/thread-self/fd/N, a link to one); -1 for any other name.
int descriptor_named(const std::string& path);

// For tests: `hook` runs in PendingOutput::open between the check of an
// output written where it is and its open, with the name to be opened
// (null: none).
void set_before_in_place_open(void (*hook)(const std::string& name));

// Installs the signal handlers that remove pending temporaries, clear the
// progress line (progress_line_on) and say on standard error what
// set_interrupt_message holds; the signal then ends the process as it would
// have (the shell shows 130 after Ctrl-C).
void remove_temporaries_on_signals();
// The line the signal handlers write (cut to 1023 bytes; "vghost:
// interrupted" until set). Safe to call while handlers are installed.
void set_interrupt_message(const std::string& line);

// The progress line the signal handlers clear: shown on `fd` (-1: none).
void progress_line_on(int fd);
// True once a handled signal has arrived: the progress line writes no more.
bool interrupted();

}  // namespace vghost

// ---- What other tools reach through the outputs' rule --------------------

namespace vghost {

// Reaches the folder of the output `name` as PendingOutput::open does (one
// part at a time by descriptor, a link followed only by the link rule): in
// *folder a descriptor of it (O_PATH, the caller's to close) and in *base
// the name the output gets there. *taken: the name as given already names
// something (a file, a link, a process's descriptor; *folder is then -1
// for a descriptor). False (errno set; EACCES with *refusal saying why for
// a link the rule refuses) when the name leads nowhere.
bool reach_output_folder(const std::string& name, int* folder, std::string* base, bool* taken,
                         std::string* refusal);

}  // namespace vghost
