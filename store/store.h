// The record store: string keys, each with one JSON value, kept in a single
// data file to which records are only ever appended, with an in-memory key
// directory that maps every live key to its latest value in the file.
#ifndef TOVI_STORE_STORE_H_
#define TOVI_STORE_STORE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "store/json.h"

namespace store {

// Shared errors, compared by identity.
extern const errs::Error ErrBlankKey;         // "kvo: key can not be blank"
extern const errs::Error ErrKeyNotFound;      // "kvo: key not found"
extern const errs::Error ErrInvalidKeyIndex;  // "kvo: key index is greater than number of fields"
// Given by every write operation of a store opened with NewReadOnly.
extern const errs::Error ErrReadOnly;         // "kvo: store is open read-only"
// Given by NewReadOnly for a data file that does not exist (kNotFound).
extern const errs::Error ErrNotExist;         // "kvo: data file does not exist"

// Thresholds of AutoCompact; the program may change them.
extern double AutoCompactRatio;  // 0.12
extern int MinCapKeys;           // 1000
// CompactIfWasteful compacts once the dead records take more than half of
// the data file and more than this many bytes; the program may change it.
extern int64_t CompactMinDeadBytes;  // 1 MiB

// The clock that decides "today" for expiry: seconds since 1970-01-01 UTC.
// Tests replace it; nullptr restores the system clock.
using UnixClock = int64_t (*)();
void SetClockForTesting(UnixClock clock);
// How many milliseconds loading waits for a record cut short at the end of
// the file to be completed by another writer (50); fuzzing sets 0.
void SetTailWaitForTesting(int milliseconds);
// Today's day number: whole days since 1970-01-01 UTC by that clock.
int32_t Today();

struct gFile;
struct keydir;
struct keydirEntry;
class HeldLock;
class LockEntry;

// The data file's lock, held by Store::LockForUpdate for a read-modify-write
// until Unlock or destruction. Movable; must be released on the thread that
// took it.
class UpdateLock {
 public:
  UpdateLock();
  ~UpdateLock();
  UpdateLock(UpdateLock&& other) noexcept;
  UpdateLock& operator=(UpdateLock&& other) noexcept;

  bool held() const;
  void Unlock();

 private:
  friend class Store;
  std::unique_ptr<HeldLock> held_;
};

// A stretch of the data file that holds no record whose checksum matches:
// from a record that fails its check (a checksum that does not match, sizes
// that are negative or run past the end of the file) to the next offset at
// which a complete record checks, or to the end of the file.
struct DamagedRecord {
  int64_t offset = 0;
  int64_t length = 0;
  // The key that the failing record's header names, when its sizes are not
  // negative and the key lies inside the stretch; empty when it can not be
  // read.
  std::string key;
  std::string reason;  // "checksum mismatch", "key size -1, value size 1", ...
};

// How the bytes of the data file divide between live and dead records.
struct FileUsage {
  int64_t file_bytes = 0;  // the size of the data file
  int64_t live_bytes = 0;  // the latest record of every live key, 16 + K + V each
  int64_t dead_bytes() const { return file_bytes - live_bytes; }
};

// Every change of a data file happens under its lock (filelock.h): an
// exclusive flock held while appending, compacting or for a caller's
// read-modify-write (LockForUpdate), taken at most once per process and
// file and re-entrant inside it, waited for a bounded time. After the lock
// is granted the store follows a compaction that put a new file at the path
// and makes sure the file ends with a complete record, so that an append
// never lands behind a record cut short by a crash.
class Store {
 public:
  // Every file operation of a store goes through fs, which must outlive it.
  //
  // Opens (creating when missing) the data file and loads its key directory.
  // When the file cannot be opened, *out stays null and the OS error comes
  // back. When loading fails, the error comes back together with the store.
  // A last record cut short is waited for briefly (its writer may still be
  // appending) and then checked under the lock: still short, it is what an
  // interrupted append left, and it is cut off, with a Warning. Damage
  // anywhere else fails the load with an error naming its offset.
  static errs::Error New(fs::FileSystem* fs, const std::string& filename, std::unique_ptr<Store>* out);
  // Opens an existing data file for reading only: never creates it
  // (ErrNotExist), never writes to it or locks it, so a read-only file in a
  // read-only folder opens. A last record cut short is left as it is and
  // not loaded (a Warning says so). Every write operation gives ErrReadOnly.
  static errs::Error NewReadOnly(fs::FileSystem* fs, const std::string& filename, std::unique_ptr<Store>* out);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void Close();          // usage exception on a closed store
  errs::Error Flush();   // fsync of the data file

  template <class T>
  errs::Error Put(const std::string& key, const T& value) {
    std::string text;  // a blank key is refused before anything is encoded
    if (errs::Error err = key.empty() ? errs::Error() : EncodeRecord(value, &text)) return err;
    return PutBytes(key, text, 0, false);
  }
  template <class T>
  errs::Error PutForDays(const std::string& key, const T& value, int32_t days) {
    std::string text;
    if (errs::Error err = key.empty() ? errs::Error() : EncodeRecord(value, &text)) return err;
    return PutBytes(key, text, days, true);
  }
  // Stores JSON text that the caller has already encoded.
  errs::Error PutJSON(const std::string& key, const std::string& json_text);

