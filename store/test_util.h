// Helpers shared by the store's tests.
#ifndef TOVI_STORE_TEST_UTIL_H_
#define TOVI_STORE_TEST_UTIL_H_

#include <sys/stat.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "store/store.h"
#include "testing/files.h"

namespace store {

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;

// The file's size in bytes, or -1 when stat fails, as it does for a missing file.
inline int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Opens a writable store and records a test failure instead of aborting when opening fails; the
// result is then null.
inline std::unique_ptr<Store> MustOpen(const std::string& path, fs::FileSystem* fs = fs::PosixFileSystem()) {
  std::unique_ptr<Store> s;
  errs::Error err = Store::New(fs, path, &s);
  EXPECT_FALSE(err) << err.Message();
  return s;
}

// Records a failure naming the key when GetBytes fails, and returns whatever GetBytes left in v.
inline std::string MustGetBytes(Store* s, const std::string& key) {
  std::string v;
  errs::Error err = s->GetBytes(key, &v);
  EXPECT_FALSE(err) << key << ": " << err.Message();
  return v;
}

}  // namespace store

#endif  // TOVI_STORE_TEST_UTIL_H_
