// A stand-in for the outside network library "vgtcp", built for the store
// client's tests only. It exports a few entries under their network names
// and records what it received, so the tests can check the argument
// conversions of the network road. Entries it does not export let the tests
// see the answer for a missing entry.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#define FAKE extern "C" __attribute__((visibility("default")))

// What the last call received (read by the tests through fake_state).
struct FakeState {
  int32_t commstartup_calls;
  int32_t prodinit_calls;
  int32_t last_op;       // last 16-bit option received
  int32_t last_handle;   // last 16-bit handle received
  int32_t calls;
};
static FakeState g_state;
FAKE FakeState* fake_state() { return &g_state; }

// Communication start-up: the environment variable FAKE_VGTCP_REFUSE makes
// it refuse with that value.
FAKE int16_t _C_DLL16() {
  ++g_state.commstartup_calls;
  const char* r = std::getenv("FAKE_VGTCP_REFUSE");
  return r ? int16_t(std::atoi(r)) : int16_t(0);
}
FAKE void _C_DLL33() {}
FAKE void _C_DLL38(int16_t cmd, void*) {
  if (cmd == 2) ++g_state.prodinit_calls;
}

// Drawing delete: answers the 16-bit option it received.
FAKE int16_t _C_DWG04(const char*, const char*, const char*, const char*, const char*, int16_t op) {
  ++g_state.calls;
  g_state.last_op = op;
  return op;
}
// File check: a 16-bit output of -1.
FAKE int16_t _C_DWG09(const char*, const char*, const char*, const char*, int16_t* kid) {
  *kid = -1;
  return 0;
}
// Time stamps: six 16-bit values, each input value negated.
FAKE int16_t _C_DWG03(const char*, const char*, const char*, const char*, const char*, int16_t op, int16_t* buf) {
  g_state.last_op = op;
  for (int i = 0; i < 6; ++i) buf[i] = int16_t(-buf[i] - 1);
  return 7;
}
// Multiple delete: each result code is the negated position.
FAKE int16_t _C_DWG27(const char*, const char*, const char*, const char*, int16_t num, const char*, int16_t,
                      int16_t* rc) {
  for (int i = 0; i < num; ++i) rc[i] = int16_t(-(i + 1));
  return 0;
}
// Drawing-file read: its 32-bit result unchanged.
FAKE int32_t _C_DWGC07B(int32_t, void*, int32_t len, int32_t* got) {
  *got = len / 2;
  return 100 + len / 2;
}
// Record read of the older addressing: answers the handle it received.
FAKE int16_t _C_APL09(int16_t phdl, void*, int32_t, int32_t* olen) {
  g_state.last_handle = phdl;
  *olen = 0;
  return 0;
}
// Privilege check: -5 from the network's user registry.
FAKE int16_t _C_RPR15(const char*, const char*, const char*, const char*, int32_t, const char*, const char*) {
  return -5;
}
// Version-5 list start.
FAKE int16_t _C_DWG49A(const char*, const char*, const char*, const char*, void*, int32_t* cnt, int32_t* hdl) {
  *cnt = 3;
  *hdl = 9;
  return 0;
}
