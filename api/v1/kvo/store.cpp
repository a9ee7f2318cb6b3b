#include "api/v1/kvo/store.h"

#include <zlib.h>

#include <atomic>
#include <climits>
#include <ctime>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "api/v1/kvo/store_internal.h"

namespace kvo {

const errs::Error ErrBlankKey = errs::Error::New("kvo: key can not be blank");
const errs::Error ErrKeyNotFound = errs::Error::New("kvo: key not found");
const errs::Error ErrInvalidKeyIndex = errs::Error::New("kvo: key index is greater than number of fields");

double AutoCompactRatio = 0.12;
int MinCapKeys = 1000;

namespace {

std::atomic<UnixClock> g_clock{nullptr};

void PutBigEndian32(char* p, uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

uint32_t BigEndian32(const char* p) {
  auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

struct RecordHeader {
  int32_t expiry;
  int32_t ksz;
  int32_t vsz;
};

// Walks the records of a data file of a known size, reading headers and
// keys through a buffer and stepping over values without reading them.
// Every size is checked against what is left of the file before it is
// used, so a damaged or cut-short record ends the walk with an error and
// never causes a large allocation.
class RecordScanner {
 public:
  RecordScanner(File* file, int64_t size) : file_(file), size_(size), buf_(64 << 10, '\0') {}

  int64_t pos() const { return pos_; }
  // Whether the walk ended at a record that runs past the end of the file.
  bool cutShort() const { return cutShort_; }
  // The file has grown to size: the walk may go on from the record that
  // was cut short.
  void Grow(int64_t size) {
    size_ = size;
    cutShort_ = false;
  }

  // The next record; false at the end of the file or with *err set.
  bool Next(RecordHeader* h, std::string_view* key, int64_t* vpos, errs::Error* err) {
    if (pos_ >= size_) return false;
    int64_t left = size_ - pos_;
    if (left < kHeaderSize) {
      cutShort_ = true;
      *err = errs::Errorf("Invalid header size. Expected %d got %d bytes", kHeaderSize, static_cast<int>(left));
      return false;
    }
    const char* p = nullptr;
    if ((*err = Fetch(pos_, kHeaderSize, &p))) return false;
    h->expiry = static_cast<int32_t>(BigEndian32(p + 4));
    h->ksz = static_cast<int32_t>(BigEndian32(p + 8));
    h->vsz = static_cast<int32_t>(BigEndian32(p + 12));
    left -= kHeaderSize;
    if (h->ksz < 0 || h->vsz < 0) {
      *err = errs::Errorf("kvo: damaged record at offset %lld: key size %d, value size %d",
                          static_cast<long long>(pos_), h->ksz, h->vsz);
      return false;
    }
    if (h->ksz > left) {
      cutShort_ = true;
      *err = errs::Errorf("Invalid key size. Expected %d got %d bytes", h->ksz, static_cast<int>(left));
      return false;
    }
    if (h->vsz > left - h->ksz) {
      cutShort_ = true;
      *err = errs::Errorf("Invalid value size. Expected %d got %d bytes", h->vsz, static_cast<int>(left - h->ksz));
      return false;
    }
    if ((*err = Fetch(pos_ + kHeaderSize, static_cast<size_t>(h->ksz), &p))) return false;
    *key = std::string_view(p, static_cast<size_t>(h->ksz));
    *vpos = pos_ + kHeaderSize + h->ksz;
    pos_ = *vpos + h->vsz;
    return true;
  }

 private:
  // Points *p at n bytes of the file from offset at.
  errs::Error Fetch(int64_t at, size_t n, const char** p) {
    if (at >= buf_start_ && at - buf_start_ + static_cast<int64_t>(n) <= static_cast<int64_t>(buf_len_)) {
      *p = buf_.data() + (at - buf_start_);
      return errs::Error();
    }
    std::string* dst = n <= buf_.size() ? &buf_ : &big_;
    size_t want = n;
    if (dst == &buf_) want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf_.size()), size_ - at));
    else big_.resize(n);
    size_t got = 0;
    errs::Error err = file_->ReadAt(at, dst->data(), want, &got);
    if (dst == &buf_) {
      buf_start_ = at;
      buf_len_ = got;
    }
    if (err) return err;
    if (got < n) return errs::Errorf("kvo: data file ended early at offset %lld", static_cast<long long>(at + got));
    *p = dst->data();
    return errs::Error();
  }

