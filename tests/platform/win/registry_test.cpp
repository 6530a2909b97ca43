// Settings store: keys, typed values, case-insensitive names, enumeration,
// deletion rules, access rights, and several processes on one store.
#include "registry.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testenv.h"

#if defined(__SANITIZE_ADDRESS__)
#define REGISTRY_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REGISTRY_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef REGISTRY_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { vgtest::fresh_home(); }
};

std::string query_sz(HKEY k, const char* name, LSTATUS* rc = nullptr) {
  char buf[256] = {};
  DWORD type = 0, cb = sizeof buf;
  LSTATUS r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
  if (rc) *rc = r;
  return r == ERROR_SUCCESS ? std::string(buf) : std::string("<") + std::to_string(r) + ">";
}

void set_sz(HKEY k, const char* name, const char* text) {
  ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1)),
            ERROR_SUCCESS);
}

TEST_F(Registry, CreateOpenAndTypedValuesRoundTrip) {
  HKEY k;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ZorlanSystems\\VORTAGRAPH\\COMMON", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  set_sz(k, "VGVOL", "C");
  DWORD n = 0x12345678;
  ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4), ERROR_SUCCESS);
  const BYTE bin[5] = {0, 1, 0xFF, 0, 7};
  ASSERT_EQ(RegSetValueExA(k, "Blob", 0, REG_BINARY, bin, 5), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  // The same key through a path differing in case; names without case too.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\zorlansystems\\Vortagraph\\common", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(query_sz(k, "vgvol"), "C");
  DWORD type = 0, got = 0, cb = 4;
  ASSERT_EQ(RegQueryValueExA(k, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&got), &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 0x12345678u);
  BYTE out[8] = {};
  cb = 0;
  // size query, then too small, then exact
  ASSERT_EQ(RegQueryValueExA(k, "blob", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 5u);
  EXPECT_EQ(type, REG_BINARY);
  cb = 4;
  EXPECT_EQ(RegQueryValueExA(k, "blob", nullptr, &type, out, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 5u);
  cb = 8;
  ASSERT_EQ(RegQueryValueExA(k, "blob", nullptr, &type, out, &cb), ERROR_SUCCESS);
  EXPECT_EQ(0, memcmp(out, bin, 5));

  LSTATUS rc;
  query_sz(k, "missing", &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  // A read-only handle may not write or delete.
  EXPECT_EQ(RegSetValueExA(k, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(k, "VGVOL"), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);

  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\ZorlanSystems\\Nothing", 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  // Reopening for creation gives the existing key.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\zorlansystems", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);
}

TEST_F(Registry, OverwriteKeepsOneValueAndDeleteRemovesIt) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  set_sz(k, "Name", "one");
  set_sz(k, "NAME", "two");
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(query_sz(k, "name"), "two");
  EXPECT_EQ(RegDeleteValueA(k, "nAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(k, "name"), ERROR_FILE_NOT_FOUND);
  // The default value (null or empty name).
  set_sz(k, nullptr, "default");
  EXPECT_EQ(query_sz(k, ""), "default");
  RegCloseKey(k);
  // HKCU and HKLM are separate trees.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ClassesRootIsMachineSoftwareClasses) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{1234}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  set_sz(k, nullptr, "/opt/x/libPkLIO.so");
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{1234}\\InprocServer32", 0, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_EQ(query_sz(k, nullptr), "/opt/x/libPkLIO.so");
  RegCloseKey(k);
}

TEST_F(Registry, EnumerationOrderAndEnd) {
  HKEY k, sub;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "E", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  for (const char* n : {"beta", "Alpha", "GAMMA"}) {
    ASSERT_EQ(RegCreateKeyExA(k, n, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  set_sz(k, "z", "1");
  set_sz(k, "a", "22");
  std::vector<std::string> keys;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof name;
    LSTATUS r = RegEnumKeyExA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(cch, strlen(name));
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "GAMMA"}));
  DWORD cch = 3;  // "Alpha" does not fit
  EXPECT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  std::vector<std::string> vals;
  for (DWORD i = 0;; ++i) {
    DWORD cchn = sizeof name, type = 0, cb = 8;
    BYTE data[8];
    LSTATUS r = RegEnumValueA(k, i, name, &cchn, nullptr, &type, data, &cb);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    vals.push_back(std::string(name) + "=" + reinterpret_cast<char*>(data));
  }
  EXPECT_EQ(vals, (std::vector<std::string>{"z=1", "a=22"}));  // order of first writing
  RegCloseKey(k);
}

TEST_F(Registry, DeleteKeyRules) {
  HKEY k, held;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "D\\Sub\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  set_sz(k, "v", "x");
  RegCloseKey(k);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "d\\sub"), ERROR_ACCESS_DENIED);  // has a subkey
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "D\\Sub\\Leaf", 0, KEY_ALL_ACCESS, &held), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "D\\SUB\\LEAF"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "D\\SUB\\LEAF"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(query_sz(held, "v"), "<1018>");  // ERROR_KEY_DELETED through a stale handle
  RegCloseKey(held);
  // Re-creating the key does not bring its values back.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "D\\Sub\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  LSTATUS rc;
  query_sz(k, "v", &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "D"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "D", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a root stays
}

TEST_F(Registry, ShiftJisNamesCompareOnlyAsciiWithoutCase) {
  // 0x83 0x41 and 0x83 0x61 are two different katakana; folding their second
  // byte as a letter would make them one name.
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "J", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  set_sz(k, "\x83\x41x", "first");
  set_sz(k, "\x83\x61X", "second");
  EXPECT_EQ(query_sz(k, "\x83\x41X"), "first");
  EXPECT_EQ(query_sz(k, "\x83\x61x"), "second");
  RegCloseKey(k);
}

TEST_F(Registry, ValueWrittenByOneProcessIsReadByAnother) {
  int rc = vgtest::run_child([] {
    HKEY k;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\ZorlanSystems\\VORTAGRAPH", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr) != ERROR_SUCCESS)
      return 1;
    const char v[] = "D:\\SERVER";
    if (RegSetValueExA(k, "VGSVPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), sizeof v) != ERROR_SUCCESS)
      return 2;
    return RegCloseKey(k) == ERROR_SUCCESS ? 0 : 3;
  });
  ASSERT_EQ(rc, 0);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\ZORLANSYSTEMS\\vortagraph", 0, KEY_READ, &k), ERROR_SUCCESS);
  EXPECT_EQ(query_sz(k, "vgsvpath"), "D:\\SERVER");
  RegCloseKey(k);
}

// Reads of a process are answered from what it read before only while the
// store is unchanged: what another process wrote, added or deleted since is
// seen by the next call, also through key handles opened before.
TEST_F(Registry, ReadsSeeWhatAnotherProcessChangedSinceTheLastRead) {
  HKEY k, gone;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Z", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExA(k, "Gone", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &gone, nullptr), ERROR_SUCCESS);
  const char one[] = "one";
  ASSERT_EQ(RegSetValueExA(k, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(one), sizeof one), ERROR_SUCCESS);
  ASSERT_EQ(query_sz(k, "v"), "one");
  DWORD subkeys = 0, values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(subkeys, 1u);
  ASSERT_EQ(query_sz(gone, "none"), "<2>");
  for (int round = 0; round < 3; ++round) {  // several changes close together
    const std::string want = "two" + std::to_string(round);
    ASSERT_EQ(vgtest::run_child([&] {
                HKEY c;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\z", 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) return 1;
                if (RegSetValueExA(c, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(want.c_str()),
                                   DWORD(want.size() + 1)) != ERROR_SUCCESS)
                  return 2;
                HKEY n;
                const std::string sub = "New" + std::to_string(round);
                if (RegCreateKeyExA(c, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &n, nullptr) != ERROR_SUCCESS)
                  return 3;
                RegCloseKey(n);
                if (round == 0 && RegDeleteKeyA(c, "gone") != ERROR_SUCCESS) return 4;
                return RegCloseKey(c) == ERROR_SUCCESS ? 0 : 5;
              }),
              0);
    EXPECT_EQ(query_sz(k, "V"), want);
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, DWORD(round + 1));
    char name[32];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(k, DWORD(round), name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "New" + std::to_string(round));
    EXPECT_EQ(query_sz(gone, "none"), "<" + std::to_string(ERROR_KEY_DELETED) + ">");
  }
  RegCloseKey(gone);
  RegCloseKey(k);
}

// Setting a value to the type and data it holds is no write: it begins no
// write transaction, so it does not wait while another process holds one.
// Any other value is written, in one transaction.
TEST_F(Registry, SettingAValueToWhatItHoldsDoesNotWaitForAWriter) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\S", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const char a[] = "Apartment", b[] = "Both";
  auto set = [&](DWORD type, const char* data, DWORD n) {
    return RegSetValueExA(k, "ThreadingModel", 0, type, reinterpret_cast<const BYTE*>(data), n);
  };
  ASSERT_EQ(set(REG_SZ, a, sizeof a), ERROR_SUCCESS);
  const std::string path = std::string(getenv("VG_HOME")) + "/registry.db";
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {  // holds a write transaction until it is let go
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(1);
    char c;
    (void)!write(ready[1], "x", 1);
    (void)!read(go[0], &c, 1);
    _exit(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_close(db) == SQLITE_OK ? 0 : 2);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  {  // the writer holds the store: a write transaction of its own is refused at once
    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(probe, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_BUSY);
    sqlite3_close(probe);
  }
  const uint64_t before = vgw::registry_write_transactions();
  // Should the call begin a write transaction all the same, it would wait for
  // the writer: the writer is then let go, so that the test fails instead of
  // waiting for ever.
  std::atomic<bool> returned{false};
  std::thread release([&] {
    while (!returned && vgw::registry_write_transactions() == before)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)!write(go[1], "x", 1);
  });
  EXPECT_EQ(set(REG_SZ, a, sizeof a), ERROR_SUCCESS);
  returned = true;
  release.join();
  EXPECT_EQ(vgw::registry_write_transactions(), before) << "a value set to what it holds began a write";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(set(REG_SZ, b, sizeof b), ERROR_SUCCESS);
  EXPECT_EQ(vgw::registry_write_transactions(), before + 1);
  EXPECT_EQ(query_sz(k, "threadingmodel"), "Both");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  RegCloseKey(k);
}

// A child forked after this process used the store writes through a
// connection of its own and leaves this process's alone, kept: nothing of it
// is lost (under the leak checker, the child finds no leak).
TEST_F(Registry, AForkedChildKeepsTheParentsConnection) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\F", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  set_sz(k, "who", "parent");
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    set_sz(k, "who", "child");
    int rc = query_sz(k, "who") == "child" ? 0 : 1;
#ifdef REGISTRY_TEST_LEAK_CHECK
    if (rc == 0 && __lsan_do_recoverable_leak_check() != 0) rc = 2;
#endif
    _exit(rc);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "exit " << (WIFEXITED(st) ? WEXITSTATUS(st) : -1)
                                                     << " (2: the leak checker's report is above)";
  EXPECT_EQ(query_sz(k, "who"), "child");
  RegCloseKey(k);
}

TEST_F(Registry, ConcurrentWritersNeitherFailNorDuplicateKeys) {
  // The children start on a store that does not exist yet, so they also race
  // to create it. (The parent stays away from the store until they are done:
  // a connection must not cross a fork.)
  HKEY k;
  constexpr int kProcs = 4, kValues = 40;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int bad = 0;
      for (int i = 0; i < kValues; ++i) {
        HKEY c;
        std::string path = "p\\Shared\\K" + std::to_string(i % 5);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &c, nullptr))
          ++bad;
        DWORD v = DWORD(p * 1000 + i);
        std::string name = "v" + std::to_string(p) + "_" + std::to_string(i);
        if (RegSetValueExA(c, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4)) ++bad;
        RegCloseKey(c);
      }
      _exit(bad ? 1 : 0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "P\\SHARED", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD subkeys = 0;
  RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(subkeys, 5u);
  DWORD total = 0;
  for (int i = 0; i < 5; ++i) {
    HKEY c;
    ASSERT_EQ(RegOpenKeyExA(k, ("k" + std::to_string(i)).c_str(), 0, KEY_READ, &c), ERROR_SUCCESS);
    DWORD n = 0;
    RegQueryInfoKeyA(c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr);
    total += n;
    RegCloseKey(c);
  }
  EXPECT_EQ(total, DWORD(kProcs * kValues));
  RegCloseKey(k);
}

