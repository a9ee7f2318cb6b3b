/*
 * Implements the store's Env on POSIX system calls. PosixEnv opens descriptors and wraps each in a
 * handle class that owns it and closes it on destruction unless Close already did; failures become
 * PathErrors naming the operation and path, apart from ErrNotExist. The non-pure Env methods
 * forward to the single PosixEnv, and CurrentEnv returns either it or an Env installed by
 * SetEnvForTesting.
 */
#include "store/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace store {

// OpenFd returns this very object for a missing file opened without O_CREAT, so that case is told
// apart from other open failures.
const errs::Error ErrNotExist = errs::Error(errs::Kind::kNotFound, "kvo: data file does not exist");

namespace {

// The device and inode pair names a file independently of its path; PosixFileLock::IsAt compares
// it to notice a different file renamed onto the path.
FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// open(2) retried after EINTR; ErrNotExist for a missing file.
errs::Error OpenFd(const std::string& path, int flags, int* fd) {
  do {
    *fd = ::open(path.c_str(), flags, 0600);
  } while (*fd < 0 && errno == EINTR);
  if (*fd >= 0) return errs::Error();
  // With O_CREAT a missing file is created, so ENOENT there is an ordinary path error, not
  // ErrNotExist.
  if (errno == ENOENT && (flags & O_CREAT) == 0) return ErrNotExist;
  return errs::PathError("open", path, errno);
}

class PosixFile : public File {
 public:
  PosixFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Issues one write and does not loop over a partial one; even a short write fills in *written
  // and *offset before the error is returned.
  errs::Error Append(std::string_view data, int64_t* offset, size_t* written) override {
    *written = 0;
    ssize_t n;
    do {
      n = ::write(fd_, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errs::PathError("write", path_, errno);
    *written = static_cast<size_t>(n);
    // With O_APPEND the descriptor's offset ends right after the bytes just
    // written, wherever other writers of the file had moved its end.
    off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0) return errs::PathError("seek", path_, errno);
    *offset = static_cast<int64_t>(end) - n;
    if (*written != data.size()) return errs::Error::New("write " + path_ + ": short write");
    return errs::Error();
  }

  // Loops because pread may return fewer bytes than asked; a zero return means end of file and
  // leaves *got short, and an error keeps *got at the bytes already read.
  errs::Error ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      ssize_t r = ::pread(fd_, buf + *got, n - *got, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errs::PathError("read", path_, errno);
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    return errs::Error();
  }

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

  errs::Error Truncate(int64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return errs::PathError("truncate", path_, errno);
    return errs::Error();
  }

  errs::Error Close() override {
    // fd_ is cleared first, so neither the destructor nor a second Close touches the descriptor
    // again, even when close fails.
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return errs::PathError("close", path_, errno);
    return errs::Error();
  }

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

class PosixFileLock : public FileLock {
 public:
  PosixFileLock(std::string path, int fd, FileId id) : path_(std::move(path)), fd_(fd), id_(id) {}
  ~PosixFileLock() override { ::close(fd_); }  // closing drops the lock

  // LOCK_NB makes flock return EWOULDBLOCK while another holder has the lock; that is reported as
  // *taken false, not as an error.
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

  errs::Error IsAt(const std::string& path, bool* same, int64_t* size) override {
    struct stat st;
    // stat resolves path now while id_ dates from opening, so a file renamed over the path makes
    // *same false; a missing path is an error.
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

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Unlike PosixFile::Append, a short write is not an error here; the caller sees it through
  // *written.
  errs::Error Append(std::string_view data, size_t* written) override {
    *written = 0;
    if (fd_ < 0) return errs::PathError("write", path_, EBADF);
    ssize_t n;
    do {
      n = ::write(fd_, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errs::PathError("write", path_, errno);
    *written = static_cast<size_t>(n);
    return errs::Error();
  }

  errs::Error Sync() override {
    if (fd_ < 0) return errs::PathError("sync", path_, EBADF);
    if (::fsync(fd_) != 0) return errs::PathError("sync", path_, errno);
    return errs::Error();
  }

  errs::Error Close() override {
    int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is gone on Linux; retrying could close
    // another thread's file.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return errs::PathError("close", path_, errno);
    return errs::Error();
  }

 private:
  std::string path_;
  int fd_;
};

class PosixEnv : public Env {
 public:
  errs::Error NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) override {
    out->reset();
    int fd;
    do {
      // O_TRUNC empties an existing file; 0666 is reduced by the process umask.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errs::PathError("open", path, errno);
    *out = std::make_unique<PosixWritableFile>(path, fd);
    return errs::Error();
  }

  errs::Error OpenAppend(const std::string& path, bool truncate, std::unique_ptr<File>* out) override {
    int fd;
    if (errs::Error err = OpenFd(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), &fd)) {
      return err;
    }
    *out = std::make_unique<PosixFile>(path, fd);
    return errs::Error();
  }

  errs::Error OpenReadOnly(const std::string& path, std::unique_ptr<File>* out) override {
    int fd;
    if (errs::Error err = OpenFd(path, O_RDONLY | O_CLOEXEC, &fd)) return err;
    *out = std::make_unique<PosixFile>(path, fd);
    return errs::Error();
  }

  // flock works on a descriptor opened for reading, so a lock needs no
  // write access of its own.
  errs::Error OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) override {
    int fd;
    if (errs::Error err = OpenFd(path, O_RDONLY | O_CLOEXEC, &fd)) return err;
    struct stat st;
    // No handle owns fd yet, so it is closed here before returning the fstat error.
    if (::fstat(fd, &st) != 0) {
      errs::Error err = errs::PathError("stat", path, errno);
      ::close(fd);
      return err;
    }
    *out = std::make_unique<PosixFileLock>(path, fd, IdOf(st));
    return errs::Error();
  }

  errs::Error Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return errs::PathError("rename", from, errno);
    return errs::Error();
  }

  errs::Error Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return errs::PathError("remove", path, errno);
    return errs::Error();
  }

  // The folder is the part of path before its last slash: "a/b.kv" gives "a", "/b.kv" gives "/",
  // and "b.kv" with no slash gives ".".
  errs::Error SyncDir(const std::string& path) override {
    std::string dir = ".";
    size_t slash = path.rfind('/');
    if (slash == 0) dir = "/";
    else if (slash != std::string::npos) dir = path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errs::PathError("open", dir, errno);
    errs::Error err;
    // The descriptor is closed whether or not fsync failed; only the fsync error is returned and a
    // close failure is ignored.
    if (::fsync(fd) != 0) err = errs::PathError("sync", dir, errno);
    ::close(fd);
    return err;
  }
};

std::atomic<Env*> g_env{nullptr};

}  // namespace

// These defaults let an Env subclass implement only the pure methods and still use the POSIX
// versions of the rest.
errs::Error Env::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) {
  return Posix()->NewWritableFile(path, out);
}

errs::Error Env::OpenReadOnly(const std::string& path, std::unique_ptr<File>* out) {
  return Posix()->OpenReadOnly(path, out);
}

errs::Error Env::OpenFileLock(const std::string& path, std::unique_ptr<FileLock>* out) {
  return Posix()->OpenFileLock(path, out);
}

Env* Env::Posix() {
  static PosixEnv env;
  return &env;
}

Env* CurrentEnv() {
  // Acquire pairs with the release store in SetEnvForTesting, so an Env installed on another
  // thread is seen fully built.
  Env* env = g_env.load(std::memory_order_acquire);
  return env != nullptr ? env : Env::Posix();
}

void SetEnvForTesting(Env* env) { g_env.store(env, std::memory_order_release); }

}  // namespace store
