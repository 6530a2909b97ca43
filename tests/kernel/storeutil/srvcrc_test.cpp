/*
 * Checks the checksum, byte-swap and growable-buffer helpers against known values. Checksums are
 * computed both over a whole text and one character at a time, and the two must agree. Buffers
 * must keep their old bytes and zero the new ones when they grow, and give up the block when a
 * size is impossible.
 */
#include "srvcrc.h"
#include "vgsvstat.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(StoreCrc, Crc32OfKnownTexts) {
  EXPECT_EQ(C_func2_CRC_Buff("abc", 3), 0x352441C2u);
  EXPECT_EQ(C_func2_CRC_Buff("123456789", 9), 0xCBF43926u);
  // A length of zero or less gives 0 without an error.
  EXPECT_EQ(C_func2_CRC_Buff("abc", 0), 0u);
  EXPECT_EQ(C_func2_CRC_Buff("abc", -4), 0u);
  uint32_t crc = 0;
  // Each result is passed into the next call, starting from 0, and ends at the value for the whole
  // text.
  for (char c : std::string("abc")) crc = C_func2_CRC_Char(1, uint8_t(c), crc);
  EXPECT_EQ(crc, 0x352441C2u);
  EXPECT_EQ(C_func2_CRC_Char(0, 'a', 0x1234), 0u);
}

TEST(StoreCrc, ByteSwaps) {
  EXPECT_EQ(uint32_t(S_rpr_lswap(0x11223344)), 0x44332211u);
  EXPECT_EQ(uint16_t(S_rpr_sswap(0x1122)), 0x2211u);
  // The top bit is set here, so a swap that shifted with the sign would leave extra ones in the
  // result.
  EXPECT_EQ(uint32_t(S_rpr_lswap(int32_t(0x80000001u))), 0x01000080u);
  uint8_t l[4] = {1, 2, 3, 4}, s[2] = {5, 6};
  swap_long(l);
  swap_short(s);
  EXPECT_EQ(l[0], 4);
  EXPECT_EQ(l[3], 1);
  EXPECT_EQ(s[0], 6);
}

TEST(StoreBuffers, GrowableZeroFilledBuffers) {
  void* p = nullptr;
  ASSERT_EQ(S_utl_addmem_X(&p, 10, 6), 0);  // a null pointer behaves as meminit of 16
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t*>(p)[i], 0);
  std::memset(p, 0xAB, 16);
  // Growing may move the block, so b is taken from p only after the call. Bytes 0 to 15 keep 0xAB,
  // and the 100000 added bytes are zero.
  ASSERT_EQ(S_utl_addmem_X(&p, 16, 100000), 0);
  const uint8_t* b = static_cast<uint8_t*>(p);
  EXPECT_EQ(b[15], 0xAB);
  for (int i = 16; i < 100016; ++i) ASSERT_EQ(b[i], 0) << i;
  S_utl_freemem_X(p);
  void* q = nullptr;
  EXPECT_EQ(S_utl_meminit_X(-1, &q), VGSV_NOMEM);
  EXPECT_EQ(q, nullptr);
  void* r = nullptr;
  ASSERT_EQ(S_utl_meminit_X(8, &r), 0);
  EXPECT_EQ(S_utl_addmem_X(&r, 8, -1), VGSV_NOMEM);  // the block is given up and the pointer cleared
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(S_utl_AllocDone(), 1);
}
