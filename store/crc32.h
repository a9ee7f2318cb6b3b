// The checksum of every record: CRC-32 with the IEEE 802.3 polynomial, the
// checksum of zlib and PNG.
#ifndef TOVI_STORE_CRC32_H_
#define TOVI_STORE_CRC32_H_

#include <cstdint>
#include <string_view>

namespace store {

// The CRC-32 of bytes, continuing from the CRC of the bytes before them (0
// for none), as zlib's crc32(crc, bytes, size). It takes eight bytes a step,
// so that the short records of a large file check quickly: loading checks
// every record.
uint32_t Crc32(uint32_t crc, std::string_view bytes);

}  // namespace store

#endif  // TOVI_STORE_CRC32_H_
