#include <string>

#include "common/exepath.h"
#include "store/store.h"
#include "store/store_internal.h"

namespace store {
namespace {

constexpr size_t kCopyBatch = 1 << 20;

errs::Error AppendAll(fs::DataFile* to, std::string* batch) {
  int64_t offset;
  size_t written;
  errs::Error err = to->Append(*batch, &offset, &written);
  batch->clear();
  return err;
}

}  // namespace

// Records are copied as they are, checksum and expiry day included, once
// their checksum has been checked: a value damaged since it was loaded stops
// the compaction instead of being copied under a fresh checksum. Damage
// found at load is left behind.
errs::Error CopyLiveRecords(const keydir& dir, fs::DataFile* from, fs::DataFile* to) {
  std::string batch;
  std::string record;
  errs::Error err;
  dir.keys.ForEach([&](std::string_view key, const keydirEntry& entry) {
    if (entry.damaged()) return true;
    err = ReadRecord(from, key, entry, &record);
    if (err) return false;
    batch += record;
    if (batch.size() >= kCopyBatch) err = AppendAll(to, &batch);
    return !err;
  });
  if (err || batch.empty()) return err;
  return AppendAll(to, &batch);
}

errs::Error Store::Compact() {
  Writing w;
  if (errs::Error err = beginWrite(&w, true)) return err;
  return compactLocked(&w);
}

errs::Error Store::AutoCompact() {
  if (FillRatio < AutoCompactRatio && CapKeys > MinCapKeys) return Compact();
  return errs::Error();
}

errs::Error Store::Usage(FileUsage* out) {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  return usageLocked(out);
}

errs::Error Store::usageLocked(FileUsage* out) {
  *out = FileUsage();
  keydir_->keys.ForEach([out](std::string_view key, const keydirEntry& entry) {
    if (!entry.damaged()) out->live_bytes += kHeaderSize + static_cast<int64_t>(key.size()) + entry.vsz;
    return true;
  });
  return activeFile->file->Size(&out->file_bytes);
}

errs::Error Store::CompactIfWasteful(bool* compacted) {
  if (compacted != nullptr) *compacted = false;
  Writing w;
  if (errs::Error err = beginWrite(&w, true)) return err;
  FileUsage usage;
  if (errs::Error err = usageLocked(&usage)) return err;
  const int64_t dead = usage.dead_bytes();
  if (dead <= usage.file_bytes / 2 || dead <= CompactMinDeadBytes) return errs::Error();
  if (errs::Error err = compactLocked(&w)) return err;
  if (compacted != nullptr) *compacted = true;
  return errs::Error();
}

// Runs with the lock held and every record of the file read in, so that no
// other writer's record is left behind. The copies go to "<file>~", emptied
// first so that records left there by an interrupted compaction never mix
// with them. Only once the copy is on stable storage does it replace the
// data file, by a rename that swaps the two in one step: at every moment the
// data file's name holds either the old file or the complete new one. The
// new file is locked before the rename, so that an opener that finds it at
// the path waits like one that found the old file. Until the rename
// succeeds the store stays open on the old file. Damage is judged again
// under the lock before it is dropped, so that a record another writer was
// appending while this store loaded is never taken for damage and lost.
errs::Error Store::compactLocked(Writing* w) {
  if (!damaged_.empty()) {
    release();
    if (errs::Error err = open()) return err;
  }
  const std::string tmp = filename_ + "~";
  std::unique_ptr<fs::DataFile> out;
  if (errs::Error err = fs_->OpenDataFile(tmp, true, &out)) return err;
  errs::Error err = CopyLiveRecords(*keydir_, activeFile->file.get(), out.get());
  if (!err) err = out->Sync();
  errs::Error close_err = out->Close();
  if (!err) err = close_err;
  std::unique_ptr<fs::FileLock> next;
  if (!err) err = fs_->OpenFileLock(tmp, &next);
  bool taken = false;
  if (!err) err = next->TryLock(&taken);
  if (!err && !taken) err = errs::Errorf(errs::Kind::kBusy, "kvo: %s is locked by another process", tmp.c_str());
  if (!err) err = fs_->Rename(tmp, filename_);
  if (err) return err;
  w->file.Replace(std::move(next));
  release();
  const std::string folder = paths::FolderOf(filename_);
  errs::Error sync_err = fs_->SyncFolder(folder.empty() ? "." : folder);
  if (errs::Error open_err = open()) return open_err;
  return sync_err;
}

}  // namespace store
