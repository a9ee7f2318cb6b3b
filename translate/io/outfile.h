// The output file of a translation, in both directions. The file is made
// through the translation's file system (for now CurrentFileSystem), so that
// tests can make its writes fail.
//
//   OutFile out;
//   if (errs::Error err = out.Create(path)) return err;
//   out.buf().append(row);                  // EDI to CSV: a row at a time,
//   if (errs::Error err = out.Push()) ...   // offered after every row
//   ... or out.Write(bytes) through a BufferedWriter (CSV to EDI)
//   if (errs::Error err = out.Close()) ...  // the file may be incomplete
//
// Bytes reach the OS in blocks of about kBufferSize: nobody reads an output
// before it is complete (it is written under a temporary name), so rows need
// not reach the file one by one. Close, and the destructor on every other
// way out (a failure, a stop), hand over whatever is left, so a failed
// translation's rows reach the file it leaves behind.
//
// The first failure sticks: every later Write, Push and Close returns it, so
// an output that lost bytes can never be reported as complete.
#ifndef TOVI_TRANSLATE_IO_OUTFILE_H_
#define TOVI_TRANSLATE_IO_OUTFILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace translate {

// Where a writer's bytes go.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual errs::Error Write(std::string_view data) = 0;
};

class OutFile : public Writer {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  OutFile() = default;
  ~OutFile() override;  // closes without reporting; call Close to learn the outcome
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Creates (or truncates) the file at path.
  errs::Error Create(const std::string& path);
  // The buffer to append to; Push hands it to the OS once it holds
  // kBufferSize bytes or more.
  std::string& buf() { return buf_; }
  errs::Error Push();
  // Appends data to the buffer, handing the buffer to the OS when it fills;
  // failures come back as the OS's error ("write <path>: no space left on
  // device").
  errs::Error Write(std::string_view data) override;
  // Hands everything buffered to the OS now.
  errs::Error Flush();
  // Pushes what is left and closes the file; the first failure wins. A
  // second call returns the same outcome. With sync the bytes are forced to
  // stable storage first, as they must be before the input is deleted.
  errs::Error Close(bool sync = false);

  const std::string& path() const { return path_; }

 private:
  errs::Error writeAll(std::string_view data);

  std::string path_;
  std::string buf_;
  std::unique_ptr<fs::WritableFile> file_;
  errs::Error err_;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_IO_OUTFILE_H_
