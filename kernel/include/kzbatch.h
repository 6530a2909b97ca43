// The batch conversion front end of the translator programs: the
// translator's parameter set, the conversion requests it gives (from the
// command line or a queue file), the file list built in blocks of 100 with
// its wildcard enumeration, the converter libraries and the run life cycle,
// the temporary target files and the result messages.
//
// A translator owns one _kz_convert; FileList and every descriptor it points
// to belong to the front end. Nothing here reaches a shell: names from the
// command line, a queue file or a match are checked before a file is made.
#pragma once
#include "dwgfile.h"
#include "kzinit.h"
#include "vgk_types.h"

// File types.
enum : int32_t {
  KZ_TYPE_NONE = 100,
  KZ_TYPE_CAT = 101,
  KZ_TYPE_DXF = 102,
  KZ_TYPE_VGMODEL = 103,
  KZ_TYPE_VG = 104,
  KZ_TYPE_OS = 105,
  KZ_TYPE_DWG = 106,
  KZ_TYPE_IGS = 107,
  KZ_TYPE_SFC = 108,
  KZ_TYPE_P21 = 109,
  KZ_TYPE_SVG = 110,
};

// Status words (texts in KZ_Result_GetMsg).
enum : int32_t {
  KZ_RC_OK = 1000,
  KZ_RC_NOMEM = 1001,
  KZ_RC_PARM = 1004,
  KZ_RC_TARGET_VOL = 1010,
  KZ_RC_SAVE = 1011,
  KZ_RC_NOSERVER = 1013,
  KZ_RC_SOURCE_VOL = 1014,
  KZ_RC_NO_IMPORT = 1016,
  KZ_RC_NO_EXPORT = 1017,
  KZ_RC_EXTENSION = 1018,
  KZ_RC_NOT_FOUND = 1020,
  KZ_RC_PRIVILEGE = 1021,
  KZ_RC_EXISTS = 1022,
  KZ_RC_NO_DIR = 1026,
  KZ_RC_QUE_NAME = 1030,
  KZ_RC_QUE_OPEN = 1031,
  KZ_RC_QUE_READ = 1032,
  KZ_RC_LOG_OTHER = 1035,
  KZ_RC_LOG_OPEN = 1036,
  KZ_RC_CTL_LONG = 1037,
  KZ_RC_DISK_FULL = 1039,
  KZ_RC_BAD_NAME = 1040,
  KZ_RC_NAME_LENGTH = 1041,
  KZ_RC_PARM_FILE = 1042,
  KZ_RC_PROTECTED = 1043,
  KZ_RC_NO_WORKFILE = 1044,
  KZ_RC_WORK_DISK = 1045,
  KZ_RC_UNSUPPORTED = 1046,
  KZ_RC_SERVER = 1047,
  KZ_RC_BAD_USER = 1070,
  KZ_RC_BAD_PASSWORD = 1071,
  KZ_RC_NO_GROUP = 1072,
  KZ_RC_NO_USER = 1073,
  KZ_RC_MEDIUM = 1075,
  KZ_RC_WRITE_PROTECTED = 1076,
  KZ_RC_NOT_READY = 1077,
  KZ_RC_NOT_CONVERTED = 1100,
  KZ_RC_DXF_EXISTS = 1110,
  KZ_RC_SXF_EXISTS = 1111,
  KZ_RC_SVG_EXISTS = 1112,
  KZ_TEXT_TARGET = 10000,
  KZ_TEXT_INITIAL = 10001,
  KZ_TEXT_NOT_CONVERTED = 10002,
  KZ_TEXT_CONVERTED = 10003,
};

enum : int32_t {
  KZ_BLOCK = 100,        // entries of one block of the file list
  KZ_PATH_SIZE = 1025,   // descriptor paths and names
  KZ_DLL_ROWS = 10,
  KZ_DLL_PATH_MAX = 512, // the executable's path
  KZ_MSG_SIZE = 128,
};

