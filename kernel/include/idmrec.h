// Drawing records, typed record lists and their cursors.
//
// A drawing record says where a drawing lives: a volume of the volume table
// and either a group, a user and a name (store records, types 1 and 2) or a
// directory path and a file name (OS-file records, types 3 and 4). The
// extended records (types 2 and 4) add what a drawing list told about the
// drawing. Types 5 and 6 are four- and eight-byte entries without a drawing.
// Callers fill and read records through the accessors below, never through
// field positions.
//
// A typed record list (_idm_modellist) is one block of fixed-size records of
// one type, with counts of records allocated and used; it is created, grown
// and freed by the IDM_idm_idmmem_ family. Cursors (_idm_handle) read,
// write, insert and remove records; every cursor operation re-derives its
// record pointers from the list first, so a cursor survives a reallocation
// of its list (record pointers handed out earlier do not).
//
// Field order is the system's. The application word apldata2 is a pointer,
// so the record sizes on a 64-bit build differ from the 32-bit ones (64, 240,
// 1,076 and 1,256 bytes); nothing here depends on those sizes: record sizes
// are always sizeof of the record.
#pragma once
#include "vgk_types.h"

// Record types (also the list type of a record list).
enum : int32_t {
  IDM_TYPE_MODELS = 1,    // _idm_models, short store record
  IDM_TYPE_MODELX = 2,    // _idm_modelx, extended store record
  IDM_TYPE_MODELSC = 3,   // _idm_models_clear_file, short OS-file record
  IDM_TYPE_MODELXC = 4,   // _idm_modelx_clear_file, extended OS-file record
  IDM_TYPE_ENTRY4 = 5,    // one 32-bit value
  IDM_TYPE_ENTRY8 = 6,    // two 32-bit values
};

// Attribute bits of the extended records.
enum : int32_t {
  IDM_ATTR_OVERLAY = 1,
  IDM_ATTR_PLOT = 2,
  IDM_ATTR_RASTER = 4,
  IDM_ATTR_IMAGE = 8,
  IDM_ATTR_LAYOUT = 16,
};

// IDM date: date = year * 1000 + day of the year, time = hour * 100 + minute.
struct _idm_date {
  int32_t date;
  int32_t time;
};
static_assert(sizeof(_idm_date) == 8);

struct _idm_models {  // type 1
  uint8_t vol;          // volume number 1 to 255
  char group[5];        // at most 4 characters
  char user[7];         // at most 6 characters
  char modelname[41];   // at most 40 characters
  int32_t apldata1;     // carried for the caller
  void* apldata2;       // carried for the caller (a block owned by the list)
};
static_assert(offsetof(_idm_models, modelname) == 13 && offsetof(_idm_models, apldata1) == 56);

// The list information of the extended records, in this order after the
// fields of the short record.
#define IDM_MODEL_LISTINFO                                                      \
  int32_t attributes; /* IDM_ATTR_ bits */                                      \
  int32_t read_flag;  /* 1 to 4 as the store gives it, 5 for another value */   \
  int32_t comp_flag;  /* compression word, 0 not compressed */                  \
  int32_t reserved;   /* 0 */                                                   \
  int32_t dwgtype;    /* 0 not given; 1 to 512 and 1024 to 16384 */             \
  char dwgver[4];     /* two characters, two zero bytes */                      \
  double dwgsize;     /* bytes, never negative */                               \
  _idm_date create;                                                             \
  _idm_date update;                                                             \
  char modeltext[101];                                                          \
  char password[9];                                                             \
  char cuserid[9];                                                              \
  char uuserid[9];

struct _idm_modelx {  // type 2
  uint8_t vol;
  char group[5];
  char user[7];
  char modelname[41];
  int32_t apldata1;
  void* apldata2;
  IDM_MODEL_LISTINFO
};

struct _idm_models_clear_file {  // type 3
  uint8_t vol;
  char path[1025];     // directory, at most 1,024 characters
  char modelname[41];  // file name, at most 40 characters
  int32_t apldata1;
  void* apldata2;
};
static_assert(offsetof(_idm_models_clear_file, modelname) == 1026 &&
              offsetof(_idm_models_clear_file, apldata1) == 1068);

struct _idm_modelx_clear_file {  // type 4
  uint8_t vol;
  char path[1025];
  char modelname[41];
  int32_t apldata1;
  void* apldata2;
  IDM_MODEL_LISTINFO
};
static_assert(offsetof(_idm_modelx, attributes) == sizeof(_idm_models) &&
              offsetof(_idm_modelx_clear_file, attributes) == sizeof(_idm_models_clear_file));

