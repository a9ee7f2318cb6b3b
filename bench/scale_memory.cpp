// Peak memory of runs over large inputs, to show that it does not grow with
// the input. Run on demand (scripts/scale), never by the test command:
//   - a folder of 100,000 small interchanges, EDI to CSV, inputs deleted;
//   - one interchange of 1 GB, EDI to CSV;
//   - a map of over 5,000 columns, EDI to CSV and CSV to EDI.
// Each case runs at full size and at a tenth of it, each in a child process
// whose peak resident set (ru_maxrss) is reported. A case whose full run
// peaks more than 25% (and 8 MB) above its tenth fails the program.
//
//   scale_memory [work-folder] [--tenth]   (--tenth: only the small runs)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/store.h"

#include "testing/gen850.h"
#include "translate/builder/build.h"
#include "translate/engine/engine.h"
#include "translate/maps/map.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "scale_memory: %s\n", what.c_str());
  std::exit(2);
}

class FailNotify : public translate::RunListener {
 public:
  void Update(translate::LogRecord p) override {
    if (p.Status == translate::ErrorLine) std::fprintf(stderr, "%s\n", p.Message.c_str());
  }
  void UpdateDone() override {}
};

// Runs fn in a child process; its peak resident set in KiB.
long PeakKiB(const std::function<bool()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) ::_exit(fn() ? 0 : 1);
  int status = 0;
  struct rusage ru;
  if (::wait4(pid, &status, 0, &ru) != pid) Die("wait failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("a run failed");
  return ru.ru_maxrss;
}

// A case's folders: app (dictionary and maps.kv), in, out.
struct Case {
  fs::path base;
  translate::MapStore store() const { return translate::MapStore(::fs::PosixFileSystem(), (base / "maps.kv").string()); }
  std::string app() const { return base.string(); }
  std::string in() const { return (base / "in").string(); }
  std::string out() const { return (base / "out").string(); }
};

Case NewCase(const std::string& name) {
  Case c{g_dir / name};
  fs::remove_all(c.base);
  fs::create_directories(c.base / "in");
  fs::create_directories(c.base / "out");
  fs::copy_file(TOVI_DICT_PATH, c.base / "edix125.kv");
  return c;
}

// A map built from sample, saved in the case's store.
translate::Map SaveMapFrom(const Case& c, const std::string& sample, translate::Direction trans_type,
                        const std::string& pattern) {
  translate::Map m = translate::NewMap();
  if (errs::Error err = translate::BuildMapFromDictionaryFile(::fs::PosixFileSystem(), c.app() + "/edix125.kv", sample, &m)) {
    Die("building a map: " + err.Message());
  }
  m.MapName = "scale";
  m.TransType = trans_type;
  m.InputDir = c.in();
  m.OutputDir = c.out();
  m.OutputFile = pattern;
  m.AutoDelete = true;
  if (errs::Error err = c.store().SaveMap(&m)) Die("saving a map: " + err.Message());
  return m;
}

bool Run(const Case& c) {
  FailNotify notify;
  std::unique_ptr<translate::Engine> e = translate::NewEngine(::fs::PosixFileSystem(), c.app(), translate::RunMode::kOnce, 0);
  e->SetListener(&notify);
  errs::Error err = e->RunMaps(c.store(), "");
  e->Close();
  return !err;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    Die("writing " + path.string());
  }
}

// The sample every EDI to CSV map is built from.
std::string Sample() {
  const std::string path = (g_dir / "sample.edi").string();
  if (!fs::exists(path)) gen850::WriteInterchange(path, 4000);
  return path;
}

long ManyFiles(int files) {
  Case c = NewCase("files");
  SaveMapFrom(c, Sample(), translate::Direction::EdiToCsv, "$Input.csv");
  std::string text;
  gen850::WriteInterchange((g_dir / "small.edi").string(), 2000);
  std::FILE* f = std::fopen((g_dir / "small.edi").c_str(), "rb");
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  for (int i = 0; i < files; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "po%06d.edi", i);
    WriteText(fs::path(c.in()) / name, text);
  }
  long kib = PeakKiB([&] { return Run(c) && fs::is_empty(c.in()); });
  fs::remove_all(c.base);
  return kib;
}

long BigFile(uint64_t bytes) {
  Case c = NewCase("big");
  SaveMapFrom(c, Sample(), translate::Direction::EdiToCsv, "out.csv");
  if (gen850::WriteInterchange((fs::path(c.in()) / "big.edi").string(), bytes) < 0) Die("writing the big file");
  long kib = PeakKiB([&] { return Run(c) && fs::file_size(fs::path(c.out()) / "out.csv") > bytes / 4; });
  fs::remove_all(c.base);
  return kib;
}

