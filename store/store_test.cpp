/*
 * Exercises the store's public operations on a real data file in a temporary folder, with the
 * store's clock pinned to a fixed test time so that expiry days are predictable. Most tests write
 * through a store and then reopen it, to show that loading the file rebuilds the same directory.
 * Others build file bytes themselves with AppendRecord and Records, then cut, corrupt or extend
 * them and check the warnings, Damaged() entries and error kinds that result. FaultTest wraps the
 * POSIX file system in a FaultFileSystem so that writes fall short or renames fail on demand.
 */
#include "store/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "store/store_internal.h"
#include "store/test_util.h"

namespace store {

// A value type for JSON round trips; to_json writes its fields in the order Name, Qty, Tags, and
// that order is the byte order the tests compare against.
struct Item {
  std::string Name;
  int Qty = 0;
  std::vector<std::string> Tags;
};
void to_json(nlohmann::ordered_json& j, const Item& v) {
  j = nlohmann::ordered_json{{"Name", v.Name}, {"Qty", v.Qty}, {"Tags", v.Tags}};
}
// Reads each field with ReadField; the GetAll test depends on a string Qty failing to decode here.
void from_json(const nlohmann::json& j, Item& v) {
  ReadField(j, "Name", &v.Name);
  ReadField(j, "Qty", &v.Qty);
  ReadField(j, "Tags", &v.Tags);
}

namespace {

constexpr int64_t kDay = 86400;
// Day 20000 plus one hour; expiry days are whole UTC days of this clock, so PutForDays(k, v, 3)
// writes day 20003.
int64_t g_now = 20000 * kDay + 3600;
int64_t TestClock() { return g_now; }

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test starts at the same time, because the expiry test moves g_now forward.
    g_now = 20000 * kDay + 3600;
    SetClockForTesting(&TestClock);
    path_ = dir_ / "db.kv";
  }
  // Restores the store's own clock so that no later test inherits the fake one.
  void TearDown() override { SetClockForTesting(nullptr); }

  // Closes the old store before opening a new one, so the new store loads everything the old one
  // appended; the caller's pointer is left null.
  std::unique_ptr<Store> Reopen(std::unique_ptr<Store>* s) {
    if (*s != nullptr) (*s)->Close();
    s->reset();
    return MustOpen(path_);
  }

  TempDir dir_;
  std::string path_;
};

// Lowercase hex, two digits per byte with the high nibble first: "a1" becomes "6131".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// An empty directory reports a fill ratio of 1.0 instead of dividing zero by zero, and creating
// the file writes no bytes.
TEST_F(StoreTest, NewFileIsEmptyStoreWithPrivateMode) {
  auto s = MustOpen(path_);
  EXPECT_EQ(s->FillRatio, 1.0);
  EXPECT_EQ(s->CapKeys, 0);
  EXPECT_EQ(s->LenKeys, 0);
  EXPECT_EQ(FileSize(path_), 0);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// A path inside a folder that does not exist fails to open and leaves the out pointer null.
TEST_F(StoreTest, OpenFailureGivesNoStore) {
  std::unique_ptr<Store> s;
  errs::Error err = Store::New(fs::PosixFileSystem(), dir_ / "missing/db.kv", &s);
  EXPECT_TRUE(err);
  EXPECT_EQ(s, nullptr);
}

// Each record is a 16-byte header of four big-endian 32-bit fields (checksum, expiry day, key
// size, value size), followed by the key and value bytes; a tombstone is a record whose value size
// is 0.
TEST_F(StoreTest, RecordAndTombstoneBytes) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("a", 1));
  // "a" = 1 is stored as key "a" and the JSON "1", so 16 + 1 + 1 = 18 bytes; the tombstone
  // therefore starts at hex character 36, which is byte 18.
  EXPECT_EQ(Hex(ReadFile(path_)), "5b364298" "00000000" "00000001" "00000001" "61" "31");
  ASSERT_FALSE(s->Delete("a"));
  EXPECT_EQ(Hex(ReadFile(path_)).substr(36), "fe9dc4e9" "00000000" "00000001" "00000000" "61");
  // Deleting a key that was never there, even the empty one, still appends a tombstone.
  ASSERT_FALSE(s->Delete("zz"));
  ASSERT_FALSE(s->Delete(""));
  // The sizes add up as follows: the put is 18 bytes, the tombstone of "a" is 16 + 1, the one for
  // "zz" is 16 + 2 and the one for the empty key is 16.
  EXPECT_EQ(FileSize(path_), 18 + 17 + 18 + 16);
}

TEST_F(StoreTest, ExpiryDayIsWritten) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->PutForDays("k", 1, 3));
  // The expiry field is bytes 4 to 7, hex characters 8 to 15; it holds the current day plus the
  // days given.
  EXPECT_EQ(Hex(ReadFile(path_)).substr(8, 8), "00004e23");  // day 20003
}