  File* file_;
  int64_t size_;
  int64_t pos_ = 0;
  bool cutShort_ = false;
  std::string buf_;
  int64_t buf_start_ = 0;
  size_t buf_len_ = 0;
  std::string big_;  // a key larger than the buffer
};

}  // namespace

void SetClockForTesting(UnixClock clock) { g_clock.store(clock); }

int32_t Today() {
  UnixClock clock = g_clock.load();
  int64_t now = clock != nullptr ? clock() : static_cast<int64_t>(std::time(nullptr));
  return static_cast<int32_t>(now / 86400);
}

void AppendRecord(std::string* out, std::string_view key, std::string_view value, int32_t expiry) {
  size_t start = out->size();
  char header[kHeaderSize];
  PutBigEndian32(header + 4, static_cast<uint32_t>(expiry));
  PutBigEndian32(header + 8, static_cast<uint32_t>(key.size()));
  PutBigEndian32(header + 12, static_cast<uint32_t>(value.size()));
  out->append(header, kHeaderSize);
  out->append(key);
  out->append(value);
  char* rec = out->data() + start;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(rec + 4), static_cast<uInt>(out->size() - start - 4));
  PutBigEndian32(rec, static_cast<uint32_t>(crc));
}

errs::Error ReadValue(File* file, const keydirEntry& e, std::string* out) {
  out->resize(static_cast<size_t>(e.vsz));
  size_t got = 0;
  errs::Error err = file->ReadAt(e.vpos, out->data(), out->size(), &got);
  if (got != out->size()) {
    out->clear();
    return errs::Errorf("Expected %d bytes got %d", e.vsz, static_cast<int>(got));
  }
  return err;
}

Store::Store(std::string filename) : filename_(std::move(filename)) {}

Store::~Store() { release(); }

errs::Error Store::New(const std::string& filename, std::unique_ptr<Store>* out) {
  out->reset();
  std::unique_ptr<Store> s(new Store(filename));
  errs::Error err = s->open();
  if (s->activeFile == nullptr) return err;
  *out = std::move(s);
  return err;
}

errs::Error Store::open() {
  keydir_ = std::make_unique<keydir>();
  std::unique_ptr<File> file;
  if (errs::Error err = CurrentEnv()->OpenAppend(filename_, false, &file)) {
    keydir_.reset();
    return err;
  }
  activeFile = std::make_unique<gFile>();
  activeFile->file = std::move(file);
  return fill();
}

// A record cut short at the end of the file (an interrupted append) makes
// loading fail with an error and never enters the directory. Appends do not
// depend on where loading stopped: each one takes the offset at which its
// bytes really landed, so a partial tail, or records that another writer
// added, never shift the offsets kept in the directory.
// How many milliseconds loading waits for a record cut short at the end of
// the file to be completed by its writer.
static std::atomic<int> g_tail_waits{50};

void SetTailWaitForTesting(int milliseconds) { g_tail_waits.store(milliseconds); }

errs::Error Store::fill() {
  LenKeys = 0;
  const int32_t today = Today();
  auto& keys = keydir_->keys;
  int64_t size = 0;
  errs::Error err = activeFile->file->Size(&size);
  int records = 0;
  if (!err) {
    // A record takes at least 17 bytes; most take far more, so this
    // overestimates, within a bound, to spare the copies of growth.
    const size_t max_records = static_cast<size_t>(std::min<int64_t>(size / 17, 4 << 20));
    keys.Reserve(max_records, max_records * 8);
    RecordScanner scanner(activeFile->file.get(), size);
    RecordHeader h;
    std::string_view key;
    int64_t vpos;
    const int max_waits = g_tail_waits.load();
    for (int wait = 0;; wait++) {
      while (scanner.Next(&h, &key, &vpos, &err)) {
        if (h.vsz == 0 || (h.expiry != 0 && h.expiry < today)) {
          keys.Erase(key);
        } else {
          keys.Set(key, keydirEntry{vpos, h.vsz, h.expiry});
        }
        records++;
      }
      // Another process may be appending at this very moment: its record
      // looks cut short only until its write completes. A tail that stays
      // short is what a crash left behind, and loading fails on it.
      if (!err || !scanner.cutShort() || wait >= max_waits) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      int64_t now = 0;
      if (activeFile->file->Size(&now) || now <= size) continue;
      size = now;
      scanner.Grow(size);
      err = errs::Error();
    }
    activeFile->cpos = size;
  }
  const int live = static_cast<int>(keys.size());
  FillRatio = records > 0 ? static_cast<double>(live) / records : 1.0;
  CapKeys = records;
  LenKeys = live;
  return err;
}

