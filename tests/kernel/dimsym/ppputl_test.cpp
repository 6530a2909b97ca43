// The parts code's record lists and the exclusive-lock list.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "parts_lists.h"

namespace {

int32_t value(const PARTS_POP_LIST* n) {
  int32_t v = 0;
  std::memcpy(&v, n->data, sizeof v);
  return v;
}
std::vector<int32_t> values(PARTS_POP_LIST* any) {
  int32_t sig = 0;
  std::vector<int32_t> out;
  for (PARTS_POP_LIST* n = PARTS_POP_is_top_list(&sig, any); n; n = n->next) out.push_back(value(n));
  return out;
}

parts_sharebuf_info lock_of(int32_t mno, uint32_t owner) {
  parts_sharebuf_info r{};
  r.mno = mno;
  r.pid = {owner, 0};
  std::memcpy(r.host, "VGLOCAL", 7);
  std::memcpy(r.file, "NOSUCHBUF", 9);
  return r;
}
std::vector<int32_t> lock_models() {
  std::vector<int32_t> out;
  for (PARTS_POP_LIST* n = C_parts_exclexcp_query(); n; n = n->next)
    out.push_back(reinterpret_cast<const parts_sharebuf_info*>(n->data)->mno);
  return out;
}

// The nodes of the lock list when the interrupt was sent, in order, and
// whether this process's _exit checks them (a child of the walk test only).
std::vector<PARTS_POP_LIST*> g_nodes_at_signal;
bool g_check_nodes_at_exit = false;
constexpr int kNodesFreed = 99;

// Whether the lock list still holds exactly the nodes it held when the
// interrupt was sent, each with its own record. Only pointers are compared
// until a node is known to be one of the list's live nodes.
bool nodes_kept() {
  size_t i = 0;
  for (PARTS_POP_LIST* n = C_parts_exclexcp_query(); n; n = n->next, ++i) {
    if (i >= g_nodes_at_signal.size() || n != g_nodes_at_signal[i]) return false;
    if (reinterpret_cast<const parts_sharebuf_info*>(n->data)->mno != int32_t(i + 1)) return false;
  }
  return i == g_nodes_at_signal.size();
}

}  // namespace

// Stands in for the C library's _exit (this program's definition is the one
// the kernel's code calls): in the walk test's child it first looks at the
// lock list the interrupt leaves behind; the process then ends as asked.
extern "C" __attribute__((noreturn)) void _exit(int code) {
  if (g_check_nodes_at_exit && code == 130 && !nodes_kept()) code = kNodesFreed;
  for (;;) syscall(SYS_exit_group, code);
}