TEST_F(StoreTest, BlankKeyWritesNothing) {
  auto s = MustOpen(path_);
  // A blank key is refused before anything reaches the file, for Put and for PutForDays alike.
  EXPECT_EQ((s->Put("", Item{"x", 1, {}})).Message(), ErrBlankKey.Message());
  EXPECT_EQ((s->PutForDays("", 1, 2)).Message(), ErrBlankKey.Message());
  EXPECT_EQ(FileSize(path_), 0);
}

TEST_F(StoreTest, UnencodableValueWritesNothing) {
  auto s = MustOpen(path_);
  // NaN has no JSON form, so encoding fails before any append and the file stays empty.
  errs::Error err = s->Put("nan", std::nan(""));
  EXPECT_TRUE(err);
  EXPECT_EQ(err.Message(), "json: unsupported value: NaN");
  EXPECT_EQ(FileSize(path_), 0);
}

TEST_F(StoreTest, RecordRoundTrip) {
  auto s = MustOpen(path_);
  Item in{"<b&c>", 7, {"x", "y"}};
  ASSERT_FALSE(s->Put("k", in));
  EXPECT_EQ(MustGetBytes(s.get(), "k"), R"({"Name":"\u003cb\u0026c\u003e","Qty":7,"Tags":["x","y"]})");
  Item out;
  ASSERT_FALSE(s->Get("k", &out));
  EXPECT_EQ(out.Name, in.Name);
  EXPECT_EQ(out.Qty, 7);
  EXPECT_EQ(out.Tags, in.Tags);

  Item untouched{"keep", 3, {}};
  // A missing key leaves a Get target untouched but clears a GetBytes target.
  EXPECT_EQ((s->Get("missing", &untouched)).Message(), ErrKeyNotFound.Message());
  EXPECT_EQ(untouched.Name, "keep");
  std::string bytes = "junk";
  EXPECT_EQ((s->GetBytes("missing", &bytes)).Message(), ErrKeyNotFound.Message());
  EXPECT_TRUE(bytes.empty());

  int wrong = 0;  // an object does not decode into a number
  EXPECT_TRUE(s->Get("k", &wrong));
}

TEST_F(StoreTest, JSONValues) {
  auto s = MustOpen(path_);
  // nlohmann::json keeps object keys sorted while ordered_json keeps them in insertion order; the
  // stored bytes follow whichever type the caller passed, and decoding into json compares equal
  // either way.
  nlohmann::json generic = {{"b", 1}, {"a", "x"}};
  ASSERT_FALSE(s->Put("g", generic));
  nlohmann::ordered_json ordered = {{"b", 1}, {"a", "x"}};
  ASSERT_FALSE(s->Put("o", ordered));
  EXPECT_EQ(MustGetBytes(s.get(), "g"), R"({"a":"x","b":1})");
  EXPECT_EQ(MustGetBytes(s.get(), "o"), R"({"b":1,"a":"x"})");
  nlohmann::json back;
  ASSERT_FALSE(s->Get("o", &back));
  EXPECT_EQ(back, generic);
}

TEST_F(StoreTest, LastRecordForKeyWinsAtLoad) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("a", 1));
  ASSERT_FALSE(s->Put("a", 2));
  ASSERT_FALSE(s->Delete("a"));
  s = Reopen(&s);
  EXPECT_FALSE(s->Exist("a"));
  // CapKeys counts the records loaded, LenKeys counts the live keys, and FillRatio is LenKeys /
  // CapKeys: three records for "a" ending in a tombstone give 0 / 3.
  EXPECT_EQ(s->CapKeys, 3);
  EXPECT_EQ(s->LenKeys, 0);
  EXPECT_EQ(s->FillRatio, 0.0);

  ASSERT_FALSE(s->Put("a", 3));  // a later record brings the key back
  ASSERT_FALSE(s->Put("b", 4));
  s = Reopen(&s);
  EXPECT_EQ(MustGetBytes(s.get(), "a"), "3");
  EXPECT_EQ(MustGetBytes(s.get(), "b"), "4");
  // There are now five records (three old and two new) holding two live keys, so 2 / 5 = 0.4.
  EXPECT_EQ(s->CapKeys, 5);
  EXPECT_EQ(s->LenKeys, 2);
  EXPECT_DOUBLE_EQ(s->FillRatio, 0.4);
}

