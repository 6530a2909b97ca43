// System files and key tables.
//
// The kernel's configuration lives in the system files in the install
// directory "\VGRAPH" of the system volume: text lines of a key, "=" and a
// value. Each file is read into memory once (CFU_ESYSDT); key look-ups
// answer with a choice of treatments (blank removal, upper-casing,
// splitting at commas into six value slots), and key tables (esys_db
// arrays) name a key, its treatments, its defaults and a handler that is
// called with the values found.
//
// Results of the look-ups: 0 found; -1 the file was not read; -2 key absent
// (first search); -3 no further occurrence; -4 the file cannot be opened.
//
// Also here: the front end's three key tables and their handlers, a small
// error queue used during start-up and the number converters of the
// control-file reader.
#pragma once
#include "vgk_types.h"
#include "sysfile.h"

// System file ids.
enum : int32_t {
  CFU_FILE_VGRAPH = 1,    // "VGRAPH5.SYS"
  CFU_FILE_VGFILE = 2,    // "VGFILE5.SYS"
  CFU_FILE_VGHC = 3,      // "VGHC5.SYS"
  CFU_FILE_VGRAPH_DEF = 4,
  CFU_FILE_VGFILE_DEF = 5,
  CFU_FILE_VGHC_DEF = 6,
  CFU_FILE_VGDF = 7,
  CFU_FILE_VGDF_DEF = 8,
  CFU_FILE_MAX = 8,
};

enum : int32_t {
  ESYS_KEY_SIZE = 12,      // key: 11 characters and a terminator
  ESYS_DATA_SIZE = 256,    // value: 255 characters and a terminator
  ESYS_VALUES = 6,         // value slots handed to a handler
  ESYS_DEFAULT_SIZE = 80,  // default value of a key table entry
  ESYS_LINES_STEP = 200,   // line array growth
  CFU_PATH_SIZE = 64,      // room for a system-file path
};

struct esys_file_data {
  char Keyword[ESYS_KEY_SIZE];
  char Data[ESYS_DATA_SIZE];
  int32_t Instantly_flag;  // 1 when the key begins with "#"
};
static_assert(sizeof(esys_file_data) == 272);

struct esys_read_file {
  esys_file_data* FileData;  // KeywordNum lines, room in steps of 200
  int32_t FileMode;          // file id
  int32_t KeywordNum;        // lines stored
  int32_t FileDataRoom;      // lines allocated
};

struct CFU_ESYSDT_BLOCK {
  esys_read_file ReadFile[CFU_FILE_MAX];
  int32_t ReadFileNum;  // slots in use
};
VGK_API CFU_ESYSDT_BLOCK CFU_ESYSDT;

// Value block: slot 0 the whole value (or with splitting its first
// comma-separated part), slot n the n-th further part.
typedef char esys_values[ESYS_VALUES][ESYS_DATA_SIZE];

// Handler: code 1 for settings found (other codes come from the front end);
// returns 0 for code 1 and other codes unchanged.
typedef int32_t (*esys_callback)(int32_t code, esys_values data);

struct esys_db {
  char Keyword[ESYS_KEY_SIZE];
  int32_t Instantly_flag;  // run again, once per occurrence, when the file is re-read
  int32_t Convert_flag;    // takes part in the front end's convert and reconvert calls
  int32_t Spacecut_flag;   // remove every blank from the value
  int32_t Change_flag;     // upper-case the value
  int32_t Split_flag;      // split the value at commas
  esys_callback Call_back;  // may be null
  int32_t Data_num;         // number of default values
  char Data[ESYS_VALUES][ESYS_DEFAULT_SIZE];
};

// 0 read; -1 already read with lines stored; -4 cannot be opened.
VGK_API int32_t CFU_init_ReadFileData(int32_t id);
// Releases every file read and empties the store and the search cursor, as
// in a process that has read none (for a start-up that was cut short and
// runs again).
VGK_API void vgk_sysfiles_forget(void);
// "%s:\VGRAPH\%s" of the system volume and the file's name (path: at least
// CFU_PATH_SIZE bytes); 0, or -1 without a system volume or for an unknown id.
VGK_API int32_t CFU_init_MakePath(int32_t id, char* path);
VGK_API SFILE* CFU_init_FileOpen(const char* path);
VGK_API int32_t CFU_init_FileClose(SFILE* handle);
// n 0: search from the first line; otherwise after the line matched last.
VGK_API int32_t CFU_init1_GetKeywordData(int32_t id, int32_t n, const char* key, int32_t spacecut, int32_t change,
                                         int32_t split, esys_values out);
