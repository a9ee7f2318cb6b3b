// Every write of a scenario made to fail in turn: the store reports the
// failure, keeps serving what it had, and reopens with every record whose
// write was reported as successful.
#include "store/faultenv.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "store/store.h"
#include "store/test_util.h"

namespace store {
namespace {

using Model = std::map<std::string, std::string>;

// Each fault is tried at every write index of the scenario.
constexpr FaultEnv::Fault kFaults[] = {FaultEnv::kEIO, FaultEnv::kNoSpace, FaultEnv::kShort};

const char* FaultName(FaultEnv::Fault f) {
  switch (f) {
    case FaultEnv::kEIO: return "EIO";
    case FaultEnv::kNoSpace: return "ENOSPC";
    case FaultEnv::kShort: return "short write";
    default: return "none";
  }
}

// Everything the store holds, key by key.
Model Contents(Store* s) {
  Model m;
  // Comparing against the model checks both the set of keys and each value's bytes.
  for (const std::string& key : s->GetKeys("", -1)) m[key] = MustGetBytes(s, key);
  return m;
}

class FaultEnvTest : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvForTesting(&env_); }
  void TearDown() override { SetEnvForTesting(nullptr); }

  TempDir dir_;
  FaultEnv env_;
};

// Puts, overwrites and deletes; *model follows the calls that succeeded.
// Returns how many of them failed.
int RunUpdates(Store* s, Model* model) {
  // Runs 24 calls over keys k0 to k6, and every fifth call is a delete. The first delete, at i =
  // 4, hits k4 before any put of it, yet the baseline run requires zero failures. Values are 40 +
  // 13i characters long, so each write has a different size.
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

TEST_F(FaultEnvTest, EveryFailedUpdateLeavesTheStoreSound) {
  const std::string path = dir_ / "db.kv";
  int64_t total = 0;
  {
    auto s = MustOpen(path);
    // Resets the counters after opening, so total counts only the writes made by the updates.
    env_.FailWrite(0, FaultEnv::kNone);
    Model model;
    ASSERT_EQ(RunUpdates(s.get(), &model), 0);
    total = env_.writes();
    ASSERT_GT(total, 0);
  }
  for (FaultEnv::Fault fault : kFaults) {
    for (int64_t n = 1; n <= total; n++) {
      SCOPED_TRACE(std::string(FaultName(fault)) + " at write " + std::to_string(n));
      // Removing the file makes each case start from an empty store.
      std::remove(path.c_str());
      auto s = MustOpen(path);
      Model model;
      env_.FailWrite(n, fault);
      // At least one call fails; with kNoSpace, every write after the armed one fails too.
      EXPECT_GE(RunUpdates(s.get(), &model), 1);
      EXPECT_TRUE(env_.fired());
      EXPECT_EQ(Contents(s.get()), model) << "the open store";
      // Disarms the fault before Close and reopen so that those steps can write.
      env_.FailWrite(0, FaultEnv::kNone);
      s->Close();
      s = MustOpen(path);
      EXPECT_EQ(Contents(s.get()), model) << "after reopening";
    }
  }
}

TEST_F(FaultEnvTest, EveryFailedCompactionKeepsEveryRecord) {
  const std::string path = dir_ / "db.kv";
  const std::string original = dir_ / "original.kv";
  Model model;
  {
    auto s = MustOpen(original);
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
  // Each case rewrites these exact bytes, so every compaction starts from the same file.
  const std::string bytes = ReadFile(original);
  int64_t total = 0;
  {
    WriteFile(path, bytes);
    auto s = MustOpen(path);
    env_.FailWrite(0, FaultEnv::kNone);
    ASSERT_FALSE(s->Compact());
    total = env_.writes();
    ASSERT_GE(total, 2) << "the scenario should take several writes";
    EXPECT_EQ(Contents(s.get()), model);
  }
  for (FaultEnv::Fault fault : kFaults) {
    for (int64_t n = 1; n <= total; n++) {
      SCOPED_TRACE(std::string(FaultName(fault)) + " at write " + std::to_string(n));
      WriteFile(path, bytes);
      auto s = MustOpen(path);
      env_.FailWrite(n, fault);
      EXPECT_TRUE(s->Compact());
      env_.FailWrite(0, FaultEnv::kNone);
      EXPECT_EQ(Contents(s.get()), model) << "the open store";
      s->Close();
      // A failed compaction must leave the data file byte for byte as it was.
      EXPECT_EQ(ReadFile(path), bytes) << "the data file was replaced";
      s = MustOpen(path);
      EXPECT_EQ(Contents(s.get()), model) << "after reopening";
      // A later compaction that succeeds shows the failed one left nothing in its way.
      ASSERT_FALSE(s->Compact()) << "a later compaction";
      EXPECT_EQ(Contents(s.get()), model);
    }
  }
}

}  // namespace
}  // namespace store
