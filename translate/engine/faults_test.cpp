// Faults of the file system under a run, on the in-memory file system: every
// write of saving maps and of translating a file in each direction made to
// fail in turn, and failing reads, renames and folder syncs. Nothing
// crashes, the failure reaches the caller, saved maps load, an input is
// deleted only when its output was completely written and is on stable
// storage, and nothing half written appears under an output's name. A power
// loss after a run leaves each input or its output.
#include <cerrno>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "testing/map_fixture.h"
#include "testing/scenario.h"
#include "store/store.h"
#include "translate/engine/engine.h"
#include "translate/maps/map.h"

namespace translate {
namespace {

using fs::FaultFileSystem;

constexpr FaultFileSystem::Fault kFaults[] = {FaultFileSystem::kEIO, FaultFileSystem::kNoSpace,
                                              FaultFileSystem::kShort};

std::string FaultName(FaultFileSystem::Fault f) {
  return f == FaultFileSystem::kEIO ? "EIO" : f == FaultFileSystem::kNoSpace ? "ENOSPC" : "short write";
}

class Recorder : public RunListener {
 public:
  void Update(LogRecord p) override {
    std::lock_guard<std::mutex> l(mu);
    if (p.Status == ErrorLine) errors.push_back(p.Message);
  }
  void UpdateDone() override {}
  std::mutex mu;
  std::vector<std::string> errors;
};

class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mem_.CreateFolders(app_));
    ASSERT_FALSE(mem_.CreateFolders(in_));
    ASSERT_FALSE(mem_.CreateFolders(out_));
  }

  bool HaveDictionary() {
#ifdef TOVI_DICTIONARY_FILE
    return scenario::InstallDictionary(&mem_, TOVI_DICTIONARY_FILE, app_);
#else
    return false;
#endif
  }

  // Empties the input, error and output folders.
  void ResetFolders() {
    for (const std::string& dir : {in_ + "/failed", in_, out_}) {
      for (const std::string& name : testfs::Entries(&mem_, dir)) {
        if (dir + "/" + name != in_ + "/failed") ASSERT_FALSE(mem_.Remove(dir + "/" + name));
      }
    }
  }

  // Places an input as a partner would: whole and on stable storage.
  void PutInput(const std::string& name, const std::string& input) {
    ASSERT_FALSE(testfs::WriteFile(&mem_, in_ + "/" + name, input));
    ASSERT_FALSE(mem_.SyncFolder(in_));
  }
  bool Exists(const std::string& path) { return testfs::Exists(&mem_, path); }
  std::string Read(const std::string& path) { return testfs::ReadFile(&mem_, path); }

  // One run over the input named name; the file's error (the first error
  // line, without "Failed with error " and the note on where the file
  // went), else the run's.
  errs::Error Run(const MapStore& store, const std::string& name, const std::string& input, Recorder* rec) {
    ResetFolders();
    PutInput(name, input);
    std::unique_ptr<Engine> e = NewEngine(&faults_, app_, RunMode::kOnce, 0);
    e->SetListener(rec);
    errs::Error err = e->RunMaps(store, "");
    e->Close();
    // A run with other faults than the one under test must not take the
    // input for translated: the journal goes with the folders.
    mem_.Remove(app_ + "/" + kJournalFileName);
    if (err || rec->errors.empty()) return err;
    std::string line = rec->errors.front().substr(std::string("Failed with error ").size());
    for (const char* note : {" (moved to ", " (it stays"}) {
      if (size_t at = line.rfind(note); at != std::string::npos) line.resize(at);
    }
    return errs::Error::New(line);
  }

  // Translates input once cleanly, then once with each fault at each write
  // of the clean run. check(output) judges an output written in full.
  void EveryWriteFails(Map m, const std::string& name, const std::string& input, const std::string& out_name) {
    const MapStore store(&faults_, dir_ + "/maps.kv");
    ASSERT_FALSE(store.SaveMap(&m));
    Recorder clean;
    faults_.FailWrite(0, FaultFileSystem::kNone);
    // The journal's writes are proven by the power-loss test below.
    std::vector<bool> journal_write;
    faults_.SetHook([&](const FaultFileSystem::Call& call) {
      if (call.op == FaultFileSystem::Op::kWrite) journal_write.push_back(call.path.ends_with(kJournalFileName));
      return errs::Error();
    });
    ASSERT_FALSE(Run(store, name, input, &clean));
    faults_.SetHook(nullptr);
    const int64_t total = faults_.writes();
    const std::string want = Read(out_ + "/" + out_name);
    ASSERT_GE(total, 3) << "the scenario should take several writes";
    ASSERT_FALSE(Exists(in_ + "/" + name));

    for (FaultFileSystem::Fault fault : kFaults) {
      for (int64_t n = 1; n <= total; n++) {
        if (static_cast<size_t>(n) <= journal_write.size() && journal_write[n - 1]) continue;
        SCOPED_TRACE(FaultName(fault) + " at write " + std::to_string(n) + " of " + std::to_string(total));
        Recorder rec;
        faults_.FailWrite(n, fault);
        errs::Error err = Run(store, name, input, &rec);
        ASSERT_TRUE(faults_.fired());
        const std::string got = Read(out_ + "/" + out_name);
        // CSV to EDI also writes its advanced control numbers into the map
        // database (the last write); a store takes no short write, so any
        // fault there fails the file: the input stays, nothing is published.
        if (m.IsCsvToEdi() && err.Message().rfind("can not store the control numbers of map ", 0) == 0) {
          EXPECT_TRUE(Exists(in_ + "/" + name));
          EXPECT_TRUE(got.empty()) << got.size() << " bytes published";
          continue;
        }
        if (fault == FaultFileSystem::kShort) {
          // A short write is no failure: the rest follows in the next one.
          EXPECT_FALSE(err) << err.Message();
          // CSV to EDI stamps the time of the run into its envelopes.
          EXPECT_EQ(got.size(), want.size());
          if (!m.IsCsvToEdi()) {
            EXPECT_EQ(got, want);
          }
          EXPECT_FALSE(Exists(in_ + "/" + name));
          continue;
        }
        const std::string os_error = fault == FaultFileSystem::kEIO ? "input/output error" : "no space left on device";
        EXPECT_EQ(err.Message(), "write " + out_ + "/" + out_name + ": " + os_error);
        ASSERT_FALSE(rec.errors.empty());
        EXPECT_TRUE(rec.errors.front().starts_with("Failed with error " + err.Message())) << rec.errors.front();
        EXPECT_TRUE(Exists(in_ + "/" + name)) << "input deleted after an incomplete output";
        EXPECT_LE(faults_.removes(), 1);  // the unfinished output, never the input
        // Nothing is published under the output's name.
        EXPECT_TRUE(got.empty()) << got.size() << " bytes published";
      }
    }

    // An output written in full but not on stable storage must not cost
    // the input either.
    SCOPED_TRACE("failing sync");
    Recorder rec;
    faults_.FailWrite(0, FaultFileSystem::kNone);
    faults_.FailSync(true);
    errs::Error err = Run(store, name, input, &rec);
    faults_.FailSync(false);
    EXPECT_EQ(err.Message(), "sync " + out_ + "/" + out_name + ": input/output error");
    EXPECT_TRUE(Exists(in_ + "/" + name)) << "input deleted after an unsynced output";
    EXPECT_LE(faults_.removes(), 1);  // the unfinished output, never the input
  }

  fs::MemFileSystem mem_;
  FaultFileSystem faults_{&mem_};
  const std::string dir_ = "/faults";
  const std::string app_ = dir_ + "/app";
  const std::string in_ = dir_ + "/in";
  const std::string out_ = dir_ + "/out";
};

