// Salted one-way hashes of secrets through libcrypt (see secret.h), loaded by
// the first hash or comparison rather than with the library.
#include "secret.h"

#include <crypt.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "lazylib.h"
#include "tracelines.h"

#ifndef VG_CRYPT_SONAME
#define VG_CRYPT_SONAME "libcrypt.so"
#endif

static_assert(kVgwSecretMaxBytes + 1 == CRYPT_MAX_PASSPHRASE_SIZE, "the secret limit is the library's");

namespace {

struct CryptCalls {
  decltype(&crypt_gensalt_rn) gensalt_rn;
  decltype(&crypt_rn) rn;
};

CryptCalls g_crypt{};
constexpr VgwLazyCall g_table[] = {
    vgw_lazy_call("crypt_gensalt_rn", &g_crypt.gensalt_rn),
    vgw_lazy_call("crypt_rn", &g_crypt.rn),
};
VgwLazyLibrary g_lib("secret", "the hashing library", VG_CRYPT_SONAME, g_table, sizeof g_table / sizeof g_table[0]);

// Whether the hashing library is loaded. The stand-ins that hash have no
// tool's line to carry the cause (it is noted as the machine's too): why it
// could not be loaded is printed once, under the area's name.
bool crypt_loaded() {
  if (g_lib.get()) return true;
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) vgw_trace_line(VGW_TRACE_STDERR, "%s: %s", g_lib.area(), g_lib.error());
  return false;
}

// crypt_data is large (tens of KiB): on the heap, wiped before it goes.
struct CryptBuf {
  crypt_data data{};
  ~CryptBuf() { explicit_bzero(&data, sizeof data); }
};

}  // namespace

std::string vgw_secret_hash(const char* secret) {
  if (secret && std::strlen(secret) > kVgwSecretMaxBytes) return std::string();
  if (!crypt_loaded()) return std::string();
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!g_crypt.gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt)) return std::string();
  auto buf = std::make_unique<CryptBuf>();
  const char* out = g_crypt.rn(secret ? secret : "", salt, &buf->data, sizeof buf->data);
  if (!out || out[0] == '*') return std::string();
  return std::string(out);
}

VGW_API BOOL vgw_secret_matches(const char* hash, const char* secret) {
  if (!hash || !*hash) return FALSE;
  if (!crypt_loaded()) return FALSE;
  auto buf = std::make_unique<CryptBuf>();
  const char* out = g_crypt.rn(secret ? secret : "", hash, &buf->data, sizeof buf->data);
  if (!out || out[0] == '*') return FALSE;
  size_t n = std::strlen(hash);
  if (std::strlen(out) != n) return FALSE;
  unsigned char diff = 0;  // compared in constant time
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(out[i] ^ hash[i]);
  return diff == 0 ? TRUE : FALSE;
}

VGW_API void vgw_secret_wipe(char* text) {
  if (text) explicit_bzero(text, std::strlen(text));
}

const char* vgw_secret_error(void) { return g_lib.error(); }
