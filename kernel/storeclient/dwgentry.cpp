// Drawing entries: the store entries for drawings named by host, volume,
// group, user and name (C_dwg_*, the older addressing) and for drawing
// files named by host, directory and file name (C_dwg_c_*). Each one guards
// its output pointers, then calls the local road (C_com_* or a fixed local
// answer) or the network entry of the same operation with its 16-bit
// arguments and outputs converted.
//
// Globals: lConnectType (read); the cached network addresses of the
// families "_C_DWG*" and "_C_DWGC*".
//
// Invariants:
//  1. A 16-bit output of a network entry reaches the caller sign-extended,
//     whatever status the entry returned.
//  2. The multiple-drawing calls never pass more names than their work
//     arrays hold (100, 50); more are refused with 48 before anything else.
#include <cstdio>
#include <cstring>

#include "comclnt.h"
#include "srvstr.h"
#include "storeclient_int.h"

// F spells out the full function pointer type of the entry, because a name looked up at run time
// carries no type that the compiler could check. Its commas sit inside the parentheses of the
// parameter list, so the preprocessor still sees one macro argument. Changing a width in F changes
// how the call is made, so it has to agree with what the server exports.
#define DWG(name, F) NETFN(NetFam::dwg, name, F)
// The same lookup for the drawing-file entries, which belong to another family, clr1. An entry
// name has to be asked for through the macro of its own family: "_C_DWGC*" here, "_C_DWG" followed
// by digits through DWG.
#define CLR(name, F) NETFN(NetFam::clr1, name, F)

using cstr = const char*;

// ---- Older addressing ------------------------------------------------------------------------

VGK_API int32_t C_dwg_list(cstr hn, cstr vol, cstr grp, cstr ur, cstr wil, int32_t op1, int32_t op2, uint32_t* sta,
                           uint32_t* stp, int32_t* cnt, char* buf) {
  // The guard stands before the local test, so a null pointer gives VGSV_REJECTED in either mode,
  // while a well-formed local call gives VGSV_NOTOFFERED. buf is not part of the guard and goes to
  // the entry as it came.
  if (!sta || !stp || !cnt) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG01", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, int16_t, uint32_t*, uint32_t*,
                                        int32_t*, char*));
  // The two arms have the types int16_t and int32_t, so the result is int32_t and a negative
  // 16-bit status keeps its sign: -1 from the entry is -1 for the caller, not 65535. A null fn
  // means the entry could not be had, and the call ends as VGSV_REJECTED without touching the
  // outputs. The other one-line returns in this file work the same way.
  return fn ? fn(hn, vol, grp, ur, wil, lo16(op1), lo16(op2), sta, stp, cnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_shtxt(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, char* buf) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG02", int16_t (*)(cstr, cstr, cstr, cstr, cstr, char*));
  return fn ? fn(hn, vol, gr, ur, dwg, buf) : int32_t(VGSV_REJECTED);
}

// buf must hold six values. The local road takes the 32-bit array directly, whereas the network
// entry works on six 16-bit values, so they travel through a work array in both directions.
VGK_API int32_t C_dwg_time(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t op, int32_t* buf) {
  if (!buf) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_time(hn, vol, gr, ur, dwg, op, buf);
  auto fn = DWG("_C_DWG03", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w[6];
  // The array is filled before the call because the entry gets the caller's values as well as a
  // place to write. A slot that the entry leaves alone therefore comes back with the caller's own
  // value, narrowed to 16 bits, and not with stack contents.
  for (int i = 0; i < 6; ++i) w[i] = lo16(buf[i]);
  int16_t st = fn(hn, vol, gr, ur, dwg, lo16(op), w);
  // The copy back does not look at st, so buf is rewritten after a failing call too. Only the
  // earlier returns, for a null buf or an absent entry, leave it untouched on the network road.
  for (int i = 0; i < 6; ++i) buf[i] = w[i];
  return st;
}

VGK_API int32_t C_dwg_delete(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t op) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG04", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t));
  return fn ? fn(hn, vol, gr, ur, dwg, lo16(op)) : int32_t(VGSV_REJECTED);
}

// Both roads fill the caller's buf and at directly. They are byte buffers, so nothing needs
// widening, and only op is narrowed for the network entry.
VGK_API int32_t C_dwg_attr(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t op, char* buf, char* at) {
  if (sc_is_local()) return C_com_dwg_attr(hn, vol, gr, ur, dwg, op, buf, at);
  auto fn = DWG("_C_DWG05", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, char*, char*));
  return fn ? fn(hn, vol, gr, ur, dwg, lo16(op), buf, at) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_rename(cstr hn, cstr vol, cstr gr, cstr ur, cstr onm, cstr nnm, int32_t op, cstr pw) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG06", int16_t (*)(cstr, cstr, cstr, cstr, cstr, cstr, int16_t, cstr));
  return fn ? fn(hn, vol, gr, ur, onm, nnm, lo16(op), pw) : int32_t(VGSV_REJECTED);
}

