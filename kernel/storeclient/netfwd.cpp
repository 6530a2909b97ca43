// Network-library forwards: thin forwards to the machinery of the outside
// network library vgtcp (communication start-up, sockets and pipes, host
// look-ups, the product-information hand-over and its thread layer). They
// have no local road: with the local store selected they still go to the
// library.
//
// Globals: the cached entry addresses of the forward family (generation
// STORECLIENT_NETGEN[dll2], re-initialisation flag REINIT_DLL2_FLAG).
//
// Invariants:
//  1. A missing library or entry gives the fixed answer of each forward and
//     nothing else; the look-up forwards that fill a buffer clear the given
//     length of it first, so a missing library leaves an empty text.
//  2. The thread forwards print the three-line load banner when their entry
//     is missing.
#include <cstdio>
#include <cstring>

#include "storeclient_int.h"
#include "win/tracelines.h"

namespace {

// entry is the number at the end of the missing entry's name, printed with two digits: 3 gives
// THR_DLL03, matching _C_THR_DLL03. A new thread forward must pass its own number or the trace
// will point to the wrong entry.
void load_banner(int entry) {
  vgw_trace_line(VGW_TRACE_STDOUT, "##########################");
  vgw_trace_line(VGW_TRACE_STDOUT, "# THR_DLL%02d is LoadErr ! #", entry);
  vgw_trace_line(VGW_TRACE_STDOUT, "##########################");
}

// Zeroes the whole given length, not just the first byte, so n must not exceed the real buffer.
// The test for n > 0 is essential: a negative length converted to size_t would become a huge
// count.
void clear(char* buf, int n) {
  if (buf != nullptr && n > 0) std::memset(buf, 0, size_t(n));
}

}  // namespace

// Looks up an entry of the dll2 family as a pointer of signature F. The forwards never ask
// sc_is_local(); each one tests the pointer and calls through it. F must match the library's
// entry, which the compiler cannot verify.
#define DLL2(name, F) NETFN(NetFam::dll2, name, F)

