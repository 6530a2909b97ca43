// Private declarations of the server utility routines: the process-wide
// state block and small helpers shared between their files.
#pragma once
#include "vgk_types.h"
#include "srvtime.h"
#include <string>

// Process-wide state of the server utility routines (defined in globals.cpp).
struct STOREUTIL_STATE_BLOCK {
  int32_t gmt_offset;          // -1 until first asked (srvtime.cpp)
  uint32_t rand_state;         // generator state (srvtime.cpp)
  int32_t rand_seeded;         // 1 once seeded (srvtime.cpp)
  storeutil_clock_fn clock_fn; // replaceable clock, null = system (srvtime.cpp)
  storeutil_sleep_fn sleep_fn; // replaceable sleep, null = system (srvtime.cpp)
  int32_t bVerifySw;           // "VERIFY" begins with Y (srvcrc.cpp)
  int32_t bIsInitialized;      // bVerifySw has been read (srvcrc.cpp)
  int32_t tmpdir_set;          // VGSV_TMPDIR has been fixed (srvfile.cpp)
  int16_t pklio_version;       // 0 until first asked (srvenv.cpp)
};
extern "C" STOREUTIL_STATE_BLOCK STOREUTIL_STATE;

// Version number of the local server from a product version:
// max(ver, 4) * 100 + rev * 10 + minor, rev and minor 0 when outside 0-9.
int16_t srvenv_version_number(int16_t ver, int16_t rev, int16_t minor);

// The process variable `name` ("" when absent).
std::string srvenv_get_process_variable(const char* name);

// Byte order of a drafting file (mode 1 big-endian, 0 little-endian).
inline uint32_t srv_get32(const uint8_t* p, int32_t mode) {
  return mode ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
              : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
inline void srv_put32(uint8_t* p, uint32_t v, int32_t mode) {
  if (mode) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
  } else {
    p[3] = uint8_t(v >> 24); p[2] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[0] = uint8_t(v);
  }
}
inline uint16_t srv_get16(const uint8_t* p, int32_t mode) {
  return mode ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}
