// mkv3fixture: writes a version-3 drafting file for tests.
//
//   mkv3fixture [--little] [--lines N] [--apl-mode] [--compress-records]
//               [--reserve N] [--name NAME] [--record ID=TEXT]...
//               [--record-hex ID=HEX]... OUT
//
// --apl-mode keeps the areas as records 5001 and 5002; --compress-records
// stores records of known kinds in their compressed form.
#include "v3fixture.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Returns the exit status for bad arguments, so callers can write "return usage()". A file that
// cannot be written gives 1 instead.
static int usage() {
  std::fprintf(stderr,
               "usage: mkv3fixture [--little] [--lines N] [--apl-mode] [--compress-records] [--reserve N]\n"
               "                   [--name NAME] [--record ID=TEXT]... [--record-hex ID=HEX]... OUT\n");
  return 2;
}

// Splits ID=VALUE at the first '=', so text after it may contain more of them. atoi stops at the
// '=', which makes "7=hello" id 7 with five bytes. An empty value gives an empty record.
static bool parse_record(const char* arg, bool hex, v3fix::Record* rec) {
  const char* eq = std::strchr(arg, '=');
  if (eq == nullptr) return false;
  rec->id = std::atoi(arg);
  std::string v(eq + 1);
  if (!hex) {
    rec->bytes.assign(v.begin(), v.end());
    return true;
  }
  // Two digits make one byte, so an odd count is refused. "00ff" becomes the bytes 0 and 255.
  if (v.size() % 2) return false;
  for (size_t i = 0; i < v.size(); i += 2) rec->bytes.push_back(uint8_t(std::strtoul(v.substr(i, 2).c_str(), nullptr, 16)));
  return true;
}

int main(int argc, char** argv) {
  v3fix::FileLayout layout = v3fix::model_header_only();
  int lines = 0;
  const char* out = nullptr;
  std::vector<v3fix::Record> records;
  bool little = false, apl = false, comp = false;
  int reserve = 0;
  std::string name = "FIXTURE";
  // An option that needs a value but comes last fails its own test and reaches the '-' check,
  // which ends in the usage text. If several output names are given, the last one counts.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--little") little = true;
    else if (a == "--apl-mode") apl = true;
    else if (a == "--compress-records") comp = true;
    else if (a == "--lines" && i + 1 < argc) lines = std::atoi(argv[++i]);
    else if (a == "--reserve" && i + 1 < argc) reserve = std::atoi(argv[++i]);
    else if (a == "--name" && i + 1 < argc) name = argv[++i];
    else if ((a == "--record" || a == "--record-hex") && i + 1 < argc) {
      v3fix::Record r;
      // The option name was copied into a before i moves on, so the comparison still sees the
      // option and not its value.
      if (!parse_record(argv[++i], a == "--record-hex", &r)) return usage();
      records.push_back(r);
    } else if (a[0] == '-') return usage();
    else out = argv[i];
  }
  // Sixteen slots alone fill a table of 4 + 16 * 8 = 132 bytes, the longest the reader accepts.
  if (out == nullptr || lines < 0 || reserve < 0 || reserve > 16) return usage();
  // This replaces the whole layout, so the options are collected in locals and applied only
  // afterwards.
  layout = v3fix::model_with_lines(lines);
  layout.little = little;
  layout.apl_mode = apl;
  layout.compress_records = comp;
  layout.reserved_slots = reserve;
  layout.name = name;
  layout.records = records;
  if (!v3fix::write_file(out, v3fix::build(layout))) {
    std::fprintf(stderr, "mkv3fixture: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
