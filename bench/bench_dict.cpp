// The standards dictionary the build compiles: the time to open it (the
// record store loads its key directory) and the time to build a map from the
// largest shared sample interchange with a fresh engine, which opens the
// dictionary and loads the entry of every segment the sample holds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "store/store.h"
#include "translate/builder/build.h"
#include "translate/maps/map.h"

namespace {

namespace fs = std::filesystem;

// The largest .edi file of the shared samples, or empty text.
std::string LargestSample() {
  const fs::path dir = fs::path(TOVI_SHARED_DIR) / "x12-samples";
  std::error_code ec;
  std::string best;
  uintmax_t best_size = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".edi" || e.file_size() <= best_size) continue;
    best_size = e.file_size();
    best = e.path().string();
  }
  return best;
}

void BM_OpenDictionary(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<store::Store> store;
    if (errs::Error err = store::Store::New(::fs::PosixFileSystem(), TOVI_DICT_PATH, &store)) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    store->Close();
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(TOVI_DICT_PATH)) / 1e6;
}

void BM_BuildMapFromLargestSample(benchmark::State& state) {
  const std::string sample = LargestSample();
  if (sample.empty()) {
    state.SkipWithError("no shared samples");
    return;
  }
  size_t groups = 0;
  for (auto _ : state) {
    translate::Map m = translate::NewMap();
    if (errs::Error err = translate::BuildMapFromDictionaryFile(::fs::PosixFileSystem(), TOVI_DICT_PATH, sample, &m)) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    groups = m.Groups.size();
  }
  state.counters["groups"] = static_cast<double>(groups);
  state.SetLabel(fs::path(sample).filename().string());
}

BENCHMARK(BM_OpenDictionary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMapFromLargestSample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
