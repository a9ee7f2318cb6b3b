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

#include "store/json.h"
#include "fuzz/fuzz_util.h"
#include "testing/files.h"
#include "translate/maps/map.h"

namespace {

using testfiles::ReadFile;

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

// Fuzzing found a number too large for an int32 field converted with
// undefined behaviour. The decoder now refuses any number that is not whole
// or does not fit its field; the gcc build does not trap float overflow, so
// the outcome is checked here directly.
TEST(FuzzFound, IntegerFieldsTakeOnlyWholeNumbersThatFit) {
  struct Case {
    const char* json;
    bool ok;
    int32_t isa_ctrl;
  } cases[] = {
      {R"({"ISACtrl":2147483647})", true, 2147483647},
      {R"({"ISACtrl":-2147483648})", true, -2147483647 - 1},
      {R"({"ISACtrl":5.0})", true, 5},
      {R"({"ISACtrl":1e3})", true, 1000},
      {R"({"ISACtrl":true})", true, 1},
      {R"({"ISACtrl":2147483648})", false, 0},
      {R"({"ISACtrl":-2147483649})", false, 0},
      {R"({"ISACtrl":18446744073709551615})", false, 0},
      {R"({"ISACtrl":4629949222222222222222222222222267296})", false, 0},
      {R"({"ISACtrl":2147483648.0})", false, 0},
      {R"({"ISACtrl":1.5})", false, 0},
      {R"({"ISACtrl":"7"})", false, 0},
      {R"({"Groups":[{"GivenIndex":-1.5}]})", false, 0},
      {R"({"Groups":[{"Fields":[{"Index":1e10}]}]})", false, 0},
      {R"({"Pre":[{"InFlag":256}]})", false, 0},
      {R"({"Pre":[{"InFlag":255}]})", true, 0},
  };
  for (const Case& c : cases) {
    translate::Map m;
    errs::Error err = store::UnmarshalJSON(c.json, &m);
    EXPECT_EQ(!err, c.ok) << c.json << " " << err.Message();
    if (c.ok) {
      EXPECT_EQ(m.Numbers.interchange, c.isa_ctrl) << c.json;
    }
  }
}

}  // namespace
