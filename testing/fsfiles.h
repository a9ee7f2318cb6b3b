// Whole-file reads and writes through a file system handed in (most often
// an fs::MemFileSystem), for the tests of the parts that take one.
#ifndef TOVI_TESTING_FSFILES_H_
#define TOVI_TESTING_FSFILES_H_

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace testfs {

// Creates or truncates path and writes bytes to it, synced: a test's input
// is there before the work starts.
inline errs::Error WriteFile(fs::FileSystem* fs, const std::string& path, std::string_view bytes) {
  std::unique_ptr<fs::WritableFile> file;
  if (errs::Error err = fs->NewWritableFile(path, &file)) return err;
  while (!bytes.empty()) {
    size_t n = 0;
    if (errs::Error err = file->Append(bytes, &n)) return err;
    if (n == 0) return errs::PathError("write", path, EIO);
    bytes.remove_prefix(n);
  }
  if (errs::Error err = file->Sync()) return err;
  return file->Close();
}

// The whole file; empty when it can not be read.
inline std::string ReadFile(fs::FileSystem* fs, const std::string& path) {
  std::unique_ptr<fs::SequentialFile> file;
  if (fs->NewSequentialFile(path, &file)) return "";
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    size_t n = 0;
    if (file->Read(buf, sizeof buf, &n) || n == 0) return out;
    out.append(buf, n);
  }
}

inline bool Exists(fs::FileSystem* fs, const std::string& path) {
  fs::FileInfo info;
  return !fs->LinkStat(path, &info);
}

// The names in a folder, sorted; empty when it can not be listed.
inline std::set<std::string> Entries(fs::FileSystem* fs, const std::string& dir) {
  std::vector<std::string> names;
  if (fs->ListFolder(dir, &names)) return {};
  return std::set<std::string>(names.begin(), names.end());
}

}  // namespace testfs

#endif  // TOVI_TESTING_FSFILES_H_
