// The status of the latest failed read of the model load road
// (KZ_QDDModel_CallStatus), kept apart from the load road itself.
#include "dwgfile.h"

namespace {
int32_t call_status = 0;
}  // namespace

void vgk_qdd_set_call_status(int32_t status) { call_status = status; }

int32_t KZ_QDDModel_CallStatus(void) { return call_status; }
