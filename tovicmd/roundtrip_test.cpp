// EDI to CSV to EDI through the tovicmd program, with twin maps built from
// each shared sample interchange: an EDI to CSV map and a CSV to EDI map
// whose rows make documents, every field but the envelope's functions
// (control numbers, counts, dates and times) a column of both. What comes
// back must be the sample's transaction sets, element for element, but for
// the structures listed in kCanNotReturn.
//
// By hand, over any folder of X12 files (or one file), printing for each
// file the first difference and keeping the maps, CSV and EDI written:
//
//   TOVI_ROUNDTRIP_FILES=DIR_OR_FILE TOVI_ROUNDTRIP_KEEP=DIR
//       build/dev/tovicmd/tovicmd_roundtrip_test --gtest_filter='*ByHand*'
//
// (both variables in the environment of the second line; without
// TOVI_ROUNDTRIP_KEEP the work is removed at the end).
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/fs.h"
#include "ids/ids.h"
#include "testing/files.h"
#include "testing/gen850.h"
#include "testing/x12sets.h"
#include "translate/builder/build.h"
#include "translate/maps/map.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/samplesets.h"

namespace translate {
namespace {

namespace stdfs = std::filesystem;
using testfiles::ReadFile;

// A sample whose sets can not all come back, and why.
struct CanNotReturn {
  const char* file;
  std::set<size_t> sets;  // the sets, from 1, that do not; empty: the file as a whole
  const char* why;
};

const CanNotReturn kCanNotReturn[] = {
    // A CSV to EDI map writes one kind of transaction set: the programs
    // refuse to make one from a sample that mixes them.
    {"invoice810-po850-two-groups.edi", {}, "mixes 810 and 850"},
};

const CanNotReturn* Listed(const std::string& file) {
  for (const CanNotReturn& c : kCanNotReturn) {
    if (file == c.file) return &c;
  }
  return nullptr;
}

// What became of one file.
struct Outcome {
  std::string file;     // its name
  std::string failure;  // the step that failed and why; empty when the sets were compared
  x12sets::Comparison sets;

  bool Same() const { return failure.empty() && sets.Same(); }
  // The sets, from 1, that did not come back.
  std::set<size_t> Lost() const {
    std::set<size_t> lost;
    for (size_t i = 0; i < sets.returned.size(); i++) {
      if (!sets.returned[i]) lost.insert(i + 1);
    }
    return lost;
  }
  // "name: 2 of 3 sets come back; <first difference or failure>"
  std::string Line() const {
    std::string line = file + ": " + std::to_string(sets.Returned()) + " of " + std::to_string(sets.wanted) +
                       " sets come back";
    if (!failure.empty()) return line + "; " + failure;
    return Same() ? line : line + "; " + sets.firstDifference;
  }
};

// Which fields of a map built from a sample are columns.
enum class Columns {
  kAllButFunctions,  // all but the envelope's control numbers, counts, dates and times
  kAsBuilt,          // those the builder maps: the sample's values but the envelope's
};

// Use Previous or Combine Values set on fields of both twins: on position
// index of segment segm, or on every position of it when index is 0.
struct FieldFlag {
  const char* segm;
  int index;
  bool usePrev;
  bool combine;
};

// Twin maps for each file added, in one data folder, and two runs of
// tovicmd: the first writes every file's CSV, which is then handed to the
// CSV to EDI map, and the second writes the EDI back.
class RoundTrip {
 public:
  RoundTrip(std::string work, const std::string& dictionary)
      : work_(std::move(work)), data_(work_ + "/home/brenmor/tovi") {
    stdfs::create_directories(data_);
    stdfs::copy_file(dictionary, data_ + "/edix125.kv");
  }

  void Add(const std::string& path, Columns columns = Columns::kAllButFunctions,
           const std::vector<FieldFlag>& flags = {}) {
    Item item;
    item.sample = path;
    item.columns = columns;
    item.flags = flags;
    item.outcome.file = stdfs::path(path).filename().string();
    item.dir = work_ + "/" + std::to_string(items_.size() + 1) + "-" + stdfs::path(path).stem().string();
    for (const char* d : {"/edi-in", "/csv-out", "/csv-in", "/edi-out"}) stdfs::create_directories(item.dir + d);
    item.outcome.failure = Prepare(item);
    items_.push_back(std::move(item));
  }

