// Helpers shared by the store's tests.
#ifndef TOVI_KVO_TEST_UTIL_H_
#define TOVI_KVO_TEST_UTIL_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/v1/kvo/store.h"

namespace kvo {

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvo-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

inline std::unique_ptr<Store> MustOpen(const std::string& path) {
  std::unique_ptr<Store> s;
  errs::Error err = Store::New(path, &s);
  EXPECT_FALSE(err) << err.Message();
  return s;
}

inline std::string MustGetBytes(Store* s, const std::string& key) {
  std::string v;
  errs::Error err = s->GetBytes(key, &v);
  EXPECT_FALSE(err) << key << ": " << err.Message();
  return v;
}

}  // namespace kvo

#endif  // TOVI_KVO_TEST_UTIL_H_
