// The drawing surface's display request (highlight, redraw) of the kernel
// library: a placeholder with no effect. Kept in an object of its own so
// that a test program may put its own in its place while the other display
// placeholders are linked.
#include "placeholders.h"

void SSR_ssr_ssr(int32_t, int32_t, const int32_t*, int32_t) {}