  std::vector<Outcome> Run() {
    log_ = work_ + "/tovicmd.log";
    if (const std::string err = RunTovicmd(); !err.empty()) return Failed(err);
    for (Item& item : items_) {
      if (!item.outcome.failure.empty()) continue;
      const std::string csv = OnlyFile(item.dir + "/csv-out");
      if (csv.empty()) {
        item.outcome.failure = "EDI to CSV: " + Errors(item.dir + "/edi-in");
      } else {
        stdfs::copy_file(csv, item.dir + "/csv-in/" + stdfs::path(csv).filename().string());
      }
    }
    if (const std::string err = RunTovicmd(); !err.empty()) return Failed(err);
    std::vector<Outcome> out;
    for (Item& item : items_) {
      if (item.outcome.failure.empty()) Compare(&item);
      out.push_back(item.outcome);
    }
    return out;
  }

 private:
  struct Item {
    std::string sample;
    Columns columns;
    std::vector<FieldFlag> flags;
    std::string dir;
    std::vector<x12sets::TransactionSet> want;
    Outcome outcome;
  };

  // Reads the sample's sets, builds its map as the programs do and saves
  // it twice, one for each direction, then puts the sample in the EDI to
  // CSV map's input folder; what went wrong, or empty.
  std::string Prepare(Item& item) {
    if (errs::Error err = x12sets::ReadSetsFromFile(::fs::PosixFileSystem(), item.sample, &item.want)) {
      return "sample: " + err.Message();
    }
    x12sets::Recount(&item.want);  // a sample may hold a wrong SE01; the writer counts
    item.outcome.sets = x12sets::Compare(item.want, {});
    Map built = NewMap();
    if (errs::Error err = BuildMapForDataFolder(::fs::PosixFileSystem(), data_, item.sample, &built)) {
      return "map: " + err.Message();
    }
    ChooseCombineSeparator(&built);
    if (item.columns == Columns::kAllButFunctions) {
      for (TransGroup& g : built.Groups) {
        for (TransField& f : g.Fields) f.SetMapped(!f.IsFunc);
      }
    }
    for (TransGroup& g : built.Groups) {
      for (TransField& f : g.Fields) {
        for (const FieldFlag& flag : item.flags) {
          if (f.SegmID != flag.segm || (flag.index != 0 && f.Index != flag.index)) continue;
          f.UsePrevIfNull = flag.usePrev;
          f.CombineValues = flag.combine;
        }
      }
    }
    for (Direction d : {Direction::EdiToCsv, Direction::CsvToEdi}) {
      Map twin = built;  // as a second build from the same sample would be
      twin.MapID = ids::UUID();
      if (errs::Error err = SaveTwin(item, d, &twin)) {
        return (d == Direction::CsvToEdi ? "CSV to EDI map: " : "EDI to CSV map: ") + err.Message();
      }
    }
    stdfs::copy_file(item.sample, item.dir + "/edi-in/" + item.outcome.file);
    return std::string();
  }

  // Sets up one of the twins and makes the checks the programs make before
  // saving it.
  errs::Error SaveTwin(const Item& item, Direction direction, Map* m) {
    const bool to_edi = direction == Direction::CsvToEdi;
    m->MapName = item.dir.substr(work_.size() + 1) + (to_edi ? " out" : " in");
    m->TransType = direction;
    m->InputDir = item.dir + (to_edi ? "/csv-in" : "/edi-in");
    m->OutputDir = item.dir + (to_edi ? "/edi-out" : "/csv-out");
    m->OutputFile = to_edi ? "$Input.edi" : "$Input.csv";
    m->OnError = OnErrorAction::NextMap;  // one failed file must not hold up the others
    m->RowsMakeDocuments = to_edi;
    if (errs::Error err = m->CheckSeparators()) return err;
    if (to_edi) {
      std::vector<std::string> sets;
      if (errs::Error err = SampleTransactionSets(::fs::PosixFileSystem(), item.sample, &sets)) return err;
      if (errs::Error err = CheckOneKindOfSet(sets)) return err;
      if (errs::Error err = CheckDocumentStart(*m)) return err;
    }
    return MapStore(::fs::PosixFileSystem(), data_ + "/maps.kv").SaveMap(m);
  }