VGK_API int16_t C_dwg_sstart(const char* in_hname) {
  auto fn = DLL2("_C_DLL01", int16_t (*)(const char*));
  // The cast keeps both arms of the conditional int16_t, the type the function returns. 99 is the
  // usual answer for a missing entry here, but several forwards below use another value.
  return fn ? fn(in_hname) : int16_t(99);
}
VGK_API void C_dwg_gettoken(const char* hostname, const char* portname) {
  auto fn = DLL2("_C_DLL02", void (*)(const char*, const char*));
  // With no return value, a missing entry passes silently and the caller cannot detect it.
  if (fn) fn(hostname, portname);
}
VGK_API int16_t C_dwg_resend_info(const char* in_hname) {
  auto fn = DLL2("_C_DLL03", int16_t (*)(const char*));
  return fn ? fn(in_hname) : int16_t(99);
}
VGK_API int16_t C_dwg_shdlget(const char* in_hname, int32_t* shdl) {
  auto fn = DLL2("_C_DLL04", int16_t (*)(const char*, int32_t*));
  return fn ? fn(in_hname, shdl) : int16_t(99);
}
VGK_API int16_t C_dwg_shdlcut(const char* in_hname) {
  auto fn = DLL2("_C_DLL05", int16_t (*)(const char*));
  return fn ? fn(in_hname) : int16_t(99);
}
VGK_API void* S_srv_get_pipehandle(int32_t shdl) {
  auto fn = DLL2("_C_DLL06", void* (*)(int32_t));
  // A missing entry gives a null handle, so test for null here and not for 99.
  return fn ? fn(shdl) : nullptr;
}
VGK_API int16_t S_srv_set_pipehandle(int32_t shdl, int16_t point) {
  auto fn = DLL2("_C_DLL07", int16_t (*)(int32_t, int16_t));
  return fn ? fn(shdl, point) : int16_t(99);
}
VGK_API int16_t S_srv_get_transmission_mode(void) {
  auto fn = DLL2("_C_DLL08", int16_t (*)());
  return fn ? fn() : int16_t(99);
}
VGK_API void S_srv_pipeprint(const char* pstr) {
  auto fn = DLL2("_C_DLL09", void (*)(const char*));
  if (fn) fn(pstr);
}
VGK_API int sopen_s(const char* portname, int32_t* shdl) {
  auto fn = DLL2("_C_DLL10", int16_t (*)(const char*, int32_t*));
  // The entry returns int16_t while the public function returns int. The pointer type must keep
  // the 16-bit result; the widening happens after the call and preserves the sign.
  return fn ? int(fn(portname, shdl)) : 99;
}
VGK_API int accept_check(int32_t sockhandle, int32_t* newhandle) {
  auto fn = DLL2("_C_DLL11", int16_t (*)(int32_t, int32_t*));
  return fn ? int(fn(sockhandle, newhandle)) : 99;
}
VGK_API int16_t p_send(int32_t length, const char* data, int32_t shdl) {
  auto fn = DLL2("_C_DLL12", int16_t (*)(int32_t, const char*, int32_t));
  return fn ? fn(length, data, shdl) : int16_t(99);
}
// Without an entry neither length nor data is written, so test for 99 before reading either.
VGK_API int16_t p_recv(int32_t* length, char* data, int32_t shdl, int32_t buflen) {
  auto fn = DLL2("_C_DLL13", int16_t (*)(int32_t*, char*, int32_t, int32_t));
  return fn ? fn(length, data, shdl, buflen) : int16_t(99);
}
VGK_API void sockend(int32_t shdl) {
  auto fn = DLL2("_C_DLL14", void (*)(int32_t));
  if (fn) fn(shdl);
}
VGK_API int S_srv_shutdown(int32_t shdl, int how) {
  auto fn = DLL2("_C_DLL15", int16_t (*)(int32_t, int));
  return fn ? int(fn(shdl, how)) : 99;
}
VGK_API int S_srv_commstartup(void) {
  auto fn = DLL2("_C_DLL16", int16_t (*)());
  return fn ? int(fn()) : 99;
}
VGK_API int S_srv_commcleanup(void) {
  auto fn = DLL2("_C_DLL17", int16_t (*)());
  return fn ? int(fn()) : 99;
}
VGK_API int sopen_c(const char* hostname, const char* portname, int32_t* shdl) {
  auto fn = DLL2("_C_DLL18", int16_t (*)(const char*, const char*, int32_t*));
  return fn ? int(fn(hostname, portname, shdl)) : 99;
}
VGK_API uint32_t S_srv_inet_addr(const char* dotstr) {
  auto fn = DLL2("_C_DLL19", uint32_t (*)(const char*));
  return fn ? fn(dotstr) : 0u;
}
VGK_API void S_srv_gethname_byaddr(const char* ipaddr, int16_t hlen, char* hname) {
  // Clearing comes before the look-up so that it happens on every path. The function returns
  // nothing, which makes an empty text the only sign of a missing entry.
  clear(hname, hlen);
  auto fn = DLL2("_C_DLL20", void (*)(const char*, int16_t, char*));
  if (fn) fn(ipaddr, hlen, hname);
}
VGK_API void S_srv_gethname_bybinaddr(uint32_t binip, int16_t hlen, char* hname) {
  clear(hname, hlen);
  auto fn = DLL2("_C_DLL21", void (*)(uint32_t, int16_t, char*));
  if (fn) fn(binip, hlen, hname);
}
// Same pattern as the two host-name look-ups, starting from a socket handle; len is both the size
// cleared here and the size told to the library.
VGK_API void S_srv_getdotstr_byshdl(int32_t shdl, int16_t len, char* dotip) {
  clear(dotip, len);
  auto fn = DLL2("_C_DLL22", void (*)(int32_t, int16_t, char*));
  if (fn) fn(shdl, len, dotip);
}
VGK_API uint32_t S_srv_get_binip_byshdl(int32_t shdl) {
  auto fn = DLL2("_C_DLL23", uint32_t (*)(int32_t));
  return fn ? fn(shdl) : 0u;
}
VGK_API int S_srv_gethostname(char* hname, int hlen) {
  clear(hname, hlen);
  auto fn = DLL2("_C_DLL24", int16_t (*)(char*, int));
  // Answers -1, not 99, when the entry is missing, so a caller testing for 99 would miss the
  // failure. The buffer is already empty by then.
  return fn ? int(fn(hname, hlen)) : -1;
}
VGK_API TAG_VGSV_HOSTENT* S_srv_gethostbyname(const char* hname) {
  auto fn = DLL2("_C_DLL25", TAG_VGSV_HOSTENT* (*)(const char*));
  // The library's pointer is passed on as it is, with nothing copied here; null also stands for a
  // missing entry.
  return fn ? fn(hname) : nullptr;
}
VGK_API TAG_VGSV_SERVENT* S_srv_getservbyname(const char* sname, const char* proto) {
  auto fn = DLL2("_C_DLL26", TAG_VGSV_SERVENT* (*)(const char*, const char*));
  return fn ? fn(sname, proto) : nullptr;
}
// First of the pipe forwards, which repeat the signatures and fixed answers of the socket ones:
// entry 27 pairs with 10, 28 with 11, 29 with 18, 30 with 12, 31 with 13 and 32 with 14. Change a
// signature in one and check its partner.
VGK_API int pipe_sopen_s(const char* portname, int32_t* shdl) {
  auto fn = DLL2("_C_DLL27", int16_t (*)(const char*, int32_t*));
  return fn ? int(fn(portname, shdl)) : 99;
}
VGK_API int pipe_accept_check(int32_t sockhandle, int32_t* newhandle) {
  auto fn = DLL2("_C_DLL28", int16_t (*)(int32_t, int32_t*));
  return fn ? int(fn(sockhandle, newhandle)) : 99;
}
VGK_API int pipe_sopen_c(const char* hostname, const char* portname, int32_t* shdl) {
  auto fn = DLL2("_C_DLL29", int16_t (*)(const char*, const char*, int32_t*));
  return fn ? int(fn(hostname, portname, shdl)) : 99;
}
VGK_API int16_t pipe_p_send(int32_t length, const char* data, int32_t shdl) {
  auto fn = DLL2("_C_DLL30", int16_t (*)(int32_t, const char*, int32_t));
  return fn ? fn(length, data, shdl) : int16_t(99);
}
VGK_API int16_t pipe_p_recv(int32_t* length, char* data, int32_t shdl, int32_t buflen) {
  auto fn = DLL2("_C_DLL31", int16_t (*)(int32_t*, char*, int32_t, int32_t));
  return fn ? fn(length, data, shdl, buflen) : int16_t(99);
}
VGK_API void pipe_sockend(int32_t shdl) {
  auto fn = DLL2("_C_DLL32", void (*)(int32_t));
  if (fn) fn(shdl);
}
VGK_API void S_srv_set_transmission_mode(void) {
  auto fn = DLL2("_C_DLL33", void (*)());
  if (fn) fn();
}
VGK_API int16_t S_srv_input_check(int32_t hSocket, int32_t lTimeOut) {
  auto fn = DLL2("_C_DLL34", int16_t (*)(int32_t, int32_t));
  // Another forward whose missing-entry answer is -1 instead of 99.
  return fn ? fn(hSocket, lTimeOut) : int16_t(-1);
}
VGK_API void S_utl_init_mtxhdl_ssrvfil4(void) {
  // The entry numbers go from 34 to 36. Entries are found by name, so the gap has no effect and
  // later ones must not be renumbered.
  auto fn = DLL2("_C_DLL36", void (*)());
  if (fn) fn();
}
VGK_API void S_utl_init_mtxhdl_ssrvsock(void) {
  auto fn = DLL2("_C_DLL37", void (*)());
  if (fn) fn();
}
VGK_API void S_utl_prodinit(int16_t nCmd, prodinit* prodinfo) {
  auto fn = DLL2("_C_DLL38", void (*)(int16_t, prodinit*));
  if (fn) fn(nCmd, prodinfo);
}