// The handle stored in hd is 32 bits wide on both roads and goes unchanged into the read, write,
// seek, close and cancel calls below. Those calls test the connection mode again by themselves, so
// a handle has to be used in the same mode in which it was opened.
VGK_API int32_t C_dwg_open(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t acm, cstr sts, int32_t dpa,
                           int32_t msz, int32_t* hd) {
  if (!hd) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_open(hn, vol, gr, ur, dwg, acm, sts, dpa, msz, hd);
  // Only acm and dpa shrink to 16 bits; msz stays 32 bits wide in the entry's signature and must
  // not be passed through lo16.
  auto fn = DWG("_C_DWG07A", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, cstr, int16_t, int32_t, int32_t*));
  return fn ? fn(hn, vol, gr, ur, dwg, lo16(acm), sts, lo16(dpa), msz, hd) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_read(int32_t hd, void* buf, int32_t ln, int32_t* rln) {
  if (sc_is_local()) return C_com_dwg_read(hd, buf, ln, rln);
  // This entry and the write entry return a full int32_t, unlike their neighbours, which return
  // int16_t. Copying the neighbours' type here would cut the result to 16 bits.
  auto fn = DWG("_C_DWG07B", int32_t (*)(int32_t, void*, int32_t, int32_t*));
  return fn ? fn(hd, buf, ln, rln) : int32_t(VGSV_REJECTED);
}

// Reading has a local road but writing has none: in local mode a handle from C_dwg_open can be
// read and closed, while a write or a seek is answered with VGSV_NOTOFFERED. The drawing-file
// family has local roads for all of them.
VGK_API int32_t C_dwg_write(int32_t hd, const void* buf, int32_t ln, int32_t* wln) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG07C", int32_t (*)(int32_t, const void*, int32_t, int32_t*));
  return fn ? fn(hd, buf, ln, wln) : int32_t(VGSV_REJECTED);
}

// The parameter is called fn_ because fn is the name used throughout for the entry's address. It
// is narrowed to 16 bits, while the position cp and the result rp stay 32 bits wide.
VGK_API int32_t C_dwg_seek(int32_t hd, int32_t fn_, int32_t cp, int32_t* rp) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG07D", int16_t (*)(int32_t, int16_t, int32_t, int32_t*));
  return fn ? fn(hd, lo16(fn_), cp, rp) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_close(int32_t hd) {
  if (sc_is_local()) return C_com_dwg_close(hd);
  auto fn = DWG("_C_DWG07E", int16_t (*)(int32_t));
  return fn ? fn(hd) : int32_t(VGSV_REJECTED);
}

// A server without its own cancel entry gets a plain close.
VGK_API int32_t C_dwg_cancel(int32_t hd) {
  // In local mode a cancel is the same call as C_dwg_close. C_dwg_c_cancel differs here, as it has
  // a local routine of its own.
  if (sc_is_local()) return C_com_dwg_close(hd);
  // Falling through to C_dwg_close repeats the mode test and looks up the close entry. If that one
  // is absent too, the caller gets VGSV_REJECTED.
  if (auto fn = DWG("_C_DWG07F", int16_t (*)(int32_t))) return fn(hd);
  return C_dwg_close(hd);
}

VGK_API int32_t C_dwg_idchg(cstr id) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG08", int16_t (*)(cstr));
  return fn ? fn(id) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_fchk(cstr hn, cstr vol, cstr gr, cstr ur, int32_t* kid) {
  if (!kid) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG09", int16_t (*)(cstr, cstr, cstr, cstr, int16_t*));
  if (!fn) return VGSV_REJECTED;
  // The entry writes 16 bits, so it gets a local word and not the caller's int32_t, of which it
  // would fill only half. Starting from 0 gives the caller a defined value even when the entry
  // fails without writing.
  int16_t w = 0;
  int16_t st = fn(hn, vol, gr, ur, &w);
  *kid = w;
  return st;
}

// The count is a 16-bit output on the network road and goes through w; the local road writes the
// caller's 32-bit count itself.
VGK_API int32_t C_dwg_vol(cstr hn, uint32_t sta, uint32_t stp, int32_t* cnt, char* buf) {
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_vol(hn, sta, stp, cnt, buf);
  auto fn = DWG("_C_DWG10", int16_t (*)(cstr, uint16_t, uint16_t, int16_t*, char*));
  if (!fn) return VGSV_REJECTED;
  int16_t w = 0;
  // The start and stop values go over as unsigned 16-bit numbers, so only 0 to 65535 survive
  // unchanged. A larger one wraps: 65537 arrives as 1. The casts are unsigned, unlike lo16
  // elsewhere, because these two parameters of the entry are uint16_t.
  int16_t st = fn(hn, uint16_t(sta), uint16_t(stp), &w, buf);
  *cnt = w;
  return st;
}

