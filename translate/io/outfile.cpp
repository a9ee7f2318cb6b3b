#include "translate/io/outfile.h"

#include <cerrno>

namespace translate {

OutFile::~OutFile() { Close(); }

errs::Error OutFile::Create(const std::string& path, const std::string& shown_as) {
  path_ = path;
  shown_ = shown_as.empty() ? path : shown_as;
  buf_.clear();
  buf_.reserve(kBufferSize);
  err_ = errs::Error();
  if (file_ != nullptr) file_->Close();
  file_.reset();
  lock_.reset();
  if (errs::Error err = fs_->NewWritableFile(path, &file_)) return fail(err);
  // A file system without locks only loses the telling of dead runs' files.
  bool taken = false;
  if (fs_->OpenFileLock(path, &lock_) || lock_->TryLock(&taken)) lock_.reset();
  return errs::Error();
}

errs::Error OutFile::fail(const errs::Error& err) { return err_ = err.ForPath(shown_); }

errs::Error OutFile::writeAll(std::string_view data) {
  if (err_) return err_;
  if (file_ == nullptr) return fail(errs::PathError("write", shown_, EBADF));
  while (!data.empty()) {
    size_t n = 0;
    if (errs::Error err = file_->Append(data, &n)) return fail(err);
    // A write that takes nothing and reports nothing would repeat forever.
    if (n == 0) return fail(errs::PathError("write", shown_, EIO));
    data.remove_prefix(n);
  }
  return errs::Error();
}

errs::Error OutFile::flush() {
  errs::Error err = writeAll(buf_);
  buf_.clear();  // after a failure nothing more reaches the file
  return err;
}

errs::Error OutFile::Push() {
  if (buf_.size() < kBufferSize) return err_;
  return flush();
}

errs::Error OutFile::Close(bool sync) {
  if (file_ == nullptr) return err_;
  flush();
  if (sync && !err_) {
    if (errs::Error err = file_->Sync()) fail(err);
  }
  errs::Error close_err = file_->Close();
  file_.reset();
  if (!err_ && close_err) fail(close_err);
  return err_;
}

}  // namespace translate
