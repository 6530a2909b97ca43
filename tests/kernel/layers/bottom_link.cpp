// Links the bottom areas of the kernel (foundation, host-less placeholders,
// server utilities, text) whole, with nothing above them: the link fails
// when one of their objects calls an upper area.
#include "sysfile.h"

int main() {
  char cwd[MAX_PATH] = {};
  SYS_file_getcwd(cwd, 0);
  return cwd[0] == '\0';
}
