// An Env for tests that counts the writes made through it (by the store's
// files and by translation outputs alike) and makes a chosen one fail.
//
//   store::FaultEnv env;
//   store::SetEnvForTesting(&env);
//   env.FailWrite(3, store::FaultEnv::kNoSpace);  // the third write from now
//   ...
//   store::SetEnvForTesting(nullptr);
//
// Faults:
//   kEIO      the write fails with EIO and writes nothing; later writes work.
//   kNoSpace  the write and every later one fail with ENOSPC, as on a full
//             disk.
//   kShort    the write takes only the first half of its bytes. A store file
//             then reports the short write as an error, as its contract asks;
//             an output file reports success with the short count, and the
//             caller must write the rest.
#ifndef TOVI_STORE_FAULTENV_H_
#define TOVI_STORE_FAULTENV_H_

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/file.h"

namespace store {

class FaultEnv : public Env {
 public:
  enum Fault { kNone, kEIO, kNoSpace, kShort };

  explicit FaultEnv(Env* base = Env::Posix()) : base_(base) {}

  // Arms the n-th write counted from now (1 for the next one); n = 0 or
  // kNone disarms. Resets the counters.
  void FailWrite(int64_t n, Fault fault) {
    writes_ = 0;
    removed_ = 0;
    changes_ = 0;
    locks_ = 0;
    failAt_ = fault == kNone ? 0 : n;
    fault_ = fault;
    fired_ = false;
  }
  int64_t writes() const { return writes_; }  // since the last FailWrite
  bool fired() const { return fired_; }       // whether the armed write came

  errs::Error OpenAppend(const std::string& path, bool truncate, std::unique_ptr<File>* out) override {
    changes_++;
    std::unique_ptr<File> f;
    if (errs::Error err = base_->OpenAppend(path, truncate, &f)) return err;
    *out = std::make_unique<FaultFile>(this, path, std::move(f));
    return errs::Error();
  }
  errs::Error OpenReadOnly(const std::string& path, std::unique_ptr<File>* out) override {
    std::unique_ptr<File> f;
    if (errs::Error err = base_->OpenReadOnly(path, &f)) return err;
    *out = std::make_unique<FaultFile>(this, path, std::move(f));
    return errs::Error();
  }
  errs::Error OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) override {
    locks_++;
    return base_->OpenFileLock(path, out);
  }
  errs::Error NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) override {
    changes_++;
    std::unique_ptr<WritableFile> f;
    if (errs::Error err = base_->NewWritableFile(path, &f)) return err;
    *out = std::make_unique<FaultWritableFile>(this, path, std::move(f));
    return errs::Error();
  }
  errs::Error Rename(const std::string& from, const std::string& to) override {
    changes_++;
    return base_->Rename(from, to);
  }
  errs::Error Remove(const std::string& path) override {
    removed_++;
    changes_++;
    return base_->Remove(path);
  }
  errs::Error SyncDir(const std::string& path) override { return base_->SyncDir(path); }

  int64_t removes() const { return removed_; }  // since the last FailWrite
  // Calls that can change a file or folder, since the last FailWrite: opens
  // for writing, writes, truncations, renames and removals.
  int64_t changes() const { return changes_ + writes_; }
  // Files opened for locking, since the last FailWrite.
  int64_t locks() const { return locks_; }
  // Makes every sync of an output file fail with EIO.
  void FailSync(bool fail) { failSync_ = fail; }

 private:
  // The fault for the write being made now, counting it.
  Fault next() {
    const int64_t n = ++writes_;
    if (failAt_ == 0) return kNone;
    if (n == failAt_) {
      fired_ = true;
      return fault_;
    }
    return n > failAt_ && fault_ == kNoSpace ? kNoSpace : kNone;
  }

  static errs::Error ErrorOf(Fault f, const std::string& path) {
    return errs::PathError("write", path, f == kEIO ? EIO : ENOSPC);
  }

  class FaultFile : public File {
   public:
    FaultFile(FaultEnv* env, std::string path, std::unique_ptr<File> base)
        : env_(env), path_(std::move(path)), base_(std::move(base)) {}
    errs::Error Append(std::string_view data, int64_t* offset, size_t* written) override {
      *written = 0;
      const Fault f = env_->next();
      if (f == kNone) return base_->Append(data, offset, written);
      if (f != kShort || data.size() < 2) return ErrorOf(f, path_);
      base_->Append(data.substr(0, data.size() / 2), offset, written);
      return errs::Error::New("write " + path_ + ": short write");
    }
    errs::Error ReadAt(int64_t o, char* buf, size_t n, size_t* got) override { return base_->ReadAt(o, buf, n, got); }
    errs::Error Size(int64_t* size) override { return base_->Size(size); }
    errs::Error Sync() override { return base_->Sync(); }
    errs::Error Truncate(int64_t size) override {
      env_->changes_++;
      return base_->Truncate(size);
    }
    errs::Error Close() override { return base_->Close(); }
    errs::Error Id(FileId* id) override { return base_->Id(id); }

   private:
    FaultEnv* env_;
    std::string path_;
    std::unique_ptr<File> base_;
  };

  class FaultWritableFile : public WritableFile {
   public:
    FaultWritableFile(FaultEnv* env, std::string path, std::unique_ptr<WritableFile> base)
        : env_(env), path_(std::move(path)), base_(std::move(base)) {}
    errs::Error Append(std::string_view data, size_t* written) override {
      *written = 0;
      const Fault f = env_->next();
      if (f == kNone) return base_->Append(data, written);
      if (f != kShort) return ErrorOf(f, path_);
      return base_->Append(data.substr(0, (data.size() + 1) / 2), written);
    }
    errs::Error Sync() override {
      if (env_->failSync_) return errs::PathError("sync", path_, EIO);
      return base_->Sync();
    }
    errs::Error Close() override { return base_->Close(); }

   private:
    FaultEnv* env_;
    std::string path_;
    std::unique_ptr<WritableFile> base_;
  };

  Env* base_;
  std::atomic<int64_t> writes_{0};
  std::atomic<int64_t> failAt_{0};
  std::atomic<bool> fired_{false};
  std::atomic<int64_t> removed_{0};
  std::atomic<int64_t> changes_{0};
  std::atomic<int64_t> locks_{0};
  std::atomic<bool> failSync_{false};
  Fault fault_ = kNone;
};

}  // namespace store

#endif  // TOVI_STORE_FAULTENV_H_