// The codes of the reference qualifier (element 128) in the dictionary. The
// map builder makes a group of its own for every N9 segment with another
// qualifier, so these codes give the map its width.
std::vector<std::string> QualifierCodes() {
  std::unique_ptr<store::Store> dict;
  if (errs::Error err = store::Store::New(::fs::PosixFileSystem(), TOVI_DICT_PATH, &dict)) {
    Die("opening the dictionary: " + err.Message());
  }
  std::vector<std::string> codes;
  for (const std::string& key : dict->GetKeys("d#128_", -1)) codes.push_back(key.substr(6));
  dict->Close();
  return codes;
}

// An interchange of `copies` purchase orders, each with one N9 segment of
// six values for every qualifier code.
std::string WideOrders(const std::vector<std::string>& codes, int copies) {
  std::string out = gen850::Isa() + "\r\nGS*PO*BUYERCO*SELLERCO*20230115*0930*1*X*004010~\r\n";
  for (int k = 0; k < copies; k++) {
    out += "ST*850*0001~\r\nBEG*00*SA*PO" + std::to_string(k) + "**20230115~\r\n";
    for (size_t i = 0; i < codes.size(); i++) {
      const std::string v = std::to_string(i);
      out += "N9*" + codes[i] + "*R" + v + "*D" + v + "*20230115*1200*ET*Q" + v + "~\r\n";
    }
    out += "SE*" + std::to_string(codes.size() + 3) + "*0001~\r\n";
  }
  out += "GE*" + std::to_string(copies) + "*1~\r\nIEA*1*000000001~\r\n";
  return out;
}

// The wide map, then `rows` rows through one direction: an interchange of
// that many wide orders to CSV, or a CSV of that many rows to EDI.
long WideMap(int rows, bool to_edi, int* mapped) {
  Case c = NewCase(to_edi ? "wide-edi" : "wide-csv");
  const fs::path sample = g_dir / "wide-sample.edi";
  const std::vector<std::string> codes = QualifierCodes();
  WriteText(sample, WideOrders(codes, 1));
  translate::Map m = SaveMapFrom(c, sample.string(), to_edi ? translate::Direction::CsvToEdi : translate::Direction::EdiToCsv, to_edi ? "$Input.edi" : "$Input.csv");
  *mapped = static_cast<int>(m.GetMappedFields().size());
  if (to_edi) {
    const std::string example = m.ExampleCSV();
    const size_t nl = example.find('\n');
    std::string values = example.substr(nl + 1);
    while (!values.empty() && (values.back() == '\n' || values.back() == '\r')) values.pop_back();
    std::FILE* f = std::fopen((fs::path(c.in()) / "wide.csv").c_str(), "wb");
    std::fputs(example.substr(0, nl + 1).c_str(), f);
    for (int r = 0; r < rows; r++) std::fprintf(f, "%s\r\n", values.c_str());
    std::fclose(f);
  } else {
    std::FILE* f = std::fopen((fs::path(c.in()) / "wide.edi").c_str(), "wb");
    std::fputs(WideOrders(codes, rows).c_str(), f);
    std::fclose(f);
  }
  long kib = PeakKiB([&] { return Run(c) && fs::is_empty(c.in()); });
  fs::remove_all(c.base);
  return kib;
}

bool Report(const char* name, long full, long tenth) {
  const bool grows = full > tenth + tenth / 4 && full - tenth > 8 * 1024;
  std::printf("peak_rss %-28s full %8.1f MiB  tenth %8.1f MiB  %s\n", name, full / 1024.0, tenth / 1024.0,
              grows ? "GROWS" : "flat");
  return !grows;
}

}  // namespace

int main(int argc, char** argv) {
  g_dir = argc > 1 && argv[1][0] != '-' ? fs::path(argv[1]) : fs::temp_directory_path() / "tovi-scale";
  bool tenth_only = false;
  for (int i = 1; i < argc; i++) tenth_only |= std::string(argv[i]) == "--tenth";
  fs::create_directories(g_dir);
  const int scale = tenth_only ? 10 : 1;

  long base = PeakKiB([] {
    Case c{g_dir};
    std::unique_ptr<translate::Engine> e = translate::NewEngine(::fs::PosixFileSystem(), c.app(), translate::RunMode::kOnce, 0);
    return true;
  });
  std::printf("peak_rss %-28s %8.1f MiB\n", "process without a run", base / 1024.0);

  bool ok = true;
  ok &= Report("100000 files edi-csv", tenth_only ? 0 : ManyFiles(100000 / scale), ManyFiles(10000 / scale));
  ok &= Report("1 GB interchange edi-csv", tenth_only ? 0 : BigFile((1ull << 30) / scale),
               BigFile((100ull << 20) / scale));
  int mapped = 0;
  ok &= Report("wide map edi-csv", tenth_only ? 0 : WideMap(1000 / scale, false, &mapped),
               WideMap(100 / scale, false, &mapped));
  std::printf("         (the wide map has %d mapped fields)\n", mapped);
  ok &= Report("wide map csv-edi", tenth_only ? 0 : WideMap(1000 / scale, true, &mapped),
               WideMap(100 / scale, true, &mapped));
  fs::remove_all(g_dir);
  return ok ? 0 : 1;
}
