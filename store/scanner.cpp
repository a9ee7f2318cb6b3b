#include "store/scanner.h"

#include <algorithm>

#include "store/crc32.h"
#include "store/store_internal.h"

namespace store {
namespace {

// Loading reads the file in blocks of this size; a record larger than a
// block has its checksum computed piece by piece.
constexpr int64_t kBlock = 1 << 20;

// A record cut short by an interrupted append is a prefix of one record and
// holds no other. A longer tail with nothing valid behind it is damage: it
// is never cut off.
constexpr int64_t kMaxTornTail = 16 << 20;

// Damage whose extent is still to be found.
constexpr int64_t kNotSearched = -2;

RecordHeader DecodeHeader(const char* p) {
  return RecordHeader{static_cast<int32_t>(BigEndian32(p + 4)), static_cast<int32_t>(BigEndian32(p + 8)),
                      static_cast<int32_t>(BigEndian32(p + 12))};
}

// Reads exactly n bytes at `at`: the scan knows the file's size, so fewer
// mean that the file shrank under it.
errs::Error ReadExactly(fs::DataFile* file, int64_t at, char* buf, size_t n) {
  size_t got = 0;
  if (errs::Error err = file->ReadAt(at, buf, n, &got)) return err;
  if (got == n) return errs::Error();
  return errs::Errorf(errs::Kind::kCorruption, "kvo: data file ended early at offset %lld",
                      static_cast<long long>(at + static_cast<int64_t>(got)));
}

// 16 + K + V of a header, or -1 for a negative size.
int64_t RecordLength(const RecordHeader& h) {
  if (h.ksz < 0 || h.vsz < 0) return -1;
  return kHeaderSize + static_cast<int64_t>(h.ksz) + h.vsz;
}

}  // namespace

// The block is no larger than the records to read: catching up with a few
// records that another writer appended stays cheap.
RecordScanner::RecordScanner(fs::DataFile* file, int64_t from, int64_t size)
    : file_(file),
      size_(size),
      pos_(from),
      buf_(static_cast<size_t>(std::clamp<int64_t>(size - from, kHeaderSize, kBlock)), '\0') {}

Step RecordScanner::Next(ScannedRecord* r, errs::Error* err) {
  if (pos_ >= size_) return Step::kEnd;
  const int64_t left = size_ - pos_;
  r->h = RecordHeader();
  if (left < kHeaderSize) return Step::kCutShort;  // too short to hold a record behind it
  const char* p = nullptr;
  if ((*err = Fetch(pos_, kHeaderSize, &p))) return Step::kError;
  const uint32_t stored = BigEndian32(p);
  r->h = DecodeHeader(p);
  const int64_t len = RecordLength(r->h);
  if (len < 0) return Damaged(r, errs::Sprintf("key size %d, value size %d", r->h.ksz, r->h.vsz), kNotSearched, err);
  if (len > left) {
    int64_t next = -1;
    if ((*err = FindRecord(pos_ + 1, &next))) return Step::kError;
    if (next < 0 && left <= kMaxTornTail) return Step::kCutShort;
    return Damaged(r, errs::Sprintf("key size %d, value size %d run past the end of the file", r->h.ksz, r->h.vsz),
                   next, err);
  }
  if (len <= kBlock) {
    if ((*err = Fetch(pos_, static_cast<size_t>(len), &p))) return Step::kError;
    if (Crc32(0, std::string_view(p + 4, static_cast<size_t>(len - 4))) != stored) {
      return Damaged(r, "checksum mismatch", kNotSearched, err);
    }
    r->key = std::string_view(p + kHeaderSize, static_cast<size_t>(r->h.ksz));
  } else {
    uint32_t crc = 0;
    if ((*err = StreamChecksum(pos_ + 4, pos_ + len, &crc))) return Step::kError;
    if (crc != stored) return Damaged(r, "checksum mismatch", kNotSearched, err);
    if ((*err = ReadKey(pos_, r->h.ksz, &key_))) return Step::kError;
    r->key = key_;
  }
  r->vpos = pos_ + kHeaderSize + r->h.ksz;
  pos_ += len;
  return Step::kRecord;
}

// The record at pos_ fails: the stretch reaches to the next record that
// checks (next, searched for when kNotSearched) or to the end of the file.
Step RecordScanner::Damaged(ScannedRecord* r, std::string reason, int64_t next, errs::Error* err) {
  if (next == kNotSearched && (*err = FindRecord(pos_ + 1, &next))) return Step::kError;
  const int64_t end = next < 0 ? size_ : next;
  DamagedRecord& d = r->damage;
  d.offset = pos_;
  d.length = end - pos_;
  d.reason = std::move(reason);
  d.key.clear();
  if (r->h.ksz > 0 && r->h.vsz >= 0 && kHeaderSize + static_cast<int64_t>(r->h.ksz) <= d.length) {
    if ((*err = ReadKey(pos_, r->h.ksz, &d.key))) return Step::kError;
  }
  pos_ = end;
  return Step::kDamaged;
}

// Points *p at n <= kBlock bytes of the file from offset at, reading a block
// from there when the buffer does not hold them all.
errs::Error RecordScanner::Fetch(int64_t at, size_t n, const char** p) {
  if (at >= buf_start_ && at + static_cast<int64_t>(n) <= buf_start_ + static_cast<int64_t>(buf_len_)) {
    *p = buf_.data() + (at - buf_start_);
    return errs::Error();
  }
  if (buf_.size() < n) buf_.resize(n);
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf_.size()), size_ - at));
  errs::Error err = ReadExactly(file_, at, buf_.data(), want);
  buf_start_ = at;
  buf_len_ = err ? 0 : want;
  if (err) return err;
  *p = buf_.data();
  return errs::Error();
}