TEST_F(FaultsTest, SavingMaps) {
  const MapStore store(&faults_, dir_ + "/maps.kv");
  // Five maps saved, then the first two saved again under new names.
  std::vector<Map> maps(5);
  for (size_t i = 0; i < maps.size(); i++) {
    maps[i] = NewMap();
    maps[i].MapName = "map " + std::to_string(i);
    maps[i].InputDir = std::string(200 * (i + 1), 'x');  // records of different sizes
  }
  auto save_all = [&](std::map<std::string, std::string>* saved) {
    for (int round = 0; round < 2; round++) {
      for (size_t i = 0; i < (round == 0 ? maps.size() : 2); i++) {
        Map m = maps[i];
        m.MapName = "map " + std::to_string(i) + " round " + std::to_string(round);
        if (!store.SaveMap(&m)) (*saved)[m.MapID] = m.MapName;
      }
    }
  };
  std::map<std::string, std::string> saved;
  faults_.FailWrite(0, FaultFileSystem::kNone);
  save_all(&saved);
  const int64_t total = faults_.writes();
  ASSERT_EQ(saved.size(), maps.size());

  for (FaultFileSystem::Fault fault : kFaults) {
    for (int64_t n = 1; n <= total; n++) {
      SCOPED_TRACE(FaultName(fault) + " at write " + std::to_string(n));
      mem_.Remove(dir_ + "/maps.kv");
      saved.clear();
      faults_.FailWrite(n, fault);
      save_all(&saved);
      EXPECT_TRUE(faults_.fired());
      faults_.FailWrite(0, FaultFileSystem::kNone);
      std::vector<Map> loaded;
      errs::Error err = store.LoadMaps(&loaded);
      ASSERT_FALSE(err) << err.Message();
      std::map<std::string, std::string> got;
      for (const Map& m : loaded) got[m.MapID] = m.MapName;
      EXPECT_EQ(got, saved);
    }
  }
}

