// Drawing-store client: the single entry layer of the kernel for drawings,
// drawing files, general files, application-data records, users and
// privileges and the control calls of a drawing store.
//
// Every store entry looks at the process-wide connection type
// (lConnectType): with bit 0x10 set it calls the local store (the C_com_*
// functions, which talk to the in-process server PkLIO over COM, or a fixed
// local answer); otherwise it forwards the call, argument for argument, to
// the entry of the same operation in the outside network library "vgtcp",
// loaded on first use from the directory of the setting "VGSVPATH" only.
//
// Results are store statuses (vgsvstat.h): 0 success, 100 + n a short
// transfer of n bytes on the read and write calls, 99 a rejected argument
// or a missing network library or entry (-2 in the user and privilege
// family, whose list calls return counts).
//
// Texts are zero-terminated Shift-JIS byte strings; "long" of the original
// interface is int32_t. Records passed by pointer belong to their owners:
// the local store's records are declared in pkitf.h, TAG_VGSV_GETCMI in
// aplarea.h; those owned by this library are declared here.
#pragma once
#include "vgk_types.h"

// Gives the kernel one C-style set of calls for drawings, files, application data and privileges,
// plus the records and process-wide state they rest on. C_dwg_socket chooses the side to work
// with, and lConnectType then steers the store calls. Contents move through int32_t handles: an
// open call fills one in, reads, writes and seeks use it, and a close or cancel ends it; the
// numbered list calls likewise pair a search with a fetch and a final call on its handle.
// C_dwg_v4dwgbgn and C_dwg_v4dwgend can bracket writing as a session, whose progress sits in
// V4DWGF. Many operations come in two forms, one addressed by volume, group and user, the other
// (_c_) by directory.
struct TAG_VGSV_DEVCHK;
// A forward declaration is enough for these records because the prototypes take them by pointer
// only. Code that fills or reads one needs the full definition from its owner's header.
struct TAG_VGSV_SLCKI;
struct TAG_VGSV_DRMACC;
struct TAG_VGSV_LIST3M;
struct TAG_VGSV_LIST4M;
struct TAG_VGSV_LIST5M;
struct TAG_VGSV_GETCMI;

// ---- Records of the control family ------------------------------------------

// Per-host client record, kept per host number (all fields 16-bit).
struct CLNTKEEPTBL_2 {
  // Version 4 revision 1 is stored as 401, while C_dwg_cltver takes the two numbers separately. A
  // revision of 100 or more would run into the version part.
  int16_t nClientVer;        // client version * 100 + revision
  int16_t nDwgVerBits;       // drawing class bits of the client
  // Bounds the four arrays that follow: with 2 here, only indexes 0 and 1 carry sort keys and the
  // rest must be ignored.
  int16_t nSortKeyNum;       // sort keys in use, 0 to 10
  // The four sort arrays run in parallel, so index i of each describes the same key. Reordering
  // keys means moving all four entries together.
  int16_t nSortKeyType[10];  // 1 to 5
  int16_t nSortKeyDir[10];
  int16_t nSortBgnPos[10];
  int16_t nSortEndPos[10];
  // Indexed by letter from A = 0, so drive D is entry 3 and Z is entry 25. The values are plain
  // numbers here, whereas TAG_VGSV_SCTLMD carries the same 0 to 5 range as digit characters.
  int16_t nVgFmtType[26];    // drawing file type of drive A to Z (0 to 5)
};
// 3 single fields, 4 arrays of 10 and one of 26 make 69 two-byte fields, hence 138 bytes without
// padding. C_io_ClntKeepInfo takes its record as an untyped pointer with a length, so the compiler
// cannot catch a layout change there; this check does.
static_assert(sizeof(CLNTKEEPTBL_2) == 138);

// Write-session record (one per process: V4DWGF).
struct TAG_V4DWGF_VG {
  // These widths include the terminating zero: the division holds 4 bytes, the user 6 and the
  // drawing name 20. As the texts are Shift-JIS, a name of two-byte characters fits only 10 of
  // them.
  char div[5];
  char grp[5];
  char usr[7];
  char dwg[21];
  char dwid[2];
};
struct TAG_V4DWGF_OS {
  char dir[256];
  // Room for 80 bytes and the terminator, thus 40 two-byte characters. A cut made at a byte count
  // can split a character in half.
  char name[81];
};
struct TAG_V4DWGF_2 {
  // Read together with end_flg: this one tells that a session is under way, the other that its end
  // has already run, so a finished session can be told from one that was not started.
  int16_t bgn_flg;    // 1 while a write session is open
  int16_t end_flg;    // 1 once the session's end has run
  int16_t ident;      // 1 after the begin
  // Comes with a special value because 0 would be ambiguous: -1 says that no records were
  // announced. C_dwg_v4dwgbgn receives the announced number in lSetApNum.
  int16_t nMaxApNum;  // application-data records announced; -1 none
  // With 3 records announced, this runs from 0 up to 3, and the session has all its records once
  // it equals nMaxApNum. It must not be incremented from -1, which would turn "none announced"
  // into an apparent count of 0.
  int16_t nApNumCnt;  // records written so far; -1 when none announced
  // The handle in lProcHdl has to be read in the light of this value, since it tells which kind of
  // processing the session is doing.
  int16_t nProcType;  // 4 drawing file through the local store; 2, 3 other; 0 none
  int16_t nErrSts;    // 3 after a failure of the application-data client
  // Fills the two bytes that alignment would otherwise insert: eight 16-bit fields put lProcHdl at
  // offset 16.
  int16_t nResv1;
  int32_t lProcHdl;   // client handle of the drawing open for writing
  char szWrkDir[256];
  char szWrkFName[257];
  // One byte more than the 280 that C_dwg_GetLocalHostInfo may fill, so a host name using that
  // whole buffer still fits.
  char szHostName[281];
  union {
    // Shares its storage with VG, so filling one view overwrites the other: the 40 bytes of VG lie
    // over the start of OS.dir. The union carries no tag of its own, and a reader must know which
    // form of addressing opened the drawing.
    TAG_V4DWGF_VG VG;
    TAG_V4DWGF_OS OS;
  } OpenParam;
};
// 256 + 81 bytes; a struct of chars only has no padding. It is the larger union member (VG takes
// 40 bytes), so it fixes the space OpenParam needs.
static_assert(sizeof(TAG_V4DWGF_OS) == 337);

