// The lock that guards every change of a data file. Across processes it is
// an exclusive flock on the file; inside one process it is taken at most
// once per file and counted, so that the thread holding it takes it again
// at once while other threads wait like other processes do. Every wait is
// bounded.
#ifndef TOVI_STORE_FILELOCK_H_
#define TOVI_STORE_FILELOCK_H_

#include <memory>
#include <string>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace store {

// The lock state of one data file of a file system in this process, shared
// by every store open on it.
class LockEntry;
std::shared_ptr<LockEntry> LockEntryFor(fs::FileSystem* fs, const std::string& path);

// How many milliseconds a store waits for the data file's lock before it
// gives up with an error (10000).
void SetLockWaitForTesting(int milliseconds);

// One acquisition of a data file's lock, released when it is destroyed. It
// must be released on the thread that acquired it.
class HeldLock {
 public:
  HeldLock() = default;
  ~HeldLock() { Release(); }
  HeldLock(HeldLock&& other) noexcept = default;
  HeldLock& operator=(HeldLock&& other) noexcept;

  // Waits until no other thread or process holds the lock, then takes it
  // on the file that the entry's path names at that moment.
  errs::Error Acquire(const std::shared_ptr<LockEntry>& entry);
  void Release();
  bool held() const { return entry_ != nullptr; }
  // The locked file.
  fs::FileId id() const;
  // The file's size when this acquisition took the lock from another holder,
  // or -1 when this thread held it already (and may have changed the file).
  int64_t granted_size() const { return granted_size_; }
  // Moves the lock to `next`, already taken on a file that is about to be
  // renamed over the path; the old file's lock goes.
  void Replace(std::unique_ptr<fs::FileLock> next);

 private:
  std::shared_ptr<LockEntry> entry_;
  int64_t granted_size_ = -1;
};

}  // namespace store

#endif  // TOVI_STORE_FILELOCK_H_
