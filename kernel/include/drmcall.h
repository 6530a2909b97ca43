// Referenced drawings: a drawing of a drawing store opened as an extra
// model for the symbol services and closed again, and the two mode words
// that tell them whether they work in the drawing system or on an imported
// drawing (kernel/import/drmcall.cpp).
#pragma once
#include "vgk_types.h"

// The caller's callback: option 1 reports the outcome status; option 2 asks
// whether a password-protected drawing may be used and receives its
// password (8 characters, ended); a non-zero answer refuses it.
using DRM_CALLBACK = int32_t (*)(int32_t option, int32_t drv, const char* group, const char* user,
                                 const char* dwgid, int32_t status, char* passwd);

// 0 without doing anything when bit 0 of call_option is set; else
// C_drm_flcall. ovret is not used.
VGK_API int32_t C_dwgut_dwgcall(int32_t call_option, int32_t drv, const char* group, const char* user,
                                const char* dwgid, int32_t drm_option, DRM_CALLBACK callcb, int32_t* mno,
                                int32_t* ovret);
// Opens drawing dwgid of volume row drv as a new model: 0 and *mno; else
// 52 directory volume not allowed, 60 volume, 20/25/90 privilege, 20/60/99
// directory, the loader's status (1 not found, also for a name holding a
// path separator, a drive prefix or ".."), 56 unresolved part links, 55
// drawing in status "O" refused, 140 bad overlay member, 80 password
// refused; *mno 0 after any failure.
VGK_API int32_t C_drm_flcall(int32_t drv, const char* group, const char* user, const char* dwgid,
                             int32_t drm_option, DRM_CALLBACK callcb, int32_t* mno);
// 1 and the 8-character password (9 bytes, cleared first) when the model's
// drawing record says "2" (protected); else 0.
VGK_API int32_t C_drm_flcall_g_passwd(int32_t mno, char* passwd);
// Moves the drawing record's security into the model table and leaves the
// record "1" and eight blanks: 0.
VGK_API int32_t C_drm_flcall_s_passwd(int32_t mno);
// Deletes the active model's overlay members that repeat the drawing's own
// name or another member's (first 20 characters, any case): the status of
// writing the table back.
VGK_API int32_t C_drm_flcall_del_dupmem(const char* dwgid);
// Closes a model opened by C_drm_flcall: 0.
VGK_API int32_t C_dwgut_dwgclose(int32_t mno);
VGK_API int32_t C_drm_set_drwsys(int32_t flg);
VGK_API int32_t C_drm_set_impdwg(int32_t flg);
VGK_API int32_t C_drm_get_drwsys(void);
// 1 whenever the drawing-system mode is 2, else the imported-drawing mode.
VGK_API int32_t C_drm_get_impdwg(void);

// Services of other areas the call uses.
// Linked-part information of model mno: option 1 the unresolved-link flag,
// 2 the links-exist flag, into *flag; 0.
VGK_API int32_t C_parts_drmcminf(int32_t option, int32_t mno, int32_t* flag);
// Loads the linked-part management data of a drawing: 0.
VGK_API int32_t C_parts_aplsvdat(int32_t drv, const char* group, const char* user, const char* dwgid, int32_t mno);
// 0 when the drawing's and its overlay members' names are valid for the
// volume; 140 a name not valid; 130 two names the same (server types 13, 99).
// The names of model mno's drawing and overlay members checked before they
// are filed on volume drv: 0, 140 with the invalid one in dupid, 130 with
// two equal ones (names without case); option 2 copies the two names kept
// from the last failed check. dupid holds two 21-byte names.
VGK_API int32_t C_flut_dupmemck(int32_t option, int32_t drv, int32_t mno, char* dupid);
// Removes the referenced-drawing details of the active model: their number.
VGK_API int32_t C_meers_ersbadd(void);
// Compacts the active model's header area (option 2).
VGK_API void C_mgrpl_hdpack(int32_t option, int32_t* iret);
