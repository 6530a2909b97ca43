// Least forms of the raster images (docs/PENDING.md): no raster image is
// read, kept or closed. Delete this file when the raster images land.
#include "kzum.h"
#include "neighbour_svc.h"

[[gnu::weak]] int32_t C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol,
                                        const char* grp, const char* usr, const char* name) {
  (void)fsys, (void)mno, (void)host, (void)vol, (void)grp, (void)usr, (void)name;
  return 0;
}
[[gnu::weak]] void C_raster_vgrstr(int32_t, int32_t, void*) {}
[[gnu::weak]] void C_raster_rstrclos(int32_t) {}
