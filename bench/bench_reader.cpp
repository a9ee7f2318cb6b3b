// Reading speed of the X12 reader against the floor for the same work: a
// plain memchr scan for the segment terminator over the same file, read
// through a buffer of the same size. Prints MB/s of both and
// "ratio reader.vs_memchr = <reader time / memchr time>".
//
// Each figure is the fastest of several passes, timed by the CPU time of the
// reading thread (user and system): on a machine shared with other work that
// estimates an undisturbed run far better than wall time does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/gen850.h"
#include "translate/x12/ediparser.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFileBytes = 100ull << 20;

std::string g_path;
uint64_t g_size = 0;
double g_best_reader = 1e100;  // seconds of the fastest pass
double g_best_memchr = 1e100;

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Reader(benchmark::State& state) {
  int64_t segments = 0;
  for (auto _ : state) {
    double start = ThreadSeconds();
    std::unique_ptr<translate::EdiParser> p;
    if (errs::Error err = translate::NewEdiParser(::fs::PosixFileSystem(), g_path, &p)) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    int64_t n = 0;
    size_t elements = 0;
    errs::Error err;
    while (!(err = p->ReadSegment())) {
      n++;
      elements += p->Elements.size();
    }
    if (!errs::IsEndOfInput(err)) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    benchmark::DoNotOptimize(elements);
    segments = n;
    g_best_reader = std::min(g_best_reader, ThreadSeconds() - start);
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_size));
}

void BM_Memchr(benchmark::State& state) {
  std::unique_ptr<char[]> buf(new char[translate::EdiParser::kBufferSize]);
  int64_t terminators = 0;
  for (auto _ : state) {
    double start = ThreadSeconds();
    int fd = ::open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("open failed");
      return;
    }
    int64_t n = 0;
    ssize_t got;
    while ((got = ::read(fd, buf.get(), translate::EdiParser::kBufferSize)) > 0) {
      const char* p = buf.get();
      const char* end = p + got;
      while ((p = static_cast<const char*>(std::memchr(p, '~', static_cast<size_t>(end - p)))) != nullptr) {
        n++;
        p++;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(n);
    terminators = n;
    g_best_memchr = std::min(g_best_memchr, ThreadSeconds() - start);
  }
  state.counters["terminators"] = static_cast<double>(terminators);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_size));
}

BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = fs::temp_directory_path() / ("bench_reader_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  g_path = (dir / "po850.edi").string();
  int64_t orders = gen850::WriteInterchange(g_path, kFileBytes);
  if (orders < 0) {
    std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
    return 1;
  }
  g_size = fs::file_size(g_path);
  std::printf("interchange: %.1f MB, %lld purchase orders\n", g_size / 1e6, static_cast<long long>(orders));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dir);

  if (g_best_reader < 1e100 && g_best_memchr < 1e100) {
    std::printf("reader: %.0f MB/s\n", g_size / 1e6 / g_best_reader);
    std::printf("memchr: %.0f MB/s\n", g_size / 1e6 / g_best_memchr);
    std::printf("ratio reader.vs_memchr = %.2f\n", g_best_reader / g_best_memchr);
  }
  return 0;
}
