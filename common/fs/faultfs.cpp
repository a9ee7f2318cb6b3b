#include "common/fs/faultfs.h"

#include <cerrno>

namespace fs {

namespace {

errs::Error WriteError(FaultFileSystem::Fault f, std::string_view path) {
  return errs::PathError("write", path, f == FaultFileSystem::kEIO ? EIO : ENOSPC);
}

}  // namespace

const char* FaultFileSystem::OpName(Op op) {
  switch (op) {
    case Op::kOpenRead: return "open-read";
    case Op::kRead: return "read";
    case Op::kCreate: return "create";
    case Op::kOpenData: return "open-data";
    case Op::kWrite: return "write";
    case Op::kSync: return "sync";
    case Op::kTruncate: return "truncate";
    case Op::kClose: return "close";
    case Op::kOpenLock: return "open-lock";
    case Op::kLock: return "lock";
    case Op::kRename: return "rename";
    case Op::kRenameNoReplace: return "rename-no-replace";
    case Op::kLink: return "link";
    case Op::kRemove: return "remove";
    case Op::kCreateFolders: return "create-folders";
    case Op::kSyncFolder: return "sync-folder";
    case Op::kList: return "list";
    case Op::kStat: return "stat";
    case Op::kIsOpenForWriting: return "is-open-for-writing";
    case Op::kKindOfFolder: return "kind-of-folder";
    case Op::kWatch: return "watch";
  }
  return "?";
}

void FaultFileSystem::SetHook(Hook hook) {
  std::shared_ptr<const Hook> h;
  if (hook) h = std::make_shared<const Hook>(std::move(hook));
  std::lock_guard<std::mutex> l(mu_);
  hook_ = std::move(h);
}

void FaultFileSystem::FailWrite(int64_t n, Fault fault) {
  for (auto& c : counts_) c = 0;
  fail_at_ = fault == kNone ? 0 : n;
  fault_ = fault;
  fired_ = false;
}

int64_t FaultFileSystem::changes() const {
  int64_t n = 0;
  for (Op op : {Op::kCreate, Op::kOpenData, Op::kWrite, Op::kTruncate, Op::kRename, Op::kRenameNoReplace, Op::kLink,
                Op::kRemove, Op::kCreateFolders}) {
    n += count(op);
  }
  return n;
}

errs::Error FaultFileSystem::Before(Op op, std::string_view path, std::string_view to, int64_t* nth) {
  const int64_t n = ++counts_[static_cast<size_t>(op)];
  if (nth != nullptr) *nth = n;
  std::shared_ptr<const Hook> hook;
  {
    std::lock_guard<std::mutex> l(mu_);
    hook = hook_;
  }
  if (hook == nullptr) return errs::Error();
  return (*hook)(Call{op, path, to});
}

FaultFileSystem::Fault FaultFileSystem::WriteFault(int64_t nth) {
  const int64_t at = fail_at_;
  if (at == 0) return kNone;
  if (nth == at) {
    fired_ = true;
    return fault_;
  }
  return nth > at && fault_ == kNoSpace ? kNoSpace : kNone;
}

class FaultFileSystem::SeqFile : public SequentialFile {
 public:
  SeqFile(FaultFileSystem* fs, std::string path, std::unique_ptr<SequentialFile> base)
      : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}

  errs::Error Read(char* buf, size_t n, size_t* got) override {
    *got = 0;
    if (errs::Error err = fs_->Before(Op::kRead, path_)) return err;
    return base_->Read(buf, n, got);
  }

 private:
  FaultFileSystem* fs_;
  std::string path_;
  std::unique_ptr<SequentialFile> base_;
};

