// CSV to EDI through the engine's run loop against the CSV reader alone on the
// same file, in two cases:
//   - rows: 100,000 rows, one purchase order interchange per row; prints
//     "ratio csvedi.rows_vs_csvread = <translation time / reading time>";
//   - documents: 10,000 orders of 20 lines each, a row per line, the rows
//     making documents and the writer counting CTT01 and CTT02; prints
//     "ratio csvedi.documents_vs_csvread = <translation time / reading time>".
// Each case also prints the rows per second of both. The documents' output is
// checked once, outside the timed runs.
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
constexpr int kOrders = 10000;
constexpr int kLinesPerOrder = 20;

// One benchmarked CSV file, its folders (app, in, out, maps.kv) and the best
// times measured on it.
struct Case {
  Case(const char* name, int rows) : name(name), rows(rows) {}

  const char* name;  // names the folder and the ratio
  int rows;          // data rows of the CSV
  stdfs::path dir;
  std::string csv;  // kept outside the input folder: each run takes a fresh copy
  double best_engine = 1e100;
  double best_read = 1e100;

  stdfs::path in() const { return dir / "in"; }
  stdfs::path out() const { return dir / "out"; }
  std::string app() const { return (dir / "app").string(); }
  std::string maps() const { return (dir / "maps.kv").string(); }
};

stdfs::path g_dir;
Case g_rows{"rows", kRows};
Case g_documents{"documents", kOrders * kLinesPerOrder};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An 850 map over the 14 columns every CSV here starts with: the envelope,
// BEG, DTM, a ship-to N1 group with N3 and N4, a PO1 line with PID, and the
// trailers. The documents' map adds a CTT whose two counts are columns that
// the rows leave empty.
translate::Map OrderMap(const Case& c, bool documents) {
  translate::Map m = translate::NewMap();
  m.MapName = std::string("bench 850 ") + c.name;
  m.TransType = translate::Direction::CsvToEdi;
  m.InputDir = c.in().string();
  m.OutputDir = c.out().string();
  m.OutputFile = "$Input.edi";
  m.AutoDelete = true;  // a kept input would be known to the journal and skipped after the first run
  m.RowsMakeDocuments = documents;
  std::vector<translate::TransGroup> body = {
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
  };
  if (documents) body.push_back(Group("CTT", false, {Field("CTT", 1, "", true), Field("CTT", 2, "", true)}));
  m.Groups = OrderEnvelope(std::move(body), /*mapped_parties=*/true);
  return m;
}

// The map's column names, matched by name as in new maps.
constexpr char kHeader[] = "ISA_6,ISA_8,BEG_3,BEG_5,DTM_2,N1_2,N3_1,N4_1,N4_2,N4_3,PO1_1,PO1_2,PO1_4,PID_5";

// Order i's header values (BEG to N4), after the two envelope columns. Every
// tenth order has no ship-to address.
std::string OrderHeader(int i) {
  const bool ship_to = i % 10 != 0;
  char text[256];
  std::snprintf(text, sizeof text, "PO%07d,20240315,20240320,%s,%s,%s,%s,%s", i, ship_to ? "ACME DISTRIBUTION" : "",
                ship_to ? "1200 INDUSTRIAL PKWY" : "", ship_to ? "SPRINGFIELD" : "", ship_to ? "IL" : "",
                ship_to ? "62701" : "");
  return text;
}

// A line's PO1 and PID values; every third description is quoted with a
// comma in it.
std::string LineValues(int line, int quantity, int seed) {
  char text[128];
  std::snprintf(text, sizeof text, "%d,%d,%d.%02d,%s", line, quantity, seed % 50, seed % 100,
                seed % 3 == 0 ? "\"WIDGET, LARGE\"" : "WIDGET SMALL");
  return text;
}

constexpr char kParties[] = "SENDER         ,RECEIVER       ";

// One complete order per row.
bool WriteRowsCsv(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << kHeader << "\r\n";
  for (int i = 0; i < kRows; i++) {
    out << kParties << ',' << OrderHeader(i) << ',' << LineValues(i % 100 + 1, i % 17 + 1, i) << "\r\n";
  }
  return static_cast<bool>(out);
}

// Line j of order i orders this many.
int Quantity(int i, int j) { return (i + j) % 17 + 1; }

// Rows that make documents: the parties on the file's first row only (one
// interchange), an order's header values on its first row, a row per line,
// the CTT columns left empty.
bool WriteDocumentsCsv(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << kHeader << ",CTT_1,CTT_2\r\n";
  const std::string header = OrderHeader(0);
  const std::string no_header(std::count(header.begin(), header.end(), ','), ',');
  for (int i = 0; i < kOrders; i++) {
    for (int j = 0; j < kLinesPerOrder; j++) {
      out << (i == 0 && j == 0 ? kParties : ",") << ',' << (j == 0 ? OrderHeader(i) : no_header) << ','
          << LineValues(j + 1, Quantity(i, j), i * kLinesPerOrder + j) << ",,\r\n";
    }
  }
  return static_cast<bool>(out);
}