  // Runs tovicmd over the data folder; empty when it ran (its status says
  // only whether some file failed, which the folders tell better).
  std::string RunTovicmd() {
    const std::string cmd = "XDG_DATA_HOME='" + work_ + "/home' TZ=UTC '" TOVICMD_PATH "' >/dev/null 2>>'" + log_ +
                            "' </dev/null";
    const int rc = std::system(cmd.c_str());
    const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (status == 0 || status == 3) return std::string();
    return "tovicmd ended with status " + std::to_string(status) + ": " + ReadFile(log_);
  }

  std::vector<Outcome> Failed(const std::string& why) {
    std::vector<Outcome> out;
    for (Item& item : items_) {
      if (item.outcome.failure.empty()) item.outcome.failure = why;
      out.push_back(item.outcome);
    }
    return out;
  }

  // The one file of dir (folders aside); empty when there is not exactly one.
  static std::string OnlyFile(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : stdfs::directory_iterator(dir)) {
      if (e.is_regular_file()) files.push_back(e.path().string());
    }
    return files.size() == 1 ? files[0] : std::string();
  }

  // The error texts the run left in the error folder of input_dir.
  static std::string Errors(const std::string& input_dir) {
    std::string text;
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(input_dir + "/failed", ec)) {
      if (e.path().string().ends_with(".errors.txt")) text += ReadFile(e.path().string());
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text.empty() ? "no output and no error" : text;
  }

  void Compare(Item* item) {
    const std::string edi = OnlyFile(item->dir + "/edi-out");
    if (edi.empty()) {
      item->outcome.failure = "CSV to EDI: " + Errors(item->dir + "/csv-in");
      return;
    }
    std::vector<x12sets::TransactionSet> got;
    if (errs::Error err = x12sets::ReadSetsFromFile(::fs::PosixFileSystem(), edi, &got)) {
      item->outcome.failure = "EDI written: " + err.Message();
      return;
    }
    item->outcome.sets = x12sets::Compare(item->want, got);
  }

  const std::string work_;
  const std::string data_;
  std::string log_;
  std::vector<Item> items_;
};

// "round trip: 5 of 8 files, 40 of 52 transaction sets"
std::string Summary(const std::vector<Outcome>& outcomes) {
  size_t files = 0, sets = 0, wanted = 0;
  for (const Outcome& o : outcomes) {
    files += o.Same() ? 1 : 0;
    sets += o.sets.Returned();
    wanted += o.sets.wanted;
  }
  return "round trip: " + std::to_string(files) + " of " + std::to_string(outcomes.size()) + " files, " +
         std::to_string(sets) + " of " + std::to_string(wanted) + " transaction sets";
}

// The X12 files of path, a folder (its files but text notes) or one file,
// sorted by name.
std::vector<std::string> FilesOf(const stdfs::path& path) {
  if (!stdfs::is_directory(path)) return {path.string()};
  std::vector<std::string> files;
  for (const auto& e : stdfs::directory_iterator(path)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && ext != ".md" && ext != ".txt") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stdfs::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary at " << TOVI_DICTIONARY_FILE;
  }

