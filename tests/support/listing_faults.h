// Folder listings that fail part way, for the tests of what is done with
// them. The test program's own getdents64 stands in front of the C
// library's (for the shared libraries too); it passes every call on until
// a failure is asked for.
#pragma once
#include <string>

namespace vgsupport {

// From now on, the read of the host folder `folder` that follows `reads`
// more successful reads of it fails with EIO (once); reads of other
// folders go through. fail_listings_never() lets every read through again.
void fail_listing_after(const std::string& folder, int reads);
void fail_listings_never();

}  // namespace vgsupport
