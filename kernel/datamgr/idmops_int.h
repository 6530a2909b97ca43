// Shared steps of the data manager's drawing operations (idmops.cpp: delete,
// rename, compress, protection; idmcopy.cpp: copy and move).
#pragma once
#include <cstddef>
#include <cstdint>

#include "idminfo.h"
#include "idmrec.h"

namespace idmops {

constexpr int32_t kBadStoreName = 400;
constexpr int32_t kBadFileName = 218;
constexpr int32_t kNoChange = 254;
constexpr int32_t kBadProtection = 216;
constexpr int32_t kCompressKind = 1;

// A name that may reach the store: not empty, ".", "..", and without a path
// separator or a drive colon.
bool plain_name(const char* n, size_t max);
bool store_names_ok(const _idm_modelx* m);

// Connection, host and volume texts, device check (121, write-protected,
// fails it only where `strict`) and drive file type of a store drawing's
// volume: 0 or the code.
int32_t reach_store(int32_t vol, bool strict, const char** host, const char** voltext);
// The drive file-type notice of a store volume: 0 or the code.
int32_t drive_notice(int32_t vol, const char* host, const char* voltext);
// The one-place privilege check of a store drawing: 0 or the code.
int32_t store_privilege(int32_t vol, int32_t option, const _idm_modelx* m);
// Connection, host and device check of a drawing file's directory (121
// fails it only where `strict`): 0 or the code.
int32_t reach_file(const _idm_modelx_clear_file* m, bool strict, const char** host);

// An extended copy of a list (the list itself when it is already
// extended); false with 160 or 140 set.
bool extended(_idm_modellist* in, bool store, _idm_modellist* copy, _idm_modellist** use);
// Runs steps over one list (or a pair of lists) of the family.
int32_t run(bool store, _idm_modellist* source, _idm_modellist* target, IDM_DRAWING_STEPS steps, void* ctx,
            IDM_JUDGE judge, bool interrupt_asks_judge);
// A second extended list holding the same records (the "after" records of
// the protection runs).
bool twin(_idm_modellist* in, bool store, _idm_modellist* out);

}  // namespace idmops