  // Runs every file of files through, columns the columns of all or of
  // each; prints a line per file and the summary.
  std::vector<Outcome> RunAll(const std::vector<std::string>& files, std::vector<Columns> columns = {},
                              std::vector<std::vector<FieldFlag>> flags = {}) {
    columns.resize(files.size(), Columns::kAllButFunctions);
    flags.resize(files.size());
    std::optional<testfiles::TempDir> scratch;
    std::string work;
    if (const char* keep = ::getenv("TOVI_ROUNDTRIP_KEEP"); keep != nullptr && *keep != '\0') {
      stdfs::create_directories(keep);
      std::string tmpl = std::string(keep) + "/roundtrip-XXXXXX";
      if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
      work = tmpl;
    } else {
      scratch.emplace();
      work = scratch->path();
    }
    RoundTrip trip(work, TOVI_DICTIONARY_FILE);
    for (size_t i = 0; i < files.size(); i++) trip.Add(files[i], columns[i], flags[i]);
    std::vector<Outcome> outcomes = trip.Run();
    for (const Outcome& o : outcomes) std::printf("  %s\n", o.Line().c_str());
    std::printf("%s\n", Summary(outcomes).c_str());
    if (!scratch) std::printf("maps, CSV and EDI kept in %s\n", work.c_str());
    return outcomes;
  }
};

// Every shared sample comes back, but the structures listed, each losing
// exactly the sets listed.
TEST_F(RoundTripTest, SharedSamplesComeBack) {
  const stdfs::path samples = stdfs::path(TOVI_SHARED_DIR) / "x12-samples";
  if (!stdfs::is_directory(samples)) GTEST_SKIP() << "no samples at " << samples;
  for (const Outcome& o : RunAll(FilesOf(samples))) {
    SCOPED_TRACE(o.Line());
    const CanNotReturn* listed = Listed(o.file);
    if (listed == nullptr) {
      EXPECT_TRUE(o.Same()) << o.file << " does not come back";
    } else if (listed->sets.empty()) {
      EXPECT_FALSE(o.Same()) << o.file << " comes back now: take it off the list (" << listed->why << ")";
    } else {
      EXPECT_EQ(o.Lost(), listed->sets) << o.file << ": the sets that do not come back changed";
    }
  }
}

// The report alone, over the files TOVI_ROUNDTRIP_FILES names.
TEST_F(RoundTripTest, ByHand) {
  const char* files = ::getenv("TOVI_ROUNDTRIP_FILES");
  if (files == nullptr || *files == '\0') GTEST_SKIP() << "TOVI_ROUNDTRIP_FILES names no folder or file";
  RunAll(FilesOf(files));
}

// An 850 with control number n around body (segments from BEG on, each
// ended by "~"), its SE counted.
std::string Order(int n, const std::string& body) {
  const int segments = 2 + static_cast<int>(std::count(body.begin(), body.end(), '~'));
  const std::string control = std::to_string(1000 + n);
  return "ST*850*" + control + "~" + body + "SE*" + std::to_string(segments) + "*" + control + "~";
}

// A functional group around sets, numbered n.
std::string Group(int n, const std::vector<std::string>& sets) {
  std::string out = "GS*PO*BUYERCO*SELLERCO*20230115*0930*" + std::to_string(n) + "*X*004010~";
  for (const std::string& s : sets) out += s;
  return out + "GE*" + std::to_string(sets.size()) + "*" + std::to_string(n) + "~";
}

std::string Interchange(const std::string& groups) {
  return gen850::Isa() + groups + "IEA*1*" + gen850::kControl + "~";
}