class FaultFileSystem::WFile : public WritableFile {
 public:
  WFile(FaultFileSystem* fs, std::string path, std::unique_ptr<WritableFile> base)
      : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}

  errs::Error Append(std::string_view data, size_t* written) override {
    *written = 0;
    int64_t nth = 0;
    if (errs::Error err = fs_->Before(Op::kWrite, path_, {}, &nth)) return err;
    const Fault f = fs_->WriteFault(nth);
    if (f == kNone) return base_->Append(data, written);
    if (f != kShort) return WriteError(f, path_);
    return base_->Append(data.substr(0, (data.size() + 1) / 2), written);
  }

  errs::Error Sync() override {
    if (errs::Error err = fs_->Before(Op::kSync, path_)) return err;
    if (fs_->fail_sync_) return errs::PathError("sync", path_, EIO);
    return base_->Sync();
  }

  errs::Error Close() override {
    errs::Error err = fs_->Before(Op::kClose, path_);
    errs::Error close_err = base_->Close();
    return err ? err : close_err;
  }

 private:
  FaultFileSystem* fs_;
  std::string path_;
  std::unique_ptr<WritableFile> base_;
};

class FaultFileSystem::DFile : public DataFile {
 public:
  DFile(FaultFileSystem* fs, std::string path, std::unique_ptr<DataFile> base)
      : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}

  errs::Error Append(std::string_view data, int64_t* offset, size_t* written) override {
    *written = 0;
    int64_t nth = 0;
    if (errs::Error err = fs_->Before(Op::kWrite, path_, {}, &nth)) return err;
    const Fault f = fs_->WriteFault(nth);
    if (f == kNone) return base_->Append(data, offset, written);
    if (f != kShort || data.size() < 2) return WriteError(f, path_);
    base_->Append(data.substr(0, data.size() / 2), offset, written);
    return errs::Error(errs::Kind::kIOError, "write " + path_ + ": short write");
  }

  errs::Error ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    if (errs::Error err = fs_->Before(Op::kRead, path_)) return err;
    return base_->ReadAt(offset, buf, n, got);
  }

  errs::Error Size(int64_t* size) override {
    if (errs::Error err = fs_->Before(Op::kStat, path_)) return err;
    return base_->Size(size);
  }

  errs::Error Sync() override {
    if (errs::Error err = fs_->Before(Op::kSync, path_)) return err;
    return base_->Sync();
  }

  errs::Error Truncate(int64_t size) override {
    if (errs::Error err = fs_->Before(Op::kTruncate, path_)) return err;
    return base_->Truncate(size);
  }

  errs::Error Close() override {
    errs::Error err = fs_->Before(Op::kClose, path_);
    errs::Error close_err = base_->Close();
    return err ? err : close_err;
  }

  errs::Error Id(FileId* id) override {
    if (errs::Error err = fs_->Before(Op::kStat, path_)) return err;
    return base_->Id(id);
  }

 private:
  FaultFileSystem* fs_;
  std::string path_;
  std::unique_ptr<DataFile> base_;
};

class FaultFileSystem::Lock : public FileLock {
 public:
  Lock(FaultFileSystem* fs, std::string path, std::unique_ptr<FileLock> base)
      : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}

  errs::Error TryLock(bool* taken) override {
    *taken = false;
    if (errs::Error err = fs_->Before(Op::kLock, path_)) return err;
    return base_->TryLock(taken);
  }
  errs::Error Unlock() override { return base_->Unlock(); }
  errs::Error IsAt(const std::string& path, bool* same, int64_t* size) override {
    if (errs::Error err = fs_->Before(Op::kStat, path)) return err;
    return base_->IsAt(path, same, size);
  }
  FileId id() const override { return base_->id(); }

 private:
  FaultFileSystem* fs_;
  std::string path_;
  std::unique_ptr<FileLock> base_;
};

template <class Wrapper, class Handle, class Open>
errs::Error FaultFileSystem::OpenWrapped(Op op, const std::string& path, Open open, std::unique_ptr<Handle>* out) {
  out->reset();
  if (errs::Error err = Before(op, path)) return err;
  std::unique_ptr<Handle> opened;
  if (errs::Error err = open(&opened)) return err;
  *out = std::make_unique<Wrapper>(this, path, std::move(opened));
  return errs::Error();
}

