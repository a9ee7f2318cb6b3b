#include <gtest/gtest.h>

#include "store/store.h"
#include "store/test_util.h"

namespace store {
namespace {

constexpr int64_t kDay = 86400;
int64_t g_now = 20000 * kDay;
int64_t TestClock() { return g_now; }

class CompactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 20000 * kDay;
    SetClockForTesting(&TestClock);
    path_ = dir_ / "maps.kv";
  }
  void TearDown() override { SetClockForTesting(nullptr); }

  TempDir dir_;
  std::string path_;
};

TEST_F(CompactTest, KeepsLiveValuesAndExpiry) {
  auto s = MustOpen(path_);
  for (int i = 0; i < 50; i++) ASSERT_FALSE(s->Put("k" + std::to_string(i % 10), i));
  ASSERT_FALSE(s->Delete("k3"));
  ASSERT_FALSE(s->PutForDays("short", "gone soon", 2));
  // A leftover from an interrupted compaction must not come back.
  {
    auto stale = MustOpen(path_ + "~");
    ASSERT_FALSE(stale->Put("ghost", 1));
  }

  ASSERT_FALSE(s->Compact());
  EXPECT_EQ(s->CapKeys, 10);
  EXPECT_EQ(s->LenKeys, 10);
  EXPECT_EQ(s->FillRatio, 1.0);
  EXPECT_FALSE(s->Exist("ghost"));

  int64_t want = 0;
  for (const std::string& key : s->GetKeys("", -1)) want += 16 + key.size() + MustGetBytes(s.get(), key).size();
  EXPECT_EQ(FileSize(path_), want);
  EXPECT_EQ(FileSize(path_ + "~"), -1);  // renamed over the data file

  s->Close();
  s = MustOpen(path_);
  EXPECT_EQ(s->CapKeys, 10);
  EXPECT_FALSE(s->Exist("k3"));
  for (int i = 0; i < 10; i++) {
    if (i != 3) {
      EXPECT_EQ(MustGetBytes(s.get(), "k" + std::to_string(i)), std::to_string(40 + i));
    }
  }
  EXPECT_EQ(MustGetBytes(s.get(), "short"), "\"gone soon\"");

  s->Close();
  g_now += 3 * kDay;  // past the expiry day the compaction kept
  s = MustOpen(path_);
  EXPECT_FALSE(s->Exist("short"));
  EXPECT_EQ(s->LenKeys, 9);
}

TEST_F(CompactTest, EmptyStore) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("a", 1));
  ASSERT_FALSE(s->Delete("a"));
  ASSERT_FALSE(s->Compact());
  EXPECT_EQ(FileSize(path_), 0);
  EXPECT_EQ(s->CapKeys, 0);
  ASSERT_FALSE(s->Put("b", 2));  // the store is open on the new file
  EXPECT_EQ(MustGetBytes(s.get(), "b"), "2");
}

TEST_F(CompactTest, AutoCompactThresholds) {
  struct Case {
    int records;
    int live;
    bool compacts;
  };
  for (const Case& c : {Case{1001, 120, true}, Case{1000, 1, false}, Case{1001, 200, false}}) {
    SCOPED_TRACE(c.records);
    std::remove(path_.c_str());
    auto s = MustOpen(path_);
    for (int i = 0; i < c.records; i++) ASSERT_FALSE(s->Put("k" + std::to_string(i % c.live), i));
    s->Close();
    s = MustOpen(path_);
    ASSERT_EQ(s->CapKeys, c.records);
    ASSERT_FALSE(s->AutoCompact());
    EXPECT_EQ(s->CapKeys, c.compacts ? c.live : c.records);
    EXPECT_EQ(s->LenKeys, c.live);
  }
}

// Compaction reads in what other stores appended since this one loaded the
// file, so that their records survive it.
TEST_F(CompactTest, KeepsOtherWritersRecords) {
  auto mine = MustOpen(path_);
  ASSERT_FALSE(mine->Put("k0", 0));
  ASSERT_FALSE(mine->Put("k1", 1));
  auto other = MustOpen(path_);
  ASSERT_FALSE(other->Put("late", 2));
  ASSERT_FALSE(other->Delete("k0"));
  ASSERT_FALSE(mine->Compact());
  auto reopened = MustOpen(path_);
  EXPECT_EQ(reopened->GetKeys("", -1).size(), 2u);
  EXPECT_FALSE(reopened->Exist("k0"));
  EXPECT_EQ(MustGetBytes(reopened.get(), "late"), "2");
}

TEST_F(CompactTest, UsageCountsLiveAndDeadBytes) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("a", 1));
  ASSERT_FALSE(s->Put("a", 2));
  ASSERT_FALSE(s->Put("bb", "x"));
  ASSERT_FALSE(s->Delete("zz"));
  FileUsage u;
  ASSERT_FALSE(s->Usage(&u));
  EXPECT_EQ(u.file_bytes, 18 + 18 + 21 + 18);
  EXPECT_EQ(u.live_bytes, 18 + 21);
  EXPECT_EQ(u.dead_bytes(), 18 + 18);
}

// Dead records must be more than half of the file and more than the
// minimum; the waste that another store wrote counts, as the decision is
// taken after reading its records in.
TEST_F(CompactTest, CompactIfWastefulThresholds) {
  const int64_t shipped = CompactMinDeadBytes;
  CompactMinDeadBytes = 500;
  struct Case {
    int live_keys;
    int overwrites;  // of key 100, each leaving a dead 33-byte record
    bool compacts;
  };
  for (const Case& c : {Case{40, 39, false}, Case{1, 15, false}, Case{1, 16, true}, Case{20, 25, true}}) {
    SCOPED_TRACE(std::to_string(c.live_keys) + " live, " + std::to_string(c.overwrites) + " dead");
    std::remove(path_.c_str());
    auto mine = MustOpen(path_);
    for (int i = 0; i < c.live_keys; i++) ASSERT_FALSE(mine->PutJSON(std::to_string(100 + i), "\"value 012345\""));
    auto other = MustOpen(path_);
    for (int i = 0; i < c.overwrites; i++) {
      ASSERT_FALSE(other->PutJSON("100", "\"value " + std::to_string(100000 + i) + "\""));
    }
    const int64_t before = FileSize(path_);
    bool compacted = !c.compacts;
    ASSERT_FALSE(mine->CompactIfWasteful(&compacted));
    EXPECT_EQ(compacted, c.compacts);
    EXPECT_EQ(FileSize(path_), c.compacts ? c.live_keys * 33 : before);
    const std::string last = "\"value " + std::to_string(100000 + c.overwrites - 1) + "\"";
    EXPECT_EQ(MustGetBytes(mine.get(), "100"), last);
  }
  CompactMinDeadBytes = shipped;
}

}  // namespace
}  // namespace store