// The structures of a document that its rows keep and those they lose, each
// file a sample of its own. A case that does not come back says why.
TEST_F(RoundTripTest, StructuresOfTheRows) {
  const std::string beg = "BEG*00*SA*PO1**20230115~";
  const std::string st = "N1*ST*DC 1*92*0001~N3*1 MAIN ST~N4*SPRINGFIELD*IL*62701~";
  struct Case {
    const char* name;
    std::string edi;
    const char* why_not;  // null: comes back
    Columns columns = Columns::kAllButFunctions;
    std::vector<FieldFlag> flags = {};
  } cases[] = {
      {"orders-of-many-lines",
       Interchange(Group(1, {Order(1, beg + st + "PO1*1*2*EA*1.5**BP*A1~PID*F****ONE~PO1*2*4*EA*2**BP*A2~CTT*2~"),
                             Order(2, "BEG*00*SA*PO2**20230116~PO1*1*9*EA*3**BP*B1~CTT*1~")})),
       nullptr},
      {"orders-alike",  // the same opening values: the opening segment's values start a set
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~"), Order(2, beg + "PO1*1*2*EA*1**BP*A1~")})),
       nullptr},
      {"two-groups", Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~")}) +
                                 Group(2, {Order(2, "BEG*00*SA*PO2**20230116~PO1*1*3*EA*1**BP*A2~")})),
       nullptr},
      {"nested-segment-twice",  // a second N3 under one N1 goes on with that N1
       Interchange(Group(1, {Order(1, beg + "N1*ST*DC 1*92*0001~N3*1 MAIN ST~N3*DOCK 4~N4*SPRINGFIELD*IL*62701~"
                                               "PO1*1*2*EA*1**BP*A1~")})),
       nullptr},
      {"attached-segment-in-the-next-order",  // the second order's PER is no part of the first's N1
       Interchange(Group(1, {Order(1, beg + st + "PO1*1*2*EA*1**BP*A1~"),
                             Order(2, "BEG*00*SA*PO2**20230116~PER*BD*JANE~PO1*1*2*EA*1**BP*A1~")})),
       nullptr},
      {"loop-in-another-order",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~PID*F****ONE~PO4*1*6*EA~"
                                               "PO1*2*2*EA*1**BP*A2~PO4*1*6*EA~PID*F****TWO~")})),
       nullptr},
      {"quotes-commas-blanks",
       Interchange(Group(1, {Order(1, beg + "N1*ST*A & B, \"THE\" DC  *92* 0001~PO1*1*2*EA*1**BP*A1~")})),
       nullptr},
      {"counts-as-sent",  // a CTT the rows hold is written as it stands
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~CTT*5*99~")})), nullptr},
      {"two-interchanges",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~")})) +
           Interchange(Group(1, {Order(2, "BEG*00*SA*PO2**20230116~PO1*1*3*EA*1**BP*A2~")})),
       nullptr},
      {"one-order-without-ctt",  // ST01 a column: its sample value names the set all the same
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~CTT*1~"), Order(2, beg + "PO1*1*2*EA*1**BP*A1~")})),
       "a document without CTT gets the CTT the writer computes"},
      {"one-order-without-ctt-as-built",  // ST01 no column: the writer knows the set and counts
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~CTT*1~"), Order(2, beg + "PO1*1*2*EA*1**BP*A1~")})),
       "a document without CTT gets the CTT the writer computes", Columns::kAsBuilt},
      {"hash-total-in-one-order-as-built",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~CTT*1*2~"),
                             Order(2, "BEG*00*SA*PO2**20230116~PO1*1*2*EA*1**BP*A1~CTT*1~")})),
       "a document without a hash total gets the one the writer computes", Columns::kAsBuilt},
      {"hash-total-in-one-order",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~CTT*1*2~"),
                             Order(2, "BEG*00*SA*PO2**20230116~PO1*1*2*EA*1**BP*A1~CTT*1~")})),
       "a document without a hash total gets the one the writer computes"},
      {"order-without-lines", Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~"), Order(2, "")})), nullptr},
      {"use-previous-value-left-out",  // EDI to CSV fills the cell, CSV to EDI carries it
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1.5**BP*A1~PO1*2*3*EA***BP*A2~")})), nullptr,
       Columns::kAllButFunctions, {{"PO1", 4, true, false}}},
      {"use-previous-value-repeated",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1.5**BP*A1~PO1*2*3*EA*1.5**BP*A2~")})),
       "a value equal to the row before's in a Use Previous column is taken for a carried one",
       Columns::kAllButFunctions, {{"PO1", 4, true, false}}},
      {"use-previous-across-documents",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1.5**BP*A1~"),
                             Order(2, "BEG*00*SA*PO2**20230116~PO1*1*3*EA***BP*A2~")})),
       "EDI to CSV fills a document's first row from the document before, where every value counts",
       Columns::kAllButFunctions, {{"PO1", 4, true, false}}},
      {"combined-repeats",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~PID*F****RED~PID*F****BIG~")})), nullptr,
       Columns::kAllButFunctions, {{"PID", 0, false, true}}},
      {"combined-with-a-gap-before",  // each cell holds a part for every PID, empty ones too
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~PID*F****RED~PID*F***X1*BIG~")})), nullptr,
       Columns::kAllButFunctions, {{"PID", 0, false, true}}},
      {"combined-with-a-gap-after",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~PID*F*08~PID*F*08***BIG~")})), nullptr,
       Columns::kAllButFunctions, {{"PID", 0, false, true}}},
      {"combined-loop",
       Interchange(Group(1, {Order(1, beg + "N1*ST*DC 1*92*1~N3*1 MAIN ST~N1*ST*DC 2*92*2~N3*2 MAIN ST~"
                                               "PO1*1*2*EA*1**BP*A1~")})),
       "a loop's segments each combine into cells of their own, so they come back segment by segment",
       Columns::kAllButFunctions, {{"N1", 0, false, true}, {"N3", 0, false, true}}},
      {"qualifier-only-segment",
       Interchange(Group(1, {Order(1, beg + "FOB*PP~PO1*1*2*EA*1**BP*A1~")})),
       nullptr},
      {"qualifier-only-segment-in-one-order-as-built",
       Interchange(Group(1, {Order(1, beg + "FOB*PP~PO1*1*2*EA*1**BP*A1~"),
                             Order(2, "BEG*00*SA*PO2**20230116~PO1*1*2*EA*1**BP*A1~")})),
       nullptr, Columns::kAsBuilt},
      {"qualifier-left-out",
       Interchange(Group(1, {Order(1, beg + "PO1*1*2*EA*1**BP*A1~PO1*2*2*EA*1~")})),
       nullptr},
      {"segment-the-dictionary-lacks",
       Interchange(Group(1, {Order(1, beg + "ZZZ*1~PO1*1*2*EA*1**BP*A1~")})),
       "the map has no place for a segment the dictionary lacks"},
  };
  testfiles::TempDir samples;
  std::vector<std::string> files;
  std::vector<Columns> columns;
  std::vector<std::vector<FieldFlag>> flags;
  for (const Case& c : cases) {
    files.push_back(samples / (std::string(c.name) + ".edi"));
    testfiles::WriteFile(files.back(), c.edi);
    columns.push_back(c.columns);
    flags.push_back(c.flags);
  }
  const std::vector<Outcome> outcomes = RunAll(files, columns, flags);
  ASSERT_EQ(outcomes.size(), std::size(cases));
  for (size_t i = 0; i < outcomes.size(); i++) {
    SCOPED_TRACE(outcomes[i].Line());
    if (cases[i].why_not == nullptr) {
      EXPECT_TRUE(outcomes[i].Same()) << cases[i].name << " does not come back";
    } else {
      EXPECT_FALSE(outcomes[i].Same()) << cases[i].name << " comes back now: " << cases[i].why_not << " no more";
    }
  }
}

