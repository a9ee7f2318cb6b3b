#include "translate/io/outfile.h"

#include <cerrno>

#include "translate/fsshim/fsshim.h"

namespace translate {

OutFile::~OutFile() { Close(); }

errs::Error OutFile::Create(const std::string& path) {
  path_ = path;
  buf_.clear();
  buf_.reserve(kBufferSize);
  err_ = errs::Error();
  if (file_ != nullptr) file_->Close();
  file_.reset();
  return err_ = CurrentFileSystem()->NewWritableFile(path, &file_);
}

errs::Error OutFile::writeAll(std::string_view data) {
  if (err_) return err_;
  if (file_ == nullptr) return err_ = errs::PathError("write", path_, EBADF);
  while (!data.empty()) {
    size_t n = 0;
    if (errs::Error err = file_->Append(data, &n)) return err_ = err;
    // A write that takes nothing and reports nothing would repeat forever.
    if (n == 0) return err_ = errs::PathError("write", path_, EIO);
    data.remove_prefix(n);
  }
  return errs::Error();
}

errs::Error OutFile::Flush() {
  errs::Error err = writeAll(buf_);
  buf_.clear();  // after a failure nothing more reaches the file
  return err;
}

errs::Error OutFile::Push() {
  if (buf_.size() < kBufferSize) return err_;
  return Flush();
}

errs::Error OutFile::Write(std::string_view data) {
  if (err_) return err_;
  // A block larger than the buffer goes straight through.
  if (buf_.size() + data.size() > kBufferSize && !buf_.empty()) {
    if (errs::Error err = Flush()) return err;
  }
  if (data.size() >= kBufferSize) return writeAll(data);
  buf_.append(data);
  return errs::Error();
}

errs::Error OutFile::Close(bool sync) {
  if (file_ == nullptr) return err_;
  Flush();
  if (sync && !err_) err_ = file_->Sync();
  errs::Error close_err = file_->Close();
  file_.reset();
  if (!err_) err_ = close_err;
  return err_;
}

}  // namespace translate
