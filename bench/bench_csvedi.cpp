// CSV to EDI through the engine's run loop on a 100,000-row CSV file, one
// purchase order interchange per row, against the CSV reader alone on the
// same file. Prints rows per second of both and
// "ratio csvedi.rows_vs_csvread = <translation time / reading time>".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "store/store.h"
#include "common/csv/csvreader.h"
#include "translate/x12/ediparser.h"
#include "translate/engine/engine.h"
#include "testing/map_fixture.h"

namespace {

namespace stdfs = std::filesystem;
using translate::fixture::Field;
using translate::fixture::Group;
using translate::fixture::OrderEnvelope;

constexpr int kRows = 100000;

stdfs::path g_dir;
std::string g_csv;
int64_t g_csv_bytes = 0;
double g_best_engine = 1e100;
double g_best_read = 1e100;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An 850 map: the envelope, BEG, DTM, a ship-to N1 group with N3 and N4, one
// PO1 line with PID, and the trailers; 14 CSV columns.
translate::Map OrderMap() {
  translate::Map m = translate::NewMap();
  m.MapName = "bench 850";
  m.TransType = translate::Direction::CsvToEdi;
  m.InputDir = (g_dir / "in").string();
  m.OutputDir = (g_dir / "out").string();
  m.OutputFile = "$Input.edi";
  m.AutoDelete = false;
  m.Groups = OrderEnvelope(
      {
          Group("BEG", false,
                {Field("BEG", 1, "00"), Field("BEG", 2, "SA"), Field("BEG", 3, "", true), Field("BEG", 4, ""),
                 Field("BEG", 5, "", true)}),
          Group("DTM", false, {Field("DTM", 1, "002"), Field("DTM", 2, "", true)}),
          Group("N1", false,
                {Field("N1", 1, "ST"), Field("N1", 2, "", true), Field("N3", 1, "", true), Field("N4", 1, "", true),
                 Field("N4", 2, "", true), Field("N4", 3, "", true)}),
          Group("PO1", false,
                {Field("PO1", 1, "", true), Field("PO1", 2, "", true), Field("PO1", 3, "EA"),
                 Field("PO1", 4, "", true), Field("PID", 1, "F"), Field("PID", 5, "", true)}),
      },
      /*mapped_parties=*/true);
  return m;
}

bool WriteCsv(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  // The map's column names, matched by name as in new maps.
  out << "ISA_6,ISA_8,BEG_3,BEG_5,DTM_2,N1_2,N3_1,N4_1,N4_2,N4_3,PO1_1,PO1_2,PO1_4,PID_5\r\n";
  char line[512];
  for (int i = 0; i < kRows; i++) {
    // Every tenth order has no ship-to address; every third line description
    // is quoted with a comma in it.
    bool ship_to = i % 10 != 0;
    std::snprintf(line, sizeof line,
                  "SENDER         ,RECEIVER       ,PO%07d,20240315,20240320,%s,%s,%s,%s,%s,%d,%d,%d.%02d,%s\r\n", i,
                  ship_to ? "ACME DISTRIBUTION" : "", ship_to ? "1200 INDUSTRIAL PKWY" : "",
                  ship_to ? "SPRINGFIELD" : "", ship_to ? "IL" : "", ship_to ? "62701" : "", i % 100 + 1,
                  i % 17 + 1, i % 50, i % 100, i % 3 == 0 ? "\"WIDGET, LARGE\"" : "WIDGET SMALL");
    out << line;
  }
  return static_cast<bool>(out);
}

void BM_CsvEdiEngine(benchmark::State& state) {
  translate::MapStore store(::fs::PosixFileSystem(), (g_dir / "maps.kv").string());
  translate::Map m = OrderMap();
  if (errs::Error err = store.SaveMap(&m)) {
    state.SkipWithError(err.Message().c_str());
    return;
  }
  std::unique_ptr<translate::Engine> e =
      translate::NewEngine(::fs::PosixFileSystem(), (g_dir / "app").string(), translate::RunMode::kOnce, 0);
  translate::NullListener quiet;
  e->SetListener(&quiet);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (errs::Error err = e->RunMaps(store, "")) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    g_best_engine = std::min(g_best_engine, Seconds(start));
  }
  e->Close();
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_CsvRead(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<csv::CsvReader> r;
    if (errs::Error err = csv::CsvReader::Open(::fs::PosixFileSystem(), g_csv, &r)) {
      state.SkipWithError(err.Message().c_str());
      return;
    }
    std::vector<std::string> row;
    int64_t rows = 0;
    size_t bytes = 0;
    errs::Error err;
    while (!(err = r->Read(&row))) {
      rows++;
      bytes += row[0].size();
    }
    if (!errs::IsEndOfInput(err) || rows != kRows + 1) {
      state.SkipWithError("CSV read failed");
      return;
    }
    benchmark::DoNotOptimize(bytes);
    g_best_read = std::min(g_best_read, Seconds(start));
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CsvEdiEngine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  g_dir = stdfs::temp_directory_path() / ("bench_csvedi_" + std::to_string(::getpid()));
  for (const char* sub : {"app", "in", "out"}) stdfs::create_directories(g_dir / sub);
  g_csv = (g_dir / "in" / "orders.csv").string();
  if (!WriteCsv(g_csv)) {
    std::fprintf(stderr, "cannot write %s\n", g_csv.c_str());
    return 1;
  }
  // The engine opens a dictionary before it translates; this direction
  // reads nothing from it, so an empty one does.
  {
    std::unique_ptr<store::Store> dict;
    if (errs::Error err = store::Store::New(::fs::PosixFileSystem(), (g_dir / "app" / "edix125.kv").string(), &dict)) {
      std::fprintf(stderr, "cannot create the dictionary: %s\n", err.Message().c_str());
      return 1;
    }
    dict->Close();
  }
  g_csv_bytes = static_cast<int64_t>(stdfs::file_size(g_csv));
  std::printf("csv: %d rows, %.1f MB\n", kRows, g_csv_bytes / 1e6);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::error_code ec;
  uintmax_t out_bytes = stdfs::file_size(g_dir / "out" / "orders.edi", ec);
  stdfs::remove_all(g_dir);
  if (g_best_engine < 1e100 && g_best_read < 1e100) {
    std::printf("edi output: %.1f MB\n", ec ? 0.0 : out_bytes / 1e6);
    std::printf("csv to edi: %.0f rows/s\n", kRows / g_best_engine);
    std::printf("csv reader: %.0f rows/s\n", kRows / g_best_read);
    std::printf("ratio csvedi.rows_vs_csvread = %.2f\n", g_best_engine / g_best_read);
  }
  return 0;
}
