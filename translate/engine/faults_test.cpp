// Every write of saving maps and of translating a file in each direction
// made to fail in turn, through the fault-injecting file system: nothing crashes,
// the failure reaches the caller, saved maps load, and an input is deleted
// only when its output was completely written.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "testing/files.h"
#include "testing/scenario.h"
#include "translate/engine/engine.h"
#include "translate/fsshim/fsshim.h"
#include "translate/maps/map.h"

namespace translate {
namespace {

namespace fs = std::filesystem;
using ::fs::FaultFileSystem;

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
    app_ = dir_ + "/app";
    in_ = dir_ + "/in";
    out_ = dir_ + "/out";
    fs::create_directories(in_);
    fs::create_directories(out_);
    SetFileSystemForTesting(&faults_);
  }
  void TearDown() override { SetFileSystemForTesting(nullptr); }

  bool HaveDictionary() {
#ifdef TOVI_DICTIONARY_FILE
    return scenario::InstallDictionary(TOVI_DICTIONARY_FILE, app_);
#else
    return false;
#endif
  }

  void ResetFolders() {
    fs::remove_all(in_);
    fs::remove_all(out_);
    fs::create_directories(in_);
    fs::create_directories(out_);
  }

  // One run over the input named name; the run's error.
  errs::Error Run(const MapStore& store, const std::string& name, const std::string& input, Recorder* rec) {
    ResetFolders();
    scenario::WriteFile(in_ + "/" + name, input);
    std::unique_ptr<Engine> e = NewEngine(app_, 0, 0);
    e->Listener = rec;
    errs::Error err = e->RunMaps(store, "");
    e->Close();
    return err;
  }

  // Translates input once cleanly, then once with each fault at each write
  // of the clean run. check(output) judges an output written in full.
  void EveryWriteFails(Map m, const std::string& name, const std::string& input, const std::string& out_name) {
    MapStore store(dir_ + "/maps.kv");
    ASSERT_FALSE(store.SaveMap(&m));
    Recorder clean;
    faults_.FailWrite(0, FaultFileSystem::kNone);
    ASSERT_FALSE(Run(store, name, input, &clean));
    const int64_t total = faults_.writes();
    const std::string want = scenario::ReadFile(out_ + "/" + out_name);
    ASSERT_GE(total, 3) << "the scenario should take several writes";
    ASSERT_FALSE(fs::exists(in_ + "/" + name));

    for (FaultFileSystem::Fault fault : kFaults) {
      for (int64_t n = 1; n <= total; n++) {
        SCOPED_TRACE(FaultName(fault) + " at write " + std::to_string(n) + " of " + std::to_string(total));
        Recorder rec;
        faults_.FailWrite(n, fault);
        errs::Error err = Run(store, name, input, &rec);
        ASSERT_TRUE(faults_.fired());
        const std::string got = scenario::ReadFile(out_ + "/" + out_name);
        // CSV to EDI also writes its advanced control numbers into the map
        // database (the last write); a store takes no short write, so any
        // fault there fails the file: the input stays, nothing is published.
        if (m.IsCsvToEdi() && err.Message().rfind("can not store the control numbers of map ", 0) == 0) {
          EXPECT_EQ(n, total);
          EXPECT_TRUE(fs::exists(in_ + "/" + name));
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
          EXPECT_FALSE(fs::exists(in_ + "/" + name));
          continue;
        }
        const std::string os_error = fault == FaultFileSystem::kEIO ? "input/output error" : "no space left on device";
        EXPECT_EQ(err.Message(), "write " + out_ + "/" + out_name + ": " + os_error);
        ASSERT_FALSE(rec.errors.empty());
        EXPECT_EQ(rec.errors.front(), "Failed with error " + err.Message());
        EXPECT_TRUE(fs::exists(in_ + "/" + name)) << "input deleted after an incomplete output";
        EXPECT_EQ(faults_.removes(), 0);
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
    EXPECT_TRUE(fs::exists(in_ + "/" + name)) << "input deleted after an unsynced output";
    EXPECT_EQ(faults_.removes(), 0);
  }

  const testfiles::TempDir scratch_;
  const std::string dir_ = scratch_.path();
  std::string app_, in_, out_;
  FaultFileSystem faults_{::fs::PosixFileSystem()};
};

TEST_F(FaultsTest, SavingMaps) {
  const MapStore store(dir_ + "/maps.kv");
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
      fs::remove(dir_ + "/maps.kv");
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
  ASSERT_FALSE(scenario::BuildMap(app_, in_, out_, false, &m));
  // Large enough for several blocks of the output's buffer.
  EveryWriteFails(m, "orders.edi", scenario::Orders(100, 20), "orders.csv");
}

TEST_F(FaultsTest, CsvToEdi) {
  if (!HaveDictionary()) GTEST_SKIP() << "no standards dictionary";
  Map m;
  ASSERT_FALSE(scenario::BuildMap(app_, in_, out_, true, &m));
  EveryWriteFails(m, "orders.csv", scenario::OrderRows(m, 150), "orders.edi");
}

}  // namespace
}  // namespace translate