TEST(PartLists, NodesInsertDeleteAndClear) {
  int32_t sig = -1, stat = -1;
  const int32_t one = 1, two = 2, three = 3, four = 4;
  EXPECT_EQ(PARTS_POP_new_list(&sig, &one, 0), nullptr);
  EXPECT_EQ(sig, 5);
  EXPECT_EQ(PARTS_POP_append_list(&sig, nullptr, &one, 0), nullptr);
  EXPECT_EQ(sig, 5);
  PARTS_POP_LIST* head = PARTS_POP_new_list(&sig, &two, sizeof two);
  ASSERT_NE(head, nullptr);
  // Before the head of a one-node list: the new head.
  PARTS_POP_LIST* first = PARTS_POP_insert_list(&sig, 0, &stat, head, &one, sizeof one);
  EXPECT_EQ(stat, 1);
  EXPECT_EQ(PARTS_POP_is_top_list(&sig, head), first);
  PARTS_POP_LIST* last = PARTS_POP_append_list(&sig, head, &four, sizeof four);
  PARTS_POP_LIST* mid = PARTS_POP_insert_list(&sig, 1, &stat, head, &three, sizeof three);
  EXPECT_EQ(stat, 3);
  EXPECT_EQ(values(head), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(PARTS_POP_insert_list(&sig, 0, &stat, nullptr, &one, sizeof one), nullptr);
  EXPECT_EQ(sig, 6);
  EXPECT_EQ(stat, 0);
  // Deleting: a middle node gives the one after it, the tail the one before.
  EXPECT_EQ(PARTS_POP_delete_list(&sig, &stat, mid), last);
  EXPECT_EQ(stat, 4);
  PARTS_POP_LIST* back = PARTS_POP_delete_list(&sig, &stat, last);
  EXPECT_EQ(stat, 3);
  EXPECT_EQ(value(back), 2);
  EXPECT_EQ(PARTS_POP_delete_list(&sig, &stat, first), back);
  EXPECT_EQ(stat, 2);
  EXPECT_EQ(PARTS_POP_delete_list(&sig, &stat, back), nullptr);
  EXPECT_EQ(stat, 1);
  // Clearing from the middle frees the nodes on both sides.
  PARTS_POP_LIST* l = PARTS_POP_new_list(&sig, &one, sizeof one);
  PARTS_POP_append_list(&sig, l, &two, sizeof two);
  PARTS_POP_LIST* m = PARTS_POP_append_list(&sig, l, &three, sizeof three);
  PARTS_POP_append_list(&sig, l, &four, sizeof four);
  PARTS_POP_clear_list(&sig, m);
  EXPECT_EQ(sig, 0);
  PARTS_POP_clear_list(&sig, nullptr);
  EXPECT_EQ(sig, 6);
}

TEST(PartLists, LocksOfAModelAreRemovedAndTheHeadFollows) {
  for (int32_t mno : {7, 3, 7, 5, 7}) {
    const parts_sharebuf_info r = lock_of(mno, uint32_t(mno * 10));
    C_parts_exclexcp_append(&r);
  }
  EXPECT_EQ(lock_models(), (std::vector<int32_t>{7, 3, 7, 5, 7}));
  C_parts_exclexcp_delete(1, 7, nullptr);
  EXPECT_EQ(lock_models(), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(reinterpret_cast<const parts_sharebuf_info*>(C_parts_exclexcp_query()->data)->mno, 3);
  const parts_own_pid owner{50, 0};
  EXPECT_EQ(C_parts_cmownpid(&owner, &owner), 1);
  C_parts_exclexcp_delete(2, 0, &owner);
  EXPECT_EQ(lock_models(), (std::vector<int32_t>{3}));
  C_parts_exclexcp_delete(9, 3, nullptr);  // another option: nothing
  EXPECT_EQ(lock_models(), (std::vector<int32_t>{3}));
  C_parts_exclexcp_delete(1, 3, nullptr);
  EXPECT_EQ(C_parts_exclexcp_query(), nullptr);
}

// Interrupts: SIGINT through the waiting thread ends the process with 130
// after releasing the records; SIGSEGV releases them and returns.
// Deliberate: the exit code is 128 + the signal, not 0, so that a caller
// never takes an interrupted run for a finished one.
TEST(PartLists, InterruptsReleaseTheLocks) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    C_parts_exclexcp();
    const parts_sharebuf_info r = lock_of(1, 1);
    C_parts_exclexcp_append(&r);
    C_parts_exclexcp_intr(SIGSEGV);
    if (C_parts_exclexcp_query() != nullptr) _exit(3);
    C_parts_exclexcp_append(&r);
    kill(getpid(), SIGINT);
    for (;;) pause();  // until the interrupt ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
}

// The list handed out by C_parts_exclexcp_query may be walked by the
// program while an interrupt arrives: the interrupt releases the locks and
// ends the process with 130 without freeing a node under the walk. The
// child's _exit (this program's stand-in, armed in the child only) looks at
// the list as the interrupt leaves it: every node the walk may be on is
// still linked in its place with its record, or the child ends with 99
// instead of 130. The walk runs meanwhile, and the address checker's word
// on standard error, when there is one, fails the test too.
TEST(PartLists, AWalkOfTheLockListMeetsNoFreedNodeWhenInterrupted) {
  for (int round = 0; round < 8; ++round) {
    int ready[2], err[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      close(err[0]);
      dup2(err[1], 2);
      C_parts_exclexcp();
      for (int32_t k = 1; k <= 50; ++k) {
        const parts_sharebuf_info r = lock_of(k, uint32_t(k));
        C_parts_exclexcp_append(&r);
      }
      for (PARTS_POP_LIST* n = C_parts_exclexcp_query(); n; n = n->next) g_nodes_at_signal.push_back(n);
      g_check_nodes_at_exit = true;
      if (write(ready[1], "r", 1) != 1) _exit(5);
      volatile int64_t sum = 0;
      for (;;)
        for (PARTS_POP_LIST* n = C_parts_exclexcp_query(); n; n = n->next)
          sum = sum + reinterpret_cast<const parts_sharebuf_info*>(n->data)->mno;
    }
    close(ready[1]);
    close(err[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(kill(child, SIGINT), 0);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(said, "") << "round " << round;
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
    ASSERT_NE(WEXITSTATUS(status), kNodesFreed) << "round " << round << ": the interrupt freed the list's nodes";
    EXPECT_EQ(WEXITSTATUS(status), 130) << "round " << round;
  }
}
