#include "api/v1/kvo/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kvo {
namespace {

class PosixFile : public File {
 public:
  PosixFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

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
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return errs::PathError("close", path_, errno);
    return errs::Error();
  }

 private:
  std::string path_;
  int fd_;
};

class PosixWritableFile : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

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
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errs::PathError("open", path, errno);
    *out = std::make_unique<PosixWritableFile>(path, fd);
    return errs::Error();
  }

  errs::Error OpenAppend(const std::string& path, bool truncate, std::unique_ptr<File>* out) override {
    int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errs::PathError("open", path, errno);
    *out = std::make_unique<PosixFile>(path, fd);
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

  errs::Error SyncDir(const std::string& path) override {
    std::string dir = ".";
    size_t slash = path.rfind('/');
    if (slash == 0) dir = "/";
    else if (slash != std::string::npos) dir = path.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errs::PathError("open", dir, errno);
    errs::Error err;
    if (::fsync(fd) != 0) err = errs::PathError("sync", dir, errno);
    ::close(fd);
    return err;
  }
};

std::atomic<Env*> g_env{nullptr};

}  // namespace

errs::Error Env::NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* out) {
  return Posix()->NewWritableFile(path, out);
}

Env* Env::Posix() {
  static PosixEnv env;
  return &env;
}

Env* CurrentEnv() {
  Env* env = g_env.load(std::memory_order_acquire);
  return env != nullptr ? env : Env::Posix();
}

void SetEnvForTesting(Env* env) { g_env.store(env, std::memory_order_release); }

}  // namespace kvo