// Drive file-type table entry of C_dwg_sctlmd (27 entries).
struct TAG_VGSV_SCTLMD {
  // 26 letters and the closing zero entry explain the 27 entries. A table that names all the
  // drives still needs that last entry, or a scan would run past its end.
  char drv;  // drive letter; 0 ends the table
  // A character, not a number: type 4 is '4', which is 52 in memory. Subtract '0' before comparing
  // it with an nVgFmtType value.
  char set;  // requested file type, digit '0' to '5'
  char rst;  // resulting file type, written back as a digit
  char rsv;
};
// Four one-byte fields, so the whole table of 27 entries is 108 bytes and entries follow each
// other without gaps.
static_assert(sizeof(TAG_VGSV_SCTLMD) == 4);

// Parameter block of C_dwg_v4dwgbgn; lBufSize must be 12.
struct TAG_VGSV_V4DWGBGN {
  // 12 is two int32_t fields plus a 4-byte pointer. In a 64-bit build sizeof gives 16 because the
  // pointer takes 8 bytes, so set the literal 12 here and not sizeof.
  int32_t lBufSize;
  int32_t lSetApNum;  // application-data records to be written
  void* pExpParam;
};

// ---- Process-wide state --------------------------------------------------------
VGK_API int32_t lConnectType;     // bit 0x10: local store; 1 at load (server)
// The 16-bit flags in this group are separate from lConnectType: they record what has been started
// or loaded, while the bit in lConnectType decides where a call goes. The load value 1 has bit
// 0x10 clear, so store calls made before any connect take the network path.
VGK_API int16_t SOCKETINIT_FLAG;  // 1 once the server start-up has run
VGK_API int16_t TCPDLLLOAD_FLAG;  // 1 once vgtcp is loaded
// Meaningful only while TCPDLLLOAD_FLAG is 1. Flag and handle describe one state and have to
// change together.
VGK_API void* TCPHMD;             // module handle of vgtcp
// These eight flags match, in name and order, the eight clean functions declared below, from
// C_dwg_func_clean to C_dwg_func_dll2_clean. A new family of network entries needs a member on
// both sides.
VGK_API int16_t REINIT_DWG_FLAG, REINIT_CLR1_FLAG, REINIT_CTL_FLAG, REINIT_GFL_FLAG, REINIT_CLR2_FLAG,
    REINIT_APL_FLAG, REINIT_RPR_FLAG, REINIT_DLL2_FLAG;
// There is a single record for the process, so it can describe one write session at a time. A
// second begin before the first has ended would have nowhere else to keep its state.
VGK_API TAG_V4DWGF_2 V4DWGF;

// ---- Connection (Part of the connect switch) -----------------------------------
// lOp 1 connect to the server, 2 disconnect, 17 and 20 connect to the local
// store, 18 disconnect from it. 0, 2 (network library not found) or 60.
VGK_API int32_t C_dwg_socket(int32_t lOp);
// Returns int16_t, unlike the int32_t store statuses, so do not hand its result on as one without
// checking what the caller expects.
VGK_API int16_t C_dwg_load_clntdll(void);
VGK_API void C_dwg_get_clntdllname(char* pszClntDllName /* 256 bytes */);
// Returns the text by pointer instead of filling a caller's buffer as C_dwg_get_clntdllname does.
// The result is const, and callers must not write through it.
VGK_API const char* C_dwg_make_clntdllname(void);
// Entry addresses taken from a library become invalid once it is unloaded. Nothing may call
// through a kept address until the library has been loaded and the entry looked up again.
VGK_API int16_t C_dwg_free_clntdll(void);
VGK_API void C_dwg_func_clean(void);
VGK_API void C_clr_func_clean1(void);
VGK_API void C_ctl_func_clean(void);
VGK_API void C_gfl_func_clean(void);
VGK_API void C_clr_func_clean2(void);
VGK_API void C_apl_func_clean(void);
VGK_API void C_rpr_func_clean(void);
VGK_API void C_dwg_func_dll2_clean(void);

// ---- Drawing entries, older addressing -------------------------------------------
VGK_API int32_t C_dwg_list(const char* hn, const char* vol, const char* grp, const char* ur, const char* wil,
                           int32_t op1, int32_t op2, uint32_t* sta, uint32_t* stp, int32_t* cnt, char* buf);
// buf comes without a length, so the call has no way to limit what it writes to the caller's
// space. The caller must know the full record size beforehand; the same goes for C_dwg_shtxt2 and
// C_dwg_shtxt4.
VGK_API int32_t C_dwg_shtxt(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                            char* buf);
VGK_API int32_t C_dwg_time(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                           int32_t op, int32_t* buf /* 6 */);
VGK_API int32_t C_dwg_delete(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t op);
VGK_API int32_t C_dwg_attr(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                           int32_t op, char* buf, char* at);
VGK_API int32_t C_dwg_rename(const char* hn, const char* vol, const char* gr, const char* ur, const char* onm,
                             const char* nnm, int32_t op, const char* pw);
