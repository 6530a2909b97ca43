// Converter libraries of the tests, one source built into several
// libraries by a define:
//   IMPORT_FILE  "KZ_ImportToUM": the source fails (1100) when it holds "FAIL";
//                one holding "CMDLINE" gets the process's command line as the
//                kernel shows it (/proc/self/cmdline) copied to
//                "<source>.cmdline".
//   EXPORT_FILE  "KZ_ExportFromUM": writes "<format>\n" at the target; a source
//                name holding "FULL" answers 1039 (out of disk space);
//                EXPORT_COMPANION also writes the ".TIF" companion.
//   IMPORT_QDD   "KZ_ImportToUM" of the kernel, forwarded.
//   EXPORT_QDD   "KZ_ExportFromUM" of the kernel (the model save), forwarded.
//   OVERLAY_MEMBERS  with EXPORT_FILE: a model with an overlay table has its
//                members converted one by one through the conversion
//                services (a member name holding "FAIL" fails, 1100).
//   NO_ENTRY     exports no entry at all.
#include <cstdio>
#include <cstring>

#include "dwgfile.h"
#include "win/crt.h"
#if defined(OVERLAY_MEMBERS)
#include "kzum.h"
#endif

namespace {

[[maybe_unused]] void join(char* out, size_t size, const char* path, const char* name) {
  const size_t n = std::strlen(path);
  const bool sep = n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/');
  std::snprintf(out, size, "%s%s%s", path, sep || n == 0 ? "" : "\\", name);
}

[[maybe_unused]] bool write_file(const char* path, const char* text) {
  VGFILE* f = vgcrt_fopen(path, "wb");
  if (!f) return false;
  const bool ok = vgcrt_fputs(text, f) >= 0;
  return vgcrt_fclose(f) == 0 && ok;
}

}  // namespace

#if defined(IMPORT_FILE)
extern "C" int32_t KZ_ImportToUM(_kz_convert_file* cf) {
  const auto* s = static_cast<const _kz_file*>(cf->SourceFile);
  char path[2200];
  join(path, sizeof path, s->path, s->dwg);
  VGFILE* f = vgcrt_fopen(path, "rb");
  char buf[256] = "";
  if (f) {
    vgcrt_fread(buf, 1, sizeof buf - 1, f);
    vgcrt_fclose(f);
  }
  if (std::strstr(buf, "CMDLINE")) {
    std::FILE* in = std::fopen("/proc/self/cmdline", "rb");
    std::strcat(path, ".cmdline");
    VGFILE* out = vgcrt_fopen(path, "wb");
    char line[4096];
    const size_t n = in ? std::fread(line, 1, sizeof line, in) : 0;
    if (out) vgcrt_fwrite(line, 1, n, out), vgcrt_fclose(out);
    if (in) std::fclose(in);
  }
  cf->rcode = f && !std::strstr(buf, "FAIL") ? 1000 : 1100;
  return cf->rcode == 1000 ? 1 : 0;
}
#elif defined(IMPORT_QDD)
extern "C" int32_t KZ_ImportToUM(_kz_convert_file* cf);  // the kernel's own
#elif defined(EXPORT_QDD)
extern "C" int32_t KZ_ExportFromUM(_kz_convert_file* cf);  // the kernel's own
#endif

#if defined(EXPORT_FILE)
extern "C" int32_t KZ_ExportFromUM(_kz_convert_file* cf) {
  const auto* s = static_cast<const _kz_file*>(cf->SourceFile);
  const auto* t = static_cast<const _kz_file*>(cf->TargetFile);
  if (std::strstr(s->dwg, "FULL")) {
    cf->rcode = 1039;
    return 0;
  }
  char path[2200];
  join(path, sizeof path, t->path, t->dwg);
  bool ok = write_file(path, EXPORT_FILE "\n");
#if defined(EXPORT_COMPANION)
  char tif[2200];
  std::snprintf(tif, sizeof tif, "%s", path);
  if (char* dot = std::strrchr(tif, '.')) std::strcpy(dot + 1, "TIF");
  ok = ok && write_file(tif, "TIF\n");
#endif
  cf->rcode = ok ? 1000 : 1011;
#if defined(OVERLAY_MEMBERS)
  if (KZ_OverlayUM_make_member_list(cf) == 1) {
    for (int32_t k = 0; k < KZ_OverlayUM_get_memberNum(); ++k) {
      const bool os = cf->SourceFileType == 105;
      _unidata source{};
      _kz_convert_file member = *cf;
      std::memcpy(&source, cf->SourceFile, os ? sizeof(_kz_os) : sizeof(_kz_file));
      member.SourceFile = &source;
      if (KZ_OverlayUM_get_member(k, &member) != 1) break;
      member.rcode = std::strstr(os ? source.OSTypeData.dwg : source.FILETypeData.dwg, "FAIL") ? 1100 : 1000;
      KZ_OverlayUM_Result(&member);
    }
    KZ_OverlayUM_Result(cf);  // the drawing's own result
  }
#endif
  return ok ? 1 : 0;
}
#endif

#if defined(NO_ENTRY)
extern "C" int32_t KZ_NotTheEntry(void) { return 0; }
#endif
