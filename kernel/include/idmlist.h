// Drawing lists of the data manager (kernel/datamgr/idmlist.cpp): the
// drawings of a store group and user and the drawing files of a directory,
// made in a start call, handed out in chunks, freed by an end call; the
// volume, group and user lists (idmvol.cpp) and the members of an overlay
// drawing (idmovly.cpp).
//
// All return 1 on success and 0 on failure with an IDM code in the error
// state, unless said otherwise.
#pragma once
#include "idmerr.h"
#include "idmrec.h"
#include "idmutil.h"
#include "vgk_types.h"

// Remote-connection volume not logged on.
enum : int32_t { IDM_RC_NOT_LOGON = 187 };

// ---- store drawings (start, chunk and end calls in idmrec.h) ----
VGK_API void IDM_idm_model_textflag(int32_t textflag);
// Chunk mode of the store family: 0 sequential, otherwise random.
VGK_API void IDM_idm_model_stlistmd(int32_t mode);
VGK_API int32_t IDM_idm_model_rclist(const _idm_models* Request, const _idm_search* Search, _idm_modellist* RC_List);
VGK_API int32_t IDM_idm_model_vglistg(const _idm_models* Request, _idm_chunk* Chunk_data, _idm_modellist* List);
VGK_API int32_t IDM_idm_model_rclistg(const _idm_models* Request, _idm_chunk* Chunk_data, _idm_modellist* List);

// ---- drawing files (start, chunk and end calls in idmrec.h) ----
VGK_API void IDM_idm_cmodel_stlistmd(int32_t mode);

// ---- overlay members (idmovly.cpp) ----
// The members of an overlay drawing: one record per used member whose
// drawing name is the member's 20 characters; the list's used count becomes
// the number listed. 215 for a drawing that is no overlay drawing, 103 for
// a file whose overlay table cannot be read.
// A used member whose name holds a path separator, a drive colon or ".."
// is left out of the list (a member is a drawing of the overlay drawing's
// own directory, and operations carry members by these names).
VGK_API int32_t IDM_idm_overlay_list(const _idm_models* Request, _idm_modellist* List);
VGK_API int32_t IDM_idm_coverlay_list(const _idm_models_clear_file* Request, _idm_modellist* List);
// The members the latest IDM_idm_overlay_list or IDM_idm_coverlay_list left
// out, in table order (a copy, move or delete of an overlay drawing lists
// its members so: asked after it, these are the members it did not carry):
// returns their number (0 after a list that failed); for `index` from 0
// below it, the member's name as its table holds it (trailing blanks cut,
// cut to `size` bytes) and why it was left out in `cause`.
enum : int32_t {
  IDM_OVERLAY_NAME_SEPARATOR = 1,  // the name holds a path separator ("\" or "/")
  IDM_OVERLAY_NAME_DRIVE = 2,      // the name holds a drive colon (":")
  IDM_OVERLAY_NAME_PARENT = 3,     // the name holds ".."
};
VGK_API int32_t IDM_idm_overlay_leftout(int32_t index, char* name, int32_t size, int32_t* cause);
// Why the overlay member name `name` (at most `n` bytes, ending earlier at
// a zero) may not be used as a file name of its drawing's folder: one of the
// IDM_OVERLAY_NAME_ causes, else 0. The second byte of a double-byte
// character of the system code page is part of that character (0x5C ends
// many Shift-JIS kanji), never a separator; '/' is one in any place.
VGK_API int32_t idm_overlay_name_refusal(const char* name, size_t n);

// ---- volumes, groups and users (idmvol.cpp) ----
// Appends the volumes in alias order: store lists (kinds 1, 2) the volumes
// with a valid volume name that are no directory volumes, drawing-file
// lists (kinds 3, 4) the directory volumes; each record sets only vol.
// 200 when the table is empty.
VGK_API int32_t IDM_idm_vol_list(_idm_modellist* List);
// IDM_idm_group_list and IDM_idm_user_list: idmrec.h.
// The next volume/group/user place matching Request (a volume, then a
// group, then a user narrow it): 1 with Target set, or 0 with Target
// cleared when none is left. A null Request ends the walk (1).
VGK_API int32_t IDM_idm_user_find(const _idm_models* Request, int32_t sort, _idm_models* Target);

// ---- drawing delete, rename, compress and protection (idmops.cpp) ----
// Each runs the per-drawing loop over its list (short or extended records
// of its family) with the caller's judge; 1 when every drawing succeeded.
VGK_API int32_t IDM_idm_model_delete(_idm_modellist* Source, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_model_each_delete(_idm_modellist* Source, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_cmodel_delete(_idm_modellist* Source, IDM_JUDGE myJudge);
// The n-th drawing of Cur takes the name of the n-th record of New, in its
// own place.
VGK_API int32_t IDM_idm_model_rename(_idm_modellist* Cur, _idm_modellist* New, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_cmodel_rename(_idm_modellist* Cur, _idm_modellist* New, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_model_compress(_idm_modellist* Target, int32_t flag, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_cmodel_compress(_idm_modellist* Source, int32_t flag, IDM_JUDGE myJudge);
// flag 3 read-only, 4 locked, 1 writable, 7 read-only removed only;
// overfile is not used.
VGK_API int32_t IDM_idm_model_updateflags(_idm_modellist* Target, int32_t flag, int32_t overfile, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_cmodel_updateflags(_idm_modellist* Target, int32_t flag, int32_t overfile, IDM_JUDGE myJudge);

// ---- Copy and move --------------------------------------------------------------------
// The n-th drawing of Source is copied (moved) to the place the n-th record
// of Target names; empty target fields take the source's. overfile bits:
// 1 refuse an existing target (252); 2 (store) refuse a protected target or,
// moving, source (246, 243, 249); 8 (store) refuse a locked one (249). A
// failed copy leaves the target as it was (old bytes or absent); a move
// deletes its source only after the target is written. Store forms carry
// an overlay parent's members when the configuration asks for it.
VGK_API int32_t IDM_idm_model_copy(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_model_move(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_model_each_copy(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile,
                                        IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_model_each_move(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile,
                                        IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_cmodel_copy(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile,
                                    IDM_JUDGE myJudge);
VGK_API int32_t IDM_idm_cmodel_move(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile,
                                    IDM_JUDGE myJudge);
// Byte copies of one drawing: 1, or 0 with the code set and *status_flag 1
// (108 when the target lacks room).
VGK_API int32_t IDM_idm_model_copy2(_idm_models Scopy, _idm_models Tcopy, int32_t* status_flag);
VGK_API int32_t IDM_idm_cmodel_copy2(_idm_models_clear_file Scopy, _idm_models_clear_file Tcopy, int32_t* status_flag);
// Straight from source to target, without work file, date check or verification.
VGK_API int32_t IDM_idm_model_copy1(_idm_models Scopy, _idm_models Tcopy, int32_t* status_flag);
// Fill a drawing record of the given kind (a refused value leaves its field empty); always 1.
VGK_API int32_t IDM_idm_model_assemble(int32_t type, void* Model, int32_t vol, const char* group, const char* user,
                                       const char* modelname);
VGK_API int32_t IDM_idm_cmodel_assemble(int32_t type, void* Model, int32_t vol, const char* path,
                                        const char* modelname);

