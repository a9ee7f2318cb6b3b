// The store's window on the operating system. Every system call the store
// makes goes through Env and File, so that tests (and a fault-injection
// layer) can put their own implementation in place of the POSIX one.
#ifndef TOVI_STORE_FILE_H_
#define TOVI_STORE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/errs.h"

namespace store {

// Given for a file that does not exist where it is opened without creation.
extern const errs::Error ErrNotExist;  // "kvo: data file does not exist"

// Which file an open handle refers to: two handles with equal ids are the
// same file, whatever names it has had.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// An open data file: reading and writing, every write at the end.
class File {
 public:
  virtual ~File() = default;

  // Writes data with a single write call at the current end of the file.
  // *offset is where the first byte landed, *written how many bytes did.
  // Anything less than the whole of data is an error.
  virtual errs::Error Append(std::string_view data, int64_t* offset, size_t* written) = 0;
  // Positional read of up to n bytes; *got is short only at the end of file.
  virtual errs::Error ReadAt(int64_t offset, char* buf, size_t n, size_t* got) = 0;
  virtual errs::Error Size(int64_t* size) = 0;
  virtual errs::Error Sync() = 0;
  virtual errs::Error Truncate(int64_t size) = 0;
  virtual errs::Error Close() = 0;
  virtual errs::Error Id(FileId* id) = 0;
};

// A data file opened for locking: an exclusive advisory lock (flock) that
// excludes every other holder, in this process or another. It is not
// re-entrant: a second handle on the same file waits like another process.
// Destroying the handle releases the lock.
class FileLock {
 public:
  virtual ~FileLock() = default;

  // Tries once, without waiting; *taken is false while another holder has it.
  virtual errs::Error TryLock(bool* taken) = 0;
  virtual errs::Error Unlock() = 0;
  // Whether path still names the file this handle locks (false once another
  // file has been renamed over it), and the size of the file at path.
  virtual errs::Error IsAt(const std::string& path, bool* same, int64_t* size) = 0;
  virtual FileId id() const = 0;
};

// A file written from its start to its end: a translation's output.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // Hands data to the OS with a single write call. *written may fall short
  // of data without an error, as a write to a nearly full disk does; the
  // caller writes the rest.
  virtual errs::Error Append(std::string_view data, size_t* written) = 0;
  // Forces what was written to stable storage.
  virtual errs::Error Sync() = 0;
  // Closing can report a failure of writes that were accepted earlier.
  virtual errs::Error Close() = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // Creates path, or empties an existing file, for writing with mode 0666
  // less the umask. The POSIX implementation unless overridden, so that an
  // Env that only wraps the store's files still serves the translations.
  virtual errs::Error NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out);

  // Opens path for reading and appending, creating it with mode 0600 when
  // missing; truncate empties an existing file.
  virtual errs::Error OpenAppend(const std::string& path, bool truncate, std::unique_ptr<File>* out) = 0;
  // Opens path for reading only; never creates it (ErrNotExist when it is
  // missing). Every write through the handle fails. POSIX unless overridden.
  virtual errs::Error OpenReadOnly(const std::string& path, std::unique_ptr<File>* out);
  // Opens the existing file at path for locking; takes no lock yet. POSIX
  // unless overridden.
  virtual errs::Error OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out);
  // Replaces to with from in one step.
  virtual errs::Error Rename(const std::string& from, const std::string& to) = 0;
  virtual errs::Error Remove(const std::string& path) = 0;
  // Makes a rename in the folder that holds path durable.
  virtual errs::Error SyncDir(const std::string& path) = 0;

  static Env* Posix();
};

// The Env the store uses; the POSIX one unless a test installed another.
Env* CurrentEnv();
// Installs env (nullptr restores the POSIX one); the caller keeps ownership.
void SetEnvForTesting(Env* env);

}  // namespace store

#endif  // TOVI_STORE_FILE_H_