void Store::isReady() const {
  if (keydir_ == nullptr) throw std::logic_error("kvo: key dir is nil");
  if (activeFile == nullptr) throw std::logic_error("kvo: active file is not defined");
}

void Store::release() {
  if (activeFile == nullptr) return;
  activeFile->file->Close();
  activeFile.reset();
  keydir_.reset();
}

errs::Error Store::putRaw(const std::string& key, const std::string& value, int32_t expiry_day) {
  if (activeFile == nullptr || activeFile->file == nullptr) throw std::logic_error("file is nil");
  if (key.size() > INT32_MAX || value.size() > INT32_MAX - key.size() - kHeaderSize) {
    return errs::Error::New("kvo: record is too large");
  }
  gFile* f = activeFile.get();
  f->scratch.clear();
  AppendRecord(&f->scratch, key, value, expiry_day);
  int64_t offset = 0;
  size_t written = 0;
  errs::Error err = f->file->Append(f->scratch, &offset, &written);
  if (f->scratch.capacity() > (1 << 20)) std::string().swap(f->scratch);
  if (err) {
    // The directory keeps the key's previous place. A partial record is cut
    // off again when it is still the last thing in the file, so that the
    // next load does not stop at it.
    int64_t size = 0;
    if (written > 0 && !f->file->Size(&size) && size == offset + static_cast<int64_t>(written)) {
      f->file->Truncate(offset);
    }
    return err;
  }
  f->cpos = offset + static_cast<int64_t>(written);
  if (value.empty()) {
    keydir_->keys.Erase(key);
  } else {
    keydir_->keys.Set(key, keydirEntry{offset + kHeaderSize + static_cast<int64_t>(key.size()),
                                       static_cast<int32_t>(value.size()), expiry_day});
  }
  return errs::Error();
}

errs::Error Store::getRaw(const std::string& key, std::string* out) {
  const keydirEntry* e = keydir_->keys.Find(key);
  if (e == nullptr) {
    out->clear();
    return ErrKeyNotFound;
  }
  return ReadValue(activeFile->file.get(), *e, out);
}

void Store::Close() {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  release();
}

errs::Error Store::Flush() {
  isReady();
  return activeFile->file->Sync();
}

errs::Error Store::PutBytes(const std::string& key, const std::string& json_text, int32_t days, bool expires) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  if (key.empty()) return ErrBlankKey;
  // An empty value would read back as a deletion.
  if (json_text.empty()) return errs::Error::New("kvo: value can not be empty");
  // Day arithmetic wraps like the 32-bit field it is written to.
  int32_t expiry = expires ? static_cast<int32_t>(static_cast<int64_t>(Today()) + days) : 0;
  return putRaw(key, json_text, expiry);
}

errs::Error Store::PutJSON(const std::string& key, const std::string& json_text) {
  return PutBytes(key, json_text, 0, false);
}

errs::Error Store::GetBytes(const std::string& key, std::string* out) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  return getRaw(key, out);
}

std::vector<std::string> Store::GetKeys(const std::string& prefix, int limit) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  std::vector<std::string> out;
  if (limit == 0) return out;
  keydir_->keys.ForEach([&](std::string_view key, const keydirEntry&) {
    if (key.substr(0, prefix.size()) != prefix) return true;
    out.emplace_back(key);
    return static_cast<int>(out.size()) != limit;
  });
  return out;
}

errs::Error Store::ForEachValueImpl(const std::string& prefix,
                                    const std::function<errs::Error(const std::string&)>& fn) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  std::string bytes;
  errs::Error err;
  keydir_->keys.ForEach([&](std::string_view key, const keydirEntry& entry) {
    if (key.substr(0, prefix.size()) != prefix) return true;
    err = ReadValue(activeFile->file.get(), entry, &bytes);
    if (!err) err = fn(bytes);
    return !err;
  });
  return err;
}

bool Store::Exist(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  return keydir_->keys.Find(key) != nullptr;
}

errs::Error Store::Delete(const std::string& key) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  return putRaw(key, std::string(), 0);
}

errs::Error Store::DeleteAll(const std::string& part) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  std::vector<std::string> doomed;
  keydir_->keys.ForEach([&](std::string_view key, const keydirEntry&) {
    if (key.find(part) != std::string_view::npos) doomed.emplace_back(key);
    return true;
  });
  for (const std::string& key : doomed) {
    if (errs::Error err = putRaw(key, std::string(), 0)) return err;
  }
  return errs::Error();
}

}  // namespace kvo