VGK_API int S_thr_init(void) {
  auto fn = DLL2("_C_THR_DLL01", int (*)());
  if (fn) return fn();
  // A missing entry is reported by the banner and the return value is 0, so the trace is what
  // shows that no thread layer was started.
  load_banner(1);
  return 0;
}
VGK_API void S_thr_shutdown(void) {
  auto fn = DLL2("_C_THR_DLL02", void (*)());
  if (fn) fn();
  else load_banner(2);
}
// A null result means no thread was started through this call when the entry is missing;
// ThrStartRtne is then not run and ThrArg stays with the caller.
VGK_API void* S_thr_begin(VGSV_THREAD_ROUTINE ThrStartRtne, void* ThrArg) {
  auto fn = DLL2("_C_THR_DLL03", void* (*)(VGSV_THREAD_ROUTINE, void*));
  if (fn) return fn(ThrStartRtne, ThrArg);
  load_banner(3);
  return nullptr;
}
VGK_API void S_thr_exit(uint32_t ThrExitCode) {
  auto fn = DLL2("_C_THR_DLL04", void (*)(uint32_t));
  // Without the entry the call prints the banner and returns, so code placed after it in the
  // calling thread does run in that case.
  if (fn) fn(ThrExitCode);
  else load_banner(4);
}
VGK_API int S_thr_malloc(int MemoryNum, int size, void** ptr) {
  auto fn = DLL2("_C_THR_DLL05", int (*)(int, int, void**));
  if (fn) return fn(MemoryNum, size, ptr);
  load_banner(5);
  // The missing-entry answer is 777 here, not 0 or 99, and ptr is left unwritten, so the result
  // must be tested before ptr is used.
  return 777;
}
