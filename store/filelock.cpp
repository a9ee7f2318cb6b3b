#include "store/filelock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace store {

class LockEntry {
 public:
  LockEntry(fs::FileSystem* fs, std::string path) : fs(fs), path(std::move(path)) {}

  fs::FileSystem* const fs;
  const std::string path;
  // Guarded by g_mu.
  std::thread::id owner;
  int depth = 0;
  std::unique_ptr<fs::FileLock> file;  // kept open between acquisitions
};

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_wait_ms{10000};
std::mutex g_mu;
std::condition_variable g_cv;  // signalled whenever a lock is given back

std::unordered_map<std::string, std::weak_ptr<LockEntry>>& Entries() {
  static auto* entries = new std::unordered_map<std::string, std::weak_ptr<LockEntry>>();
  return *entries;
}

// One name per file for the stores of this process, whatever form of the
// path each was opened with (links aside), and apart for each file system.
std::string EntryKey(fs::FileSystem* fs, const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return std::to_string(reinterpret_cast<uintptr_t>(fs)) + ":" + (ec ? path : abs.lexically_normal().string());
}

errs::Error TimedOut(const std::string& path) {
  return errs::Errorf(errs::Kind::kBusy, "kvo: timed out waiting for the lock on %s", path.c_str());
}

// Takes the flock on the file that path names, polling until deadline, and
// gives that file's size. *file is the handle kept from an earlier
// acquisition, or null.
errs::Error LockPath(fs::FileSystem* fs, const std::string& path, Clock::time_point deadline,
                     std::unique_ptr<fs::FileLock>* file, int64_t* size) {
  for (int pause_ms = 1;; pause_ms = std::min(pause_ms * 2, 32)) {
    if (*file == nullptr) {
      if (errs::Error err = fs->OpenFileLock(path, file)) return err;
    }
    bool taken = false;
    if (errs::Error err = (*file)->TryLock(&taken)) return err;
    if (taken) {
      bool same = false;
      errs::Error err = (*file)->IsAt(path, &same, size);
      if (!err && same) return errs::Error();
      (*file)->Unlock();
      if (err) return err;
      // A compaction renamed a new file over the path while this handle
      // waited on the old one: lock the new one instead.
      file->reset();
      if (Clock::now() >= deadline) return TimedOut(path);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return TimedOut(path);
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(pause_ms), deadline - now));
  }
}

}  // namespace

void SetLockWaitForTesting(int milliseconds) { g_wait_ms.store(milliseconds); }

std::shared_ptr<LockEntry> LockEntryFor(fs::FileSystem* fs, const std::string& path) {
  const std::string key = EntryKey(fs, path);
  std::lock_guard<std::mutex> lock(g_mu);
  auto& entries = Entries();
  if (std::shared_ptr<LockEntry> entry = entries[key].lock()) return entry;
  std::erase_if(entries, [](const auto& item) { return item.second.expired(); });
  auto entry = std::make_shared<LockEntry>(fs, path);
  entries[key] = entry;
  return entry;
}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    Release();
    entry_ = std::move(other.entry_);
    granted_size_ = other.granted_size_;
  }
  return *this;
}

errs::Error HeldLock::Acquire(const std::shared_ptr<LockEntry>& entry) {
  Release();
  LockEntry& e = *entry;
  const std::thread::id me = std::this_thread::get_id();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(g_wait_ms.load());
  std::unique_lock<std::mutex> lock(g_mu);
  if (e.depth > 0 && e.owner == me) {
    e.depth++;
    entry_ = entry;
    granted_size_ = -1;
    return errs::Error();
  }
  if (!g_cv.wait_until(lock, deadline, [&e] { return e.depth == 0; })) return TimedOut(e.path);
  // Claimed for this thread; the flock is taken without holding g_mu.
  e.owner = me;
  e.depth = 1;
  std::unique_ptr<fs::FileLock> file = std::move(e.file);
  lock.unlock();
  errs::Error err = LockPath(e.fs, e.path, deadline, &file, &granted_size_);
  lock.lock();
  e.file = std::move(file);
  if (err) {
    e.depth = 0;
    g_cv.notify_all();
    return err;
  }
  entry_ = entry;
  return errs::Error();
}

void HeldLock::Release() {
  if (entry_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (--entry_->depth == 0) {
      // A lock that will not come off goes with its descriptor.
      if (entry_->file->Unlock()) entry_->file.reset();
      g_cv.notify_all();
    }
  }
  entry_.reset();
  granted_size_ = -1;
}

fs::FileId HeldLock::id() const {
  std::lock_guard<std::mutex> lock(g_mu);
  return entry_->file->id();
}

void HeldLock::Replace(std::unique_ptr<fs::FileLock> next) {
  std::lock_guard<std::mutex> lock(g_mu);
  entry_->file = std::move(next);
}

}  // namespace store