// Rows of the translator's parameter table.
enum : int32_t {
  KZ_P_FROM_DXF = 1, KZ_P_FROM_DWG, KZ_P_FROM_VG, KZ_P_FROM_OS, KZ_P_TO_DXF, KZ_P_TO_DWG, KZ_P_TO_VG,
  KZ_P_TO_OS, KZ_P_DWG, KZ_P_ID, KZ_P_OPT, KZ_P_DM, KZ_P_PARM, KZ_P_MSG, KZ_P_QUE, KZ_P_BY, KZ_P_V4WILD,
  KZ_P_FROM_IGS, KZ_P_TO_IGS, KZ_P_FROM_CAT, KZ_P_TO_CAT, KZ_P_CTL, KZ_P_FROM_SFC, KZ_P_FROM_P21,
  KZ_P_TO_SFC, KZ_P_TO_P21, KZ_P_NAME, KZ_P_RPA, KZ_P_FROM_SVG, KZ_P_TO_SVG,
  KZ_PARM_ROWS = 30,
};

struct _dmn_parmtable;
struct _idm_parmdata;
VGK_API _dmn_parmtable DMN_PARM[KZ_PARM_ROWS + 1];

// ---- Parameter set --------------------------------------------------------------------
VGK_API int32_t KZ_Parm_Settbl(void);
VGK_API int32_t KZ_Parm_Init(void);
VGK_API int32_t KZ_Parm_Term(void);
VGK_API int32_t KZ_Parm_Default(void);
VGK_API int32_t KZ_Parm_Setparm(int32_t argc, char** argv);
VGK_API int32_t KZ_Parm_GetCtlFilePath(char* path);
VGK_API int32_t KZ_Parm_SetCtlFilePath(const char* path);
VGK_API void KZ_Parm_SetCompileDate(int32_t year, int32_t month, int32_t day);
VGK_API void KZ_Parm_GetCompileDate(char* text);
VGK_API int32_t KZ_Parm_ckparm_from_path(char* value, _idm_parmdata* store);
VGK_API int32_t KZ_Parm_ckparm_ctl(char* value, _idm_parmdata* store);
VGK_API int32_t KZ_Parm_ckparm_dwg(char* value, _idm_parmdata* store);
VGK_API int32_t KZ_Parm_getparm_version(char* text);
VGK_API int32_t KZ_Parm_getparm_from_path(int32_t row, char* path);
VGK_API int32_t KZ_Parm_getparm_id_os(int32_t row, int32_t* mode1, int32_t* mode2);

// ---- Conversion requests --------------------------------------------------------------
VGK_API int32_t KZ_Parm_GetNum(void);
VGK_API int32_t KZ_Parm_GetSourceFileType(int32_t no);
VGK_API int32_t KZ_Parm_GetTargetFileType(int32_t no);
VGK_API int32_t KZ_Parm_GetImportFileType(void);
VGK_API int32_t KZ_Parm_GetExportFileType(void);
VGK_API int32_t KZ_Parm_GetFileDataSize(int32_t type);
VGK_API int32_t KZ_Parm_GetFileData(int32_t no, _kz_convert_file* FileData);
VGK_API int32_t KZ_Parm_OpenQueueFile(void);
VGK_API int32_t KZ_Parm_CloseQueueFile(void);
VGK_API int32_t KZ_Parm_GetNum_Queue(void);
VGK_API int32_t KZ_Parm_GetFileType_Queue(int32_t no);
VGK_API int32_t KZ_Parm_GetFileData_Queue(int32_t no, _kz_convert_file* FileData);

// ---- File list ---------------------------------------------------------------------------
VGK_API int32_t MallocAndCopy(void** outPtr, const void* inPtr, int32_t size);
VGK_API int32_t FreeConvertFileList(int32_t num, _kz_convert_file* list);
VGK_API int32_t KZ_FileList_DeleteList(_kz_convert* Convert);
VGK_API int32_t KZ_FileList_GetData(int32_t* DwgNo, _kz_convert* Convert);
VGK_API int32_t KZ_FileList_Connect(_kz_convert_file* FileData);
VGK_API int32_t KZ_FileList_CheckPath(_kz_convert_file* FileData);
VGK_API int32_t KZ_FileList_FindFirst(_kz_convert_file* FileData, int32_t* wild);
VGK_API int32_t KZ_FileList_FindNext(int32_t* num, _kz_convert_file* ConvertFile);
VGK_API int32_t KZ_FileList_FindClose(void);
VGK_API int32_t KZ_FileList_FindFirst_Dwg_FILE(int32_t type, const void* source);
VGK_API int32_t KZ_FileList_FindNext_Dwg_FILE(int32_t* num, _kz_convert_file* ConvertFile);
VGK_API int32_t KZ_FileList_GetVGFillDwgName(_kz_vg VGData, char* fillname);
VGK_API int32_t KZ_FileList_ModSourceDwgName(_kz_convert_file* ConvertFile);
VGK_API int32_t KZ_FileList_SetTargetDwgName(_kz_convert_file* ConvertFile);

