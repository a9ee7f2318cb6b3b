#include "ids/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace ids {

namespace {

constexpr size_t kIDBytes = 16;

// Fills buf whole, resuming after short reads and interrupted calls.
void Fill(RandomSource source, uint8_t* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = source(buf + got, len - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "random source");
    }
    if (n == 0) {
      // A source that stops delivering would otherwise spin here forever.
      throw std::runtime_error("random source: delivered no bytes");
    }
    got += static_cast<size_t>(n);
  }
}

}  // namespace

std::string UUIDFrom(RandomSource source) {
  uint8_t b[kIDBytes];
  Fill(source, b, sizeof b);
  b[8] = 0x80;
  b[4] = 0x40;
  static const char kHex[] = "0123456789abcdef";
  std::string id(2 * kIDBytes, '0');
  for (size_t i = 0; i < kIDBytes; i++) {
    id[2 * i] = kHex[b[i] >> 4];
    id[2 * i + 1] = kHex[b[i] & 0x0f];
  }
  return id;
}

std::string UUID() { return UUIDFrom(&getrandom); }

}  // namespace ids
