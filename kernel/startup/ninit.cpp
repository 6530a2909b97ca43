// Language and font start-up: loads the stroke table, sets up the two font
// slots with their defaults and overrides, loads the national font of the
// configured kind with its fall-backs, reads the eight single-byte
// character tables, loads the geometric-tolerance font and sets the default
// font state from the language. Runs once per process, at the end of the
// kernel start-up.
//
// Reads KANJI, VGFILE and the work files of this process's work folder;
// writes STRK (slots, tables, GeoFont, Current, CurCode, CurSGT) and stores
// error 19 in the start-up error queue when the stroke table cannot be read.
// Invariants:
//   1. A slot's InitialFlag is set only after its font was read whole; a
//      reader that fails frees what it allocated and leaves the slot as it
//      found it.
//   2. Font buffers stay allocated for the life of the process.
#include "nls_ninit.h"
#include "kzinit.h"
#include "cfgblocks.h"
#include "prodinit.h"
#include "subcore.h"
#include "sysfile.h"
#include "sysfiles.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kStartupErrStroke = 19;
constexpr int32_t kReadPiece = 4096;
constexpr int32_t kZwkBufSize = 1200000;
constexpr int32_t kKstBufSize = 409600;
constexpr int32_t kGeoFontSize = 65536;
constexpr int32_t kTableLines = 256;
constexpr int32_t kProductKst = 39;   // product type that falls back to font type 2
constexpr int32_t kProductVssk = 40;  // product type that falls back to font type 3

// A font buffer of the kernel's allocator, freed whichever way its reader
// ends (a step after the allocation can throw) unless kept for the slot.
class FontBuffer {
 public:
  explicit FontBuffer(int32_t size) : p_(static_cast<unsigned char*>(C_subcore_malloc(size))) {}
  ~FontBuffer() { C_subcore_free(p_); }
  FontBuffer(const FontBuffer&) = delete;
  FontBuffer& operator=(const FontBuffer&) = delete;
  unsigned char* get() const { return p_; }
  unsigned char* keep() {
    unsigned char* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  unsigned char* p_;
};

// Reads a whole file in pieces of at most 4,096 bytes into a new kernel
// allocation. 0; open_err when it cannot be opened; read_err when it cannot
// be read; -3 no memory.
int32_t read_whole(const char* path, int32_t open_err, int32_t read_err, unsigned char** out, int32_t* size) {
  *out = nullptr;
  *size = 0;
  SFILE* f = SYS_file_open(path, "rb", 0);
  if (f == nullptr) return open_err;
  const int32_t len = SYS_file_length(f);
  if (len <= 0) {
    (void)SYS_file_close(f);
    return read_err;
  }
  auto* buf = static_cast<unsigned char*>(C_subcore_malloc(static_cast<size_t>(len)));
  if (buf == nullptr) {
    (void)SYS_file_close(f);
    return -3;
  }
  int32_t got = 0;
  while (got < len) {
    const int32_t want = len - got < kReadPiece ? len - got : kReadPiece;
    const int32_t n = SYS_file_read(f, buf + got, want);
    if (n <= 0) break;
    got += n;
  }
  (void)SYS_file_close(f);
  if (got != len) {
    C_subcore_free(buf);
    return read_err;
  }
  *out = buf;
  *size = len;
  return 0;
}

void apply_overrides_slot1(_DT_INFO& info) {
  if (KANJI.ftorgx_set) info.CharAdj[0] = KANJI.ftorgx;
  if (KANJI.ftorgy_set) info.CharAdj[1] = KANJI.ftorgy;
  if (KANJI.ftsclx_set) info.CharScl[0] = KANJI.ftsclx;
  if (KANJI.ftscly_set) info.CharScl[1] = KANJI.ftscly;
  if (KANJI.gtorgx_set) info.GtolAdj[0] = KANJI.gtorgx;
  if (KANJI.gtorgy_set) info.GtolAdj[1] = KANJI.gtorgy;
  if (KANJI.gtsclx_set) info.GtolScl[0] = KANJI.gtsclx;
  if (KANJI.gtscly_set) info.GtolScl[1] = KANJI.gtscly;
}

// Work-file name of single-byte table k. Table 1 is read from "vgchar1.wrk"
// for every national font kind: the built-in tables carry no separate
// table for kind 2.
void table_name(int32_t k, char (&name)[16]) {
  if (k == 0) std::snprintf(name, sizeof name, "vgchar11.wrk");
  else if (k == 1) std::snprintf(name, sizeof name, "vgchar1.wrk");
  else std::snprintf(name, sizeof name, "vgchar1%d.wrk", static_cast<int>(k));
}

// Reads at most 256 lines of hexadecimal codes into table k; a table is
// complete only with all 256 lines.
void read_table(int32_t k) {
  DT_VGCHAR1& t = STRK.VGCHAR1[k];
  t.Initial = 0;
  char name[16];
  table_name(k, name);
  char path[QDVGRAPH_WORK_PATH];
  vgk_workfile_path(name, path);
  SFILE* f = SYS_file_open(path, "rt", 0);
  if (f == nullptr) return;
  char line[128];
  int32_t n = 0;
  while (n < kTableLines && SYS_file_getln(f, line, sizeof line) == 0) {
    // The line's first field as "%x" reads it (strtoul: a tenth of sscanf's
    // work, over the 2,048 lines every start-up reads).
    char* end = nullptr;
    const unsigned long code = std::strtoul(line, &end, 16);
    if (end == line) break;
    const uint16_t v = static_cast<uint16_t>(code);
    t.Table[n] = static_cast<uint16_t>((v >> 8) | (v << 8));  // high byte first in memory
    ++n;
  }
  (void)SYS_file_close(f);
  if (n == kTableLines) t.Initial = 1;
}

}  // namespace

