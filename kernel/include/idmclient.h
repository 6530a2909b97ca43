// Store client wrappers of the drawing data manager: each makes one call of
// the drawing-store client (two for the privilege checks), translates the
// client's status into an IDM code, keeps open counts for traces and prints
// traces when the debug switches ask for them; and the drawing list
// requests (search, fetch, end) with the parser that turns one list entry
// into a drawing record.
//
// Unless stated otherwise a wrapper returns 0 on success and an IDM code on
// failure, and does not set the error state itself.
#pragma once
#include "idmrec.h"
#include "idmutil.h"
#include "vgk_types.h"

// ---- Process-wide state (kernel/datamgr/datamgr_globals.cpp) -------------------------
VGK_API int32_t Client_dwgopen_count;   // drawings open (traces only)
VGK_API int32_t Client_gflopen_count;   // group files open (traces only)
VGK_API int32_t Client_listmake_count;  // drawing lists made (traces only)
VGK_API int32_t Client_Search_Mode;     // search mode of directory searches

// ---- Privilege checks -------------------------------------------------------------------
// The last successful place of each check is cached, keyed by the log-on
// (IDM_Privilege_Generation); option 0 records the place and clears it.
VGK_API int32_t IDM_idm1_client_ckprv(int32_t opt, const char* host, const char* volume, const char* group,
                                      const char* user);
VGK_API int32_t IDM_idm1_client_ckprv2(int32_t opt, const char* host1, const char* volume1, const char* group1,
                                       const char* user1, const char* host2, const char* volume2,
                                       const char* group2, const char* user2);

// ---- Drawing queries ---------------------------------------------------------------------
VGK_API int32_t IDM_idm1_client_qrydwgtype(const char* host, const char* volume, const char* group,
                                           const char* user, const char* modelname, int32_t* dwgtype);
VGK_API int32_t IDM_idm1_client_getpnfields(const char* host, const char* volume, const char* group,
                                            const char* userid, const char* password, _idm_pn_fields* Pnfields);
VGK_API int32_t IDM_idm1_client_dwgcnt(const char* host, const char* volume, const char* group, const char* user,
                                       int32_t* mdls);
// 1 when the client answered 0, else 0.
VGK_API int32_t IDM_idm1_client_fchk(const char* host, const char* volume, const char* group, const char* user,
                                     int32_t* iret);
VGK_API int32_t IDM_idm1_client_fchk2(const char* host, const char* volume, const char* group, const char* users,
                                      int32_t* rcodes);
VGK_API int32_t IDM_idm1_client_fnusr(const char* host, const char* vol, const char* uid, const char* psw,
                                      const char* group, const char* user);
VGK_API int32_t IDM_idm1_client_fngrp(const char* host, const char* vol, const char* uid, const char* psw,
                                      const char* group);

// ---- Drives and devices (1 success, 0 failure with *rcode) ------------------------------
VGK_API int32_t IDM_idm1_client_sctlmd(const char* host, const char* drv, const char* ftype, int32_t* rcode);
VGK_API int32_t IDM_idm1_client_devcheck(const char* host, const char* path, int32_t* rcode);
VGK_API int32_t IDM_idm1_client_devcheck2(const char* host, const char* path, int32_t* rcode);

// ---- Drawing open and close ------------------------------------------------------------------
VGK_API int32_t IDM_idm1_client_dwgopen(const char* host, const char* volume, const char* group, const char* user,
                                        const char* modelname, int32_t accmode, const char* attr, int32_t dupact,
                                        int32_t size, int32_t* dwg_handle);
VGK_API int32_t IDM_idm1_client_dwgclose(int32_t dwg_handle);
VGK_API int32_t IDM_idm1_client_cdwgopen(const char* host, const char* path, const char* modelname,
                                         int32_t accmode, const char* attr, int32_t dupact, int32_t size,
                                         int32_t* dwg_handle);
VGK_API int32_t IDM_idm1_client_cdwgclose(int32_t dwg_handle);

// ---- Drawing delete and rename (passwords are handed to the store only) --------------
VGK_API int32_t IDM_idm1_client_dwgdelete(const char* host, const char* volume, const char* group,
                                          const char* user, const char* modelname, int32_t level);
VGK_API int32_t IDM_idm1_client_cdwgdelete(const char* host, const char* path, const char* modelname,
                                           int32_t level);
VGK_API int32_t IDM_idm1_client_dwgrename(const char* host, const char* volume, const char* group,
                                          const char* user, const char* current, const char* newname,
                                          int32_t level, const char* password);
VGK_API int32_t IDM_idm1_client_cdwgrename(const char* host, const char* path, const char* current,
                                           const char* newname, int32_t level, const char* password);

// ---- Group files (local non-zero: a file of this machine) ---------------------------
VGK_API int32_t IDM_idm1_client_gflopen(int32_t local, const char* host, const char* filepath, int32_t accmode,
                                        int32_t* filehandle);
VGK_API int32_t IDM_idm1_client_gflclose(int32_t local, int32_t filehandle);
// 1 when length bytes were read, -1 at the end of the file, else an IDM code.
VGK_API int32_t IDM_idm1_client_gflread(int32_t local, int32_t filehandle, int32_t length, void* readbuff,
                                        int32_t* readlength);
VGK_API int32_t IDM_idm1_client_gflwrite(int32_t local, int32_t filehandle, int32_t length, const void* writebuff,
                                         int32_t* writelength);
VGK_API int32_t IDM_idm1_client_gflseek(int32_t local, int32_t filehandle, int32_t origin, int32_t offset,
                                        int32_t* curpos);

// ---- Drawing list requests ---------------------------------------------------------------
struct TAG_VGSV_LIST5M;
// Builds the store's search request from a search record (store: a user
// directory; otherwise a directory of drawing files).
VGK_API void IDM_idm1_client_mkreq(int32_t store, const _idm_search* Search, TAG_VGSV_LIST5M* request);
VGK_API int32_t IDM_idm1_client_listm(const char* host, const char* volume, const char* group, const char* user,
                                      const _idm_search* Search, int32_t* mdlcnt, int32_t* list_handle);
VGK_API int32_t IDM_idm1_client_clistm(const char* host, const char* path, const _idm_search* Search,
                                       int32_t* mdlcnt, int32_t* list_handle);
// 1 (rcode 0, or 164 past the end), or 0 with rcode the IDM code.
VGK_API int32_t IDM_idm1_client_listg(int32_t List_Handle, int32_t start, int32_t getcnt, int32_t* mdlcnt,
                                      void* buff, int32_t* rcode);
VGK_API int32_t IDM_idm1_client_clistg(int32_t List_Handle, int32_t start, int32_t getcnt, int32_t* mdlcnt,
                                       void* buff, int32_t* rcode);
VGK_API int32_t IDM_idm1_client_listc(int32_t list_handle);
VGK_API int32_t IDM_idm1_client_clistc(int32_t list_handle);
VGK_API void IDM_idm1_client_stsearchmd(int32_t mode);
// Fills the list information and name of a drawing record of type 1 to 4
// from one list entry of buffsize bytes; 1, or 0 for another type.
VGK_API int32_t IDM_idm1_mdllist_setdata(int32_t type, int32_t buffsize, const void* buff, void* modellist);