TEST_F(FaultsTest, EdiToCsv) {
  if (!HaveDictionary()) GTEST_SKIP() << "no standards dictionary";
  Map m;
  ASSERT_FALSE(scenario::BuildMap(&mem_, app_, in_, out_, false, &m));
  // Large enough for several blocks of the output's buffer.
  EveryWriteFails(m, "orders.edi", scenario::Orders(100, 20), "orders.csv");
}

TEST_F(FaultsTest, CsvToEdi) {
  if (!HaveDictionary()) GTEST_SKIP() << "no standards dictionary";
  Map m;
  ASSERT_FALSE(scenario::BuildMap(&mem_, app_, in_, out_, true, &m));
  EveryWriteFails(m, "orders.csv", scenario::OrderRows(m, 150), "orders.edi");
}

// A CSV to EDI map of the hand-made purchase order groups, which needs no
// dictionary, reading in_ and writing out_ and deleting its inputs.
Map OrdersOut(const std::string& in, const std::string& out) {
  Map m = NewMap();
  m.MapName = "orders out";
  m.TransType = Direction::CsvToEdi;
  m.InputDir = in;
  m.OutputDir = out;
  m.OutputFile = "$Input.edi";
  m.AutoDelete = true;
  m.Groups = fixture::OrderGroups();
  m.MatchColumns = ColumnMatch::ByPosition;  // the inputs' headers are placeholders
  return m;
}

std::string OrderRows(int rows) {
  std::string csv = "a,b,c,d\n";
  for (int i = 0; i < rows; i++) csv += "PO" + std::to_string(i) + ",20170105,ACME,1 Main St\n";
  return csv;
}

