// Writes a drafting file of the road tests:
//   mkroadfix OUT [VIEWS [LINES [CIRCLES [MEMBER...]]]]
// Member names after the counts give the file an overlay table of them.
#include "roadfix.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkroadfix OUT [VIEWS [LINES [CIRCLES [MEMBER...]]]]\n");
    return 2;
  }
  roadfix::Drawing d;
  if (argc > 2) d.views = std::atoi(argv[2]);
  if (argc > 3) d.lines = std::atoi(argv[3]);
  if (argc > 4) d.circles = std::atoi(argv[4]);
  for (int i = 5; i < argc; ++i) {
    roadfix::Member m;
    m.name = argv[i];
    d.members.push_back(m);
    d.overlay_table = true;
  }
  return roadfix::write(argv[1], d) ? 0 : 1;
}
