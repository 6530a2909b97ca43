// Queue request files: the reader of the text files that list the drawings
// of a batch run (store drawings in a fixed-column or keyword format,
// operating-system files, and up to ten windows per keyword entry).
//
// A handle holds the open file and two buffers of up to five lines each,
// with one line of push-back. Every length from the file is bounded: lines
// are cut to 399 characters, and a part longer than its field is a format
// error, never cut or written past its field.
#pragma once
#include "sysfile.h"
#include "vgk_types.h"

enum : int32_t {
  QUE_LINE_MAX = 399,
  QUE_LINE_SIZE = 401,
  QUE_BUFFER_LINES = 5,
  QUE_WINDOWS = 10,
};

// Result codes of the reader.
enum : int32_t {
  QUE_OK = 0,
  QUE_EOF = 1,
  QUE_CLOSE_ERROR = 12,
  QUE_READ_ERROR = 13,
  QUE_NO_FILE = 19,
  QUE_FORMAT_ERROR = 20,
};

struct que_draw {
  char Volume[5];
  char Group[5];   // or "*"
  char User[7];    // or "*"
  char Dwgid[21];  // 20 characters, blank-padded
};

struct que_file {
  char Host[121];
  char Direct[261];
  char Fileid[25];
};

struct que_window {
  int32_t VudetNo;
  double Xpxl;
  double Ypxl;
  double Width;
  double Height;
  double Xpos;
  double Ypos;
  double Angle;  // radians
  double Scale;
};

struct que_buffer {
  int32_t NumLine;   // lines held
  int32_t CrntLine;  // lines handed out
  char ReadBuf[QUE_BUFFER_LINES][QUE_LINE_SIZE];
};

struct que_handle {
  SFILE* sFile;
  int32_t Mode;        // 0 unknown, 1 fixed-column, 2 keyword
  int32_t EofFlag;
  int32_t FmtFlag;     // a format error was found: QUE_que_GetQueue refuses to go on
  int32_t wsFlag;      // window block of the current entry opened
  int32_t weFlag;      // ... and closed
  int32_t RewindFlag;  // a line was pushed back across a buffer change
  int32_t Block;       // buffer in use, 1 or 2; 0 before the first read
  que_buffer Buffer[2];
};

enum : int32_t { QUE_KIND_DRAW = 0, QUE_KIND_FILE = 1 };

// mode 1 read, 2 write (exclusive; needs 512 KB free). Null on failure.
VGK_API que_handle* QUE_que_FileOpen(const char* path, int32_t mode);
VGK_API int32_t QUE_que_FileClose(que_handle* handle);
VGK_API int32_t QUE_que_GetDraw(que_handle* handle, int32_t* kind, que_draw* draw, que_file* file);
// windows: QUE_WINDOWS entries.
VGK_API int32_t QUE_que_GetQueue(que_handle* handle, int32_t* kind, que_draw* draw, que_file* file,
                                 int32_t* count, que_window* windows);

VGK_API que_handle* QUE_que1_FileOpen(const char* path, int32_t mode);
VGK_API int32_t QUE_que1_FileClose(que_handle* handle);
// line: QUE_LINE_SIZE bytes.
VGK_API int32_t QUE_que1_GetLine(que_handle* handle, char* line);
VGK_API int32_t QUE_que1_Rewind(que_handle* handle);
VGK_API int32_t QUE_que_ExpandDraw1(const char* line, que_draw* draw);
VGK_API int32_t QUE_que_ExpandDraw2(const char* line, que_draw* draw);
VGK_API int32_t QUE_que_ExpandDraw3(const char* line, que_file* file);
VGK_API int32_t QUE_que_ExpandWindow(const char* line, que_window* window);
VGK_API int32_t QUE_que_GetWindow(que_handle* handle, int32_t* count, que_window* windows);
VGK_API void QUE_que_SortWindow(int32_t count, que_window* windows);
VGK_API char* QUE_que1_RemoveBlank_F(char* text);
VGK_API char* QUE_que1_RemoveBlank_B(char* text);
VGK_API int32_t QUE_que1_FindChar(const char* text, const char* set);
VGK_API int32_t QUE_que1_FindChar_B(const char* text, const char* set);
VGK_API int32_t QUE_que1_CountChar(const char* text, const char* set);
VGK_API char* QUE_que1_UpperShift(char* text);
// directory: 261 bytes, file: 25 bytes. 0, or 20 when a part is too long.
VGK_API int32_t QUE_que1_SeparatePath(const char* text, char* directory, char* file);
