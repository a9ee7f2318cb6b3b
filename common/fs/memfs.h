// A whole file system in memory, for tests: folders, files with inode ids,
// sizes and times, locks, renames and links, writers, folder kinds and
// notifications of arrivals, and what a power loss forgets.
//
//   fs::MemFileSystem mem;
//   mem.CreateFolders("/in");
//   ... the code under test writes, syncs and renames through &mem ...
//   mem.LosePower();  // what was not synced is gone
//
// Durability follows what the programs ask of a real disk: a file's content
// survives a power loss once a handle's Sync made it durable, and a folder's
// entries (names created, renamed over or removed) once SyncFolder did. So
// LosePower turns every file back to its last synced content (empty when it
// was never synced) and every folder back to its last synced entries: a file
// written and synced in a folder not synced since is gone, a file renamed
// and not yet synced in its new folder is back under its old name. Folders
// made by CreateFolders count as synced at once: a test's folders are set up
// before the work, and the files in them are what is at stake. Handles open
// across LosePower see the files as they are after it.
//
// Paths: "/" separates names; ".", ".." and doubled slashes are resolved by
// their text. A relative path starts at the root too, as if the process's
// working folder were the root. There are no symbolic links.
//
// Every method is safe to call from any thread. Handles may outlive the
// MemFileSystem.
#ifndef TOVI_COMMON_FS_MEMFS_H_
#define TOVI_COMMON_FS_MEMFS_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/fs/fs.h"

namespace fs {

class MemFileSystem : public FileSystem {
 public:
  // The clock starts at 2024-01-01 00:00:00 UTC and moves only when told.
  static constexpr int64_t kStartNs = int64_t{1704067200} * 1000000000;

  MemFileSystem();
  ~MemFileSystem() override;
  MemFileSystem(const MemFileSystem&) = delete;
  MemFileSystem& operator=(const MemFileSystem&) = delete;

  // The clock that stamps modification and change times, in ns since 1970.
  int64_t Now() const override;
  void SetNow(int64_t ns);
  void Advance(std::chrono::nanoseconds d);

  // The kind KindOfFolder gives for the folder at path and every folder
  // below it that has no kind of its own; folders are local unless set.
  // Files in network folders can not be asked IsOpenForWriting, and network
  // folders can not be watched (kUnsupported), as on a real one.
  void SetFolderKind(const std::string& path, FolderKind kind);

  // Forgets every change not yet synced (see above).
  void LosePower();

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
  errs::Error CreatePrivateFolders(const std::string& path) override { return CreateFolders(path); }
  errs::Error SyncFolder(const std::string& path) override;
  errs::Error ListFolder(const std::string& path, std::vector<std::string>* names) override;
  errs::Error Stat(const std::string& path, FileInfo* info) override;
  errs::Error LinkStat(const std::string& path, FileInfo* info) override;
  errs::Error IsOpenForWriting(const std::string& path, bool* open) override;
  errs::Error KindOfFolder(const std::string& path, FolderKind* kind) override;
  errs::Error WatchFolder(const std::string& path, std::unique_ptr<FolderWatch>* out) override;

  struct State;  // shared with the handles

 private:
  errs::Error Move(const std::string& from, const std::string& to, bool replace);

  std::shared_ptr<State> state_;
};

}  // namespace fs

#endif  // TOVI_COMMON_FS_MEMFS_H_
