// Typed record lists of the data manager: one allocated block of records of
// one type, with counts of records allocated and used.
//
// Reads IDM_DebugState (bit 1 prints the memory traces); writes ErrorState
// and IDM_idmmem_allocation_id (the running id a list gets at allocation
// while memory traces are on).
//
// Invariants:
//  1. num_used <= num_allocated; records beyond num_used are zero until
//     written (allocation and growth zero them).
//  2. modellist is null exactly when no block is allocated.
#include <cstdio>
#include <cstring>

#include "idmerr.h"
#include "idmfail.h"
#include "idmrec.h"
#include "idmutil.h"
#include "subcore.h"

namespace {

// Ids run from 1 to 65000 and then start again at 1, so two lists in a long trace can carry the
// same id. An id of 0 marks a list that has been given none since its initialisation.
constexpr uint32_t kAllocationIdMax = 65000;

// A plain range test, so the type codes from IDM_TYPE_MODELS to IDM_TYPE_ENTRY8 must stay
// contiguous. A type added inside the range also needs a case in IDM_idm_idmmem_recsize, which
// otherwise answers 0 for it.
bool is_list_type(int32_t type) { return type >= IDM_TYPE_MODELS && type <= IDM_TYPE_ENTRY8; }

bool memory_traces() { return (IDM_DebugState & IDM_DEBUG_MEM) != 0; }

// Byte size of howMany records, or -1 when it does not fit the allocator.
int64_t list_bytes(int32_t type, uint32_t howMany) {
  // The product is formed in 64 bits because the allocator takes an int32_t size. With 8-byte
  // records, 268435455 of them give 2147483640 and fit; one more gives 2147483648 and yields -1.
  const int64_t bytes = int64_t(IDM_idm_idmmem_recsize(type)) * howMany;
  return bytes > INT32_MAX ? -1 : bytes;
}

}  // namespace

int32_t IDM_idm_idmmem_recsize(int32_t type) {
  switch (type) {
    case IDM_TYPE_MODELS: return int32_t(sizeof(_idm_models));
    case IDM_TYPE_MODELX: return int32_t(sizeof(_idm_modelx));
    case IDM_TYPE_MODELSC: return int32_t(sizeof(_idm_models_clear_file));
    case IDM_TYPE_MODELXC: return int32_t(sizeof(_idm_modelx_clear_file));
    case IDM_TYPE_ENTRY4: return 4;
    case IDM_TYPE_ENTRY8: return 8;
    default: return 0;
  }
}

// Overwrites the list without looking at its old contents. A list that still holds a block has to
// be freed first, or the pointer to that block is lost.
int32_t IDM_idm_idmmem_init(_idm_modellist* aList, int32_t type) {
  IDM_idm_idmerr_clear();
  if (!aList || !is_list_type(type)) return idm_fail(IDM_INVALID_ARG);
  *aList = _idm_modellist{.allocation_id = 0, .num_allocated = 0, .num_used = 0, .list_type = type,
                          .modellist = nullptr};
  return 1;
}

int32_t IDM_idm_idmmem_allocate(_idm_modellist* aList, uint32_t howMany) {
  IDM_idm_idmerr_clear();
  // A list that already holds a block is refused, since storing a new pointer would lose the old
  // one; IDM_idm_idmmem_reallocate is the way to resize it.
  if (!aList || aList->modellist || !is_list_type(aList->list_type) || howMany == 0) return idm_fail(IDM_INVALID_ARG);
  const int64_t bytes = list_bytes(aList->list_type, howMany);
  if (bytes < 0) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  void* block = C_subcore_malloc(int32_t(bytes));
  if (!block) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  std::memset(block, 0, size_t(bytes));
  // The list is changed only after the failure exits above, so a failed allocation leaves it empty
  // and ready for another attempt.
  aList->modellist = block;
  aList->num_allocated = howMany;
  aList->num_used = 0;
  if (memory_traces()) {
    IDM_idmmem_allocation_id = IDM_idmmem_allocation_id >= kAllocationIdMax ? 1 : IDM_idmmem_allocation_id + 1;
    aList->allocation_id = IDM_idmmem_allocation_id;
    std::printf("IDM_idmmem id: %10d; IDM_idm_idmmem_allocate Size %d  Num %d\n", int32_t(aList->allocation_id),
                int32_t(bytes), int32_t(howMany));
  }
  return 1;
}

