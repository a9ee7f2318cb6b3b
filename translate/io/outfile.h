// The output file of a translation, in both directions, made through the
// file system the caller hands in.
//
//   OutFile out(fs);
//   if (errs::Error err = out.Create(tmp_path, final_path)) return err;
//   out.buf().append(row);                  // a row (an interchange) at a time,
//   if (errs::Error err = out.Push()) ...   // offered after every one
//   if (errs::Error err = out.Close()) ...  // the file may be incomplete
//
// The writers build their text straight in buf() (see sink.h). Bytes reach
// the OS in blocks of about kBufferSize: nobody reads an output
// before it is complete (it is written under a temporary name), so rows need
// not reach the file one by one. Close, and the destructor on every other
// way out (a failure, a stop), hand over whatever is left, so a failed
// translation's rows reach the file it leaves behind.
//
// The first failure sticks: every later Push and Close returns it, so
// an output that lost bytes can never be reported as complete.
#ifndef TOVI_TRANSLATE_IO_OUTFILE_H_
#define TOVI_TRANSLATE_IO_OUTFILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/io/sink.h"

namespace translate {

class OutFile : public Sink {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Writes through fs, which must outlive the OutFile.
  explicit OutFile(fs::FileSystem* fs) : fs_(fs) {}
  ~OutFile() override;  // closes without reporting; call Close to learn the outcome

  // Creates (or truncates) the file at path and locks it until the OutFile
  // goes, so that a later pass can tell the temporary file of a live writer
  // from one a dead run left (RemoveDeadTemporaries). Its errors name the
  // file as shown_as (path when empty): an output is written under a hidden
  // temporary name, and the user knows it by its final one.
  errs::Error Create(const std::string& path, const std::string& shown_as = "");
  // Hands buf() to the OS once it holds kBufferSize bytes or more. Failures
  // come back as the OS's error ("write <shown_as>: no space left on
  // device").
  errs::Error Push() override;
  // Pushes what is left and closes the file; the first failure wins. A
  // second call returns the same outcome. With sync the bytes are forced to
  // stable storage first, as they must be before the input is deleted.
  errs::Error Close(bool sync = false);

  const std::string& path() const { return path_; }

 private:
  // Hands everything buffered to the OS now.
  errs::Error flush();
  errs::Error writeAll(std::string_view data);
  // Keeps err as the first failure, told of the file's shown name.
  errs::Error fail(const errs::Error& err);

  fs::FileSystem* const fs_;
  std::string path_;
  std::string shown_;
  std::unique_ptr<fs::WritableFile> file_;
  std::unique_ptr<fs::FileLock> lock_;  // held past Close, until the file is published
  errs::Error err_;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_IO_OUTFILE_H_
