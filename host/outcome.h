// What vghost makes of an import that did not succeed: the class of its
// cause, with an exit status of its own, and the cause in words.
//
// The importer's own result says only "Unable to open file" for every file
// it cannot open; vghost looks at the file itself (missing, a directory, no
// read permission, empty) and asks the importer module, when it can say it,
// why the kernel could not load the drawing (the load's status words, put
// into words by one table here).
#pragma once
#include <cstdint>
#include <string>

namespace vghost {

// Exit statuses of vghost.
enum Exit : int {
  kExitOk = 0,
  kExitFailed = 1,        // the import failed for another cause (a host call, an old host, ...)
  kExitUsage = 2,         // bad usage, no importer found or created
  kExitNoFile = 3,        // no such file
  kExitNotAFile = 4,      // a directory or another thing that is not a plain file
  kExitNoPermission = 5,  // the file cannot be read: no permission
  kExitEmpty = 6,         // the file is empty
  kExitNotDrafting = 7,   // not a drafting file (or one of a version the kernel does not read)
  kExitDamaged = 8,       // a damaged drafting file
  kExitWorkFiles = 9,     // the import's work files could not be written
  kExitBusy = 10,         // another import held the import mutex past the wait
};

struct Cause {
  int exit = kExitFailed;
  std::string words;     // empty when nothing more is known
  bool machine = false;  // the machine's cause (memory, open files, ...), no verdict on a drawing
};

// The cause the file itself shows: no such file, a directory (or not a plain
// file), no permission to read, empty. Exit kExitOk (no words) for a plain,
// readable, non-empty file.
Cause file_cause(const std::string& path);

// The kernel's load status in words: `rcode` the load's status word, and
// `status` the reader's status after a failed read (rcode 1015); `damage`
// the reader's words for what it found damaged in a drawing it refused
// ("" when it named nothing), which then name the cause. A reader that ran
// out of memory (status 200) is the machine's cause: noted for the step
// (machinefault.h) and said as machine_cause() says it.
Cause load_cause(int32_t rcode, int32_t status, const std::string& damage = "");

// Whether the load status `rcode` says that the file holds no drafting file
// at all (1018 to 1020): a file of another kind, or a drawing damaged past
// knowing it, such as one cut short in its first blocks or one of zeros.
bool holds_no_drawing(int32_t rcode);

// What to do with a file that holds no drafting file (holds_no_drawing),
// or with the overlay member `member` ("" none) that does not: a drawing's
// earlier copy, made before the damage, or a drafting file in its place.
std::string no_drawing_advice(const std::string& member);

// The cause of the load failure `load` of the file `path`, which is there:
// a name that ends in a blank (before its extension) is one the drawing
// store cannot read, as it drops the blank, so its "no such drawing" says
// that and what to do (exit kExitFailed, as for a name the code page cannot
// hold); `load` itself for any other.
Cause name_end_cause(const std::string& path, const Cause& load);

// Another import held the import mutex past the wait: `holder` says who
// holds it (the object and its process and user). The words say to wait for
// that import and run again, which is all there is to do.
Cause busy_cause(const std::string& holder);

// The cause of an overlay member that could not be loaded: `member` its file
// name, `why` the importer's cause (1 missing, 2 a name with a path, 3 a link
// leading out of the drawing's folder, 4 its load failed, with `load` the
// load's cause, 5 where its file lies cannot be judged without /proc),
// `folder` the drawing's folder. A member whose load failed
// gets the cause and exit status its file would get alone (empty, a
// directory, no permission), else the load's.
Cause member_cause(const std::string& member, int32_t why, const Cause& load, const std::string& folder);

// Why the import's work files could not be written in `folder` with host
// error `error`: a full disk, a file larger than the process may make (its
// file size limit, ulimit -f), every name of the numbered work files taken
// (EEXIST), the process's or the system's open files at their limit (EMFILE,
// ENFILE), or the nearest folder of the path that exists cannot be written
// (a read-only drive C).
std::string work_files_cause(const std::string& folder, int error);

// What to do when memory runs out, as every tool says it after "out of
// memory".
extern const char kMemoryToDo[];

// The machine's fault noted since the step being judged began
// (machinefault.h) as the cause of its failure: memory (exit kExitFailed),
// open files or disk space (kExitWorkFiles), a permission of the system's
// own files (kExitFailed), a library or module that cannot be loaded
// (kExitFailed, with the loader's words), each with what to do. Exit kExitOk
// with no words when none was noted: then the drawing's own cause holds.
Cause machine_cause();
// Memory that ran out in `where` ("" unknown), said with what to do: the
// cause of a failure whose own error says memory, whatever was noted
// before it.
Cause memory_cause(const std::string& where);

// Why a file could not be opened for want of descriptors (`error` EMFILE,
// the process's limit, or ENFILE, the system's), with what to do; `detail`
// ("" none) is said in brackets after the error.
std::string descriptors_words(int error, const std::string& detail = "");

// `rc`, a settings store call's result, unless memory ran out in it: then
// std::bad_alloc, so that a read the run cannot do without for want of
// memory ends the run as memory (never taken for a key that is not there).
long settings_result(long rc);

// The folder of the running program, where the build puts the other
// programs and the modules (for the commands a message names).
std::string program_dir();

// Whether the local drawing store is registered (its drawing class has an
// in-process server).
bool store_registered();

// The command that registers the module `name` of this program's directory,
// its names quoted for a shell.
std::string register_command(const std::string& name);

// The damage causes of a drawing the reader refuses that vgmdltst reads as
// the file holds it, so that it can test and repair it: headers not whole,
// areas past the preamble's total, pointers, blocks or directory lists
// outside the areas (1 to 5). Not a missing application-data record (7),
// nor a drawing cut short, which it cannot read either.
bool testable_refusal(int32_t damage);

// What to do with the damaged drawing `path`: test it with vgmdltst and,
// where a repair may mend the damage (`repair`), try one, which saves a
// repaired copy only where the reader takes it, often nothing, and seldom
// the whole drawing (the overlay of an overlay member, `member` its name,
// uses the copy only under that name). The names quoted for a shell.
std::string test_advice(const std::string& path, bool repair, const std::string& member);

// `cause`, the cause of a load that ended with load status `rcode`; when
// that is 1014 (the store's volume cannot be reached) because the local
// drawing store is not registered, the words say so and name the command
// that registers it.
Cause with_store_hint(Cause cause, int32_t rcode);

// An HRESULT's usual name and meaning ("E_OUTOFMEMORY: out of memory"), or
// "" for one that has none here.
std::string hresult_words(uint32_t hr);

// A host call that failed with `hr`, as vghost names it: the call
// ("Part.CreateSheet"), and for memory that ran out (E_OUTOFMEMORY, or a
// Win32 memory error as an HRESULT) the call with " (out of memory)", so that
// the failure is said as memory wherever it is said.
std::string failed_call_words(const std::string& call, uint32_t hr);

// Writes "<program>: out of memory: <kMemoryToDo>" as a line to standard
// error, allocating nothing: memory that ran out in the program's own work.
void say_out_of_memory(const char* program);

// Memory can run out so far that not even the exception that says so can
// be made: the C++ runtime then ends the process (std::terminate, with no
// exception active), which would abort it with the runtime's words. From
// this call on, such an end says out of memory (say_out_of_memory), then
// the kernel's lines held (tracelines.h), runs `clean_up` (null: nothing; it
// must allocate nothing) and exits with `exit_code`; any other end by
// std::terminate is as it was.
void say_memory_on_terminate(const char* program, int exit_code, void (*clean_up)() = nullptr);

}  // namespace vghost