// A process that wrote and read the store leaves only the store file: no
// journal, write-ahead log or shared-memory file.
TEST_F(Registry, FinishedProcessLeavesOnlyTheStoreFile) {
  const std::string home = getenv("VG_HOME");
  ASSERT_EQ(vgtest::run_child([] {
              HKEY k;
              if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                  nullptr) != ERROR_SUCCESS)
                return 1;
              const char v[] = "x";
              if (RegSetValueExA(k, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 2) != ERROR_SUCCESS) return 2;
              RegCloseKey(k);
              return query_sz(HKEY_LOCAL_MACHINE, "none") == "<2>" ? 0 : 3;
            }),
            0);
  EXPECT_EQ(names_in(home), std::vector<std::string>{"registry.db"});
}

// A store file that is no store: reads and writes fail with "bad database"
// and the file is left as it is; reads still fail on a later call.
TEST_F(Registry, DamagedStoreFailsEveryCall) {
  const std::string path = std::string(getenv("VG_HOME")) + "/registry.db";
  const std::string junk(8192, 'x');
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(junk.data(), 1, junk.size(), f);
  fclose(f);
  EXPECT_EQ(vgtest::run_child([] {
              HKEY k;
              if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k) != ERROR_BADDB) return 1;
              LSTATUS rc = 0;
              query_sz(HKEY_LOCAL_MACHINE, "v", &rc);
              if (rc != ERROR_BADDB) return 2;
              if (RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2) !=
                  ERROR_BADDB)
                return 3;
              return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k) == ERROR_BADDB ? 0 : 4;
            }),
            0);
  f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string back(junk.size() + 1, '\0');
  back.resize(fread(back.data(), 1, back.size(), f));
  fclose(f);
  EXPECT_EQ(back, junk);
}