// The CRC-32 of the bytes [from, to), read a block at a time.
errs::Error RecordScanner::StreamChecksum(int64_t from, int64_t to, uint32_t* crc) {
  *crc = 0;
  chunk_.resize(static_cast<size_t>(std::min(kBlock, to - from)));
  for (int64_t at = from; at < to;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk_.size()), to - at));
    if (errs::Error err = ReadExactly(file_, at, chunk_.data(), n)) return err;
    *crc = Crc32(*crc, std::string_view(chunk_.data(), n));
    at += static_cast<int64_t>(n);
  }
  return errs::Error();
}

// The first offset from `from` on at which a complete record with a
// matching checksum begins, or -1. Bytes that are no record seldom read as
// sizes that fit in the file, so most offsets cost a look at their header.
errs::Error RecordScanner::FindRecord(int64_t from, int64_t* found) {
  *found = -1;
  for (int64_t base = from; size_ - base >= kHeaderSize;) {
    // Windows overlap by a header less one byte, so that every offset is
    // looked at once with its whole header in view.
    const size_t n = static_cast<size_t>(std::min<int64_t>(kBlock + kHeaderSize - 1, size_ - base));
    window_.resize(n);
    if (errs::Error err = ReadExactly(file_, base, window_.data(), n)) return err;
    for (size_t i = 0; i + kHeaderSize <= n; i++) {
      const char* q = window_.data() + i;
      const int64_t at = base + static_cast<int64_t>(i);
      const int64_t len = RecordLength(DecodeHeader(q));
      if (len < 0 || len > size_ - at) continue;
      uint32_t crc = 0;
      if (static_cast<int64_t>(i) + len <= static_cast<int64_t>(n)) {
        crc = Crc32(0, std::string_view(q + 4, static_cast<size_t>(len - 4)));
      } else if (errs::Error err = StreamChecksum(at + 4, at + len, &crc)) {
        return err;
      }
      if (crc == BigEndian32(q)) {
        *found = at;
        return errs::Error();
      }
    }
    base += static_cast<int64_t>(n) - (kHeaderSize - 1);
  }
  return errs::Error();
}

errs::Error RecordScanner::ReadKey(int64_t at, int32_t ksz, std::string* key) {
  key->resize(static_cast<size_t>(ksz));
  return ReadExactly(file_, at + kHeaderSize, key->data(), key->size());
}

}  // namespace store
