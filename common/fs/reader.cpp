#include "common/fs/reader.h"

#include <algorithm>
#include <cstring>

namespace fs {

namespace {

class StringFile : public SequentialFile {
 public:
  explicit StringFile(std::string_view text) : rest_(text) {}

  errs::Error Read(char* buf, size_t n, size_t* got) override {
    *got = std::min(n, rest_.size());
    std::memcpy(buf, rest_.data(), *got);
    rest_.remove_prefix(*got);
    return errs::Error();
  }

 private:
  std::string_view rest_;
};

}  // namespace

std::unique_ptr<SequentialFile> NewStringFile(std::string_view text) { return std::make_unique<StringFile>(text); }

BufferedReader::BufferedReader(std::unique_ptr<SequentialFile> file, size_t initial_size, size_t max_size)
    : file_(std::move(file)),
      cap_(std::max<size_t>(std::min(initial_size, max_size), 1)),
      max_(std::max(max_size, cap_)) {
  buf_.reset(new char[cap_]);
}

BufferedReader::~BufferedReader() = default;

errs::Error BufferedReader::Fill(bool* eof) {
  *eof = false;
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == cap_) {
    if (full()) return errs::Errorf(errs::Kind::kInvalidData, "more than %zu bytes in one piece", max_);
    const size_t bigger = cap_ > max_ / 2 ? max_ : cap_ * 2;
    std::unique_ptr<char[]> grown(new char[bigger]);
    std::memcpy(grown.get(), buf_.get(), end_);
    buf_ = std::move(grown);
    cap_ = bigger;
  }
  size_t got = 0;
  if (errs::Error err = file_->Read(buf_.get() + end_, cap_ - end_, &got)) return err;
  end_ += got;
  *eof = got == 0;
  return errs::Error();
}

}  // namespace fs
