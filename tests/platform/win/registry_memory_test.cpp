// The settings store's look-ups when memory runs out: a key or value the
// store holds is found, or the call fails with ERROR_NOT_ENOUGH_MEMORY and
// memory noted as the machine's fault; never "not there", never an
// exception out of the C entry, and nothing of the failure kept for the
// next call. Each fault point runs in a child of its own, which opens the
// store afresh as a process does (the program carries the allocation fault
// hook, alloc_faults.h: a C++ allocation throws, a C one, SQLite's among
// them, answers null).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alloc_faults.h"
#include "machinefault.h"
#include "registry.h"
#include "testenv.h"

namespace {

const char kKey[] = "Software\\Lumetra\\Importers\\VORTAGRAPH";

// The look-up of a registered importer's class, as the host makes it.
LSTATUS look_up() {
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  char text[64] = "";
  DWORD type = 0, size = sizeof text;
  rc = RegQueryValueExA(key, "CLSID", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD subkeys = 0;
  return RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr);
}

// Makes the store with the importer's key (in a child: this process never
// opens the store, whose connection a child would inherit).
void make_store() {
  vgtest::fresh_home();
  ASSERT_EQ(vgtest::run_child([] {
              HKEY key = nullptr;
              if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                  ERROR_SUCCESS)
                return 1;
              const char clsid[] = "{00000000-0000-0000-0000-000000000001}";
              const LSTATUS rc = RegSetValueExA(key, "CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid),
                                                sizeof clsid);
              RegCloseKey(key);
              return rc == ERROR_SUCCESS ? 0 : 1;
            }),
            0);
}

// The allocations of a first look-up in a process (the store's open among
// them).
int64_t first_look_up_allocations() {
  const std::string count_file = vgtest::make_temp_dir("count") + "/n";
  EXPECT_EQ(vgtest::run_child([&] {
              vgtest::fault_c_allocations(true);
              const int64_t before = vgtest::allocation_count();
              const LSTATUS rc = look_up();
              const int64_t n = vgtest::allocation_count() - before;
              vgtest::fault_c_allocations(false);
              vgtest::write_file(count_file, std::to_string(n));
              return rc == ERROR_SUCCESS ? 0 : 1;
            }),
            0);
  return std::stoll("0" + vgtest::read_file(count_file));
}

TEST(RegistryMemory, ALookUpThatRunsOutOfMemorySaysSoAndTheNextFindsTheKey) {
  make_store();
  const int64_t count = first_look_up_allocations();
  ASSERT_GT(count, 0);
  for (const int64_t nth : vgtest::spread_points(1, count, 16)) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(count));
    // 0: found, or memory said and noted, and then found; 1: said as another
    // cause; 2: memory not noted; 3: the next look-up failed.
    const int rc = vgtest::run_child([nth] {
      vgw_clear_machine_fault();
      vgtest::fault_c_allocations(true);
      vgtest::fail_allocation(nth);
      const LSTATUS first = look_up();
      vgtest::clear_allocation_fault();
      vgtest::fault_c_allocations(false);
      if (first != ERROR_SUCCESS && first != ERROR_NOT_ENOUGH_MEMORY) return 1;
      if (first == ERROR_NOT_ENOUGH_MEMORY && vgw_machine_fault(nullptr, 0) != VGW_MACHINE_MEMORY) return 2;
      return look_up() == ERROR_SUCCESS ? 0 : 3;
    });
    EXPECT_EQ(rc, 0) << "1: said as another cause; 2: memory not noted; 3: the next look-up failed";
  }
}

// Memory that runs out for a while, as under an address-space limit (every
// allocation from a point of the first look-up on fails, the store's open
// and its queries, their rollbacks among them): the look-ups meanwhile find
// the key or say memory, and once memory is to be had again the next
// look-up finds the key: nothing of the shortage is kept by the process.
TEST(RegistryMemory, LookUpsAfterMemoryRanOutForAWhileFindTheKey) {
  make_store();
  const int64_t count = first_look_up_allocations();
  ASSERT_GT(count, 0);
  for (const int64_t nth : vgtest::spread_points(1, count, 16)) {
    SCOPED_TRACE("allocations from " + std::to_string(nth) + " of " + std::to_string(count));
    // 0: found after the shortage; 1: said as another cause during it; 2:
    // memory not noted; 3: the look-up after it failed.
    const int rc = vgtest::run_child([nth] {
      vgw_clear_machine_fault();
      vgtest::fault_c_allocations(true);
      vgtest::fail_allocations_from(nth);
      LSTATUS during[2];
      for (LSTATUS& rc : during) rc = look_up();
      vgtest::clear_allocation_fault();
      vgtest::fault_c_allocations(false);
      for (const LSTATUS rc : during) {
        if (rc != ERROR_SUCCESS && rc != ERROR_NOT_ENOUGH_MEMORY) return 1;
        if (rc == ERROR_NOT_ENOUGH_MEMORY && vgw_machine_fault(nullptr, 0) != VGW_MACHINE_MEMORY) return 2;
      }
      return look_up() == ERROR_SUCCESS ? 0 : 3;
    });
    EXPECT_EQ(rc, 0) << "1: said as another cause; 2: memory not noted; 3: the look-up after it failed";
  }
}

}  // namespace