// The comparison itself: separators, line ends, control numbers and
// trailing empty elements and components do not count; data does.
TEST(TransactionSetsTest, CompareElementsNotText) {
  const std::string isa = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *230115*0930*^*00501*"
                          "000000001*0*P*:~GS*PO*S*R*20230115*0930*1*X*005010~";
  const std::string want = isa + "ST*850*0001~BEG*00*SA*PO1**20230115~"
                                 "PO1*1*2*EA***BP*A:B~SE*4*0001~GE*1*1~IEA*1*000000001~";
  struct Case {
    const char* name;
    std::string got;
    std::string difference;  // empty: the same sets
    size_t returned;
  } cases[] = {
      {"same", want, "", 1},
      {"other separators, line ends, numbers and envelope",
       "ISA|00|          |00|          |ZZ|SENDER         |ZZ|RECEIVER       |230115|0930|^|00501|000000009|0|P|>\n"
       "GS|IN|X|Y|20990101|1200|7|X|005010\nST|850|0042\nBEG|00|SA|PO1||20230115|\nPO1|1|2|EA|||BP|A>B>\n"
       "SE|4|0042\nGE|1|7\nIEA|1|000000009\n",
       "", 1},
      {"a value changed", isa + "ST*850*1~BEG*00*SA*PO1**20230115~PO1*1*3*EA***BP*A:B~SE*4*1~",
       "set 1 of 1 (850 0001), segment 3: expected \"PO1*1*2*EA***BP*A:B\", got \"PO1*1*3*EA***BP*A:B\"", 0},
      {"a component lost", isa + "ST*850*1~BEG*00*SA*PO1**20230115~PO1*1*2*EA***BP*A~SE*4*1~",
       "set 1 of 1 (850 0001), segment 3: expected \"PO1*1*2*EA***BP*A:B\", got \"PO1*1*2*EA***BP*A\"", 0},
      {"a segment lost", isa + "ST*850*1~BEG*00*SA*PO1**20230115~SE*4*1~",
       "set 1 of 1 (850 0001), segment 3: expected \"PO1*1*2*EA***BP*A:B\", got \"SE*4*#\"", 0},
      {"a set more", want + "ST*850*2~BEG*00*SA*PO1**20230115~PO1*1*2*EA***BP*A:B~SE*4*2~",
       "expected 1 transaction sets, got 2", 1},
  };
  std::vector<x12sets::TransactionSet> want_sets;
  ASSERT_FALSE(x12sets::ReadSetsFromText(want, &want_sets));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<x12sets::TransactionSet> got;
    ASSERT_FALSE(x12sets::ReadSetsFromText(c.got, &got));
    const x12sets::Comparison cmp = x12sets::Compare(want_sets, got);
    EXPECT_EQ(cmp.firstDifference, c.difference);
    EXPECT_EQ(cmp.Returned(), c.returned);
  }
}

