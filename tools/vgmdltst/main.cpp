// vgmdltst: runs the kernel's model integrity test on a drafting file.
//
//   vgmdltst [--level N] [--errlev N] [--repair [--out NEW]] [--] DRAWING
//
// Switches stand before or after DRAWING; "--" ends them (DRAWING after it
// may begin with '-').
//
// The file is loaded as the import loads it (through the local drawing store,
// which must be registered, see scripts/run.sh); its own model is tested at
// level N (0, the default, runs every level) with the report on standard
// output and the error counter at 0; a level alone is said on standard
// error, with how to run the whole test. An overlay parent's own drawing is
// tested, loaded again by itself (the import's open loads its first shown
// member in its place, and fails when that member cannot be loaded; such a
// member is named on standard error as vghost names it). Before that the
// members are imported as the import does it (the view walk of each), and
// each member the import finds damaged, and a later member it cannot load,
// is named as vghost names it. Names reach the
// kernel and the store in the drawing code page, converted as the import
// converts them; every line on standard error goes through the print filter
// vghost uses. Exit status: 0 for "TEST COMPLETE -- MODEL OK", 1 when the
// test found something, 2 for a bad command line, a drawing that cannot be
// loaded (message on standard error) or a fault of the machine met on the
// way (memory, open files, disk space, the file size limit, a folder that
// takes no new file): that is said as the machine's cause, with what to do,
// before any verdict
// on the drawing or on a saved copy, which then is neither given nor kept
// ("cannot check the repaired copy for NEW: ...; nothing saved"), 3 when
// the repaired model is not saved
// because the reader would refuse it, 4 when it is saved but the import
// still finds the new file damaged or refuses it, as it does the drawing, 5
// when it is saved but lost what the drawing had (in the import, or in the
// test). After 3, 4 or 5 a last line says what is left to do: the drawing
// is kept as it was, what the import hands over of it (or of the copy) is
// what vghost's dump and SVG hold, and the rest only an earlier copy of
// the drawing gives back. After a save of exit 0 or 1 that is not the
// drawing's model, a last line says what the copy lacks (what the repair
// removed, and, of a drawing the import refuses, what the damage took,
// which the file cannot tell) and what to do.
//
// --repair: the test, then every repair option of level 6 in repair mode in
// the driver's order, the header and data rebuild, and the test again; both
// reports are printed and the exit status is the second test's. DRAWING
// is never changed. What the repair removed (the elements whose main
// blocks are gone) is a line of the REPAIR section.
//
// --out NEW (with --repair): the repaired model is then saved as the new
// drafting file NEW (a name with the drawing extension, .VGD). NEW's folder
// is reached as vghost reaches an output's (output.h: by descriptor, a link
// followed only by its link rule), NEW must not exist there, and the folder
// must take a new file: checked before the drawing is loaded, its name's
// form right after the load, before the test. The save writes into a
// private folder made in that folder (savedir.h); the finished file stays
// there while it is read back, imported and compared, and is moved to NEW
// last, only if NEW still does not exist, so no file, the input least of
// all, is ever written over, removed or judged by a name others may change,
// and a save that fails or is killed never leaves a NEW behind (a killed
// save's private folder is named by the next save of the same name, and
// left as it is). A failed save, or NEW taken by then, exits 2.
// The new file is then read back by the import's reader, as it was written;
// a file the reader refuses is removed ("nothing saved: the repaired model
// would not load: ..."), exit 3; a file it takes is tested, its report
// ("TEST OF SAVED FILE") the last, and its findings set the exit status
// (0 or 1). A model that fails the reader's checks
// is not written: when the model as loaded already failed them and the
// repair did not mend it, the message says so and that the drawing is
// untouched (exit 3). The new file is then imported as the import does it
// (its open, and the view walk of every drawing it hands over) and the
// import's own record of damaged drawings read, and so is DRAWING: a file
// the import still finds damaged, or refuses, as it did DRAWING, is kept
// and said so (exit 4); a file of which it hands over fewer of DRAWING's
// views or records, each record in the same view (views matched by which
// view they are, records by their geometry: viewgains.h), or in a view
// records that another view of DRAWING draws, or that it calls damaged (or
// refuses) where it took DRAWING as sound, is kept and said to have lost
// that (exit 5), and so is a file whose own test gets less far than
// DRAWING's (standing()). Records only the new file draws are said as
// such, and make it no worse: the damage may have hidden them from the
// import of DRAWING, or the repair made them. A saved file is named on
// standard error with the repairs made and the elements removed, what the
// save itself changed (the preamble's total mended, the raster image read
// from the file, the elements of the types that live only in memory
// dropped: with --out they go before the test after the repair, so that it
// tests the model saved) and the findings the new file still shows; it is called
// the same model only when the import, loading it by itself, gets back the
// model saved. From its
// save until that line is said, Ctrl-C or a kill removes the new file
// from its private folder and says so.
//
// A drawing whose areas the import refuses (a partial header area, areas
// past the preamble's total, a header's pointer outside the areas, a block
// past the data area) is read as the file holds it (the reader's as-read
// mode) and tested so; standard error says that the import refuses it and
// why. The free-header word is tested as the file holds it, also where the
// import reads a damaged one as the empty list; a repair starts from the
// import's reading. Saved, such a model first goes through the load steps
// the as-read mode left out, its raster image included: read from the
// file's own raster record as the import reads it (through a copy whose
// preamble total is the file's length, as the store finds records by it),
// of the very file the as-read load read (held open, and read by its
// descriptor: a file put under the drawing's name since is never read);
// a raster that cannot be read leaves nothing saved (exit 2). That copy,
// a whole copy of the drawing, is made in a private folder of $TMPDIR
// (savedir.h) and removed when Ctrl-C or a kill (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) ends the process, which then ends by the first such signal; one
// a killed run left is named by the next run, once the kernel has started
// (its marker's lock is free), and left as it is.
//
// A repair never turns a drawing the import loads into one it refuses:
// after each repair option the model is checked by the load's own rules
// (dwgfile_model_loadable), and an option whose result fails them is taken
// back ("REPAIR NOT KEPT -- THE LOAD WOULD REFUSE THE MODEL"); the rebuild
// is taken back the same way.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfrec.h"
#include "com/combase.h"
#include "dimension.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "integrity_blocks.h"
#include "mltmi.h"
#include "kzinit.h"
#include "hostmodel.h"
#include "outcome.h"
#include "sysfile.h"
#include "output.h"
#include "printable.h"
#include "qdimport.h"
#include "qdroad.h"
#include "raster.h"
#include "savedir.h"
#include "sigblock.h"
#include "viewgains.h"
#include "report.h"
#include "storeclient.h"
#include "vgk_guard.h"
#include "win/acpname.h"
#include "win/files.h"
#include "win/machinefault.h"
#include "win/tracelines.h"

namespace {

constexpr const char* kUsage =
    "usage: vgmdltst [--level N] [--errlev N] [--repair [--out NEW.VGD]] [--] DRAWING\n"
    "       vgmdltst --help\n";

constexpr const char* kHelp =
    "\n"
    "vgmdltst loads a drafting file as the import loads it (the local drawing\n"
    "store must be registered, as scripts/run.sh does) and runs the kernel's\n"
    "model integrity test on it, printing the report on standard output.\n"
    "The drawing itself is never changed.\n"
    "\n"
    "Switches:\n"
    "  --level N     0 every level (default); 1 counters and sizes, 2 element\n"
    "                chains, 3 data-to-header links, 4 element layouts, 5 real\n"
    "                values, 6 known kinds of damage\n"
    "  --errlev N    the report's error level: 0 (default), or 1 for the repair\n"
    "                options that grade their findings to report them when\n"
    "                they only check\n"
    "  --repair      test, run every repair and the rebuild, test again; both\n"
    "                reports are printed. A rebuild that leaves the model worse\n"
    "                off (the test stops at an earlier level, or at the same\n"
    "                level with more findings) is taken back (\"REBUILD UNDONE\"),\n"
    "                and so are the repairs when they still do (\"REPAIR UNDONE\");\n"
    "                a repair option whose result the import would refuse to\n"
    "                load is taken back at once (\"REPAIR NOT KEPT -- THE LOAD\n"
    "                WOULD REFUSE THE MODEL\"), and so is such a rebuild\n"
    "  --out NEW.VGD with --repair: save the repaired model as a new file (a\n"
    "                name of 1 to 20 characters before .VGD that does not exist,\n"
    "                in a folder that takes new files; checked before the test)\n"
    "  --            ends the switches: DRAWING after it may begin with '-'\n"
    "\n"
    "Settings: VG_HOME, VG_CODEPAGE and VG_DRIVE_<L> as for vghost.\n"
    "A drawing whose areas the import refuses is tested as the file holds it;\n"
    "standard error says so and why. An overlay parent's own drawing is tested,\n"
    "not its members; they are imported first, and a member the import finds\n"
    "damaged or cannot load is named as vghost names it. With --out the\n"
    "new file is read back by the import's reader, tested (\"TEST OF SAVED\n"
    "FILE\", the last report) and named on standard error (\"saved NEW.VGD: 3\n"
    "repairs and removed 1 element (1 line), 1 finding left\"), with what the\n"
    "save itself changed; it is imported as the import does it, and so is the\n"
    "drawing: a new file the import still finds damaged, or refuses, is kept\n"
    "and said so, and so is one that lost what the import read of the drawing\n"
    "or that its own test finds worse off than the drawing.\n"
    "\n"
    "Exit status: 0 \"TEST COMPLETE -- MODEL OK\" (after --repair: the second\n"
    "test; after a save: the saved file's, and the import takes it as sound);\n"
    "1 the report lists findings (after a save: the saved file's test); 2 bad\n"
    "command line, a drawing that cannot be loaded, a repaired model that\n"
    "cannot be saved, or a fault of the machine (memory, open files, disk\n"
    "space), said first as such, with what to do: no verdict on the drawing\n"
    "or the copy is given then, and a copy being checked is not kept; 3\n"
    "nothing saved: the import's reader would refuse the repaired model\n"
    "(standard error says so, or that the model as loaded already failed its\n"
    "check and the repair did not mend it,\n"
    "the drawing untouched); 4 saved, but the import still finds the new file\n"
    "damaged or refuses it, as it does the drawing (standard error says why);\n"
    "5 saved, but the new file lost what the drawing had: fewer of its views or\n"
    "records, a view that draws what another view of the drawing draws, damaged\n"
    "where the drawing was sound, or its own test worse off (standard error says\n"
    "what). Records only the new file draws are said, and make it no worse.\n"
    "After 0 or 1 with a new file that is not the drawing's model, the last line\n"
    "says what it lacks (what the repair removed; of a drawing the import\n"
    "refuses, what the damage took, which only an earlier copy gives back) and\n"
    "what to do. After 3, 4 or 5 the last line says what is left to do: the\n"
    "drawing is kept as it was; what the import hands over of it (or of the copy,\n"
    "where that gives no less) is in vghost's dump and SVG; the rest only an\n"
    "earlier copy of the drawing, made before the damage, gives back. A repair\n"
    "seldom gives back the whole drawing, and often saves nothing. Ctrl-C before\n"
    "the new file is compared with the drawing removes it.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A line on standard error. Names and words from the drawing or the kernel
// go through the filter vghost prints them with: no control byte, and on a
// terminal no escape (C1 or invalid UTF-8), passes.
void say(const std::string& line) { vghost::put_line(stderr, "vgmdltst: " + line); }

// A bad command line: names the word that was wrong, then the usage.
int bad(const std::string& what) {
  say(what);
  return usage();
}

// The host name `path` (UTF-8; `given` as the user gave it) in the drawing
// code page, as the kernel and the store take names: false, with the words
// the import says in *why, when the code page cannot hold it, the import
// would open another file for it (a backslash in it, a folder separator to
// the import), or its folder or name is longer than the drawing store holds
// (what to do said for the name of `of`: a drawing, or the new file).
bool code_page_name(const std::string& path, const std::string& given, std::string* acp, std::string* why,
                    vgw::NameOf of = vgw::NameOf::existing_file) {
  std::string opened;
  *why = vgw::name_refusal(path, given, &opened, of);
  return why->empty() && vgw::acp_from_utf8(path, acp);
}

// The fault an entry of the kernel recorded since it was last asked
// ("out of memory in vgk_qdimport_load_own"); "" when none. (Memory that
// ran out the kernel noted as the machine's fault when it recorded it: it
// is said as the machine's cause, with what to do.)
std::string kernel_fault() {
  char words[200] = "";
  if (vgk_take_fault(words, sizeof words) != 1) return "";
  return words;
}

// A step whose failure is judged begins: the machine's faults noted
// before it, the kernel's record of work files not written and a fault an
// entry of the kernel recorded belong to another step.
void begin_step() {
  vgw_clear_machine_fault();
  SYS_workfile_forget();
  (void)kernel_fault();
}

// Whether the import's work files could not be written: then *cause says
// so, with their folder and why (where the process or the system may open
// no more files, without the folder, which is no part of it), after the
// load's own words where they said a work file (a raster image's).
bool work_files_failure(vghost::Cause* cause) {
  char folder[4096];
  int32_t error = 0;
  if (QDIMPORT_GetWorkFileFailure(folder, sizeof folder, &error) != 1) return false;
  const bool no_descriptors = error == EMFILE || error == ENFILE;
  const std::string words = std::string("work files could not be written") +
                            (no_descriptors ? "" : " in " + std::string(folder)) + ": " +
                            vghost::work_files_cause(folder, error);
  if (cause->exit == vghost::kExitWorkFiles)
    cause->words += "; the " + words;
  else
    *cause = {vghost::kExitWorkFiles, "the import's " + words};
  return true;
}

// The machine's cause of the step that failed (since begin_step()), asked
// before any verdict on a drawing: a fault of the machine noted (memory,
// open files, disk space, ...), or the import's work files not written
// (after the step's own words, `said`, where they said a work file);
// `machine` set, the words with what to do. Exit kExitOk, no words, when
// there is none: then what the step read is what failed.
vghost::Cause machine_failure(const vghost::Cause& said = {}) {
  vghost::Cause cause = vghost::machine_cause();
  if (cause.machine) return cause;
  if (said.exit == vghost::kExitWorkFiles) cause = said;
  if (!work_files_failure(&cause)) return {vghost::kExitOk, ""};
  cause.machine = true;
  return cause;
}

// The words of a host call of vgmdltst's own, `what`, that failed with
// `error`: the machine's cause with what to do where it is one (noted for
// the step), else the error's text.
std::string call_words(int error, const std::string& what) {
  if (vgw_note_errno_fault(error, what.c_str()) != VGW_MACHINE_NONE) return vghost::machine_cause().words;
  return std::strerror(error);
}

// The words of a write into `folder` (`what`, the step) that failed with
// `error`: no room there (its disk full, the user's quota used up, the file
// size limit), with `elsewhere` saying where else to write, or another
// fault of the machine, with what to do; else the error's text.
std::string write_words(int error, const std::string& folder, const std::string& elsewhere, const std::string& what) {
  const std::string room = vghost::no_room_words("the folder " + folder, error, elsewhere);
  return room.empty() ? call_words(error, what) : room;
}

// Where the process has a file size limit (ulimit -f), which a save that
// failed may have met (the store says such a write as a failed one, or as
// a full disk), the words that say it and what to do; "" without one.
std::string file_size_limit_words() {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
  return "; the process may make no file larger than " + std::to_string(uint64_t(limit.rlim_cur)) +
         " bytes (its file size limit, ulimit -f): where the new file may be larger, raise that limit (ulimit -f "
         "unlimited), and run again";
}

// write_words for the folder of the new file `path`.
std::string save_words(int error, const std::string& path, const std::string& what) {
  const size_t slash = path.find_last_of('/');
  return write_words(error, slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash),
                     "name the new file (--out) in a folder on another disk", what);
}

