// Child program of the start-up tests: waits until the file named by its
// first argument exists, then runs the import's open steps (pausing the
// given number of milliseconds after preparing the system files), checks
// that the start-up of its process is complete, holds the import open for
// a while and closes it. Exit code 0 when everything was complete; the
// reason is printed otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "startup_road.h"

namespace {
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
bool present(const char* p) { return access(p, F_OK) == 0; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  const char* go = argv[1];
  const int pause_after_creat = std::atoi(argv[2]);
  const int hold = std::atoi(argv[3]);
  for (int i = 0; i < 2000 && !present(go); ++i) sleep_ms(5);

  (void)QDIMPORT_creat_vgraph();
  sleep_ms(pause_after_creat);
  if (QDIMPORT_make_stroktab() != 1) {
    std::printf("child: work files not written\n");
    return 2;
  }
  _kz_convert request{};
  request.ImportType = KZ_FILETYPE_VGSTORE;
  (void)KZ_Init_SysFile(&request);
  if (KZ_Init_StartVGServer(&request) != 1) {
    std::printf("child: store not connected\n");
    return 3;
  }
  const std::string missing = startup_road::incomplete();
  if (!missing.empty()) {
    std::printf("child: start-up incomplete: %s\n", missing.c_str());
    return 4;
  }
  sleep_ms(hold);
  startup_road::close_steps();
  return 0;
}
