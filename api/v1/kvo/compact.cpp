#include <string>

#include "api/v1/kvo/store.h"
#include "api/v1/kvo/store_internal.h"

namespace kvo {
namespace {

constexpr size_t kCopyBatch = 1 << 20;

errs::Error AppendAll(File* to, std::string* batch) {
  int64_t offset;
  size_t written;
  errs::Error err = to->Append(*batch, &offset, &written);
  batch->clear();
  return err;
}

}  // namespace

errs::Error CopyLiveRecords(const keydir& dir, File* from, File* to) {
  std::string batch;
  std::string value;
  errs::Error err;
  dir.keys.ForEach([&](std::string_view key, const keydirEntry& entry) {
    err = ReadValue(from, entry, &value);
    if (err) return false;
    AppendRecord(&batch, key, value, entry.expiry);
    if (batch.size() >= kCopyBatch) err = AppendAll(to, &batch);
    return !err;
  });
  if (err || batch.empty()) return err;
  return AppendAll(to, &batch);
}

// The copies go to "<file>~", emptied first so that records left there by
// an interrupted compaction never mix with them. Only once the copy is on
// stable storage does it replace the data file, by a rename that swaps the
// two in one step: at every moment the data file's name holds either the
// old file or the complete new one. Until the rename succeeds the store
// stays open on the old file.
errs::Error Store::Compact() {
  std::lock_guard<std::mutex> lock(mu);
  isReady();
  Env* env = CurrentEnv();
  const std::string tmp = filename_ + "~";
  std::unique_ptr<File> out;
  if (errs::Error err = env->OpenAppend(tmp, true, &out)) return err;
  errs::Error err = CopyLiveRecords(*keydir_, activeFile->file.get(), out.get());
  if (!err) err = out->Sync();
  errs::Error close_err = out->Close();
  if (!err) err = close_err;
  if (!err) err = env->Rename(tmp, filename_);
  if (err) return err;
  release();
  errs::Error sync_err = env->SyncDir(filename_);
  if (errs::Error open_err = open()) return open_err;
  return sync_err;
}

errs::Error Store::AutoCompact() {
  if (FillRatio < AutoCompactRatio && CapKeys > MinCapKeys) return Compact();
  return errs::Error();
}

}  // namespace kvo
