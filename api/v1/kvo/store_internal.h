// Internal structures of the store, shared by its source files.
#ifndef TOVI_KVO_STORE_INTERNAL_H_
#define TOVI_KVO_STORE_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "api/v1/kvo/file.h"
#include "common/errs.h"

namespace kvo {

constexpr int kHeaderSize = 16;

// Where one live value lies, and the last day it is valid (0: never
// expires), so that compaction can carry the expiry over.
struct keydirEntry {
  int64_t vpos;
  int32_t vsz;
  int32_t expiry;
};

struct keydir {
  std::unordered_map<std::string, keydirEntry> keys;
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