// The return value is a status and the handle arrives in *hd. Handles of drawings, drawing files,
// general files, lists and records are all plain int32_t, so the compiler does not notice one
// passed to the wrong family.
VGK_API int32_t C_dwg_open(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                           int32_t acm, const char* sts, int32_t dpa, int32_t msz, int32_t* hd);
// A nonzero result is not always a failure: asking for 4096 bytes and getting 1000 returns 1100,
// and getting none returns 100. Test for values of 100 and above before treating the result as an
// error.
VGK_API int32_t C_dwg_read(int32_t hd, void* buf, int32_t ln, int32_t* rln);
// A short write also reports 100 + n, and by then n bytes have been transferred. A caller that
// repeats the whole buffer would write those bytes twice; it has to go on after them.
VGK_API int32_t C_dwg_write(int32_t hd, const void* buf, int32_t ln, int32_t* wln);
VGK_API int32_t C_dwg_seek(int32_t hd, int32_t fn, int32_t cp, int32_t* rp);
// For a drawing opened for writing, this is the ending that keeps the data. An error path should
// use C_dwg_cancel, because closing after a partial write would put the incomplete drawing in
// place of the old one.
VGK_API int32_t C_dwg_close(int32_t hd);
// Closes a drawing opened for writing without keeping what was written: the
// drawing stays as it was (old bytes or absent). A read handle is closed.
VGK_API int32_t C_dwg_cancel(int32_t hd);
VGK_API int32_t C_dwg_idchg(const char* id);
VGK_API int32_t C_dwg_fchk(const char* hn, const char* vol, const char* gr, const char* ur, int32_t* kid);
VGK_API int32_t C_dwg_vol(const char* hn, uint32_t sta, uint32_t stp, int32_t* cnt, char* buf);
VGK_API int32_t C_dwg_mkdir(const char* hn, const char* vol, const char* gr, const char* ur);
VGK_API int32_t C_dwg_rmdir(const char* hn, const char* vol, const char* gr, const char* ur);
VGK_API int32_t C_dwg_ckdir(const char* hn, const char* vol, const char* gr, const char* ur);
VGK_API int32_t C_dwg_gtfnm(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                            char* buf);
VGK_API int32_t C_dwg_dspace(const char* hn, const char* vol, int32_t* spc);
VGK_API int32_t C_dwg_fchk2(const char* hn, const char* vol, const char* gr, const char* ur2, int32_t* kid2);
// sta and stp are pointers here, while C_dwg_vol takes them by value. The call can change the
// range, so pass variables of your own and do not assume that they keep their values between
// calls.
VGK_API int32_t C_dwg_list2(const char* hn, const char* vol, const char* grp, const char* ur, const char* wil,
                            int32_t op1, int32_t op2, uint32_t* sta, uint32_t* stp, int32_t* cnt, char* buf);
VGK_API int32_t C_dwg_shtxt2(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             char* buf);
VGK_API int32_t C_dwg_dwgcnt(const char* hn, const char* vol, const char* gr, const char* ur, int32_t* cnt);
// At most 100 (C_dwg_tran) and 50 (C_dwg_tran2) drawings per call; more give 48.
VGK_API int32_t C_dwg_tran(int32_t flag, int32_t dupflg, const char* hni, const char* voli, const char* gri,
                           const char* uri, const char* hno, const char* volo, const char* gro, const char* uro,
                           int32_t num, const char* pnfnlist, int32_t* rclist);
VGK_API int32_t C_dwg_getdwgv(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                              int32_t* ver /* 2 */, int32_t* fmt);
// One return status cannot tell which of several drawings failed, so the codes come back in rclist
// as well. Give it room for num entries: 3 drawings need 12 bytes.
VGK_API int32_t C_dwg_mdelete(const char* hn, const char* vol, const char* gr, const char* ur, int32_t num,
                              const char* dwg, int32_t op, int32_t* rclist);
// The limit of 50 is half that of C_dwg_tran, so code moved from one to the other must split its
// work again: 120 drawings go in one C_dwg_tran2 call each of 50, 50 and 20, and a single call of
// 120 returns 48. That value lies outside the general statuses and needs its own test.
VGK_API int32_t C_dwg_tran2(int32_t flag, int32_t dupflg, int32_t dwgdat, const char* hni, const char* voli,
                            const char* gri, const char* uri, const char* hno, const char* volo, const char* gro,
                            const char* uro, int32_t num, const char* pnfnlist, const char* newlist,
                            int32_t* rclist);
VGK_API int32_t C_dwg_apipack1(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                               char* o_buf);
VGK_API int32_t C_dwg_list3m(const char* hn, const char* vol, const char* gr, const char* ur,
                             TAG_VGSV_LIST3M* prms, int32_t* getcnt, int32_t* fhdl);
// Works on the handle that C_dwg_list3m stored in *fhdl, so one search can serve several fetches.
// The list4 and list5 calls follow the same three steps, each with handles of its own.
VGK_API int32_t C_dwg_list3g(int32_t fhdl, int32_t strno, int32_t nmrno, int32_t* cnt, char* buf);
// Last step for a handle from C_dwg_list3m. Call it on the error paths after a successful search
// too, and do not fetch with that handle afterwards.
VGK_API int32_t C_dwg_list3c(int32_t fhdl);
VGK_API int32_t C_dwg_drmacc(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             TAG_VGSV_DRMACC* ioprm);
VGK_API int32_t C_dwg_chkindex(const char* hn, const char* vol, const char* gr, const char* ur, int32_t* flg,
                               int32_t* mktm /* 6 */);
VGK_API int32_t C_dwg_compress(const char* pszHostName, const char* pszDiv, const char* pszGrp, const char* pszUsr,
                               const char* pszDwg, int32_t lCmpOp, int32_t lCmpKind, int32_t lCmpOp2);
VGK_API int32_t C_dwg_list4m(const char* pszHostName, const char* pszDiv, const char* pszGrp, const char* pszUsr,
                             TAG_VGSV_LIST4M* pSrchParam, int32_t* plGetCnt, int32_t* phList4);