// A set split in two costs that set alone: the sets after it still count.
TEST(TransactionSetsTest, SetsAfterADifferenceStillCount) {
  auto set = [](const std::string& n, const std::string& lines) {
    return "ST*850*" + n + "~BEG*00*SA*PO" + n + "**20230115~" + lines + "SE*9*" + n + "~";
  };
  const std::string isa = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *230115*0930*U*00401*"
                          "000000001*0*P*:~GS*PO*S*R*20230115*0930*1*X*004010~";
  const std::string want = isa + set("1", "PO1*1~") + set("2", "PO1*1~PO1*2~") + set("3", "PO1*1~");
  const std::string got = isa + set("1", "PO1*1~") + set("2", "PO1*1~") + set("2", "PO1*2~") + set("3", "PO1*1~");
  std::vector<x12sets::TransactionSet> w, g;
  ASSERT_FALSE(x12sets::ReadSetsFromText(want, &w));
  ASSERT_FALSE(x12sets::ReadSetsFromText(got, &g));
  const x12sets::Comparison cmp = x12sets::Compare(w, g);
  EXPECT_EQ(cmp.returned, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(cmp.firstDifference, "set 2 of 3 (850 2), segment 4: expected \"PO1*2\", got \"SE*9*#\"");
}

// A sample whose SE01 miscounts its set is expected back with the count a
// writer makes; a written count that is wrong still differs.
TEST(TransactionSetsTest, SampleCountsAreRecounted) {
  const std::string isa = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *230115*0930*U*00401*"
                          "000000001*0*P*:~GS*PO*S*R*20230115*0930*1*X*004010~";
  std::vector<x12sets::TransactionSet> want, right, wrong;
  ASSERT_FALSE(x12sets::ReadSetsFromText(isa + "ST*850*1~BEG*00*SA*PO1~SE*25*1~", &want));
  ASSERT_FALSE(x12sets::ReadSetsFromText(isa + "ST*850*7~BEG*00*SA*PO1~SE*3*7~", &right));
  ASSERT_FALSE(x12sets::ReadSetsFromText(isa + "ST*850*7~BEG*00*SA*PO1~SE*25*7~", &wrong));
  x12sets::Recount(&want);
  EXPECT_TRUE(x12sets::Compare(want, right).Same());
  EXPECT_EQ(x12sets::Compare(want, wrong).firstDifference,
            "set 1 of 1 (850 1), segment 3: expected \"SE*3*#\", got \"SE*25*#\"");
}

}  // namespace
}  // namespace translate
