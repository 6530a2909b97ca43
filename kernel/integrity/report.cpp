// The integrity test's driver, its report writer with the table of report
// lines, and the registers of the report (file, counter, suppression flag,
// codes met, bound of real values).
//
// Reads and writes g_dump and VGDUMP.err; reads VGDUMP.cmd.address and
// MDLTST.mdltst.
// Invariants:
//  1. At most kDumpMaxLines findings are written and entered in the codes
//     met; the counter counts them all.
//  2. A line's placeholders take, in order: on the first line the code, then
//     values 1 and 2; on the second line values 3 and 4; on the third value
//     5. "%ld" takes the long value, "%E" the real value of that number.
#include <cstring>
#include <string>

#include "integrity_int.h"

namespace {

// A row must have a first line, since C_dump_printerr writes line[0] without testing it. The later
// lines have to be filled in order, because printing stops at the first null.
struct ReportLines {
  int32_t code;
  // Each text is scanned by write_line, which knows just conversions ending in "d" or "E". A "d"
  // needs the "l" modifier because a long is passed for it, and a literal percent sign would be
  // taken for the start of a conversion.
  const char* line[3];  // null: no such line
};

// The report lines by code, exactly as the system writes them.
const ReportLines kReportLines[] = {
    {1001, {"ERR(%4ld) MUNINT MAX            MUNINT =%10ld  MHAMAX =%10ld\n", nullptr, nullptr}},
    {1002, {"ERR(%4ld) MDATAO MAX            MDATAO =%10ld  MDAMAX =%10ld\n", nullptr, nullptr}},
    {1003, {"ERR(%4ld) MFREE MAX             MFREE  =%10ld  MUNINT =%10ld\n", nullptr, nullptr}},
    {1004, {"ERR(%4ld) MUNINT VALUE          MUNINT =%10ld\n", nullptr, nullptr}},
    {1005, {"ERR(%4ld) MFREE VALUE           MFREE  =%10ld\n", nullptr, nullptr}},
    {1006, {"ERR(%4ld) DWGSIZ                DWGSIZ =%10ld  DMNSIZ =%10ld\n", "                                APLSIZ =%10ld  MUNINT =%10ld\n", "                                MDATAO =%10ld\n"}},
    {1007, {"ERR(%4ld) MFREE INVALID PTR     ELMPTR =%10ld  PREPTR =%10ld\n", nullptr, nullptr}},
    {1008, {"ERR(%4ld) MFREE INVALID ELEM    ELMPTR =%10ld  PREPTR =%10ld\n", nullptr, nullptr}},
    {1009, {"ERR(%4ld) MFREE END NOT FOUND\n", nullptr, nullptr}},
    {1010, {"ERR(%4ld) INVALID DATA VALUE    ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1011, {"ERR(%4ld) INVALID DATA PTR      ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1013, {"ERR(%4ld) INVALID DATA2  PTR    ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1014, {"ERR(%4ld) INVALID SET PTR       ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1015, {"ERR(%4ld) INVALID ATTR PTR      ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1016, {"ERR(%4ld) DUPLICATE CHAIN       ELMPTR =%10ld\n", nullptr, nullptr}},
    {1017, {"ERR(%4ld) DATA MAX OVER         DTAPTR =%10ld  PREPTR =%10ld\n", "                                PRE2PTR=%10ld\n", nullptr}},
    {1018, {"ERR(%4ld) HEADER OVER DATA      H_NUM  =%10ld  F_NUM  =%10ld\n", "                                D_NUM  =%10ld\n", nullptr}},
    {1019, {"ERR(%4ld) HEADER NUMBER         H_NUM  =%10ld  F_NUM  =%10ld\n", "                                NUMBER =%10ld\n", nullptr}},
    {1020, {"ERR(%4ld) INVALID CHAIN         PREPTR =%10ld  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1021, {"ERR(%4ld) UNCHAIN               ELMPTR =%10ld\n", nullptr, nullptr}},
    {1022, {"ERR(%4ld) UNPOINT H_DATA        ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1023, {"ERR(%4ld) UNPOINT H_DATA2       ELMPTR =%10ld  DT2PTR =%10ld\n", nullptr, nullptr}},
    {1024, {"ERR(%4ld) UNPOINT H_SET         ELMPTR =%10ld  SETPTR =%10ld\n", nullptr, nullptr}},
    {1025, {"ERR(%4ld) UNPOINT H_ATTR        ELMPTR =%10ld  ATRPTR =%10ld\n", nullptr, nullptr}},
    {1026, {"ERR(%4ld) INVALID VIEW PTR      ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1027, {"ERR(%4ld) INVALID UP PTR        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1028, {"ERR(%4ld) INVALID DOWN PTR      ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1029, {"ERR(%4ld) INVALID LW            ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1030, {"ERR(%4ld) INVALID SGT           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1031, {"ERR(%4ld) INVALID RESERVE       ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1032, {"ERR(%4ld) INVALID END2          ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1033, {"ERR(%4ld) INVALID END1          ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1034, {"ERR(%4ld) INVALID LS            ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1035, {"ERR(%4ld) INVALID COLOR         ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1036, {"ERR(%4ld) INVALID STATUS        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1037, {"ERR(%4ld) DATA LENGTH           ELMPTR =%10ld  LENGTH =%10ld\n", nullptr, nullptr}},
    {1038, {"ERR(%4ld) DATA PTR TYPE         ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1039, {"ERR(%4ld) REAL DATA             ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%E\n", nullptr}},
    {1040, {"ERR(%4ld) INVALID MIRROR        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1041, {"ERR(%4ld) INVALID NUM           ELMPTR =%10ld  VALUE  =%E\n", nullptr, nullptr}},
    {1042, {"ERR(%4ld) INVALID NUM           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1043, {"ERR(%4ld) INVALID SET VALUE     ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1044, {"ERR(%4ld) INVALID ATTR VALUE    ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1045, {"ERR(%4ld) INVALID GT            ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1046, {"ERR(%4ld) UNPOINT DATA_H        DATAPTR=%10ld  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1047, {"ERR(%4ld) DITTO COUNT NUMBER    ELMPTR =%10ld  NUMBER=%10ld\n", nullptr, nullptr}},
    {1048, {"ERR(%4ld) PARENT VIEW PTR ERROR ELMPTR =%10ld\n", nullptr, nullptr}},
    {1049, {"ERR(%4ld) SET LIST VALUE        ELMPTR =%10ld\n", nullptr, nullptr}},
    {1050, {"ERR(%4ld) INVALID SET DATA      ELMPTR =%10ld\n", nullptr, nullptr}},
    {1051, {"ERR(%4ld) INVALID PATTERN BLOCK      ELMPTR =%10ld\n", nullptr, nullptr}},
    {1052, {"ERR(%4ld) INVALID PATTERN TABLE DATA      ELMPTR =%10ld\n", nullptr, nullptr}},
    {1053, {"ERR(%4ld) PATTERN BLOCK OR PATTERN NOT FOUND   ELMPTR =%10ld\n", nullptr, nullptr}},
    {1054, {"ERR(%4ld) PATTERN TABLE OR PATTERN NOT FOUND   ELMPTR =%10ld\n", nullptr, nullptr}},
    {1055, {"ERR(%4ld) PATTERN TABLE OR PATTERN BLOCK NOT FOUND   ELMPTR =%10ld\n", nullptr, nullptr}},
    {1056, {"ERR(%4ld) INVALID PATTERN NUMBER             ELMPTR =%10ld\n", nullptr, nullptr}},
    {1057, {"ERR(%4ld) DUPLICATE BOUNDARY PATTERN         ELMPTR =%10ld\n", nullptr, nullptr}},
    {1058, {"ERR(%4ld) INVALID_SET_LIST_DATA                           \n", nullptr, nullptr}},
    {1059, {"ERR(%4ld) OVERLAY DUPLICATE MEMBER                        \n", nullptr, nullptr}},
    {1060, {"ERR(%4ld) INVALID SPACE CODE IN CHAR DATA    ELMPTR =%10ld\n", nullptr, nullptr}},
    {1061, {"ERR(%4ld) INVALID BAY No.                        ELMPTR =%10ld\n", nullptr, nullptr}},
    {1062, {"ERR(%4ld) INVALID DETAIL HEADER PTR   ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1063, {"ERR(%4ld) DITTO INVALID SCALE   ELMPTR =%10ld  VALUE =%E\n", nullptr, nullptr}},
    {1064, {"ERR(%4ld) INVALID COMPOSITE SUBGT   ELMPTR =%10ld SUBGT =%10ld\n", nullptr, nullptr}},
    {1065, {"ERR(%4ld) INVALID DETAIL HEADER                  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1066, {"ERR(%4ld) SPLINE BAD CHAIN     ELMPTR =%10ld PARPTR =%10ld\n", nullptr, nullptr}},
    {1067, {"ERR(%4ld) PARENT SPLINE NOT EXIST ELMPTR =%10ld PARPTR =%10ld\n", nullptr, nullptr}},
    {1068, {"ERR(%4ld) INVALID USER SETS EXIST               ELMPTR =%10ld\n", nullptr, nullptr}},
    {1069, {"ERR(%4ld) PARAMETER NAME EXIST                  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1070, {"ERR(%4ld) GTMODL GT IS INVALID                   ELMPTR =%10ld\n", nullptr, nullptr}},
    {1071, {"ERR(%4ld) GTMODL DATA IS INVALID  ELMPTR =%10ld ADDRESS =%10ld\n", nullptr, nullptr}},
    {1072, {"ERR(%4ld) SET DATA POSITION IS INVALID           ELMPTR =%10ld\n", nullptr, nullptr}},
    {1073, {"ERR(%4ld) LINEAR SPLINE DATA LENGTH  ELMPTR =%10ld LENGTH =%10ld\n", nullptr, nullptr}},
    {1074, {"ERR(%4ld) PIVOT IS NOT POINT                     ELMPTR =%10ld\n", nullptr, nullptr}},
    {1075, {"ERR(%4ld) LEVER IS NOT POINT                     ELMPTR =%10ld\n", nullptr, nullptr}},
    {1076, {"ERR(%4ld) INVALID END CONDITION                  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1077, {"ERR(%4ld) INVALID LINE STYLE                     ELMPTR =%10ld\n", nullptr, nullptr}},
    {1078, {"ERR(%4ld) INVALID CIRCLE RADIUS                 ELMPTR =%10ld\n", nullptr, nullptr}},
    {1079, {"ERR(%4ld) INVALID CIRCLE ANGLE                  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1080, {"ERR(%4ld) TEXT BOX BIT ON                       ELMPTR =%10ld\n", nullptr, nullptr}},
    {1081, {"ERR(%4ld) DIMENSION TEXT BOX BIT ON             ELMPTR =%10ld\n", nullptr, nullptr}},
    {1082, {"ERR(%4ld) SET LIST HAS NO PTR       ELMPTR =%10ld\n", nullptr, nullptr}},
    {1083, {"ERR(%4ld) INVALID PARAMETRIC BIT ON  ELMPTR =%10ld\n", nullptr, nullptr}},
    {1084, {"ERR(%4ld) INVALID SUBGT ELEMENT     ELMPTR =%10ld\n", nullptr, nullptr}},
    {1085, {"ERR(%4ld) INVALID ATTR LIST         ELMPTR =%10ld\n", nullptr, nullptr}},
    {1101, {"ERR(%4ld) GTMODL DOUBLE         ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1102, {"ERR(%4ld) GTMODL VIEW           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1103, {"ERR(%4ld) GTMODL DIM            ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1104, {"ERR(%4ld) GTMODL UPI            ELMPTR =%10ld  VALUE  =%E\n", nullptr, nullptr}},
    {1121, {"ERR(%4ld) GTVWLH VIEW NAME      ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1141, {"ERR(%4ld) GTSMLH TABLE NO       ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1142, {"ERR(%4ld) GTSMLH SYMBOL NO      ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1143, {"ERR(%4ld) GTSMLH SYMBOL COUNT   ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1161, {"ERR(%4ld) GTPSPL OFFSET NUM_PTR ELMPTR =%10ld  NUMBER =%10ld\n", "                                OFFPTR =%10ld\n", nullptr}},
    {1181, {"ERR(%4ld) GTMLTL POINT NUM      ELMPTR =%10ld  VALUE  =%E\n", nullptr, nullptr}},
    {1201, {"ERR(%4ld) GTTEXT VPOS           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1202, {"ERR(%4ld) GTTEXT HPOS           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1203, {"ERR(%4ld) GTTEXT RESERVE        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1221, {"ERR(%4ld) GTVEWH VIEW COUNT     ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1241, {"ERR(%4ld) GTDTH DITTO COUNT     ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1261, {"ERR(%4ld) GTPAH PARTS COUNT     ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1281, {"ERR(%4ld) GTSMBL SYM LIST INDEX ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1282, {"ERR(%4ld) GTSMBL ANGLE          ELMPTR =%10ld\n", nullptr, nullptr}},
    {1301, {"ERR(%4ld) GTGRID RESERVE        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1302, {"ERR(%4ld) GTGRID YOFFS          ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1303, {"ERR(%4ld) GTGRID LOCK           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1304, {"ERR(%4ld) GTGRID LIMIT          ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1321, {"ERR(%4ld) GTATTR TYPE           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1322, {"ERR(%4ld) GTATTR RESERVE        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1341, {"ERR(%4ld) GTOVLY STATUS         ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1342, {"ERR(%4ld) GTOVLY COLOR          ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1343, {"ERR(%4ld) GTOVLY SHO            ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1344, {"ERR(%4ld) GTOVLY PLOT           ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1345, {"ERR(%4ld) GTOVLY RESERVE        ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1361, {"ERR(%4ld) GTSDTA SLANT          ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1381, {"ERR(%4ld) AREA V DATA           ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1382, {"ERR(%4ld) AREA GT DATA          ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1401, {"ERR(%4ld) GTCRCL ANGLE          ELMPTR =%10ld\n", nullptr, nullptr}},
    {1421, {"ERR(%4ld) GTPATT SUBLEN         ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1422, {"ERR(%4ld) GTPATT # OF BOUNDARY  ELMPTR =%10ld  VALUE  =%10ld\n", nullptr, nullptr}},
    {1441, {"ERR(%4ld) GTCONT SUBLEN         ELMPTR =%10ld  ADDRESS=%10ld\n", "                                VALUE  =%10ld\n", nullptr}},
    {1442, {"ERR(%4ld) INVALID RC PLOT DATA  ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1443, {"ERR(%4ld) INVALID SPLINE DATA  ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1444, {"ERR(%4ld) INVALID HIDE BIT LINE            ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1445, {"ERR(%4ld) INVALID LS CIRCLE                ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1446, {"ERR(%4ld) INVALID TEXT DATA  ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1447, {"ERR(%4ld) INVALID SET NUMBER ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
    {1448, {"ERR(%4ld) INVALID VIEW MATRIX ELMPTR =%10ld  DTAPTR =%10ld\n", nullptr, nullptr}},
};

// Searches row by row because the codes have gaps (1012 is absent, and 1085 is followed by 1101),
// so a row's place can't be computed from its code. The result points into the constant table and
// stays valid.
const ReportLines* lines_of(int32_t code) {
  for (const ReportLines& r : kReportLines)
    if (r.code == code) return &r;
  return nullptr;
}

// Writes one report line, its placeholders taking the values from `slot` on
// (slot 0 is the code itself).
void write_line(FILE* f, const char* fmt, int32_t code, int32_t slot) {
  // The values are read at the moment of printing, so they must have been stored with
  // C_dump_errset beforehand. A slot that was not stored for this finding still holds what an
  // earlier one left there.
  const VGDUMP_ERR& err = VGDUMP.err;
  // Each round copies the plain text up to the next percent sign, then prints one conversion. The
  // loop has no step of its own: p moves on at the end of the body.
  for (const char* p = fmt; *p;) {
    const char* pct = std::strchr(p, '%');
    if (!pct) {
      std::fputs(p, f);
      break;
    }
    std::fwrite(p, 1, size_t(pct - p), f);
    // Looks for the letter that closes the conversion, passing over width and modifier: in "%10ld"
    // it stops at "d". The test of *end must come first, because strchr also finds the terminating
    // zero and would report a match there.
    const char* end = pct + 1;
    while (*end && !std::strchr("dE", *end)) ++end;
    // A text that ends in the middle of a conversion loses that unfinished piece, so fprintf is
    // not handed a broken format.
    if (!*end) break;
    // The conversion is cut out into a string of its own, so that fprintf sees one conversion with
    // one argument. For "%10ld", end - pct is 4 and five characters are copied.
    std::string conversion(pct, size_t(end - pct + 1));
    if (*end == 'E') {
      // Value n is kept at index n - 1. Slot 0 is the code, which has no real value, so it prints
      // as 0.0 here, as does a slot above 100.
      double v = slot >= 1 && slot <= 100 ? err.r_val[slot - 1] : 0.0;
      std::fprintf(f, conversion.c_str(), v);
    } else {
      // The cast to long matches "%ld" on platforms where long is wider than int32_t; passing the
      // 32-bit value directly would be a type mismatch.
      long v = slot == 0 ? long(code) : slot <= 100 ? long(err.l_val[slot - 1]) : 0L;
      std::fprintf(f, conversion.c_str(), v);
    }
    // Integer and real placeholders share one numbering. On the first line of 1041 the slots are
    // code 0, ELMPTR 1 and VALUE 2, so its "%E" reads r_val[1] and l_val[1] stays unprinted.
    ++slot;
    p = end + 1;
  }
}

}  // namespace

// Option 1 stores the handle and option 2 hands it back; other options do nothing. The stream is
// neither opened nor closed here. A null stream may be stored: findings are then still counted,
// but no text is written.
void C_com_filehdl(int32_t iopt, FILE** value) {
  if (!value) return;
  if (iopt == 1) g_dump.file_hdl = *value;
  if (iopt == 2) *value = g_dump.file_hdl;
}

// Option 1 sets the counter, 2 reads it and 3 adds to it. Setting it also lets an option fold
// several lines into one error: C_test_user_sets_fix starting at 4 with three lines written
// reaches 7, then stores 5.
void C_com_errnum(int32_t iopt, int32_t* value) {
  if (!value) return;
  if (iopt == 1) g_dump.err_num = *value;
  if (iopt == 2) *value = g_dump.err_num;
  // The sum is formed in unsigned arithmetic, where overflow wraps around; a signed overflow would
  // be undefined behaviour.
  if (iopt == 3) g_dump.err_num = int32_t(uint32_t(g_dump.err_num) + uint32_t(*value));
}

// While this flag is nonzero, C_dump_printerr still counts findings and enters their codes but
// writes no lines. The level titles and the closing line of C_dump_tcommand do not depend on it.
void C_com_noerr(int32_t iopt, int32_t* value) {
  if (!value) return;
  if (iopt == 1) g_dump.no_err = *value;
  if (iopt == 2) *value = g_dump.no_err;
}

// The codes met form a list that ends at the first 0 or after 100 entries. Option 1 writes entry
// num, option 2 reads it, and option 3 adds a code not yet listed, ignoring num.
void C_com_errno(int32_t iopt, int32_t num, int32_t* value) {
  if (!value) return;
  if (iopt == 1 && num >= 1 && num <= 100) g_dump.codes[num - 1] = *value;
  // A number outside 1 to 100 reads as 0, the same as the end of the list. A caller can therefore
  // count up from 1 until it gets 0, even when all 100 entries are taken.
  if (iopt == 2) *value = num >= 1 && num <= 100 ? g_dump.codes[num - 1] : 0;
  if (iopt != 3) return;
  // Stops at the code itself or at the first free entry. If all 100 entries hold other codes, the
  // loop runs out and the new code is not recorded.
  for (int32_t i = 0; i < 100; ++i) {
    // This test comes before the one for a free entry, so a code of 0 matches the end mark and
    // nothing is stored.
    if (g_dump.codes[i] == *value) return;
    if (g_dump.codes[i] == 0) {
      g_dump.codes[i] = *value;
      // Moves the end mark behind the new entry, so old codes further back stay out of the list.
      // Clearing entry 1 is thus enough to empty it: the next code goes into entry 1 and entry 2
      // becomes 0. The last entry has no room for a mark behind it.
      if (i < 99) g_dump.codes[i + 1] = 0;
      return;
    }
  }
}

// Option 1 stores the bound and option 2 reads it back. The value is taken as given, with no check
// of its range.
void C_com_chkvalue(int32_t iopt, double* value) {
  if (!value) return;
  if (iopt == 1) g_dump.chk_value = *value;
  if (iopt == 2) *value = g_dump.chk_value;
}

// Stores one value for the next report: option 1 takes l_value and ignores r_value, option 2 the
// reverse. Integer and real values lie in separate arrays, so setting real value 3 leaves integer
// value 3 as it was.
void C_dump_errset(int32_t iopt, int32_t no, int32_t l_value, double r_value) {
  // Numbers run from 1 to 100; one outside that range is dropped without a sign to the caller.
  if (no < 1 || no > 100) return;
  if (iopt == 1) {
    VGDUMP.err.l_val[no - 1] = l_value;
    // This holds the number stored last, not the highest or a count: storing value 3 and then
    // value 1 leaves 1.
    VGDUMP.err.l_num = no;
  } else if (iopt == 2) {
    VGDUMP.err.r_val[no - 1] = r_value;
    VGDUMP.err.r_num = no;
  }
}

// Writes the indent without a line end, so it has to be called directly before the line it belongs
// to. With mdltst at 0 or a null stream nothing is written.
void C_dump_st_printspace(FILE* file_hdl) {
  if (MDLTST.mdltst != 0 && file_hdl) std::fputs("                         ", file_hdl);
}

void C_dump_printerr(int32_t error) {
  int32_t one = 1, count = 0;
  // The count is raised before any early return, so findings that are suppressed or past the line
  // limit still appear in the final total.
  C_com_errnum(3, &one);
  C_com_errnum(2, &count);
  // The count already includes this finding, so the one that brings it to exactly kDumpMaxLines is
  // still handled.
  if (count > kDumpMaxLines) return;
  // Entering the code before the suppression test lets a silent run be judged afterwards by the
  // codes it met. The 0 is a filler, as option 3 does not use the entry number.
  C_com_errno(3, 0, &error);
  if (g_dump.no_err != 0 || !g_dump.file_hdl) return;
  FILE* f = g_dump.file_hdl;
  // The first finding starts without the indent; later findings get it, and so do the second and
  // third lines of any finding.
  if (count != 1) C_dump_st_printspace(f);
  // A code with no row in the table is counted and entered like the others but has no report line
  // to print.
  const ReportLines* r = lines_of(error);
  if (!r) return;
  write_line(f, r->line[0], error, 0);
  for (int32_t n = 1; n < 3 && r->line[n]; ++n) {
    C_dump_st_printspace(f);
    // Each line starts at a fixed value, not where the line before stopped. For 1006, DWGSIZ and
    // DMNSIZ are values 1 and 2, APLSIZ and MUNINT 3 and 4, and MDATAO is 5.
    write_line(f, r->line[n], error, n == 1 ? 3 : 5);
  }
}

// Runs the levels in rising order and stops after the first one that reports something, so in a
// full run a later level starts only when the earlier ones returned clean. The handle is read once
// at the start; without one the tests run silently.
void C_dump_tcommand() {
  FILE* f = g_dump.file_hdl;
  // Address 0 selects all levels and any other value a single one: with 3, runs(3) is true and the
  // other five calls are false.
  auto runs = [](int32_t step) { return VGDUMP.cmd.address == 0 || VGDUMP.cmd.address == step; };
  auto say = [f](const char* text) {
    if (f) std::fputs(text, f);
  };
  bool found = false;
  if (runs(1)) {
    say("TEST LEVEL 1\n");
    found = C_dump_test_level_1() != 0;
  }
  if (!found && runs(2)) {
    say("TEST LEVEL 2\n");
    found = C_dump_test_level_2(1) != 0;
  }
  if (!found && runs(3)) {
    say("TEST LEVEL 3\n");
    // Both results are stored before they are combined. Written as one "||" expression, a finding
    // in the first check would skip the element pass and its lines.
    bool to_header = C_dump_chkdtoh() != 0;
    bool elements = C_dump_test_level_3(1) != 0;
    found = to_header || elements;
  }
  if (!found && runs(4)) {
    say("TEST LEVEL 4\n");
    // The printed levels and the function names part here: printed levels 3, 4 and 5 are passes 1,
    // 2 and 3 of C_dump_test_level_3, and printed level 6 is C_dump_test_level_4.
    found = C_dump_test_level_3(2) != 0;
  }
  if (!found && runs(5)) {
    say("TEST LEVEL 5\n");
    found = C_dump_test_level_3(3) != 0;
  }
  if (!found && runs(6)) {
    say("TEST LEVEL 6\n");
    found = C_dump_test_level_4() != 0;
  }
  // The verdict rests on what the levels returned, not on the counter.
  if (!found) {
    say("TEST COMPLETE -- MODEL OK\n");
    return;
  }
  // The total comes from the counter, so it includes findings whose lines were left out. No
  // statement in this function sets the counter to zero beforehand.
  if (f) std::fprintf(f, "TEST TERMINATED -- %ld ERRORS FOUND\n", long(g_dump.err_num));
}

// ---- shared helpers of the passes ----------------------------------------------

void dump_report(int32_t code, int32_t l1) {
  // Values are stored first because printing reads them. Choose the overload by the placeholders
  // of the code's lines: 1016 needs one value, 1007 two and 1010 three.
  C_dump_errset(1, 1, l1, 0);
  C_dump_printerr(code);
}

void dump_report(int32_t code, int32_t l1, int32_t l2) {
  C_dump_errset(1, 1, l1, 0);
  C_dump_errset(1, 2, l2, 0);
  C_dump_printerr(code);
}

// The third value goes to the second line, as VALUE does in 1010. A code with more values, such as
// 1006 with five, needs its own C_dump_errset calls.
void dump_report(int32_t code, int32_t l1, int32_t l2, int32_t l3) {
  C_dump_errset(1, 1, l1, 0);
  C_dump_errset(1, 2, l2, 0);
  C_dump_errset(1, 3, l3, 0);
  C_dump_printerr(code);
}

// rno is the place of "%E" among the values: 2 for 1041, where l2 is stored but not printed, and 3
// for 1039, where l2 is the ADDRESS.
void dump_report_real(int32_t code, int32_t l1, int32_t l2, int32_t rno, double r) {
  C_dump_errset(1, 1, l1, 0);
  C_dump_errset(1, 2, l2, 0);
  C_dump_errset(2, rno, 0, r);
  C_dump_printerr(code);
}

// Gives the running total, including findings whose lines were not written.
int32_t dump_count() { return g_dump.err_num; }