// A store that is already set up on read-only media is read (also one an
// older version left in WAL mode); writes fail with "access denied" and
// nothing is created beside the store.
TEST_F(Registry, ReadOnlyStoreIsReadAndRefusesWrites) {
  const std::string home = getenv("VG_HOME");
  for (const bool wal : {false, true}) {
    SCOPED_TRACE(wal ? "WAL store" : "store");
    ASSERT_EQ(vgtest::run_child([] {
                HKEY k;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                    nullptr) != ERROR_SUCCESS)
                  return 1;
                const char v[] = "kept";
                return RegSetValueExA(k, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 5) == ERROR_SUCCESS ? 0 : 2;
              }),
              0);
    if (wal) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((home + "/registry.db").c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    ASSERT_EQ(chmod((home + "/registry.db").c_str(), 0444), 0);
    ASSERT_EQ(chmod(home.c_str(), 0555), 0);
    EXPECT_EQ(vgtest::run_child([] {
                if (!vgsupport::obey_file_modes().empty()) return 10;
                HKEY k;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\a", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
                if (query_sz(k, "v") != "kept") return 2;
                // Setting a value to what it holds is refused too: the
                // store cannot be written.
                RegCloseKey(k);
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\a", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 6;
                const char same[] = "kept";
                if (RegSetValueExA(k, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(same), 5) != ERROR_ACCESS_DENIED)
                  return 7;
                RegCloseKey(k);
                const char v[] = "new";
                if (RegSetValueExA(HKEY_LOCAL_MACHINE, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 4) !=
                    ERROR_ACCESS_DENIED)
                  return 3;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
                    ERROR_ACCESS_DENIED)
                  return 4;
                // Reads still work after the refused write.
                return query_sz(HKEY_LOCAL_MACHINE, "none") == "<2>" ? 0 : 5;
              }),
              0);
    EXPECT_EQ(names_in(home), std::vector<std::string>{"registry.db"});
    ASSERT_EQ(chmod(home.c_str(), 0755), 0);
    ASSERT_EQ(chmod((home + "/registry.db").c_str(), 0644), 0);
  }
}

}  // namespace