TEST_F(StoreTest, ExpiryAtDayBoundaries) {
  auto s = MustOpen(path_);
  // A record that expires on day D stays live through the last second of D and is gone from the
  // first second of D + 1; -1 days writes day 19999, which has already passed by the next load.
  ASSERT_FALSE(s->PutForDays("today", 1, 0));
  ASSERT_FALSE(s->PutForDays("tomorrow", 2, 1));
  ASSERT_FALSE(s->Put("valid-then-expired", 3));
  ASSERT_FALSE(s->PutForDays("valid-then-expired", 4, -1));
  // Expired records stay readable while the store that wrote them is open.
  EXPECT_EQ(MustGetBytes(s.get(), "valid-then-expired"), "4");

  g_now = 20001 * kDay - 1;  // last second of the same UTC day
  s = Reopen(&s);
  EXPECT_TRUE(s->Exist("today"));
  EXPECT_TRUE(s->Exist("tomorrow"));
  EXPECT_FALSE(s->Exist("valid-then-expired"));

  g_now = 20001 * kDay;  // first second of the next day
  s = Reopen(&s);
  EXPECT_FALSE(s->Exist("today"));
  EXPECT_TRUE(s->Exist("tomorrow"));
  g_now = 20002 * kDay;
  s = Reopen(&s);
  EXPECT_FALSE(s->Exist("tomorrow"));
  // Expired records still count toward CapKeys: four records are loaded and none of them is live.
  EXPECT_EQ(s->CapKeys, 4);
  EXPECT_EQ(s->LenKeys, 0);
}

TEST_F(StoreTest, GetKeysByPrefixAndLimit) {
  auto s = MustOpen(path_);
  for (const char* k : {"s#1", "s#2", "s#3", "e#1", "xs#"}) ASSERT_FALSE(s->Put(k, 1));
  struct Case {
    std::string prefix;
    int limit;
    size_t want;
  };
  // GetKeys matches prefixes only; a limit of -1 means no limit and a limit of 0 returns nothing;
  // "xs#" never matches "s#".
  for (const Case& c : {Case{"", -1, 5}, Case{"", 0, 0}, Case{"s#", -1, 3}, Case{"s#", 1, 1}, Case{"s#", 10, 3},
                        Case{"e#", -1, 1}, Case{"q", -1, 0}}) {
    std::vector<std::string> keys = s->GetKeys(c.prefix, c.limit);
    EXPECT_EQ(keys.size(), c.want) << c.prefix << " " << c.limit;
    // rfind starting at position 0 works as a starts-with test.
    for (const auto& k : keys) EXPECT_EQ(k.rfind(c.prefix, 0), 0u) << k;
  }
}

TEST_F(StoreTest, GetAllAppendsMatchingRecords) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("m1", Item{"one", 1, {}}));
  ASSERT_FALSE(s->Put("m2", Item{"two", 2, {}}));
  ASSERT_FALSE(s->Put("x", Item{"other", 3, {}}));
  std::vector<Item> items(1);
  // GetAll appends rather than replacing the vector's contents: one default item plus the two "m"
  // records makes three, in no fixed order, so the names are sorted before comparison.
  ASSERT_FALSE(s->GetAll("m", &items));
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::string> names{items[1].Name, items[2].Name};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

  // A string Qty cannot decode into an int, so GetAll over "m" fails.
  ASSERT_FALSE(s->PutJSON("m3", R"({"Qty":"many"})"));
  std::vector<Item> partial;
  EXPECT_TRUE(s->GetAll("m", &partial));
}

TEST_F(StoreTest, DeleteAllMatchesAnywhereInKey) {
  auto s = MustOpen(path_);
  for (const char* k : {"ab1", "xab", "xaby", "other"}) ASSERT_FALSE(s->Put(k, 1));
  EXPECT_EQ(s->GetKeys("ab", -1), std::vector<std::string>{"ab1"});
  // Unlike GetKeys, DeleteAll matches its text anywhere in a key, so "xab" and "xaby" are deleted
  // too; the tombstones persist across a reopen, and an empty text deletes every key.
  ASSERT_FALSE(s->DeleteAll("ab"));
  EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"other"});
  s = Reopen(&s);
  EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"other"});
  ASSERT_FALSE(s->DeleteAll(""));
  EXPECT_TRUE(s->GetKeys("", -1).empty());
}

TEST_F(StoreTest, ReopenGivesSameDirectory) {
  auto s = MustOpen(path_);
  // The 200 puts cycle through 70 keys, so key j last holds the i in 130..199 with i % 70 == j (k5
  // holds 145); every third key is then deleted.
  for (int i = 0; i < 200; i++) ASSERT_FALSE(s->Put("k" + std::to_string(i % 70), i));
  for (int i = 0; i < 70; i += 3) ASSERT_FALSE(s->Delete("k" + std::to_string(i)));
  std::vector<std::string> before = s->GetKeys("", -1);
  std::sort(before.begin(), before.end());
  s = Reopen(&s);
  std::vector<std::string> after = s->GetKeys("", -1);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  for (int i = 130; i < 200; i++) {
    // Keys whose number is a multiple of 3 were deleted, so they are skipped here.
    if ((i % 70) % 3 != 0) {
      EXPECT_EQ(MustGetBytes(s.get(), "k" + std::to_string(i % 70)), std::to_string(i));
    }
  }
}