int32_t IDM_idm_idmmem_reallocate(_idm_modellist* aList, uint32_t howMany) {
  IDM_idm_idmerr_clear();
  if (!aList || !is_list_type(aList->list_type)) return idm_fail(IDM_INVALID_ARG);
  // The block may shrink, but not below the records in use: with 10 used, a request for 10 passes
  // and one for 9 is refused.
  if (howMany < aList->num_used) {
    if (memory_traces())
      std::printf("IDM_idmmem id: %10d; IDM_idm_idmmem_reallocate Size %d  Num_used %d\n",
                  int32_t(aList->allocation_id), int32_t(howMany), int32_t(aList->num_used));
    return idm_fail(IDM_INVALID_ARG);
  }
  if (howMany == 0) return 1;  // keeps the block
  const int64_t bytes = list_bytes(aList->list_type, howMany);
  if (bytes < 0) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  void* block = C_subcore_realloc(aList->modellist, int32_t(bytes));
  if (!block) return idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
  const int32_t size = IDM_idm_idmmem_recsize(aList->list_type);
  // Zeroes just the added tail. Growing 8-byte records from 3 to 5 clears 16 bytes from offset 24.
  // A list without a block has num_allocated 0, so there the whole new block is cleared.
  if (howMany > aList->num_allocated)
    std::memset(static_cast<char*>(block) + size_t(size) * aList->num_allocated, 0,
                size_t(size) * (howMany - aList->num_allocated));
  aList->modellist = block;
  aList->num_allocated = howMany;
  if (memory_traces())
    std::printf("IDM_idmmem id: %10d; IDM_idm_idmmem_reallocate Size %d  Num %d\n", int32_t(aList->allocation_id),
                int32_t(bytes), int32_t(howMany));
  return 1;
}

// Keeps list_type, so the list can be allocated again without a new init. Memory that records
// point to through apldata2 is not released here; where the list owns it, IDM_idm_idmmem_freeapl
// has to run first.
int32_t IDM_idm_idmmem_free(_idm_modellist* aList) {
  IDM_idm_idmerr_clear();
  if (!aList) return idm_fail(IDM_INVALID_ARG);
  if (memory_traces()) std::printf("IDM_idmmem id: %10d; IDM_idm_idmmem_free\n", int32_t(aList->allocation_id));
  C_subcore_free(aList->modellist);
  aList->modellist = nullptr;
  aList->num_allocated = 0;
  aList->num_used = 0;
  return 1;
}

int32_t IDM_idm_idmmem_freeapl(_idm_modellist* aList) {
  IDM_idm_idmerr_clear();
  if (!aList) return idm_fail(IDM_INVALID_ARG);
  if (memory_traces()) std::printf("IDM_idmmem id: %10d; IDM_idm_idmmem_freeapl\n", int32_t(aList->allocation_id));
  const int32_t type = aList->list_type;
  // The entry types have no apldata2 field, so for them, as for a list without a block, there is
  // nothing to release and the call succeeds.
  if (!aList->modellist || type < IDM_TYPE_MODELS || type > IDM_TYPE_MODELXC) return 1;
  char* record = static_cast<char*>(aList->modellist);
  const int32_t size = IDM_idm_idmmem_recsize(type);
  for (uint32_t i = 0; i < aList->num_used && i < aList->num_allocated; ++i, record += size) {
    // The pointer is replaced by null right after its release, so a second call does not release
    // the same memory again.
    C_subcore_free(IDM_idm_idmmodel_getApldata2(type, record));
    (void)IDM_idm_idmmodel_putApldata2(type, record, nullptr);
  }
  return 1;
}

int32_t IDM_idm_idmmem_format(_idm_modellist* aList) {
  IDM_idm_idmerr_clear();
  if (!aList || !aList->modellist || !is_list_type(aList->list_type)) return idm_fail(IDM_INVALID_ARG);
  if (memory_traces()) std::printf("IDM_idmmem id: %10d; IDM_idm_idmmem_format\n", int32_t(aList->allocation_id));
  // Clears the full allocated range, not just the used records. The apldata2 pointers are wiped
  // without being released.
  std::memset(aList->modellist, 0, size_t(IDM_idm_idmmem_recsize(aList->list_type)) * aList->num_allocated);
  aList->num_used = 0;
  return 1;
}

int32_t IDM_idm_idmmem_querypointer(_idm_modellist* aList, uint32_t num, void** pointer) {
  IDM_idm_idmerr_clear();
  if (!aList || num > aList->num_allocated) return idm_fail(IDM_INVALID_ARG);
  return 1;
}
