// A FileSystem for tests that passes every call on to another one, after
// asking a hook whether the call is to fail; the hook may also wait, which
// is how a test holds the code under test in the middle of its work.
//
//   fs::FaultFileSystem faults(fs::PosixFileSystem());
//   faults.SetHook([](const fs::FaultFileSystem::Call& call) {
//     if (call.op == fs::FaultFileSystem::Op::kSyncFolder) return errs::PathError("sync", call.path, EIO);
//     return errs::Error();
//   });
//
// Beside the hook, the store's and the translations' write faults: every
// write (an Append of a WritableFile or a DataFile) is counted, and a chosen
// one fails:
//
//   faults.FailWrite(3, fs::FaultFileSystem::kNoSpace);  // the third write from now
//
//   kEIO      the write fails with EIO and writes nothing; later writes work.
//   kNoSpace  the write and every later one fail with ENOSPC, as on a full
//             disk.
//   kShort    the write takes only the first half of its bytes. A DataFile
//             then reports the short write as an error, as its contract
//             asks; a WritableFile reports success with the short count, and
//             the caller must write the rest.
//
// Every method is safe to call from any thread; the hook is called without
// any lock held, so it may block.
#ifndef TOVI_COMMON_FS_FAULTFS_H_
#define TOVI_COMMON_FS_FAULTFS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/fs/fs.h"

namespace fs {

class FaultFileSystem : public FileSystem {
 public:
  // What a call does.
  enum class Op : uint8_t {
    kOpenRead,          // NewSequentialFile, OpenDataFileReadOnly
    kRead,              // SequentialFile::Read, DataFile::ReadAt
    kCreate,            // NewWritableFile
    kOpenData,          // OpenDataFile (for reading and appending)
    kWrite,             // WritableFile::Append, DataFile::Append
    kSync,              // WritableFile::Sync, DataFile::Sync
    kTruncate,          // DataFile::Truncate
    kClose,             // WritableFile::Close, DataFile::Close
    kOpenLock,          // OpenFileLock
    kLock,              // FileLock::TryLock
    kRename,            // Rename
    kRenameNoReplace,   // RenameNoReplace
    kLink,              // Link
    kRemove,            // Remove
    kCreateFolders,     // CreateFolders, CreatePrivateFolders
    kSyncFolder,        // SyncFolder
    kList,              // ListFolder
    kStat,              // Stat, LinkStat, DataFile::Size and Id, FileLock::IsAt
    kIsOpenForWriting,  // IsOpenForWriting
    kKindOfFolder,      // KindOfFolder
    kWatch,             // WatchFolder
  };
  static constexpr size_t kOps = static_cast<size_t>(Op::kWatch) + 1;
  static const char* OpName(Op op);  // "rename-no-replace"

  // One call about to be made.
  struct Call {
    Op op;
    std::string_view path;  // the file or folder; for renames and links, the source
    std::string_view to;    // the target of a rename or link, else empty
  };
  // Returns an error to make the call fail with it (nothing is done), or no
  // error to let it through. A failed Close still closes the file.
  using Hook = std::function<errs::Error(const Call&)>;

  enum Fault { kNone, kEIO, kNoSpace, kShort };

  explicit FaultFileSystem(FileSystem* base) : base_(base) {}

  // Installs the hook (an empty one removes it).
  void SetHook(Hook hook);

  // Arms the n-th write counted from now (1 for the next one); n = 0 or
  // kNone disarms. Resets every count.
  void FailWrite(int64_t n, Fault fault);
  // Whether the armed write came.
  bool fired() const { return fired_; }
  // Makes every sync of a WritableFile (an output) fail with EIO.
  void FailSync(bool fail) { fail_sync_ = fail; }

  // Calls of op since the last FailWrite.
  int64_t count(Op op) const { return counts_[static_cast<size_t>(op)]; }
  int64_t writes() const { return count(Op::kWrite); }
  int64_t removes() const { return count(Op::kRemove); }
  int64_t locks() const { return count(Op::kOpenLock); }
  // Calls that can change a file or folder: opens for writing, writes,
  // truncations, renames, links, removals and folders made.
  int64_t changes() const;

  errs::Error NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* out) override;
  errs::Error NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) override;
  errs::Error OpenDataFile(const std::string& path, bool truncate, std::unique_ptr<DataFile>* out) override;
  errs::Error OpenDataFileReadOnly(const std::string& path, std::unique_ptr<DataFile>* out) override;
  errs::Error OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) override;
  errs::Error Rename(const std::string& from, const std::string& to) override;
  errs::Error RenameNoReplace(const std::string& from, const std::string& to) override;
  errs::Error Link(const std::string& from, const std::string& to) override;
  errs::Error Remove(const std::string& path) override;
  errs::Error CreateFolders(const std::string& path) override;
  errs::Error CreatePrivateFolders(const std::string& path) override;
  errs::Error SyncFolder(const std::string& path) override;
  errs::Error ListFolder(const std::string& path, std::vector<std::string>* names) override;
  errs::Error Stat(const std::string& path, FileInfo* info) override;
  errs::Error LinkStat(const std::string& path, FileInfo* info) override;
  errs::Error IsOpenForWriting(const std::string& path, bool* open) override;
  errs::Error KindOfFolder(const std::string& path, FolderKind* kind) override;
  errs::Error WatchFolder(const std::string& path, std::unique_ptr<FolderWatch>* out) override;
  int64_t Now() const override { return base_->Now(); }


 private:
  class SeqFile;
  class WFile;
  class DFile;
  class Lock;

  // Counts the call and asks the hook; *nth (optional) is the call's number
  // among those of its op.
  errs::Error Before(Op op, std::string_view path, std::string_view to = {}, int64_t* nth = nullptr);
  // Asks the hook about op on path, then opens through open (a call of the
  // base file system) and hands out what it opened wrapped in a Wrapper.
  template <class Wrapper, class Handle, class Open>
  errs::Error OpenWrapped(Op op, const std::string& path, Open open, std::unique_ptr<Handle>* out);
  // The fault of the nth write.
  Fault WriteFault(int64_t nth);

  FileSystem* const base_;
  std::mutex mu_;
  std::shared_ptr<const Hook> hook_;  // guarded by mu_
  std::array<std::atomic<int64_t>, kOps> counts_{};
  std::atomic<int64_t> fail_at_{0};
  std::atomic<Fault> fault_{kNone};
  std::atomic<bool> fired_{false};
  std::atomic<bool> fail_sync_{false};
};

}  // namespace fs

#endif  // TOVI_COMMON_FS_FAULTFS_H_
