// Global blocks of the entity structure that the element store uses.
// Trivially constructible; zero unless stated.
#include "entity_svc.h"
#include "cel_blocks.h"
#include "ovut2.h"
#include "meqry.h"
#include "merpl.h"
#include "entity_blocks.h"

// Group bookkeeping: one page (GPLIST.top_ptr) at load, group 1 current in
// every model; pages are appended by C_group_makgpbit as the header area
// grows; KZ_InitUM resets mdl_cur_group and the view modes.
static constexpr GPCOM2_BLOCK gpcom2_at_load() {
  GPCOM2_BLOCK b{};
  b.list_count = 1;
  b.cur_group = 1;
  b.tmp_curgrp = 1;
  for (int32_t& g : b.mdl_cur_group) g = 1;
  return b;
}
GPCOM2_BLOCK GPCOM2 = gpcom2_at_load();
GPLIST_BLOCK GPLIST = {};

// Group view modes 1 (on) in every model; the session values as the reset
// of KZ_InitUM writes them.
static constexpr GPCOM_BLOCK gpcom_at_load() {
  GPCOM_BLOCK b{};
  b.tscale[0] = b.tscale[1] = 1.0;
  const char user[8] = {'U', 'S', 'E', 'R', ' ', ' ', ' ', ' '};
  for (int32_t k = 0; k < 8; ++k) b.aplnam[k] = user[k];
  b.trap_mode = 1;
  for (auto& slot : b.group_mode)
    for (int32_t& g : slot) g = 1;
  b.layer_gp_vu_mode = 1;
  return b;
}
GPCOM_BLOCK GPCOM = gpcom_at_load();

// Stretch table: filled by the library's callers, reset by C_group_intstr.
STRTBL_BLOCK STRTBL = {};

// Cell index per model slot: built by C_cel_mkcel and the cell operations,
// freed by C_cel_frcel (model close and rebuild).
AVWCHK_ENTRY AVWCHK[1000] = {};
DTLCHK_ENTRY DTLCHK[1000] = {};
AVWDTL_ENTRY AVWDTL[1000] = {};

// Check cells of a transfer: filled by C_cel_adcelinf, freed by
// C_cel_frcelall.
CELCHK_BLOCK CELCHK = {
    .cell_head = nullptr,
    .celcnt = 0,
};

// Overlay state: reset by C_ovut2_ovinitia before the import loads a
// drawing (the file's own or an overlay member, kernel/import/qdfile.cpp)
// and when the access interface erases an overlay table; filled by the
// loader and the overlay operations.
OVLY_BLOCK OVLY = {};
FKOVY2_BLOCK FKOVY2 = {};
FKOVY3_BLOCK FKOVY3 = {};

// System-symbol bookkeeping of the active model: rebuilt by C_init1_intsym,
// kept by the symbol-table operations.
SYDTA_BLOCK SYDTA = {
    .ssyptr = 0,
    .ssylen = 0,
    .ssymax = 1500,
    .ssyuse = 0,
    .curidx = 0,
    .nxtidx = 0,
    .no_pack = 0,
    .symsw1 = 0,
    .curfil = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    .curspg = 0,
    .cursno = 1,
    .curofs = 0,
    .pagflg = 0,
    .symsw2 = 0,
    .hight = 8.0,
    .width = 10.0,
    .min_page = 1,
    .max_page = 60,
    .pop_mode = 0,
    .pop_opflg = 0,
    .brkflg = 0,
    .pop_clsflg = 0,
};

// Copy/paste state: sinitf set by the cross-model copy of a symbol.
CPST_BLOCK CPST = {};

// Detail state: cleared for every drawing by the front end's reset;
// all_view_flg read by the transfer, kurdt lowered by the detail pack,
// dtluse_available 1 would let the expansion rescale member texts.
DTCOM_BLOCK DTCOM = {.all_view_flg = 0, .kurdt = 0, .dtluse_available = 0};

// Attribute settings: copies take their source's attributes and set
// memberships unless the expansion switches them off for its run.
SETAT_BLOCK SETAT = {.nocopyatr = 0, .nocopyset = 0};

// Repeated group operations: no repeat moves a dimension on the import road.
GPRPT_BLOCK GPRPT = {.dm_mov = 0};