// A read of the input, the rename that publishes the output, or the sync
// that makes the new name durable fails: the file fails with the file
// system's error, naming the output as the user knows it; the input stays;
// and nothing but a whole output ever stands under the output's name.
TEST_F(FaultsTest, FailingReadRenameOrFolderSyncKeepsTheInput) {
  const std::string input = OrderRows(10000);  // several reads
  struct Case {
    const char* name;
    FaultFileSystem::Op op;
    const char* verb;  // of the failure's text
    std::string path;  // the call's path, or its folder
    int nth;           // the call of op at path that fails
    std::string want;
  } cases[] = {
      {"first read", FaultFileSystem::Op::kRead, "read", in_ + "/orders.csv", 1,
       "read " + in_ + "/orders.csv: input/output error"},
      {"a later read", FaultFileSystem::Op::kRead, "read", in_ + "/orders.csv", 3,
       "read " + in_ + "/orders.csv: input/output error"},
      {"rename into place", FaultFileSystem::Op::kRenameNoReplace, "rename", out_, 1,
       "rename " + out_ + "/orders.edi: input/output error"},
      {"folder sync", FaultFileSystem::Op::kSyncFolder, "sync", out_, 1, "sync " + out_ + ": input/output error"},
  };
  Map m = OrdersOut(in_, out_);
  const MapStore store(&faults_, dir_ + "/maps.kv");
  ASSERT_FALSE(store.SaveMap(&m));
  Recorder clean;
  ASSERT_FALSE(Run(store, "orders.csv", input, &clean));
  const size_t whole = Read(out_ + "/orders.edi").size();
  ASSERT_GT(whole, 0u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    faults_.SetHook([&](const FaultFileSystem::Call& call) {
      const bool at = call.path == c.path || call.path.starts_with(c.path + "/");
      if (call.op == c.op && at && ++calls == c.nth) return errs::PathError(c.verb, call.path, EIO);
      return errs::Error();
    });
    Recorder rec;
    errs::Error err = Run(store, "orders.csv", input, &rec);
    faults_.SetHook(nullptr);
    EXPECT_EQ(err.Message(), c.want);
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(rec.errors.front(), "Failed with error " + c.want + " (it stays for the next pass)");
    EXPECT_TRUE(Exists(in_ + "/orders.csv")) << "input deleted";
    for (const std::string& name : testfs::Entries(&mem_, out_)) {
      if (name == "orders.edi") {
        EXPECT_EQ(Read(out_ + "/" + name).size(), whole) << "half an output published";
      }
      EXPECT_NE(name, TemporaryName("orders.edi")) << "temporary output left behind";
    }
  }
}

// The power fails right after a run that deleted its inputs: every input
// is still there, or its output is, whole.
TEST_F(FaultsTest, PowerLossAfterARunLeavesEachInputOrItsOutput) {
  Map m = OrdersOut(in_, out_);
  const MapStore store(&faults_, dir_ + "/maps.kv");
  ASSERT_FALSE(store.SaveMap(&m));
  constexpr int kInputs = 5;
  std::map<std::string, std::string> inputs;
  for (int i = 0; i < kInputs; i++) inputs["file" + std::to_string(i) + ".csv"] = OrderRows(50 * (i + 1));
  for (const auto& [name, text] : inputs) PutInput(name, text);
  std::unique_ptr<Engine> e = NewEngine(&faults_, app_, RunMode::kOnce, 0);
  Recorder rec;
  e->SetListener(&rec);
  ASSERT_FALSE(e->RunMaps(store, ""));
  ASSERT_EQ(e->files_count(), kInputs);
  EXPECT_EQ(testfs::Entries(&mem_, in_), std::set<std::string>{});

  mem_.LosePower();
  for (const auto& [name, text] : inputs) {
    SCOPED_TRACE(name);
    const std::string output = out_ + "/" + name.substr(0, name.size() - 4) + ".edi";
    const bool input_left = Read(in_ + "/" + name) == text;
    std::string published = Read(output);
    const size_t interchanges = [&] {
      size_t n = 0;
      for (size_t at = 0; (at = published.find("IEA*", at)) != std::string::npos; at++) n++;
      return n;
    }();
    const bool output_whole = Exists(output) && interchanges == static_cast<size_t>(50 * (name[4] - '0' + 1));
    EXPECT_TRUE(input_left || output_whole);
    // Each input went only once its output's name was on stable storage, so
    // every output survives, whole.
    EXPECT_TRUE(output_whole);
  }
}

}  // namespace
}  // namespace translate

