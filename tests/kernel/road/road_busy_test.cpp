// An import that meets another import holding the import mutex past the
// whole wait: it neither goes on without the mutex nor stays silent, but
// fails with an exit status of its own and names the holder.
#include "road_env.h"
#include "roadfix.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "win/sync.h"

namespace {

TEST_F(RoadHome, AnImportMutexHeldPastTheWaitNamesItsHolderAndExits10) {
  register_store();
  ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  roadfix::Drawing d;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  if (holder == 0) {  // another import of the home, holding the mutex
    close(ready[0]);
    close(go[1]);
    HANDLE m = CreateMutexA(nullptr, TRUE, "VGIMPORT_VGRAPH");
    if (!m) _exit(91);
    (void)!write(ready[1], "x", 1);
    char c;
    (void)!::read(go[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const int rc = vghost("import '" + file("PLAN.VGD") + "' --dump '" + dir_ + "/dump.txt'");
  (void)!write(go[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  close(ready[0]);
  close(go[1]);
  EXPECT_EQ(rc, 10) << out_;
  const std::string held = dir_ + "/home/run/objects/VGIMPORT_VGRAPH is held by process " + std::to_string(holder) +
                           " of user " + std::to_string(geteuid());
  EXPECT_NE(out_.find("QDIMPORT: the import mutex cannot be taken: " + held + "\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("another import holds the import mutex: " + held), std::string::npos) << out_;
  // Nothing of the import was made on drive C: the shared files are the holder's to keep.
  EXPECT_EQ(access((dir_ + "/home/drives/C/vgraph").c_str(), F_OK), -1);
  // Once the holder is gone, the import goes through.
  EXPECT_EQ(vghost("import '" + file("PLAN.VGD") + "' --dump '" + dir_ + "/dump.txt'"), 0) << out_;
}

}  // namespace