// The documents' output holds one set per order, each with its counted CTT.
bool CheckDocumentsOutput() {
  std::unique_ptr<translate::EdiParser> p;
  const std::string path = (g_documents.out() / "orders.edi").string();
  if (errs::Error err = translate::NewEdiParser(::fs::PosixFileSystem(), path, &p)) {
    std::fprintf(stderr, "documents output: %s\n", err.Message().c_str());
    return false;
  }
  int sets = 0, counted = 0;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    if (p->Elements[0] == "ST") sets++;
    if (p->Elements[0] != "CTT") continue;
    int hash = 0;
    for (int j = 0; j < kLinesPerOrder; j++) hash += Quantity(sets - 1, j);
    if (p->Elements.size() < 3 || p->Elements[1] != std::to_string(kLinesPerOrder) ||
        p->Elements[2] != std::to_string(hash)) {
      std::fprintf(stderr, "documents output: order %d has a wrong CTT\n", sets);
      return false;
    }
    counted++;
  }
  if (!errs::IsEndOfInput(err) || sets != kOrders || counted != kOrders) {
    std::fprintf(stderr, "documents output: %d ST, %d CTT, %d expected: %s\n", sets, counted, kOrders,
                 err.Message().c_str());
    return false;
  }
  std::printf("documents output: %d ST segments, each CTT*%d with its hash total\n", sets, kLinesPerOrder);
  return true;
}

void BM_Engine(benchmark::State& state, Case* c, bool documents) {
  translate::MapStore store(::fs::PosixFileSystem(), c->maps());
  translate::Map m = OrderMap(*c, documents);
  if (errs::Error err = store.SaveMap(&m)) {
    state.SkipWithError(err.Message().c_str());
    return;
  }
  std::unique_ptr<translate::Engine> e =
      translate::NewEngine(::fs::PosixFileSystem(), c->app(), translate::RunMode::kOnce, 0);
  translate::NullListener quiet;
  e->SetListener(&quiet);
  for (auto _ : state) {
    state.PauseTiming();
    stdfs::remove_all(c->out());
    stdfs::create_directories(c->out());
    stdfs::copy_file(c->csv, c->in() / "orders.csv");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (errs::Error err = e->RunMaps(store, "")) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    const double seconds = Seconds(start);
    if (e->files_count() != 1 || e->summary().failed != 0) {
      state.SkipWithError("the run did not translate the CSV file");
      break;
    }
    c->best_engine = std::min(c->best_engine, seconds);
  }
  e->Close();
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(c->rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void BM_Read(benchmark::State& state, Case* c) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<csv::CsvReader> r;
    if (errs::Error err = csv::CsvReader::Open(::fs::PosixFileSystem(), c->csv, &r)) {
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
    if (!errs::IsEndOfInput(err) || rows != c->rows + 1) {
      state.SkipWithError("CSV read failed");
      return;
    }
    benchmark::DoNotOptimize(bytes);
    c->best_read = std::min(c->best_read, Seconds(start));
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(c->rows) * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

// The case's folders, its CSV and an empty dictionary: the engine opens one
// before it translates, and this direction reads nothing from it.
bool SetUp(Case* c, bool (*write_csv)(const std::string&)) {
  c->dir = g_dir / c->name;
  for (const char* sub : {"app", "in", "out"}) stdfs::create_directories(c->dir / sub);
  c->csv = (c->dir / "orders.csv").string();
  if (!write_csv(c->csv)) {
    std::fprintf(stderr, "cannot write %s\n", c->csv.c_str());
    return false;
  }
  std::unique_ptr<store::Store> dict;
  if (errs::Error err = store::Store::New(::fs::PosixFileSystem(), c->app() + "/edix125.kv", &dict)) {
    std::fprintf(stderr, "cannot create the dictionary: %s\n", err.Message().c_str());
    return false;
  }
  dict->Close();
  std::printf("csv %s: %d rows, %.1f MB\n", c->name, c->rows, stdfs::file_size(c->csv) / 1e6);
  return true;
}

void Report(const Case& c) {
  if (c.best_engine == 1e100 || c.best_read == 1e100) return;
  std::error_code ec;
  const uintmax_t out_bytes = stdfs::file_size(c.out() / "orders.edi", ec);
  std::printf("%s: edi output %.1f MB\n", c.name, ec ? 0.0 : out_bytes / 1e6);
  std::printf("%s: csv to edi: %.0f rows/s\n", c.name, c.rows / c.best_engine);
  std::printf("%s: csv reader: %.0f rows/s\n", c.name, c.rows / c.best_read);
  std::printf("ratio csvedi.%s_vs_csvread = %.2f\n", c.name, c.best_engine / c.best_read);
}

}  // namespace

int main(int argc, char** argv) {
  g_dir = stdfs::temp_directory_path() / ("bench_csvedi_" + std::to_string(::getpid()));
  if (!SetUp(&g_rows, WriteRowsCsv) || !SetUp(&g_documents, WriteDocumentsCsv)) return 1;

  benchmark::RegisterBenchmark("BM_CsvEdiEngine", BM_Engine, &g_rows, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("BM_CsvRead", BM_Read, &g_rows)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("BM_CsvEdiDocuments", BM_Engine, &g_documents, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("BM_CsvReadDocuments", BM_Read, &g_documents)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  bool ok = true;
  if (g_documents.best_engine < 1e100) ok = CheckDocumentsOutput();
  Report(g_rows);
  Report(g_documents);
  stdfs::remove_all(g_dir);
  return ok ? 0 : 1;
}
