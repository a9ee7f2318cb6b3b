// Every write of a scenario made to fail in turn: the store reports the
// failure, keeps serving what it had, and reopens with every record whose
// write was reported as successful.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "store/store.h"
#include "store/test_util.h"

namespace store {
namespace {

using Model = std::map<std::string, std::string>;
using fs::FaultFileSystem;

constexpr FaultFileSystem::Fault kFaults[] = {FaultFileSystem::kEIO, FaultFileSystem::kNoSpace,
                                              FaultFileSystem::kShort};

const char* FaultName(FaultFileSystem::Fault f) {
  switch (f) {
    case FaultFileSystem::kEIO: return "EIO";
    case FaultFileSystem::kNoSpace: return "ENOSPC";
    case FaultFileSystem::kShort: return "short write";
    default: return "none";
  }
}

// Everything the store holds, key by key.
Model Contents(Store* s) {
  Model m;
  for (const std::string& key : s->GetKeys("", -1)) m[key] = MustGetBytes(s, key);
  return m;
}

class FaultsTest : public ::testing::Test {
 protected:
  std::unique_ptr<Store> Open(const std::string& path) { return MustOpen(path, &faults_); }

  TempDir dir_;
  FaultFileSystem faults_{fs::PosixFileSystem()};
};

// Puts, overwrites and deletes; *model follows the calls that succeeded.
// Returns how many of them failed.
int RunUpdates(Store* s, Model* model) {
  int failed = 0;
  for (int i = 0; i < 24; i++) {
    const std::string key = "k" + std::to_string(i % 7);
    errs::Error err;
    if (i % 5 == 4) {
      err = s->Delete(key);
      if (!err) model->erase(key);
    } else {
      const std::string value = "\"" + std::string(40 + i * 13, static_cast<char>('a' + i)) + "\"";
      err = s->PutJSON(key, value);
      if (!err) (*model)[key] = value;
    }
    if (err) failed++;
  }
  return failed;
}

TEST_F(FaultsTest, EveryFailedUpdateLeavesTheStoreSound) {
  const std::string path = dir_ / "db.kv";
  int64_t total = 0;
  {
    auto s = Open(path);
    faults_.FailWrite(0, FaultFileSystem::kNone);
    Model model;
    ASSERT_EQ(RunUpdates(s.get(), &model), 0);
    total = faults_.writes();
    ASSERT_GT(total, 0);
  }
  for (FaultFileSystem::Fault fault : kFaults) {
    for (int64_t n = 1; n <= total; n++) {
      SCOPED_TRACE(std::string(FaultName(fault)) + " at write " + std::to_string(n));
      std::remove(path.c_str());
      auto s = Open(path);
      Model model;
      faults_.FailWrite(n, fault);
      EXPECT_GE(RunUpdates(s.get(), &model), 1);
      EXPECT_TRUE(faults_.fired());
      EXPECT_EQ(Contents(s.get()), model) << "the open store";
      faults_.FailWrite(0, FaultFileSystem::kNone);
      s->Close();
      s = Open(path);
      EXPECT_EQ(Contents(s.get()), model) << "after reopening";
    }
  }
}

TEST_F(FaultsTest, EveryFailedCompactionKeepsEveryRecord) {
  const std::string path = dir_ / "db.kv";
  const std::string original = dir_ / "original.kv";
  Model model;
  {
    auto s = Open(original);
    // Enough live bytes for several copy batches, with dead records between.
    for (int i = 0; i < 400; i++) {
      const std::string key = "key" + std::to_string(i % 300);
      const std::string value = "\"" + std::string(8000, static_cast<char>('a' + i % 26)) + "\"";
      ASSERT_FALSE(s->PutJSON(key, value));
      model[key] = value;
    }
    for (int i = 0; i < 300; i += 7) {
      ASSERT_FALSE(s->Delete("key" + std::to_string(i)));
      model.erase("key" + std::to_string(i));
    }
  }
  const std::string bytes = ReadFile(original);
  int64_t total = 0;
  {
    WriteFile(path, bytes);
    auto s = Open(path);
    faults_.FailWrite(0, FaultFileSystem::kNone);
    ASSERT_FALSE(s->Compact());
    total = faults_.writes();
    ASSERT_GE(total, 2) << "the scenario should take several writes";
    EXPECT_EQ(Contents(s.get()), model);
  }
  for (FaultFileSystem::Fault fault : kFaults) {
    for (int64_t n = 1; n <= total; n++) {
      SCOPED_TRACE(std::string(FaultName(fault)) + " at write " + std::to_string(n));
      WriteFile(path, bytes);
      auto s = Open(path);
      faults_.FailWrite(n, fault);
      EXPECT_TRUE(s->Compact());
      faults_.FailWrite(0, FaultFileSystem::kNone);
      EXPECT_EQ(Contents(s.get()), model) << "the open store";
      s->Close();
      EXPECT_EQ(ReadFile(path), bytes) << "the data file was replaced";
      s = Open(path);
      EXPECT_EQ(Contents(s.get()), model) << "after reopening";
      ASSERT_FALSE(s->Compact()) << "a later compaction";
      EXPECT_EQ(Contents(s.get()), model);
    }
  }
}

// A power loss anywhere in a compaction, the calls from there on never
// made, leaves every record that was on stable storage before it: the data
// file's name holds the old file or the complete, synced new one.
TEST(CompactionPowerLossTest, EveryRecordSurvivesAPowerLossAnywhere) {
  const std::string path = "/data/db.kv";
  Model model;
  // A synced store with dead records, in a fresh file system.
  auto make = [&model, &path](fs::MemFileSystem* mem) {
    ASSERT_FALSE(mem->CreateFolders("/data"));
    auto s = MustOpen(path, mem);
    model.clear();
    for (int i = 0; i < 60; i++) {
      const std::string key = "key" + std::to_string(i % 40);
      const std::string value = "\"" + std::string(20 + i, static_cast<char>('a' + i % 26)) + "\"";
      ASSERT_FALSE(s->PutJSON(key, value));
      model[key] = value;
    }
    for (int i = 0; i < 40; i += 3) {
      ASSERT_FALSE(s->Delete("key" + std::to_string(i)));
      model.erase("key" + std::to_string(i));
    }
    ASSERT_FALSE(s->Flush());
    ASSERT_FALSE(mem->SyncFolder("/data"));
  };
  int64_t total = 0;
  for (int64_t lost_at = 1;; lost_at++) {
    SCOPED_TRACE("power lost at call " + std::to_string(lost_at));
    fs::MemFileSystem mem;
    make(&mem);
    FaultFileSystem faults(&mem);
    auto s = MustOpen(path, &faults);
    int64_t calls = 0;
    faults.SetHook([&calls, lost_at](const FaultFileSystem::Call&) {
      return ++calls >= lost_at ? errs::Error::New("power lost") : errs::Error();
    });
    const bool compacted = !s->Compact();
    s.reset();
    mem.LosePower();
    s = MustOpen(path, &mem);
    EXPECT_EQ(Contents(s.get()), model);
    if (compacted) {
      total = lost_at - 1;
      break;
    }
  }
  EXPECT_GE(total, 5) << "the compaction should take several calls";
}

}  // namespace
}  // namespace store
