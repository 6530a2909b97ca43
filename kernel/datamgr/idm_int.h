// Helpers shared by the data manager's own sources (not exported).
#pragma once
#include "idmconn.h"

// The device-check answer of a write-protected device, which may still be read.
constexpr int32_t kWriteProtected = 121;

// Fetches the current log-on into priv and connects the volume through which
// privilege calls for vol go (the privilege volume in mode 0, vol itself in
// mode 1); host and dir receive the place of those calls. 0 or the IDM code.
int32_t vgk_idm_connect_privilege_place(int32_t vol, _idm_privelege* priv, const char** host, const char** dir);

// Forgets the last successful place of both privilege checks (option 0 of
// IDM_idm1_client_ckprv and IDM_idm1_client_ckprv2, without their header read).
void vgk_idm_reset_privilege_caches();

// Connects to the server of vol as the logged-on user and checks the device at
// path on host (a write-protected one passes). False, the failure recorded,
// when either fails.
bool vgk_idm_reach_device(int32_t vol, const char* host, const char* path);
