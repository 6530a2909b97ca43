// The JPEG and hashing libraries are loaded on first use, not with the
// kernel or the platform library: a process that starts the kernel for
// vector drawings maps neither, the first JPEG read loads the JPEG library,
// and a JPEG library that cannot be loaded fails the read as a file that
// cannot be read does, with the reason. The deliverables do not name either
// library as needed. (This program links neither library itself.)
#include <elf.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "env.h"
#include "jpegcalls.h"
#include "raster.h"
#include "startup_road.h"
#include "test_paths.h"
#include "win/machinefault.h"

namespace {

bool mapped(const std::string& soname) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream s;
  s << maps.rdbuf();
  return s.str().find("/" + soname) != std::string::npos;
}

// A grey JPEG of 8 x 4 pixels, every pixel 200.
std::string tiny_jpeg() {
  static const char bytes[] =
      "\xFF\xD8\xFF\xDB\x00\x43\x00\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
      "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
      "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\xFF"
      "\xC0\x00\x0B\x08\x00\x04\x00\x08\x01\x01\x11\x00\xFF\xC4\x00\x1F\x00\x00\x01\x05\x01\x01\x01\x01"
      "\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\xFF\xC4\x00"
      "\xB5\x10\x00\x02\x01\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7D\x01\x02\x03\x00\x04\x11"
      "\x05\x12\x21\x31\x41\x06\x13\x51\x61\x07\x22\x71\x14\x32\x81\x91\xA1\x08\x23\x42\xB1\xC1\x15\x52"
      "\xD1\xF0\x24\x33\x62\x72\x82\x09\x0A\x16\x17\x18\x19\x1A\x25\x26\x27\x28\x29\x2A\x34\x35\x36\x37"
      "\x38\x39\x3A\x43\x44\x45\x46\x47\x48\x49\x4A\x53\x54\x55\x56\x57\x58\x59\x5A\x63\x64\x65\x66\x67"
      "\x68\x69\x6A\x73\x74\x75\x76\x77\x78\x79\x7A\x83\x84\x85\x86\x87\x88\x89\x8A\x92\x93\x94\x95\x96"
      "\x97\x98\x99\x9A\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xC2\xC3"
      "\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8"
      "\xE9\xEA\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\xFE\x90"
      "\x2B\xFF\xD9";
  return std::string(bytes, sizeof bytes - 1);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The libraries an ELF shared object names as needed (DT_NEEDED).
std::vector<std::string> needed(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string f(size_t(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(f.data(), std::streamsize(f.size()));
  std::vector<std::string> out;
  Elf64_Ehdr eh;
  if (f.size() < sizeof eh) return out;
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr) > f.size()) return out;
  std::memcpy(ph.data(), f.data() + eh.e_phoff, ph.size() * sizeof(Elf64_Phdr));
  auto offset_of = [&](uint64_t vaddr) -> uint64_t {
    for (const Elf64_Phdr& p : ph)
      if (p.p_type == PT_LOAD && vaddr >= p.p_vaddr && vaddr < p.p_vaddr + p.p_filesz)
        return vaddr - p.p_vaddr + p.p_offset;
    return f.size();
  };
  for (const Elf64_Phdr& p : ph) {
    if (p.p_type != PT_DYNAMIC || p.p_offset + p.p_filesz > f.size()) continue;
    std::vector<Elf64_Dyn> dyn(p.p_filesz / sizeof(Elf64_Dyn));
    std::memcpy(dyn.data(), f.data() + p.p_offset, dyn.size() * sizeof(Elf64_Dyn));
    uint64_t strtab = f.size();
    for (const Elf64_Dyn& d : dyn)
      if (d.d_tag == DT_STRTAB) strtab = offset_of(d.d_un.d_ptr);
    for (const Elf64_Dyn& d : dyn)
      if (d.d_tag == DT_NEEDED && strtab + d.d_un.d_val < f.size()) out.emplace_back(f.c_str() + strtab + d.d_un.d_val);
  }
  return out;
}

class LazyLibraries : public StartupEnv {
 protected:
  void start_up_and_read_a_jpeg();
};

// Start-up and the first JPEG read, in a process where no earlier test has
// loaded either library.
void LazyLibraries::start_up_and_read_a_jpeg() {
  std::string why;
  ASSERT_TRUE(startup_road::register_pklio(&why)) << why;
  ASSERT_EQ(startup_road::open_steps(true), 0);
  EXPECT_FALSE(mapped(VG_JPEG_SONAME));
  EXPECT_FALSE(mapped(VG_CRYPT_SONAME));

  spit(c("tiny.jpg"), tiny_jpeg());
  RASTER_METHOD_PACKET packet{};
  ASSERT_EQ(ras_calculate_type("C:\\tiny.jpg", &packet), 0);
  ASSERT_EQ(packet.open_file, &open_jpeg_file);
  EXPECT_FALSE(mapped(VG_JPEG_SONAME)) << "the format test needs no library";
  RASTER_HEADER h{};
  ASSERT_EQ(packet.open_file("C:\\tiny.jpg", 1, &h), 0);
  EXPECT_TRUE(mapped(VG_JPEG_SONAME));
  EXPECT_STREQ(vgk_jpeg_error(), "");
  EXPECT_STREQ(h.photometrics, "Gray-Scale");
  EXPECT_EQ(h.width, 8);
  EXPECT_EQ(h.height, 4);
  uint8_t row[8] = {};
  ASSERT_EQ(packet.read_scanline(&h, row, 3), 0);
  EXPECT_NEAR(row[7], 200, 2);
  EXPECT_EQ(packet.close_file(&h), 0);
  startup_road::close_steps();
  EXPECT_FALSE(mapped(VG_CRYPT_SONAME));
}

// Run in a child process started afresh: in this one an earlier test may
// have loaded either library.
TEST_F(LazyLibraries, StartUpMapsNeitherAndTheFirstJpegReadLoadsTheJpegLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_up_and_read_a_jpeg();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// A JPEG library that cannot be loaded (a file that is no library stands
// first in the loader's search path, in a child process started afresh):
// every open of a good JPEG answers -1, and the reason, which names the
// library, is kept and noted as the machine's fault, not printed. Once the
// file is gone, the next import (a new step of the record of the machine's
// faults) loads the library the system has, and the open succeeds.
TEST(LazyLibrariesMissing, JpegLibraryThatCannotBeLoadedFailsTheOpenWithTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The folder is the test's own, by a name the child started afresh finds
  // again: its loader searches the folder the parent named.
  const char* base = std::getenv("VG_TEST_TMP");
  ASSERT_NE(base, nullptr);
  const std::string dir = std::string(base) + "/nojpeg";
  std::filesystem::create_directories(dir);
  write_file(dir + "/" VG_JPEG_SONAME, "not a library\n");
  write_file(dir + "/tiny.jpg", tiny_jpeg());
  setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
  EXPECT_EXIT(
      {
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
          RASTER_HEADER h{};
          ok = ok && open_jpeg_file((dir + "/tiny.jpg").c_str(), 1, &h) == -1 && h.file_ptr == nullptr;
        }
        ok = ok && std::strstr(vgk_jpeg_error(), "the JPEG library " VG_JPEG_SONAME " cannot be loaded") != nullptr;
        char noted[512] = "";
        ok = ok && vgw_machine_fault(noted, sizeof noted) == VGW_MACHINE_LIBRARY &&
             std::strstr(noted, "the JPEG library " VG_JPEG_SONAME " cannot be loaded") != nullptr;
        std::filesystem::remove(dir + "/" VG_JPEG_SONAME);
        vgw_clear_machine_fault();
        RASTER_HEADER h{};
        ok = ok && open_jpeg_file((dir + "/tiny.jpg").c_str(), 1, &h) == 0 && std::strcmp(vgk_jpeg_error(), "") == 0 &&
             h.width == 8 && h.height == 4 && close_jpeg_file(&h) == 0;
        std::filesystem::remove_all(dir);
        std::exit(ok ? 0 : 1);
      },
      // The library layer prints nothing: the tool says the cause once.
      testing::ExitedWithCode(0), testing::Truly([](const std::string& err) {
        return err.find("cannot be loaded") == std::string::npos;
      }));
  unsetenv("LD_LIBRARY_PATH");
  std::filesystem::remove_all(dir);
}

TEST(LazyLibrariesDeliverables, NeitherLibraryIsNeeded) {
  for (const char* lib : {"libZWKQDIMPORT1.so", "libvgplatform.so"}) {
    SCOPED_TRACE(lib);
    const std::vector<std::string> names = needed(std::string(VG_BIN_DIR) + "/" + lib);
    ASSERT_FALSE(names.empty()) << "no needed libraries read";
    for (const std::string& n : names) {
      EXPECT_NE(n, VG_JPEG_SONAME);
      EXPECT_NE(n, VG_CRYPT_SONAME);
    }
  }
}

}  // namespace