VGK_API int32_t C_dwg_list4g(int32_t hList4, int32_t lStartRec, int32_t lRecNum, int32_t* plGetCnt,
                             void* pzLst4Dat);
VGK_API int32_t C_dwg_list4c(int32_t hList4);
VGK_API int32_t C_dwg_shtxt4(const char* pszHostName, const char* pszDiv, const char* pszGrp, const char* pszUsr,
                             const char* pszDwgName, uint8_t* pbyBuf);
VGK_API int32_t C_dwg_apipack2(const char* pszHostName, const char* pszDiv, const char* pszGrp,
                               const char* pszUsr, const char* pszDwgName, int16_t nGetOp, uint8_t* pbyBuf);
VGK_API int32_t C_dwg_lock(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                           int32_t op, const char* ibuf, char* obuf, int32_t* sts);
VGK_API int32_t C_dwg_list5m(const char* pszHostName, const char* pszDiv, const char* pszGrp, const char* pszUsr,
                             TAG_VGSV_LIST5M* pSrchParam, int32_t* plGetCnt, int32_t* phList5);
VGK_API int32_t C_dwg_list5g(int32_t hList5, int32_t lStartRec, int32_t lRecNum, int32_t* plGetCnt,
                             void* pzLst5Dat);
VGK_API int32_t C_dwg_list5c(int32_t hList5);
VGK_API int32_t C_dwg_dspace2(const char* pszHostname, const char* pszVolume, const char* pszGroup,
                              const char* pszUser, int32_t* plFreeBytes);

// ---- Drawing-file entries ------------------------------------------------------------
VGK_API int32_t C_dwg_c_time(const char* hn, const char* dir, const char* dwg, int32_t op, int32_t* buf /* 6 */);
VGK_API int32_t C_dwg_c_delete(const char* pszHostName, const char* pszDirPath, const char* pszDwgName,
                               int32_t lOp);
VGK_API int32_t C_dwg_c_attr(const char* hn, const char* dir, const char* dwg, int32_t op, char* buf /* 9 */,
                             char* at /* 3 */);
VGK_API int32_t C_dwg_c_rename(const char* pszHostName, const char* pszDirPath, const char* pszOldDwgName,
                               const char* pszNewDwgName, int32_t lOp, const char* pszPassWord);
// acm 1 writes (inside a write session the commit waits for its end), any
// other value reads. The handle goes to *hd.
VGK_API int32_t C_dwg_c_open(const char* hn, const char* dir, const char* dwg, int32_t acm, const char* sts,
                             int32_t dpa, int32_t msz, int32_t* hd);
VGK_API int32_t C_dwg_c_read(int32_t hd, void* buf, int32_t ln, int32_t* rln);
VGK_API int32_t C_dwg_c_write(int32_t hd, const void* buf, int32_t ln, int32_t* wln);
VGK_API int32_t C_dwg_c_seek(int32_t hd, int32_t fn, int32_t cp, int32_t* rp);
// Outside a write session this completes the write; inside one the commit waits for the end of the
// session. A successful close is then no proof that the drawing file is already in its final
// state.
VGK_API int32_t C_dwg_c_close(int32_t hd);
VGK_API int32_t C_dwg_c_cancel(int32_t hd);  // as C_dwg_cancel, for drawing files
VGK_API int32_t C_dwg_c_fchk(const char* hn, const char* dir, const char* wcard);
VGK_API int32_t C_dwg_c_list2(const char* hn, const char* dir, const char* wil, int32_t op1, int32_t op2,
                              uint32_t* sta, uint32_t* stp, int32_t* cnt, char* buf);
VGK_API int32_t C_dwg_c_shtxt2(const char* hname, const char* dir, const char* fname, char* buf);
VGK_API int32_t C_dwg_c_dwgcnt(const char* hn, const char* dir, const char* fname, int32_t* cnt);
VGK_API int32_t C_dwg_c_srtmod(const char* hn, const char* rsv, int32_t* p1, int32_t* p2, int32_t* p3);
VGK_API int32_t C_dwg_c_list3m(const char* hn, const char* dir, TAG_VGSV_LIST3M* prms, int32_t* getcnt,
                               int32_t* fhdl);
VGK_API int32_t C_dwg_c_list3g(int32_t fhdl, int32_t strno, int32_t nmrno, int32_t* cnt, char* buf);
VGK_API int32_t C_dwg_c_list3c(int32_t fhdl);
VGK_API int32_t C_dwg_c_drmacc(const char* hn, const char* dir, const char* dwg, TAG_VGSV_DRMACC* ioprm);
VGK_API int32_t C_dwg_c_compress(const char* pszHostName, const char* pszDir, const char* pszDwgFName,
                                 int32_t lCmpOp, int32_t lCmpKind, int32_t lCmpOp2);
VGK_API int32_t C_dwg_c_list4m(const char* pszHostName, const char* pszDir, TAG_VGSV_LIST4M* pSrchParam,
                               int32_t* plGetCnt, int32_t* phList4);
// The third argument is named as an end record, where C_dwg_list4g names a number of records. The
// two readings agree only when counting starts at 1: ten records from 11 on are end 20 but number
// 10. Both are int32_t, so the compiler does not flag a mix-up.
VGK_API int32_t C_dwg_c_list4g(int32_t hList4, int32_t lStartRec, int32_t lEndRec, int32_t* plGetCnt,
                               void* psLst4Rec);
VGK_API int32_t C_dwg_c_list4c(int32_t hList4);
VGK_API int32_t C_dwg_c_shtxt4(const char* pszHostName, const char* pszDir, const char* pszFileName,
                               uint8_t* pbyBuf);
VGK_API int32_t C_dwg_c_apipack2(const char* pszHostName, const char* pszDir, const char* pszFileName,
                                 int16_t nGetOp, uint8_t* pbyBuf);
