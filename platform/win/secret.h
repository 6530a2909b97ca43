// One-way hashes of secrets (service account and application passwords) for
// the stand-ins that are handed them: a stand-in keeps only the salted hash,
// never the secret, and answers "does this secret match" for tests.
//
// The hash is the system crypt(3) form with a fresh random salt and the
// library's preferred method (yescrypt on current systems). The hashing
// library is loaded by the first hash or comparison; when it cannot be, no
// hash is made and no secret matches, and vgw_secret_error() says why.
#pragma once
#include <string>

#include "wintypes.h"

// The longest secret, in bytes, that can be hashed (the hashing library's
// limit); a longer one gets no hash.
constexpr size_t kVgwSecretMaxBytes = 511;

// The salted hash of secret (null is the empty secret); "" when no hash
// could be made (a secret longer than kVgwSecretMaxBytes among the causes).
std::string vgw_secret_hash(const char* secret);
// True when secret (null: empty) hashes to the stored hash; false for an
// empty or malformed hash.
VGW_API BOOL vgw_secret_matches(const char* hash, const char* secret);
// Overwrites the characters of text (to its end) with zero bytes in a way the
// compiler keeps: a secret given on the command line is wiped in the
// program's argument vector, so that it no longer shows in the process's
// command line (/proc/<pid>/cmdline, ps). Null is ignored.
VGW_API void vgw_secret_wipe(char* text);
// Why the hashing library could not be loaded ("" when it was, or was not
// needed yet).
const char* vgw_secret_error(void);
