// General-file, application-data and privilege entries: the store entries
// C_gfl_* (general files and directories), C_apl_c_* (application-data
// records of drawing files), C_apl_* (application data by volume) and
// C_rpr_* (users and privileges), each dispatching to the local road or to
// the network entry of the same operation.
//
// Globals: lConnectType (read); the cached network addresses of the
// families "_C_GFL*", "_C_APLC*", "_C_APL*" and "_C_RPR*".
//
// Invariants:
//  1. The privilege family answers -2 (not 99) for a missing library or
//     entry; its local answers describe the local store only.
//  2. A record handle from a network C_apl_c_opnapd is served by the
//     older-addressing network entries (read, write, seek, close).
#include <cstring>

#include "aplarea.h"
#include "comclnt.h"
#include "storeclient_int.h"

// The four macros tie an entry name to its family's network look-up and yield a pointer of
// signature F, which is null when there is no entry to call. The functions below share one path:
// refuse a null output pointer where one is tested, ask sc_is_local(), then hand the arguments to
// the local store or call through the pointer. F is spelled out at each use and the compiler
// cannot compare it with the library, so parameter widths and return type must match the entry
// exactly.
#define GFL(name, F) NETFN(NetFam::gfl, name, F)
// The family behind this macro is clr2, so the matching re-initialisation flag in globals.cpp is
// REINIT_CLR2_FLAG, not one named after APLC.
#define APLC(name, F) NETFN(NetFam::clr2, name, F)
#define APL(name, F) NETFN(NetFam::apl, name, F)
#define RPR(name, F) NETFN(NetFam::rpr, name, F)

using cstr = const char*;

// ---- General files ---------------------------------------------------------------------------

