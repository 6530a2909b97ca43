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
// stays) only where no other user could have put it or moved it, or a
// folder on the way to it, there: when it is the user's own or root's, and
// no other user may write its folder nor a folder above it, up to the root
// (but for a sticky folder of the user's or root's above it)
// (link_may_be_followed). Another user's link, wherever it stands, would
// lead the output to a file of that user's choosing; the user's own link
// in a group's folder may have been renamed over the output's name, or
// moved into a sticky folder, by another member, and the user's own folders
// renamed in place of each other. All are refused, with advice naming the
// file the link leads to (for a link that is a folder of the name, the file
// the output would be in that folder) as a shell takes it.
//
// A plain file the user may not write is never replaced (replace_refusal),
// as a shell redirect would not write it: judged when the output is opened,
// and again at the rename on what the rename replaces. Nor is another
// user's file in a sticky folder not the user's, which the rename may not
// replace: refused when the output is opened.
//
// A name in another process's descriptor folder (/proc/PID/fd/N) is
// refused: it names no descriptor of this process. One that names something
// other than a plain file (a terminal, a pipe, /dev/null) is written
// directly: opened without following a link and without making a file (a
// pipe as a shell redirect opens it, waiting for its reader), and only when
// it is still the object that was checked and is the user's own or root's
// (another user's pipe in /tmp would hand that user the output). A name of one of the process's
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
// pending; another run tests the lock through a descriptor that reads the
// file, or one that writes it where the user may not read it (umask 0444),
// and leaves and names one whose lock it cannot test. The temporary is
// removed when the output is abandoned, and on SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE, while its name still holds the file written. The
// finished temporary takes the output's name in one step: where other
// users may write the folder, by exchanging the two names (so that the name
// holds a whole file, the earlier or the new one, at every instant), after
// which what came out of the name is judged by its own descriptor and
// removed, or exchanged back when it may not be replaced; nothing between
// the exchange and the exchange back can fail (the judgement's storage is
// made before it, its words after it). A run only ever renames and removes
// entries of the output's folder itself, and only files: never anything
// inside a folder there, whatever its name. A run killed at any moment
// leaves at most one temporary (the new file, or the earlier one it had
// exchanged out of the name): the next write of the same output removes it
// when it is a plain file the user may replace (its lock gone with its
// process) and names anything else of the temporaries' pattern (notice()),
// which it never moves.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vghost {

class PendingOutput {
 public:
  // An output that is `files_only` is written only as a file of its own:
  // a name that holds anything else (a pipe, a device, a socket, a
  // descriptor of the process) is refused by open() before anything opens
  // it (refused_as_no_file()), as a pipe's open would wait for its reader.
  explicit PendingOutput(std::string path, bool files_only = false);
  ~PendingOutput();  // removes the temporary unless committed
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // Reaches the output's folder and creates the temporary there; null
  // (errno set) when it cannot be created, or (errno EACCES, refusal()
  // saying why) when a part of the name is a link that may not be
  // followed, or the name holds something written where it is that was
  // swapped for another object after its check.
  std::FILE* open();
  // Why open() or commit() failed, in words: the refusal, else `error` (the
  // errno it left) in no_file_words.
  std::string why_not_opened(int error) const;
  // What open() found beside the output under its temporaries' names and
  // left as it is (no temporary of a killed run the user may replace: a
  // folder, another user's file, a link), in words ("" none): said, whether
  // the output is then written or refused.
  const std::string& notice() const { return notice_; }
  // Whether open() refused a files-only output for what its name holds.
  bool refused_as_no_file() const { return no_file_; }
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
  // Closes the temporary and puts it under the output's name (in the
  // folder reached) in one step; false (errno set, the temporary removed)
  // when it cannot be written or renamed, or (errno EACCES, refusal() saying
  // why) when what the name holds at the rename may not be replaced: where
  // other users may write the folder, the two names are exchanged, and what
  // came out of the name, judged by its own descriptor, is removed or
  // exchanged back. Where it could not go back (its temporary's name
  // emptied meanwhile), the words say what each name holds.
  bool commit();
  // Removes the temporary (nothing is renamed).
  void abandon();
  // Once opened: removes the file under the output's name (in the folder
  // reached) when `earlier` holds for it (given a descriptor open for
  // reading on it) and the user may write it (as replace_refusal judges),
  // only while the name still holds that file, and never
  // through a link (a name given as a link, a descriptor's name: nothing is
  // removed), nor this run's own output. False (errno set) when it is there and cannot be removed;
  // *removed says whether it was.
  // The file is first renamed aside, in one step, to a temporary's name in
  // the same folder, and judged and removed there, so that no exchange of
  // names in a shared folder can make it remove another file; one that is
  // no earlier output goes back under its name.
  bool remove_earlier(bool (*earlier)(int fd), bool* removed);
  // Why remove_earlier failed, in words: where the file stays when it could
  // not go back under its name, else `error` named.
  std::string why_not_removed(int error) const;
  // The output's name as given, and the file it stands for (its links
  // followed) once opened; the temporary's name in the output's folder.
  const std::string& path() const { return given_; }
  const std::string& target() const { return path_; }
  const std::string& temporary() const { return temp_; }
  std::FILE* file() const { return file_; }
  const std::string& refusal() const { return refusal_; }

