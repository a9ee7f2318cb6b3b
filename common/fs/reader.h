// The buffer between a SequentialFile and a reader that cuts its input into
// pieces (X12 segments, CSV lines): the reader looks at the bytes read and
// not yet consumed, consumes what it has taken, and asks for more when a
// piece runs past the end of what is buffered.
//
//   fs::BufferedReader in(std::move(file), 64 << 10, 64 << 20);
//   for (;;) {
//     std::string_view rest = in.view();
//     ... a whole piece in rest: take it, then in.Consume(its length) ...
//     bool eof;
//     if (errs::Error err = in.Fill(&eof)) return err;
//     if (eof) ... what is left is the last, unfinished piece ...
//   }
//
// The buffer grows (doubling) only when unconsumed bytes fill it, so it
// ends as large as the longest piece, never larger than its cap.
#ifndef TOVI_COMMON_FS_READER_H_
#define TOVI_COMMON_FS_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace fs {

// A SequentialFile over text held in memory, which must outlive it: a
// reader's input given as a string.
std::unique_ptr<SequentialFile> NewStringFile(std::string_view text);

class BufferedReader {
 public:
  // Reads file through a buffer of initial_size bytes that may grow to
  // max_size.
  BufferedReader(std::unique_ptr<SequentialFile> file, size_t initial_size, size_t max_size = SIZE_MAX);
  ~BufferedReader();
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // The bytes read and not yet consumed. They may be changed in place (a
  // reader may turn CR LF into LF); pointers and views into them last until
  // the next Fill.
  char* data() { return buf_.get() + pos_; }
  const char* data() const { return buf_.get() + pos_; }
  size_t size() const { return end_ - pos_; }
  std::string_view view() const { return std::string_view(data(), size()); }

  // Drops the first n of the buffered bytes (n <= size()).
  void Consume(size_t n) { pos_ += n; }

  // Reads more behind the buffered bytes with one read of the file; *eof
  // when the file holds nothing more (the buffered bytes stay). Moves the
  // unconsumed bytes to the front of the buffer first, and grows it when
  // they fill it. When they fill max_size bytes (full()) nothing more can
  // be read: an error of kind kInvalidData, which a reader should answer
  // with its own words before it gets there.
  errs::Error Fill(bool* eof);
  // Whether unconsumed bytes fill the largest buffer allowed.
  bool full() const { return size() >= max_; }
  size_t capacity() const { return cap_; }

 private:
  std::unique_ptr<SequentialFile> file_;
  std::unique_ptr<char[]> buf_;
  size_t cap_;
  const size_t max_;
  size_t pos_ = 0;  // the first unconsumed byte
  size_t end_ = 0;  // the end of the bytes read
};

}  // namespace fs

#endif  // TOVI_COMMON_FS_READER_H_
