#include <gtest/gtest.h>

#include "api/v1/kvo/store.h"
#include "api/v1/kvo/test_util.h"

namespace kvo {
namespace {

constexpr int64_t kDay = 86400;
int64_t g_now = 20000 * kDay;
int64_t TestClock() { return g_now; }

class CompactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 20000 * kDay;
    SetClockForTesting(&TestClock);
    path_ = dir_.File("maps.kv");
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

}  // namespace
}  // namespace kvo