// Every operation on a closed store throws logic_error instead of returning an error, even a
// second Close and a Put with a blank key, so the closed check runs before any argument check.
TEST_F(StoreTest, ClosedStoreIsUsageError) {
  auto s = MustOpen(path_);
  s->Close();
  auto expect_closed = [](const std::function<void()>& op) {
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "kvo: key dir is nil");
    }
  };
  expect_closed([&] { s->Close(); });
  expect_closed([&] { s->Put("a", 1); });
  expect_closed([&] { s->Put("", 1); });
  expect_closed([&] { s->GetKeys("", -1); });
  expect_closed([&] { s->Exist("a"); });
  expect_closed([&] { s->Delete("a"); });
  expect_closed([&] { s->Flush(); });
  expect_closed([&] { s->Compact(); });
  std::ostringstream out;
  expect_closed([&] { s->ExportJSON(out); });
}

// Each append learns where its bytes landed, so s1's second put goes behind s2's record without
// reloading; s1's directory still lacks "two" until a fresh load.
TEST_F(StoreTest, TwoStoresOnOneFile) {
  auto s1 = MustOpen(path_);
  auto s2 = MustOpen(path_);
  ASSERT_FALSE(s1->Put("one", "first"));
  ASSERT_FALSE(s2->Put("two", "second"));  // lands after s1's record
  ASSERT_FALSE(s1->Put("three", "third"));
  EXPECT_EQ(MustGetBytes(s1.get(), "one"), "\"first\"");
  EXPECT_EQ(MustGetBytes(s2.get(), "two"), "\"second\"");
  EXPECT_EQ(MustGetBytes(s1.get(), "three"), "\"third\"");
  EXPECT_FALSE(s1->Exist("two"));  // seen only after a reload
  auto s3 = MustOpen(path_);
  EXPECT_EQ(s3->GetKeys("", -1).size(), 3u);
  EXPECT_EQ(MustGetBytes(s3.get(), "two"), "\"second\"");
}

