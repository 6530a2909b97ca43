// The parts code's record lists (PARTS_POP_: doubly linked nodes, each
// owning a heap copy of a caller's record) and the exclusive-lock list: the
// named shared buffers the process holds as exclusive locks on behalf of a
// model, released when the model's drawing closes or the process is
// interrupted.
//
// Global state: `locklist` (the lock list's head) and the mutex that guards
// its changes. Interrupts are taken by a waiting thread, never in signal
// context: it releases the records' locks under the mutex and ends the
// process with 128 + the signal, freeing no node (a walk of the list that
// C_parts_exclexcp_query handed out may be under way in another thread).
#include "parts_lists.h"

#include "storeclient.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

PARTS_POP_LIST* locklist = nullptr;

namespace {

std::recursive_mutex lock_guard_mutex;

PARTS_POP_LIST* make_node(int32_t* sig, const void* data, uint32_t size) {
  if (size == 0) {
    *sig = 5;
    return nullptr;
  }
  auto* n = static_cast<PARTS_POP_LIST*>(std::calloc(1, sizeof(PARTS_POP_LIST)));
  void* copy = n ? std::malloc(size) : nullptr;
  if (copy == nullptr) {
    std::free(n);
    *sig = 1;
    return nullptr;
  }
  std::memcpy(copy, data, size);
  n->data = static_cast<uint8_t*>(copy);
  n->size = size;
  *sig = 0;
  return n;
}

void free_node(PARTS_POP_LIST* n) {
  std::free(n->data);
  std::free(n);
}

// Opens the record's shared buffer and closes it again keeping its files:
// the lock the process held on it is gone.
void release(const parts_sharebuf_info* r) {
  char host[37] = {}, dir[1029] = {}, file[45] = {};
  std::memcpy(host, r->host, sizeof r->host);
  std::memcpy(dir, r->dir, sizeof r->dir);
  std::memcpy(file, r->file, sizeof r->file);
  int16_t handle = 0, result = 0;
  if (C_gfl_sharebuf_create(host, dir, file, 256, 0, &handle, &result) == 0) (void)C_gfl_sharebuf_destroy(handle, 0);
}

const parts_sharebuf_info* record(const PARTS_POP_LIST* n) {
  return reinterpret_cast<const parts_sharebuf_info*>(n->data);
}

void* interrupt_waiter(void* arg) {
  const sigset_t set = *static_cast<sigset_t*>(arg);
  std::free(arg);
  int sig = 0;
  while (sigwait(&set, &sig) == 0) C_parts_exclexcp_intr(sig);
  return nullptr;
}

}  // namespace

// ---- lists ---------------------------------------------------------------------------------

PARTS_POP_LIST* PARTS_POP_new_list(int32_t* sig, const void* data, uint32_t size) { return make_node(sig, data, size); }

PARTS_POP_LIST* PARTS_POP_append_list(int32_t* sig, PARTS_POP_LIST* list, const void* data, uint32_t size) {
  if (list == nullptr) return make_node(sig, data, size);
  PARTS_POP_LIST* tail = PARTS_POP_is_tail_list(sig, list);
  PARTS_POP_LIST* n = make_node(sig, data, size);
  if (n == nullptr) return nullptr;
  n->pre = tail;
  tail->next = n;
  return n;
}

PARTS_POP_LIST* PARTS_POP_insert_list(int32_t* sig, int32_t direct, int32_t* insstat, PARTS_POP_LIST* list,
                                      const void* data, uint32_t size) {
  *insstat = 0;
  if (list == nullptr) {
    *sig = 6;
    return nullptr;
  }
  PARTS_POP_LIST* n = make_node(sig, data, size);
  if (n == nullptr) return nullptr;
  if (direct == 0) {
    n->pre = list->pre, n->next = list;
    if (list->pre) list->pre->next = n;
    list->pre = n;
  } else {
    n->pre = list, n->next = list->next;
    if (list->next) list->next->pre = n;
    list->next = n;
  }
  *insstat = n->pre == nullptr ? 1 : n->next == nullptr ? 2 : 3;
  return n;
}

PARTS_POP_LIST* PARTS_POP_delete_list(int32_t* sig, int32_t* delstat, PARTS_POP_LIST* list) {
  *delstat = 0;
  if (list == nullptr) {
    *sig = 6;
    return nullptr;
  }
  *sig = 0;
  PARTS_POP_LIST* pre = list->pre;
  PARTS_POP_LIST* next = list->next;
  if (pre) pre->next = next;
  if (next) next->pre = pre;
  free_node(list);
  if (!pre && !next) return *delstat = 1, nullptr;
  if (!pre) return *delstat = 2, next;
  if (!next) return *delstat = 3, pre;
  *delstat = 4;
  return next;
}

