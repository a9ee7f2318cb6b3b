#include "store/store.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "store/crc32.h"
#include "store/scanner.h"
#include "store/store_internal.h"

namespace store {

const errs::Error ErrBlankKey = errs::Error(errs::Kind::kInvalidArgument, "kvo: key can not be blank");
const errs::Error ErrKeyNotFound = errs::Error(errs::Kind::kNotFound, "kvo: key not found");
const errs::Error ErrInvalidKeyIndex = errs::Error(errs::Kind::kInvalidArgument, "kvo: key index is greater than number of fields");
const errs::Error ErrReadOnly = errs::Error(errs::Kind::kUnsupported, "kvo: store is open read-only");
const errs::Error ErrNotExist = errs::Error(errs::Kind::kNotFound, "kvo: data file does not exist");

double AutoCompactRatio = 0.12;
int MinCapKeys = 1000;
int64_t CompactMinDeadBytes = 1 << 20;

namespace {

std::atomic<UnixClock> g_clock{nullptr};

void PutBigEndian32(char* p, uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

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
  PutBigEndian32(rec, Crc32(0, std::string_view(rec + 4, out->size() - start - 4)));
}

errs::Error ReadRecord(fs::DataFile* file, std::string_view key, const keydirEntry& e, std::string* out) {
  const size_t head = kHeaderSize + key.size();
  const int64_t start = e.vpos - static_cast<int64_t>(head);
  out->resize(head + static_cast<size_t>(e.vsz));
  size_t got = 0;
  errs::Error err = file->ReadAt(start, out->data(), out->size(), &got);
  if (got != out->size()) {
    out->clear();
    return errs::Errorf(errs::Kind::kCorruption, "Expected %d bytes got %d", e.vsz,
                        static_cast<int>(got > head ? got - head : 0));
  }
  if (err) {
    out->clear();
    return err;
  }
  if (Crc32(0, std::string_view(*out).substr(4)) != BigEndian32(out->data())) {
    out->clear();
    return DamagedKey(key, start, "checksum mismatch");
  }
  return errs::Error();
}

errs::Error DamagedKey(std::string_view key, int64_t offset, std::string_view reason) {
  return errs::Errorf(errs::Kind::kCorruption, "kvo: damaged record of key \"%.*s\" at offset %lld: %.*s",
                      static_cast<int>(key.size()), key.data(), static_cast<long long>(offset),
                      static_cast<int>(reason.size()), reason.data());
}

errs::Error ReadValue(fs::DataFile* file, std::string_view key, const keydirEntry& e, std::string* out) {
  errs::Error err = ReadRecord(file, key, e, out);
  if (!err) out->erase(0, kHeaderSize + key.size());
  return err;
}

Store::Store(fs::FileSystem* fs, std::string filename, bool read_only)
    : fs_(fs), filename_(std::move(filename)), read_only_(read_only) {
  if (!read_only_) lock_ = LockEntryFor(fs_, filename_);
}

Store::~Store() { release(); }

errs::Error Store::newStore(fs::FileSystem* fs, const std::string& filename, bool read_only,
                            std::unique_ptr<Store>* out) {
  out->reset();
  std::unique_ptr<Store> s(new Store(fs, filename, read_only));
  errs::Error err = s->open();
  if (s->activeFile == nullptr) return err;
  *out = std::move(s);
  return err;
}

errs::Error Store::New(fs::FileSystem* fs, const std::string& filename, std::unique_ptr<Store>* out) {
  return newStore(fs, filename, false, out);
}

errs::Error Store::NewReadOnly(fs::FileSystem* fs, const std::string& filename, std::unique_ptr<Store>* out) {
  return newStore(fs, filename, true, out);
}

// How many milliseconds loading waits for a record cut short at the end of
// the file to be completed by its writer.
static std::atomic<int> g_tail_waits{50};

void SetTailWaitForTesting(int milliseconds) { g_tail_waits.store(milliseconds); }

// A record cut short at the end of the file never enters the directory. The
// writer that appends it holds the data file's lock, so a tail that is
// still short under the lock is what an interrupted append left: a writable
// store cuts it off, so that later appends follow a complete record, and a
// read-only store leaves it alone.
errs::Error Store::open() {
  if (errs::Error err = openFile()) return err;
  int64_t torn = -1;
  errs::Error err = fill(g_tail_waits.load(), &torn);
  if (err || torn < 0) return err;
  if (read_only_) {
    warning_ = errs::Sprintf("kvo: ignored an incomplete record at offset %lld of %s",
                             static_cast<long long>(torn), filename_.c_str());
    return errs::Error();
  }
  HeldLock lock;
  if ((err = lock.Acquire(lock_))) return err;
  // Under the lock the path may even name a newer file, put there by a
  // compaction: load again from the start.
  release();
  if ((err = openFile())) return err;
  if ((err = fill(0, &torn)) || torn < 0) return err;
  return cutTail(torn);
}

errs::Error Store::openFile() {
  keydir_ = std::make_unique<keydir>();
  warning_.clear();
  damaged_.clear();
  std::unique_ptr<fs::DataFile> file;
  errs::Error err =
      read_only_ ? fs_->OpenDataFileReadOnly(filename_, &file) : fs_->OpenDataFile(filename_, false, &file);
  if (err.Is(errs::Kind::kNotFound) && read_only_) err = ErrNotExist;
  fs::FileId id;
  if (!err) err = file->Id(&id);
  if (err) {
    keydir_.reset();
    return err;
  }
  activeFile = std::make_unique<gFile>();
  activeFile->file = std::move(file);
  activeFile->id = id;
  return errs::Error();
}

// Rebuilds the directory and the counters from the whole file; *torn is the
// offset of a last record cut short, or -1.
errs::Error Store::fill(int tail_waits, int64_t* torn) {
  LenKeys = 0;
  int64_t size = 0;
  ScanEnd end;
  errs::Error err = activeFile->file->Size(&size);
  if (!err) {
    // A record takes at least 17 bytes; most take far more, so this
    // overestimates, within a bound, to spare the copies of growth.
    const size_t max_records = static_cast<size_t>(std::min<int64_t>(size / 17, 4 << 20));
    keydir_->keys.Reserve(max_records, max_records * 8);
    err = scan(0, true, tail_waits, &end);
  }
  *torn = end.torn;
  const int live = static_cast<int>(keydir_->keys.size());
  FillRatio = end.records > 0 ? static_cast<double>(live) / end.records : 1.0;
  CapKeys = end.records;
  LenKeys = live;
  return err;
}

// Reads the records from offset `from` to the end of the file, entering
// them into the directory, and damage into the list of damage, when apply
// is set. A record cut short at the end is waited for up to tail_waits
// milliseconds, as another process may be appending it this very moment;
// still short, it is reported in end->torn and is no error.
errs::Error Store::scan(int64_t from, bool apply, int tail_waits, ScanEnd* end) {
  gFile* f = activeFile.get();
  int64_t size = 0;
  if (errs::Error err = f->file->Size(&size)) return err;
  const int32_t today = Today();
  auto& keys = keydir_->keys;
  RecordScanner scanner(f->file.get(), from, size);
  ScannedRecord r;
  errs::Error err;
  Step step;
  for (int wait = 0;; wait++) {
    while ((step = scanner.Next(&r, &err)) == Step::kRecord || step == Step::kDamaged) {
      end->records++;
      if (!apply) continue;
      if (step == Step::kDamaged) {
        noteDamage(r.damage);
      } else if (r.h.vsz == 0 || (r.h.expiry != 0 && r.h.expiry < today)) {
        keys.Erase(r.key);
      } else {
        keys.Set(r.key, keydirEntry{r.vpos, r.h.vsz, r.h.expiry});
      }
    }
    if (step != Step::kCutShort || wait >= tail_waits) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int64_t now = 0;
    if (f->file->Size(&now) || now <= size) continue;
    size = now;
    scanner.Grow(size);
  }
  f->checked = scanner.pos();
  if (apply) f->loaded = scanner.pos();
  if (step == Step::kError) return err.Is(errs::Kind::kCorruption) ? err.Context(filename_) : err;
  if (step == Step::kCutShort) end->torn = scanner.pos();
  return errs::Error();
}

// A key whose latest record is damaged stays in the directory, marked, so
// that an older record of it is not taken for its value.
void Store::noteDamage(const DamagedRecord& d) {
  damaged_.push_back(d);
  if (!d.key.empty()) keydir_->keys.Set(d.key, keydirEntry{d.offset, keydirEntry::kDamagedValue, 0});
}

errs::Error Store::cutTail(int64_t at) {
  int64_t size = 0;
  errs::Error err = activeFile->file->Size(&size);
  if (!err) err = activeFile->file->Truncate(at);
  if (err) {
    return err.Context(errs::Sprintf("kvo: can not cut off the incomplete record at offset %lld of %s",
                                     static_cast<long long>(at), filename_.c_str()));
  }
  warning_ = errs::Sprintf("kvo: cut off an incomplete record at offset %lld of %s (%lld bytes left by an "
                           "interrupted write)",
                           static_cast<long long>(at), filename_.c_str(), static_cast<long long>(size - at));
  return errs::Error();
}

// The start of every write: the usage check, the data file's lock, then mu
// and the file brought up to date (syncLocked).
errs::Error Store::beginWrite(Writing* w, bool reload) {
  if (closed_.load()) throw std::logic_error("kvo: key dir is nil");
  if (read_only_) return ErrReadOnly;
  if (errs::Error err = w->file.Acquire(lock_)) return err;
  w->mu = std::unique_lock<std::mutex>(mu);
  isReady();
  return syncLocked(w->file.id(), w->file.granted_size(), reload);
}

// Under the lock: reopens the path when a compaction replaced the file,
// reads in (reload) or only checks the records other writers appended since
// this store last looked, and cuts off what a crash left at the end.
// locked_size is the locked file's size when known (-1 otherwise).
errs::Error Store::syncLocked(const fs::FileId& locked, int64_t locked_size, bool reload) {
  gFile* f = activeFile.get();
  int64_t size = locked_size;
  if (size < 0) {
    if (errs::Error err = f->file->Size(&size)) return err;
  }
  const int64_t from = reload ? f->loaded : f->checked;
  if (f->id == locked && size == from) return errs::Error();
  if (f->id != locked || size < f->checked) {
    release();
    return open();
  }
  ScanEnd end;
  if (errs::Error err = scan(from, reload, 0, &end)) return err;
  return end.torn < 0 ? errs::Error() : cutTail(end.torn);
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
    return errs::InvalidArgument("kvo: record is too large");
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
  const int64_t end = offset + static_cast<int64_t>(written);
  if (f->checked == offset) {
    if (f->loaded == offset) f->loaded = end;
    f->checked = end;
  }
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
  return readValue(key, *e, out);
}

errs::Error Store::readValue(std::string_view key, const keydirEntry& e, std::string* out) {
  if (!e.damaged()) return ReadValue(activeFile->file.get(), key, e, out);
  out->clear();
  auto found = std::find_if(damaged_.begin(), damaged_.end(), [&](const DamagedRecord& d) { return d.offset == e.vpos; });
  return DamagedKey(key, e.vpos, found != damaged_.end() ? found->reason : "damaged");
}

void Store::Close() {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  closed_.store(true);
  release();
}

errs::Error Store::Flush() {
  isReady();
  if (read_only_) return errs::Error();
  return activeFile->file->Sync();
}

std::string Store::Warning() {
  std::lock_guard<std::mutex> lock(mu);
  std::string text = warning_;
  for (const DamagedRecord& d : damagedLocked()) {
    if (!text.empty()) text += "\n";
    text += errs::Sprintf("kvo: damaged record at offset %lld of %s (%lld bytes", static_cast<long long>(d.offset),
                          filename_.c_str(), static_cast<long long>(d.length));
    if (!d.key.empty()) text += ", key \"" + d.key + "\"";
    text += "): " + d.reason;
  }
  return text;
}

std::vector<DamagedRecord> Store::Damaged() {
  std::lock_guard<std::mutex> lock(mu);
  return damagedLocked();
}

// The damage whose key, if it names one, has not been written since.
std::vector<DamagedRecord> Store::damagedLocked() const {
  std::vector<DamagedRecord> out;
  if (keydir_ == nullptr) return out;
  for (const DamagedRecord& d : damaged_) {
    const keydirEntry* e = d.key.empty() ? nullptr : keydir_->keys.Find(d.key);
    if (d.key.empty() || (e != nullptr && e->damaged() && e->vpos == d.offset)) out.push_back(d);
  }
  return out;
}

errs::Error Store::PutBytes(const std::string& key, const std::string& json_text, int32_t days, bool expires) {
  Writing w;
  if (errs::Error err = beginWrite(&w, false)) return err;
  if (key.empty()) return ErrBlankKey;
  // An empty value would read back as a deletion.
  if (json_text.empty()) return errs::InvalidArgument("kvo: value can not be empty");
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
    err = readValue(key, entry, &bytes);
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
  Writing w;
  if (errs::Error err = beginWrite(&w, false)) return err;
  return putRaw(key, std::string(), 0);
}

errs::Error Store::DeleteAll(const std::string& part) {
  Writing w;
  if (errs::Error err = beginWrite(&w, false)) return err;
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

UpdateLock::UpdateLock() = default;
UpdateLock::~UpdateLock() = default;
UpdateLock::UpdateLock(UpdateLock&& other) noexcept = default;
UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept = default;

bool UpdateLock::held() const { return held_ != nullptr && held_->held(); }

void UpdateLock::Unlock() { held_.reset(); }

errs::Error Store::LockForUpdate(UpdateLock* lock) {
  lock->Unlock();
  Writing w;
  if (errs::Error err = beginWrite(&w, true)) return err;
  lock->held_ = std::make_unique<HeldLock>(std::move(w.file));
  return errs::Error();
}

}  // namespace store
