// Walking the records of a data file for loading: every record's checksum
// is checked, and damage is stepped over as one stretch up to the next
// record that checks, so that a damaged length loses that record and not
// every record behind it.
#ifndef TOVI_STORE_SCANNER_H_
#define TOVI_STORE_SCANNER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "store/store.h"

namespace store {

// The sizes and expiry day of a record's header.
struct RecordHeader {
  int32_t expiry = 0;
  int32_t ksz = 0;
  int32_t vsz = 0;
};

// What one step of a scan met.
enum class Step {
  kRecord,    // a complete record whose checksum matches
  kDamaged,   // a damaged stretch, in ScannedRecord::damage
  // A record that runs past the end of the file with no record that checks
  // behind it, as an append still in progress or one cut short by a crash
  // leaves it. The scan stays at its start.
  kCutShort,
  kEnd,    // the end of the file
  kError,  // a read failed
};

struct ScannedRecord {
  RecordHeader h;
  std::string_view key;  // kRecord: valid until the next step
  int64_t vpos = 0;      // kRecord: the offset of its value
  DamagedRecord damage;  // kDamaged
};

// Reads the file in large blocks, from `from` up to a known size; every size
// is checked against what is left of the file before it is used, so damage
// never causes a large allocation.
class RecordScanner {
 public:
  RecordScanner(fs::DataFile* file, int64_t from, int64_t size);

  // Where the next step starts.
  int64_t pos() const { return pos_; }
  // The file has grown to size: a record that was cut short may be
  // complete now.
  void Grow(int64_t size) { size_ = size; }

  Step Next(ScannedRecord* r, errs::Error* err);

 private:
  Step Damaged(ScannedRecord* r, std::string reason, int64_t next, errs::Error* err);
  errs::Error Fetch(int64_t at, size_t n, const char** p);
  errs::Error StreamChecksum(int64_t from, int64_t to, uint32_t* crc);
  errs::Error FindRecord(int64_t from, int64_t* found);
  errs::Error ReadKey(int64_t at, int32_t ksz, std::string* key);

  fs::DataFile* file_;
  int64_t size_;
  int64_t pos_;
  std::string buf_;  // the block being walked
  int64_t buf_start_ = 0;
  size_t buf_len_ = 0;
  std::string chunk_;   // records larger than a block, read in pieces
  std::string window_;  // the search for the next record that checks
  std::string key_;     // a key larger than a block
};

}  // namespace store

#endif  // TOVI_STORE_SCANNER_H_
