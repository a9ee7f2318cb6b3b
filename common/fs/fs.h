// The one window on files and folders. Everything the programs do to the file
// system goes through a FileSystem handed in by whoever owns the work (a
// program's main, a test), never through a global: the record store, the X12
// and CSV readers, the output files, publication and the run loop.
//
// Three implementations:
//   PosixFileSystem()     the real one;
//   MemFileSystem         (memfs.h) everything in memory, including what a
//                         power loss forgets: changes not yet synced;
//   FaultFileSystem       (faultfs.h) wraps another and makes any call fail,
//                         or holds it, when a test says so.
//
// Paths are plain strings as the user gave them; a FileSystem never resolves
// them against anything but the process's working folder. Every call returns
// an errs::Error of a kind the caller can decide by: kNotFound for a missing
// path, kAlreadyExists for a name that is taken, kBusy for a lock someone
// else holds, kUnsupported for what this file system can not do, kIOError
// for the rest; its text names the operation and the path ("open /in/a.edi:
// permission denied").
#ifndef TOVI_COMMON_FS_FS_H_
#define TOVI_COMMON_FS_FS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"

namespace fs {

// Which file a path or an open handle refers to: equal ids are one file,
// whatever names it has had.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// kOther stands for whatever a file system can not tell apart.
enum class FileType : uint8_t { kRegular, kFolder, kSymlink, kOther, kPipe, kDevice, kSocket };

// What a path is, for messages: "a folder", "a named pipe (FIFO)", "a device".
const char* FileTypeName(FileType type);

// What Stat tells of a path.
struct FileInfo {
  FileId id;
  FileType type = FileType::kOther;
  int64_t size = 0;
  int64_t modified_ns = 0;  // last change of the content, ns since 1970 UTC
  int64_t changed_ns = 0;   // last change of the content or of the entry (a rename, a chmod)
};

// Where a folder's files live: on this machine, or on a network file system
// whose other clients this machine can not see (no leases, no notifications
// of their writes).
enum class FolderKind : uint8_t { kLocal, kNetwork };

// A file read once from its start to its end.
class SequentialFile {
 public:
  virtual ~SequentialFile() = default;
  // Reads up to n bytes into buf; *got is 0 only at the end of the file.
  virtual errs::Error Read(char* buf, size_t n, size_t* got) = 0;
};

// A file written once from its start to its end: an output.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Hands data to the file system with a single write. *written may fall
  // short of data without an error, as a write to a nearly full disk does;
  // the caller writes the rest.
  virtual errs::Error Append(std::string_view data, size_t* written) = 0;
  // Forces what was written to stable storage.
  virtual errs::Error Sync() = 0;
  // Closing can report a failure of writes that were accepted earlier.
  virtual errs::Error Close() = 0;
};

// A record store's data file: read anywhere, written only at its end.
class DataFile {
 public:
  virtual ~DataFile() = default;
  // Writes data with a single write at the current end of the file. *offset
  // is where the first byte landed, *written how many bytes did. Anything
  // less than the whole of data is an error.
  virtual errs::Error Append(std::string_view data, int64_t* offset, size_t* written) = 0;
  // Positional read of up to n bytes; *got is short only at the end of file.
  virtual errs::Error ReadAt(int64_t offset, char* buf, size_t n, size_t* got) = 0;
  virtual errs::Error Size(int64_t* size) = 0;
  virtual errs::Error Sync() = 0;
  virtual errs::Error Truncate(int64_t size) = 0;
  virtual errs::Error Close() = 0;
  virtual errs::Error Id(FileId* id) = 0;
};

// A file or folder opened for locking: an exclusive advisory lock that
// excludes every other holder, in this process or another. It is not
// re-entrant: a second handle on the same file waits like another process.
// Destroying the handle releases the lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Tries once, without waiting; *taken is false while another holder has it.
  virtual errs::Error TryLock(bool* taken) = 0;
  virtual errs::Error Unlock() = 0;
  // Whether path still names the locked file (false once another file has
  // been renamed over it), and the size of the file at path.
  virtual errs::Error IsAt(const std::string& path, bool* same, int64_t* size) = 0;
  virtual FileId id() const = 0;
};

