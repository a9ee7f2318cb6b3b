// The operating system's file system (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/fs/fs.h"

namespace fs {

namespace {

// Magic numbers of statfs(2)'s f_type for file systems whose files other
// machines change: the kernel sees neither their writers nor their writes.
// A FUSE file system (sshfs and the like) counts among them, as the kernel
// can not tell what lies behind it.
constexpr unsigned long kNetworkMagic[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x01021997,  // 9P
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0000564C,  // NCP
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x13661366,  // OrangeFS
};

// Masks to the low 32 bits, so a magic with its top bit set, such as 0xFF534D42, still matches
// when f_type holds it sign-extended into a 64-bit long. Any type not in the table counts as
// local.
FolderKind KindOfType(unsigned long type) {
  for (unsigned long magic : kNetworkMagic) {
    if ((type & 0xFFFFFFFFul) == magic) return FolderKind::kNetwork;
  }
  return FolderKind::kLocal;
}

// Device and inode together name one file, since inode numbers repeat across file systems; the
// same pair comes from Stat, DataFile::Id and the lock's IsAt, so they compare.
FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// For example, 2 s and 5 ns give 2000000005; times before 1970 come out negative.
int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A mode matching none of the tests leaves info.type as FileInfo's default. Size and times are
// copied as the kernel reports them.
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.id = IdOf(st);
  if (S_ISREG(st.st_mode)) info.type = FileType::kRegular;
  else if (S_ISDIR(st.st_mode)) info.type = FileType::kFolder;
  else if (S_ISLNK(st.st_mode)) info.type = FileType::kSymlink;
  else if (S_ISFIFO(st.st_mode)) info.type = FileType::kPipe;
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) info.type = FileType::kDevice;
  else if (S_ISSOCK(st.st_mode)) info.type = FileType::kSocket;
  info.size = static_cast<int64_t>(st.st_size);
  info.modified_ns = Nanoseconds(st.st_mtim);
  info.changed_ns = Nanoseconds(st.st_ctim);
  return info;
}