VGK_API int32_t C_gfl_open(cstr hn, cstr pth, int32_t acm, int32_t* hd) {
  // The test stands before the choice of road, so a null hd gets the same answer from the local
  // store and from the network.
  if (!hd) return VGSV_REJECTED;
  // The road is chosen afresh on every call from lConnectType. The value 1 has bit 0x10 clear and
  // means the network; 17 (0x11) and 20 (0x14) have it set and mean the local store. The handle
  // carries no mark of its road, so open, read, write, seek and close must run under the same
  // connection type.
  if (sc_is_local()) return C_com_gfl_open(hn, pth, acm, hd);
  auto fn = GFL("_C_GFL01A", int16_t (*)(cstr, cstr, int16_t, int32_t*));
  // The entry takes a 16-bit mode, hence lo16. Its int16_t status is widened with its sign, so a
  // negative status stays negative; the int32_t cast gives both arms of the conditional one type.
  return fn ? fn(hn, pth, lo16(acm), hd) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_read(int32_t hd, void* buf, int32_t ln, int32_t* rln) {
  if (sc_is_local()) return C_com_gfl_read(hd, buf, ln, rln);
  // Read and write are declared with an int32_t result, while the open, seek and close entries
  // return int16_t. Keep the difference when copying a signature: a wrong return width would
  // misread the status.
  auto fn = GFL("_C_GFL01B", int32_t (*)(int32_t, void*, int32_t, int32_t*));
  return fn ? fn(hd, buf, ln, rln) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_write(int32_t hd, const void* buf, int32_t ln, int32_t* wln) {
  if (sc_is_local()) return C_com_gfl_write(hd, buf, ln, wln);
  auto fn = GFL("_C_GFL01C", int32_t (*)(int32_t, const void*, int32_t, int32_t*));
  return fn ? fn(hd, buf, ln, wln) : int32_t(VGSV_REJECTED);
}

// The trailing underscore keeps the parameter fn_ apart from the local fn, which holds the entry
// address. Only fn_ is narrowed on the network road; the position cp travels as a full 32-bit
// value.
VGK_API int32_t C_gfl_seek(int32_t hd, int32_t fn_, int32_t cp, int32_t* rp) {
  if (sc_is_local()) return C_com_gfl_seek(hd, fn_, cp, rp);
  auto fn = GFL("_C_GFL01D", int16_t (*)(int32_t, int16_t, int32_t, int32_t*));
  return fn ? fn(hd, lo16(fn_), cp, rp) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_close(int32_t hd) {
  if (sc_is_local()) return C_com_gfl_close(hd);
  auto fn = GFL("_C_GFL01E", int16_t (*)(int32_t));
  return fn ? fn(hd) : int32_t(VGSV_REJECTED);
}

// No pointer is tested here. The three texts go on as given, so what a null one does is decided by
// the road taken.
VGK_API int32_t C_gfl_rename(cstr hn, cstr pth, cstr nfn) {
  if (sc_is_local()) return C_com_gfl_rename(hn, pth, nfn);
  auto fn = GFL("_C_GFL02", int16_t (*)(cstr, cstr, cstr));
  return fn ? fn(hn, pth, nfn) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_delete(cstr hn, cstr pth) {
  if (sc_is_local()) return C_com_gfl_delete(hn, pth);
  auto fn = GFL("_C_GFL03", int16_t (*)(cstr, cstr));
  return fn ? fn(hn, pth) : int32_t(VGSV_REJECTED);
}

// buf is an array of six values used for both input and output. The network entry works on 16-bit
// items, so the values are copied into w, passed, and copied back widened. The caller must supply
// six readable and writable elements whatever op is, because all six are read before the call.
VGK_API int32_t C_gfl_time(cstr hn, cstr pth, int32_t op, int32_t* buf) {
  if (!buf) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_gfl_time(hn, pth, op, buf);
  auto fn = GFL("_C_GFL04", int16_t (*)(cstr, cstr, int16_t, int16_t*));
  // Leaving here, before any copying, keeps buf as the caller filled it when there is no entry.
  if (!fn) return VGSV_REJECTED;
  int16_t w[6];
  for (int i = 0; i < 6; ++i) w[i] = lo16(buf[i]);
  int16_t st = fn(hn, pth, lo16(op), w);
  // The copy back does not depend on st. After a failed call buf holds whatever the library left
  // in w, which for untouched items is the caller's own value narrowed to 16 bits. Returned items
  // lie between -32768 and 32767.
  for (int i = 0; i < 6; ++i) buf[i] = w[i];
  return st;
}

// tnm is written by the road taken and no length goes with it, so the caller must provide room for
// the longest name that road can return.
VGK_API int32_t C_gfl_gtname(cstr hn, cstr dr, cstr rnm, char* tnm) {
  if (sc_is_local()) return C_com_gfl_gtname(hn, dr, rnm, tnm);
  auto fn = GFL("_C_GFL05", int16_t (*)(cstr, cstr, cstr, char*));
  return fn ? fn(hn, dr, rnm, tnm) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_ckdir(cstr hn, cstr dir) {
  if (sc_is_local()) return C_com_gfl_ckdir(hn, dir);
  auto fn = GFL("_C_GFL06", int16_t (*)(cstr, cstr));
  return fn ? fn(hn, dir) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_sbdir(cstr hn, cstr dir, int32_t len, uint32_t sta, uint32_t stp, int32_t* cnt, char* buf) {
  // Only the counter is tested; buf is passed on untested by either road.
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_gfl_sbdir(hn, dir, len, sta, stp, cnt, buf);
  auto fn = GFL("_C_GFL07", int16_t (*)(cstr, cstr, int16_t, uint32_t, uint32_t, int32_t*, char*));
  // The length is narrowed to 16 bits for the network, so it should stay at or below 32767. sta
  // and stp are unsigned 32-bit values and pass unchanged.
  return fn ? fn(hn, dir, lo16(len), sta, stp, cnt, buf) : int32_t(VGSV_REJECTED);
}

// pos is narrowed to 16 bits on the network road, so positions above 32767 cannot be expressed
// there, whereas the local store receives the full value.
VGK_API int32_t C_gfl_namefind(cstr hn, cstr dir, cstr wild, int32_t pos, char* gtname) {
  if (sc_is_local()) return C_com_gfl_namefind(hn, dir, wild, pos, gtname);
  auto fn = GFL("_C_GFL08", int16_t (*)(cstr, cstr, cstr, int16_t, char*));
  return fn ? fn(hn, dir, wild, lo16(pos), gtname) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_getsize(cstr hn, cstr fpth, int32_t* size) {
  if (sc_is_local()) return C_com_gfl_getsize(hn, fpth, size);
  auto fn = GFL("_C_GFL09", int16_t (*)(cstr, cstr, int32_t*));
  return fn ? fn(hn, fpth, size) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_filemode(cstr hn, cstr fpth, int32_t op, int32_t iown, int32_t igrp, int32_t imod,
                               int32_t* oown, int32_t* ogrp, int32_t* omod) {
  // All three outputs are required whatever op asks for, so a caller interested in one of them
  // still has to pass the other two.
  if (!oown || !ogrp || !omod) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_gfl_filemode(hn, fpth, op, iown, igrp, imod, oown, ogrp, omod);
  auto fn = GFL("_C_GFL10", int16_t (*)(cstr, cstr, int16_t, int32_t, int32_t, int32_t, int32_t*, int32_t*,
                                        int32_t*));
  // Of the numbers only op is narrowed; owner, group and mode inputs keep 32 bits, and the outputs
  // are int32_t on both roads, so no copy through 16-bit items is needed.
  return fn ? fn(hn, fpth, lo16(op), iown, igrp, imod, oown, ogrp, omod) : int32_t(VGSV_REJECTED);
}

// The structure goes to the library by address without conversion, so its layout must be the same
// on both sides; a changed field in TAG_VGSV_DEVCHK breaks the network road without any compile
// error.
VGK_API int32_t C_gfl_devcheck(cstr hname, TAG_VGSV_DEVCHK* ioprm) {
  if (sc_is_local()) return C_com_gfl_devcheck(hname, ioprm);
  auto fn = GFL("_C_GFL11", int16_t (*)(cstr, TAG_VGSV_DEVCHK*));
  return fn ? fn(hname, ioprm) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_access(cstr hname, cstr fname, int32_t acc) {
  if (sc_is_local()) return C_com_gfl_access(hname, fname, acc);
  // This entry takes acc as a plain int, unlike the 16-bit op of the time and filemode entries, so
  // no lo16 belongs here.
  auto fn = GFL("_C_GFL12", int16_t (*)(cstr, cstr, int));
  return fn ? fn(hname, fname, acc) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_gettmpdir(cstr hname, int32_t dirlen, char* tmpdir, int32_t* freebyte) {
  // This test has to come before the store of 0 that follows. That store makes a missing network
  // entry leave 0 free bytes instead of an old value; tmpdir gets no such preset and stays as the
  // caller left it.
  if (!freebyte) return VGSV_REJECTED;
  *freebyte = 0;
  if (sc_is_local()) return C_com_gfl_gettmpdir(hname, dirlen, tmpdir, freebyte);
  auto fn = GFL("_C_GFL13", int16_t (*)(cstr, int16_t, char*, int32_t*));
  return fn ? fn(hname, lo16(dirlen), tmpdir, freebyte) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_mkdir(cstr hname, cstr dir) {
  if (sc_is_local()) return C_com_gfl_mkdir(hname, dir);
  auto fn = GFL("_C_GFL14", int16_t (*)(cstr, cstr));
  return fn ? fn(hname, dir) : int32_t(VGSV_REJECTED);
}

// Same contract as C_gfl_sbdir with one more argument, the pattern wcard, placed after the
// directory. The two use separate entries, so a change to the shared arguments has to be made in
// both.
VGK_API int32_t C_gfl_sbdirw(cstr hname, cstr dir, cstr wcard, int32_t len, uint32_t sta, uint32_t stp, int32_t* cnt,
                             char* buf) {
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_gfl_sbdirw(hname, dir, wcard, len, sta, stp, cnt, buf);
  auto fn = GFL("_C_GFL15", int16_t (*)(cstr, cstr, cstr, int16_t, uint32_t, uint32_t, int32_t*, char*));
  return fn ? fn(hname, dir, wcard, lo16(len), sta, stp, cnt, buf) : int32_t(VGSV_REJECTED);
}

// The result is a single signed 32-bit value, so it cannot express more than 2147483647.
// C_gfl_dspace2 returns two 32-bit words instead.
VGK_API int32_t C_gfl_dspace(cstr hname, cstr dir, int32_t* fspc) {
  if (sc_is_local()) return C_com_gfl_dspace(hname, dir, fspc);
  auto fn = GFL("_C_GFL16", int16_t (*)(cstr, cstr, int32_t*));
  return fn ? fn(hname, dir, fspc) : int32_t(VGSV_REJECTED);
}

// Starts the life of a share buffer: the 16-bit handle stored through pnShrHdl is what occupy,
// read, write, liberate and destroy take. Handles are int16_t in the public signatures too, so
// this group needs no narrowing. Status comes back twice, as the return value and through pnRslt,
// and without a network entry neither output is written.
VGK_API int32_t C_gfl_sharebuf_create(cstr hn, cstr dir, cstr name, int32_t lIniSize, int16_t nOption,
                                      int16_t* pnShrHdl, int16_t* pnRslt) {
  if (sc_is_local()) return C_com_gfl_sharebuf_create(hn, dir, name, lIniSize, nOption, pnShrHdl, pnRslt);
  auto fn = GFL("_C_GFL18A", int16_t (*)(cstr, cstr, cstr, int32_t, int16_t, int16_t*, int16_t*));
  return fn ? fn(hn, dir, name, lIniSize, nOption, pnShrHdl, pnRslt) : int32_t(VGSV_REJECTED);
}

// psLckInfo is handed over by address and not tested here; its layout is shared with the library
// in the same way as the other TAG_VGSV structures.
VGK_API int32_t C_gfl_sharebuf_occupy(int16_t nShrHdl, int16_t nOption, int16_t nLockAct, int16_t nWaitSec,
                                      TAG_VGSV_SLCKI* psLckInfo) {
  if (sc_is_local()) return C_com_gfl_sharebuf_occupy(nShrHdl, nOption, nLockAct, nWaitSec, psLckInfo);
  auto fn = GFL("_C_GFL18B", int16_t (*)(int16_t, int16_t, int16_t, int16_t, TAG_VGSV_SLCKI*));
  return fn ? fn(nShrHdl, nOption, nLockAct, nWaitSec, psLckInfo) : int32_t(VGSV_REJECTED);
}

// Position and byte count stay 32 bits wide although the handle has 16. When there is no entry
// neither pReadBuf nor plGetBytes is touched, so the return value must be tested before using
// them.
VGK_API int32_t C_gfl_sharebuf_read(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, void* pReadBuf,
                                    int32_t* plGetBytes) {
  if (sc_is_local()) return C_com_gfl_sharebuf_read(nShrHdl, lStartPos, lReqBytes, pReadBuf, plGetBytes);
  auto fn = GFL("_C_GFL18C", int16_t (*)(int16_t, int32_t, int32_t, void*, int32_t*));
  return fn ? fn(nShrHdl, lStartPos, lReqBytes, pReadBuf, plGetBytes) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_sharebuf_write(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, const void* pWriteBuf,
                                     int32_t* plPutBytes) {
  if (sc_is_local()) return C_com_gfl_sharebuf_write(nShrHdl, lStartPos, lReqBytes, pWriteBuf, plPutBytes);
  auto fn = GFL("_C_GFL18D", int16_t (*)(int16_t, int32_t, int32_t, const void*, int32_t*));
  return fn ? fn(nShrHdl, lStartPos, lReqBytes, pWriteBuf, plPutBytes) : int32_t(VGSV_REJECTED);
}

// Takes the handle alone, with none of the options given to occupy; destroy is a separate call
// with its own option nDelOp.
VGK_API int32_t C_gfl_sharebuf_liberate(int16_t nShrHdl) {
  if (sc_is_local()) return C_com_gfl_sharebuf_liberate(nShrHdl);
  auto fn = GFL("_C_GFL18E", int16_t (*)(int16_t));
  return fn ? fn(nShrHdl) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_sharebuf_destroy(int16_t nShrHdl, int16_t nDelOp) {
  if (sc_is_local()) return C_com_gfl_sharebuf_destroy(nShrHdl, nDelOp);
  auto fn = GFL("_C_GFL18F", int16_t (*)(int16_t, int16_t));
  return fn ? fn(nShrHdl, nDelOp) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_rmdir(cstr hn, cstr dir) {
  if (sc_is_local()) return C_com_gfl_rmdir(hn, dir);
  auto fn = GFL("_C_GFL19", int16_t (*)(cstr, cstr));
  return fn ? fn(hn, dir) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_dirrename(cstr hn, cstr odir, cstr ndir) {
  if (sc_is_local()) return C_com_gfl_dirrename(hn, odir, ndir);
  auto fn = GFL("_C_GFL20", int16_t (*)(cstr, cstr, cstr));
  return fn ? fn(hn, odir, ndir) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_fileattr(cstr hn, cstr dir, cstr fname, int32_t nOp, int32_t lMask, int32_t lSetAttr,
                               int32_t* plGetAttr) {
  // This call is stricter than its neighbours: the three texts as well as the output pointer must
  // be present on either road.
  if (!hn || !dir || !fname || !plGetAttr) return VGSV_REJECTED;
  // The range is tested on the full 32-bit value, before lo16. A value such as 65537, whose low 16
  // bits are 1, is therefore refused and cannot pass as operation 1.
  if (nOp < 1 || nOp > 2) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_gfl_fileattr(hn, dir, fname, nOp, lMask, lSetAttr, plGetAttr);
  auto fn = GFL("_C_GFL21", int16_t (*)(cstr, cstr, cstr, int16_t, int32_t, int32_t, int32_t*));
  return fn ? fn(hn, dir, fname, lo16(nOp), lMask, lSetAttr, plGetAttr) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_gfl_dspace2(cstr hn, cstr dir, uint32_t* pdwLoFreeBytes, uint32_t* pdwHiFreeBytes) {
  // Both roads fill six words, of which the caller receives the first two. Starting from zero
  // means a road that fails without writing yields 0 and not stack contents.
  uint32_t w[6] = {0, 0, 0, 0, 0, 0};
  int32_t st;
  if (sc_is_local()) {
    st = C_com_gfl_dspace2(hn, dir, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]);
  } else {
    auto fn = GFL("_C_GFL22", int16_t (*)(cstr, cstr, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                                          uint32_t*));
    // A missing entry leaves here before the outputs are stored, so the caller's variables keep
    // their old values; any other outcome overwrites them.
    if (!fn) return VGSV_REJECTED;
    st = fn(hn, dir, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]);
  }
  // Either pointer may be null when the caller wants one word only. The stores happen whatever st
  // says, so the status decides whether the words mean anything.
  if (pdwLoFreeBytes) *pdwLoFreeBytes = w[0];
  if (pdwHiFreeBytes) *pdwHiFreeBytes = w[1];
  return st;
}

// ---- Application data of drawing files ------------------------------------------------------

VGK_API int32_t C_apl_c_getnum(cstr hn, cstr dir, cstr dwg, int32_t* num) {
  // num is written on the network road even when st reports a failure, but stays untouched when
  // there is no entry.
  if (!num) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_apl_c_getnum(hn, dir, dwg, num);
  auto fn = APLC("_C_APLC01", int16_t (*)(cstr, cstr, cstr, int16_t*));
  if (!fn) return VGSV_REJECTED;
  // The library stores a 16-bit count, so it cannot be given the caller's int32_t directly: it
  // would fill two of the four bytes and leave the rest stale. The zero start gives a count of 0
  // if the entry writes nothing.
  int16_t w = 0;
  int16_t st = fn(hn, dir, dwg, &w);
  *num = w;
  return st;
}

// The record id is 32 bits wide in this family and is passed whole; siz is int32_t on both roads
// and needs no intermediate.
VGK_API int32_t C_apl_c_getlen(cstr hn, cstr dir, cstr dwg, int32_t id, int32_t* siz) {
  if (sc_is_local()) return C_com_apl_c_getlen(hn, dir, dwg, id, siz);
  auto fn = APLC("_C_APLC02", int16_t (*)(cstr, cstr, cstr, int32_t, int32_t*));
  return fn ? fn(hn, dir, dwg, id, siz) : int32_t(VGSV_REJECTED);
}

// aplst receives a list but no capacity is passed, so the caller must have sized the array
// beforehand, for which C_apl_c_getnum is the related query.
VGK_API int32_t C_apl_c_getida(cstr hn, cstr dir, cstr dwg, int32_t* aplst) {
  if (sc_is_local()) return C_com_apl_c_getida(hn, dir, dwg, aplst);
  auto fn = APLC("_C_APLC03", int16_t (*)(cstr, cstr, cstr, int32_t*));
  return fn ? fn(hn, dir, dwg, aplst) : int32_t(VGSV_REJECTED);
}

// Offset sta, request ilen and result olen are all 32-bit on both roads, so long records can be
// fetched in parts without a 16-bit limit.
VGK_API int32_t C_apl_c_getadt(cstr hn, cstr dir, cstr dwg, int32_t id, int32_t sta, int32_t ilen, void* buf,
                               int32_t* olen) {
  if (sc_is_local()) return C_com_apl_c_getadt(hn, dir, dwg, id, sta, ilen, buf, olen);
  auto fn = APLC("_C_APLC04", int16_t (*)(cstr, cstr, cstr, int32_t, int32_t, int32_t, void*, int32_t*));
  return fn ? fn(hn, dir, dwg, id, sta, ilen, buf, olen) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_c_putadt(cstr hn, cstr dir, cstr dwg, int32_t id, int32_t mod, const void* buf, int32_t len) {
  if (sc_is_local()) return C_com_apl_c_putadt(hn, dir, dwg, id, mod, buf, len);
  auto fn = APLC("_C_APLC05", int16_t (*)(cstr, cstr, cstr, int32_t, int16_t, const void*, int32_t));
  // mod is narrowed to 16 bits, while the length next to it keeps its full width.
  return fn ? fn(hn, dir, dwg, id, lo16(mod), buf, len) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_c_deladt(cstr hn, cstr dir, cstr dwg, int32_t id) {
  if (sc_is_local()) return C_com_apl_c_deladt(hn, dir, dwg, id);
  auto fn = APLC("_C_APLC06", int16_t (*)(cstr, cstr, cstr, int32_t));
  return fn ? fn(hn, dir, dwg, id) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_c_getcmi(cstr hname, cstr dir, cstr fname, int32_t apid, TAG_VGSV_GETCMI* compinfo) {
  if (sc_is_local()) return C_com_apl_c_getcmi(hname, dir, fname, apid, compinfo);
  auto fn = APLC("_C_APLC07", int16_t (*)(cstr, cstr, cstr, int32_t, TAG_VGSV_GETCMI*));
  return fn ? fn(hname, dir, fname, apid, compinfo) : int32_t(VGSV_REJECTED);
}

// Opens a record and returns its handle through phdl. On the network road the library issues a
// 16-bit handle, which is widened here with its sign and narrowed again by the C_apl_ entries; the
// round trip is exact, so 7 returns as 7 and -3 as -3.
VGK_API int32_t C_apl_c_opnapd(cstr hname, cstr dir, cstr fname, int32_t apid, int32_t mod, int32_t ckind,
                               int32_t aplen, int32_t* phdl) {
  if (!phdl) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_apl_c_opnapd(hname, dir, fname, apid, mod, ckind, aplen, phdl);
  auto fn = APLC("_C_APLC08", int16_t (*)(cstr, cstr, cstr, int32_t, int16_t, int16_t, int32_t, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w = 0;
  // The status and the handle are independent: the handle is stored even after a failure, and is 0
  // if the entry wrote none. Test the status, not the handle.
  int16_t st = fn(hname, dir, fname, apid, lo16(mod), lo16(ckind), aplen, &w);
  *phdl = w;
  return st;
}

VGK_API int32_t C_apl_c_redapd(int32_t phdl, void* buf, int32_t ilen, int32_t* olen) {
  if (sc_is_local()) return C_com_apl_c_redapd(phdl, buf, ilen, olen);
  // C_apl_redapd asks sc_is_local() again and refuses on the local road, so the local case must be
  // settled in the line above. It also refuses a null olen, a test that the local road does not
  // get from this function.
  return C_apl_redapd(phdl, buf, ilen, olen);
}

// No output pointer is involved, so neither this function nor C_apl_wrtapd tests anything before
// the call; the status is the only report of the write.
VGK_API int32_t C_apl_c_wrtapd(int32_t phdl, const void* buf, int32_t ilen) {
  if (sc_is_local()) return C_com_apl_c_wrtapd(phdl, buf, ilen);
  return C_apl_wrtapd(phdl, buf, ilen);
}

// opos is required on the network road, where C_apl_sekapd refuses null before looking up its
// entry. func is narrowed there, ipos is not.
VGK_API int32_t C_apl_c_sekapd(int32_t phdl, int32_t func, int32_t ipos, int32_t* opos) {
  if (sc_is_local()) return C_com_apl_c_sekapd(phdl, func, ipos, opos);
  return C_apl_sekapd(phdl, func, ipos, opos);
}

VGK_API int32_t C_apl_c_clsapd(int32_t phdl, int32_t* olen) {
  if (sc_is_local()) return C_com_apl_c_clsapd(phdl, olen);
  // C_apl_clsapd requires olen. A null one is refused before the library is called, so a caller
  // that does not need the length must still pass a variable for the close to take place.
  return C_apl_clsapd(phdl, olen);
}

// ---- Application data, older addressing ------------------------------------------------------

VGK_API int32_t C_apl_getnum(cstr hn, cstr vol, cstr grp, cstr ur, cstr dwg, int32_t* num) {
  // The pointer test comes first, so a null num is answered with VGSV_REJECTED even under the
  // local store. With a valid pointer the local answer is VGSV_NOTOFFERED and num keeps its value.
  if (!num) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL01", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w = 0;
  int16_t st = fn(hn, vol, grp, ur, dwg, &w);
  *num = w;
  return st;
}

VGK_API int32_t C_apl_getlen(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t id, int32_t* siz) {
  // The local store does not serve this addressing by volume, group and user. The separate code
  // lets a caller tell that apart from a missing network entry, which gives VGSV_REJECTED.
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL02", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t, int32_t*));
  return fn ? fn(hn, vol, gr, ur, dwg, id, siz) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_getida(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t* aplst) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL03", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t*));
  return fn ? fn(hn, vol, gr, ur, dwg, aplst) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_getadt(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t id, int32_t sta, int32_t ilen,
                             void* buf, int32_t* olen) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL04", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t, int32_t, int32_t, void*, int32_t*));
  return fn ? fn(hn, vol, gr, ur, dwg, id, sta, ilen, buf, olen) : int32_t(VGSV_REJECTED);
}

// Takes the same data arguments as C_apl_c_putadt; the address differs, with vol, gr and ur in
// place of the single directory.
VGK_API int32_t C_apl_putadt(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t id, int32_t mod, const void* buf,
                             int32_t len) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL05", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t, int16_t, const void*, int32_t));
  return fn ? fn(hn, vol, gr, ur, dwg, id, lo16(mod), buf, len) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_deladt(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t id) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL06", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t));
  return fn ? fn(hn, vol, gr, ur, dwg, id) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_getcmi(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t id, TAG_VGSV_GETCMI* cinfo) {
  // Unlike getlen or getadt of this family, this query does go to the local store.
  if (sc_is_local()) return C_com_apl_getcmi(hn, vol, gr, ur, dwg, id, cinfo);
  auto fn = APL("_C_APL07", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t, TAG_VGSV_GETCMI*));
  return fn ? fn(hn, vol, gr, ur, dwg, id, cinfo) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_opnapd(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t id, int32_t mod, int32_t ckind,
                             int32_t aplen, int32_t* phdl) {
  if (!phdl) return VGSV_REJECTED;
  // Open is also passed to the local store, whose answer is returned as it is. Read, write, seek
  // and close of this family answer VGSV_NOTOFFERED there.
  if (sc_is_local()) return C_com_apl_opnapd(hn, vol, gr, ur, dwg, id, mod, ckind, aplen, phdl);
  auto fn = APL("_C_APL08", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t, int16_t, int16_t, int32_t, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w = 0;
  int16_t st = fn(hn, vol, gr, ur, dwg, id, lo16(mod), lo16(ckind), aplen, &w);
  *phdl = w;
  return st;
}

// Serves handles from both C_apl_opnapd and the network side of C_apl_c_opnapd, so a change here
// affects both families. lo16 restores the 16-bit handle the library issued.
VGK_API int32_t C_apl_redapd(int32_t phdl, void* buf, int32_t ilen, int32_t* olen) {
  if (!olen) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL09", int16_t (*)(int16_t, void*, int32_t, int32_t*));
  return fn ? fn(lo16(phdl), buf, ilen, olen) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_wrtapd(int32_t phdl, const void* buf, int32_t ilen) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL10", int16_t (*)(int16_t, const void*, int32_t));
  return fn ? fn(lo16(phdl), buf, ilen) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_apl_sekapd(int32_t phdl, int32_t func, int32_t ipos, int32_t* opos) {
  if (!opos) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL11", int16_t (*)(int16_t, int16_t, int32_t, int32_t*));
  return fn ? fn(lo16(phdl), lo16(func), ipos, opos) : int32_t(VGSV_REJECTED);
}

// Ends the use of a handle for both families. The null test precedes the entry look-up, so a
// refused call has not reached the library and the handle is still open there.
VGK_API int32_t C_apl_clsapd(int32_t phdl, int32_t* olen) {
  if (!olen) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = APL("_C_APL12", int16_t (*)(int16_t, int32_t*));
  return fn ? fn(lo16(phdl), olen) : int32_t(VGSV_REJECTED);
}

// ---- Users and privileges --------------------------------------------------------------------

VGK_API int32_t C_rpr_ckhed(cstr hostname, cstr vol, char* mode, int32_t* num, char* wsid) {
  // mode, num and wsid are outputs that are not tested here, and they stay as they were when the
  // answer is VGSV_RPR_NOREGISTRY.
  if (sc_is_local()) return C_com_rpr_ckhed(hostname, vol, mode, num, wsid);
  auto fn = RPR("_C_RPR01", int16_t (*)(cstr, cstr, char*, int32_t*, char*));
  return fn ? fn(hostname, vol, mode, num, wsid) : int32_t(VGSV_RPR_NOREGISTRY);
}

// pos is 32 bits wide in this entry, while C_rpr_gtgrp and C_rpr_gtusr narrow theirs; the widths
// follow the individual entries, not a family rule.
VGK_API int32_t C_rpr_gtuid(cstr hostname, cstr vol, int32_t pos, char* uid, char* psw, char* cls) {
  if (sc_is_local()) return C_com_rpr_gtuid(hostname, vol, pos, uid, psw, cls);
  auto fn = RPR("_C_RPR02", int16_t (*)(cstr, cstr, int32_t, char*, char*, char*));
  return fn ? fn(hostname, vol, pos, uid, psw, cls) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_fnuid(cstr hostname, cstr vol, cstr uid, cstr psw, char* cls) {
  if (sc_is_local()) return C_com_rpr_fnuid(hostname, vol, uid, psw, cls);
  auto fn = RPR("_C_RPR03", int16_t (*)(cstr, cstr, cstr, cstr, char*));
  return fn ? fn(hostname, vol, uid, psw, cls) : int32_t(VGSV_RPR_NOREGISTRY);
}

// pos and nmx select a slice of the list, and grpnm must have room for nmx names. Both numbers are
// 16-bit on the network road.
VGK_API int32_t C_rpr_gtgrp(cstr hostname, cstr vol, cstr uid, cstr psw, int32_t pos, int32_t nmx, char* grpnm) {
  if (sc_is_local()) return C_com_rpr_gtgrp(hostname, vol, uid, psw, pos, nmx, grpnm);
  auto fn = RPR("_C_RPR04", int16_t (*)(cstr, cstr, cstr, cstr, int16_t, int16_t, char*));
  return fn ? fn(hostname, vol, uid, psw, lo16(pos), lo16(nmx), grpnm) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_fngrp(cstr hostname, cstr vol, cstr uid, cstr psw, cstr grpnm) {
  // The local road answers 0 without reading any argument, so the result says nothing about the
  // given group.
  if (sc_is_local()) return 0;
  auto fn = RPR("_C_RPR05", int16_t (*)(cstr, cstr, cstr, cstr, cstr));
  return fn ? fn(hostname, vol, uid, psw, grpnm) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_ckgrp(cstr hostname, cstr vol, cstr uid, cstr psw, cstr grpnm, int32_t* nf, char* cf) {
  // A null nf is an argument error and gives VGSV_REJECTED on both roads; VGSV_RPR_NOREGISTRY is
  // kept for a missing entry.
  if (!nf) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_rpr_ckgrp(hostname, vol, uid, psw, grpnm, nf, cf);
  auto fn = RPR("_C_RPR06", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t*, char*));
  if (!fn) return VGSV_RPR_NOREGISTRY;
  int16_t w[8];
  // nf is an array of eight values used both ways, converted to 16 bits and back as in C_gfl_time.
  // All eight must be set before the call, since all are read, and all eight are overwritten
  // afterwards whatever the status.
  for (int i = 0; i < 8; ++i) w[i] = lo16(nf[i]);
  int16_t st = fn(hostname, vol, uid, psw, grpnm, w, cf);
  for (int i = 0; i < 8; ++i) nf[i] = w[i];
  return st;
}

VGK_API int32_t C_rpr_fnusr(cstr hostname, cstr vol, cstr uid, cstr psw, cstr grpnm, cstr usrnm) {
  if (sc_is_local()) return 0;
  auto fn = RPR("_C_RPR07", int16_t (*)(cstr, cstr, cstr, cstr, cstr, cstr));
  return fn ? fn(hostname, vol, uid, psw, grpnm, usrnm) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_gtusr(cstr hostname, cstr vol, cstr uid, cstr psw, cstr grpnm, int32_t pos, int32_t nmx,
                            char* usrnm) {
  if (sc_is_local()) return C_com_rpr_gtusr(hostname, vol, uid, psw, grpnm, pos, nmx, usrnm);
  auto fn = RPR("_C_RPR08", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, int16_t, char*));
  return fn ? fn(hostname, vol, uid, psw, grpnm, lo16(pos), lo16(nmx), usrnm) : int32_t(VGSV_RPR_NOREGISTRY);
}

// The one call of the family that takes a user id without a volume. Locally it answers 0 for any
// id and password.
VGK_API int32_t C_rpr_infuid(cstr hostname, cstr uid, cstr psw) {
  if (sc_is_local()) return 0;
  auto fn = RPR("_C_RPR09", int16_t (*)(cstr, cstr, cstr));
  return fn ? fn(hostname, uid, psw) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_gtusrprv(cstr hostname, cstr vol, cstr uid, cstr psw, cstr grpnm, int32_t pos, int32_t nmx,
                               char* usrnm, char* unmprv) {
  // There is no local counterpart, so the local road refuses with VGSV_REJECTED and leaves both
  // output buffers untouched. C_rpr_gtprv does have a local road.
  if (sc_is_local()) return VGSV_REJECTED;
  auto fn = RPR("_C_RPR10", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, int16_t, char*, char*));
  return fn ? fn(hostname, vol, uid, psw, grpnm, lo16(pos), lo16(nmx), usrnm, unmprv) : int32_t(VGSV_RPR_NOREGISTRY);
}

// The counters are int16_t in the public signature already, so nmusr and nf go straight to the
// library, without the copying that C_rpr_ckgrp needs. Their element count is agreed between
// caller and library and is not tested here.
VGK_API int32_t C_rpr_ckgrpx(cstr hname, cstr vol, cstr uid, cstr psw, int16_t nmgrp, cstr grpnm, int16_t* nmusr,
                             int16_t* nf, char* cf) {
  if (sc_is_local()) return VGSV_REJECTED;
  auto fn = RPR("_C_RPR11", int16_t (*)(cstr, cstr, cstr, cstr, int16_t, cstr, int16_t*, int16_t*, char*));
  return fn ? fn(hname, vol, uid, psw, nmgrp, grpnm, nmusr, nf, cf) : int32_t(VGSV_RPR_NOREGISTRY);
}

// Combines the several-groups form of C_rpr_ckgrpx with a pos and nmx slice; all its numbers are
// 16-bit from the caller on, so nothing is narrowed.
VGK_API int32_t C_rpr_gtprvx(cstr hname, cstr vol, cstr uid, cstr psw, int16_t nmgrp, cstr grpnm, int16_t pos,
                             int16_t nmx, int16_t* nmusr, char* usrnm, char* usrnmprv) {
  if (sc_is_local()) return VGSV_REJECTED;
  auto fn = RPR("_C_RPR12", int16_t (*)(cstr, cstr, cstr, cstr, int16_t, cstr, int16_t, int16_t, int16_t*, char*,
                                        char*));
  return fn ? fn(hname, vol, uid, psw, nmgrp, grpnm, pos, nmx, nmusr, usrnm, usrnmprv) : int32_t(VGSV_RPR_NOREGISTRY);
}

// Returns privileges as int32_t values beside the names, where C_rpr_gtusrprv uses a character
// buffer. pos and nmx are 32-bit in this entry, so adding lo16 here would only lose range.
VGK_API int32_t C_rpr_gtprv(cstr hname, cstr vol, cstr uid, cstr psw, cstr grpnm, int32_t pos, int32_t nmx,
                            char* usrnm, int32_t* usrprv) {
  if (sc_is_local()) return C_com_rpr_gtprv(hname, vol, uid, psw, grpnm, pos, nmx, usrnm, usrprv);
  auto fn = RPR("_C_RPR13", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int32_t, int32_t, char*, int32_t*));
  return fn ? fn(hname, vol, uid, psw, grpnm, pos, nmx, usrnm, usrprv) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_fnprv(cstr hname, cstr vol, cstr uid, cstr psw, cstr grpnm, cstr usrnm, int32_t* usrprv) {
  if (sc_is_local()) return C_com_rpr_fnprv(hname, vol, uid, psw, grpnm, usrnm, usrprv);
  auto fn = RPR("_C_RPR14", int16_t (*)(cstr, cstr, cstr, cstr, cstr, cstr, int32_t*));
  return fn ? fn(hname, vol, uid, psw, grpnm, usrnm, usrprv) : int32_t(VGSV_RPR_NOREGISTRY);
}

// Under the local store the answer is 0 for every flg, group and user. flg is passed whole to the
// network entry.
VGK_API int32_t C_rpr_ckprv(cstr hname, cstr vol, cstr uid, cstr psw, int32_t flg, cstr grpnm, cstr usrnm) {
  if (sc_is_local()) return 0;
  auto fn = RPR("_C_RPR15", int16_t (*)(cstr, cstr, cstr, cstr, int32_t, cstr, cstr));
  return fn ? fn(hname, vol, uid, psw, flg, grpnm, usrnm) : int32_t(VGSV_RPR_NOREGISTRY);
}

// The two-sided form of C_rpr_ckprv: one user id and password with two sets of host, volume, group
// and user. The order of the eleven arguments must match the entry, and as ten of them are texts,
// the compiler will not notice a swap.
VGK_API int32_t C_rpr_ckpr2(cstr hnm1, cstr vol1, cstr uid, cstr psw, int32_t flg, cstr group1, cstr usr1, cstr hnm2,
                            cstr vol2, cstr group2, cstr usr2) {
  if (sc_is_local()) return 0;
  auto fn = RPR("_C_RPR16", int16_t (*)(cstr, cstr, cstr, cstr, int32_t, cstr, cstr, cstr, cstr, cstr, cstr));
  return fn ? fn(hnm1, vol1, uid, psw, flg, group1, usr1, hnm2, vol2, group2, usr2) : int32_t(VGSV_RPR_NOREGISTRY);
}

// There is no output pointer, so the return value is the whole result: 1 under the local store,
// the entry's 16-bit answer on the network. Callers must rule out VGSV_RPR_NOREGISTRY before using
// it as a number.
VGK_API int32_t C_rpr_gtgrpct(cstr hostname, cstr vol, cstr uid, cstr psw) {
  if (sc_is_local()) return 1;
  auto fn = RPR("_C_RPR17", int16_t (*)(cstr, cstr, cstr, cstr));
  return fn ? fn(hostname, vol, uid, psw) : int32_t(VGSV_RPR_NOREGISTRY);
}

// As C_rpr_gtgrpct, but for one group; the local answer is 1 whatever grpnm says.
VGK_API int32_t C_rpr_gtusrct(cstr hostname, cstr vol, cstr uid, cstr psw, cstr grpnm) {
  if (sc_is_local()) return 1;
  auto fn = RPR("_C_RPR18", int16_t (*)(cstr, cstr, cstr, cstr, cstr));
  return fn ? fn(hostname, vol, uid, psw, grpnm) : int32_t(VGSV_RPR_NOREGISTRY);
}

VGK_API int32_t C_rpr_pnew(cstr hostname, cstr vol) {
  // Refused locally with VGSV_REJECTED, so the caller can tell this case from a missing library or
  // entry, which gives VGSV_RPR_NOREGISTRY.
  if (sc_is_local()) return VGSV_REJECTED;
  auto fn = RPR("_C_RPRH1", int16_t (*)(cstr, cstr));
  return fn ? fn(hostname, vol) : int32_t(VGSV_RPR_NOREGISTRY);
}