namespace translate {
namespace {

// The places where a crash or a power loss tells: every sync, rename and
// removal a run makes.
bool IsDurabilityPoint(FaultFileSystem::Op op) {
  using Op = FaultFileSystem::Op;
  return op == Op::kSync || op == Op::kSyncFolder || op == Op::kRename || op == Op::kRenameNoReplace ||
         op == Op::kRemove;
}

// The power fails just before each sync, rename and removal of a run over a
// few files in turn; from that moment nothing reaches the disk, and what was
// not synced is lost. The next run then sees every input translated exactly
// once: each output whole under its input's name, none twice, no input
// left, no temporary file, and no control number sent twice.
TEST_F(FaultsTest, PowerLossAtEveryPointOfARunTranslatesEachInputExactlyOnce) {
  constexpr int kInputs = 3;
  auto setup = [&](fs::MemFileSystem* mem) {
    ASSERT_FALSE(mem->CreateFolders(app_));
    ASSERT_FALSE(mem->CreateFolders(in_));
    ASSERT_FALSE(mem->CreateFolders(out_));
  };
  auto run = [&](fs::FileSystem* fs) {
    const MapStore store(fs, dir_ + "/maps.kv");
    std::unique_ptr<Engine> e = NewEngine(fs, app_, RunMode::kOnce, 0);
    Recorder rec;
    e->SetListener(&rec);
    e->RunMaps(store, "");
    e->Close();
  };
  auto place = [&](fs::MemFileSystem* mem) {
    Map m = OrdersOut(in_, out_);
    m.MapID = "orders";
    ASSERT_FALSE(MapStore(mem, dir_ + "/maps.kv").SaveMap(&m));
    for (int i = 0; i < kInputs; i++) {
      ASSERT_FALSE(testfs::WriteFile(mem, in_ + "/f" + std::to_string(i) + ".csv", OrderRows(3 + i)));
    }
    ASSERT_FALSE(mem->SyncFolder(in_));
    // The map as a user saved it long before: on stable storage.
    std::unique_ptr<store::Store> maps;
    ASSERT_FALSE(store::Store::New(mem, dir_ + "/maps.kv", &maps));
    ASSERT_FALSE(maps->Flush());
    maps->Close();
    ASSERT_FALSE(mem->SyncFolder(dir_));
  };

  // A clean run counts the points.
  int points = 0;
  {
    fs::MemFileSystem mem;
    FaultFileSystem faults(&mem);
    setup(&mem);
    place(&mem);
    faults.SetHook([&](const FaultFileSystem::Call& call) {
      points += IsDurabilityPoint(call.op);
      return errs::Error();
    });
    run(&faults);
    ASSERT_EQ(testfs::Entries(&mem, in_), std::set<std::string>{});
  }
  ASSERT_GT(points, 3 * kInputs);

  for (int at = 1; at <= points; at++) {
    SCOPED_TRACE("power lost before point " + std::to_string(at) + " of " + std::to_string(points));
    fs::MemFileSystem mem;
    FaultFileSystem faults(&mem);
    setup(&mem);
    place(&mem);
    int seen = 0;
    bool dead = false;
    faults.SetHook([&](const FaultFileSystem::Call& call) {
      if (!dead && IsDurabilityPoint(call.op) && ++seen == at) dead = true;
      return dead ? errs::PathError("power", call.path, EIO) : errs::Error();
    });
    run(&faults);
    mem.LosePower();
    faults.SetHook(nullptr);
    run(&faults);
    run(&faults);  // a third run finds nothing more to do

    EXPECT_EQ(testfs::Entries(&mem, in_), std::set<std::string>{});
    std::set<std::string> want;
    for (int i = 0; i < kInputs; i++) want.insert("f" + std::to_string(i) + ".edi");
    EXPECT_EQ(testfs::Entries(&mem, out_), want);
    std::set<std::string> numbers;
    size_t interchanges = 0;
    for (int i = 0; i < kInputs; i++) {
      const std::string edi = testfs::ReadFile(&mem, out_ + "/f" + std::to_string(i) + ".edi");
      size_t here = 0;
      for (size_t pos = 0; (pos = edi.find("ISA*", pos)) != std::string::npos; pos++) {
        here++;
        size_t field = pos;  // ISA13: after the thirteenth element separator
        for (int k = 0; k < 13; k++) field = edi.find('*', field) + 1;
        numbers.insert(edi.substr(field, 9));
      }
      EXPECT_EQ(here, static_cast<size_t>(3 + i)) << "f" << i << ".edi is not whole: " << edi.substr(0, 300);
      interchanges += here;
    }
    EXPECT_EQ(numbers.size(), interchanges) << "a control number was sent twice";
  }
}

}  // namespace
}  // namespace translate