// ---- Converter libraries and the run -------------------------------------------------------
typedef int32_t (*KZ_CONVERT_ENTRY)(_kz_convert_file*);
struct _kz_dll {
  int32_t ftype;
  char dllname[25];
  int32_t loadflag;
  void* dllptr;
};
VGK_API _kz_dll KZ_DLL_Import[KZ_DLL_ROWS];
VGK_API _kz_dll KZ_DLL_Export[KZ_DLL_ROWS];
VGK_API KZ_CONVERT_ENTRY SYMBOL_ImportToUM;
VGK_API KZ_CONVERT_ENTRY SYMBOL_ExportFromUM;

VGK_API int32_t KZ_Init(int32_t argc, char** argv, _kz_convert* Convert);
VGK_API int32_t KZ_Init_Parm(int32_t argc, char** argv, _kz_convert* Convert);
VGK_API int32_t KZ_Init_File(_kz_convert* Convert);
VGK_API int32_t KZ_Init_SetDefaultControlFilePath(_kz_convert* Convert);
VGK_API int32_t KZ_Dll_Load(_kz_convert* Convert);
VGK_API int32_t KZ_Dll_UnLoad(void);
VGK_API int32_t KZ_Dll_SetCompileDate(void);
VGK_API int32_t KZ_Import(_kz_convert_file* ConvertFile);
VGK_API int32_t KZ_Import_File_Check(_kz_convert_file* ConvertFile);
VGK_API int32_t KZ_Export(_kz_convert_file* ConvertFile);
VGK_API int32_t KZ_Destroy(_kz_convert_file* ConvertFile);

// ---- Temporary targets (SaveTargetPath, SaveTargetDwg: KZ_PATH_SIZE bytes) -------------------
VGK_API int32_t KZ_TempDwg_CreateTempPath(_kz_convert_file* ConvertFile, char* SaveTargetPath, char* SaveTargetDwg);
VGK_API int32_t KZ_TempDwg_CheckTempPath(_kz_convert_file* ConvertFile, char* SaveTargetPath, char* SaveTargetDwg);
VGK_API int32_t KZ_TempDwg_RenameTempPath(_kz_convert_file* ConvertFile, char* SaveTargetPath, char* SaveTargetDwg);
VGK_API int32_t KZ_TempDwg_DeleteTempPath(_kz_convert_file* ConvertFile, char* SaveTargetPath, char* SaveTargetDwg);

// ---- Results -------------------------------------------------------------------------------
VGK_API int32_t KZ_Result_Init(void);
VGK_API int32_t KZ_Result_Term(void);
VGK_API int32_t KZ_Result_Shoparm(void);
VGK_API int32_t KZ_Result(int32_t ret, int32_t no, _kz_convert Convert);
VGK_API int32_t KZ_Result_Completed(void);
// message: KZ_MSG_SIZE bytes.
VGK_API int32_t KZ_Result_GetMsg(int32_t msgno, char* message);
VGK_API int32_t KZ_Result_ConvertFile(int32_t FileType, const void* FileData, int32_t TargetFileType,
                                      const void* TargetFileData, char* message);
VGK_API int32_t KZ_Result_Parameter(void);
// An entry converted overlay member by overlay member: the file's line, then
// one line per member (the entry's descriptors are not changed).
VGK_API int32_t KZ_Result_Overlay(int32_t ret, _kz_convert_file ConvertFile);
VGK_API int32_t KZ_Result_ConvertFile_OverlayMember(int32_t FileType, const void* FileData, char* message);
// A trace line of one descriptor on standard output (no password).
VGK_API int32_t KZ_Result_ConvertFile_test(int32_t FileType, const void* FileData);
