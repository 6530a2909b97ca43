// mkseeds OUTDIR: writes the seed corpora of the fuzz targets from the
// tests' fixture writers:
//   OUTDIR/container/  version-3 containers of the storeutil writer: both
//                      byte orders, records of several kinds (plain,
//                      compressed, reference table), application-data mode,
//                      reserved slots
//   OUTDIR/draftfile/  drafting files of the road tests: views, lines,
//                      circles, an overlay table with members; version-2
//                      drawings (single, double and extended form) with
//                      lines, an arc, a text, a pattern and a placed part
// (fuzz/seeds.sh adds the sample drawings of mkdrawing.) Exit status 0, or
// 1 when a file cannot be built or written.
#include "roadfix.h"
#include "v3fixture.h"
#include "v2fix.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool put(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || !v3fix::write_file(path, bytes)) {
    std::fprintf(stderr, "mkseeds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool containers(const std::string& dir) {
  // A reference table of three one-character entries, as its readers expect.
  const std::vector<uint8_t> reftbl = {0, 16, 0, 0, 0, 1, 0, 2, 0, 0, 'a', 0, 'b', 0, 'c', 0};
  bool ok = true;
  int n = 0;
  for (const bool little : {false, true}) {
    v3fix::FileLayout s = v3fix::model_header_only();
    s.little = little;
    ok &= put(dir + "/c" + std::to_string(n++), v3fix::build(s));
    s = v3fix::model_with_lines(3);
    s.little = little;
    s.records = {{7, std::vector<uint8_t>(64, 0)}, {30100, reftbl}, {15000, v3fix::zct_encode(reftbl.data(), 16)}};
    ok &= put(dir + "/c" + std::to_string(n++), v3fix::build(s));
    s.apl_mode = true;
    ok &= put(dir + "/c" + std::to_string(n++), v3fix::build(s));
    s.apl_mode = false;
    s.compress_records = true;
    s.records = {{10000, std::vector<uint8_t>(40, 0)}, {100, {1, 0, 0, 0, 2, 0, 0, 0}}};
    ok &= put(dir + "/c" + std::to_string(n++), v3fix::build(s));
    s.compress_records = false;
    s.records.clear();
    s.reserved_slots = 3;
    ok &= put(dir + "/c" + std::to_string(n++), v3fix::build(s));
  }
  return ok;
}

bool drafting_files(const std::string& dir) {
  bool ok = true;
  roadfix::Drawing d;
  ok &= put(dir + "/d0", roadfix::bytes(d));
  d.views = 2;
  d.lines = 3;
  d.circles = 1;
  ok &= put(dir + "/d1", roadfix::bytes(d));
  roadfix::Drawing assy;
  assy.overlay_table = true;
  for (const char* name : {"ASSY", "M1", "M9"}) {
    roadfix::Member m;
    m.name = name;
    assy.members.push_back(m);
  }
  assy.members[2].sho = 0;
  ok &= put(dir + "/d2", roadfix::bytes(assy));
  // The storeutil writer's files as drafting files: models of lines without views.
  for (const bool little : {false, true}) {
    v3fix::FileLayout s = v3fix::model_with_lines(2);
    s.little = little;
    ok &= put(dir + (little ? "/d3" : "/d4"), v3fix::build(s));
  }
  // Version-2 drawings: repairs due in the single form, done in the others.
  int n = 0;
  for (const bool dbl : {false, true, true}) {
    v2fix::Drawing v(dbl);
    v.extended = n == 2;
    if (!dbl) std::fill(std::begin(v.rec.offusr), std::end(v.rec.offusr), 0);
    v.line(0, 0, 100, 0);
    v.line(0, 10, 50, 60, 3, 2, v.extended ? 1 : 0);
    v.arc(5, 5, 2, 0, 6.2831850);
    std::vector<int32_t> text(20, 0);
    text[18] = 0x00150141;  // 'A', then the pair (01h, 15h)
    v.add(1000, 0, text, 5);
    std::vector<int32_t> pattern = v.reals({0, 0, 0, 0, 0, 0, 2, 3});
    pattern.insert(pattern.begin(), 5);
    v.add(2110, 0, pattern, 5);
    std::vector<int32_t> part = v.reals({1, 2, 0, 1, 1});
    part.resize(19, 0);
    v.add(2010, 0, part, 6);
    ok &= put(dir + "/v2_" + std::to_string(n++), v.bytes());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkseeds OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0777);
  mkdir((out + "/container").c_str(), 0777);
  mkdir((out + "/draftfile").c_str(), 0777);
  const bool ok = containers(out + "/container") && drafting_files(out + "/draftfile");
  return ok ? 0 : 1;
}
