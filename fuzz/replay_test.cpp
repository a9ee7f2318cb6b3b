// Replays every seed (corpus/<target>/) and every kept crash input
// (regressions/<target>/) through its fuzz target, so the normal test run
// catches a fault found by fuzzing coming back.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/fuzz_util.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Replay : public testing::TestWithParam<std::string> {};

TEST_P(Replay, SeedsAndRegressions) {
  const std::string& name = GetParam();
  fuzz::TargetFn fn = fuzz::Targets().at(name);
  std::vector<fs::path> seeds = FilesIn(fs::path(TOVI_FUZZ_DIR) / "corpus" / name);
  EXPECT_FALSE(seeds.empty()) << "no seed corpus for " << name;
  std::vector<fs::path> files = seeds;
  std::vector<fs::path> kept = FilesIn(fs::path(TOVI_FUZZ_DIR) / "regressions" / name);
  files.insert(files.end(), kept.begin(), kept.end());
  for (const fs::path& f : files) {
    // A fault aborts the binary with the sanitizer's or the target's report,
    // which this line names.
    std::fprintf(stderr, "replay %s\n", f.c_str());
    std::string bytes = ReadFile(f);
    fn(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const auto& [name, fn] : fuzz::Targets()) names.push_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(TargetNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