// Notifications of files arriving in one folder: written and closed, or
// moved in.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
  // Waits up to timeout for arrivals and appends the names of the files that
  // arrived since the last call; returns at once when there are some. An
  // empty result after the timeout is no error. When the system dropped
  // notifications (too many at once), the names are those of every entry in
  // the folder, so that nothing that arrived is missed. A name may come more
  // than once. Wake, from another thread, ends a wait early (the current one,
  // or else the next).
  virtual errs::Error Wait(std::chrono::milliseconds timeout, std::vector<std::string>* names) = 0;
  virtual void Wake() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading from its start.
  virtual errs::Error NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* out) = 0;
  // Creates path, or empties an existing file, for writing (mode 0666 less
  // the umask).
  virtual errs::Error NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) = 0;
  // Opens a data file for reading and appending, creating it (mode 0600)
  // when missing; truncate empties an existing one.
  virtual errs::Error OpenDataFile(const std::string& path, bool truncate, std::unique_ptr<DataFile>* out) = 0;
  // Opens an existing data file for reading only; every write through the
  // handle fails.
  virtual errs::Error OpenDataFileReadOnly(const std::string& path, std::unique_ptr<DataFile>* out) = 0;
  // Opens an existing file or folder for locking; takes no lock yet. Needs
  // no write access. kUnsupported where the file system has no locks.
  virtual errs::Error OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) = 0;

  // Renames from to to, replacing an existing to in one step.
  virtual errs::Error Rename(const std::string& from, const std::string& to) = 0;
  // Renames from to to, but never replaces: kAlreadyExists when to exists.
  virtual errs::Error RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // A second name for a file; kAlreadyExists when to exists.
  virtual errs::Error Link(const std::string& from, const std::string& to) = 0;
  // Removes a file (not a folder).
  virtual errs::Error Remove(const std::string& path) = 0;
  // Creates the folder and any missing parents; an existing folder is fine.
  virtual errs::Error CreateFolders(const std::string& path) = 0;
  // The same, but the folders it makes can be entered by their owner alone
  // (mode 0700): the per-user data folder. A file system without owners
  // makes them like CreateFolders.
  virtual errs::Error CreatePrivateFolders(const std::string& path) = 0;
  // Forces the entries of the folder at path (new, renamed and removed
  // names) to stable storage. A file system that can not sync folders
  // counts as done.
  virtual errs::Error SyncFolder(const std::string& path) = 0;

  // The names of the entries directly inside a folder, without "." and "..",
  // in no particular order.
  virtual errs::Error ListFolder(const std::string& path, std::vector<std::string>* names) = 0;
  // What path names, following symbolic links (a link that leads nowhere,
  // or in a loop, is kNotFound or kIOError).
  virtual errs::Error Stat(const std::string& path, FileInfo* info) = 0;
  // What path names, a symbolic link itself rather than its target.
  virtual errs::Error LinkStat(const std::string& path, FileInfo* info) = 0;

  // Whether some other process (or another handle of this one) has the
  // regular file at path open for writing. kUnsupported when this file
  // system can not tell for this file (a file on a network file system,
  // whose other clients it can not see, or one it may not lease); callers
  // then fall back on the file's age.
  virtual errs::Error IsOpenForWriting(const std::string& path, bool* open) = 0;
  // Whether the folder lies on a local or a network file system.
  virtual errs::Error KindOfFolder(const std::string& path, FolderKind* kind) = 0;
  // The clock that stamps modification times, in ns since 1970 UTC: how old
  // a file is, as this file system sees it.
  virtual int64_t Now() const = 0;
  // Starts watching a folder for arriving files; kUnsupported where the file
  // system gives no notifications or misses some (a network folder, whose
  // other clients' writes it never hears of).
  virtual errs::Error WatchFolder(const std::string& path, std::unique_ptr<FolderWatch>* out) = 0;
};

// The operating system's file system; one object for the whole process,
// never destroyed.
FileSystem* PosixFileSystem();

// Whether a regular file stands at path (a link to one counts), looked at
// before it is opened: opening a named pipe waits for a writer, and a folder
// or a device gives no file to read. kInvalidArgument "<path> is a folder,
// not a file" when something else stands there, else the error of Stat.
errs::Error CheckRegularFile(FileSystem* fs, const std::string& path);

}  // namespace fs

#endif  // TOVI_COMMON_FS_FS_H_