errs::Error FaultFileSystem::NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* out) {
  return OpenWrapped<SeqFile>(
      Op::kOpenRead, path, [&](std::unique_ptr<SequentialFile>* f) { return base_->NewSequentialFile(path, f); }, out);
}

errs::Error FaultFileSystem::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) {
  return OpenWrapped<WFile>(
      Op::kCreate, path, [&](std::unique_ptr<WritableFile>* f) { return base_->NewWritableFile(path, f); }, out);
}

errs::Error FaultFileSystem::OpenDataFile(const std::string& path, bool truncate, std::unique_ptr<DataFile>* out) {
  return OpenWrapped<DFile>(
      Op::kOpenData, path, [&](std::unique_ptr<DataFile>* f) { return base_->OpenDataFile(path, truncate, f); }, out);
}

errs::Error FaultFileSystem::OpenDataFileReadOnly(const std::string& path, std::unique_ptr<DataFile>* out) {
  return OpenWrapped<DFile>(
      Op::kOpenRead, path, [&](std::unique_ptr<DataFile>* f) { return base_->OpenDataFileReadOnly(path, f); }, out);
}

errs::Error FaultFileSystem::OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) {
  return OpenWrapped<Lock>(
      Op::kOpenLock, path, [&](std::unique_ptr<FileLock>* f) { return base_->OpenFileLock(path, f); }, out);
}

errs::Error FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (errs::Error err = Before(Op::kRename, from, to)) return err;
  return base_->Rename(from, to);
}

errs::Error FaultFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (errs::Error err = Before(Op::kRenameNoReplace, from, to)) return err;
  return base_->RenameNoReplace(from, to);
}

errs::Error FaultFileSystem::Link(const std::string& from, const std::string& to) {
  if (errs::Error err = Before(Op::kLink, from, to)) return err;
  return base_->Link(from, to);
}

errs::Error FaultFileSystem::Remove(const std::string& path) {
  if (errs::Error err = Before(Op::kRemove, path)) return err;
  return base_->Remove(path);
}

errs::Error FaultFileSystem::CreateFolders(const std::string& path) {
  if (errs::Error err = Before(Op::kCreateFolders, path)) return err;
  return base_->CreateFolders(path);
}

errs::Error FaultFileSystem::CreatePrivateFolders(const std::string& path) {
  if (errs::Error err = Before(Op::kCreateFolders, path)) return err;
  return base_->CreatePrivateFolders(path);
}

errs::Error FaultFileSystem::SyncFolder(const std::string& path) {
  if (errs::Error err = Before(Op::kSyncFolder, path)) return err;
  return base_->SyncFolder(path);
}

errs::Error FaultFileSystem::ListFolder(const std::string& path, std::vector<std::string>* names) {
  if (errs::Error err = Before(Op::kList, path)) return err;
  return base_->ListFolder(path, names);
}

errs::Error FaultFileSystem::Stat(const std::string& path, FileInfo* info) {
  if (errs::Error err = Before(Op::kStat, path)) return err;
  return base_->Stat(path, info);
}

errs::Error FaultFileSystem::LinkStat(const std::string& path, FileInfo* info) {
  if (errs::Error err = Before(Op::kStat, path)) return err;
  return base_->LinkStat(path, info);
}

errs::Error FaultFileSystem::IsOpenForWriting(const std::string& path, bool* open) {
  *open = false;
  if (errs::Error err = Before(Op::kIsOpenForWriting, path)) return err;
  return base_->IsOpenForWriting(path, open);
}

errs::Error FaultFileSystem::KindOfFolder(const std::string& path, FolderKind* kind) {
  if (errs::Error err = Before(Op::kKindOfFolder, path)) return err;
  return base_->KindOfFolder(path, kind);
}

errs::Error FaultFileSystem::WatchFolder(const std::string& path, std::unique_ptr<FolderWatch>* out) {
  out->reset();
  if (errs::Error err = Before(Op::kWatch, path)) return err;
  return base_->WatchFolder(path, out);
}

}  // namespace fs
