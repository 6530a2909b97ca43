// Writes a drafting file of the road tests:
//   mkroadfix OUT [VIEWS [LINES [CIRCLES]]]
#include "roadfix.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkroadfix OUT [VIEWS [LINES [CIRCLES]]]\n");
    return 2;
  }
  roadfix::Drawing d;
  if (argc > 2) d.views = std::atoi(argv[2]);
  if (argc > 3) d.lines = std::atoi(argv[3]);
  if (argc > 4) d.circles = std::atoi(argv[4]);
  return roadfix::write(argv[1], d) ? 0 : 1;
}