// A name relative to the working folder made absolute.
std::string absolute(const char* name) {
  std::string path = name;
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  return path;
}

// The folder and the file name of a path.
std::pair<std::string, std::string> split(const std::string& path) {
  const size_t cut = path.find_last_of('/') + 1;
  return {path.substr(0, cut), path.substr(cut)};
}

// The folder the new file goes to, reached once by descriptor as vghost
// reaches an output's folder (a link in the name followed only by the
// outputs' link rule), and the new file's name in it: everything of the
// save happens there, whatever a part of the name leads to later.
struct OutFolder {
  OutFolder() = default;
  ~OutFolder() {
    if (fd >= 0) close(fd);
  }
  OutFolder(const OutFolder&) = delete;
  OutFolder& operator=(const OutFolder&) = delete;
  int fd = -1;
  std::string base;
};

// A refusal of the output rules (output.h), said for a file saved: its
// closing "nothing was written" as vgmdltst's other lines end, "nothing
// saved".
std::string saved_words(std::string refusal) {
  constexpr std::string_view kWritten = "nothing was written";
  const size_t at = refusal.size() - std::min(refusal.size(), kWritten.size());
  if (std::string_view(refusal).substr(at) == kWritten) refusal.replace(at, kWritten.size(), "nothing saved");
  return refusal;
}

