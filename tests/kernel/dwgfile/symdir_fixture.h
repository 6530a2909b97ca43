// A local-store fixture set up for symbol-table drawings: import-drawing mode,
// the symbol path setting naming host "VGLOCAL" and directory C:\\DWG, and
// the user the symbol searches run as. TearDown closes the cache of open symbol drawings.
#pragma once
#include "cfgblocks.h"
#include "cfinfo.h"
#include "drmcall.h"
#include "idmconn.h"
#include "localvol.h"
#include "meqry.h"
#include "symbols.h"
#include <cstdio>

class SymbolDirectory : public CallModel {
 protected:
  void SetUp() override {
    CallModel::SetUp();
    log_on_as_tester();
    if (HasFatalFailure()) return;
    C_drm_set_impdwg(1);
    IDMINI_idm_cfinfo_cfssympth_h("VGLOCAL");  // the symbol path setting
    IDMINI_idm_cfinfo_cfssympth_p("C:\\DWG");
    SYDTA.svv = SYDTA.svr = 0;
    // The user the searches run as (the import logs on before it loads).
    _idm_privelege me{};
    std::snprintf(me.userid, sizeof me.userid, "QORBE");
    std::snprintf(me.password, sizeof me.password, "QORBE");
    ASSERT_EQ(IDM_idm_system_setprivilege_nocheck(&me), 1);
  }
  void TearDown() override {
    (void)C_fksy1_getsy2(3, 0, "", "", "", nullptr);
    CallModel::TearDown();
  }
};
