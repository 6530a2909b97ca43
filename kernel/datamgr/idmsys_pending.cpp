// Replaceable (weak) forms of the store connection's system state that the
// configuration layer calls at start-up: the stand-alone question, the
// privilege volume and the client identity. The store connection layer's
// own definitions take their place without any change here.
//
// Keeps the privilege volume, its mode and the client identity in
// file-local state; reads the volume table.
#include "idmsys.h"
#include "vvtbl.h"

namespace {

int32_t priv_volume = -1;  // -1: none set
int32_t priv_mode = 0;
_idm_mask client_mask = {.uid = -1, .gid = -1, .mask = -1};

}  // namespace

// This system reaches its drawings through the local store, which answers
// that it runs stand-alone.
[[gnu::weak]] int32_t IDM_idm_system_getservermode(void) { return 0; }

[[gnu::weak]] int32_t IDM_idm_vgpriv_set(int32_t vol, int32_t mode) {
  if ((vol & 0xFF) == 0 || IDM_idm_vvtbl_vvname(vol, 0) == nullptr) return 0;
  if (mode != 0 && mode != 1) return 0;
  priv_volume = vol & 0xFF;
  priv_mode = mode;
  return 1;
}

[[gnu::weak]] int32_t IDM_idm_vgpriv_get(int32_t* vol, int32_t* mode) {
  if (priv_volume < 0 || IDM_idm_vvtbl_vvname(priv_volume, 0) == nullptr) return 0;
  if (vol) *vol = priv_volume;
  if (mode) *mode = priv_mode;
  return 1;
}

[[gnu::weak]] int32_t IDM_idm_system_setmask(const _idm_mask* mask) {
  if (mask) client_mask = *mask;
  return 1;
}

[[gnu::weak]] int32_t IDM_idm_system_getmask(_idm_mask* mask) {
  if (mask) *mask = client_mask;
  return 1;
}