// Drawing search record (argument of the list start calls).
struct _idm_search {
  int32_t type;        // selection bits (1 name pattern, 2 text, 4 drawing type, 8 user id,
                       // 16 updated after, 32 updated before, 64 attributes, 128 created after,
                       // 256 created before, 512, 8192 import data)
  int32_t order;       // sort key
  uint32_t start, end, start2, end2;
  int32_t dwgtype;
  int32_t attributes;
  int32_t get_modeltext;
  int32_t date_type;
  char model_name[41];
  char model_text[101];
  char user_id[9];
  _idm_date date_after, date_before, cdate_after, cdate_before;
  uint8_t import_data[256];
};

// Typed record list.
struct _idm_modellist {
  uint32_t allocation_id;  // running id for memory traces
  uint32_t num_allocated;  // records room is allocated for
  uint32_t num_used;       // records in use (kept by the list's users)
  int32_t list_type;       // 1 to 6
  void* modellist;         // the block, null until allocated
};

// Cursor on a typed record list.
struct _idm_handle {
  _idm_modellist* Modellist;
  uint32_t current_pos;  // 0 to num_used
  char* curlist;         // current record
  char* setlist;         // first record
  char* endlist;         // just past the last used record
};

// Size in bytes of one record of a list type; 0 for a type outside 1 to 6.
VGK_API int32_t IDM_idm_idmmem_recsize(int32_t type);

// ---- Record lists (each clears the error state first; failures 160 or 140) ----
VGK_API int32_t IDM_idm_idmmem_init(_idm_modellist* aList, int32_t type);
VGK_API int32_t IDM_idm_idmmem_allocate(_idm_modellist* aList, uint32_t howMany);
VGK_API int32_t IDM_idm_idmmem_reallocate(_idm_modellist* aList, uint32_t howMany);
VGK_API int32_t IDM_idm_idmmem_free(_idm_modellist* aList);
VGK_API int32_t IDM_idm_idmmem_freeapl(_idm_modellist* aList);
VGK_API int32_t IDM_idm_idmmem_format(_idm_modellist* aList);
VGK_API int32_t IDM_idm_idmmem_querypointer(_idm_modellist* aList, uint32_t num, void** pointer);

// ---- Drawing lists (kernel/datamgr/idmlist.cpp, idmvol.cpp; see idmlist.h) --------
// Chunk record of the chunk calls (the caller's). Sequential mode (the
// default, IDM_idm_model_stlistmd / IDM_idm_cmodel_stlistmd 0): the chunk
// starts at last_position (the drawings delivered so far, from 0) and the
// call advances it. Random mode: it starts at start_position, counted from
// 1. num_requested 0 asks for all the rest.
struct _idm_chunk {
  uint32_t start_position;
  uint32_t last_position;
  uint32_t num_requested;
};
// Start a search (count of matches out), fetch a chunk into a record list
// (kinds 1 and 2 for store drawings, 3 and 4 for drawing files), end the
// search. 1, or 0 with the IDM code in the error state.
VGK_API int32_t IDM_idm_model_listm(const _idm_models* Request, const _idm_search* Search, int32_t* count);
VGK_API int32_t IDM_idm_model_listg(const _idm_models* Request, _idm_chunk* Chunk, _idm_modellist* List);
VGK_API int32_t IDM_idm_model_listc(void);
VGK_API int32_t IDM_idm_cmodel_listm(const _idm_models_clear_file* Request, const _idm_search* Search,
                                     int32_t* count);
VGK_API int32_t IDM_idm_cmodel_listg(const _idm_models_clear_file* Request, _idm_chunk* Chunk,
                                     _idm_modellist* List);
VGK_API int32_t IDM_idm_cmodel_listc(void);
// Group names of the request's volume, user names of its group; 1 or 0
// (203 no group, 206 no user). sort is not used.
VGK_API int32_t IDM_idm_group_list(const _idm_models* Request, int32_t sort, _idm_modellist* List);
VGK_API int32_t IDM_idm_user_list(const _idm_models* Request, int32_t sort, _idm_modellist* List);

// ---- Text tests ----------------------------------------------------------------------
// The text if it is not null, at most allegedLength long and holds a
// character other than a blank; else null.
VGK_API char* IDM_checkString(const char* string, int32_t allegedLength);
// The text if it is not null, at most allegedLength long and not empty.
VGK_API char* IDM_checkModelname(const char* string, int32_t allegedLength);

