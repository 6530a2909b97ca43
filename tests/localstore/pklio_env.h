// Test base of the local store server: a fresh VG_HOME with drive C under
// VG_TEST_TMP, COM initialised, the PkLIO module registered, a fake clock
// and sleep for the store's waits, and small helpers for BSTRs, byte
// arrays and fixture drawings.
//
// Objects are created two ways: through COM (the registered module, as the
// kernel creates them) or in this program (pk_create_* of pklio_core), where
// the replaceable clock and sleep of this program's store routines apply.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/combase.h"
#include "com/oleauto.h"
#include "pkitf.h"
#include "pklio_int.h"
#include "srvtime.h"
#include "vgtest_env.h"
#include "v3fixture.h"
#include "win/loader.h"
#include "win/registry.h"
#include "test_paths.h"

namespace pktest {

inline int64_t g_now = 1700000000;  // fake clock, seconds since 1970
inline int64_t g_slept = 0;         // seconds "slept" through the fake sleep

inline int64_t fake_clock(int32_t* millis) {
  if (millis) *millis = 0;
  return g_now;
}
inline void fake_sleep(uint32_t micros) {
  g_slept += micros / 1000000;
  g_now += micros / 1000000;
}

// An owned BSTR made from ANSI text.
class Bstr {
 public:
  explicit Bstr(const std::string& s) : b_(pk_bstr(s.c_str(), int(s.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return b_; }

 private:
  BSTR b_;
};

inline std::string text_of(BSTR b) {
  std::string s;
  pk_text(b, &s);
  return s;
}

// An owned VARIANT.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  VARIANT* operator&() { return &v; }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    SAFEARRAY* sa = pk_array_of(v);
    if (sa == nullptr) return out;
    const auto* p = static_cast<const uint8_t*>(sa->pvData);
    out.assign(p, p + sa->rgsabound[0].cElements * sa->cbElements);
    return out;
  }
  std::vector<int16_t> shorts() const {
    std::vector<int16_t> out;
    SAFEARRAY* sa = pk_array_of(v);
    if (sa == nullptr) return out;
    const auto* p = static_cast<const int16_t*>(sa->pvData);
    out.assign(p, p + sa->rgsabound[0].cElements);
    return out;
  }
};

// A byte array VARIANT holding the given bytes (the caller's, by value).
inline void make_bytes(Var& var, const void* data, size_t n) {
  uint8_t* p = nullptr;
  ASSERT_TRUE(pk_new_bytes(&var.v, int32_t(n), &p));
  if (n) std::memcpy(p, data, n);
}

class PkEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("pklio.");
    ASSERT_FALSE(home_.empty());
    drive_c_ = vgsupport::make_drive_c(home_);
    unsetenv("DEV_VERIFY");
    unsetenv("DEV_VGVOL");
    unsetenv("DEV_VGOSFLOPT");
    mkdir((drive_c_ + "/WORK").c_str(), 0700);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so"), "");
    g_now = 1700000000;
    g_slept = 0;
    storeutil_set_clock(fake_clock);
    storeutil_set_sleep(fake_sleep);
  }
  void TearDown() override {
    CoUninitialize();
    storeutil_set_clock(nullptr);
    storeutil_set_sleep(nullptr);
    if (!vgsupport::remove_tree(home_)) ADD_FAILURE() << "cleanup";
  }

  // The work directory: "C:\WORK" to the server, host() on disk.
  static std::string dir() { return "C:\\WORK"; }
  std::string host(const std::string& name = "") const {
    return drive_c_ + "/WORK" + (name.empty() ? "" : "/" + name);
  }
  bool host_exists(const std::string& name) const {
    struct stat st;
    return stat(host(name).c_str(), &st) == 0;
  }
  std::vector<uint8_t> host_read(const std::string& name) const { return v3fix::read_file(host(name)); }
  void host_write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    ASSERT_TRUE(v3fix::write_file(host(name), bytes));
  }

  // A version-3 fixture drawing with `lines` line elements.
  std::vector<uint8_t> drawing(int lines = 3, const std::string& title = "TEST DRAWING") const {
    v3fix::FileLayout layout = v3fix::model_with_lines(lines);
    layout.title = title;
    return v3fix::build(layout);
  }

  // A version-2 drawing header (256 bytes) and a little data.
  static std::vector<uint8_t> v2_drawing() {
    std::vector<uint8_t> f(512, ' ');
    f[0] = 0;
    f[1] = 1;
    std::memcpy(&f[54], "ZWK VG", 6);
    std::memcpy(&f[50], "11  ", 4);
    std::memcpy(&f[60], "OLD TITLE", 9);
    return f;
  }

  template <class T>
  T* create_com(REFCLSID clsid, REFIID iid) {
    T* p = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
  }

  // An object of this program's copy of the classes (fake clock and sleep).
  template <class T>
  T* create_local(HRESULT (*create)(IUnknown*, PkObject**), REFIID iid) {
    PkObject* obj = nullptr;
    EXPECT_EQ(create(nullptr, &obj), S_OK);
    if (obj == nullptr) return nullptr;
    EXPECT_EQ(obj->Init(), S_OK);
    T* p = nullptr;
    EXPECT_EQ(obj->nd()->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
    obj->nd()->Release();
    return p;
  }

  std::string home_;
  std::string drive_c_;
};

// The test base with a drawing object of the registered module.
class PkDwgEnv : public PkEnv {
 protected:
  void SetUp() override {
    PkEnv::SetUp();
    dwg_ = create_com<IPkDwgC>(CLSID_PkDwgC, IID_IPkDwgC);
    ASSERT_NE(dwg_, nullptr);
  }
  void TearDown() override {
    if (dwg_) dwg_->Release();
    PkEnv::TearDown();
  }

  IPkDwgC* dwg_ = nullptr;
};

}  // namespace pktest