int32_t NLS_strk_GetKjfntInfo(int32_t* type, char* path) {
  if (type != nullptr) *type = 0;
  if (path == nullptr) return 0;
  if (VGFILE.kjfnt_type[0] != '\0') {
    size_t i = 0;
    for (; i < sizeof VGFILE.kjfnt_type && VGFILE.kjfnt_type[i] != '\0'; ++i)
      path[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(VGFILE.kjfnt_type[i])));
    path[i] = '\0';
  } else {
    std::snprintf(path, 256, "%.*s", static_cast<int>(sizeof VGFILE.kjfnt - 1), VGFILE.kjfnt);
  }
  return 0;
}


int32_t NLS_ninit_ReadVsskFont(_DT_FONT* slot, const char* path) {
  if (slot == nullptr || path == nullptr) return -1001;
  unsigned char* data = nullptr;
  int32_t size = 0;
  const int32_t rc = read_whole(path, -1001, -1002, &data, &size);
  if (rc != 0) return rc;
  slot->data.vss.vsskj_data = data;
  slot->data.vss.vsskj_size = size;
  slot->data.vss.vss_version = strk_vss_version(data, size);
  return 0;
}

int32_t NLS_ninit_ReadGaijiFont(_DT_FONT* slot, const char* path) {
  if (slot == nullptr || path == nullptr) return -1006;
  unsigned char* data = nullptr;
  int32_t size = 0;
  const int32_t rc = read_whole(path, -1006, -1007, &data, &size);
  if (rc != 0) return rc;
  slot->data.vss.gaiji_data = data;
  slot->data.vss.gaiji_size = size;
  return 0;
}

int32_t NLS_ninit_ReadZWKFont(_DT_FONT* slot, int32_t type, const char* path) {
  if (slot == nullptr || path == nullptr || (type != 4 && type != 5)) return -1001;
  FontBuffer buf(kZwkBufSize);
  if (buf.get() == nullptr) return -3;
  const int32_t set = type == 4 ? 1 : 0;
  if (NLS_ninit_csfopen(set, path) < 0) return -1001;
  int32_t parts = 31;
  int32_t len = kZwkBufSize;
  if (NLS_ninit_csfredx(&parts, buf.get(), &len) < 0) {
    (void)NLS_ninit_csfclose();
    return -1002;
  }
  slot->data.csc.waptr = set;
  slot->data.csc.csc_data = buf.keep();
  slot->Info.Xdot = slot->Info.Ydot = type == 4 ? 31.0 : 255.0;
  return 0;
}

int32_t NLS_ninit_ReadKSTFont(_DT_FONT* slot, const char* path) {
  if (slot == nullptr || path == nullptr) return -1001;
  FontBuffer buf(kKstBufSize);
  if (buf.get() == nullptr) return -3;
  int32_t fontno = 0, codeset = 1, klass = 7, mode = 0, form = 3;
  int64_t handle = stopen_(&fontno, &codeset, &klass, &mode, &form, path);
  if (handle < 0) return -1001;
  // The font is closed again unless the slot keeps it, also when the read throws.
  struct Closer {
    int64_t* handle;
    ~Closer() {
      if (handle) (void)stclse_(handle);
    }
  } closer{&handle};
  // Classes 1, 2, 15 and 16.
  int32_t flags = 1 | 2 | 32 | 64, opt = 0, len = kKstBufSize;
  if (stredx_(&handle, &flags, &opt, buf.get(), &len) < 0) return -1002;
  closer.handle = nullptr;
  slot->data.kst.waptr = handle;
  slot->data.kst.kst_data = buf.keep();
  slot->Info.Xdot = slot->Info.Ydot = 24.0;
  return 0;
}