// The new file's name `path`, `base` in the folder `dir`, found taken
// (before the test, or by another process before the copy went to it),
// with what to do: a folder is said as such.
std::string taken_words(const std::string& path, const OutFolder& dir) {
  struct stat st {};
  if (dir.fd >= 0 && fstatat(dir.fd, dir.base.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
    return path + ": " + vghost::no_file_words(path, EISDIR) + "; nothing saved";
  return path + ": exists; nothing saved: a repair is saved only as a new file; run again with --out naming one that "
                "does not exist";
}

// What can be known of the new file `path` before the drawing is loaded:
// its folder is reached (into *folder), nothing has its name there and the
// folder takes new files. False, with a message, otherwise.
bool out_free(const std::string& path, OutFolder* folder) {
  bool taken = false;
  std::string refusal;
  if (!vghost::reach_output_folder(path, &folder->fd, &folder->base, &taken, &refusal)) {
    say(path + ": " +
        (refusal.empty() ? vghost::no_file_words(path, errno) + "; nothing saved" : saved_words(refusal)));
    return false;
  }
  if (taken) {
    say(taken_words(path, *folder));
    return false;
  }
  if (access(("/proc/self/fd/" + std::to_string(folder->fd) + "/").c_str(), W_OK | X_OK) != 0) {
    say(path + ": " + vghost::no_file_words(path, errno) + "; nothing saved");
    return false;
  }
  return true;
}

// The most bytes of the code page a drawing's name has: the drawing header
// record the save writes holds it in the first 20 bytes of its name field.
constexpr size_t kDrawingNameMost = 20;

// The new file's name `path` (UTF-8) has a stem of `stem` bytes of the code
// page before its extension `ext` (ASCII): false, said, when it is longer
// than the drawing's header record holds of a name.
bool out_stem_fits(const std::string& path, size_t stem, const std::string& ext) {
  if (stem <= kDrawingNameMost) return true;
  const std::string name = split(path).second;
  const std::string shown = name.substr(0, name.size() - ext.size());
  say(path + ": the new file's name \"" + shown + "\" is " + vgw::code_page_length(shown, stem) + " before " +
      (ext.empty() ? std::string("its extension") : ext) + ", more than the " + std::to_string(kDrawingNameMost) +
      " bytes the drawing's header record holds of its name; give it a shorter name; nothing saved");
  return false;
}

// The new file's stem checked before anything else of its name: its limit
// is stricter than the drawing store's, so a name too long for both is
// said by the rule for a name still to be chosen. Its extension here is
// what follows its last '.' (checked once the drawing extension is known).
bool out_stem_fits_before_load(const std::string& path) {
  const std::string name = split(path).second;
  const size_t dot = name.find_last_of('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string acp;
  return !vgw::acp_from_utf8(name.substr(0, name.size() - ext.size()), &acp) || out_stem_fits(path, acp.size(), ext);
}

// The name's form, once the drawing extension is known (after the load):
// the store names the file by its stem and the extension, and a stem longer
// than the record's 20 bytes of the code page would be cut in the drawing
// record, one that ends in a blank cut there. `acp` is `path` in the code
// page.
bool out_name_fits(const std::string& path, const std::string& acp) {
  const std::string base = split(acp).second;
  const std::string ext = C_drm_cfgext_os();
  const bool ends_in_ext = !ext.empty() && base.size() > ext.size();
  const std::string base_ext = ends_in_ext ? base.substr(base.size() - ext.size()) : "";
  if (ends_in_ext && base_ext != ext && strcasecmp(base_ext.c_str(), ext.c_str()) == 0) {
    // Only the letter case is wrong: the store would write the file as ext.
    const std::string name = split(path).second;
    say(path + ": the new file's name ends in " + base_ext + ", and the drawing store writes a drawing as " + ext +
        " in these letters; name it " + vghost::shell_word(name.substr(0, name.size() - ext.size()) + ext) +
        "; nothing saved");
    return false;
  }
  if (!ends_in_ext || base_ext != ext) {
    say(path + ": the new file needs a name of 1 to " + std::to_string(kDrawingNameMost) +
        " characters (one of two bytes in code page " + std::to_string(GetACP()) + " counts as two) and " + ext +
        "; nothing saved");
    return false;
  }
  if (!out_stem_fits(path, base.size() - ext.size(), ext)) return false;
  // The store drops blanks at the end of a name: it would write the file
  // under another name, which the save would not find.
  if (base[base.size() - ext.size() - 1] == ' ') {
    say(path + ": the new file's name ends in a blank before its extension, and the drawing store drops blanks at "
               "the end of a name; name it without the blank; nothing saved");
    return false;
  }
  return true;
}

// The raster copy's folder (a whole copy of the drawing in it) while it
// exists, for the handlers of the signals that end the process: they
// remove it, say so as vghost does, then end the process by the signal as
// it would have ended.
std::atomic<const vgmdltst::PrivateFolder*> g_copy_folder{nullptr};

// The saved copy from its save until its comparison with the drawing is
// said, for the same handlers: the copy stays in its private folder until
// then, and is moved to its name last, so a copy nobody was told of is
// removed there (never a file under its name, which others may change),
// and the words say so, or that it could not be. The words are made ready
// beforehand.
struct Uncompared;
std::atomic<const Uncompared*> g_uncompared{nullptr};
struct Uncompared {
  // The saved copy `out` of the drawing `file`, as the user named them.
  Uncompared(const std::string& out, const std::string& file)
      : removed(line("interrupted: " + out + " was saved but not yet compared with " + file + ", so it is removed")),
        left(line("interrupted: the copy saved as " + out + " was not compared with " + file +
                  ", and could not be removed: do not use it; run the repair again under another name")) {}
  // Gone (its folder removed with it, as when memory ran out on the way):
  // the handlers no longer know it.
  ~Uncompared() {
    vghost::SignalsBlocked held;
    const Uncompared* self = this;
    (void)g_uncompared.compare_exchange_strong(self, nullptr);
  }
  Uncompared(const Uncompared&) = delete;
  Uncompared& operator=(const Uncompared&) = delete;
  static std::string line(const std::string& words) {
    return vghost::printable("vgmdltst: " + words, vghost::is_terminal(stderr)) + "\n";
  }
  std::unique_ptr<vgmdltst::PrivateFolder> folder;  // the private folder that holds it
  const std::string removed, left;
};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes the raster copy and a saved copy not yet compared, and says what
// became of the latter (allocating nothing, as a signal handler may):
// whether there was one.
bool remove_copies_now() {
  if (const vgmdltst::PrivateFolder* folder = g_copy_folder.load()) folder->remove_now();
  const Uncompared* copy = g_uncompared.load();
  if (copy == nullptr) return false;
  const std::string& said = copy->folder->remove_now() ? copy->removed : copy->left;
  (void)!write(STDERR_FILENO, said.data(), said.size());
  return true;
}

extern "C" void remove_copy_and_end(int sig) {
  // The first signal ends the process: another of these arriving during
  // the clean-up is dropped (ignored, a pending one discarded), so the
  // words are said once and the process ends by the first.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int other : kEndingSignals)
    if (other != sig) (void)sigaction(other, &ignore, nullptr);
  static const char kSaid[] = "vgmdltst: interrupted\n";
  if (!remove_copies_now()) (void)!write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
}

// Ctrl-C and a kill (SIGINT, SIGTERM, SIGHUP, SIGQUIT) remove the raster
// copy, and a saved copy not yet compared; a signal the process was
// started to ignore stays ignored. A file larger than the file size limit
// (ulimit -f) would end the process by SIGXFSZ, its copies left: ignored,
// the write fails (EFBIG), said with what to do.
void remove_copy_on_signals() {
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : kEndingSignals) {
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = remove_copy_and_end;
    sigfillset(&sa.sa_mask);
    (void)sigaction(sig, &sa, nullptr);
  }
}

// The saved copy's comparison is said, or the copy is removed: the
// handlers leave it.
void forget_saved_copy() {
  vghost::SignalsBlocked held;
  g_uncompared.store(nullptr);
}

// Saves model m as the new drafting file `path` (`acp` in the code page)
// into a private folder made in `dir`, the folder reached for it: false
// (with a message) when the save fails. The file saved stays there
// (copy->folder), known to the signal handlers from the moment it is
// there, until forget_saved_copy(); move_out() puts it under its name.
bool save_new(int32_t m, const std::string& path, const std::string& acp, const OutFolder& dir, Uncompared* copy) {
  const std::string& base = dir.base;
  const std::string ext = C_drm_cfgext_os();
  const std::string stem = base.substr(0, base.size() - ext.size());
  const std::string acp_base = split(acp).second, acp_stem = acp_base.substr(0, acp_base.size() - ext.size());
  begin_step();
  copy->folder = std::make_unique<vgmdltst::PrivateFolder>(dir.fd, vgmdltst::save_folder(base, stem));
  const vgmdltst::PrivateFolder& into = *copy->folder;
  for (const std::string& name : into.left()) say(vgmdltst::left_words(split(path).first + name));
  if (!into.ok()) {
    const int e = into.error_number();
    say(path + ": the model cannot be saved: " +
        (vgw_errno_machine_cause(e) != VGW_MACHINE_NONE || e == EFBIG ? save_words(e, path, "make a folder beside it")
                                                                      : into.error()));
    return false;
  }
  const std::string folder = into.folder();
  // The save's write session: the model, then its raster record (a raster
  // the load kept as it was goes back into the new file).
  (void)KZ_QDDModel_Save_dwgbgn(m, 0);
  int32_t saved = KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, 0, m, "VGLOCAL", "", "", folder.c_str(), acp_stem.c_str());
  bool raster_failed = false;
  if (saved == 1 &&
      KZ_QDDModel_Save_apldata(DWIO_FSYS_CLIENT, m, 0, 0, "VGLOCAL", "", "", folder.c_str(), acp_stem.c_str()) != 1) {
    dwgfile_discard_session(DWIO_FSYS_CLIENT);
    saved = 0;
    raster_failed = true;
  }
  // A failed end of the session fails a save that went well; a save that
  // failed keeps its own code (120: the disk is full).
  if (C_dwg_v4dwgend(0) != 0 && saved == 1) saved = 0;
  if (saved == 1) {
    vghost::SignalsBlocked held;
    g_uncompared.store(copy);
  }
  if (saved != 1) {
    const vghost::Cause machine = machine_failure();
    // (Memory that ran out in the store's write may come back as a full
    // disk: memory noted is the cause.)
    const bool memory = vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
    if (saved == 120 && !memory)
      say(path + ": the model cannot be saved: " + save_words(ENOSPC, path, "save the model") +
          file_size_limit_words());
    else if (machine.machine)
      say(path + ": the model cannot be saved: " + machine.words);
    else if (raster_failed)
      say(path + ": the model cannot be saved: its raster image cannot be written into it" + file_size_limit_words());
    else
      say(path + ": the model cannot be saved" + file_size_limit_words());
    return false;
  }
  return true;
}

// The areas, counters and recorded sizes of the current model, so that a
// repair can be taken back.
struct Image {
  std::vector<int32_t> headers, data;
  int32_t munint = 0, mfree = 0, mdatao = 0, dwg = 0, dmn = 0, apl = 0;
};

// The header area's words of the current model.
std::vector<int32_t> header_words() {
  std::vector<int32_t> words;
  for (int32_t w = 1; w < MODEL.munint; ++w) words.push_back(vgk_h4(w));
  return words;
}

Image keep() {
  Image im;
  im.munint = MODEL.munint, im.mfree = MODEL.mfree, im.mdatao = MODEL.mdatao;
  im.headers = header_words();
  for (int32_t w = 1; w < im.mdatao; ++w) im.data.push_back(vgk_d4(w));
  C_mltmi_dwsiz(0, MD.amno, &im.dwg, &im.dmn, &im.apl);
  return im;
}

void put_back(Image im) {
  // Words the repair added past the kept counters are cleared.
  for (int32_t w = 1; w < std::max(MODEL.munint, im.munint); ++w)
    (void)vgk_h4_put(w, size_t(w - 1) < im.headers.size() ? im.headers[size_t(w - 1)] : 0);
  for (int32_t w = 1; w < std::max(MODEL.mdatao, im.mdatao); ++w)
    (void)vgk_d4_put(w, size_t(w - 1) < im.data.size() ? im.data[size_t(w - 1)] : 0);
  MODEL.munint = im.munint, MODEL.mfree = im.mfree, MODEL.mdatao = im.mdatao;
  C_mltmi_dwsiz(1, MD.amno, &im.dwg, &im.dmn, &im.apl);
}

// The test at `level` (0 every level) on the current model: the number of
// its findings. Its report goes where the report goes.
int32_t findings_at(int32_t level) {
  int32_t zero = 0, found = 0;
  C_com_errnum(1, &zero);
  VGDUMP.cmd.address = level;
  C_dump_tcommand();
  C_com_errnum(2, &found);
  return found;
}

// Where the tests' reports that are written nowhere go: opened once, as
// the run starts (open_report_sink), so that a test run on the side never
// fails for want of a file or of memory, which would read as a model the
// test cannot get far with.
FILE* g_report_sink = nullptr;

// Opens the sink of the reports written nowhere: 0, or the errno.
int open_report_sink() {
  g_report_sink = std::fopen("/dev/null", "w");
  return g_report_sink ? 0 : errno ? errno : ENOMEM;
}

// Runs `tests` with their report written nowhere.
template <class Tests>
void unwritten(Tests tests) {
  C_com_filehdl(1, &g_report_sink);
  tests();
  FILE* out = stdout;
  C_com_filehdl(1, &out);
}

// How far the whole test gets on the current model, written nowhere: the
// first level that finds something and its number of findings ({7, 0} when
// the model is sound).
std::pair<int32_t, int32_t> standing() {
  std::pair<int32_t, int32_t> at{0, 0};
  unwritten([&] {
    at = {7, 0};
    for (int32_t level = 1; level <= 6; ++level)
      if (const int32_t found = findings_at(level); found > 0) {
        at = {level, found};
        break;
      }
  });
  return at;
}

bool worse(std::pair<int32_t, int32_t> now, std::pair<int32_t, int32_t> was) {
  return now.first < was.first || (now.first == was.first && now.second > was.second);
}

// The same model in both images: counters, data and headers, but for the
// headers' `work` words, which the test's level 2 uses as visit marks.
bool same(const Image& a, const Image& b) {
  if (a.data != b.data || a.munint != b.munint || a.mfree != b.mfree || a.mdatao != b.mdatao ||
      a.headers.size() != b.headers.size())
    return false;
  for (size_t w = 0; w < a.headers.size(); ++w)
    if (w % 12 != 3 && a.headers[w] != b.headers[w]) return false;
  return true;
}

// The elements a repair removed, in words: "15 elements (14 texts, 1
// dimension)"; "" for none.
std::string removed_words(const VgkRemoved& removed) {
  if (removed.total <= 0) return "";
  char kinds[512] = "";
  (void)vgk_repair_removed_words(&removed, kinds, sizeof kinds);
  return std::to_string(removed.total) + (removed.total == 1 ? " element (" : " elements (") + kinds + ")";
}

// What a repair did, in the words of the save line: "2 repairs", "removed
// 15 elements (14 texts, 1 dimension)", or both joined.
std::string repair_words(int32_t repairs, const VgkRemoved& removed) {
  std::string out;
  if (repairs > 0) out = std::to_string(repairs) + (repairs == 1 ? " repair" : " repairs");
  if (removed.total > 0) out += (out.empty() ? "" : " and ") + std::string("removed ") + removed_words(removed);
  return out;
}

// `v` sorted, each value once.
std::vector<int32_t> distinct(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Elements in words: "element 181 (type 999)", "3 elements (121, 133 and
// 145; types 999 and 1999)".
std::string elements_words(const std::vector<int32_t>& hps, const std::vector<int32_t>& of_types) {
  const std::vector<int32_t> types = distinct(of_types);
  auto listed = [](const std::vector<int32_t>& v, size_t most) {
    std::string out;
    const size_t shown = std::min(v.size(), most);
    for (size_t k = 0; k < shown; ++k)
      out += (k == 0 ? "" : k + 1 == v.size() ? " and " : ", ") + std::to_string(v[k]);
    if (shown < v.size()) out += " and " + std::to_string(v.size() - shown) + " more";
    return out;
  };
  if (hps.size() == 1) return "element " + listed(hps, 1) + " (type " + listed(types, 1) + ")";
  return std::to_string(hps.size()) + " elements (" + listed(hps, 6) + (types.size() == 1 ? "; type " : "; types ") +
         listed(types, 7) + ")";
}

// What the save dropped, in the words of the save line: the elements of the
// types that live only in memory, which a save erases, and any element
// their erase freed with them ("dropped element 181 (type 999), ..."); ""
// for none. `before` holds the header area's words as they were before.
std::string dropped_words(const std::vector<int32_t>& before) {
  std::vector<int32_t> hps, types, with_hps, with_types;
  for (size_t hp = 1; hp + HW_DATA1 <= before.size(); hp += HW_WORDS) {
    if (before[hp - 1 + HW_DATA1] == 0 || vgk_h4(int64_t(hp) + HW_DATA1) != 0) continue;
    const int32_t type = int32_t(uint32_t(before[hp - 1]) >> 16);
    const bool temporary = vgk_utdim_temporary_type(type) == 1;
    (temporary ? hps : with_hps).push_back(int32_t(hp));
    (temporary ? types : with_types).push_back(type);
  }
  if (hps.empty()) return "";  // (nothing else goes unless such an element does)
  std::string out = "dropped " + elements_words(hps, types) + ", " +
                    (distinct(types).size() == 1 ? "a type of element that lives" : "types of element that live") +
                    " only in memory and that no save keeps";
  if (!with_hps.empty())
    out += ", and with " + std::string(hps.size() == 1 ? "it " : "them ") + elements_words(with_hps, with_types);
  return out;
}

// Loads the drafting file `path` with the reader's as-read mode and makes
// it the current and active model: its number, 0 when even so it cannot be
// read (the reader's status in *status).
int32_t load_as_read(const std::string& path, int32_t* status) {
  dwgfile_load_as_read(1);
  int32_t m = 0;
  *status = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m);
  dwgfile_load_as_read(0);
  if (*status != DWIO_OK || m == 0) return 0;
  C_mltmi_micrnt(m);
  C_mltmi_miactv(m);
  return m;
}

// Loads the drafting file `path` (code page) by itself as the import loads
// it (without the overlay members an overlay parent lists) into model slot
// 1, after closing the model there (the member the open loaded in its
// place): true when loaded, else *cause says why.
bool load_own_drawing(const std::string& path, vghost::Cause* cause) {
  begin_step();
  if (vgk_qdimport_load_own(path.c_str()) == 1) return true;
  const std::string fault = kernel_fault();
  int32_t rcode = 0, status = 0;
  (void)QDIMPORT_GetLoadFailure(&rcode, &status);
  const vghost::Cause load = vghost::with_store_hint(vghost::load_cause(rcode, status), rcode);
  if (*cause = machine_failure(load); cause->machine) return false;
  *cause = fault.empty() ? load : vghost::Cause{vghost::kExitFailed, fault};
  return false;
}

// The kind of folder the raster copy is made in: the copy's name is the
// drawing extension's (known once the kernel has started).
vgmdltst::FolderKind raster_copy_folder() { return vgmdltst::copy_folder("RASTER", C_drm_cfgext_os()); }

// Names the raster copies' folders of this user's in $TMPDIR (or /tmp)
// that no living run holds (left as they are). Only once the kernel has
// started, when the copy's name is known.
void name_left_copies() {
  if (C_drm_cfgext_os()[0] == '\0') return;
  for (const std::string& name : vgmdltst::left_folders(vgmdltst::temp_dir(), raster_copy_folder()))
    say(vgmdltst::left_words(vgmdltst::temp_dir() + "/" + name));
}

// The raster copy's folder, known to the signal handlers for its life.
class CopyFolder {
 public:
  CopyFolder() {
    vghost::SignalsBlocked held;
    folder_ = std::make_unique<vgmdltst::PrivateFolder>(vgmdltst::temp_dir(), raster_copy_folder());
    if (folder_->ok()) g_copy_folder.store(folder_.get());
  }
  ~CopyFolder() {
    vghost::SignalsBlocked held;
    g_copy_folder.store(nullptr);
    folder_.reset();
  }
  CopyFolder(const CopyFolder&) = delete;
  CopyFolder& operator=(const CopyFolder&) = delete;
  const vgmdltst::PrivateFolder& operator*() const { return *folder_; }
  const vgmdltst::PrivateFolder* operator->() const { return folder_.get(); }

 private:
  std::unique_ptr<vgmdltst::PrivateFolder> folder_;
};

// Why the work file of a raster image could not be made, with its folder
// when it is known.
std::string raster_work_file_words() {
  char folder[4096];
  int32_t error = 0;
  std::string words = "the work file of its raster image could not be made or written";
  if (SYS_workfile_failure(folder, sizeof folder, &error) == 1)
    words += " in " + std::string(folder) + ": " + vghost::work_files_cause(folder, error);
  return words;
}

// A file held open by its descriptor, closed with the object.
struct HeldFile {
  HeldFile() = default;
  ~HeldFile() {
    if (fd >= 0) close(fd);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // The name the kernel reads it by: its descriptor's, whatever its own
  // name holds by then.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
  int fd = -1;
};

// Opens the plain file `path` into *held, without waiting (a pipe put
// under its name would wait for a writer): false when it is not one or
// cannot be opened (a fault of the machine then noted).
bool hold_plain_file(const std::string& path, HeldFile* held) {
  held->fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (held->fd < 0) {
    (void)vgw_note_errno_fault(errno, ("open " + path).c_str());
    return false;
  }
  struct stat st {};
  if (fstat(held->fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
  close(held->fd);
  held->fd = -1;
  return false;
}

// Writes `n` bytes at `p` to `fd`: 0, or the error number.
int write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : ENOSPC;
    p += w;
    n -= size_t(w);
  }
  return 0;
}

// Copies the drafting file open on `in` (`size` bytes) to `out` with the
// preamble's total its length, the byte-order mark kept: 0, or the error
// number (EIO: the file was cut short meanwhile).
int copy_with_total(int in, int out, off_t size) {
  uint8_t mark = 0;
  if (pread(in, &mark, 1, 0) != 1) return EIO;
  const uint32_t total = uint32_t(size) | (uint32_t(mark & 0x80) << 24);
  const char head[4] = {char(total >> 24), char(total >> 16), char(total >> 8), char(total)};
  int error = write_all(out, head, sizeof head);
  char piece[65536];
  for (off_t at = 4; error == 0 && at < size;) {
    const ssize_t n = pread(in, piece, sizeof piece, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    error = write_all(out, piece, size_t(n));
    at += n;
  }
  return error;
}

// Reads the raster image of model m, read as the drawing `file` holds it,
// from the very file the as-read load judged, open on `in` (a file put
// under its name since is never read), as the import's load does (into a
// picture, or kept with a work file the save writes back): "" when read,
// or when the model has none (*read tells whether it has one); else why
// not, in words that follow "the model cannot be saved: ". The store finds
// a drawing's records by the total its preamble gives, which such a file
// may have wrong (the as-read mode reads its areas all the same): the
// raster record is read, as the file holds it, from a copy whose total is
// the file's length, in a private folder of its own in $TMPDIR that goes
// with it (also when a signal ends the process; one a killed run left is
// named by a later run). What fails there is said as its folder's and the
// machine's, never as the drawing's.
std::string read_raster(int32_t m, int in, const std::string& file, bool* read) {
  const int32_t current = MD.cmno;
  C_mltmi_micrnt(m);
  ELMPTR raster{};
  *read = C_raster_gtptr(&raster) == 0;
  C_mltmi_micrnt(current);
  if (!*read) return "";
  const std::string unread = "its raster image cannot be read from " + file;
  struct stat st {};
  if (fstat(in, &st) != 0 || st.st_size < 4 || st.st_size > 0x7FFFFFFF) return unread;
  begin_step();
  const std::string tmp = vgmdltst::temp_dir();
  const std::string copy = "its raster image is read from a copy of " + file + " in a private folder of " + tmp;
  const CopyFolder dir;
  if (!dir->ok()) {
    const int e = dir->error_number();
    if (e == 0) return copy + ", which cannot be made there: " + dir->error();
    return copy + ", which cannot be made there: " + call_words(e, "make a folder in " + tmp) +
           (vgw_errno_machine_cause(e) != VGW_MACHINE_NONE ? "" : "; set TMPDIR to a folder that takes new files");
  }
  const std::string stem = "RASTER";
  const int out = openat(dir->fd(), (stem + C_drm_cfgext_os()).c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Read back by the raster load, whatever the umask.
  int error = out < 0 ? errno : vgw_keep_owner_access(out) != 0 ? errno : copy_with_total(in, out, st.st_size);
  if (out >= 0 && close(out) != 0 && error == 0) error = errno;
  if (error == EIO) return unread;
  if (error != 0)
    return copy + ", which cannot be written there: " +
           write_words(error, tmp, "set TMPDIR to a folder on another disk", "write a copy in " + tmp);
  const int32_t status =
      C_raster_rstrread(DWIO_FSYS_CLIENT, m, "VGLOCAL", "", "", dir->folder().c_str(), stem.c_str());
  if (status == RSTR_OK) return "";
  if (status == RSTR_NO_WORKFILE || status == RSTR_WRITE) return raster_work_file_words();
  if (const vghost::Cause machine = machine_failure(); machine.machine) return machine.words;
  return unread;
}


// Whether `cause` is a verdict on a model's bytes: the reader found them
// damaged, or no drafting file.
bool verdict_on_bytes(const vghost::Cause& cause) {
  return !cause.machine && (cause.exit == vghost::kExitDamaged || cause.exit == vghost::kExitNotDrafting);
}

// Why a step of the reader failed with its status `status` (not DWIO_OK):
// the machine's cause first (memory that ran out in the reader noted as
// such), else the status in words (verdict_on_bytes only where the bytes
// read were the cause).
vghost::Cause reader_failure(int32_t status) {
  if (status == DWIO_NO_MEMORY) vgw_note_machine_fault(VGW_MACHINE_MEMORY, "in the reader");
  if (const vghost::Cause machine = machine_failure(); machine.machine) return machine;
  return vghost::load_cause(KZ_LOAD_FAILED, status);
}

// Notes the machine's fault that the kernel's latest file call of `what`
// failed on (SYS_file_error: memory, open files, disk space), if any.
void note_file_fault(const std::string& what) {
  switch (SYS_file_error()) {
    case SYS_FERR_NOMEM: (void)vgw_note_errno_fault(ENOMEM, what.c_str()); break;
    case SYS_FERR_NFILE: (void)vgw_note_errno_fault(EMFILE, what.c_str()); break;
    case SYS_FERR_NOSPACE: (void)vgw_note_errno_fault(ENOSPC, what.c_str()); break;
    default: break;
  }
}

// Reads the saved file `path` (code page) back with the import's reader, in
// the byte order it was written: exit kExitOk when the reader takes it,
// with the test at `level` run on it (its report under "TEST OF SAVED
// FILE"), its findings in *found and how far the whole test gets on it in
// *at (standing()). Else why not: the file's own bytes (exit kExitDamaged
// or kExitNotDrafting, a verdict on the model saved), or, asked first, the
// machine's cause (machine set) or a read that failed for no fault of the
// file (any other exit): no verdict. The current and active models are
// those of before.
vghost::Cause read_back(const std::string& path, int32_t level, int32_t* found, std::pair<int32_t, int32_t>* at) {
  const int32_t current = MD.cmno, active = MD.amno;
  int32_t m = 0;
  begin_step();
  const int32_t status = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m);
  const int32_t damage = dwgfile_last_damage(nullptr);
  // (The open of the file is the load's only file call that fails so.)
  if (status == DWIO_NOT_FOUND) note_file_fault("open the copy saved");
  if (status == DWIO_OK && m != 0) {
    // Its report ends the output: the last lines are the new file's.
    C_mltmi_micrnt(m);
    std::printf("TEST OF SAVED FILE\n");
    *found = findings_at(level);
    std::fflush(stdout);
    *at = standing();
  }
  if (m != 0) C_mltmi_miclos(m);
  if (active != 0) C_mltmi_miactv(active);
  if (current != 0) C_mltmi_micrnt(current);
  // A read (or its tests) that ran short of memory may have made another
  // model than the file holds: no verdict on what it found.
  if (const vghost::Cause machine = machine_failure(); status == DWIO_OK && machine.machine) return machine;
  if (status == DWIO_OK) return {vghost::kExitOk, ""};
  const vghost::Cause why = reader_failure(status);
  if (why.machine || status != DWIO_DAMAGED || damage == DWIO_SOUND) return why;
  return {vghost::kExitDamaged, dwgfile_damage_words(damage)};
}

// Why the latest QDIMPORT_OpenDraftFile of the file `path` (host name)
// failed, as vghost says it: the machine's cause first (machine_failure),
// what the file shows, a fault, the import mutex, an overlay member (with
// its file's own cause), else the load's status in words. `member`
// receives the member it failed on (code page).
// The words name the members' folder as the folder of `shown` (the name the
// user knows the file by), `path`'s when empty.
vghost::Cause open_failure(const std::string& path, std::string* member, const std::string& shown = "") {
  const std::string fault = kernel_fault();
  int32_t rcode = 0, status = 0, why = 0;
  const bool load_failed = QDIMPORT_GetLoadFailure(&rcode, &status) == 1;
  vghost::Cause load = {vghost::kExitFailed, ""};
  if (load_failed) {
    char damage[512] = "";
    (void)QDIMPORT_GetLoadDamage(damage, sizeof damage);
    load = vghost::with_store_hint(vghost::load_cause(rcode, status, damage), rcode);
  }
  if (const vghost::Cause machine = machine_failure(load); machine.machine) return machine;
  vghost::Cause cause = vghost::file_cause(path);
  if (cause.exit != vghost::kExitOk) return cause;
  if (!fault.empty()) return {vghost::kExitFailed, fault};
  char text[1025] = "";
  if (QDIMPORT_GetMutexFailure(text, sizeof text) == 1)
    return vghost::busy_cause(text);
  if (QDIMPORT_GetMemberFailure(text, sizeof text, &why) == 1) {
    *member = text;
    std::string folder = split(shown.empty() ? path : shown).first;
    if (folder.size() > 1) folder.pop_back();  // no '/' at its end
    return vghost::member_cause(vgw::utf8_from_acp(text), why, load, folder);
  }
  if (!load_failed) return {vghost::kExitFailed, "the import front end could not open it"};
  // A name that ends in a blank: the store finds no such drawing.
  return vghost::name_end_cause(path, load);
}

// What the import handed over of a file: whether it opened it, the views
// and records (segments and polylines) it handed over, each view known by
// the drawing of the walk and its view element, each record as a digest of
// its geometry (viewgains.h), and whether it refused the file, failed on it
// or called it damaged.
struct Handed {
  bool opened = false;
  bool damaged = false;
  std::string refused;  // why the import refused it, when that is no damage of the drawing ("" otherwise)
  vghost::Cause machine;  // the machine's cause of a fault met on the way (machine set): nothing above is judged
  int64_t views = 0, records = 0;
  vgmdltst::ViewRecords view_records;
};

// Adds `n` bytes at `p` to the digest `h` (FNV-1a).
void digest_add(uint64_t* h, const void* p, size_t n) {
  for (size_t k = 0; k < n; ++k) *h = (*h ^ static_cast<const unsigned char*>(p)[k]) * 1099511628211u;
}
template <class T>
void digest_add(uint64_t* h, const T& v) {
  digest_add(h, &v, sizeof v);
}

// The import's walk of the drawings of the file `acp` (code page) its
// open loaded (`index`, the overlay entry of the drawing the open loaded,
// 0 the file's own): the views of each drawing it hands over and their
// records, then the next drawing, as the import runs them, until there is
// none or its load fails. What it handed over in *handed (when given).
void walk_drawings(const std::string& acp, int32_t index, Handed* handed = nullptr) {
  Handed ignored;
  if (handed == nullptr) handed = &ignored;
  int32_t n = index == 0 ? 1 : index;
  uint64_t walked = 0;  // drawings walked before this one
  do {
    _qdimport_view view{};
    for (int32_t v = QDIMPORT_GetFirstView(&view); v == 1; v = QDIMPORT_GetNextView(&view)) {
      ++handed->views;
      vgmdltst::View& handed_view = handed->view_records.emplace_back();
      handed_view.id = walked << 32 | uint32_t(view.Id);
      std::vector<uint64_t>& records = handed_view.records;
      segmentinfo segment{};
      for (int32_t k = QDIMPORT_GetFirstSegment(&view, &segment); k == 1;
           k = QDIMPORT_GetNextSegment(&view, &segment)) {
        uint64_t h = 14695981039346656037u;
        for (double d : {segment.x1, segment.y1, segment.x2, segment.y2}) digest_add(&h, d);
        records.push_back(vgmdltst::record_key(h, false));
      }
      polylineinfo polyline{};
      for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &polyline); k == 1;
           k = QDIMPORT_GetNextPolyline(&view, &polyline)) {
        uint64_t h = 14695981039346656037u;
        digest_add(&h, polyline.numberpoints);
        if (polyline.points && polyline.numberpoints > 0)
          digest_add(&h, polyline.points, 2 * sizeof(double) * size_t(polyline.numberpoints));
        records.push_back(vgmdltst::record_key(h, true));
      }
      handed->records += int64_t(records.size());
    }
    ++walked;
  } while (QDIMPORT_GetNextDrawing(acp.c_str(), n, &n, nullptr) == 1);
}

// Every drawing the import of the file `acp` (code page) found damaged, in
// the order found, as vghost has them: names in UTF-8, an overlay member
// where the name is not the file's own, the views whose walk met damage.
std::vector<vghost::Damage> damaged_drawings(const std::string& acp) {
  std::vector<vghost::Damage> all;
  qdimport_damage found{};
  for (int32_t k = 0; QDIMPORT_GetDamagedDrawing(k, &found) == 1; ++k) {
    vghost::Damage d;
    d.name = vgw::utf8_from_acp(found.name);
    d.member = std::strcmp(found.name, split(acp).second.c_str()) != 0;
    d.check = found.check;
    d.check_words = found.words;
    d.elements = found.elements;
    d.walk_views = found.walk_views;
    d.unreached = found.unreached;
    d.model = found.model;
    d.model_words = found.model_words;
    int32_t views[QDIMPORT_DAMAGED_VIEWS_KEPT] = {};
    const int32_t named = QDIMPORT_GetDamagedViews(k, &d.part, views, QDIMPORT_DAMAGED_VIEWS_KEPT);
    d.views.assign(views, views + std::clamp(named, 0, int32_t(QDIMPORT_DAMAGED_VIEWS_KEPT)));
    d.drawn_short = found.drawn_short;
    d.drawn_twice = found.drawn_twice;
    all.push_back(d);
  }
  return all;
}

// What the import makes of the file `path` (`acp` in the code page): its
// open and the view walk of every drawing it hands over, as the import
// runs them, then the import's own record of the drawings it found
// damaged. "" when it imports the file as sound; else what it says ("the
// import calls it damaged: ..."). What it handed over in *handed. With
// `own`, the file's own drawing is then loaded again by itself as the
// import loads it (an overlay parent's open loads a member in its place):
// its model in *own, which stays empty when that load fails. The words
// name the folder of `shown` (when given) as the file's. A fault of the
// machine met on the way (handed->machine) makes it no verdict: what the
// import handed over, refused or called damaged is then not the file's.
std::string import_verdict(const std::string& path, const std::string& acp, Handed* handed, Image* own = nullptr,
                           const std::string& shown = "") {
  int32_t index = 0, count = 0;
  std::string said;
  *handed = Handed{};
  begin_step();
  if (QDIMPORT_OpenDraftFile(acp.c_str(), &index, &count, nullptr) != 1) {
    std::string member;
    const vghost::Cause cause = open_failure(path, &member, shown);
    said = "the import refuses it: " + cause.words;
    if (cause.exit != vghost::kExitDamaged) handed->refused = cause.words;
  } else {
    handed->opened = true;
    walk_drawings(acp, index, handed);
    const std::vector<vghost::Damage> damaged = damaged_drawings(acp);
    if (const std::string fault = kernel_fault(); !fault.empty()) {
      said = "the import fails on it: " + fault;
    } else if (!damaged.empty()) {
      std::string words = vghost::damage_words(damaged);
      const std::string plain = "a damaged drawing: ";
      if (words.compare(0, plain.size(), plain) == 0) words.erase(0, plain.size());
      said = "the import calls it damaged: " + words;
    }
    if (own != nullptr && vgk_qdimport_load_own(acp.c_str()) == 1) *own = keep();
    (void)kernel_fault();  // (memory that ran out in the load is noted)
  }
  handed->machine = machine_failure();
  QDIMPORT_CloseDraftFile(index);
  (void)kernel_fault();  // a fault of the close is no verdict on the file
  handed->damaged = !said.empty();
  return said;
}

// The overlay members of the copy in its private folder `into` as the
// import finds them once the copy is under its name in the folder `dir`
// (a descriptor: the folder the copy goes to). Each member the latest
// import of the copy looked for in `into` and did not find is looked up in
// `dir` by the import's own rule (vgw_open_folder_entry: without letter
// case, its links followed only while they stay in the folder, the object
// it opened judged) and put into `into` as the import takes it there: the
// object judged itself, whatever the name holds by then (linked, or copied
// as far as a load reads it where it cannot be linked); for one that is no
// plain file or cannot be read, an empty file, which the import cannot load either (its
// words of why come from the member itself, in `dir`); for a link that
// leads out of `dir`, a link that leads out of `into` (to the root
// folder). A member missing in `dir` stays missing. A member whose look-up,
// open or placement the machine failed (no descriptor, no memory, no room)
// ends the placement: its name and the error are kept.
struct Members {
  bool put = false;                  // a member was put into `into`
  std::vector<std::string> missing;  // the members missing in `dir` (code page)
  std::string failed;                // the member that could not be put there ("" none)
  int error = 0;                     // and why
};
Members put_members(vgmdltst::PrivateFolder* into, int dir) {
  Members members;
  const std::string folder = into->folder(), there = "/proc/self/fd/" + std::to_string(dir) + "/";
  std::vector<std::string> looked_for;  // host names
  char path[4096];
  uint64_t device = 0, inode = 0;
  for (int32_t k = 0; QDIMPORT_GetMemberFile(k, path, sizeof path, &device, &inode) == 1; ++k) {
    const std::string found = path;
    if (device == 0 && inode == 0 && found.compare(0, folder.size(), folder) == 0 &&
        found.find('/', folder.size()) == std::string::npos)
      looked_for.push_back(found.substr(folder.size()));
  }
  for (const std::string& name : looked_for) {
    std::string acp;
    if (!vgw::acp_from_utf8(name, &acp)) continue;
    char own[1025], host[4096];
    int found = -1;
    const DWORD e = vgw_open_folder_entry(there.c_str(), acp.c_str(), own, sizeof own, &found);
    const bool named = e == 0 && vgw_host_path((there + own).c_str(), host, sizeof host) == 0;
    // A look-up that failed for want of descriptors or memory is the
    // machine's: said, never taken for a member that is not there.
    int put = e == ERROR_TOO_MANY_OPEN_FILES ? EMFILE : vgw_is_out_of_memory(e) ? ENOMEM : 0;
    if (named) {
      // The object judged, opened for reading only when it is a plain file
      // (a pipe or a device is not). One that cannot be read is put empty;
      // one whose open the machine failed is not put at all.
      struct stat st {};
      const bool plain = fstat(found, &st) == 0 && S_ISREG(st.st_mode);
      const int fd = plain ? open(("/proc/self/fd/" + std::to_string(found)).c_str(),
                                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                           : -1;
      const int opened = fd < 0 ? errno : 0;
      put = plain && fd < 0 && vgw_errno_machine_cause(opened) != VGW_MACHINE_NONE
                ? opened
                : into->put_file(split(host).second, fd);
      if (fd >= 0) close(fd);
    } else if (e == ERROR_ACCESS_DENIED) {
      put = into->put_link(name, "/");
    } else if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
      members.missing.push_back(acp);
    }
    if (found >= 0) close(found);
    if (!named && e != ERROR_ACCESS_DENIED && put == 0) continue;
    if (put == 0) {
      members.put = true;
    } else if (put != EEXIST) {
      members.failed = name;
      members.error = put;
      break;
    }
  }
  return members;
}

// Of the members `missing` (code page) of a copy, those that lie beside
// the drawing `acp` (code page) it was made of, as the import finds them:
// "" when none does; else the words that say to save the copy there.
std::string members_beside(const std::vector<std::string>& missing, const std::string& acp, const std::string& file) {
  std::vector<std::string> beside;
  char own[1025];
  for (const std::string& name : missing)
    if (vgw_folder_entry(split(acp).first.c_str(), name.c_str(), own, sizeof own) == 0)
      beside.push_back(vgw::utf8_from_acp(own));
  if (beside.empty()) return "";
  std::string names;
  for (size_t k = 0; k < beside.size(); ++k)
    names += (k == 0 ? "" : k + 1 == beside.size() ? " and " : ", ") + beside[k];
  return names + (beside.size() == 1 ? " lies" : " lie") + " beside " + file +
         ": save the copy in that folder, beside its members";
}

// The overlay member `member` (code page) of the drawing `file` (`path`)
// that the import could not load for `cause`, with the reader's damage
// `damage` (QDIMPORT_GetLoadDamage): its cause, `how` ("the import refuses
// F"), and what to do with a damaged member vgmdltst can test, as vghost
// says it (on a line of its own: a member is tested, and repaired, as a
// file of its own). The drawing itself is tested.
void say_member_failure(const std::string& how, const vghost::Cause& cause, int32_t damage, const char* file,
                        const std::string& path, const std::string& member) {
  say(how + ": " + cause.words + "; the drawing itself is tested");
  if (cause.exit != vghost::kExitDamaged || !vghost::testable_refusal(damage)) return;
  const std::string name = vgw::utf8_from_acp(member);
  say(std::string(file) + ": " + vghost::test_advice(split(path).first + name, true, name));
}

// The overlay members of the drawing `file` (`path`, `acp` in the code page)
// whose open loaded overlay entry `index`: the import's walk of every member
// it hands over, then each member it found damaged named as vghost names
// it, and a later member it cannot load (the import stops there) as the
// open's member is named. The drawing itself is tested after. Where the
// walk met something to say, the machine's cause of it comes first: then
// nothing is said of the members, and it is returned (machine set).
vghost::Cause name_damaged_members(const char* file, const std::string& path, const std::string& acp,
                                   int32_t index) {
  walk_drawings(acp, index);
  const std::vector<vghost::Damage> damaged = damaged_drawings(acp);
  std::string member, fault;
  const bool stopped = QDIMPORT_GetMemberFailure(nullptr, 0, nullptr) == 1;
  const vghost::Cause stop = stopped ? open_failure(path, &member) : vghost::Cause{};
  if (!stopped) fault = kernel_fault();
  if (!damaged.empty() || stopped || !fault.empty())
    if (vghost::Cause machine = machine_failure(); machine.machine) return machine;
  for (const vghost::Damage& d : damaged) say(std::string(file) + ": " + vghost::damaged_drawing_advice(d, path));
  if (stopped)
    say_member_failure(std::string("the import of ") + file + " stops early", stop,
                       QDIMPORT_GetLoadDamage(nullptr, 0), file, path, member);
  else if (!fault.empty())
    say(std::string("the import of ") + file + " fails on its overlay members: " + fault +
        "; the drawing itself is tested");
  return {};
}

// How a saved copy ends the save line, by what the import makes of the
// copy (`verdict`, `copy`) and of the drawing `file` it was made of
// (`drawing`), its views matched by which view they are and its records by
// their geometry (viewgains.h): "" for a copy the import takes as sound
// with all it handed over of the drawing, each record in the same view;
// else the words, and the exit status in *rc: 4 for a copy the import
// still calls damaged (or refuses), as it did the drawing; 5 for a copy
// that lost what the import read of the drawing (fewer views or records; a
// view that draws records another view of the drawing draws; or damaged
// where the drawing was not), which is never called "still" damaged.
// Records only the copy draws make no copy worse: the damage may have hidden
// them from the drawing's import, or the repair made them. They are said
// as such, and *more tells of them.
std::string copy_verdict(const std::string& verdict, const Handed& copy, const Handed& drawing,
                         const std::string& file, int* rc, bool* more) {
  *more = false;
  const std::string but = verdict.empty() ? "" : "; " + verdict;
  std::string more_words;  // records only the copy draws, for a copy that is not worse
  if (drawing.opened) {
    const vgmdltst::ViewComparison weighed = vgmdltst::compare_views(copy.view_records, drawing.view_records);
    std::string less;
    if (weighed.records_kept < drawing.records)
      less = std::to_string(weighed.records_kept) + " of its " + std::to_string(drawing.records) + " records";
    if (weighed.views_kept < drawing.views)
      less += (less.empty() ? "" : " and ") + std::to_string(weighed.views_kept) + " of its " +
              std::to_string(drawing.views) + (drawing.views == 1 ? " view" : " views");
    // A view of the copy that draws records of another view of the drawing
    // is worse, whether or not the drawing was taken as sound.
    if (!less.empty() || !vgmdltst::moved_gains(weighed.gains).empty()) {
      *rc = 5;
      const std::string gained = vgmdltst::view_gains_words(weighed.gains);
      const std::string drawn = gained.empty() ? "" : "views of it draw what those of " + file + " do not: " + gained;
      if (less.empty()) return "but " + drawn + but;
      return "but the import hands over less of it than of " + file + ": " + less +
             (drawn.empty() ? "" : "; and " + drawn) + but;
    }
    if (const std::string gained = vgmdltst::view_gains_words(weighed.gains); !gained.empty()) {
      *more = true;
      more_words = "the import hands over more of it than of " + file + ": " + gained +
                   " (records the damage hid from the import of " + file +
                   ", or records the repair made: compare the two SVGs)";
    }
  }
  if (verdict.empty()) return more_words;
  if (!drawing.damaged) {
    *rc = 5;
    return "but " + verdict + ", where it takes " + file + " as sound";
  }
  *rc = 4;
  const std::string called = "the import calls it damaged: ";
  const std::string said = verdict.compare(0, called.size(), called) != 0
                               ? verdict
                               : "the import still calls it damaged: " + verdict.substr(called.size());
  return more_words.empty() ? said : more_words + "; " + said;
}

// How far the test gets (standing()), in words.
std::string standing_words(std::pair<int32_t, int32_t> at) {
  if (at.first == 7) return "passes every level";
  return "stops at level " + std::to_string(at.first) + " with " + std::to_string(at.second) +
         (at.second == 1 ? " finding" : " findings");
}

// The save line's ending once the saved file's own test is weighed too: a
// copy the test finds worse off than the drawing (`copy_at` against
// `drawing_at`) lost that, whatever its import: the words say so first, the
// import's words follow without "still", and the exit status is 5.
// `ending` and *rc are copy_verdict's.
std::string weigh_test(std::pair<int32_t, int32_t> copy_at, std::pair<int32_t, int32_t> drawing_at,
                       const std::string& file, std::string ending, int* rc) {
  if (!worse(copy_at, drawing_at)) return ending;
  *rc = 5;
  if (ending.compare(0, 4, "but ") == 0) ending.erase(0, 4);
  const std::string still = "the import still calls it damaged";
  if (const size_t at = ending.find(still); at != std::string::npos)
    ending.replace(at, still.size(), "the import calls it damaged");
  return "but the test finds it worse off than " + file + ": it " + standing_words(copy_at) + ", where " + file +
         " " + standing_words(drawing_at) + (ending.empty() ? "" : "; " + ending);
}

// What is left to do once a repair's try failed (nothing saved, or a copy
// the import still calls damaged or that lost what the drawing gave): the
// drawing `file` is kept as it was (`sound`: the import takes it as sound,
// and it is the one to keep); what the import hands over is what vghost
// writes as its dump and SVG, of `best`, the file of which it hands over
// the most (the drawing, or the repaired copy, then kept too; "" when it
// hands over nothing of either); the rest only an earlier copy of the
// drawing, made before the damage, gives back. A try gives back the whole
// drawing seldom, and these words promise nothing of it. `apart`: the
// copy was saved away from overlay members that lie beside the drawing,
// where its import would find them. `refused`: why the import refuses the
// drawing, when that is no damage of its own (a member refused), which no
// earlier copy of the drawing mends.
std::string after_failed_try(const std::string& file, const std::string& best, bool sound, bool apart,
                             const std::string& refused) {
  const std::string keep = file + " is kept as it was";
  const std::string back = "go back to an earlier copy of the drawing, made before the damage";
  if (sound)
    return keep + ", and the import takes it as sound: keep it rather than the copy" +
           (apart ? ", or save the copy beside its members" : "");
  if (best.empty() && !refused.empty())
    return keep + ", and the import refuses it for what no repair mends: " + refused;
  if (best.empty()) return keep + ", and the import hands over nothing of it: " + back;
  const std::string vghost = vghost::shell_word(vghost::program_dir() + "/vghost");
  return keep + (best == file ? "" : ", and so is the copy " + best + ", of which the import hands over no less") +
         ": what the import hands over of " + (best == file ? "it" : best) + " is in the dump and the SVG that " +
         vghost + " import " + vghost::shell_word(best) + " --dump OUT.txt --svg OUT.svg writes; for the rest, " +
         back;
}

// What to do once a saved copy `copy` is taken (exit 0 or 1) where it is
// not the drawing's model: what it lacks of the drawing `file` and whether
// it can be used in its place. `removed` is what the repair removed, in
// words ("" nothing); `refused`, that the import refuses the drawing, so
// that what the damage took of it cannot be known from the file, and only
// an earlier copy is whole; `more`, that the import hands over records of
// the copy that it does not of the drawing, to be looked at first.
std::string after_taken_copy(const std::string& file, const std::string& copy, const std::string& removed,
                             bool refused, bool more) {
  const std::string vghost = vghost::shell_word(vghost::program_dir() + "/vghost");
  const std::string compare = !more ? "" : "compare the SVGs that " + vghost + " import " + vghost::shell_word(file) +
                                               " --svg OLD.svg and " + vghost + " import " +
                                               vghost::shell_word(copy) + " --svg NEW.svg write, then ";
  const std::string earlier = "an earlier copy of the drawing, made before the damage";
  if (removed.empty() && !refused)
    return "the import hands over of " + copy + " all it hands over of " + file + ", each record in the same view" +
           (more ? ", and more: " : ": ") + compare + "use " + copy + " in place of the drawing";
  std::string lacks = removed.empty() ? "" : copy + " lacks what the repair removed of " + file + ", " + removed;
  if (refused)
    lacks += (lacks.empty() ? "" : ", and ") + std::string("the import refuses ") + file +
             ", so what the damage took of it cannot be known from the file";
  if (refused)
    return lacks + ": " + compare + "use " + copy + " where that does not matter; only " + earlier + ", is whole";
  return lacks + ": " + compare + "use it in place of the drawing where that does not matter, else go back to " +
         earlier;
}

std::string findings_left(int32_t n) {
  return n == 0 ? "no finding left" : std::to_string(n) + (n == 1 ? " finding left" : " findings left");
}

bool number(const char* text, int32_t lo, int32_t hi, int32_t* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < lo || v > hi) return false;
  *out = int32_t(v);
  return true;
}

}  // namespace