// This call and the two after it, C_dwg_rmdir and C_dwg_ckdir, have a local road as well as a
// network entry. They return nothing but the status, so no conversion is needed besides its
// widening.
VGK_API int32_t C_dwg_mkdir(cstr hn, cstr vol, cstr gr, cstr ur) {
  if (sc_is_local()) return C_com_dwg_mkdir(hn, vol, gr, ur);
  auto fn = DWG("_C_DWG11", int16_t (*)(cstr, cstr, cstr, cstr));
  return fn ? fn(hn, vol, gr, ur) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_rmdir(cstr hn, cstr vol, cstr gr, cstr ur) {
  if (sc_is_local()) return C_com_dwg_rmdir(hn, vol, gr, ur);
  auto fn = DWG("_C_DWG12", int16_t (*)(cstr, cstr, cstr, cstr));
  return fn ? fn(hn, vol, gr, ur) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_ckdir(cstr hn, cstr vol, cstr gr, cstr ur) {
  if (sc_is_local()) return C_com_dwg_ckdir(hn, vol, gr, ur);
  auto fn = DWG("_C_DWG13", int16_t (*)(cstr, cstr, cstr, cstr));
  return fn ? fn(hn, vol, gr, ur) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_gtfnm(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, char* buf) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG14", int16_t (*)(cstr, cstr, cstr, cstr, cstr, char*));
  return fn ? fn(hn, vol, gr, ur, dwg, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_dspace(cstr hn, cstr vol, int32_t* spc) {
  if (sc_is_local()) return C_com_dwg_dspace(hn, vol, spc);
  auto fn = DWG("_C_DWG15", int16_t (*)(cstr, cstr, int32_t*));
  return fn ? fn(hn, vol, spc) : int32_t(VGSV_REJECTED);
}

// Unlike C_dwg_fchk, whose entry writes a 16-bit word, this entry takes an int32_t pointer, so
// kid2 goes through directly and no work variable is needed.
VGK_API int32_t C_dwg_fchk2(cstr hn, cstr vol, cstr gr, cstr ur2, int32_t* kid2) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG16", int16_t (*)(cstr, cstr, cstr, cstr, int32_t*));
  return fn ? fn(hn, vol, gr, ur2, kid2) : int32_t(VGSV_REJECTED);
}

// Same arguments, guards and conversions as C_dwg_list; only the network entry differs, "_C_DWG17"
// in place of "_C_DWG01". A change to the argument handling of one most likely belongs in the
// other too.
VGK_API int32_t C_dwg_list2(cstr hn, cstr vol, cstr grp, cstr ur, cstr wil, int32_t op1, int32_t op2, uint32_t* sta,
                            uint32_t* stp, int32_t* cnt, char* buf) {
  if (!sta || !stp || !cnt) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG17", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, int16_t, uint32_t*, uint32_t*,
                                        int32_t*, char*));
  return fn ? fn(hn, vol, grp, ur, wil, lo16(op1), lo16(op2), sta, stp, cnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_shtxt2(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, char* buf) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG18", int16_t (*)(cstr, cstr, cstr, cstr, cstr, char*));
  return fn ? fn(hn, vol, gr, ur, dwg, buf) : int32_t(VGSV_REJECTED);
}

// The entry writes a 32-bit count, so the caller's pointer can be handed over as it is. When the
// entry is absent or the mode is local, cnt keeps its old value.
VGK_API int32_t C_dwg_dwgcnt(cstr hn, cstr vol, cstr gr, cstr ur, int32_t* cnt) {
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG22", int16_t (*)(cstr, cstr, cstr, cstr, int32_t*));
  return fn ? fn(hn, vol, gr, ur, cnt) : int32_t(VGSV_REJECTED);
}

// rclist must hold num values; it is read before the call as well as written after it. The entry
// sees 16-bit copies of the caller's values, and the results come back widened in the same
// positions.
VGK_API int32_t C_dwg_tran(int32_t flag, int32_t dupflg, cstr hni, cstr voli, cstr gri, cstr uri, cstr hno, cstr volo,
                           cstr gro, cstr uro, int32_t num, cstr pnfnlist, int32_t* rclist) {
  if (!rclist) return VGSV_REJECTED;
  // The limit is the size of w below: 100 passes and 101 is refused. It is tested on the full
  // 32-bit num, before lo16 narrows it for the entry. Raising it means enlarging w as well.
  if (num > 100) return VGSV_TOOMANY;
  // A negative count would slip under the upper limit, skip both copy loops and still reach the
  // entry as a count, so it is turned away here. Zero is let through and leaves rclist untouched.
  if (num < 0) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG23", int16_t (*)(int16_t, int16_t, cstr, cstr, cstr, cstr, cstr, cstr, cstr, cstr, int16_t,
                                        cstr, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w[100];
  // w is not initialised as a whole; just the first num slots are filled and later read back. The
  // entry is told the same num, so the rest has no meaning.
  for (int32_t i = 0; i < num; ++i) w[i] = lo16(rclist[i]);
  int16_t st = fn(lo16(flag), lo16(dupflg), hni, voli, gri, uri, hno, volo, gro, uro, lo16(num), pnfnlist, w);
  for (int32_t i = 0; i < num; ++i) rclist[i] = w[i];
  return st;
}

// ver must point to two values and fmt to one. The local road writes them straight into the
// caller's memory, while the network road collects three 16-bit words first.
VGK_API int32_t C_dwg_getdwgv(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t* ver, int32_t* fmt) {
  if (!ver || !fmt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_getdwgv(hn, vol, gr, ur, dwg, ver, fmt);
  auto fn = DWG("_C_DWG24", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  // All three words start at 0, so a failing entry that writes nothing leaves the caller with
  // zeros. If the entry itself is absent, ver and fmt are not touched.
  int16_t v[2] = {0, 0}, f = 0;
  int16_t st = fn(hn, vol, gr, ur, dwg, v, &f);
  ver[0] = v[0];
  ver[1] = v[1];
  *fmt = f;
  return st;
}

VGK_API int32_t C_dwg_mdelete(cstr hn, cstr vol, cstr gr, cstr ur, int32_t num, cstr dwg, int32_t op,
                              int32_t* rclist) {
  if (!rclist) return VGSV_REJECTED;
  int16_t n16 = lo16(num);
  if (n16 > 100) return VGSV_TOOMANY;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG27", int16_t (*)(cstr, cstr, cstr, cstr, int16_t, cstr, int16_t, int16_t*));
  if (!fn) return VGSV_REJECTED;
  // The array starts zeroed and is not loaded from rclist, in contrast to C_dwg_tran and
  // C_dwg_tran2. Here rclist is output only, and a slot that the entry skips reaches the caller as
  // 0.
  int16_t w[100] = {};
  int16_t st = fn(hn, vol, gr, ur, n16, dwg, lo16(op), w);
  for (int32_t i = 0; i < n16; ++i) rclist[i] = w[i];
  return st;
}

VGK_API int32_t C_dwg_tran2(int32_t flag, int32_t dupflg, int32_t dwgdat, cstr hni, cstr voli, cstr gri, cstr uri,
                            cstr hno, cstr volo, cstr gro, cstr uro, int32_t num, cstr pnfnlist, cstr newlist,
                            int32_t* rclist) {
  if (!rclist) return VGSV_REJECTED;
  // The limit is 50 here, not the 100 of C_dwg_tran, and matches the smaller w below. Otherwise
  // the checks, their order and the copying in and out of rclist are those of C_dwg_tran.
  if (num > 50) return VGSV_TOOMANY;
  if (num < 0) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG28", int16_t (*)(int16_t, int16_t, int16_t, cstr, cstr, cstr, cstr, cstr, cstr, cstr, cstr,
                                        int16_t, cstr, cstr, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w[50];
  for (int32_t i = 0; i < num; ++i) w[i] = lo16(rclist[i]);
  int16_t st = fn(lo16(flag), lo16(dupflg), lo16(dwgdat), hni, voli, gri, uri, hno, volo, gro, uro, lo16(num),
                  pnfnlist, newlist, w);
  for (int32_t i = 0; i < num; ++i) rclist[i] = w[i];
  return st;
}

VGK_API int32_t C_dwg_apipack1(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, char* o_buf) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG33", int16_t (*)(cstr, cstr, cstr, cstr, cstr, char*));
  return fn ? fn(hn, vol, gr, ur, dwg, o_buf) : int32_t(VGSV_REJECTED);
}

// getcnt is a 32-bit output and goes through directly, but the handle comes back as a 16-bit word
// and is widened through w. C_dwg_list3g and C_dwg_list3c take that handle, so this call has to
// come first.
VGK_API int32_t C_dwg_list3m(cstr hn, cstr vol, cstr gr, cstr ur, TAG_VGSV_LIST3M* prms, int32_t* getcnt,
                             int32_t* fhdl) {
  if (!getcnt || !fhdl) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG36A", int16_t (*)(cstr, cstr, cstr, cstr, TAG_VGSV_LIST3M*, int32_t*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w = 0;
  int16_t st = fn(hn, vol, gr, ur, prms, getcnt, &w);
  *fhdl = w;
  return st;
}

VGK_API int32_t C_dwg_list3g(int32_t fhdl, int32_t strno, int32_t nmrno, int32_t* cnt, char* buf) {
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG36B", int16_t (*)(int16_t, int32_t, int32_t, int32_t*, char*));
  // The handle was widened from 16 bits by C_dwg_list3m, so narrowing it again gives the entry
  // back its own value, a negative one included. The start and the number stay 32 bits wide.
  return fn ? fn(lo16(fhdl), strno, nmrno, cnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_list3c(int32_t fhdl) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG36C", int16_t (*)(int16_t));
  return fn ? fn(lo16(fhdl)) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_drmacc(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, TAG_VGSV_DRMACC* ioprm) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG37", int16_t (*)(cstr, cstr, cstr, cstr, cstr, TAG_VGSV_DRMACC*));
  return fn ? fn(hn, vol, gr, ur, dwg, ioprm) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_chkindex(cstr hn, cstr vol, cstr gr, cstr ur, int32_t* flg, int32_t* mktm) {
  if (!flg || !mktm) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG38", int16_t (*)(cstr, cstr, cstr, cstr, int32_t*, int32_t*));
  return fn ? fn(hn, vol, gr, ur, flg, mktm) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_compress(cstr hn, cstr div, cstr grp, cstr usr, cstr dwg, int32_t op, int32_t kind,
                               int32_t op2) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  // op and kind are 16-bit parameters of the entry but op2 is a 32-bit one, so op2 alone is passed
  // without lo16. C_dwg_c_compress has the same split.
  auto fn = DWG("_C_DWG42", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, int16_t, int32_t));
  return fn ? fn(hn, div, grp, usr, dwg, lo16(op), lo16(kind), op2) : int32_t(VGSV_REJECTED);
}

// In this generation of the list calls the handle is 32 bits wide in all three entries, so it
// needs no work variable here and no narrowing in C_dwg_list4g and C_dwg_list4c. Handles of the
// list3 calls, which are 16 bits wide on the network side, do not belong here.
VGK_API int32_t C_dwg_list4m(cstr hn, cstr div, cstr grp, cstr usr, TAG_VGSV_LIST4M* prm, int32_t* plGetCnt,
                             int32_t* phList4) {
  if (!plGetCnt || !phList4) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG43A", int16_t (*)(cstr, cstr, cstr, cstr, TAG_VGSV_LIST4M*, int32_t*, int32_t*));
  return fn ? fn(hn, div, grp, usr, prm, plGetCnt, phList4) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_list4g(int32_t hList4, int32_t lStartRec, int32_t lRecNum, int32_t* plGetCnt, void* buf) {
  if (!plGetCnt) return VGSV_REJECTED;
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG43B", int16_t (*)(int32_t, int32_t, int32_t, int32_t*, void*));
  return fn ? fn(hList4, lStartRec, lRecNum, plGetCnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_list4c(int32_t hList4) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG43C", int16_t (*)(int32_t));
  return fn ? fn(hList4) : int32_t(VGSV_REJECTED);
}

// A shorthand for C_dwg_apipack2 with nGetOp fixed at 1; the mode test, the lookup and the
// handling of an absent entry all happen there.
VGK_API int32_t C_dwg_shtxt4(cstr hn, cstr div, cstr grp, cstr usr, cstr dwg, uint8_t* pbyBuf) {
  return C_dwg_apipack2(hn, div, grp, usr, dwg, 1, pbyBuf);
}

// nGetOp is already int16_t in the public signature, so it needs no lo16, unlike the int32_t
// options of the other calls.
VGK_API int32_t C_dwg_apipack2(cstr hn, cstr div, cstr grp, cstr usr, cstr dwg, int16_t nGetOp, uint8_t* pbyBuf) {
  if (sc_is_local()) return VGSV_NOTOFFERED;
  auto fn = DWG("_C_DWG47", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, uint8_t*));
  return fn ? fn(hn, div, grp, usr, dwg, nGetOp, pbyBuf) : int32_t(VGSV_REJECTED);
}

// The lock and the version-5 lists have no local road: always the network entry.
VGK_API int32_t C_dwg_lock(cstr hn, cstr vol, cstr gr, cstr ur, cstr dwg, int32_t op, cstr ibuf, char* obuf,
                           int32_t* sts) {
  // With no mode test after it, this guard is the only check before the lookup. In local mode the
  // answer is whatever the lookup leads to, and an absent entry gives VGSV_REJECTED, not
  // VGSV_NOTOFFERED.
  if (!sts) return VGSV_REJECTED;
  auto fn = DWG("_C_DWG48", int16_t (*)(cstr, cstr, cstr, cstr, cstr, int16_t, cstr, char*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  // The sts output of the entry is a 16-bit word, separate from the status that the call returns.
  // Both are widened, and a failing entry that leaves the word alone gives 0 in sts.
  int16_t w = 0;
  int16_t st = fn(hn, vol, gr, ur, dwg, lo16(op), ibuf, obuf, &w);
  *sts = w;
  return st;
}

VGK_API int32_t C_dwg_list5m(cstr hn, cstr div, cstr grp, cstr usr, TAG_VGSV_LIST5M* prm, int32_t* plGetCnt,
                             int32_t* phList5) {
  if (!plGetCnt || !phList5) return VGSV_REJECTED;
  auto fn = DWG("_C_DWG49A", int16_t (*)(cstr, cstr, cstr, cstr, TAG_VGSV_LIST5M*, int32_t*, int32_t*));
  return fn ? fn(hn, div, grp, usr, prm, plGetCnt, phList5) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_list5g(int32_t hList5, int32_t lStartRec, int32_t lRecNum, int32_t* plGetCnt, void* buf) {
  if (!plGetCnt) return VGSV_REJECTED;
  auto fn = DWG("_C_DWG49B", int16_t (*)(int32_t, int32_t, int32_t, int32_t*, void*));
  return fn ? fn(hList5, lStartRec, lRecNum, plGetCnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_list5c(int32_t hList5) {
  auto fn = DWG("_C_DWG49C", int16_t (*)(int32_t));
  return fn ? fn(hList5) : int32_t(VGSV_REJECTED);
}

// Builds the directory of the group and user in the form the connection needs, asks C_gfl_dspace
// about it, and falls back to the volume-only question when that call is not offered.
VGK_API int32_t C_dwg_dspace2(cstr hn, cstr vol, cstr grp, cstr usr, int32_t* plFreeBytes) {
  // The size is exact for the longer, network form: "/" plus 4, "/VGRAPH/" plus 4, "/" plus 6
  // makes 24 characters, and the terminator makes 25. The local form needs at most 22. Widening a
  // field means enlarging this array, or snprintf cuts the path short.
  char dir[25];
  // Null names become empty strings because the code below reads v[0] and prints all three with
  // %s, neither of which may be given a null pointer.
  cstr v = vol ? vol : "";
  cstr g = grp ? grp : "";
  cstr u = usr ? usr : "";
  if (sc_is_local())
    std::snprintf(dir, sizeof dir, "%c:\\VGRAPH\\%.*s\\%.*s", v[0], 4, g, 6, u);
  else
    std::snprintf(dir, sizeof dir, "/%.*s/VGRAPH/%.*s/%.*s", 4, v, 4, g, 6, u);
  int32_t st = C_gfl_dspace(hn, dir, plFreeBytes);
  // Only VGSV_NOTOFFERED leads to the older call; any other failure is returned as it stands. The
  // fallback knows nothing of group and user, so it gets the original vol, which may be null, and
  // not the substituted v.
  if (st == VGSV_NOTOFFERED) return C_dwg_dspace(hn, vol, plFreeBytes);
  return st;
}

// ---- Drawing files -------------------------------------------------------------------------

VGK_API int32_t C_dwg_c_time(cstr hn, cstr dir, cstr dwg, int32_t op, int32_t* buf) {
  // This call has no entry of its own and no mode test: directory and name are joined into one
  // path and the general file call C_gfl_time does the rest. Null parts are joined as empty
  // strings.
  char path[336];
  // Any nonzero status from the joining ends the call before the path is used, and the caller
  // receives that status unchanged.
  if (const int32_t st = S_utl_str_makefpath(path, sizeof path, dir ? dir : "", dwg ? dwg : "")) return st;
  return C_gfl_time(hn, path, op, buf);
}

// From here on most calls have a full local road, where the older family often answers
// VGSV_NOTOFFERED. The 32-bit arguments go to the local routine unnarrowed; lo16 is applied for
// the network entry alone.
VGK_API int32_t C_dwg_c_delete(cstr hn, cstr dir, cstr dwg, int32_t op) {
  if (sc_is_local()) return C_com_dwg_c_delete(hn, dir, dwg, op);
  auto fn = CLR("_C_DWGC04", int16_t (*)(cstr, cstr, cstr, int16_t));
  return fn ? fn(hn, dir, dwg, lo16(op)) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_attr(cstr hn, cstr dir, cstr dwg, int32_t op, char* buf, char* at) {
  if (sc_is_local()) return C_com_dwg_c_attr(hn, dir, dwg, op, buf, at);
  auto fn = CLR("_C_DWGC05", int16_t (*)(cstr, cstr, cstr, int16_t, char*, char*));
  return fn ? fn(hn, dir, dwg, lo16(op), buf, at) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_rename(cstr hn, cstr dir, cstr onm, cstr nnm, int32_t op, cstr pw) {
  if (sc_is_local()) return C_com_dwg_c_rename(hn, dir, onm, nnm, op, pw);
  auto fn = CLR("_C_DWGC06", int16_t (*)(cstr, cstr, cstr, cstr, int16_t, cstr));
  return fn ? fn(hn, dir, onm, nnm, lo16(op), pw) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_open(cstr hn, cstr dir, cstr dwg, int32_t acm, cstr sts, int32_t dpa, int32_t msz,
                             int32_t* hd) {
  if (!hd) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_open(hn, dir, dwg, acm, sts, dpa, msz, hd);
  auto fn = CLR("_C_DWGC07A", int16_t (*)(cstr, cstr, cstr, int16_t, cstr, int16_t, int32_t, int32_t*));
  return fn ? fn(hn, dir, dwg, lo16(acm), sts, lo16(dpa), msz, hd) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_read(int32_t hd, void* buf, int32_t ln, int32_t* rln) {
  if (sc_is_local()) return C_com_dwg_c_read(hd, buf, ln, rln);
  // As in the older family, the read and write entries return a full int32_t and the seek and
  // close entries an int16_t.
  auto fn = CLR("_C_DWGC07B", int32_t (*)(int32_t, void*, int32_t, int32_t*));
  return fn ? fn(hd, buf, ln, rln) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_write(int32_t hd, const void* buf, int32_t ln, int32_t* wln) {
  if (sc_is_local()) return C_com_dwg_c_write(hd, buf, ln, wln);
  auto fn = CLR("_C_DWGC07C", int32_t (*)(int32_t, const void*, int32_t, int32_t*));
  return fn ? fn(hd, buf, ln, wln) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_seek(int32_t hd, int32_t fn_, int32_t cp, int32_t* rp) {
  if (sc_is_local()) return C_com_dwg_c_seek(hd, fn_, cp, rp);
  auto fn = CLR("_C_DWGC07D", int16_t (*)(int32_t, int16_t, int32_t, int32_t*));
  return fn ? fn(hd, lo16(fn_), cp, rp) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_close(int32_t hd) {
  if (sc_is_local()) return C_com_dwg_c_close(hd);
  auto fn = CLR("_C_DWGC07E", int16_t (*)(int32_t));
  return fn ? fn(hd) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_cancel(int32_t hd) {
  if (sc_is_local()) return C_com_dwg_c_cancel(hd);
  if (auto fn = CLR("_C_DWGC07F", int16_t (*)(int32_t))) return fn(hd);
  // Reached only on the network road, when the server has no cancel entry: the handle is then
  // closed in the ordinary way, so it is not left open for want of that entry.
  return C_dwg_c_close(hd);
}

VGK_API int32_t C_dwg_c_fchk(cstr hn, cstr dir, cstr wcard) {
  if (sc_is_local()) return C_com_dwg_c_fchk(hn, dir, wcard);
  auto fn = CLR("_C_DWGC09", int16_t (*)(cstr, cstr, cstr));
  return fn ? fn(hn, dir, wcard) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list2(cstr hn, cstr dir, cstr wil, int32_t op1, int32_t op2, uint32_t* sta, uint32_t* stp,
                              int32_t* cnt, char* buf) {
  if (!sta || !stp || !cnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_list2(hn, dir, wil, op1, op2, sta, stp, cnt, buf);
  auto fn = CLR("_C_DWGC17", int16_t (*)(cstr, cstr, cstr, int16_t, int16_t, uint32_t*, uint32_t*, int32_t*, char*));
  return fn ? fn(hn, dir, wil, lo16(op1), lo16(op2), sta, stp, cnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_shtxt2(cstr hname, cstr dir, cstr fname, char* buf) {
  if (sc_is_local()) return C_com_dwg_c_shtxt2(hname, dir, fname, buf);
  auto fn = CLR("_C_DWGC18", int16_t (*)(cstr, cstr, cstr, char*));
  return fn ? fn(hname, dir, fname, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_dwgcnt(cstr hn, cstr dir, cstr fname, int32_t* cnt) {
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_dwgcnt(hn, dir, fname, cnt);
  auto fn = CLR("_C_DWGC22", int16_t (*)(cstr, cstr, cstr, int32_t*));
  return fn ? fn(hn, dir, fname, cnt) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_srtmod(cstr hn, cstr rsv, int32_t* p1, int32_t* p2, int32_t* p3) {
  // There is no "_C_DWGC*" entry for this operation. The call goes to the older C_dwg_srtmod, with
  // rsv filling all three string arguments after the host name.
  return C_dwg_srtmod(hn, rsv, rsv, rsv, p1, p2, p3);
}

VGK_API int32_t C_dwg_c_list3m(cstr hn, cstr dir, TAG_VGSV_LIST3M* prms, int32_t* getcnt, int32_t* fhdl) {
  if (!getcnt || !fhdl) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_list3m(hn, dir, prms, getcnt, fhdl);
  // The handle is a 32-bit output here, unlike the 16-bit one of "_C_DWG36A", so fhdl is handed
  // over directly. For the same reason C_dwg_c_list3g and C_dwg_c_list3c pass it on without lo16.
  auto fn = CLR("_C_DWGC36A", int16_t (*)(cstr, cstr, TAG_VGSV_LIST3M*, int32_t*, int32_t*));
  return fn ? fn(hn, dir, prms, getcnt, fhdl) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list3g(int32_t fhdl, int32_t strno, int32_t nmrno, int32_t* cnt, char* buf) {
  if (!cnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_list3g(fhdl, strno, nmrno, cnt, buf);
  auto fn = CLR("_C_DWGC36B", int16_t (*)(int32_t, int32_t, int32_t, int32_t*, char*));
  return fn ? fn(fhdl, strno, nmrno, cnt, buf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list3c(int32_t fhdl) {
  if (sc_is_local()) return C_com_dwg_c_list3c(fhdl);
  auto fn = CLR("_C_DWGC36C", int16_t (*)(int32_t));
  return fn ? fn(fhdl) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_drmacc(cstr hn, cstr dir, cstr dwg, TAG_VGSV_DRMACC* ioprm) {
  if (sc_is_local()) return C_com_dwg_c_drmacc(hn, dir, dwg, ioprm);
  auto fn = CLR("_C_DWGC37", int16_t (*)(cstr, cstr, cstr, TAG_VGSV_DRMACC*));
  return fn ? fn(hn, dir, dwg, ioprm) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_compress(cstr hn, cstr dir, cstr dwg, int32_t op, int32_t kind, int32_t op2) {
  if (sc_is_local()) return C_com_dwg_c_compress(hn, dir, dwg, op, kind, op2);
  auto fn = CLR("_C_DWGC42", int16_t (*)(cstr, cstr, cstr, int16_t, int16_t, int32_t));
  return fn ? fn(hn, dir, dwg, lo16(op), lo16(kind), op2) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list4m(cstr hn, cstr dir, TAG_VGSV_LIST4M* prm, int32_t* plGetCnt, int32_t* phList4) {
  if (!plGetCnt || !phList4) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_list4m(hn, dir, prm, plGetCnt, phList4);
  auto fn = CLR("_C_DWGC43A", int16_t (*)(cstr, cstr, TAG_VGSV_LIST4M*, int32_t*, int32_t*));
  return fn ? fn(hn, dir, prm, plGetCnt, phList4) : int32_t(VGSV_REJECTED);
}

// The third argument is named lEndRec here and lRecNum in C_dwg_list4g. Both are forwarded as
// given, with no conversion between an end and a count, so code moved from one family to the other
// should not assume they mean the same.
VGK_API int32_t C_dwg_c_list4g(int32_t hList4, int32_t lStartRec, int32_t lEndRec, int32_t* plGetCnt, void* recs) {
  if (!plGetCnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_list4g(hList4, lStartRec, lEndRec, plGetCnt, recs);
  auto fn = CLR("_C_DWGC43B", int16_t (*)(int32_t, int32_t, int32_t, int32_t*, void*));
  return fn ? fn(hList4, lStartRec, lEndRec, plGetCnt, recs) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list4c(int32_t hList4) {
  if (sc_is_local()) return C_com_dwg_c_list4c(hList4);
  auto fn = CLR("_C_DWGC43C", int16_t (*)(int32_t));
  return fn ? fn(hList4) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_shtxt4(cstr hn, cstr dir, cstr fname, uint8_t* pbyBuf) {
  // Fixes nGetOp at 1, as C_dwg_shtxt4 does in the older family, and leaves the choice of road to
  // C_dwg_c_apipack2.
  return C_dwg_c_apipack2(hn, dir, fname, 1, pbyBuf);
}

VGK_API int32_t C_dwg_c_apipack2(cstr hn, cstr dir, cstr fname, int16_t nGetOp, uint8_t* pbyBuf) {
  if (sc_is_local()) return C_com_dwg_c_apipack2(hn, dir, fname, nGetOp, pbyBuf);
  auto fn = CLR("_C_DWGC47", int16_t (*)(cstr, cstr, cstr, int16_t, uint8_t*));
  return fn ? fn(hn, dir, fname, nGetOp, pbyBuf) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_lock(cstr hn, cstr dir, cstr fname, int32_t nGetOp, cstr ibuf, char* obuf, int32_t* sts) {
  if (!sts) return VGSV_REJECTED;
  // Unlike C_dwg_lock, this lock has a local road, which receives the caller's 32-bit sts
  // directly. Only the network road needs the 16-bit word below.
  if (sc_is_local()) return C_com_dwg_c_lock(hn, dir, fname, nGetOp, ibuf, obuf, sts);
  auto fn = CLR("_C_DWGC48", int16_t (*)(cstr, cstr, cstr, int16_t, cstr, char*, int16_t*));
  if (!fn) return VGSV_REJECTED;
  int16_t w = 0;
  int16_t st = fn(hn, dir, fname, lo16(nGetOp), ibuf, obuf, &w);
  *sts = w;
  return st;
}

VGK_API int32_t C_dwg_c_list5m(cstr hn, cstr dir, TAG_VGSV_LIST5M* prm, int32_t* plGetCnt, int32_t* phList5) {
  if (!plGetCnt || !phList5) return VGSV_REJECTED;
  // The version-5 lists of this family do test the mode, while C_dwg_list5m, C_dwg_list5g and
  // C_dwg_list5c go straight to the network entry.
  if (sc_is_local()) return C_com_dwg_c_list5m(hn, dir, prm, plGetCnt, phList5);
  auto fn = CLR("_C_DWGC49A", int16_t (*)(cstr, cstr, TAG_VGSV_LIST5M*, int32_t*, int32_t*));
  return fn ? fn(hn, dir, prm, plGetCnt, phList5) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list5g(int32_t hList5, int32_t lStartRec, int32_t lEndRec, int32_t* plGetCnt, void* recs) {
  if (!plGetCnt) return VGSV_REJECTED;
  if (sc_is_local()) return C_com_dwg_c_list5g(hList5, lStartRec, lEndRec, plGetCnt, recs);
  auto fn = CLR("_C_DWGC49B", int16_t (*)(int32_t, int32_t, int32_t, int32_t*, void*));
  return fn ? fn(hList5, lStartRec, lEndRec, plGetCnt, recs) : int32_t(VGSV_REJECTED);
}

VGK_API int32_t C_dwg_c_list5c(int32_t hList5) {
  if (sc_is_local()) return C_com_dwg_c_list5c(hList5);
  auto fn = CLR("_C_DWGC49C", int16_t (*)(int32_t));
  return fn ? fn(hList5) : int32_t(VGSV_REJECTED);
}

// Translates between the caller's attribute values 4 and 6 and the bits used by C_gfl_fileattr.
// lOp 0 asks for the present attribute; lOp 4 or 6 sets that one. It has no entry or mode test of
// its own.
VGK_API int32_t C_dwg_c_flattr(cstr hn, cstr dir, cstr fname, int32_t lOp, int32_t* plAttr) {
  if (!hn || !dir || !fname) return VGSV_REJECTED;
  // Only 0, 4 and 6 are accepted, so the else branch below can take anything other than 4 to be 6.
  // The null test of plAttr has to stay ahead of the first write through it.
  if ((lOp != 0 && lOp != 4 && lOp != 6) || !plAttr) return VGSV_REJECTED;
  *plAttr = 0;
  int32_t got = 0;
  int32_t st;
  // For a query only the two low bits count. A got of 1 gives 4; 3, 2 or 0 gives 6; 5 also gives
  // 4, since 5 & 3 is 1. got starts at 0, so a failing call that does not write it yields 6, and
  // the caller has to look at the status before using plAttr.
  if (lOp == 0) {
    st = C_gfl_fileattr(hn, dir, fname, 1, 3, 0, &got);
    *plAttr = (got & 3) == 1 ? 4 : 6;
  } else {
    // The reverse mapping: 4 is sent as 1 and 6 as 3, the same pairs that the query uses. The
    // reported got is not passed on here, so after a set plAttr stays 0.
    st = C_gfl_fileattr(hn, dir, fname, 2, 3, lOp == 4 ? 1 : 3, &got);
  }
  return st;
}