// Four threads each put and read back 200 distinct keys through one store, so 4 × 200 = 800 live
// keys remain after the reload.
TEST_F(StoreTest, ThreadsShareOneStore) {
  auto s = MustOpen(path_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&s, t] {
      for (int i = 0; i < 200; i++) {
        std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        ASSERT_FALSE(s->Put(key, i));
        std::string v;
        ASSERT_FALSE(s->GetBytes(key, &v));
        ASSERT_EQ(v, std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  s = Reopen(&s);
  EXPECT_EQ(s->LenKeys, 800);
}

// A file whose last record was cut short at every possible byte, as a crash
// during an append leaves it. A writable store cuts the remnant off, says so
// in its warning, and appends behind the last complete record; a read-only
// store loads the complete records and leaves the file as it is.
TEST_F(StoreTest, TornLastRecordHeals) {
  // Turns off the wait for a writer to finish the tail, so a torn record is judged at once; the
  // last line of the test sets it back to 50.
  SetTailWaitForTesting(0);
  {
    auto s = MustOpen(path_);
    ASSERT_FALSE(s->Put("a", 1));
    ASSERT_FALSE(s->Put("bb", "xyz"));
  }
  const std::string whole = ReadFile(path_);
  const size_t first = 18, last = whole.size() - first;  // 16 + 2 + 5
  // Cuts from 1 up to one byte short of the second record leave every possible partial length of
  // that record behind the intact first one.
  for (size_t cut = 1; cut < last; cut++) {
    SCOPED_TRACE(cut);
    const std::string torn = whole.substr(0, first + cut);
    WriteFile(path_, torn);

    // A read-only load reports "ignored" and keeps the torn bytes; CapKeys 1 shows that the
    // partial record is not counted.
    std::unique_ptr<Store> ro;
    errs::Error err = Store::NewReadOnly(fs::PosixFileSystem(), path_, &ro);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(ro->Warning(), "kvo: ignored an incomplete record at offset 18 of " + path_);
    EXPECT_EQ(MustGetBytes(ro.get(), "a"), "1");
    EXPECT_FALSE(ro->Exist("bb"));
    EXPECT_EQ(ro->CapKeys, 1);
    EXPECT_EQ(ReadFile(path_), torn);

    // A writable open truncates the file back to 18 bytes, names the cut length in its warning and
    // appends after that point; the next open is silent because the file is whole again.
    auto s = MustOpen(path_);
    EXPECT_EQ(s->Warning(), "kvo: cut off an incomplete record at offset 18 of " + path_ + " (" +
                                std::to_string(cut) + " bytes left by an interrupted write)");
    EXPECT_EQ(FileSize(path_), static_cast<int64_t>(first));
    EXPECT_EQ(MustGetBytes(s.get(), "a"), "1");
    EXPECT_FALSE(s->Exist("bb"));
    ASSERT_FALSE(s->Put("c", "after"));
    s = Reopen(&s);
    EXPECT_EQ(s->Warning(), "");
    EXPECT_EQ(MustGetBytes(s.get(), "c"), "\"after\"");
    EXPECT_EQ(s->CapKeys, 2);
  }
  // A file holding nothing but part of a header.
  WriteFile(path_, std::string(10, 'x'));
  // Fewer bytes than a 16-byte header also count as a torn record and are cut, leaving an empty
  // file.
  auto s = MustOpen(path_);
  EXPECT_EQ(FileSize(path_), 0);
  EXPECT_EQ(s->LenKeys, 0);
  SetTailWaitForTesting(50);
}

// A store that has been open since before another process crashed in the
// middle of an append cuts the remnant off before it appends.
TEST_F(StoreTest, AppendAfterAnotherWritersCrashCutsItsRemnant) {
  auto s = MustOpen(path_);
  // After its own put, s has checked up to offset 18; the foreign bytes beyond that are all but
  // the last 3 of a record, so the next Put finds an incomplete tail and cuts it before appending
  // "b".
  ASSERT_FALSE(s->Put("a", 1));
  std::string other;
  AppendRecord(&other, "crashed", "\"never complete\"", 0);
  FILE* f = std::fopen(path_.c_str(), "ab");
  std::fwrite(other.data(), 1, other.size() - 3, f);
  std::fclose(f);
  ASSERT_FALSE(s->Put("b", 2));
  EXPECT_EQ(s->Warning(), "kvo: cut off an incomplete record at offset 18 of " + path_ + " (" +
                              std::to_string(other.size() - 3) + " bytes left by an interrupted write)");
  s = Reopen(&s);
  EXPECT_EQ(s->GetKeys("", -1).size(), 2u);
  EXPECT_EQ(MustGetBytes(s.get(), "b"), "2");
}

// A record that another process is appending while this one loads looks cut
// short for a moment: loading waits for the write to complete instead of
// failing.
TEST_F(StoreTest, RecordBeingAppendedIsWaitedFor) {
  {
    auto s = MustOpen(path_);
    ASSERT_FALSE(s->Put("a", 1));
    ASSERT_FALSE(s->Put("bb", "xyz"));
  }
  const std::string whole = ReadFile(path_);
  // The file holds the first record plus 9 bytes of the second; the thread appends the rest 5 ms
  // later, meant to land while New waits at the torn tail.
  WriteFile(path_, whole.substr(0, 18 + 9));  // the header and 2 key bytes of bb
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FILE* f = std::fopen(path_.c_str(), "ab");
    std::fwrite(whole.data() + 27, 1, whole.size() - 27, f);
    std::fclose(f);
  });
  std::unique_ptr<Store> s;
  errs::Error err = Store::New(fs::PosixFileSystem(), path_, &s);
  writer.join();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(MustGetBytes(s.get(), "bb"), "\"xyz\"");
  // Both records load, so the wait saw the completed record instead of cutting it off.
  EXPECT_EQ(s->CapKeys, 2);
}

// A data file built from records, and where each one begins.
struct Records {
  std::string bytes;
  // One entry per record plus a final entry for the total size, so length(i) is at[i + 1] - at[i].
  std::vector<int64_t> at;  // the offset of each record, then the file's size

  Records(std::initializer_list<std::pair<std::string, std::string>> records) {
    for (const auto& [key, value] : records) {
      at.push_back(static_cast<int64_t>(bytes.size()));
      // Every record built here has expiry 0.
      AppendRecord(&bytes, key, value, 0);
    }
    at.push_back(static_cast<int64_t>(bytes.size()));
  }
  int64_t length(size_t i) const { return at[i + 1] - at[i]; }
};

// One line per damaged record in the form "offset+length [key] reason", so a whole Damaged() list
// compares as a single string.
std::string DamageText(const std::vector<DamagedRecord>& damage) {
  std::string text;
  for (const DamagedRecord& d : damage) {
    text += std::to_string(d.offset) + "+" + std::to_string(d.length) + " [" + d.key + "] " + d.reason + "\n";
  }
  return text;
}

// One byte changed anywhere in a record costs that record alone: loading
// steps over it to the next record that checks, names the damage, and the
// other keys read as before. The key of a damaged latest record answers
// kCorruption, and never with its older value; appends land behind the
// damage, which stays named until compaction drops it.
TEST_F(StoreTest, DamageIsSteppedOverAndNamed) {
  // Four records: "a" at 0 (16 + 1 + 7 = 24 bytes), map v1, map v2 at map2 and "z" at last; intact
  // lists what a load returns when nothing is damaged.
  const Records file{{"a", "\"first\""}, {"map", "\"orders v1\""}, {"map", "\"orders v2\""}, {"z", "\"last\""}};
  const std::map<std::string, std::string> intact = {{"a", "\"first\""}, {"map", "\"orders v2\""}, {"z", "\"last\""}};
  const int64_t map2 = file.at[2], last = file.at[3];
  struct Case {
    std::string name;
    int64_t at;         // the byte changed
    unsigned char to;   // its new value, or 0 to flip one bit
    DamagedRecord want;
  };
  // Within a record, bytes 8 to 11 hold the key size and bytes 12 to 15 the value size. Byte 15 of
  // map v2 set to 0x0e gives a value size of 14, still inside the file. Byte 13 set to 0x10 gives
  // 0x0010000b = 1048587, past the end. Byte 8 set to 0xff gives a key size of 0xff000001, which
  // reads as -16777215, so no key can be named.
  const Case cases[] = {
      {"a value byte", map2 + 16 + 3 + 4, 0, {map2, file.length(2), "map", "checksum mismatch"}},
      {"the value size, within the file", map2 + 15, 0x0e, {map2, file.length(2), "map", "checksum mismatch"}},
      {"the value size, past the end", map2 + 13, 0x10, {map2, file.length(2), "map",
                                                           "key size 3, value size 1048587 run past the end of the file"}},
      {"the last record", last + 16 + 1 + 2, 0, {last, file.length(3), "z", "checksum mismatch"}},
      {"the first byte of the file", 0, 0, {0, file.length(0), "a", "checksum mismatch"}},
      {"a negative key size", 8, 0xff, {0, file.length(0), "", "key size -16777215, value size 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = file.bytes;
    // A zero `to` means flipping bit 0x20 of the byte instead.
    damaged[c.at] = c.to != 0 ? static_cast<char>(c.to) : static_cast<char>(damaged[c.at] ^ 0x20);
    WriteFile(path_, damaged);
    const std::string want = DamageText({c.want});
    // The damaged key answers kCorruption with an empty buffer yet still Exists. When the key
    // could not be read at all, "a" had only that record and is simply missing. Every other key
    // reads its intact value.
    auto check = [&](Store* s) {
      EXPECT_EQ(DamageText(s->Damaged()), want);
      for (const auto& [key, value] : intact) {
        std::string bytes = "untouched";
        errs::Error err = s->GetBytes(key, &bytes);
        if (key == c.want.key) {
          EXPECT_TRUE(err.Is(errs::Kind::kCorruption)) << err.Message();
          EXPECT_EQ(err.Message(), "kvo: damaged record of key \"" + key + "\" at offset " +
                                       std::to_string(c.want.offset) + ": " + c.want.reason);
          EXPECT_TRUE(bytes.empty());
          EXPECT_TRUE(s->Exist(key));
        } else if (c.want.key.empty() && key == "a") {
          EXPECT_TRUE(err.Is(errs::Kind::kNotFound)) << "a key that can not be read names nothing";
        } else {
          EXPECT_FALSE(err) << key << ": " << err.Message();
          EXPECT_EQ(bytes, value) << key;
        }
      }
    };
    // Both open modes load without error and step over the damage in the same way.
    for (bool read_only : {true, false}) {
      std::unique_ptr<Store> s;
      errs::Error err = read_only ? Store::NewReadOnly(fs::PosixFileSystem(), path_, &s)
                                  : Store::New(fs::PosixFileSystem(), path_, &s);
      ASSERT_FALSE(err) << err.Message();
      check(s.get());
    }
    EXPECT_EQ(ReadFile(path_), damaged) << "loading changes nothing";

    auto s = MustOpen(path_);
    std::string warning = "kvo: damaged record at offset " + std::to_string(c.want.offset) + " of " + path_ + " (" +
                          std::to_string(c.want.length) + " bytes";
    if (!c.want.key.empty()) warning += ", key \"" + c.want.key + "\"";
    EXPECT_EQ(s->Warning(), warning + "): " + c.want.reason);
    // The append goes after the damaged bytes and leaves them in place, so a reopen reports the
    // same damage.
    ASSERT_FALSE(s->Put("new", 1));
    EXPECT_EQ(ReadFile(path_).substr(0, damaged.size()), damaged) << "the append landed behind the damage";
    s = Reopen(&s);
    check(s.get());
    EXPECT_EQ(MustGetBytes(s.get(), "new"), "1");

    // Compaction copies only the checked live records, so the damaged key vanishes instead of
    // reverting to map v1, and the file shrinks to 16 + key + value bytes per live key.
    ASSERT_FALSE(s->Compact());
    EXPECT_TRUE(s->Damaged().empty());
    EXPECT_EQ(s->Warning(), "");
    std::string bytes;
    if (!c.want.key.empty()) {
      EXPECT_TRUE(s->GetBytes(c.want.key, &bytes).Is(errs::Kind::kNotFound)) << "no older value comes back";
    }
    EXPECT_EQ(s->CapKeys, s->LenKeys);
    int64_t live = 0;
    for (const std::string& key : s->GetKeys("", -1)) live += 16 + key.size() + MustGetBytes(s.get(), key).size();
    EXPECT_EQ(FileSize(path_), live) << "compaction dropped the damaged bytes";
  }
}

// A damaged latest record of a key stays in force until the key is written
// or deleted again; neither its older value nor its damage comes back.
TEST_F(StoreTest, DamagedKeyWrittenAgainIsSound) {
  const Records file{{"map", "\"orders v1\""}, {"map", "\"orders v2\""}};
  std::string damaged = file.bytes;
  // file.at[1] + 20 is the second value byte of map v2 (16 header bytes + 3 key bytes + 1).
  damaged[file.at[1] + 20] ^= 0x01;
  WriteFile(path_, damaged);
  auto s = MustOpen(path_);
  EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"map"});
  std::vector<std::string> all;
  // Operations that read every live value fail with kCorruption while the damaged record is the
  // latest one for its key.
  EXPECT_TRUE(s->GetAll("", &all).Is(errs::Kind::kCorruption));
  std::ostringstream out;
  EXPECT_TRUE(s->ExportJSON(out).Is(errs::Kind::kCorruption));
  // A new record for the key replaces the damaged one in the directory and clears it from
  // Damaged(); after a reopen the superseded damage raises no warning, and CapKeys counts all
  // three records.
  ASSERT_FALSE(s->Put("map", "v3"));
  EXPECT_EQ(MustGetBytes(s.get(), "map"), "\"v3\"");
  EXPECT_TRUE(s->Damaged().empty()) << "written since";
  s = Reopen(&s);
  EXPECT_EQ(MustGetBytes(s.get(), "map"), "\"v3\"");
  EXPECT_EQ(s->Warning(), "");
  EXPECT_EQ(s->CapKeys, 3);
  ASSERT_FALSE(s->Delete("map"));
  s = Reopen(&s);
  EXPECT_FALSE(s->Exist("map"));
  EXPECT_TRUE(s->Damaged().empty());
}

// Records larger than the blocks loading reads are checked piece by piece,
// and the search for the next record that checks crosses block borders.
TEST_F(StoreTest, DamageAroundLargeRecords) {
  // A value of 3 MiB plus two quote bytes, larger than the blocks loading reads.
  const std::string big = "\"" + std::string(3 << 20, 'x') + "\"";
  const Records file{{"a", "1"}, {"big", big}, {"z", "2"}};
  struct Case {
    int64_t at;  // the byte flipped, or -1
    std::string want;
  } cases[] = {
      {-1, ""},
      {file.at[1] + (2 << 20), DamageText({{file.at[1], file.length(1), "big", "checksum mismatch"}})},
      {file.at[0] + 17, DamageText({{0, file.length(0), "a", "checksum mismatch"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::string bytes = file.bytes;
    if (c.at >= 0) bytes[c.at] ^= 0x01;
    WriteFile(path_, bytes);
    auto s = MustOpen(path_);
    EXPECT_EQ(DamageText(s->Damaged()), c.want);
    EXPECT_EQ(MustGetBytes(s.get(), "z"), "2");
    // Damaged records still count toward CapKeys.
    EXPECT_EQ(s->CapKeys, 3);
    // big is read back only when its own record is whole.
    if (c.at < 0 || c.want.find("[a]") != std::string::npos) {
      EXPECT_EQ(MustGetBytes(s.get(), "big"), big);
    }
  }
}

// A read-only store never creates, writes, truncates or locks its file, and
// every write operation gives ErrReadOnly.
TEST_F(StoreTest, ReadOnlyStoreNeverWrites) {
  // The FaultFileSystem counts changes and locks; a missing file must give ErrNotExist without
  // being created.
  fs::FaultFileSystem faults(fs::PosixFileSystem());
  std::unique_ptr<Store> s;
  EXPECT_EQ((Store::NewReadOnly(&faults, path_, &s)).Message(), ErrNotExist.Message());
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(FileSize(path_), -1) << "a missing file was created";
  {
    auto w = MustOpen(path_, &faults);
    ASSERT_FALSE(w->Put("a", 1));
    ASSERT_FALSE(w->Put("b", 2));
  }
  const std::string bytes = ReadFile(path_);
  // Resets the counters after the writable store has written the file.
  faults.FailWrite(0, fs::FaultFileSystem::kNone);  // counts from here

  ASSERT_FALSE(Store::NewReadOnly(&faults, path_, &s));
  EXPECT_TRUE(s->ReadOnly());
  EXPECT_EQ(MustGetBytes(s.get(), "a"), "1");
  std::istringstream json(R"({"c": 3})"), csv("k,v\nc,3\n");
  UpdateLock lock;
  bool compacted = true;
  // Every write-side operation is refused at once with ErrReadOnly: LockForUpdate holds nothing
  // and CompactIfWasteful reports no compaction, while Flush has nothing to do and succeeds.
  for (const errs::Error& err : {s->Put("c", 3), s->PutForDays("c", 3, 1), s->PutJSON("c", "3"), s->Delete("a"),
                                 s->DeleteAll(""), s->Compact(), s->CompactIfWasteful(&compacted),
                                 s->LockForUpdate(&lock), s->ImportJSON(json), s->ImportCSV(csv, 0)}) {
    EXPECT_EQ((err).Message(), ErrReadOnly.Message()) << err.Message();
  }
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(compacted);
  EXPECT_FALSE(s->Flush());
  EXPECT_EQ(s->GetKeys("", -1).size(), 2u);
  s->Close();
  // Loading, reading and Close made no change and took no lock, and the file's bytes are as they
  // were.
  EXPECT_EQ(faults.changes(), 0);
  EXPECT_EQ(faults.locks(), 0);
  EXPECT_EQ(ReadFile(path_), bytes);
}

// A file that may not be written, in a folder that may not be written,
// opens read-only while a writable open is refused.
TEST_F(StoreTest, ReadOnlyStoreOpensWithoutWriteAccess) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which permission bits do not refuse";
  {
    auto w = MustOpen(path_);
    ASSERT_FALSE(w->Put("a", 1));
  }
  // dir_ / "" gives the folder's path; a 0444 file inside a 0555 folder refuses writes, so New
  // fails while NewReadOnly still loads.
  const std::string folder = dir_ / "";
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  std::unique_ptr<Store> s;
  EXPECT_TRUE(Store::New(fs::PosixFileSystem(), path_, &s));
  errs::Error err = Store::NewReadOnly(fs::PosixFileSystem(), path_, &s);
  ::chmod(folder.c_str(), 0755);  // so that the folder can be removed whatever fails
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(MustGetBytes(s.get(), "a"), "1");
}

TEST_F(StoreTest, ValueCutAfterLoadIsReadError) {
  auto s = MustOpen(path_);
  // The put writes 16 + 1 + 8 bytes ("\"abcdef\"" is 8 long); truncating to 20 leaves 3 value
  // bytes, so reading at the directory's offset comes up short.
  ASSERT_FALSE(s->Put("k", "abcdef"));
  ASSERT_EQ(::truncate(path_.c_str(), 20), 0);
  std::string v;
  EXPECT_EQ(s->GetBytes("k", &v).Message(), "Expected 8 bytes got 3");
  EXPECT_FALSE(s->Put("k2", 5));  // the store stays usable
}

// Stores whose writes or renames fail.
class FaultTest : public StoreTest {
 protected:
  // Opens through faults_ so that FailWrite and SetHook apply to this store.
  std::unique_ptr<Store> Open() { return MustOpen(path_, &faults_); }
  std::unique_ptr<Store> Reopen(std::unique_ptr<Store>* s) {
    (*s)->Close();
    s->reset();
    return Open();
  }
  // The next write takes only half of its bytes and fails.
  void ShortWrite() { faults_.FailWrite(1, fs::FaultFileSystem::kShort); }

  // Passes calls through to the real POSIX file system; faults fire only when armed.
  fs::FaultFileSystem faults_{fs::PosixFileSystem()};
};

// After each short write the store cuts the half record off again, so both the file and the
// directory stay on the last good put; FailWrite(0, kNone) disarms the fault before the checks.
TEST_F(FaultTest, ShortWriteKeepsDirectoryAndFileSound) {
  auto s = Open();
  ASSERT_FALSE(s->Put("k", "old"));
  const int64_t size = FileSize(path_);
  ShortWrite();
  EXPECT_TRUE(s->Put("k", "a much longer new value"));
  ShortWrite();
  EXPECT_TRUE(s->Put("n", "new key"));
  ShortWrite();
  EXPECT_TRUE(s->Delete("k"));
  EXPECT_TRUE(faults_.fired());
  faults_.FailWrite(0, fs::FaultFileSystem::kNone);
  EXPECT_EQ(FileSize(path_), size);  // the partial records were cut off again
  EXPECT_EQ(MustGetBytes(s.get(), "k"), "\"old\"");
  EXPECT_FALSE(s->Exist("n"));
  s = Reopen(&s);
  EXPECT_EQ(MustGetBytes(s.get(), "k"), "\"old\"");
}

TEST_F(FaultTest, FailedRenameLeavesStoreOpenOnOldFile) {
  auto s = Open();
  ASSERT_FALSE(s->Put("k", 1));
  ASSERT_FALSE(s->Put("k", 2));
  // The hook refuses every rename, so compaction's new file never replaces the data file. The
  // store keeps reading from and appending to the old file, whose three records survive the
  // reopen; SetHook(nullptr) removes the hook.
  faults_.SetHook([](const fs::FaultFileSystem::Call& call) {
    return call.op == fs::FaultFileSystem::Op::kRename ? errs::Error::New("rename: refused") : errs::Error();
  });
  EXPECT_EQ(s->Compact().Message(), "rename: refused");
  EXPECT_EQ(MustGetBytes(s.get(), "k"), "2");
  ASSERT_FALSE(s->Put("j", 3));
  faults_.SetHook(nullptr);
  s = Reopen(&s);
  EXPECT_EQ(s->CapKeys, 3);
  EXPECT_EQ(MustGetBytes(s.get(), "j"), "3");
}

}  // namespace
}  // namespace store
