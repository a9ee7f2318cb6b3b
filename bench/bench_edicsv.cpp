// EDI to CSV through the engine against the floors for the same work:
//  - a ~100 MB 850 interchange translated by a run, against the X12 reader
//    alone on the same file ("ratio edicsv.bigfile_vs_reader");
//  - 10,000 interchanges of ~2 KB in one input folder, translated by a run
//    that deletes each input, against plain system calls that read each
//    file, write a file of the same size and delete the input
//    ("ratio edicsv.smallfiles_vs_copy").
//
// Each figure is the fastest of several passes, timed by the CPU time of the
// calling thread (user and system), as the reader benchmark does: on a
// shared machine that estimates an undisturbed run far better than wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/gen850.h"
#include "translate/x12/ediparser.h"
#include "translate/builder/build.h"
#include "translate/engine/engine.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kBigBytes = 100ull << 20;
constexpr int kSmallFiles = 10000;
constexpr uint64_t kSmallBytes = 2000;

fs::path g_dir;
std::string g_big;            // the big interchange
std::string g_small_text;     // one small interchange
uint64_t g_big_size = 0;
std::unique_ptr<translate::Engine> g_engine;

double g_best_engine = 1e100, g_best_reader = 1e100;
double g_best_small = 1e100, g_best_copy = 1e100;

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// A map store in its own folder holding one EDI to CSV map built from a
// small generated sample with the shipped dictionary.
translate::MapStore MakeStore(const std::string& name, bool auto_delete, const std::string& pattern) {
  const fs::path base = g_dir / name;
  fs::create_directories(base / "in");
  fs::create_directories(base / "out");
  const std::string sample = (g_dir / "sample.edi").string();
  if (!fs::exists(sample)) gen850::WriteInterchange(sample, 4000);
  translate::Map m = translate::NewMap();
  if (errs::Error err = translate::BuildMapFromDictionaryFile(::fs::PosixFileSystem(), (g_dir / "edix125.kv").string(), sample, &m)) {
    std::fprintf(stderr, "map building failed: %s\n", err.Message().c_str());
    std::exit(1);
  }
  m.MapName = name;
  m.InputDir = (base / "in").string();
  m.OutputDir = (base / "out").string();
  m.OutputFile = pattern;
  m.AutoDelete = auto_delete;
  translate::MapStore store(::fs::PosixFileSystem(), (base / "maps.kv").string());
  if (errs::Error err = store.SaveMap(&m)) {
    std::fprintf(stderr, "saving the map failed: %s\n", err.Message().c_str());
    std::exit(1);
  }
  return store;
}

class FailNotify : public translate::RunListener {
 public:
  void Update(translate::LogRecord p) override {
    if (p.Status == translate::ErrorLine) std::fprintf(stderr, "%s\n", p.Message.c_str());
  }
  void UpdateDone() override {}
};
FailNotify g_notify;

void BM_EdiCsvBigFile(benchmark::State& state) {
  static translate::MapStore store = MakeStore("big", false, "out.csv");
  const std::string in = (g_dir / "big/in/po850.edi").string();
  fs::remove(in);
  fs::create_symlink(g_big, in);
  uint64_t out_size = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    if (errs::Error err = g_engine->RunMaps(store, "")) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    g_best_engine = std::min(g_best_engine, ThreadSeconds() - start);
    out_size = fs::file_size(g_dir / "big/out/out.csv");
  }
  state.counters["csv_MB"] = static_cast<double>(out_size) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_big_size));
}

void BM_ReaderBigFile(benchmark::State& state) {
  for (auto _ : state) {
    const double start = ThreadSeconds();
    std::unique_ptr<translate::EdiParser> p;
    if (errs::Error err = translate::NewEdiParser(::fs::PosixFileSystem(), g_big, &p)) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    size_t elements = 0;
    errs::Error err;
    while (!(err = p->ReadSegment())) elements += p->Elements.size();
    benchmark::DoNotOptimize(elements);
    g_best_reader = std::min(g_best_reader, ThreadSeconds() - start);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_big_size));
}

