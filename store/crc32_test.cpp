#include "store/crc32.h"

#include <zlib.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace store {
namespace {

TEST(Crc32Test, KnownValues) {
  EXPECT_EQ(Crc32(0, ""), 0u);
  EXPECT_EQ(Crc32(0, "123456789"), 0xcbf43926u);  // the check value of CRC-32/IEEE
  // The record of key a holding the JSON value 1, from its expiry day on.
  EXPECT_EQ(Crc32(0, std::string("\0\0\0\0\0\0\0\1\0\0\0\1a1", 14)), 0x5b364298u);
}

// Every length around the eight-byte steps, at every alignment, in one piece
// and continued from a split, against zlib's.
TEST(Crc32Test, AgreesWithZlib) {
  std::mt19937 rng(7);
  std::string bytes(300, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  for (size_t start = 0; start < 8; start++) {
    for (size_t len = 0; start + len <= bytes.size(); len++) {
      const std::string_view part(bytes.data() + start, len);
      const uint32_t want = static_cast<uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
      ASSERT_EQ(Crc32(0, part), want) << start << "+" << len;
      const size_t split = len / 3;
      ASSERT_EQ(Crc32(Crc32(0, part.substr(0, split)), part.substr(split)), want) << start << "+" << len;
    }
  }
}

}  // namespace
}  // namespace store
