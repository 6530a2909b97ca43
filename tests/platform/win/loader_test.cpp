// Dynamic loading: ".dll" names found as lib*.so, symbols, unloading,
// module paths and the error results callers translate.
#include "loader.h"
#include "machinefault.h"
#include "paths.h"

#include <elf.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>

#include "testenv.h"
#include "test_paths.h"

namespace {

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { vgtest::fresh_home(); }
};

const std::string kBin = VG_BIN_DIR;

TEST_F(Loader, DllNameIsFoundAsSharedObjectAndSymbolsResolve) {
  for (std::string name : {kBin + "/vgw_testmod.dll", kBin + "/VGW_TESTMOD.dll" /* exact case is needed natively */,
                           kBin + "/libvgw_testmod.so", kBin + "/vgw_testmod"}) {
    SCOPED_TRACE(name);
    HMODULE h = LoadLibraryA(name.c_str());
    if (name.find("VGW_") != std::string::npos) {  // native paths are used as they are
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
      continue;
    }
    ASSERT_NE(h, nullptr);
    auto answer = reinterpret_cast<int32_t (*)()>(GetProcAddress(h, "vgw_testmod_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "no_such_entry"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    char path[512];
    DWORD n = GetModuleFileNameA(h, path, sizeof path);
    EXPECT_EQ(std::string(path, n), kBin + "/libvgw_testmod.so");
    EXPECT_TRUE(FreeLibrary(h));
  }
}

TEST_F(Loader, ModuleFindsItsOwnHandleAndPath) {
  HMODULE h = LoadLibraryA((kBin + "/vgw_testmod.dll").c_str());
  ASSERT_NE(h, nullptr);
  auto self = reinterpret_cast<const void* (*)()>(GetProcAddress(h, "vgw_testmod_self"));
  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCSTR>(self()), &found));
  EXPECT_EQ(found, h);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(FreeLibrary(h));  // the only reference is gone
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Loader, LoadsThroughADriveAndReportsWindowsFormPath) {
  setenv("VG_DRIVE_E", VG_BIN_DIR.c_str(), 1);
  HMODULE h = LoadLibraryA("E:\\vgw_testmod.DLL");
  ASSERT_NE(h, nullptr);
  char path[512];
  ASSERT_GT(GetModuleFileNameA(h, path, sizeof path), 0u);
  EXPECT_STREQ(path, "E:\\libvgw_testmod.so");
  char small[5];
  EXPECT_EQ(GetModuleFileNameA(h, small, sizeof small), 5u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(small, "E:\\l");
  FreeLibrary(h);
}

TEST_F(Loader, Failures) {
  EXPECT_EQ(LoadLibraryA((kBin + "/no_such_module.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA("Q:\\nothing.dll"), nullptr);  // no drive Q
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  std::string junk = vgtest::make_temp_dir("ld") + "/junk.dll";
  vgtest::write_file(junk, "this is not a library");
  EXPECT_EQ(LoadLibraryA(junk.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  int x;
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&x), "f"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A process that may open no more files loads no module: said as such, not
// as a module that is damaged or not there (in a child of its own, which
// holds the descriptors; a load made first sets up what the loader keeps).
TEST_F(Loader, AWantOfDescriptorsIsSaidAsSuch) {
  const std::string module = kBin + "/vgw_testmod.dll";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit few{64, 64};
    HMODULE first = LoadLibraryA(module.c_str());
    if (!first || setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
    FreeLibrary(first);
    while (dup(STDIN_FILENO) >= 0) {
    }
    if (errno != EMFILE) _exit(3);
    if (LoadLibraryA(module.c_str()) != nullptr) _exit(4);
    _exit(GetLastError() == DWORD(ERROR_TOO_MANY_OPEN_FILES) ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A module file cut short or of another kind is refused before the host's
// loader maps it: the load fails with ERROR_BAD_EXE_FORMAT and the process
// goes on (each load runs in a child, so a fault shows as a failure).
TEST_F(Loader, DamagedModuleFilesAreRefused) {
  const std::string module = vgtest::read_file(kBin + "/libvgw_testmod.so");
  ElfW(Ehdr) eh;
  ASSERT_GT(module.size(), sizeof eh);
  std::memcpy(&eh, module.data(), sizeof eh);
  const size_t phdrs_end = eh.e_phoff + size_t{eh.e_phnum} * sizeof(ElfW(Phdr));
  ASSERT_LT(phdrs_end, module.size());
  std::vector<ElfW(Phdr)> loads;
  for (size_t i = 0; i < eh.e_phnum; ++i) {
    ElfW(Phdr) ph;
    std::memcpy(&ph, module.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD) loads.push_back(ph);
  }
  ASSERT_GE(loads.size(), 2u);
  const ElfW(Phdr)& first = loads.front();
  const ElfW(Phdr)& last = loads.back();
  // Inside the first segment, past the program headers.
  const size_t in_first = (phdrs_end > first.p_offset ? phdrs_end : first.p_offset) + 8;
  ASSERT_LT(in_first, first.p_offset + first.p_filesz);
  std::string other_class = module;
  other_class[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64;
  std::string other_machine = module;
  other_machine[offsetof(ElfW(Ehdr), e_machine)] ^= 0x40;
  // A loadable segment that claims 16 TiB of memory (a size word flipped):
  // no machine maps it, so its failure is no want of memory.
  std::string huge = module;
  const size_t last_at = [&] {
    for (size_t i = eh.e_phnum; i-- > 0;) {
      ElfW(Phdr) ph;
      std::memcpy(&ph, module.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
      if (ph.p_type == PT_LOAD) return eh.e_phoff + i * sizeof ph;
    }
    return size_t{0};
  }();
  const uint64_t tebibytes16 = uint64_t{16} << 40;
  std::memcpy(huge.data() + last_at + offsetof(ElfW(Phdr), p_memsz), &tebibytes16, sizeof tebibytes16);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in the ELF header", module.substr(0, 40)},
      {"cut in the program headers", module.substr(0, eh.e_phoff + sizeof(ElfW(Phdr)) + 12)},
      {"cut in the first segment", module.substr(0, in_first)},
      {"cut in the last segment", module.substr(0, last.p_offset + last.p_filesz / 2)},
      {"cut at the last byte", module.substr(0, last.p_offset + last.p_filesz - 1)},
      {"text", "this is not a library\n"},
      {"empty", ""},
      {"another class", other_class},
      {"another machine", other_machine},
      {"a segment of 16 TiB", huge},
  };
  const std::string dir = vgtest::make_temp_dir("ld");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/damaged" + std::to_string(n++) + ".dll";
    vgtest::write_file(path, c.bytes);
    // 0: refused as asked, noted as a module that cannot be loaded; 1:
    // loaded; 2: refused with another error; 3: noted as another cause.
    int rc = vgtest::run_child([&] {
      SetLastError(0);
      vgw_clear_machine_fault();
      HMODULE h = LoadLibraryA(path.c_str());
      if (h) return 1;
      if (GetLastError() != DWORD(ERROR_BAD_EXE_FORMAT)) return 2;
      char words[512] = "";
      if (vgw_machine_fault(words, sizeof words) != VGW_MACHINE_LIBRARY) return 3;
      return std::strstr(words, "damaged") && std::strstr(words, path.c_str()) ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
  }
  // The whole module, copied under another name, still loads.
  const std::string whole = dir + "/whole.dll";
  vgtest::write_file(whole, module);
  HMODULE h = LoadLibraryA(whole.c_str());
  ASSERT_NE(h, nullptr);
  auto answer = reinterpret_cast<int32_t (*)()>(GetProcAddress(h, "vgw_testmod_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_TRUE(FreeLibrary(h));
}

// A module that needs a library that is not installed cannot be loaded:
// said as that (ERROR_BAD_EXE_FORMAT), noted with the loader's words, which
// name the library missing, after the module.
TEST_F(Loader, AModuleNeedingAMissingLibraryIsNotedWithTheLoadersWords) {
  const std::string path = vgtest::make_temp_dir("ld") + "/needs.dll";
  vgtest::write_module_needing_a_missing_library(kBin + "/libvgw_testmod.so", path);
  vgw_clear_machine_fault();
  EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  char words[512] = "";
  EXPECT_EQ(vgw_machine_fault(words, sizeof words), VGW_MACHINE_LIBRARY);
  EXPECT_EQ(std::string(words), path + ": libc.so.9: cannot open shared object file: No such file or directory");
  // A module named by its path that is not there cannot be loaded either.
  vgw_clear_machine_fault();
  EXPECT_EQ(LoadLibraryA((kBin + "/no_such_module.dll").c_str()), nullptr);
  EXPECT_EQ(vgw_machine_fault(words, sizeof words), VGW_MACHINE_LIBRARY);
  EXPECT_NE(std::string(words).find("no such file"), std::string::npos) << words;
  vgw_clear_machine_fault();
}

// The loader's words say its cause: its allocations and mappings ran out of
// memory, its opens out of descriptors, or a module or library is missing
// or damaged. A mapping that failed is memory only for an object whose
// segments the machine could hold.
TEST_F(Loader, TheLoadersWordsSayTheCause) {
  const std::string dir = vgtest::make_temp_dir("ld");
  const std::string sound = kBin + "/libvgw_testmod.so";
  std::string bytes = vgtest::read_file(sound);
  ElfW(Ehdr) eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  for (size_t i = 0; i < eh.e_phnum; ++i) {
    ElfW(Phdr) ph;
    std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_LOAD) continue;
    ph.p_memsz = uint64_t{16} << 40;
    std::memcpy(bytes.data() + eh.e_phoff + i * sizeof ph, &ph, sizeof ph);
    break;
  }
  const std::string huge = dir + "/libhuge.so.1";
  vgtest::write_file(huge, bytes);
  const struct {
    std::string said;
    const char* module;
    int32_t cause;
  } cases[] = {
      {sound + ": failed to map segment from shared object", sound.c_str(), VGW_MACHINE_MEMORY},
      {"libtiff.so.6: cannot allocate memory", "libtiff.so.6", VGW_MACHINE_MEMORY},
      {"cannot create shared object descriptor: Cannot allocate memory", sound.c_str(), VGW_MACHINE_MEMORY},
      {"libfoo.so.1: cannot open shared object file: Too many open files", "libfoo.so.1", VGW_MACHINE_DESCRIPTORS},
      {"libfoo.so.1: cannot open shared object file: No such file or directory", "libfoo.so.1",
       VGW_MACHINE_LIBRARY},
      {sound + ": undefined symbol: vgw_gone", sound.c_str(), VGW_MACHINE_LIBRARY},
      {huge + ": failed to map segment from shared object", huge.c_str(), VGW_MACHINE_LIBRARY},
      {"libhuge.so.1: failed to map segment from shared object", huge.c_str(), VGW_MACHINE_LIBRARY},
  };
  for (const auto& c : cases) EXPECT_EQ(vgw_loader_failure_cause(c.said.c_str(), c.module), c.cause) << c.said;
  EXPECT_EQ(vgw_loader_failure_cause(nullptr, sound.c_str()), VGW_MACHINE_MEMORY) << "words lost";
}

TEST_F(Loader, RunningProgramPath) {
  char path[512];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(path, n), kBin + "/test_platform_win");
}

}  // namespace