// ---- Getters (type, record); null or 0 for a type they do not serve ----------------
VGK_API int32_t IDM_idm_idmmodel_getVol(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getGroup(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getUser(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getPath(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getModelname(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getApldata1(int32_t type, const void* Model);
VGK_API void* IDM_idm_idmmodel_getApldata2(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getOverlayF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getPlotF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getRasterF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getImageF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getLayoutF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getReadF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getCompF(int32_t type, const void* Model);
VGK_API int32_t IDM_idm_idmmodel_getDwgtype(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getDwgver(int32_t type, const void* Model);
VGK_API double IDM_idm_idmmodel_getDwgsize(int32_t type, const void* Model);
VGK_API _idm_date* IDM_idm_idmmodel_getCreate(int32_t type, const void* Model);
VGK_API _idm_date* IDM_idm_idmmodel_getUpdate(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getModeltext(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getPassword(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getCuserid(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getUuserid(int32_t type, const void* Model);
VGK_API char* IDM_idm_idmmodel_getModelnameS(const _idm_search* Search);
VGK_API char* IDM_idm_idmmodel_getModeltextS(const _idm_search* Search);

// ---- Setters (type, record, value): 1, or 0 (mostly with 160) leaving the record --
VGK_API int32_t IDM_idm_idmmodel_putVol(int32_t type, void* Model, int32_t vol);
VGK_API int32_t IDM_idm_idmmodel_putGroup(int32_t type, void* Model, const char* group);
VGK_API int32_t IDM_idm_idmmodel_putUser(int32_t type, void* Model, const char* user);
VGK_API int32_t IDM_idm_idmmodel_putPath(int32_t type, void* Model, const char* path);
VGK_API int32_t IDM_idm_idmmodel_putModelname(int32_t type, void* Model, const char* modelname);
VGK_API int32_t IDM_idm_idmmodel_putApldata1(int32_t type, void* Model, int32_t value);
VGK_API int32_t IDM_idm_idmmodel_putApldata2(int32_t type, void* Model, void* value);
VGK_API int32_t IDM_idm_idmmodel_putOverlayF(int32_t type, void* Model, int32_t flag);
VGK_API int32_t IDM_idm_idmmodel_putPlotF(int32_t type, void* Model, int32_t flag);
VGK_API int32_t IDM_idm_idmmodel_putRasterF(int32_t type, void* Model, int32_t flag);
VGK_API int32_t IDM_idm_idmmodel_putImageF(int32_t type, void* Model, int32_t flag);
VGK_API int32_t IDM_idm_idmmodel_putLayoutF(int32_t type, void* Model, int32_t flag);
VGK_API int32_t IDM_idm_idmmodel_putReadF(int32_t type, void* Model, int32_t readFlag);
VGK_API int32_t IDM_idm_idmmodel_putCompF(int32_t type, void* Model, int32_t compFlag);
VGK_API int32_t IDM_idm_idmmodel_putDwgtype(int32_t type, void* Model, int32_t dwgtype);
VGK_API int32_t IDM_idm_idmmodel_putDwgver(int32_t type, void* Model, const char* version);
VGK_API int32_t IDM_idm_idmmodel_putDwgsize(int32_t type, void* Model, double dwgsize);
VGK_API int32_t IDM_idm_idmmodel_putCreate(int32_t type, void* Model, const _idm_date* Date);
VGK_API int32_t IDM_idm_idmmodel_putUpdate(int32_t type, void* Model, const _idm_date* Date);
VGK_API int32_t IDM_idm_idmmodel_putModeltext(int32_t type, void* Model, const char* modeltext);
VGK_API int32_t IDM_idm_idmmodel_putPassword(int32_t type, void* Model, const char* password);
VGK_API int32_t IDM_idm_idmmodel_putCuserid(int32_t type, void* Model, const char* cuserid);
VGK_API int32_t IDM_idm_idmmodel_putUuserid(int32_t type, void* Model, const char* uuserid);
VGK_API int32_t IDM_idm_idmmodel_putModelnameS(_idm_search* Search, const char* modelname);
VGK_API int32_t IDM_idm_idmmodel_putModeltextS(_idm_search* Search, const char* modeltext);

// 1 when the list information of an extended record is sound; otherwise
// resets it and returns 0. Types other than 2 and 4: 1, nothing done.
VGK_API int32_t IDM_idm_idmmodel_chkModelData(int32_t type, void* Model);

// ---- Cursors ---------------------------------------------------------------------------
VGK_API _idm_handle* IDM_idm_memarray_open(_idm_modellist* aList);
VGK_API int32_t IDM_idm_memarray_close(_idm_handle** Handle);
VGK_API uint32_t IDM_idm_memarray_tell(const _idm_handle* Handle);
VGK_API int32_t IDM_idm_memarray_querytype(const _idm_handle* Handle);
VGK_API int32_t IDM_idm_memarray_allocated(const _idm_handle* Handle, uint32_t* count);
VGK_API int32_t IDM_idm_memarray_used(const _idm_handle* Handle, uint32_t* count);
// mode 1 absolute, 2 relative, 3 from the end (num_used - offset).
VGK_API int32_t IDM_idm_memarray_seek(_idm_handle* Handle, int32_t offset, int32_t mode);
VGK_API int32_t IDM_idm_memarray_rectify(_idm_handle* Handle);

VGK_API _idm_models* IDM_idm_memarray_readsp(_idm_handle* Handle);
VGK_API _idm_modelx* IDM_idm_memarray_readxp(_idm_handle* Handle);
VGK_API _idm_models_clear_file* IDM_idm_memarray_readscp(_idm_handle* Handle);
VGK_API _idm_modelx_clear_file* IDM_idm_memarray_readxcp(_idm_handle* Handle);
VGK_API int32_t* IDM_idm_memarray_readep(_idm_handle* Handle);
VGK_API int32_t* IDM_idm_memarray_readip(_idm_handle* Handle);

VGK_API _idm_models* IDM_idm_memarray_watchsp(_idm_handle* Handle);
VGK_API _idm_modelx* IDM_idm_memarray_watchxp(_idm_handle* Handle);
VGK_API _idm_models_clear_file* IDM_idm_memarray_watchscp(_idm_handle* Handle);
VGK_API _idm_modelx_clear_file* IDM_idm_memarray_watchxcp(_idm_handle* Handle);
VGK_API int32_t* IDM_idm_memarray_watchep(_idm_handle* Handle);
VGK_API int32_t* IDM_idm_memarray_watchip(_idm_handle* Handle);

VGK_API uint32_t IDM_idm_memarray_reads(_idm_handle* Handle, _idm_models* Models, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_readx(_idm_handle* Handle, _idm_modelx* Models, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_readsc(_idm_handle* Handle, _idm_models_clear_file* Models, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_readxc(_idm_handle* Handle, _idm_modelx_clear_file* Models, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_reade(_idm_handle* Handle, int32_t* Models, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_readi(_idm_handle* Handle, int32_t* Models, uint32_t count);

VGK_API uint32_t IDM_idm_memarray_writes(_idm_handle* Handle, const _idm_models* records, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_writex(_idm_handle* Handle, const _idm_modelx* records, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_writesc(_idm_handle* Handle, const _idm_models_clear_file* records,
                                          uint32_t count);
VGK_API uint32_t IDM_idm_memarray_writexc(_idm_handle* Handle, const _idm_modelx_clear_file* records,
                                          uint32_t count);
VGK_API uint32_t IDM_idm_memarray_writee(_idm_handle* Handle, const int32_t* records, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_writei(_idm_handle* Handle, const int32_t* records, uint32_t count);

VGK_API uint32_t IDM_idm_memarray_inserts(_idm_handle* Handle, const _idm_models* records, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_insertx(_idm_handle* Handle, const _idm_modelx* records, uint32_t count);
VGK_API uint32_t IDM_idm_memarray_insertsc(_idm_handle* Handle, const _idm_models_clear_file* records,
                                           uint32_t count);
VGK_API uint32_t IDM_idm_memarray_insertxc(_idm_handle* Handle, const _idm_modelx_clear_file* records,
                                           uint32_t count);

VGK_API int32_t IDM_idm_memarray_remove(_idm_handle* Handle, uint32_t count);

// ---- Drawing-record operations on cursors (types 1 to 4) --------------------------
// Outputs: vol; group 5, user 7, path 1025 and modelname 41 bytes (null
// pointers are skipped).
VGK_API int32_t IDM_idm_array_breakdown(_idm_handle* Handle, int32_t* vol, char* group, char* user, char* path,
                                        char* modelname);
VGK_API int32_t IDM_idm_array_breakdown2(_idm_handle* Handle, int32_t* vol, char* group, char* user, char* path,
                                         char* modelname);
VGK_API void* IDM_idm_array_readp(_idm_handle* Handle);
VGK_API int32_t IDM_idm_array_assemble(_idm_handle* Handle, int32_t vol, const char* group, const char* user,
                                       const char* path, const char* modelname);
VGK_API int32_t IDM_idm_array_assemble2(_idm_handle* Handle, int32_t vol, const char* group, const char* user,
                                        const char* path, const char* modelname);
VGK_API int32_t IDM_idm_array_copy(_idm_handle* dest, _idm_handle* source);
VGK_API int32_t IDM_idm_array_ncopy(_idm_handle* dest, _idm_handle* source, uint32_t count, uint32_t* copied);