void PARTS_POP_clear_list(int32_t* sig, PARTS_POP_LIST* list) {
  if (list == nullptr) {
    *sig = 6;
    return;
  }
  *sig = 0;
  PARTS_POP_LIST* before = list->pre;
  for (PARTS_POP_LIST* n = list; n != nullptr;) {
    PARTS_POP_LIST* next = n->next;
    free_node(n);
    n = next;
  }
  while (before != nullptr) {
    PARTS_POP_LIST* pre = before->pre;
    free_node(before);
    before = pre;
  }
}

PARTS_POP_LIST* PARTS_POP_is_top_list(int32_t* sig, PARTS_POP_LIST* list) {
  *sig = list ? 0 : 6;
  while (list && list->pre) list = list->pre;
  return list;
}

PARTS_POP_LIST* PARTS_POP_is_tail_list(int32_t* sig, PARTS_POP_LIST* list) {
  *sig = list ? 0 : 6;
  while (list && list->next) list = list->next;
  return list;
}

// ---- the exclusive-lock list ---------------------------------------------------------------

int32_t C_parts_cmownpid(const parts_own_pid* own_pid1, const parts_own_pid* own_pid2) {
  return own_pid1->id_1st_name == own_pid2->id_1st_name && own_pid1->id_2nd_name == own_pid2->id_2nd_name ? 1 : 0;
}

void C_parts_exclexcp_append(const parts_sharebuf_info* sb) {
  std::lock_guard<std::recursive_mutex> hold(lock_guard_mutex);
  int32_t sig = 0;
  PARTS_POP_LIST* n = PARTS_POP_append_list(&sig, locklist, sb, sizeof *sb);
  if (locklist == nullptr) locklist = n;
}

void C_parts_exclexcp_delete(int32_t opt, int32_t mno, const parts_own_pid* pid) {
  if (opt < 1 || opt > 3) return;
  std::lock_guard<std::recursive_mutex> hold(lock_guard_mutex);
  for (PARTS_POP_LIST* n = locklist; n != nullptr;) {
    const parts_sharebuf_info* r = record(n);
    const bool match = opt == 1 ? r->mno == mno : (pid != nullptr && C_parts_cmownpid(&r->pid, pid) == 1);
    if (!match) {
      n = n->next;
      continue;
    }
    if (opt != 2) release(r);
    int32_t sig = 0, delstat = 0;
    PARTS_POP_LIST* after = PARTS_POP_delete_list(&sig, &delstat, n);
    if (delstat == 1) locklist = nullptr;
    else if (delstat == 2) locklist = after;
    if (opt != 1) return;
    n = delstat == 3 ? nullptr : after;
  }
}

void C_parts_exclexcp_clean(void) {
  std::lock_guard<std::recursive_mutex> hold(lock_guard_mutex);
  for (PARTS_POP_LIST* n = locklist; n != nullptr; n = n->next) release(record(n));
  int32_t sig = 0;
  if (locklist) PARTS_POP_clear_list(&sig, locklist);
  locklist = nullptr;
}

PARTS_POP_LIST* C_parts_exclexcp_query(void) { return locklist; }

void C_parts_exclexcp(void) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_guard_mutex);
    locklist = nullptr;
  }
  auto* set = static_cast<sigset_t*>(std::malloc(sizeof(sigset_t)));
  if (set == nullptr) return;
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, set, nullptr);
  pthread_t t;
  if (pthread_create(&t, nullptr, interrupt_waiter, set) != 0) {
    std::free(set);
    return;
  }
  pthread_detach(t);
}

void C_parts_exclexcp_intr(int32_t sig) {
  if (sig == SIGABRT || sig == SIGSEGV || sig == SIGFPE || sig == SIGILL) {
    C_parts_exclexcp_clean();
    return;
  }
  // The process ends: the locks are released, and the nodes are left to the
  // process's end. The list is handed out (C_parts_exclexcp_query) and may
  // be walked at this moment by the program's thread without the mutex;
  // freeing the nodes here would pull them from under that walk. The mutex
  // stays held up to the exit, so no one else changes the list meanwhile.
  std::lock_guard<std::recursive_mutex> hold(lock_guard_mutex);
  for (PARTS_POP_LIST* n = locklist; n != nullptr; n = n->next) release(record(n));
  _exit(128 + sig);
}