VGK_API int32_t C_dwg_c_lock(const char* pszHostName, const char* pszDir, const char* pszFileName, int32_t nGetOp,
                             const char* ibuf, char* obuf, int32_t* sts);
VGK_API int32_t C_dwg_c_list5m(const char* pszHostName, const char* pszDir, TAG_VGSV_LIST5M* pSrchParam,
                               int32_t* plGetCnt, int32_t* phList5);
// Has the same end-record argument as C_dwg_c_list4g, in contrast to the record number of
// C_dwg_list5g.
VGK_API int32_t C_dwg_c_list5g(int32_t hList5, int32_t lStartRec, int32_t lEndRec, int32_t* plGetCnt,
                               void* psLst5Rec);
VGK_API int32_t C_dwg_c_list5c(int32_t hList5);
// lOp 0 reads (*plAttr 4 read-only, else 6), 4 makes read-only, 6 writable.
VGK_API int32_t C_dwg_c_flattr(const char* pszHostName, const char* pszDir, const char* pszFileName, int32_t lOp,
                               int32_t* plAttr);

// ---- General-file entries ------------------------------------------------------------
VGK_API int32_t C_gfl_open(const char* hn, const char* pth, int32_t acm, int32_t* hd);
// Follows the short-transfer rule of C_dwg_read: a transfer of 1000 bytes out of 4096 requested
// gives 1100.
VGK_API int32_t C_gfl_read(int32_t hd, void* buf, int32_t ln, int32_t* rln);
VGK_API int32_t C_gfl_write(int32_t hd, const void* buf, int32_t ln, int32_t* wln);
VGK_API int32_t C_gfl_seek(int32_t hd, int32_t fn, int32_t cp, int32_t* rp);
// This family has no cancel call to match C_dwg_cancel, so what was written cannot be taken back
// at the close. A caller that needs all or nothing has to arrange that itself.
VGK_API int32_t C_gfl_close(int32_t hd);
VGK_API int32_t C_gfl_rename(const char* hn, const char* pth, const char* nfn);
VGK_API int32_t C_gfl_delete(const char* hn, const char* pth);
VGK_API int32_t C_gfl_time(const char* hn, const char* pth, int32_t op, int32_t* buf /* 6 */);
VGK_API int32_t C_gfl_gtname(const char* hn, const char* dr, const char* rnm, char* tnm);
VGK_API int32_t C_gfl_ckdir(const char* hn, const char* dir);
VGK_API int32_t C_gfl_sbdir(const char* hn, const char* dir, int32_t len, uint32_t sta, uint32_t stp, int32_t* cnt,
                            char* buf);
VGK_API int32_t C_gfl_namefind(const char* hn, const char* dir, const char* wild, int32_t pos, char* gtname);
// The size comes back as a signed 32-bit value, which can express at most 2147483647 bytes.
VGK_API int32_t C_gfl_getsize(const char* hn, const char* fpth, int32_t* size);
// The i arguments carry owner, group and mode in by value, and the o pointers carry them out, with
// op choosing the action. New settings and reported ones therefore never share a variable.
VGK_API int32_t C_gfl_filemode(const char* hn, const char* fpth, int32_t op, int32_t iown, int32_t igrp,
                               int32_t imod, int32_t* oown, int32_t* ogrp, int32_t* omod);
VGK_API int32_t C_gfl_devcheck(const char* hname, TAG_VGSV_DEVCHK* ioprm);
VGK_API int32_t C_gfl_access(const char* hname, const char* fname, int32_t acc);
VGK_API int32_t C_gfl_gettmpdir(const char* hname, int32_t dirlen, char* tmpdir, int32_t* freebyte);
VGK_API int32_t C_gfl_mkdir(const char* hname, const char* dir);
VGK_API int32_t C_gfl_sbdirw(const char* hname, const char* dir, const char* wcard, int32_t len, uint32_t sta,
                             uint32_t stp, int32_t* cnt, char* buf);
VGK_API int32_t C_gfl_dspace(const char* hname, const char* dir, int32_t* fspc);
// The handle and the result are neighbouring int16_t pointers, so swapping them compiles without a
// warning. Shared-buffer handles are 16 bits wide, and an int32_t file handle passed in their
// place is silently narrowed: 65537 becomes 1.
VGK_API int32_t C_gfl_sharebuf_create(const char* pszHostName, const char* pszDir, const char* pszShrName,
                                      int32_t lIniSize, int16_t nOption, int16_t* pnShrHdl, int16_t* pnRslt);
// Takes the lock action and the waiting time in seconds; C_gfl_sharebuf_liberate is its
// counterpart. Code that reads a value, changes it and writes it back must keep both transfers
// between the two calls, or another user of the buffer can get in between.
VGK_API int32_t C_gfl_sharebuf_occupy(int16_t nShrHdl, int16_t nOption, int16_t nLockAct, int16_t nWaitSec,
                                      TAG_VGSV_SLCKI* psLckInfo);
// The start position goes with every transfer, so there is no current position to keep and no seek
// call in this group.
VGK_API int32_t C_gfl_sharebuf_read(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, void* pReadBuf,
                                    int32_t* plGetBytes);
VGK_API int32_t C_gfl_sharebuf_write(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, const void* pWriteBuf,
                                     int32_t* plPutBytes);
// Must be reached on every path after a successful occupy, including the failing ones, or other
// users of the buffer keep waiting.
VGK_API int32_t C_gfl_sharebuf_liberate(int16_t nShrHdl);
VGK_API int32_t C_gfl_sharebuf_destroy(int16_t nShrHdl, int16_t nDelOp);
VGK_API int32_t C_gfl_rmdir(const char* pszHostName, const char* pszDir);
VGK_API int32_t C_gfl_dirrename(const char* pszHostName, const char* pszOldDir, const char* pszNewDir);
// nOp 1 get, 2 set (others: 99).
VGK_API int32_t C_gfl_fileattr(const char* pszHostName, const char* pszDir, const char* pszFName, int32_t nOp,
                               int32_t lMask, int32_t lSetAttr, int32_t* plGetAttr);