// Value of the last occurrence, untreated (out: 256 bytes; empty when the
// key is absent); 0, or -1 when the file was not read.
VGK_API int32_t CFU_init_QueryFileData(int32_t id, const char* key, char* out);
// Value of occurrence index (0 the first), untreated; the look-up result.
VGK_API int32_t CFU_init_QueryFileData2(int32_t id, const char* key, int32_t index, char* out);
// Runs every entry: the last occurrence's treated values, or the defaults
// when the file was not read or the key is absent, go to the handler with
// code 1. Returns 0.
VGK_API int32_t CFU_init_InitSystemFile(int32_t id, const esys_db* table, int32_t count);
// Entries with Instantly_flag 1 only: the handler once per occurrence in
// file order, or once with the defaults when the key is absent; not at all
// when the file was not read. Returns 0.
VGK_API int32_t CFU_init_ReInitSystemFile(int32_t id, const esys_db* table, int32_t count);
// Cuts the line at its first newline (or CR), then at its first "*": 0
// text remains, -1 empty.
VGK_API int32_t CFU_init1_DelRemark(char* line);
// mode 1: the value split at commas into the (cleared) block, at most six
// parts, empty parts kept. 0.
VGK_API int32_t CFU_init1_ChangeData(int32_t mode, const char* value, esys_values out);
VGK_API int32_t CFU_init1_GetDefaultData(const char (*defaults)[ESYS_DEFAULT_SIZE], int32_t count,
                                         esys_values out);
// text non-null starts a new text (its own copy, at most 255 characters);
// null continues. Length of the next part in part (256 bytes; 0 for an
// empty part), -1 past the end.
VGK_API int32_t my_strtok(const char* text, const char* separators, char* part);
VGK_API int32_t CFU_init1_min(int32_t a, int32_t b);

// ---- Front end's key tables --------------------------------------------------------
VGK_API const esys_db KZ_ESYSDB_VGFILE[5];  // PRPRPRPR KJFNT VGCHAR1 VGGTLFNT VGGAIJI (file 2)
VGK_API const esys_db KZ_ESYSDB_VGRAPH[1];  // COMPRS (file 1)
VGK_API const esys_db KZ_ESYSDB_VGHC[1];    // empty key (file 3)

VGK_API int32_t C_chksetf_prprprpr(int32_t code, esys_values data);
VGK_API int32_t C_chksetf_kjfnt(int32_t code, esys_values data);
VGK_API int32_t C_chksetf_vgchar1(int32_t code, esys_values data);
VGK_API int32_t C_chksetf_vggtlfnt(int32_t code, esys_values data);
VGK_API int32_t C_chksetf_vggaiji(int32_t code, esys_values data);
VGK_API int32_t C_chksetm_comprs(int32_t code, esys_values data);
VGK_API int32_t C_chkset_dummy(int32_t code, esys_values data);
// The convert (code 2) and reconvert (3) pass of C_chkset_Convert and
// C_chkset_ReConvert over a key table: the handler of every entry whose
// convert flag is 1, in table order. 0.
int32_t vgk_chkset_convert(const esys_db* table, int32_t count, int32_t code);

// As CFU_init_QueryFileData, always 0.
VGK_API int32_t C_chkset_QueryFileData(int32_t id, const char* key, char* out);
// Reads files 2, 1 and 3; 0.
VGK_API int32_t C_chkset_InitSysFileRead(void);
VGK_API int32_t C_chkset1_chkdrv(const char* name, int32_t flags);
// The volume's directory text cut after the drive letter when its second
// character is ":" (out: 256 bytes; empty for an unknown volume).
VGK_API int32_t C_chkset1_SetDefaultDrive(int32_t vol, char* out);

// Drawing-list compression switch of the file-list utilities.
VGK_API int32_t C_flut_stcomprs(int32_t value);
VGK_API int32_t C_flut_gtcomprs(void);

// ---- Error queue ----------------------------------------------------------------------
enum : int32_t {
  CHKSET_ERR_MAX = 64,
  CHKSET_ERR_TEXT = 32,  // 31 characters and a terminator
};
struct CHKSET_ERR_ENTRY {
  int32_t id;
  char text[CHKSET_ERR_TEXT];
};
struct CHKSET_ERR_BLOCK {
  CHKSET_ERR_ENTRY entry[CHKSET_ERR_MAX];
  int32_t count;
  int32_t stopped;
};
VGK_API CHKSET_ERR_BLOCK CHKSET_ERR;

VGK_API void C_chkset_Error_Clear(void);
// 0 stored; 1 when stopped (nothing stored) or full. stop non-zero empties
// the queue, stores the entry first and stops the queue.
VGK_API int32_t C_chkset_Error_Put(int32_t stop, int32_t id, const char* text);
VGK_API int32_t C_chkset_Error_Check(void);  // -1 stopped, else the count
VGK_API int32_t C_chkset_Error_Get(int32_t i);  // id, -1 outside 0..count-1
VGK_API const char* C_chkset_Error_Text(int32_t i);  // text, null outside

// ---- Number converters ---------------------------------------------------------------
// A text starting with a digit, or "-" and a digit, converted; else the
// marker -32768 (C_chkset1_atof_2: 1e16).
VGK_API int32_t C_chkset1_atol(const char* text);
VGK_API double C_chkset1_atof(const char* text);
VGK_API double C_chkset1_atof_2(const char* text);
