// Helper program for the process tests:
//   vgw_testprog exit N              exits with N
//   vgw_testprog sleep MS N          sleeps MS milliseconds, exits with N
//   vgw_testprog args OUT a b ...    writes each argument after OUT on a line of OUT
//   vgw_testprog cwd OUT             writes $VG_CWD and the real directory to OUT
//   vgw_testprog wincwd              prints the platform's current directory
#include <unistd.h>

#include "paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 3 && !strcmp(argv[1], "exit")) return atoi(argv[2]);
  if (argc >= 2 && !strcmp(argv[1], "wincwd")) {
    char buf[512];
    if (!GetCurrentDirectoryA(sizeof buf, buf)) return 101;
    printf("%s", buf);
    return 0;
  }
  if (argc >= 4 && !strcmp(argv[1], "sleep")) {
    usleep(static_cast<useconds_t>(atoi(argv[2])) * 1000);
    return atoi(argv[3]);
  }
  if (argc >= 3 && (!strcmp(argv[1], "args") || !strcmp(argv[1], "cwd"))) {
    FILE* f = fopen(argv[2], "w");
    if (!f) return 100;
    if (!strcmp(argv[1], "args")) {
      for (int i = 3; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    } else {
      char buf[4096];
      const char* v = getenv("VG_CWD");
      fprintf(f, "%s\n%s\n", v ? v : "", getcwd(buf, sizeof buf) ? buf : "");
    }
    fclose(f);
    return 0;
  }
  return 99;
}
