// Global blocks of the text area. Each is trivially constructible and holds
// its preset values when the library is loaded.
#include "nls_strk.h"
#include "strkcache.h"

namespace {
constexpr _DT_INFO info(int32_t type, int32_t mode, const char (&path)[256], double cs0, double cs1, double ca0,
                        double ca1, double gs0, double gs1, double ga0, double ga1) {
  _DT_INFO i{};
  i.Type = type;
  i.Mode = mode;
  for (int k = 0; k < 256; ++k) i.Path[k] = path[k];
  i.CharScl[0] = cs0, i.CharScl[1] = cs1;
  i.CharAdj[0] = ca0, i.CharAdj[1] = ca1;
  i.GtolScl[0] = gs0, i.GtolScl[1] = gs1;
  i.GtolAdj[0] = ga0, i.GtolAdj[1] = ga1;
  return i;
}
constexpr char path0[256] = "C:\\VGRAPH\\STROKTAB.DAT";
constexpr char path1[256] = "/usr/lpp/fontlib/fonts/afm8101.sym";
constexpr char path2[256] = "C:\\KST\\STV-NT";
constexpr char path3[256] = "C:\\VGRAPH\\$VSSKJ16.FNT";
constexpr char path_none[256] = "";
}  // namespace

// Stroke-font block. Current, CurCode and CurSGT are set by the slot
// selection of the note renderer; Font[] and VGCHAR1[] by the start-up font
// loaders; VGCHCMP by NLS_ninit_cmptbl; GeoFont by the tolerance-font
// loader. DefInfo holds the defaults of each font type (design sizes are set
// by the loaders); NLS_ninit_InitialParm copies overrides into Font[].
constinit _DT_STRK STRK = {
    .Current = 0,
    .PlatForm = 4,
    .CurCode = 0,
    .CurSGT = 0,
    .GeoFont = nullptr,
    .GeoScl = 1.0,
    .DefInfo =
        {
            info(0, 30, path0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0),
            info(1, 6, path1, 1.109, 1.115, 0.0, -0.04, 0.99, 0.99, 0.0, 0.03),
            info(2, 24, path2, 1.1, 1.1, 0.0, -0.115, 0.88, 0.88, 0.0, -0.06),
            info(3, 24, path3, 1.075, 1.08, 0.0, -0.04, 1.075, 1.08, 0.0, -0.04),
            info(4, 30, path_none, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0),
            info(5, 30, path_none, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0),
        },
    .Font = {},
    .VGCHAR1 = {},
    .VGCHCMP = {},
};

// Font overrides: values and switches set by the parameter preset from the
// system settings; all off until then.
constinit _DT_KANJI KANJI = {};

// Stroke-table reader state: set up by newgetstrks' open request, then
// updated by every look-up. Both chains empty until the table is opened.
constinit STRK_CACHE STRKCACHE = {
    .area = nullptr,
    .header = {},
    .oldest_head = -1,
    .newest_head = -1,
    .free_head = -1,
    .end_cache = 0,
    .max_num = 0,
    .table = nullptr,
    .table_size = 0,
    .opened = 0,
    .no_file = 0,
    .file_reads = 0,
};
