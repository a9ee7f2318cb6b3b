// Internal structures of the store, shared by its source files.
#ifndef TOVI_STORE_STORE_INTERNAL_H_
#define TOVI_STORE_STORE_INTERNAL_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "store/filelock.h"
#include "store/keyindex.h"
#include "store/store.h"

namespace store {

constexpr int kHeaderSize = 16;

inline uint32_t BigEndian32(const char* p) {
  auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

struct keydir {
  KeyIndex keys;  // live keys only
};

// The open data file.
struct gFile {
  std::unique_ptr<fs::DataFile> file;
  fs::FileId id;  // to notice a compaction that put another file at the path
  // Every byte before `checked` belongs to a complete record, and the
  // directory holds every record before `loaded` (and this store's own
  // appends); loaded <= checked. Value offsets never come from them: each
  // append learns where its bytes really landed.
  int64_t loaded = 0;
  int64_t checked = 0;
  std::string scratch;  // the record being appended, reused
};

// A write operation's hold on the store: the data file's lock, then mu.
struct Store::Writing {
  HeldLock file;
  std::unique_lock<std::mutex> mu;
};

// Where a scan of the data file ended.
struct Store::ScanEnd {
  int records = 0;    // records read
  int64_t torn = -1;  // offset of a last record cut short, or -1
};

// Appends the bytes of one record (checksum, expiry, sizes, key, value).
void AppendRecord(std::string* out, std::string_view key, std::string_view value, int32_t expiry);

// "kvo: damaged record of key "<key>" at offset <offset>: <reason>", of kind
// kCorruption.
errs::Error DamagedKey(std::string_view key, int64_t offset, std::string_view reason);

// Reads the whole record of key's live value with a single positional read
// and checks its checksum: a mismatch is an error naming key and offset.
// The entry must not be marked damaged.
errs::Error ReadRecord(fs::DataFile* file, std::string_view key, const keydirEntry& e, std::string* out);
// The value of that record alone.
errs::Error ReadValue(fs::DataFile* file, std::string_view key, const keydirEntry& e, std::string* out);

// Writes the checked record of every live key of dir, byte for byte, from
// `from` to the empty file `to`; keys marked damaged are left out.
errs::Error CopyLiveRecords(const keydir& dir, fs::DataFile* from, fs::DataFile* to);

}  // namespace store

#endif  // TOVI_STORE_STORE_INTERNAL_H_
