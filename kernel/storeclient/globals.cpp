// Global state of the drawing-store client. Every block is trivially
// constructible and holds its load-time value until the first store call.
#include "storeclient_int.h"

// Connection type: bit 0x10 selects the local store. 1 at load (server);
// written by C_dwg_socket (1 at the server start-up, 17 or 20 for the local
// store). Never switched back from local to server after the start-up ran.
int32_t lConnectType = 1;

// Raised by C_dwg_socket once the server start-up has completed; never lowered.
int16_t SOCKETINIT_FLAG = 0;

// Raised by C_dwg_load_clntdll once vgtcp is loaded; never lowered. TCPHMD is
// its module handle (null while not loaded).
int16_t TCPDLLLOAD_FLAG = 0;
void* TCPHMD = nullptr;

// Re-initialisation flags of the entry families: raised (1) by the load of
// vgtcp, lowered by the family's clean-up before the next look-up.
int16_t REINIT_DWG_FLAG = 0;
int16_t REINIT_CLR1_FLAG = 0;
int16_t REINIT_CTL_FLAG = 0;
int16_t REINIT_GFL_FLAG = 0;
int16_t REINIT_CLR2_FLAG = 0;
int16_t REINIT_APL_FLAG = 0;
int16_t REINIT_RPR_FLAG = 0;
int16_t REINIT_DLL2_FLAG = 0;

// Generation of each family's cached network addresses; raised by the
// family's clean-up (see storeclient_int.h).
uint32_t STORECLIENT_NETGEN[int(NetFam::count)] = {};

// Write-session record: written by the begin and end of a write session, the
// local drawing-file open for writing (session fields) and the
// application-data client (nApNumCnt, nErrSts); all zero outside a session.
TAG_V4DWGF_2 V4DWGF = {};