static int run(int argc, char** argv) {
  // The kernel's and the stand-ins' own lines are held: they follow the
  // line that says a drawing cannot be loaded, else they end the run.
  vgw_hold_trace_lines();
  int32_t level = 0, errlev = 0;
  bool repair = false;
  const char* file = nullptr;
  const char* out_file = nullptr;
  bool switches = true;  // until "--", after which a word is DRAWING, also one that begins with '-'
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (switches && a == "--") {
      switches = false;
      continue;
    }
    if (!switches || a.size() < 2 || a[0] != '-') {
      if (file) return bad("more than one drawing ('" + std::string(file) + "', '" + a + "')");
      file = argv[i];
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if ((a == "--level" || a == "--errlev" || a == "--out") && i + 1 >= argc) return bad(a + " needs a value");
    if (a == "--level") {
      if (!number(argv[++i], 0, 6, &level)) return bad("--level: '" + std::string(argv[i]) + "' is not a level of 0 to 6");
    } else if (a == "--errlev") {
      if (!number(argv[++i], 0, 1, &errlev))
        return bad("--errlev: '" + std::string(argv[i]) + "' is not an error level of 0 or 1");
    } else if (a == "--repair") {
      repair = true;
    } else if (a == "--out") {
      if (out_file) return bad("--out given twice");
      if (!argv[i + 1][0]) return bad("--out: empty file name");
      out_file = argv[++i];
    } else {
      return bad("unknown switch '" + a + "'" + (a[1] == '-' ? "" : " (a DRAWING that begins with '-' goes after --)"));
    }
  }
  if (!file) return bad("no drawing given");
  if (out_file && !repair) return bad("--out needs --repair");
  // The new file's name is checked before the work, not after it; both
  // names reach the kernel in the code page.
  const std::string out_path = out_file ? absolute(out_file) : "";
  std::string out_acp, why;
  OutFolder out_folder;
  if (out_file && (!out_free(out_path, &out_folder) || !out_stem_fits_before_load(out_path))) return 2;
  if (out_file && !code_page_name(out_path, out_file, &out_acp, &why, vgw::NameOf::new_file)) {
    say(out_path + ": " + why + " Nothing saved.");
    return 2;
  }
  const std::string path = absolute(file);
  std::string path_acp;
  if (!code_page_name(path, file, &path_acp, &why)) {
    // A drawing that is not there is said as missing, whatever its name
    // holds: no rename would load it.
    const vghost::Cause missing = vghost::file_cause(path);
    say(std::string("cannot load ") + file + ": " + (missing.exit == vghost::kExitNoFile ? missing.words : why));
    return 2;
  }
  remove_copy_on_signals();
  if (const int e = open_report_sink(); e != 0) {
    say("cannot run: " + call_words(e, "open /dev/null for the reports written nowhere"));
    return 2;
  }
  if (CoInitialize(nullptr) != S_OK) {
    say("COM cannot be initialised");
    return 2;
  }
  int32_t mno = 0, count = 0;
  int32_t as_read = 0;      // the model read as the file holds it, when the import refuses its areas
  int32_t import_free = 0;  // the import's reading of a damaged free-header word (0: none)
  // A drawing that cannot be loaded: why, and what to do; with the
  // machine's cause (asked first, wherever the load is judged) no verdict
  // on the drawing.
  auto cannot_load = [&](const vghost::Cause& cause, const std::string& advice = "") {
    say(std::string("cannot load ") + file + ": " + cause.words + (cause.machine ? "" : advice));
    vgw_release_trace_lines();
    if (as_read != 0) C_mltmi_miclos(as_read);
    QDIMPORT_CloseDraftFile(mno);
    CoUninitialize();
    return 2;
  };
  begin_step();
  bool opened = QDIMPORT_OpenDraftFile(path_acp.c_str(), &mno, &count, nullptr) == 1 && MD.cmno != 0;
  name_left_copies();
  int32_t rcode = 0, status = 0;
  bool load_failed = !opened && QDIMPORT_GetLoadFailure(&rcode, &status) == 1;
  // An overlay parent: the open loads the file's own drawing, then the first
  // member it lists in its place, and fails when that member cannot be
  // loaded. The file's own drawing is the one tested, loaded again by
  // itself; a member the open could not load is named as vghost names it.
  std::string member;
  vghost::Cause open_cause;  // why the open failed
  if (!opened) open_cause = open_failure(path, &member);
  if (open_cause.machine) return cannot_load(open_cause);
  const int32_t member_damage = QDIMPORT_GetLoadDamage(nullptr, 0);  // (the reload below forgets it)
  const bool member_failed = !member.empty();
  const bool reload = member_failed || (opened && AC_OV.modeltype == QD_MODELTYPE_OVERLAY);
  if (opened && reload)
    if (const vghost::Cause machine = name_damaged_members(file, path, path_acp, mno); machine.machine)
      return cannot_load(machine);
  vghost::Cause own_failure;  // why the file's own drawing did not load again
  if (reload) {
    opened = load_own_drawing(path_acp, &own_failure);
    load_failed = false;  // the open's failure was the member's
    if (opened && member_failed)
      say_member_failure(std::string("the import refuses ") + file, open_cause, member_damage, file, path, member);
  }
  int32_t free_word = 0;
  const int32_t damage = dwgfile_last_damage(&free_word);
  int32_t read_status = 0;
  // The drawing the load reads as the file holds it is held open, and read
  // by its descriptor: its raster image is read later from the very file
  // the load judged, never from one put under its name since.
  HeldFile held;
  if (load_failed && status == DWIO_DAMAGED && damage != DWIO_SOUND && hold_plain_file(path, &held) &&
      (as_read = load_as_read(held.path(), &read_status)) != 0)
    say(std::string("the import refuses ") + file + ": " + dwgfile_damage_words(damage) +
        "; it is tested as the file holds it");
  if (opened && damage == DWIO_FREE_WORD) {
    // The test reads the word as the file holds it (1003, 1005).
    import_free = MODEL.mfree;
    MODEL.mfree = free_word;
    say("the import reads the free-header word (" + std::to_string(free_word) + ") of " + file +
        " as the empty list");
  }
  if (!opened && as_read == 0) {
    // Why: the machine's cause (also of the load as the file holds it),
    // what the file shows (missing, a directory, no permission, empty), a
    // fault, the mutex, else the kernel's load status in words.
    vghost::Cause cause = reload ? own_failure : open_cause;
    if (const vghost::Cause machine = machine_failure(cause); machine.machine) cause = machine;
    if (!cause.machine && !reload && load_failed && status == DWIO_DAMAGED && damage != DWIO_SOUND &&
        vghost::file_cause(path).exit == vghost::kExitOk)
      cause.words = std::string("a damaged drawing: ") + dwgfile_damage_words(damage) +
                    (read_status == DWIO_DAMAGED ? ", and it is shorter than its header says" : "");
    // No test or repair starts from a damaged drawing the reader cannot
    // load even as the file holds it: only an earlier copy gives it back;
    // so it is for a file that holds no drafting file, where it held one.
    const bool no_drawing = !reload && load_failed && cause.exit == vghost::kExitNotDrafting &&
                            vghost::holds_no_drawing(rcode);
    return cannot_load(cause, cause.exit == vghost::kExitDamaged
                                  ? "; it cannot be tested or repaired: go back to an earlier copy of the drawing, "
                                    "made before the damage"
                              : no_drawing ? "; " + vghost::no_drawing_advice("")
                                           : "");
  }
  const int32_t model = MD.cmno;
  if (out_file && !out_name_fits(out_path, out_acp)) {
    QDIMPORT_CloseDraftFile(mno);
    CoUninitialize();
    return 2;
  }
  FILE* out = stdout;
  C_com_filehdl(1, &out);
  VGDUMP.errlev = errlev;
  int32_t found = findings_at(level);
  // How far the whole test gets on the drawing as loaded: a saved copy is
  // weighed against it.
  const std::pair<int32_t, int32_t> drawing_at = out_file ? standing() : std::pair<int32_t, int32_t>{7, 0};
  int32_t repairs = 0;     // findings the kept repairs mended
  VgkRemoved removed{};    // the elements the repair removed (their main blocks gone)
  std::string dropped;     // the elements the save drops, in words ("" none)
  bool unchanged = true;   // the model after the repair is the one loaded
  bool loadable = true;    // the model as loaded passes the reader's checks
  if (repair) {
    // A repair never leaves the model worse off than it was loaded: the
    // rebuild, then the repairs, are taken back when they do. Nor does it
    // leave a model the load would refuse: an option whose result fails the
    // load's rules is taken back at once, and so is such a rebuild.
    std::fflush(stdout);
    // A damaged free-header word: the repair starts from the import's
    // reading of it (the empty list; the rebuild chains the free headers).
    if (import_free != 0) {
      MODEL.mfree = import_free;
      ++repairs;
    }
    // The free chain is mended first, and kept whatever is taken back (it
    // changes free headers only): a damaged chain stops the test at level 2,
    // so a repair weighed against it would be weighed blind to what it does
    // behind that level, and the options would free headers on it.
    const bool chain_mended = vgk_repair_free_chain() != 0;
    repairs += chain_mended ? 1 : 0;
    const Image loaded = keep();
    const std::pair<int32_t, int32_t> was = standing();
    loadable = dwgfile_model_loadable() == 1;
    auto refused = [loadable] { return loadable && dwgfile_model_loadable() != 1; };
    std::printf("REPAIR\n");
    std::vector<bool> kept;
    for (VgkRepairOption option : vgk_repair_options) {
      int32_t n = 0;
      option(2, &n);
      kept.push_back(!refused());
      if (kept.back()) {
        repairs += n;
        continue;
      }
      // The model as it was before this option: the loaded one with the
      // options kept so far run again (they do the same again), their lines
      // not written twice.
      std::fflush(stdout);
      put_back(loaded);
      int32_t quiet = 1, noisy = 0;
      C_com_noerr(2, &noisy);
      C_com_noerr(1, &quiet);
      for (size_t k = 0; k + 1 < kept.size(); ++k)
        if (kept[k]) vgk_repair_options[k](2, &n);
      C_com_noerr(1, &noisy);
      std::printf("REPAIR NOT KEPT -- THE LOAD WOULD REFUSE THE MODEL\n");
    }
    std::fflush(stdout);
    const Image repaired = keep();
    C_test_rcommand();
    if (worse(standing(), was) || refused()) {
      put_back(repaired);
      if (worse(standing(), was) || refused()) {
        put_back(loaded);
        repairs = (import_free != 0 ? 1 : 0) + (chain_mended ? 1 : 0);
        std::printf("REPAIR UNDONE\n");
      } else {
        std::printf("REBUILD UNDONE\n");
      }
    }
    // A saved copy holds every header whose data pointer is 0 on its free
    // list, as the format has it, whatever the options freed and whatever
    // was taken back (the chain mended above stays whole as they push on it).
    if (vgk_repair_free_chain() != 0) ++repairs;
    // What the repair removed, said in the report (and in the save line).
    (void)vgk_repair_removed(loaded.headers.data(), int32_t(loaded.headers.size()), &removed);
    vgk_repair_report_removed(&removed);
    std::fflush(stdout);
    unchanged = import_free == 0 && !chain_mended && same(keep(), loaded);
    // A changed model had at least one repair (the rebuild's killed blocks are not counted apart).
    if (!unchanged && repairs == 0 && removed.total == 0) repairs = 1;
    // The save erases the elements of the types that live only in memory.
    // With --out they go here, so that the test after the repair tests the
    // model saved, and the headers they leave are free, and marked by that
    // test, as the same copy loaded and saved again writes them.
    if (out_file) {
      const std::vector<int32_t> before = header_words();
      const int64_t words = int64_t(MODEL.munint) + MODEL.mdatao;
      vgk_utdim_drop_temporary(model);
      dropped = dropped_words(before);
      // An erase at the end of an area shortens it: the recorded size
      // follows, as the repairs keep it (the file's own total, any value).
      int32_t dwg = 0, dmn = 0, apl = 0;
      if (C_mltmi_dwsiz(0, MD.amno, &dwg, &dmn, &apl) == 0) {
        dwg = int32_t(std::max<int64_t>(dwg - 4 * (words - MODEL.munint - MODEL.mdatao), INT32_MIN));
        C_mltmi_dwsiz(1, MD.amno, &dwg, &dmn, &apl);
      }
    }
    std::printf("TEST AFTER REPAIR\n");
    found = findings_at(level);
  }
  std::fflush(stdout);
  int rc = found == 0 ? 0 : 1;
  // A level alone says nothing of the others: its "MODEL OK" is no verdict
  // on the drawing.
  if (level != 0)
    say("only level " + std::to_string(level) + " of the test was run; to run the whole test, leave out --level");
  bool closed = false;  // the drawing, once a new file is imported
  if (out_file) {
    // Only a model the reader would take is written, and the new file is
    // read back by the reader as it was written: one it refuses is removed.
    // A model read as the file holds it first goes through the load steps
    // it skipped, its raster image included, as a load of the mended file
    // would. A file saved is then imported as the import does it.
    Uncompared uncompared(out_file, file);  // the copy saved, until its comparison is said
    std::string refusal;
    bool already = false;  // the model as loaded failed so, and the repair did not mend it
    bool saved = false;
    std::vector<std::string> save_did;  // what the save itself changed
    Image as_saved;                      // the model the save wrote
    int32_t left = found;                // the findings the new file shows
    std::pair<int32_t, int32_t> copy_at{7, 0};  // how far the whole test gets on it
    // A copy that cannot be judged for no fault of the model (the
    // machine's cause, asked first) is removed, and the cause said.
    auto not_checked = [&](const vghost::Cause& why) {
      vghost::SignalsBlocked held_signals;
      (void)uncompared.folder->remove_now();
      say(std::string("cannot check the repaired copy for ") + out_file + ": " + why.words + "; nothing saved");
      forget_saved_copy();
      saved = false;
      rc = 2;
    };
    C_mltmi_micrnt(model);
    const int32_t model_damage = dwgfile_model_damage();
    int32_t finished = DWIO_OK;
    std::string unsaved;  // why the model cannot be saved, for no fault of its own ("" none)
    if (model_damage != DWIO_SOUND) {
      refusal = dwgfile_damage_words(model_damage);
      already = !loadable;
    } else if (as_read != 0 && (begin_step(), finished = dwgfile_finish_as_read(as_read)) != DWIO_OK) {
      // Its areas pass: what still fails is the free-header word as the file holds it.
      already = finished == DWIO_DAMAGED;
      const vghost::Cause why = already ? vghost::Cause{} : reader_failure(finished);
      if (already)
        refusal = "its free-header word names no header";
      else if (verdict_on_bytes(why))
        refusal = why.words;
      else
        unsaved = why.words;
    }
    if (refusal.empty() && unsaved.empty()) {
      bool raster = false;
      const std::string raster_failure = as_read != 0 ? read_raster(as_read, held.fd, file, &raster) : "";
      vghost::Cause back;
      if (!raster_failure.empty()) {
        say(std::string(out_file) + ": the model cannot be saved: " + raster_failure);
        rc = 2;
      } else if (as_saved = keep(), !save_new(model, out_path, out_acp, out_folder, &uncompared)) {
        rc = 2;
      } else if (back = read_back(uncompared.folder->folder() + split(out_acp).second, level, &left, &copy_at),
                 back.exit != vghost::kExitOk && !verdict_on_bytes(back)) {
        not_checked(back);
      } else if (back.exit != vghost::kExitOk) {
        refusal = back.words;
        vghost::SignalsBlocked held_signals;
        (void)uncompared.folder->remove_now();
        forget_saved_copy();
      } else {
        saved = true;
        // The save writes the total of what it writes; the import refused
        // the file for its total alone.
        if (as_read != 0 && damage == DWIO_AREAS_PAST_TOTAL) save_did.push_back("mended the preamble's total");
        if (raster) save_did.push_back(std::string("read its raster image from ") + file);
        if (!dropped.empty()) save_did.push_back(dropped);
      }
    }
    std::string best = as_read == 0 ? file : "";  // the file of which the import hands over the most
    bool sound = false;                            // the import takes the drawing as sound
    bool apart = false;                            // the copy was saved away from the members beside the drawing
    Handed of_copy, of_drawing;
    Image copy_model;     // the copy as the import loads it
    std::string verdict;  // what the import makes of it
    Members members;      // its overlay members, as the import finds them under its name
    if (!unsaved.empty()) {
      say(std::string(out_file) + ": the model cannot be saved: " + unsaved);
      rc = 2;
    } else if (already) {
      say(std::string(out_file) + ": nothing saved: the model as " + (as_read != 0 ? "read from the file" : "loaded") +
          " already fails the reader's check (" + refusal + "), and the repair did not mend it; " + file +
          " is untouched");
      rc = 3;
    } else if (!refusal.empty()) {
      say(std::string(out_file) + ": nothing saved: the repaired model would not load: " + refusal);
      rc = 3;
    }
    if (saved) {
      // The import's own rule, run on the new file once this drawing is
      // closed (an open resets what the import keeps).
      if (as_read != 0) C_mltmi_miclos(as_read);
      as_read = 0;
      QDIMPORT_CloseDraftFile(mno);
      closed = true;
      (void)kernel_fault();
      // The drawing is imported too: a copy that hands over less than it,
      // or draws in a view what it draws in another, or that it calls
      // damaged where it took the drawing as sound, is never said to be
      // the same or "still" damaged.
      // The copy is imported where it is, in its private folder, with its
      // overlay members as the import finds them in the folder it goes to.
      const std::string copy_path = uncompared.folder->folder() + out_folder.base;
      const std::string copy_acp = uncompared.folder->folder() + split(out_acp).second;
      verdict = import_verdict(copy_path, copy_acp, &of_copy, &copy_model, out_path);
      if (!of_copy.machine.machine) members = put_members(uncompared.folder.get(), out_folder.fd);
      if (of_copy.machine.machine) {
        not_checked(of_copy.machine);
      } else if (!members.failed.empty()) {
        vghost::SignalsBlocked held_signals;
        (void)uncompared.folder->remove_now();
        say(out_path + ": its overlay member " + members.failed +
            " cannot be put beside the copy in its private folder, where the copy is imported as it will be under "
            "its name: " + save_words(members.error, out_path, "put an overlay member beside the copy") +
            "; nothing saved");
        forget_saved_copy();
        saved = false;
        rc = 2;
      } else if (members.put &&
                 (verdict = import_verdict(copy_path, copy_acp, &of_copy, &copy_model, out_path),
                  of_copy.machine.machine)) {
        not_checked(of_copy.machine);
      }
    }
    if (saved) {
      (void)import_verdict(path, path_acp, &of_drawing);
      if (of_drawing.machine.machine) not_checked(of_drawing.machine);
    }
    if (saved) {
      // The copy is the model saved only when its load gives that model
      // back: a load that changes it (a picture made anew at every load)
      // makes each copy another model. A copy the import refuses is said so.
      const bool loads_as_saved = !of_copy.opened || same(copy_model, as_saved);
      // The exit status is the new file's: its test, then its import.
      rc = left == 0 ? 0 : 1;
      bool more = false;  // the copy draws records the drawing does not
      const std::string ending =
          weigh_test(copy_at, drawing_at, file, copy_verdict(verdict, of_copy, of_drawing, file, &rc, &more), &rc);
      std::string line = std::string("saved ") + out_file + ": ";
      if (!unchanged)
        line += repair_words(repairs, removed);
      else if (save_did.empty() && rc != 5)
        line += loads_as_saved ? "nothing repaired, the same model"
                               : "nothing repaired; the import loads the copy as another model than the one saved";
      else
        line += "nothing repaired";
      for (size_t k = 0; k < save_did.size(); ++k) line += (k == 0 ? "; the save " : " and ") + save_did[k];
      line += (save_did.empty() && (!unchanged || rc == 5) ? ", " : "; ") + findings_left(left);
      if (!ending.empty()) line += "; " + ending;
      if (!verdict.empty())
        if (const std::string beside = members_beside(members.missing, path_acp, file); !beside.empty()) {
          line += "; " + beside;
          apart = true;
        }
      int moved = 0;
      {
        // Compared: the copy goes to its name, and is said, at once.
        vghost::SignalsBlocked held_signals;
        moved = uncompared.folder->move_out(out_folder.base);
        say(moved == 0        ? line
            : moved == EEXIST ? taken_words(out_path, out_folder)
                              : out_path + ": " + std::strerror(moved) + "; nothing saved");
        forget_saved_copy();
      }
      if (moved != 0) rc = 2;  // (nothing more is said of it)
      // A copy the import still calls damaged hands over no less than the
      // drawing; one that lost what the drawing gave, less.
      const bool copy_first = rc == 4 && of_copy.records > 0;
      best = copy_first ? out_file : of_drawing.records > 0 ? file : of_copy.records > 0 ? out_file : "";
      sound = of_drawing.opened && !of_drawing.damaged;
      // A copy taken that is not the drawing's model may lack what the
      // repair removed, or, of a drawing the import refuses, what the
      // damage took: the last line says so, and what to do.
      if (rc <= 1 && (!unchanged || !save_did.empty() || !of_drawing.opened))
        say(after_taken_copy(file, out_file, removed_words(removed), !of_drawing.opened, more));
    }
    if (rc >= 3 && rc <= 5) say(after_failed_try(file, best, sound, apart, of_drawing.refused));
  }
  if (as_read != 0) C_mltmi_miclos(as_read);
  if (!closed) QDIMPORT_CloseDraftFile(mno);
  CoUninitialize();
  return rc;
}

// Memory that runs out in vgmdltst's own work ends it as a drawing that
// cannot be loaded does (exit 2), said as memory; the copies it made go with
// the unwinding, or are removed where not even the exception could be made.
int main(int argc, char** argv) {
  vghost::say_memory_on_terminate("vgmdltst", 2, [] { (void)remove_copies_now(); });
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    vghost::say_out_of_memory("vgmdltst");
    return 2;
  }
}