// Splits the free space into two 32-bit halves, total = high * 4294967296 + low. 5 GiB comes back
// as high 1 and low 1073741824, so looking at the low half alone gives a wrong answer from 4 GiB
// up.
VGK_API int32_t C_gfl_dspace2(const char* szHostName, const char* szDir, uint32_t* pdwLoFreeBytes,
                              uint32_t* pdwHiFreeBytes);

// ---- Application-data entries of drawing files ---------------------------------------
VGK_API int32_t C_apl_c_getnum(const char* hn, const char* dir, const char* dwg, int32_t* num);
VGK_API int32_t C_apl_c_getlen(const char* hn, const char* dir, const char* dwg, int32_t id, int32_t* siz);
// No capacity is passed, so ask C_apl_c_getnum first and provide two int32_t per record: 3 records
// need 6 values, or 24 bytes.
VGK_API int32_t C_apl_c_getida(const char* hn, const char* dir, const char* dwg, int32_t* aplst /* pairs */);
// Reads part of a record without an open handle. With the size from C_apl_c_getlen a long record
// can be fetched in pieces: 10000 bytes through a 4096-byte buffer take reads of 4096, 4096 and
// 1808.
VGK_API int32_t C_apl_c_getadt(const char* hn, const char* dir, const char* dwg, int32_t id, int32_t sta,
                               int32_t ilen, void* buf, int32_t* olen);
VGK_API int32_t C_apl_c_putadt(const char* hn, const char* dir, const char* dwg, int32_t id, int32_t mod,
                               const void* buf, int32_t len);
VGK_API int32_t C_apl_c_deladt(const char* hn, const char* dir, const char* dwg, int32_t id);
VGK_API int32_t C_apl_c_getcmi(const char* hname, const char* dir, const char* fname, int32_t apid,
                               TAG_VGSV_GETCMI* compinfo);
// mod 1 read, 2 write a new record, 3 append; ckind 0 plain, else
// zero-byte suppressed.
VGK_API int32_t C_apl_c_opnapd(const char* hname, const char* dir, const char* fname, int32_t apid, int32_t mod,
                               int32_t ckind, int32_t aplen, int32_t* phdl);
// Takes the handle filled in by C_apl_c_opnapd, whose mode decides whether reading or writing
// fits; a record opened with mode 1 is for this call, modes 2 and 3 are for C_apl_c_wrtapd.
VGK_API int32_t C_apl_c_redapd(int32_t phdl, void* buf, int32_t ilen, int32_t* olen);
VGK_API int32_t C_apl_c_wrtapd(int32_t phdl, const void* buf, int32_t ilen);
VGK_API int32_t C_apl_c_sekapd(int32_t phdl, int32_t func, int32_t ipos, int32_t* opos);
// Hands back a length as well as a status, so the caller must supply a variable for it even when
// only the close matters.
VGK_API int32_t C_apl_c_clsapd(int32_t phdl, int32_t* olen);

// ---- Application-data entries, older addressing --------------------------------------
VGK_API int32_t C_apl_getnum(const char* hn, const char* vol, const char* grp, const char* ur, const char* dwg,
                             int32_t* num);
// Same operation as C_apl_c_getlen, with volume, group and user in place of the directory. The
// rules on sizing buffers and on record handles are the same in both families.
VGK_API int32_t C_apl_getlen(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t id, int32_t* siz);
VGK_API int32_t C_apl_getida(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t* aplst);
VGK_API int32_t C_apl_getadt(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t id, int32_t sta, int32_t ilen, void* buf, int32_t* olen);
VGK_API int32_t C_apl_putadt(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t id, int32_t mod, const void* buf, int32_t len);
VGK_API int32_t C_apl_deladt(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t id);
VGK_API int32_t C_apl_getcmi(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t id, TAG_VGSV_GETCMI* cinfo);
VGK_API int32_t C_apl_opnapd(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                             int32_t id, int32_t mod, int32_t ckind, int32_t aplen, int32_t* phdl);
VGK_API int32_t C_apl_redapd(int32_t phdl, void* buf, int32_t ilen, int32_t* olen);
VGK_API int32_t C_apl_wrtapd(int32_t phdl, const void* buf, int32_t ilen);
VGK_API int32_t C_apl_sekapd(int32_t phdl, int32_t func, int32_t ipos, int32_t* opos);
VGK_API int32_t C_apl_clsapd(int32_t phdl, int32_t* olen);

// ---- Users and privileges -------------------------------------------------------------
// Local store: one local user (id and password the setting "VGLOCALUID",
// default "QORBE"), group "CAD", user "TRAIN", every privilege granted.
// These answers describe the local store only.
VGK_API int32_t C_rpr_ckhed(const char* hostname, const char* vol, char* mode, int32_t* num, char* wsid);
// uid and psw are output buffers here, while C_rpr_fnuid takes them as const input. They come
// without lengths, so the caller must size them for the longest entry.
VGK_API int32_t C_rpr_gtuid(const char* hostname, const char* vol, int32_t pos, char* uid, char* psw, char* cls);
VGK_API int32_t C_rpr_fnuid(const char* hostname, const char* vol, const char* uid, const char* psw, char* cls);
// pos and nmx select a portion of the list, so grpnm must have room for nmx names. The return
// value is a count, and testing it against 0 for success, as with other store calls, would be
// wrong.
VGK_API int32_t C_rpr_gtgrp(const char* hostname, const char* vol, const char* uid, const char* psw, int32_t pos,
                            int32_t nmx, char* grpnm);
VGK_API int32_t C_rpr_fngrp(const char* hostname, const char* vol, const char* uid, const char* psw,
                            const char* grpnm);
