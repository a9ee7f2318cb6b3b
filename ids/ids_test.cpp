/*
 * Tests identifier generation: the real source for shape, fixed bytes and 1000 distinct results,
 * and fake sources for resumed reads, overwritten bytes and failures.
 */
#include "ids/ids.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ids {
namespace {

bool IsLowerHex(const std::string& s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(UUIDTest, ShapeAndFixedBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; i++) {
    std::string id = UUID();
    ASSERT_EQ(id.size(), 32u) << id;
    ASSERT_TRUE(IsLowerHex(id)) << id;
    // Byte 4 is hex digits 8 and 9, and byte 8 is digits 16 and 17.
    ASSERT_EQ(id.substr(8, 2), "40") << id;
    ASSERT_EQ(id.substr(16, 2), "80") << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// Counts 0, 1, 2, ... three bytes per call, interrupted before every piece.
uint8_t next_byte;
bool interrupt_next;
// The flag flips on each call, so every odd call fails with EINTR and every even one delivers up
// to three counting bytes.
ssize_t Trickle(void* buf, size_t len, unsigned int) {
  interrupt_next = !interrupt_next;
  if (interrupt_next) {
    errno = EINTR;
    return -1;
  }
  size_t n = len < 3 ? len : 3;
  for (size_t i = 0; i < n; i++) static_cast<uint8_t*>(buf)[i] = next_byte++;
  return static_cast<ssize_t>(n);
}

ssize_t AllOnes(void* buf, size_t len, unsigned int) {
  std::memset(buf, 0xff, len);
  return static_cast<ssize_t>(len);
}

ssize_t Broken(void*, size_t, unsigned int) {
  errno = EIO;
  return -1;
}

ssize_t Dry(void*, size_t, unsigned int) { return 0; }

TEST(UUIDTest, ShortAndInterruptedReadsAreResumed) {
  // Both globals are reset because Trickle keeps its state between calls.
  next_byte = 0;
  interrupt_next = false;
  // Bytes 0 to 15 arrive, then byte 4 (04) becomes 40 and byte 8 (08) becomes 80.
  EXPECT_EQ(UUIDFrom(&Trickle), "000102034005060780090a0b0c0d0e0f");
}

TEST(UUIDTest, BytesFourAndEightAreSetWhole) {
  EXPECT_EQ(UUIDFrom(&AllOnes), "ffffffff40ffffff80ffffffffffffff");
}

TEST(UUIDTest, FailingSourceThrowsItsError) {
  try {
    UUIDFrom(&Broken);
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EIO);
  }
  // A source that returns 0 bytes throws rather than looping.
  EXPECT_THROW(UUIDFrom(&Dry), std::runtime_error);
}

}  // namespace
}  // namespace ids
