// Internal structures of the store, shared by its source files.
#ifndef TOVI_KVO_STORE_INTERNAL_H_
#define TOVI_KVO_STORE_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api/v1/kvo/file.h"
#include "api/v1/kvo/keyindex.h"
#include "common/errs.h"

namespace kvo {

constexpr int kHeaderSize = 16;

struct keydir {
  KeyIndex keys;  // live keys only
};

// The open data file.
struct gFile {
  std::unique_ptr<File> file;
  // End of the file as this store last saw it. Value offsets never come
  // from it: each append learns where its bytes really landed.
  int64_t cpos = 0;
  std::string scratch;  // the record being appended, reused
};

// Appends the bytes of one record (checksum, expiry, sizes, key, value).
void AppendRecord(std::string* out, std::string_view key, std::string_view value, int32_t expiry);

// Reads one value with a single positional read.
errs::Error ReadValue(File* file, const keydirEntry& e, std::string* out);

// Writes one record per live key of dir, with its value read from `from`
// and its expiry day kept, to the empty file `to`.
errs::Error CopyLiveRecords(const keydir& dir, File* from, File* to);

}  // namespace kvo

#endif  // TOVI_KVO_STORE_INTERNAL_H_