VGK_API int32_t C_rpr_ckgrp(const char* hostname, const char* vol, const char* uid, const char* psw,
                            const char* grpnm, int32_t* nf /* 8 */, char* cf /* 8 x 2 */);
VGK_API int32_t C_rpr_fnusr(const char* hostname, const char* vol, const char* uid, const char* psw,
                            const char* grpnm, const char* usrnm);
VGK_API int32_t C_rpr_gtusr(const char* hostname, const char* vol, const char* uid, const char* psw,
                            const char* grpnm, int32_t pos, int32_t nmx, char* usrnm);
VGK_API int32_t C_rpr_infuid(const char* hostname, const char* uid, const char* psw);
VGK_API int32_t C_rpr_gtusrprv(const char* hostname, const char* vol, const char* uid, const char* psw,
                               const char* grpnm, int32_t pos, int32_t nmx, char* usrnm, char* unmprv);
// Uses int16_t for nf and the counts where C_rpr_ckgrp uses int32_t. Arrays cannot be shared
// between the two calls without converting their elements.
VGK_API int32_t C_rpr_ckgrpx(const char* hname, const char* vol, const char* uid, const char* psw, int16_t nmgrp,
                             const char* grpnm, int16_t* nmusr, int16_t* nf, char* cf);
VGK_API int32_t C_rpr_gtprvx(const char* hname, const char* vol, const char* uid, const char* psw, int16_t nmgrp,
                             const char* grpnm, int16_t pos, int16_t nmx, int16_t* nmusr, char* usrnm,
                             char* usrnmprv);
VGK_API int32_t C_rpr_gtprv(const char* hname, const char* vol, const char* uid, const char* psw,
                            const char* grpnm, int32_t pos, int32_t nmx, char* usrnm, int32_t* usrprv);
VGK_API int32_t C_rpr_fnprv(const char* hname, const char* vol, const char* uid, const char* psw,
                            const char* grpnm, const char* usrnm, int32_t* usrprv /* 12 */);
VGK_API int32_t C_rpr_ckprv(const char* hname, const char* vol, const char* uid, const char* psw, int32_t flg,
                            const char* grpnm, const char* usrnm);
// Takes two complete locations, each with host, volume, group and user, but one uid and psw for
// both. Keep the numbered arguments in their sets, since they are all const char* and a swap
// compiles.
VGK_API int32_t C_rpr_ckpr2(const char* hnm1, const char* vol1, const char* uid, const char* psw, int32_t flg,
                            const char* group1, const char* usr1, const char* hnm2, const char* vol2,
                            const char* group2, const char* usr2);
// Returns the count itself, so 0 is a valid answer and only a negative value such as -2 reports a
// failure. It can be used to size the buffer for C_rpr_gtgrp.
VGK_API int32_t C_rpr_gtgrpct(const char* hostname, const char* vol, const char* uid, const char* psw);
VGK_API int32_t C_rpr_gtusrct(const char* hostname, const char* vol, const char* uid, const char* psw,
                              const char* grpnm);
VGK_API int32_t C_rpr_pnew(const char* hostname, const char* vol);

// ---- Control calls --------------------------------------------------------------------
VGK_API int32_t C_dwg_cltver(const char* hn, int32_t ver, int32_t rev);
VGK_API int32_t C_dwg_dwgver(const char* hn, const char* vol, int32_t* ver /* 2 */, int32_t* rev /* 2 */);
VGK_API int32_t C_dwg_socketct(const char* hn);
VGK_API int32_t C_dwg_getsvtp(const char* hn);
VGK_API int32_t C_dwg_getsvtp2(const char* hn, int32_t* sv_typ, int32_t* sv_ver, int32_t* sv_rev);
VGK_API int32_t C_dwg_idset(const char* hn, int32_t ctset_uid, int32_t ctset_gid, int32_t ctset_msk);
VGK_API int32_t C_dwg_apiver(int32_t* apv, int32_t* apr);
VGK_API int32_t C_dwg_srtmod(const char* hn, const char* vol, const char* gr, const char* ur, int32_t* p1,
                             int32_t* p2, int32_t* p3);
VGK_API int32_t C_dwg_iofast(int32_t mode, int32_t num, int32_t extend);
VGK_API int32_t C_dwg_idchg_r(const char* hname, const char* dwgclass);
// The table is both input and output: set is read and rst is written back, so it must lie in
// writable memory and be ended by an entry with drv 0.
VGK_API int32_t C_dwg_sctlmd(const char* hn, TAG_VGSV_SCTLMD* iprm /* 27 */);
VGK_API int32_t C_dwg_v4dwgbgn(TAG_VGSV_V4DWGBGN* psPrm40);
// Commits what the session's writes left waiting, so its status has to be checked even when every
// close before it succeeded.
VGK_API int32_t C_dwg_v4dwgend(int32_t dummy);
// Takes the capacity in lBufSiz, unlike the calls that fill a buffer of fixed size. Pass the real
// size of pszValue in bytes, including the terminator.
VGK_API int32_t C_dwg_getsvenv(const char* pszHostName, const char* pszKeyword, int32_t lBufSiz, char* pszValue);
VGK_API int32_t C_dwg_ckrmt2lcl(const char* pszRemteHName, const char* pszLocalHName);
VGK_API int32_t C_dwg_GetLocalHostInfo(char* pszMyHostName /* 280 */, int32_t* plMyIpAddr);
VGK_API int32_t C_dwg_ChkStandAlone(int32_t* lStatus);