// open(2) retried after EINTR.
errs::Error OpenFd(const char* op, const std::string& path, int flags, mode_t mode, int* fd) {
  // O_CLOEXEC is added to every open, so programs started by exec do not inherit these
  // descriptors.
  do {
    *fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (*fd < 0 && errno == EINTR);
  if (*fd >= 0) return errs::Error();
  return errs::PathError(op, path, errno);
}

// One write(2), retried after EINTR.
errs::Error WriteOnce(int fd, const std::string& path, std::string_view data, size_t* written) {
  *written = 0;
  // A handle closed by Close holds -1, so a later write reports EBADF without reaching the kernel.
  if (fd < 0) return errs::PathError("write", path, EBADF);
  ssize_t n;
  do {
    // A single call may write fewer bytes than given; *written tells the caller how many.
    n = ::write(fd, data.data(), data.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errs::PathError("write", path, errno);
  *written = static_cast<size_t>(n);
  return errs::Error();
}

// close(2) once: after EINTR the descriptor is gone on Linux, and retrying
// could close another thread's file.
errs::Error CloseFd(int* fd, const std::string& path) {
  // The field is set to -1 before closing, so a destructor running after Close, or a second Close,
  // does nothing. EINTR counts as success, because the descriptor is already released.
  const int f = *fd;
  *fd = -1;
  if (f >= 0 && ::close(f) != 0 && errno != EINTR) return errs::PathError("close", path, errno);
  return errs::Error();
}

class PosixSequentialFile : public SequentialFile {
 public:
  PosixSequentialFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixSequentialFile() override { ::close(fd_); }

  // Returns whatever one read(2) gives, possibly fewer than n bytes; *got of 0 with no error means
  // the end of the file.
  errs::Error Read(char* buf, size_t n, size_t* got) override {
    *got = 0;
    for (;;) {
      const ssize_t r = ::read(fd_, buf, n);
      if (r >= 0) {
        *got = static_cast<size_t>(r);
        return errs::Error();
      }
      if (errno != EINTR) return errs::PathError("read", path_, errno);
    }
  }

 private:
  std::string path_;
  int fd_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override { CloseFd(&fd_, path_); }

  errs::Error Append(std::string_view data, size_t* written) override {
    return WriteOnce(fd_, path_, data, written);
  }

  // After Close the descriptor is -1, and the sync reports EBADF.
  errs::Error Sync() override {
    if (fd_ < 0) return errs::PathError("sync", path_, EBADF);
    if (::fsync(fd_) != 0) return errs::PathError("sync", path_, errno);
    return errs::Error();
  }

  errs::Error Close() override { return CloseFd(&fd_, path_); }

 private:
  std::string path_;
  int fd_;
};

// Opened with O_APPEND by OpenDataFile, or read-only by OpenDataFileReadOnly, in which case
// Append's write fails.
class PosixDataFile : public DataFile {
 public:
  PosixDataFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixDataFile() override { CloseFd(&fd_, path_); }

  errs::Error Append(std::string_view data, int64_t* offset, size_t* written) override {
    if (errs::Error err = WriteOnce(fd_, path_, data, written)) return err;
    // With O_APPEND the descriptor's offset ends right after the bytes just
    // written, wherever other writers of the file had moved its end.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0) return errs::PathError("seek", path_, errno);
    *offset = static_cast<int64_t>(end) - static_cast<int64_t>(*written);
    if (*written != data.size()) return errs::Error::New("write " + path_ + ": short write");
    return errs::Error();
  }

  // Loops until n bytes arrive or pread returns 0 at the end. For example, ReadAt(6, buf, 8) on a
  // 10-byte file ends with *got 4 and no error.
  errs::Error ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      const ssize_t r = ::pread(fd_, buf + *got, n - *got, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errs::PathError("read", path_, errno);
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return errs::Error();
  }

  // Asks the kernel, so the size includes appends made through any other handle of the file.
  errs::Error Size(int64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errs::PathError("stat", path_, errno);
    *size = static_cast<int64_t>(st.st_size);
    return errs::Error();
  }

  errs::Error Sync() override {
    if (::fsync(fd_) != 0) return errs::PathError("sync", path_, errno);
    return errs::Error();
  }

  // Because of O_APPEND, the next Append starts at the new end.
  errs::Error Truncate(int64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return errs::PathError("truncate", path_, errno);
    return errs::Error();
  }

  errs::Error Close() override { return CloseFd(&fd_, path_); }

  errs::Error Id(FileId* id) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errs::PathError("stat", path_, errno);
    *id = IdOf(st);
    return errs::Error();
  }

 private:
  std::string path_;
  int fd_;
};

// flock(2) works on a descriptor opened for reading, file or folder, so a
// lock needs no write access of its own.
class PosixFileLock : public FileLock {
 public:
  // The id is taken when the file is opened, so IsAt can tell whether a path still names the
  // locked file or now names one renamed over it.
  PosixFileLock(std::string path, int fd, FileId id) : path_(std::move(path)), fd_(fd), id_(id) {}
  ~PosixFileLock() override { ::close(fd_); }  // closing drops the lock

  // LOCK_NB makes the call return at once; EWOULDBLOCK means someone else holds the lock, giving
  // *taken false and no error. flock locks belong to the open descriptor, so two FileLocks on the
  // same file conflict even within one process.
  errs::Error TryLock(bool* taken) override {
    *taken = false;
    int r;
    do {
      r = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) *taken = true;
    else if (errno != EWOULDBLOCK) return errs::PathError("lock", path_, errno);
    return errs::Error();
  }

  errs::Error Unlock() override {
    if (::flock(fd_, LOCK_UN) != 0) return errs::PathError("unlock", path_, errno);
    return errs::Error();
  }

  // stat follows symbolic links, and a path that no longer exists is an error rather than *same
  // false.
  errs::Error IsAt(const std::string& path, bool* same, int64_t* size) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errs::PathError("stat", path, errno);
    *same = IdOf(st) == id_;
    *size = static_cast<int64_t>(st.st_size);
    return errs::Error();
  }

  FileId id() const override { return id_; }

 private:
  std::string path_;
  int fd_;
  FileId id_;
};

// inotify's events for one folder, and an eventfd that Wake writes to.
class PosixFolderWatch : public FolderWatch {
 public:
  PosixFolderWatch(std::string path, int inotify, int wake) : path_(std::move(path)), inotify_(inotify), wake_(wake) {}
  ~PosixFolderWatch() override {
    ::close(inotify_);
    ::close(wake_);
  }

  // Events already queued are returned without polling. Otherwise the call polls until an event, a
  // Wake or the timeout: a negative timeout becomes 0, and one beyond INT32_MAX ms is capped.
  // Names are appended to what the vector already held, and a return with no new names means a
  // timeout or a Wake.
  errs::Error Wait(std::chrono::milliseconds timeout, std::vector<std::string>* names) override {
    const size_t before = names->size();
    if (errs::Error err = Drain(names)) return err;
    if (names->size() > before) return errs::Error();
    struct pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ms = static_cast<int>(std::min<int64_t>(std::max<int64_t>(timeout.count(), 0), INT32_MAX));
    int r;
    do {
      r = ::poll(fds, 2, ms);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return errs::PathError("watch", path_, errno);
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      // Reading the eventfd's 8-byte counter resets it to zero, so the next Wait does not wake at
      // once; EAGAIN means the counter was already zero.
      if (::read(wake_, &count, sizeof count) < 0 && errno != EAGAIN) return errs::PathError("watch", path_, errno);
    }
    return Drain(names);
  }

  void Wake() override {
    const uint64_t one = 1;
    // A full counter already wakes the waiter.
    [[maybe_unused]] ssize_t ignored = ::write(wake_, &one, sizeof one);
  }

 private:
  // Reads every pending event without waiting.
  errs::Error Drain(std::vector<std::string>* names) {
    // Aligned so that each event can be read in place from the buffer.
    alignas(struct inotify_event) char buf[16 * 1024];
    for (;;) {
      // The inotify descriptor is non-blocking, so EAGAIN ends the loop once nothing is pending.
      const ssize_t n = ::read(inotify_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return errs::Error();
        return errs::PathError("watch", path_, errno);
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        // Each record is a fixed header followed by e->len bytes of padded name.
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          // Events were lost, so the folder's whole listing is appended instead; it may repeat
          // names already reported, and it includes subfolders.
          if (errs::Error err = PosixFileSystem()->ListFolder(path_, names)) return err;
        } else if (e->mask & IN_IGNORED) {
          // The watch was removed, as when the folder is deleted or its file system goes away;
          // names already appended in this call stay in the vector.
          return errs::PathError("watch", path_, ENOENT);  // the folder went
        } else if (e->len > 0 && (e->mask & IN_ISDIR) == 0) {
          names->emplace_back(e->name);
        }
      }
    }
  }

  std::string path_;
  int inotify_;
  int wake_;
};