int32_t NLS_ninit_StrokeInitialize(int32_t type, const char* path, const char* gaiji) {
  const int32_t sel = NLS_strk_SetFontType(type);
  if (sel != 0) return sel;
  _DT_FONT* slot = NLS_strk_GetFontPointer();
  if (slot == nullptr) return -1003;
  if (slot->InitialFlag > 0) return type;
  if (type < 0 || type > 5) return -1003;
  slot->Info = STRK.DefInfo[type];
  int32_t rc = 0;
  switch (type) {
    case 1:
      return -1003;
    case 2:
      rc = NLS_ninit_ReadKSTFont(slot, path);
      break;
    case 3:
      rc = NLS_ninit_ReadVsskFont(slot, path);
      if (rc == 0) {
        rc = NLS_ninit_ReadGaijiFont(slot, gaiji);
        if (rc != 0) {
          C_subcore_free(slot->data.vss.vsskj_data);
          slot->data.vss.vsskj_data = nullptr;
          slot->data.vss.vsskj_size = 0;
        } else {
          slot->Info.Xdot = slot->Info.Ydot = 15.0;
        }
      }
      break;
    case 4:
    case 5:
      rc = NLS_ninit_ReadZWKFont(slot, type, path);
      break;
    default:  // type 0: slot 0 is loaded by the system start-up itself
      return 0;
  }
  if (rc != 0) return rc;
  slot->InitialFlag = type;
  apply_overrides_slot1(slot->Info);
  (void)NLS_ninit_cmptbl();
  return type;
}

int32_t NLS_ninit_MccharInitialize(void*) {
  for (int32_t k = 0; k < 8; ++k) read_table(k);
  if (STRK.VGCHAR1[0].Initial != 1) return -2000;
  const int32_t lang = NLS_code_getlang();
  if (NLS_code_nltype_getfont() == 2) {
    if (STRK.VGCHAR1[1].Initial != 1) return -2002;
    if (lang == 2) return 0;
  }
  if (lang >= 0 && lang <= 7 && STRK.VGCHAR1[lang].Initial != 1) return -2001;
  return 0;
}

int32_t NLS_ninit_GeotolInitialize(unsigned char** holder) {
  if (holder == nullptr) return -5;
  char path[QDVGRAPH_WORK_PATH];
  vgk_workfile_path(VGK_WRK_VGGTLFNT, path);
  SFILE* f = SYS_file_open(path, "rb", 0);
  if (f == nullptr) return -4;
  auto* buf = static_cast<unsigned char*>(C_subcore_malloc(kGeoFontSize));
  if (buf == nullptr) {
    (void)SYS_file_close(f);
    return -3;
  }
  const int32_t len = SYS_file_length(f);
  const int32_t n = (len > 0 && len <= kGeoFontSize) ? SYS_file_read(f, buf, len) : -1;
  (void)SYS_file_close(f);
  if (n != len || len <= 0) {
    C_subcore_free(buf);
    return -5;
  }
  if (*holder != nullptr) C_subcore_free(*holder);
  *holder = buf;
  return 0;
}

int32_t NLS_ninit_SystemInitialize(void) {
  char path[QDVGRAPH_WORK_PATH];
  vgk_workfile_path(VGK_WRK_STROKTAB, path);
  if (newgetstrks(1, path, 0, nullptr, nullptr) != 0) {
    (void)C_chkset_Error_Put(1, kStartupErrStroke, "");
    return -1;
  }

  _DT_FONT& s0 = STRK.Font[0];
  s0.InitialFlag = 1;
  s0.Info = STRK.DefInfo[0];
  if (KANJI.ccorgx_set) s0.Info.CharAdj[0] = KANJI.ccorgx;
  if (KANJI.ccorgy_set) s0.Info.CharAdj[1] = KANJI.ccorgy;
  if (KANJI.ccsclx_set) s0.Info.CharScl[0] = KANJI.ccsclx;
  if (KANJI.ccscly_set) s0.Info.CharScl[1] = KANJI.ccscly;

  int32_t type = 0;
  char font[256] = {};
  char gaiji[260] = {};
  (void)NLS_strk_GetKjfntInfo(&type, font);
  (void)NLS_strk_GetDefaultGaijiPath(type, gaiji);

  const int32_t lang = NLS_code_getlang();
  const int32_t kind = NLS_code_nltype_getfont();
  if ((lang == 1 && kind == 0) || (lang != 1 && kind == 1) || kind == 2) {
    int32_t attempt = 0;
    while (NLS_ninit_StrokeInitialize(type, font, gaiji) <= 0) {
      ++attempt;
      if (attempt == 1) {
        type = NLS_strk_GetDefaultFontType();
        (void)NLS_strk_GetDefaultFontPath(font);
      } else if (attempt == 2) {
        const int32_t product = CFU_init_prodtype();
        if (product == kProductKst) type = 2;
        else if (product == kProductVssk) type = 3;
        else break;
        (void)NLS_strk_GetDefaultFontPath_ByFontType(type, font);
      } else {
        break;
      }
      (void)NLS_strk_GetDefaultGaijiPath(type, gaiji);
    }
  }

  const int32_t rc = NLS_ninit_MccharInitialize(nullptr);
  if (rc == -2000 || rc == -2001 || rc == -2002) {
    (void)NLS_strk_SetFontType(0);
    return rc;
  }
  (void)NLS_ninit_GeotolInitialize(&STRK.GeoFont);
  NLS_strk_setdflt();
  return 0;
}
