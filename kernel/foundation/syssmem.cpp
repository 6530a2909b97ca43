// The named shared area of the kernel: the instance semaphore
// "SEM_NAME_EXEC", the mutex "VGMSGBOX.SEM" and the paging-file-backed
// mapping "VGMSGBOX.MEM" that it guards.
//
// Reads and writes no global block; SMEM handles belong to their caller.
// Invariants:
//   1. A successful SYS_mem_openSMem returns with the mutex held; the caller
//      releases it with SYS_mem_releaseSMem.
//   2. A failed open undoes everything it did (mutex released and closed, a
//      semaphore it created closed, the handle freed) and leaves *mh null.
//   3. The mapping and its view stay open until the process ends; closing a
//      handle releases only the mutex and the semaphore.
#include "subcore.h"
#include "sysmem.h"
#include "win/sync.h"

namespace {

constexpr const char* kExecName = "SEM_NAME_EXEC";
constexpr const char* kMutexName = "VGMSGBOX.SEM";
constexpr const char* kAreaName = "VGMSGBOX.MEM";

bool smem_take(HANDLE mutex) {
  const DWORD rc = WaitForSingleObject(mutex, INFINITE);
  return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

}  // namespace

void* SYS_mem_openSMem(SMEM** mh, int32_t option, int32_t size, int32_t* iret) {
  if (mh) *mh = nullptr;
  if (iret) *iret = 0;
  if (!mh || !iret) return nullptr;

  HANDLE exec = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, kExecName);
  HANDLE own_exec = nullptr;
  if (exec) {
    CloseHandle(exec);
    if (option == 2) {
      *iret = 1;
      return nullptr;
    }
  } else {
    if (option != 1) return nullptr;
    own_exec = CreateSemaphoreA(nullptr, 1, 1, kExecName);
    if (!own_exec) return nullptr;
  }

  SMEM* h = static_cast<SMEM*>(C_subcore_malloc(sizeof(SMEM)));
  if (!h) {
    if (own_exec) CloseHandle(own_exec);
    return nullptr;
  }
  *h = SMEM{.option = option, .hSemExec = own_exec, .hSem = nullptr, .hMap = nullptr};
  bool held = false;
  auto undo = [&]() -> void* {
    if (h->hSem) {
      if (held) ReleaseMutex(h->hSem);
      CloseHandle(h->hSem);
    }
    if (h->hMap) CloseHandle(h->hMap);
    if (own_exec) CloseHandle(own_exec);
    C_subcore_free(h);
    *iret = 0;
    return nullptr;
  };

  h->hSem = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kMutexName);
  if (!h->hSem) h->hSem = CreateMutexA(nullptr, FALSE, kMutexName);
  if (!h->hSem) return undo();
  held = smem_take(h->hSem);
  if (!held) return undo();

  void* area = nullptr;
  h->hMap = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kAreaName);
  if (h->hMap) {
    area = MapViewOfFile(h->hMap, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    *iret = 1;
  } else if (size > 0) {
    h->hMap = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(size), kAreaName);
    if (h->hMap) area = MapViewOfFile(h->hMap, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    *iret = 2;
  }
  if (!area) return undo();
  *mh = h;
  return area;
}

int32_t SYS_mem_waitSMem(SMEM* mh) {
  if (!mh || !mh->hSem) return 1;
  return smem_take(mh->hSem) ? 0 : 1;
}

int32_t SYS_mem_releaseSMem(SMEM* mh) {
  if (!mh || !mh->hSem) return 1;
  ReleaseMutex(mh->hSem);
  return 0;
}

int32_t SYS_mem_closeSMem(SMEM* mh) {
  if (!mh) return 1;
  if (mh->hSem) {
    ReleaseMutex(mh->hSem);
    CloseHandle(mh->hSem);
  }
  if (mh->option == 1 && mh->hSemExec) CloseHandle(mh->hSemExec);
  C_subcore_free(mh);
  return 0;
}