 private:
  std::FILE* open_output();
  bool open_temporary();
  bool replace();
  bool replace_after_check();
  std::string not_back_words(int was, int error) const;
  bool holds_temporary(int fd) const;
  std::FILE* adopt(int fd);
  std::FILE* open_descriptor(int fd);
  std::FILE* open_in_place(const struct stat& checked);
  std::string given_, path_, temp_, refusal_, notice_;
  int folder_ = -1;          // the folder reached (O_PATH), which holds the output and its temporary
  std::string base_;         // the output's name in it
  dev_t given_dev_ = 0;      // the folder that holds the last part of the name as given
  ino_t given_ino_ = 0;
  bool given_is_link_ = false;  // that last part is a link (followed)
  bool files_only_ = false;
  bool no_file_ = false;  // open() refused a files-only output
  std::FILE* file_ = nullptr;
  mode_t mode_ = 0;       // the permissions the output gets
  gid_t gid_ = 0;         // the group it keeps, when keep_group_
  bool keep_group_ = false;
  int through_ = -1;  // the process's descriptor it is written through
  int lock_fd_ = -1;  // a second descriptor of the temporary, holding its lock until the rename
  dev_t written_dev_ = 0;  // the file written (the temporary made), never removed as an earlier one
  ino_t written_ino_ = 0;
  int slot_ = -1;     // the signal handlers' entry of the temporary
  // What judging the file under the name needs, made with the temporary, so
  // that the commit allocates nothing (a drawing's members committed first
  // are never left without their parent for want of memory).
  std::unique_ptr<struct JudgeRoom> room_;
};

// Whether the names `a` and `b` stand for the same file, so that writing
// one would destroy the other: for files that exist, the same device and
// inode (their links followed; a device, a pipe or a socket, written where
// it is, is never one to protect); for names that do not exist yet, the
// same name once their links are followed and their folders resolved. "-"
// stands for what standard output is open on.
bool same_file(const std::string& a, const std::string& b);

// What runs of the programs that write outputs so (vghost, mkdrawing) left
// beside the output `base` in the folder open on `folder` (said as `said`,
// "" the working folder) that no living run holds (a run killed; the lock
// tested through a descriptor that reads the file, or writes it where the
// user may not read it): each plain file of its temporaries' names the user
// may replace is removed; anything else of that pattern (a folder, which
// may be the user's own, renamed there by another user; a file the user
// may not replace, or whose lock cannot be tested; a link) is left as it is
// and said in words, with what to do, which name no program: the program
// that runs says them under its name. Nothing is ever moved, nor anything
// in a folder touched.
struct StaleLeft {
  int removed = 0;                // temporaries removed
  std::vector<std::string> left;  // what stays, each in words
};
StaleLeft remove_stale_temporaries(int folder, const std::string& base, const std::string& said);

// The rules of what an output may reach and replace, shared by every tool
// that writes a file under a name the user gives.
//
// Whether a user other than this one (root aside) may add, rename or remove
// entries of the folder open on `folder`: its owner is another user, or its
// mode lets others or a group that may have another member write it (any
// group but the user's own: the user's primary group, named as the user,
// listing no other member and the primary group of no other user in the
// user list), or its access ACL gives write to another user, to such a
// group or to the owning group within the mask. A folder of which that
// cannot be judged (its ACL unread) counts as one others may write.
bool others_may_write(int folder);
// Whether a link owned by `link_owner` standing in the folder open on
// `folder` may be followed: only when no other user could have put it
// there or moved it there, or moved a folder on the way to it (who owns a
// link does not say who put it where it stands), that is when it is the
// user's own or root's, its folder is one no other user may write, and so
// is every folder above it up to the root, but that a sticky folder of the
// user's or root's may stand between two such folders (another user may
// move the user's link into it, but no folder it may not write).
bool link_may_be_followed(int folder, uid_t link_owner);
// Why the plain file under `name` in the folder open on `folder` (said as
// `said`) may not be replaced by this user, or "" when it may (or there is
// none): only a file the user may write is replaced, as a shell redirect
// or mv would judge it (root may replace any), although the rename that
// replaces it needs only the right to write its folder; judged by the
// kernel through /proc, else by the file's owner, group, mode and access
// ACL against the user's ids and groups, and refused when that cannot be
// judged. In a sticky folder, another user's file is refused unless the
// folder is the user's: the rename may not replace it. The words name its
// owner and mode. Another user's entry of any other kind in such a folder
// (a link, a pipe, a folder put there after the output was opened) is
// refused too, said as what it is.
std::string replace_refusal(int folder, const std::string& name, const std::string& said);

