// The local road of the drawing-store client: the C_com_* functions that
// call the five classes of the in-process server PkLIO (or give the fixed
// answers of the local store), the cached interface pointers, the client
// handle lists and the text conversions they share.
//
// Conventions of every C_com_* function: text arguments cross as BSTRs made
// from the ANSI code page (host names cut to 280 characters at the first
// blank or comma, "VGLOCAL" when nothing can be made); byte buffers as
// VT_ARRAY|VT_UI1 SAFEARRAYs in VARIANTs; a failed HRESULT gives 60, or 56
// with the memory-full flag raised when it says memory ran out;
// otherwise the 16-bit status the method wrote is the result.
#pragma once
#include "cbasestr.h"
#include "com/oleauto.h"
#include "storeclient.h"

struct IPkGfl;
struct IPkDwgC;
struct IPkAplC;
struct IPkParC;
struct IPkDwgM;

// ---- Text conversions -------------------------------------------------------------
namespace vgsc {

// The ANSI text of a BSTR copied into dst (at most n - 1 bytes, terminated).
void bstr_to_text(BSTR b, char* dst, size_t n);
// The host name as the BSTR conversion cuts it (at most 280 characters).
void host_text(const char* host, char* dst /* 281 */);

// A VT_ARRAY|vt VARIANT (vt VT_UI1, VT_I2 or VT_I4, lower bound 0) of n
// elements copied from src (null: zeros). 56 when it cannot be made, 31 when
// its data cannot be reached, else 0.
int32_t make_vector_variant(VARIANT* v, VARTYPE vt, const void* src, int32_t n);
// make_vector_variant of n bytes.
int32_t make_byte_variant(VARIANT* v, const void* src, int32_t n);
// The array of an out VARIANT holding VT_ARRAY with VT_UI1/VT_I1 bits (also by
// reference); null otherwise.
SAFEARRAY* variant_array(VARIANT* v);
// Copies at most n bytes of the array's data to dst; the bytes copied.
int32_t copy_from_array(SAFEARRAY* a, void* dst, int32_t n);

// A VARIANT cleared when its owner goes, on every way out: one a call filled
// before it or the caller threw is not lost.
struct OwnedVariant {
  VARIANT v;
  OwnedVariant() { VariantInit(&v); }
  ~OwnedVariant() { VariantClear(&v); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
};

}  // namespace vgsc

// ---- Interface caches --------------------------------------------------------------
VGK_API IPkDwgC* pIPkDwgC;
VGK_API IPkAplC* pIPkAplC;
VGK_API IPkGfl* pIPkGfl;
VGK_API IPkDwgM* pIPkDwgM;
VGK_API IPkParC* pIPkParC;

VGK_API int32_t C_com_AllocDwgCItf(IPkDwgC** pp);
VGK_API int32_t C_com_AllocAplCItf(IPkAplC** pp);
VGK_API int32_t C_com_AllocGflItf(IPkGfl** pp);
VGK_API int32_t C_com_AllocDwgMItf(IPkDwgM** pp);
VGK_API int32_t C_com_AllocParCItf(IPkParC** pp);
VGK_API int32_t C_com_ReleaseDwgCItf(const char* host);
VGK_API int32_t C_com_ReleaseAplCItf(const char* host);
VGK_API int32_t C_com_ReleaseGflItf(const char* host);
VGK_API int32_t C_com_ReleaseDwgMItf(void);
VGK_API int32_t C_com_ReleaseParCItf(const char* host);
VGK_API int32_t C_com_ReleaseAplMItf(void);

// ---- Parts catalog (comparc.cpp): one IPkParC method each --------------------------
struct parts_def_id;
struct parts_def_inf;
VGK_API int32_t C_com_par_c_gqrypcnt(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                     uint32_t* pdwCount);
// The found entries go to pFindInf[0 .. count - 1] (at most 10).
VGK_API int32_t C_com_par_c_gfndpid(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                    uint32_t dwBgnNum, uint32_t dwEndNum, uint8_t byFill, const parts_def_id* pQryId,
                                    int32_t* plCount, parts_def_inf* pFindInf);
VGK_API int32_t C_com_par_c_gfnddesc(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                     uint32_t dwBgnNum, uint32_t dwEndNum, uint32_t dwBgnCol, uint32_t dwColNum,
                                     int32_t lType, uint8_t byFill, const uint8_t* pbyQryDesc, int32_t* plCount,
                                     parts_def_inf* pFindInf);
// dwCount 1 to 10, else 55.
VGK_API int32_t C_com_par_c_gaddinf(const char* pbyHostName, const char* pszLibName, const char* pszDir, int32_t lMode,
                                    uint32_t dwCount, const parts_def_inf* pAddInf, int32_t* plRslt);
// 99 when the method gives back no results array.
VGK_API int32_t C_com_par_c_gdelpid(const char* pbyHostName, const char* pszLibName, const char* pszDir, int32_t lMode,
                                    uint32_t dwCount, const parts_def_id* pDelId, int32_t* plRslt);
VGK_API int32_t C_com_par_c_grepdwg(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                    const char* pszPnfnOld, const char* pszPnfnNew, uint32_t* pdwCount);
VGK_API int32_t C_com_par_c_gdeldwg(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                    const char* pszPnfn, uint32_t* pdwCount);

// ---- Client handle lists ------------------------------------------------------------
// Drawing handle link.
struct TAG_DWGIOHDL_LINK {
  int32_t lFileHandle;   // the server's drawing handle
  char szHostName[281];
};
// List handle link (version-4 and version-5 lists).
struct TAG_LST4HDL_LINK {
  int16_t nDetail;       // 0 for a search kind of 512, else 1
  int32_t lCurRec;       // the record after the last one fetched
  char szDwgDir[256];
  char szLstFilePath[513];
  char szHostName[281];
};

// nOp 1 get, 2 put, 3 remove, 5 add (key out). The key of a new entry is
// the first number from the count of entries plus one on that is not the
// key of an open entry.
VGK_API int16_t C_io_HdlLinkInfo(int16_t nOp, int32_t* plProcHdl, void* pInfo, int32_t lInfoLen);
// The same operations over the stream handles of the application-data client.
VGK_API int16_t C_io_AplHdlLinkInfo(int16_t nOp, int32_t* plProcHdl, void* pInfo, int32_t lInfoLen);

// ---- Drawing files (IPkDwgC) --------------------------------------------------------
VGK_API int32_t C_com_dwg_c_delete(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lOp);
VGK_API int32_t C_com_dwg_c_attr(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lOp,
                                 char* pPasswd, char* pStatus);
VGK_API int32_t C_com_dwg_c_rename(const char* pbyHostName, const char* pszDir, const char* pszOldDwgName,
                                   const char* pszNewDwgName, int32_t lOp, const char* pszPassWord);
VGK_API int32_t C_com_dwg_c_open(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                 int32_t lAccMode, const char* pStatus, int32_t lDupAction, int32_t lModelSize,
                                 int32_t* plProcHdl);
VGK_API int32_t C_com_dwg_c_read(int32_t lProcHdl, void* pbyReadBuf, int32_t lReqLen, int32_t* plRsltLen);
VGK_API int32_t C_com_dwg_c_write(int32_t lProcHdl, const void* pWriteBuf, int32_t lReqLen, int32_t* plRsltLen);
VGK_API int32_t C_com_dwg_c_seek(int32_t lProcHdl, int32_t lOrgin, int32_t lOffset, int32_t* plNewPos);
VGK_API int32_t C_com_dwg_c_close(int32_t lProcHdl);
VGK_API int32_t C_com_dwg_c_cancel(int32_t lProcHdl);
VGK_API int32_t C_com_dwg_c_fchk(const char* pbyHostName, const char* pszDir, const char* pszWild);
VGK_API int32_t C_com_dwg_c_list2(const char* pbyHostName, const char* pszDir, const char* pszWild, int32_t lOption1,
                                  int32_t lOption2, uint32_t* pdwBgnLine, uint32_t* pdwEndLine, int32_t* pdwGetCnt,
                                  char* pLstBuf);
VGK_API int32_t C_com_dwg_c_shtxt2(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   char* pShtBuf);
VGK_API int32_t C_com_dwg_c_dwgcnt(const char* pbyHostName, const char* pszDir, const char* pszWild,
                                   int32_t* plDwgNum);
VGK_API int32_t C_com_dwg_c_srtmod(const char* pbyHostName, const char* pszResv, int32_t* lArrayPrm1,
                                   int32_t* lArrayPrm2, int32_t* lArrayPrm3);
VGK_API int32_t C_com_dwg_c_list3m(const char* hn, const char* dir, TAG_VGSV_LIST3M* prms, int32_t* getcnt,
                                   int32_t* fhdl);
VGK_API int32_t C_com_dwg_c_list3g(int32_t fhdl, int32_t strno, int32_t nmrno, int32_t* cnt, char* buf);
VGK_API int32_t C_com_dwg_c_list3c(int32_t fhdl);
VGK_API int32_t C_com_dwg_c_drmacc(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   TAG_VGSV_DRMACC* psDrmAccPrms);
VGK_API int32_t C_com_dwg_c_compress(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                     int32_t lCmpOp, int32_t lCmpKind, int32_t lCmpOp2);
VGK_API int32_t C_com_dwg_c_list4m(const char* pbyHostName, const char* pszDir, TAG_VGSV_LIST4M* pSrchParam,
                                   int32_t* plGetCnt, int32_t* phList4);
VGK_API int32_t C_com_dwg_c_list4g(int32_t hList4, int32_t lStartRec, int32_t lReqRec, int32_t* plGetCnt,
                                   void* psLst4Rec);
VGK_API int32_t C_com_dwg_c_list4c(int32_t hList4);
VGK_API int32_t C_com_dwg_c_shtxt4(const char* pbyHostName, const char* pszDir, const char* pszFileName,
                                   uint8_t* pbyBuf);
VGK_API int32_t C_com_dwg_c_apipack2(const char* pbyHostName, const char* pszDir, const char* pszFileName,
                                     int16_t nGetOp, uint8_t* pbyPac2Buf);
VGK_API int32_t C_com_dwg_c_lock(const char* pszHostName, const char* pszDir, const char* pszFileName,
                                 int32_t lOption, const char* pbyInBuf, char* pbyOutBuf, int32_t* plSts);
VGK_API int32_t C_com_dwg_c_list5m(const char* pbyHostName, const char* pszDir, TAG_VGSV_LIST5M* pSrchParam,
                                   int32_t* plGetCnt, int32_t* phList5);
VGK_API int32_t C_com_dwg_c_list5g(int32_t hList5, int32_t lStartRec, int32_t lReqRec, int32_t* plGetCnt,
                                   void* psLst5Rec);
VGK_API int32_t C_com_dwg_c_list5c(int32_t hList5);

// ---- General files (IPkGfl) -----------------------------------------------------------
VGK_API int32_t C_com_gfl_open(const char* pbyHostName, const char* pszFilePath, int32_t lAccMode, int32_t* plIoHdl);
VGK_API int32_t C_com_gfl_read(int32_t lIoHdl, void* pbyReadBuf, int32_t lReqLen, int32_t* plRsltLen);
VGK_API int32_t C_com_gfl_write(int32_t lIoHdl, const void* pbyWrteBuf, int32_t lReqLen, int32_t* plRsltLen);
VGK_API int32_t C_com_gfl_seek(int32_t lIoHdl, int32_t lOrgin, int32_t lOffset, int32_t* plNewPos);
VGK_API int32_t C_com_gfl_close(int32_t lIoHdl);
VGK_API int32_t C_com_gfl_rename(const char* pbyHostName, const char* pszOldFilePath, const char* pszNewFilePath);
VGK_API int32_t C_com_gfl_delete(const char* pbyHostName, const char* pszFilePath);
VGK_API int32_t C_com_gfl_time(const char* pbyHostName, const char* pszFilePath, int32_t lOp, int32_t* plArrayTime);
VGK_API int32_t C_com_gfl_gtname(const char* pbyHostName, const char* pszDir, const char* pszTemplate,
                                 char* pszFileName);
VGK_API int32_t C_com_gfl_ckdir(const char* pbyHostName, const char* pszDir);
VGK_API int32_t C_com_gfl_sbdir(const char* pbyHostName, const char* pszDir, int32_t lDirNameMaxLen,
                                uint32_t dwBgnLine, uint32_t dwEndLine, int32_t* plGetCnt, char* pszBuf);
VGK_API int32_t C_com_gfl_namefind(const char* pbyHostName, const char* pszDir, const char* pszWild, int32_t lPos,
                                   char* pszGetName);
VGK_API int32_t C_com_gfl_getsize(const char* pbyHostName, const char* pszFilePath, int32_t* plSize);
VGK_API int32_t C_com_gfl_filemode(const char* pbyHostName, const char* pszFilePath, int32_t lOp, int32_t lSetOwnID,
                                   int32_t lSetGrpID, int32_t lSetFileMode, int32_t* plGetOwnID, int32_t* plGetGrpID,
                                   int32_t* plGetFileMode);
VGK_API int32_t C_com_gfl_devcheck(const char* pbyHostName, TAG_VGSV_DEVCHK* pDevChk);
VGK_API int32_t C_com_gfl_access(const char* pbyHostName, const char* pszFilePath, int32_t lAccFlags);
VGK_API int32_t C_com_gfl_gettmpdir(const char* pbyHostName, int32_t lDirLen, char* pszTmpDir, int32_t* plFreeBytes);
VGK_API int32_t C_com_gfl_mkdir(const char* pbyHostName, const char* pszDir);
VGK_API int32_t C_com_gfl_sbdirw(const char* pbyHostName, const char* pszDir, const char* pszWild,
                                 int32_t lDirNameMaxLen, uint32_t lBgnLine, uint32_t lEndLine, int32_t* plGetCnt,
                                 char* pbyBuf);
VGK_API int32_t C_com_gfl_dspace(const char* pbyHostName, const char* pszDir, int32_t* plFreeBytes);
VGK_API int32_t C_com_gfl_sharebuf_create(const char* pbyHostName, const char* pszDir, const char* pszShrName,
                                          int32_t lIniSize, int16_t nOption, int16_t* pnShrHdl, int16_t* pnRslt);
VGK_API int32_t C_com_gfl_sharebuf_occupy(int16_t nShrHdl, int16_t nOption, int16_t nLockAct, int16_t nWaitSec,
                                          TAG_VGSV_SLCKI* psLckInfo);
VGK_API int32_t C_com_gfl_sharebuf_read(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, void* pReadBuf,
                                        int32_t* plGetBytes);
VGK_API int32_t C_com_gfl_sharebuf_write(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes,
                                         const void* pWriteBuf, int32_t* plPutBytes);
VGK_API int32_t C_com_gfl_sharebuf_liberate(int16_t nShrHdl);
VGK_API int32_t C_com_gfl_sharebuf_destroy(int16_t nShrHdl, int16_t nDelOp);
VGK_API int32_t C_com_gfl_rmdir(const char* pbyHostName, const char* pszDir);
VGK_API int32_t C_com_gfl_dirrename(const char* pbyHostName, const char* pszOldDir, const char* pszNewDir);
VGK_API int32_t C_com_gfl_fileattr(const char* pszHostName, const char* pszDir, const char* pszFName, int32_t nOption,
                                   int32_t lMask, int32_t lSetAttr, int32_t* plGetAttr);
VGK_API int32_t C_com_gfl_dspace2(const char* pbyHostName, const char* pszDir, uint32_t* pdwLoAvail,
                                  uint32_t* pdwHiAvail, uint32_t* pdwLoTotal, uint32_t* pdwHiTotal,
                                  uint32_t* pdwLoTFree, uint32_t* pdwHiTFree);

// ---- Application data of drawing files (IPkAplC) ---------------------------------------
VGK_API int32_t C_com_apl_c_getnum(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   int32_t* plApNum);
VGK_API int32_t C_com_apl_c_getlen(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t* plApSize);
VGK_API int32_t C_com_apl_c_getida(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   int32_t* plArrayApData);
VGK_API int32_t C_com_apl_c_getadt(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t lOffset, int32_t lReqLen, void* pBuf, int32_t* plRsltLen);
VGK_API int32_t C_com_apl_c_putadt(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t lPutMode, const void* pBuf, int32_t lPutLen);
VGK_API int32_t C_com_apl_c_deladt(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   int32_t lApID);
VGK_API int32_t C_com_apl_c_getcmi(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   TAG_VGSV_GETCMI* pCmprsInfo);
VGK_API int32_t C_com_apl_c_opnapd(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t lMode, int32_t lCmprsKind, int32_t lApLen, int32_t* plhAp);
VGK_API int32_t C_com_apl_c_redapd(int32_t phdl, void* buf, int32_t ilen, int32_t* olen);
VGK_API int32_t C_com_apl_c_wrtapd(int32_t phdl, const void* buf, int32_t ilen);
VGK_API int32_t C_com_apl_c_sekapd(int32_t phdl, int32_t func, int32_t ipos, int32_t* opos);
VGK_API int32_t C_com_apl_c_clsapd(int32_t phdl, int32_t* olen);

// ---- Fixed local answers: older addressing, application data, privileges ---------------
VGK_API int32_t C_com_dwg_open(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                               int32_t acm, const char* sts, int32_t dpa, int32_t msz, int32_t* hd);
VGK_API int32_t C_com_dwg_read(int32_t hd, void* buf, int32_t ln, int32_t* rln);
VGK_API int32_t C_com_dwg_close(int32_t hd);
VGK_API int32_t C_com_dwg_time(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                               int32_t op, int32_t* buf);
VGK_API int32_t C_com_dwg_getdwgv(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                                  int32_t* ver, int32_t* fmt);
VGK_API int32_t C_com_dwg_attr(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                               int32_t op, char* buf, char* at);
VGK_API int32_t C_com_dwg_vol(const char* hn, uint32_t dwBgnNum, uint32_t dwEndNum, int32_t* plGetCnt,
                              char* pVolBuf);
VGK_API int32_t C_com_dwg_mkdir(const char* hn, const char* vol, const char* gr, const char* ur);
VGK_API int32_t C_com_dwg_rmdir(const char* hn, const char* vol, const char* gr, const char* ur);
VGK_API int32_t C_com_dwg_ckdir(const char* hn, const char* vol, const char* gr, const char* ur);
VGK_API int32_t C_com_dwg_dspace(const char* hn, const char* vol, int32_t* spc);
// The older-addressing operations the local store does not offer (95).
VGK_API int32_t C_com_dwg_not_offered(void);

VGK_API int32_t C_com_apl_getcmi(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                                 int32_t id, TAG_VGSV_GETCMI* cinfo);
VGK_API int32_t C_com_apl_opnapd(const char* hn, const char* vol, const char* gr, const char* ur, const char* dwg,
                                 int32_t id, int32_t mod, int32_t ckind, int32_t aplen, int32_t* phdl);

VGK_API int32_t C_com_rpr_ckhed(const char* hostname, const char* vol, char* mode, int32_t* num, char* wsid);
VGK_API int32_t C_com_rpr_gtuid(const char* hostname, const char* vol, int32_t pos, char* uid, char* psw, char* cls);
VGK_API int32_t C_com_rpr_fnuid(const char* hostname, const char* vol, const char* uid, const char* psw, char* cls);
VGK_API int32_t C_com_rpr_gtgrp(const char* hostname, const char* vol, const char* uid, const char* psw, int32_t pos,
                                int32_t nmx, char* grpnm);
VGK_API int32_t C_com_rpr_ckgrp(const char* hostname, const char* vol, const char* uid, const char* psw,
                                const char* grpnm, int32_t* nf, char* cf);
VGK_API int32_t C_com_rpr_gtusr(const char* hostname, const char* vol, const char* uid, const char* psw,
                                const char* grpnm, int32_t pos, int32_t nmx, char* usrnm);
VGK_API int32_t C_com_rpr_gtprv(const char* hname, const char* vol, const char* uid, const char* psw,
                                const char* grpnm, int32_t pos, int32_t nmx, char* usrnm, int32_t* usrprv);
VGK_API int32_t C_com_rpr_fnprv(const char* hname, const char* vol, const char* uid, const char* psw,
                                const char* grpnm, const char* usrnm, int32_t* usrprv);
// The local user id (setting "VGLOCALUID", default "QORBE"), at most 8 characters.
void sc_local_uid(char* out /* 9 */);

// ---- Control calls, local answers ------------------------------------------------------
VGK_API int32_t C_com_ctl_cltver(const char* hn, int32_t ver, int32_t rev);
VGK_API int32_t C_com_ctl_dwgver(const char* hn, const char* vol, int32_t* ver, int32_t* rev);
VGK_API int32_t C_com_ctl_comcut(const char* hn);
VGK_API int32_t C_com_ctl_getsvtp(const char* hn);
VGK_API int32_t C_com_ctl_getsvtp2(const char* hn, int32_t* sv_typ, int32_t* sv_ver, int32_t* sv_rev);
VGK_API int32_t C_com_ctl_srtmod(const char* hn, const char* vol, const char* gr, const char* ur, int32_t* p1,
                                 int32_t* p2, int32_t* p3);
VGK_API int32_t C_com_ctl_idchg_r(const char* hname, const char* dwgclass);
VGK_API int32_t C_com_ctl_sctlmd(const char* hn, TAG_VGSV_SCTLMD* iprm);
VGK_API int32_t C_com_ctl_v4dwgbgn(TAG_VGSV_V4DWGBGN* psPrm40);
VGK_API int32_t C_com_ctl_v4dwgend(int32_t dummy);
VGK_API int32_t C_com_ctl_GetLocalHostInfo(char* pszMyHostName, int32_t* plMyIpAddr);
// The kept record of a host (all zero when none): 0, or the status of the
// host-number look-up.
int32_t sc_host_record(const char* host, CLNTKEEPTBL_2* rec, int32_t* host_num);