// Host numbers, per-host records and the write-session record.
VGK_API int16_t C_io_ConvertHostInfo(int16_t nChgType, char* pszHostName, int32_t* plHostNum);
// pInfo is untyped, so lInfoLen is the only statement of what it points to. For a CLNTKEEPTBL_2
// that is 138.
VGK_API int16_t C_io_ClntKeepInfo(int16_t nOp, int32_t lHostNum, void* pInfo, int32_t lInfoLen);
// Returns nothing, so a caller cannot learn from it whether the operation took effect.
VGK_API void C_ctl_io_dwg41f_tbl(int16_t nOp, TAG_V4DWGF_2* psTbl);
// Its arguments line up with szHostName and the OS view of OpenParam, which is the addressing by
// directory and name.
VGK_API int32_t C_dwg_comp_opnprm_clr2(const char* hname, const char* dir, const char* name);
// The counterpart for the VG view: the arguments after the host follow the order of its fields,
// div, grp, usr, dwg and dwid.
VGK_API int32_t C_dwg_comp_opnprm_dgu(const char* hname, const char* div, const char* grp, const char* usr,
                                      const char* dwg, const char* dwid);

// ---- Network-library forwards ---------------------------------------------------------
// Records filled by the network library.
struct TAG_VGSV_HOSTENT {
  char* h_name;
  char** h_aliases;
  // This and h_length are int, as in the POSIX hostent, whereas Winsock declares them short. The
  // layouts differ, so a Winsock record must be copied field by field and not cast.
  int h_addrtype;
  int h_length;
  char** h_addr_list;
};
struct TAG_VGSV_SERVENT {
  char* s_name;
  char** s_aliases;
  int s_port;
  char* s_proto;
};
// Stays an incomplete type, which suffices because S_utl_prodinit only takes a pointer to it.
struct prodinit;
VGK_API int16_t C_dwg_sstart(const char* in_hname);
VGK_API void C_dwg_gettoken(const char* hostname, const char* portname);
VGK_API int16_t C_dwg_resend_info(const char* in_hname);
VGK_API int16_t C_dwg_shdlget(const char* in_hname, int32_t* shdl);
VGK_API int16_t C_dwg_shdlcut(const char* in_hname);
VGK_API void* S_srv_get_pipehandle(int32_t shdl);
VGK_API int16_t S_srv_set_pipehandle(int32_t shdl, int16_t point);
VGK_API int16_t S_srv_get_transmission_mode(void);
VGK_API void S_srv_pipeprint(const char* pstr);
VGK_API int sopen_s(const char* portname, int32_t* shdl);
// Yields a second handle in *newhandle and leaves the listening one from sopen_s in place. The two
// have separate lives, and each needs its own sockend.
VGK_API int accept_check(int32_t sockhandle, int32_t* newhandle);
VGK_API int16_t p_send(int32_t length, const char* data, int32_t shdl);
// The int16_t result is a status and could not hold a large byte count, so the received length
// comes back through *length. buflen states the room in data and must not exceed it.
VGK_API int16_t p_recv(int32_t* length, char* data, int32_t shdl, int32_t buflen);
VGK_API void sockend(int32_t shdl);
VGK_API int S_srv_shutdown(int32_t shdl, int how);
VGK_API int S_srv_commstartup(void);
VGK_API int S_srv_commcleanup(void);
VGK_API int sopen_c(const char* hostname, const char* portname, int32_t* shdl);
VGK_API uint32_t S_srv_inet_addr(const char* dotstr);
VGK_API void S_srv_gethname_byaddr(const char* ipaddr, int16_t hlen, char* hname);
VGK_API void S_srv_gethname_bybinaddr(uint32_t binip, int16_t hlen, char* hname);
VGK_API void S_srv_getdotstr_byshdl(int32_t shdl, int16_t len, char* dotip);
VGK_API uint32_t S_srv_get_binip_byshdl(int32_t shdl);
VGK_API int S_srv_gethostname(char* hname, int hlen);
VGK_API TAG_VGSV_HOSTENT* S_srv_gethostbyname(const char* hname);
VGK_API TAG_VGSV_SERVENT* S_srv_getservbyname(const char* sname, const char* proto);
VGK_API int pipe_sopen_s(const char* portname, int32_t* shdl);
VGK_API int pipe_accept_check(int32_t sockhandle, int32_t* newhandle);
VGK_API int pipe_sopen_c(const char* hostname, const char* portname, int32_t* shdl);
// The pipe_ calls have the same argument lists as their socket counterparts, so type checking
// cannot tell a pipe handle from a socket handle. The caller has to keep track of which kind it
// holds.
VGK_API int16_t pipe_p_send(int32_t length, const char* data, int32_t shdl);
VGK_API int16_t pipe_p_recv(int32_t* length, char* data, int32_t shdl, int32_t buflen);
VGK_API void pipe_sockend(int32_t shdl);
VGK_API void S_srv_set_transmission_mode(void);
VGK_API int16_t S_srv_input_check(int32_t hSocket, int32_t lTimeOut);
VGK_API void S_utl_init_mtxhdl_ssrvfil4(void);
VGK_API void S_utl_init_mtxhdl_ssrvsock(void);
VGK_API void S_utl_prodinit(int16_t nCmd, prodinit* prodinfo);
// Names no calling convention, so the build's default applies. On 32-bit x86 a __stdcall routine
// written for the Win32 CreateThread is a different type and must not be forced in with a cast.
typedef uint32_t (*VGSV_THREAD_ROUTINE)(void*);
VGK_API int S_thr_init(void);
VGK_API void S_thr_shutdown(void);
// ThrArg is passed as a bare pointer, so what it points to must stay alive until the new thread
// has finished with it. A local variable of a function that returns at once does not qualify.
VGK_API void* S_thr_begin(VGSV_THREAD_ROUTINE ThrStartRtne, void* ThrArg);
VGK_API void S_thr_exit(uint32_t ThrExitCode);
// The memory comes back through *ptr while the return value is an int status, so check the status
// before using the pointer.
VGK_API int S_thr_malloc(int MemoryNum, int size, void** ptr);