// Why no file can be made or written whole under the output name `name`
// (as given) after a failure of `error`, in words that say what to do: a
// folder of the name that is not there, one the user may not pass through,
// or one in which the user may not make a file, named with its owner and
// mode; too many open files (raise `ulimit -n`); a part of the name longer
// than a file system takes; no room for the file (no_room_words); else
// `error` named ("write error" for 0).
std::string no_file_words(const std::string& name, int error);

// Why a file could not be written whole for want of room, where `where`
// ("the folder out") is held, with what to do: its disk is full (ENOSPC),
// the user's quota on it is used up (EDQUOT), or the file would be larger
// than the process may make one (EFBIG: its file size limit, ulimit -f, when
// one is set) or than the file system takes; `elsewhere` says where else
// the file may go ("name an output on another disk"). "" for any other
// error.
std::string no_room_words(const std::string& where, int error, const std::string& elsewhere);

// The files a run names, each with the words that say it ("the drawing",
// "--dump"): an input, or an output once opened (`output`, null for an
// input or an output not opened).
struct NamedFile {
  std::string what;
  std::string name;
  const PendingOutput* output = nullptr;
};

// Why the files `named` may not all be used, or "" when they may: an output
// that is an input (by its name, or for the first, the input, by the file
// `opened` that is read for it when not "") would replace it, one that is
// another output would keep only the last written, and two outputs through
// one descriptor ("-" twice) would make one stream that reads as neither.
// The words name the two files, then say `nothing_done`.
std::string same_files_refusal(const std::vector<NamedFile>& named, const std::string& opened,
                               const std::string& nothing_done);

// The extension of a drafting file: a file whose name ends with it, in any
// letter case, is a drawing whatever it holds.
inline constexpr char kDrawingExtension[] = ".VGD";
bool drawing_name(const std::string& name);

// Why one of the opened outputs `outputs` would replace, or write into, a
// drafting file, or "" when none would: a drawing the run did not read (a
// member of an overlay) would be lost, as one named by mistake would, and a
// damaged one is what its repair needs. A file is one when its name ends
// with the drafting extension (as the output is named, or as the file it
// replaces is, its links followed), or `marks` (when given) finds a drafting
// file's marks at its start; never one that `own` (when given) knows for
// an output of the program's own. A file that cannot be read may be any of
// these: it is refused too. The words name the output ("--dump X is a
// drafting file: ...").
std::string drawing_refusal(const std::vector<NamedFile>& outputs, int32_t (*marks)(const uint8_t*, int32_t),
                            bool (*own)(int fd), const std::string& program);

// Why one of the opened outputs `outputs` would replace, write into, or make
// an input the run lists (the members of an overlay: `member` gives the
// i-th one's name, and its device and inode when it exists (0 and 0 when
// missing), until it answers false), or "" when none would. An output that
// makes a file under a missing input's name, in another letter case too,
// would be read as that input next time.
std::string input_refusal(const std::vector<NamedFile>& outputs,
                          bool (*member)(void* context, int32_t i, std::string* name, dev_t* dev, ino_t* ino),
                          void* context);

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

// Removes the temporaries of the outputs still pending, each while its
// name holds the file written: what the signal handlers do, and safe in a
// handler too.
void remove_pending_temporaries();
// Installs the signal handlers that remove pending temporaries, clear the
// progress line (progress_line_on) and say on standard error what
// set_interrupt_message holds (not for SIGPIPE: a reader that left a pipe,
// `| head`, is told nothing; an ignored SIGPIPE stays ignored); the signal
// then ends the process as it would have (the shell shows 130 after
// Ctrl-C, 141 after a pipe's reader left). SIGXFSZ is ignored: a write past
// the file size limit (ulimit -f) then fails with EFBIG.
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
