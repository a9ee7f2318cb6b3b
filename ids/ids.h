// Identifiers that name new records.
#ifndef TOVI_IDS_IDS_H_
#define TOVI_IDS_IDS_H_

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace ids {

// A new identifier: 32 lower-case hexadecimal digits of 16 bytes, 14 of them
// from the operating system's secure random source, byte 4 always 0x40 and
// byte 8 always 0x80. Throws std::system_error carrying the source's error
// when it fails. Safe to call from any thread.
std::string UUID();

// A random source with the contract of getrandom(2): fills up to len bytes
// and returns how many, or -1 with errno set.
using RandomSource = ssize_t (*)(void* buf, size_t len, unsigned int flags);

// UUID() drawing its bytes from source, which may deliver them in pieces or
// be interrupted (EINTR).
std::string UUIDFrom(RandomSource source);

}  // namespace ids

#endif  // TOVI_IDS_IDS_H_
