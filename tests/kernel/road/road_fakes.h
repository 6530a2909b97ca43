// Stand-ins for the kernel start-up, the store connection (the store
// client's own release of its interface stays) and the model loader, linked into the file-access tests in place of the real ones, so
// that the drafting file access runs over models built in memory: a load of
// file name N builds the drawing registered under N (roadfix::build_model).
#pragma once
#include "roadfix.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace roadfake {

struct State {
  std::map<std::string, roadfix::Drawing> files;  // by file name (the descriptor's dwg)
  std::vector<std::string> loads;                  // "path|dwg" of every load asked for
  std::string userid, password;                    // privilege of the last load
  int32_t make_stroktab_result = 1;
  int32_t start_server_result = 1;
  int sysfile_calls = 0, server_calls = 0, creat_calls = 0, delete_calls = 0;
  int stroktab_deletes = 0;
};
State& state();

}  // namespace roadfake
