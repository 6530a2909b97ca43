// The national-language code tables (see nls_codetbl.h).
//
// Both tables of a language are built at compile time from one generated
// list of (native, common) pairs (nls_code_pairs.inc, written by
// tools/gen_code_tables), so the two directions always agree. Writes no
// global block; the tables are constant.
// Invariants:
//   1. Every table starts as the identity; only listed pairs differ.
//   2. For each pair, native->CCS gives ccs and CCS->native gives native.
#include "nls_codetbl.h"

struct CodePair {
  uint16_t native, ccs;
};
using CodeTblPair = NLS_CODE_TBL_ENTRY;
// Defines sjis_pairs, big5_pairs, ks_pairs, gb_pairs and CODE_TBL.
#include "nls_code_pairs.inc"

namespace {

constexpr NLS_CODE_TABLE identity_table() {
  NLS_CODE_TABLE t{};
  for (uint32_t i = 0; i < 65536; ++i) t.code[i] = static_cast<uint16_t>(i);
  return t;
}

template <size_t N>
constexpr NLS_CODE_TABLE to_ccs(const CodePair (&pairs)[N]) {
  NLS_CODE_TABLE t = identity_table();
  for (const CodePair& p : pairs) t.code[p.native] = p.ccs;
  return t;
}

template <size_t N>
constexpr NLS_CODE_TABLE from_ccs(const CodePair (&pairs)[N]) {
  NLS_CODE_TABLE t = identity_table();
  for (const CodePair& p : pairs) t.code[p.ccs] = p.native;
  return t;
}

// The second font slot of language 2 is indexed by a code of its own; of
// that code only the katakana A is known (CCS 0x4381 -> 0x814C).
constexpr NLS_CODE_TABLE pc_table() {
  NLS_CODE_TABLE t = identity_table();
  t.code[0x4381] = 0x814C;
  return t;
}

// Known JIS-to-JEF replacements. Row 16 (JIS 0x30xx): 0x3033 -> 0xF2CD.
constexpr uint16_t jef_row16[94] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF2CD};
// Row 84 (JIS 0x74xx): four kanji.
constexpr uint16_t jef_row84[94] = {0xB6C6, 0xCBEA, 0xCDDA, 0xE0F6};

// User rows 95 to 101 (JIS 0x7F21 to 0x85FE) move up by 0x0180 (0x7F21 -> 0x80A1).
struct UserRows {
  uint16_t cell[7][94];
};
constexpr UserRows user_rows() {
  UserRows u{};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 94; ++c) u.cell[r][c] = static_cast<uint16_t>(((0x7F + r) << 8 | (0x21 + c)) + 0x0180);
  return u;
}
constexpr UserRows jef_user = user_rows();

}  // namespace

extern "C" {

constinit const NLS_CODE_TABLE sjis_to_ccs_table = to_ccs(sjis_pairs);
constinit const NLS_CODE_TABLE big5_to_ccs_table = to_ccs(big5_pairs);
constinit const NLS_CODE_TABLE ks_to_ccs_table = to_ccs(ks_pairs);
constinit const NLS_CODE_TABLE gb_to_ccs_table = to_ccs(gb_pairs);
constinit const NLS_CODE_TABLE ccs_to_sjis_table = from_ccs(sjis_pairs);
constinit const NLS_CODE_TABLE ccs_to_big5_table = from_ccs(big5_pairs);
constinit const NLS_CODE_TABLE ccs_to_ks_table = from_ccs(ks_pairs);
constinit const NLS_CODE_TABLE ccs_to_gb_table = from_ccs(gb_pairs);
constinit const NLS_CODE_TABLE ccs_to_pc_table = pc_table();

// Indexed by JIS row - 1 (high byte - 0x21).
const uint16_t* const cvttbl[120] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 1-8
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, jef_row16,  // rows 9-16
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 17-24
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 25-32
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 33-40
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 41-48
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 49-56
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 57-64
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 65-72
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 73-80
    nullptr, nullptr, nullptr, jef_row84, nullptr, nullptr, nullptr, nullptr,  // rows 81-88
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, jef_user.cell[0], jef_user.cell[1],  // rows 89-96
    jef_user.cell[2], jef_user.cell[3], jef_user.cell[4], jef_user.cell[5], jef_user.cell[6], nullptr, nullptr, nullptr,  // rows 97-104
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 105-112
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // rows 113-120
};

}  // extern "C"