// Fills the folder with the small files (not timed).
void PlaceSmallFiles(const fs::path& dir) {
  for (int i = 0; i < kSmallFiles; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "po%05d.edi", i);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    std::fwrite(g_small_text.data(), 1, g_small_text.size(), f);
    std::fclose(f);
  }
}

void EmptyFolder(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) fs::remove(e.path());
}

void BM_EdiCsvSmallFiles(benchmark::State& state) {
  static translate::MapStore store = MakeStore("small", true, "$Input_$DateTime_$Nanosec_out.txt");
  for (auto _ : state) {
    state.PauseTiming();
    EmptyFolder(g_dir / "small/out");
    PlaceSmallFiles(g_dir / "small/in");
    state.ResumeTiming();
    const double start = ThreadSeconds();
    if (errs::Error err = g_engine->RunMaps(store, "")) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    g_best_small = std::min(g_best_small, ThreadSeconds() - start);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallFiles));
}

// The floor: read each input, write a file of the same size, delete the
// input, with plain system calls.
void BM_CopySmallFiles(benchmark::State& state) {
  const fs::path in = g_dir / "copy/in";
  const fs::path out = g_dir / "copy/out";
  fs::create_directories(in);
  fs::create_directories(out);
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    state.PauseTiming();
    EmptyFolder(out);
    PlaceSmallFiles(in);
    state.ResumeTiming();
    const double start = ThreadSeconds();
    for (const fs::directory_entry& e : fs::directory_iterator(in)) {
      const std::string src = e.path().string();
      const int fd = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
      const ssize_t n = ::read(fd, buf.data(), buf.size());
      ::close(fd);
      const std::string dst = (out / e.path().filename()).string() + ".out";
      const int wfd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (n > 0 && ::write(wfd, buf.data(), static_cast<size_t>(n)) != n) state.SkipWithError("write failed");
      ::close(wfd);
      ::unlink(src.c_str());
    }
    g_best_copy = std::min(g_best_copy, ThreadSeconds() - start);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSmallFiles));
}

BENCHMARK(BM_EdiCsvBigFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReaderBigFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EdiCsvSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopySmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  g_dir = fs::temp_directory_path() / ("bench_edicsv_" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  fs::copy_file(TOVI_DICT_PATH, g_dir / "edix125.kv");
  g_big = (g_dir / "po850.edi").string();
  if (gen850::WriteInterchange(g_big, kBigBytes) < 0) {
    std::fprintf(stderr, "cannot write %s\n", g_big.c_str());
    return 1;
  }
  g_big_size = fs::file_size(g_big);
  const std::string small = (g_dir / "small.edi").string();
  gen850::WriteInterchange(small, kSmallBytes, "\r\n", 5);
  g_small_text = ReadAll(small);
  std::printf("big interchange: %.1f MB; small files: %d of %zu bytes\n", g_big_size / 1e6, kSmallFiles,
              g_small_text.size());

  g_engine = translate::NewEngine(::fs::PosixFileSystem(), g_dir.string(), translate::RunMode::kOnce, 0);
  g_engine->SetListener(&g_notify);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_engine->Close();
  fs::remove_all(g_dir);

  if (g_best_engine < 1e100 && g_best_reader < 1e100) {
    std::printf("edicsv big file: %.0f MB/s\n", g_big_size / 1e6 / g_best_engine);
    std::printf("reader alone:    %.0f MB/s\n", g_big_size / 1e6 / g_best_reader);
    std::printf("ratio edicsv.bigfile_vs_reader = %.2f\n", g_best_engine / g_best_reader);
  }
  if (g_best_small < 1e100 && g_best_copy < 1e100) {
    const double mb = kSmallFiles * static_cast<double>(g_small_text.size()) / 1e6;
    std::printf("edicsv small files: %.0f files/s, %.1f MB/s\n", kSmallFiles / g_best_small, mb / g_best_small);
    std::printf("plain copy:         %.0f files/s, %.1f MB/s\n", kSmallFiles / g_best_copy, mb / g_best_copy);
    std::printf("ratio edicsv.smallfiles_vs_copy = %.2f\n", g_best_small / g_best_copy);
  }
  return 0;
}