// A lease break signals the lease holder, by default with SIGIO, whose
// default action ends the process. Nobody here asks for SIGIO otherwise, so
// unless a handler is installed it is ignored.
void IgnoreLeaseBreaks() {
  // Checked once per process. A handler already installed is kept, and a SIGIO handler installed
  // later is not touched.
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old;
    if (::sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGIO, SIG_IGN);
  });
}

// Holds no state: each method maps onto the kernel's calls with paths passed as given, so relative
// paths start at the process's working folder.
class PosixFs final : public FileSystem {
 public:
  errs::Error NewSequentialFile(const std::string& path, std::unique_ptr<SequentialFile>* out) override {
    out->reset();
    int fd;
    if (errs::Error err = OpenFd("open", path, O_RDONLY, 0, &fd)) return err;
    *out = std::make_unique<PosixSequentialFile>(path, fd);
    return errs::Error();
  }

  errs::Error NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) override {
    out->reset();
    int fd;
    // Creates the file with 0666, which the umask narrows, or truncates an existing one.
    if (errs::Error err = OpenFd("open", path, O_WRONLY | O_CREAT | O_TRUNC, 0666, &fd)) return err;
    *out = std::make_unique<PosixWritableFile>(path, fd);
    return errs::Error();
  }

  errs::Error OpenDataFile(const std::string& path, bool truncate, std::unique_ptr<DataFile>* out) override {
    out->reset();
    int fd;
    // O_APPEND makes every write land at the end as it stands at that moment, whatever other
    // handles did; Append's offset relies on this. New data files get 0600.
    const int flags = O_RDWR | O_APPEND | O_CREAT | (truncate ? O_TRUNC : 0);
    if (errs::Error err = OpenFd("open", path, flags, 0600, &fd)) return err;
    *out = std::make_unique<PosixDataFile>(path, fd);
    return errs::Error();
  }

  errs::Error OpenDataFileReadOnly(const std::string& path, std::unique_ptr<DataFile>* out) override {
    out->reset();
    int fd;
    if (errs::Error err = OpenFd("open", path, O_RDONLY, 0, &fd)) return err;
    *out = std::make_unique<PosixDataFile>(path, fd);
    return errs::Error();
  }

  // Read-only, so folders can be locked too. The descriptor is closed here on a failed fstat,
  // since no handle owns it yet.
  errs::Error OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) override {
    out->reset();
    int fd;
    if (errs::Error err = OpenFd("open", path, O_RDONLY, 0, &fd)) return err;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      errs::Error err = errs::PathError("stat", path, errno);
      ::close(fd);
      return err;
    }
    *out = std::make_unique<PosixFileLock>(path, fd, IdOf(st));
    return errs::Error();
  }

  errs::Error Rename(const std::string& from, const std::string& to) override {
    // rename(2) replaces an existing target in one step.
    if (::rename(from.c_str(), to.c_str()) != 0) return errs::PathError("rename", from, errno);
    return errs::Error();
  }

  errs::Error RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return errs::Error();
    // EEXIST names the target in the error; other errors name the source.
    if (errno != EINVAL && errno != ENOSYS) return errs::PathError("rename", errno == EEXIST ? to : from, errno);
    // A file system without RENAME_NOREPLACE: a hard link never replaces.
    if (errs::Error err = Link(from, to)) return err;
    return Remove(from);
  }

  errs::Error Link(const std::string& from, const std::string& to) override {
    // EEXIST names the target in the error; other errors name the source.
    if (::link(from.c_str(), to.c_str()) != 0) return errs::PathError("link", errno == EEXIST ? to : from, errno);
    return errs::Error();
  }

  errs::Error Remove(const std::string& path) override {
    // unlink(2) removes only files and links, never folders.
    if (::unlink(path.c_str()) != 0) return errs::PathError("remove", path, errno);
    return errs::Error();
  }

  errs::Error CreateFolders(const std::string& path) override { return MakeFolders(path, 0777); }

  errs::Error CreatePrivateFolders(const std::string& path) override { return MakeFolders(path, 0700); }

  // For "/a/b/c" the prefixes made are "/a", "/a/b" and "/a/b/c". The search starts at index 1, so
  // an absolute path's leading slash gives no empty prefix. EEXIST is ignored at each step, so an
  // existing file in the middle fails at the next mkdir, and one at the end fails at the final
  // stat with ENOTDIR. Existing folders keep their modes.
  errs::Error MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return errs::PathError("create folder", path, ENOENT);
    // Each prefix that ends before a slash, then the whole path.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
      const std::string prefix = path.substr(0, end);
      if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return errs::PathError("create folder", prefix, errno);
      if (end == std::string::npos) break;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errs::PathError("create folder", path, errno);
    if (!S_ISDIR(st.st_mode)) return errs::PathError("create folder", path, ENOTDIR);
    return errs::Error();
  }

  errs::Error SyncFolder(const std::string& path) override {
    int fd;
    // fsync on the folder's descriptor makes its entries durable: names created, renamed or
    // removed in it.
    if (errs::Error err = OpenFd("open", path, O_RDONLY | O_DIRECTORY, 0, &fd)) return err;
    errs::Error err;
    // Some file systems can not sync a folder and say so with EINVAL.
    if (::fsync(fd) != 0 && errno != EINVAL) err = errs::PathError("sync", path, errno);
    ::close(fd);
    return err;
  }

  errs::Error ListFolder(const std::string& path, std::vector<std::string>* names) override {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return errs::PathError("list", path, errno);
    // readdir returns null both at the end and on failure, and only errno tells the two apart.
    errno = 0;
    while (const struct dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      // Names are appended to the vector in readdir's order, without sorting or clearing what was
      // already there.
      if (name != "." && name != "..") names->emplace_back(name);
    }
    const int errnum = errno;
    ::closedir(d);
    if (errnum != 0) return errs::PathError("list", path, errnum);
    return errs::Error();
  }

  // Follows symbolic links; LinkStat below reports the link itself.
  errs::Error Stat(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errs::PathError("stat", path, errno);
    *info = InfoOf(st);
    return errs::Error();
  }

  errs::Error LinkStat(const std::string& path, FileInfo* info) override {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errs::PathError("stat", path, errno);
    *info = InfoOf(st);
    return errs::Error();
  }

  // A read lease is refused (EAGAIN) while any descriptor of the file is
  // open for writing, and is given back at once. While it is held, an
  // opener for writing waits for it and the holder gets a signal, which is
  // ignored.
  errs::Error IsOpenForWriting(const std::string& path, bool* open) override {
    *open = false;
    // Opening with O_NONBLOCK makes the open fail at once, instead of waiting, when another
    // process holds a lease.
    IgnoreLeaseBreaks();
    int fd;
    errs::Error err = OpenFd("open", path, O_RDONLY | O_NONBLOCK, 0, &fd);
    // Another process holds a write lease: it is as good as writing.
    if (err.Is(errs::Kind::kBusy)) {
      *open = true;
      return errs::Error();
    }
    if (err) return err;
    struct statfs sfs;
    struct stat st;
    if (::fstatfs(fd, &sfs) != 0 || ::fstat(fd, &st) != 0) {
      err = errs::PathError("stat", path, errno);
    } else if (KindOfType(static_cast<unsigned long>(sfs.f_type)) == FolderKind::kNetwork || !S_ISREG(st.st_mode)) {
      err = errs::PathError("lease", path, ENOTSUP);
    } else if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
      *open = true;
    } else {
      // EACCES for a file of another user, EINVAL where leases are not
      // offered, and whatever else refuses: this file can not be asked.
      err = errs::PathError("lease", path, errno).WithKind(errs::Kind::kUnsupported);
    }
    ::close(fd);
    return err;
  }

  errs::Error KindOfFolder(const std::string& path, FolderKind* kind) override {
    struct statfs sfs;
    // statfs accepts any path, so a file's path also gives the kind of the file system holding it.
    if (::statfs(path.c_str(), &sfs) != 0) return errs::PathError("stat", path, errno);
    *kind = KindOfType(static_cast<unsigned long>(sfs.f_type));
    return errs::Error();
  }

  // Wall-clock time, which can jump when the system clock is set.
  int64_t Now() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
  }

  // A network folder is refused before inotify is set up, since the kernel would miss writes made
  // by other machines.
  errs::Error WatchFolder(const std::string& path, std::unique_ptr<FolderWatch>* out) override {
    out->reset();
    FolderKind kind;
    if (errs::Error err = KindOfFolder(path, &kind)) return err;
    if (kind == FolderKind::kNetwork) return errs::PathError("watch", path, ENOTSUP);
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return errs::PathError("watch", path, errno);
    // IN_CLOSE_WRITE and IN_MOVED_TO report a file when a writer closes it or when it is renamed
    // into the folder. IN_ONLYDIR makes a non-folder path fail with ENOTDIR.
    if (::inotify_add_watch(inotify, path.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
      errs::Error err = errs::PathError("watch", path, errno);
      ::close(inotify);
      return err;
    }
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
      errs::Error err = errs::PathError("watch", path, errno);
      ::close(inotify);
      return err;
    }
    *out = std::make_unique<PosixFolderWatch>(path, inotify, wake);
    return errs::Error();
  }
};

}  // namespace

// One instance is made on the first call, which is thread-safe for a function-local static, and it
// is never deleted, so it stays usable while static objects are being destroyed.
FileSystem* PosixFileSystem() {
  static auto* fs = new PosixFs();
  return fs;
}

}  // namespace fs