  // Decodes the value into dest; ErrKeyNotFound leaves dest as it was.
  template <class T>
  errs::Error Get(const std::string& key, T* dest) {
    std::string bytes;
    if (errs::Error err = GetBytes(key, &bytes)) return err;
    return UnmarshalJSON(bytes, dest);
  }
  errs::Error GetBytes(const std::string& key, std::string* out);
  std::vector<std::string> GetKeys(const std::string& prefix, int limit);
  // Appends one decoded record per key with the prefix; stops at the first error.
  template <class T>
  errs::Error GetAll(const std::string& prefix, std::vector<T>* dest) {
    return ForEachValue(prefix, [dest](const std::string& bytes) {
      T v{};
      errs::Error err = UnmarshalJSON(bytes, &v);
      if (!err) dest->push_back(std::move(v));
      return err;
    });
  }
  bool Exist(const std::string& key);
  errs::Error Delete(const std::string& key);
  errs::Error DeleteAll(const std::string& part);
  errs::Error Compact();
  errs::Error AutoCompact();

  // Takes the data file's lock for a read-modify-write, then reads in the
  // records that other stores and processes appended since this store
  // loaded the file (reopening it when a compaction replaced it), so that
  // what the caller checks is current until the lock goes. Operations of
  // this thread on any store of the file run under the held lock; other
  // threads and processes wait for it. ErrReadOnly on a read-only store.
  errs::Error LockForUpdate(UpdateLock* lock);
  // The data file's size and how much of it the directory's live records
  // take; records of other writers not yet read in count as dead.
  errs::Error Usage(FileUsage* out);
  // Under the lock and after reading in every record: compacts when the dead
  // records exceed half of the file and CompactMinDeadBytes. Damaged
  // records count as dead. *compacted (optional) tells whether it did.
  errs::Error CompactIfWasteful(bool* compacted = nullptr);

  errs::Error ExportJSON(std::ostream& w);
  errs::Error ExportKeysJSON(std::ostream& w, const std::string& prefix);
  errs::Error ExportKeyJSON(std::ostream& w, const std::string& key);
  errs::Error ImportJSON(std::istream& r);
  errs::Error ImportCSV(std::istream& r, int key_index);

  const std::string& filename() const { return filename_; }
  bool ReadOnly() const { return read_only_; }
  // What the last load repaired or skipped (a record cut short at the end of
  // the file) and the damage it found, one line each; empty when the file
  // was intact.
  std::string Warning();
  // The damage found by the last load and in the records read in since, in
  // file order, that is still in effect: a damaged record whose key has
  // been written or deleted since is left out.
  std::vector<DamagedRecord> Damaged();

  // Counters of the last load.
  double FillRatio = 1.0;
  int CapKeys = 0;
  int LenKeys = 0;

 private:
  struct Writing;
  struct ScanEnd;

  Store(fs::FileSystem* fs, std::string filename, bool read_only);
  static errs::Error newStore(fs::FileSystem* fs, const std::string& filename, bool read_only,
                              std::unique_ptr<Store>* out);
  errs::Error PutBytes(const std::string& key, const std::string& json_text, int32_t days, bool expires);
  template <class F>
  errs::Error ForEachValue(const std::string& prefix, F&& fn);
  errs::Error ForEachValueImpl(const std::string& prefix, const std::function<errs::Error(const std::string&)>& fn);

  // Internals named as in the format's description; defined in store.cpp.
  errs::Error open();
  errs::Error openFile();
  errs::Error fill(int tail_waits, int64_t* torn);
  errs::Error scan(int64_t from, bool apply, int tail_waits, ScanEnd* end);
  errs::Error cutTail(int64_t at);
  errs::Error beginWrite(Writing* w, bool reload);
  errs::Error syncLocked(const fs::FileId& locked, int64_t locked_size, bool reload);
  errs::Error compactLocked(Writing* w);
  errs::Error usageLocked(FileUsage* out);
  void isReady() const;
  void release();
  errs::Error putRaw(const std::string& key, const std::string& value, int32_t expiry_day);
  errs::Error getRaw(const std::string& key, std::string* out);
  errs::Error readValue(std::string_view key, const keydirEntry& e, std::string* out);
  void noteDamage(const DamagedRecord& d);
  std::vector<DamagedRecord> damagedLocked() const;
  errs::Error exportKeys(std::ostream& w, const std::vector<std::string>& keys);

  fs::FileSystem* const fs_;
  std::string filename_;
  const bool read_only_;
  std::shared_ptr<LockEntry> lock_;  // null for a read-only store
  std::atomic<bool> closed_{false};  // Close was called
  std::unique_ptr<gFile> activeFile;
  std::unique_ptr<keydir> keydir_;
  std::string warning_;
  std::vector<DamagedRecord> damaged_;  // found by this load, in file order
  std::mutex mu;
};

template <class F>
errs::Error Store::ForEachValue(const std::string& prefix, F&& fn) {
  return ForEachValueImpl(prefix, std::function<errs::Error(const std::string&)>(std::forward<F>(fn)));
}

}  // namespace store

#endif  // TOVI_STORE_STORE_H_
