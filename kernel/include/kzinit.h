// Kernel start-up: the preparation that every open of a drafting file
// repeats (install directory "\vgraph" with its two system files on the
// current drive, the environment variable "NOUSEVGSERVER", the work files
// of the built-in tables), the one-time start-up of the process, the
// connection of the drawing store, and the undo of the preparation at close.
//
// The import front end calls, on every open: QDIMPORT_creat_vgraph (result
// not looked at), QDIMPORT_make_stroktab (0 ends the open), its own reset,
// the one-time start-up (KZ_Init_SysFile through vgk_startup_run) until it
// has once completed (vgk_startup_machine_fault), KZ_Init_StartVGServer (any result but 1 ends the
// open). On close:
// QDIMPORT_delete_vgraph and QDIMPORT_delete_stroktab.
//
// Work directory: every process writes its work files into its own
// subfolder "c:\vgimport_temp\p<process id>", so imports in several
// processes never overwrite or delete each other's files; the readers of
// the language and font start-up read them from the same folder under the
// same names (vgk_workfile_path).
//
// System files shared by several processes: a file is pre-existing for an
// import when it was present before the import and no import created it;
// a file an import created stays while another import of any process is
// active and is removed by the last one to close.
#pragma once
#include "vgk_types.h"

struct _kz_convert_file;

// Conversion request of the batch front end; the start-up reads ImportType
// and ExportType and writes rcode.
struct _kz_convert {
  int32_t ImportType;  // 103: a drawing of the drawing store
  int32_t ExportType;
  int32_t rcode;       // 1000 success, 1013 the store could not be connected
  int32_t nFile;
  _kz_convert_file* FileList;
};

enum : int32_t {
  KZ_FILETYPE_VGSTORE = 103,
  KZ_RCODE_OK = 1000,
  KZ_RCODE_NOSTORE = 1013,
};

enum : int32_t {
  QDVGRAPH_FILES = 2,        // "\vgraph\vgraph5.sys", "\vgraph\vgfile5.sys"
  QDVGRAPH_PATH_SIZE = 32,
  QDVGRAPH_WORK_PATH = 260,  // room for a work-file path
};

// State of the import's install directory (kernel/foundation/startup_globals.cpp).
struct QDVGRAPH_BLOCK {
  int32_t preexist[QDVGRAPH_FILES];  // per import: present before, not made by an import
  int32_t created[QDVGRAPH_FILES];   // this import created the file
  char delpath[QDVGRAPH_FILES][QDVGRAPH_PATH_SIZE];  // "x:\vgraph\..." with the current drive
  char rootpath[4];                  // "x:\"
  int32_t active;                    // 1 from creat_vgraph to delete_vgraph
  int32_t slot;                      // activity slot held while active, -1 none
  void* slot_handle;                 // open handle of the activity file
};
VGK_API QDVGRAPH_BLOCK QDVGRAPH;

// 1 done; 0 when the current directory cannot be read (nothing done).
VGK_API int32_t QDIMPORT_creat_vgraph(void);
// 0 when the install directory of the current drive was removed, -1 otherwise.
VGK_API int32_t QDIMPORT_delete_vgraph(void);
// 1 every work file written; 0 the work directory or a work file could not
// be created (those already created are closed).
VGK_API int32_t QDIMPORT_make_stroktab(void);
// Why the latest make, or the load of the open that followed it, failed,
// when it did: 1 when a work file could not be made or written (the
// import's own, a raster image's or a large record's: a full disk, a
// folder that cannot be written, all its numbered names taken), with the
// host path of its folder in `folder` (cut to `size`) and the host's error
// number in `error` (EEXIST: all names taken; 0 when unknown); 0 otherwise.
VGK_API int32_t QDIMPORT_GetWorkFileFailure(char* folder, int32_t size, int32_t* error);
// Whether the latest open failed because another import held the import
// mutex past the wait: 1 with who holds it in `holder` (cut to `size`:
// "<object file> is held by process P of user U"); 0 otherwise.
VGK_API int32_t QDIMPORT_GetMutexFailure(char* holder, int32_t size);
// Forgets the failures above: for an open that ends before it takes the
// mutex or makes the work files, which then are not its failures.
VGK_API void vgk_qdimport_forget_prep_failures(void);
// Whether an import call (the open, or the close) waits at this moment for
// the import mutex that another import holds: 1 with who holds it in
// `holder` (cut to `size`, as above) and the longest the wait lasts in
// `at_most_ms`; 0 otherwise. Meant for another thread of the host while
// the import waits: the one import call that may be made alongside another.
VGK_API int32_t QDIMPORT_GetMutexWait(char* holder, int32_t size, int32_t* at_most_ms);
// Removes this process's work files and work folder, and the work directory
// when it is left empty. 0 when the folder is gone, -1 otherwise.
VGK_API int32_t QDIMPORT_delete_stroktab(void);

// Always 1; rcode 1000 when the request names type 103. Every inner
// failure leaves a "KZ_Init_SysFile:" line on standard output and, when the
// data manager did not set one itself, an IDM error.
VGK_API int32_t KZ_Init_SysFile(_kz_convert* request);
// KZ_Init_SysFile as the process's one-time start-up: 1 when it completed;
// 0 when memory ran out on the way (an allocation of the kernel's allocator
// failed). A start-up cut short, by memory or by an exception (which is
// let through), leaves nothing half built: the system-file store, the
// volume table and the stroke table are emptied again, so that the next
// run starts as in a fresh process. The kernel's current directory is back
// as it was in every case.
VGK_API int32_t vgk_startup_run(_kz_convert* request);
// 1 when a step of the last KZ_Init_SysFile failed because the machine
// kept it from reading a file of the system's own (no access to it, as a
// mode or a umask that took the owner's read bit leaves it, or no open
// files or memory left): the fault is then noted in the record of the
// machine's faults (win/machinefault.h) with the step, the file and the
// error, so that the import is not taken as whole (the texts are lost
// without the fonts). 0 otherwise. Such a start-up has not completed: the
// import runs it again, from a fresh state, at its next open.
VGK_API int32_t vgk_startup_machine_fault(void);
// 1 connected (rcode 1000) or nothing to do; 0 the store could not be
// connected (rcode 1013).
VGK_API int32_t KZ_Init_StartVGServer(_kz_convert* request);

// "c:\vgimport_temp", this process's folder in it, and the path of one work
// file of the folder (out: QDVGRAPH_WORK_PATH bytes). The folder name is
// fixed for the life of the process.
VGK_API const char* vgk_workdir_root(void);
VGK_API const char* vgk_workdir(void);
VGK_API void vgk_workfile_path(const char* name, char* out);

// Which of `count` file names (without case) are in `folder`: present[i]
// 1 or 0. One listing of the folder's "*.wrk" files, so that names not
// there cost no lookup each. Returns 0 when the folder could not be listed
// for another reason than its being empty or absent: then every present[i]
// is 1 (not known to be absent).
VGK_API int32_t vgk_workfiles_present(const char* folder, const char* const* names, int32_t count,
                                      int32_t* present);

// Work-file names, written and read in this one spelling.
#define VGK_WRK_STROKTAB "stroktab.wrk"
#define VGK_WRK_VGGTLFNT "vggtlfnt.wrk"

