#include "store/store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "store/store_internal.h"
#include "store/test_util.h"

namespace store {

struct Item {
  std::string Name;
  int Qty = 0;
  std::vector<std::string> Tags;
};
void to_json(nlohmann::ordered_json& j, const Item& v) {
  j = nlohmann::ordered_json{{"Name", v.Name}, {"Qty", v.Qty}, {"Tags", v.Tags}};
}
void from_json(const nlohmann::json& j, Item& v) {
  ReadField(j, "Name", &v.Name);
  ReadField(j, "Qty", &v.Qty);
  ReadField(j, "Tags", &v.Tags);
}

namespace {

constexpr int64_t kDay = 86400;
int64_t g_now = 20000 * kDay + 3600;
int64_t TestClock() { return g_now; }

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 20000 * kDay + 3600;
    SetClockForTesting(&TestClock);
    path_ = dir_ / "db.kv";
  }
  void TearDown() override { SetClockForTesting(nullptr); }

  std::unique_ptr<Store> Reopen(std::unique_ptr<Store>* s) {
    if (*s != nullptr) (*s)->Close();
    s->reset();
    return MustOpen(path_);
  }

  TempDir dir_;
  std::string path_;
};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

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

TEST_F(StoreTest, OpenFailureGivesNoStore) {
  std::unique_ptr<Store> s;
  errs::Error err = Store::New(fs::PosixFileSystem(), dir_ / "missing/db.kv", &s);
  EXPECT_TRUE(err);
  EXPECT_EQ(s, nullptr);
}

TEST_F(StoreTest, RecordAndTombstoneBytes) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("a", 1));
  EXPECT_EQ(Hex(ReadFile(path_)), "5b364298" "00000000" "00000001" "00000001" "61" "31");
  ASSERT_FALSE(s->Delete("a"));
  EXPECT_EQ(Hex(ReadFile(path_)).substr(36), "fe9dc4e9" "00000000" "00000001" "00000000" "61");
  // Deleting a key that was never there, even the empty one, still appends a tombstone.
  ASSERT_FALSE(s->Delete("zz"));
  ASSERT_FALSE(s->Delete(""));
  EXPECT_EQ(FileSize(path_), 18 + 17 + 18 + 16);
}

TEST_F(StoreTest, ExpiryDayIsWritten) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->PutForDays("k", 1, 3));
  EXPECT_EQ(Hex(ReadFile(path_)).substr(8, 8), "00004e23");  // day 20003
}

TEST_F(StoreTest, BlankKeyWritesNothing) {
  auto s = MustOpen(path_);
  EXPECT_EQ((s->Put("", Item{"x", 1, {}})).Message(), ErrBlankKey.Message());
  EXPECT_EQ((s->PutForDays("", 1, 2)).Message(), ErrBlankKey.Message());
  EXPECT_EQ(FileSize(path_), 0);
}

TEST_F(StoreTest, UnencodableValueWritesNothing) {
  auto s = MustOpen(path_);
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
  EXPECT_EQ(s->CapKeys, 3);
  EXPECT_EQ(s->LenKeys, 0);
  EXPECT_EQ(s->FillRatio, 0.0);

  ASSERT_FALSE(s->Put("a", 3));  // a later record brings the key back
  ASSERT_FALSE(s->Put("b", 4));
  s = Reopen(&s);
  EXPECT_EQ(MustGetBytes(s.get(), "a"), "3");
  EXPECT_EQ(MustGetBytes(s.get(), "b"), "4");
  EXPECT_EQ(s->CapKeys, 5);
  EXPECT_EQ(s->LenKeys, 2);
  EXPECT_DOUBLE_EQ(s->FillRatio, 0.4);
}

TEST_F(StoreTest, ExpiryAtDayBoundaries) {
  auto s = MustOpen(path_);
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
  for (const Case& c : {Case{"", -1, 5}, Case{"", 0, 0}, Case{"s#", -1, 3}, Case{"s#", 1, 1}, Case{"s#", 10, 3},
                        Case{"e#", -1, 1}, Case{"q", -1, 0}}) {
    std::vector<std::string> keys = s->GetKeys(c.prefix, c.limit);
    EXPECT_EQ(keys.size(), c.want) << c.prefix << " " << c.limit;
    for (const auto& k : keys) EXPECT_EQ(k.rfind(c.prefix, 0), 0u) << k;
  }
}

TEST_F(StoreTest, GetAllAppendsMatchingRecords) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("m1", Item{"one", 1, {}}));
  ASSERT_FALSE(s->Put("m2", Item{"two", 2, {}}));
  ASSERT_FALSE(s->Put("x", Item{"other", 3, {}}));
  std::vector<Item> items(1);
  ASSERT_FALSE(s->GetAll("m", &items));
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::string> names{items[1].Name, items[2].Name};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

  ASSERT_FALSE(s->PutJSON("m3", R"({"Qty":"many"})"));
  std::vector<Item> partial;
  EXPECT_TRUE(s->GetAll("m", &partial));
}

TEST_F(StoreTest, DeleteAllMatchesAnywhereInKey) {
  auto s = MustOpen(path_);
  for (const char* k : {"ab1", "xab", "xaby", "other"}) ASSERT_FALSE(s->Put(k, 1));
  EXPECT_EQ(s->GetKeys("ab", -1), std::vector<std::string>{"ab1"});
  ASSERT_FALSE(s->DeleteAll("ab"));
  EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"other"});
  s = Reopen(&s);
  EXPECT_EQ(s->GetKeys("", -1), std::vector<std::string>{"other"});
  ASSERT_FALSE(s->DeleteAll(""));
  EXPECT_TRUE(s->GetKeys("", -1).empty());
}

TEST_F(StoreTest, ReopenGivesSameDirectory) {
  auto s = MustOpen(path_);
  for (int i = 0; i < 200; i++) ASSERT_FALSE(s->Put("k" + std::to_string(i % 70), i));
  for (int i = 0; i < 70; i += 3) ASSERT_FALSE(s->Delete("k" + std::to_string(i)));
  std::vector<std::string> before = s->GetKeys("", -1);
  std::sort(before.begin(), before.end());
  s = Reopen(&s);
  std::vector<std::string> after = s->GetKeys("", -1);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
  for (int i = 130; i < 200; i++) {
    if ((i % 70) % 3 != 0) {
      EXPECT_EQ(MustGetBytes(s.get(), "k" + std::to_string(i % 70)), std::to_string(i));
    }
  }
}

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
  SetTailWaitForTesting(0);
  {
    auto s = MustOpen(path_);
    ASSERT_FALSE(s->Put("a", 1));
    ASSERT_FALSE(s->Put("bb", "xyz"));
  }
  const std::string whole = ReadFile(path_);
  const size_t first = 18, last = whole.size() - first;  // 16 + 2 + 5
  for (size_t cut = 1; cut < last; cut++) {
    SCOPED_TRACE(cut);
    const std::string torn = whole.substr(0, first + cut);
    WriteFile(path_, torn);

    std::unique_ptr<Store> ro;
    errs::Error err = Store::NewReadOnly(fs::PosixFileSystem(), path_, &ro);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(ro->Warning(), "kvo: ignored an incomplete record at offset 18 of " + path_);
    EXPECT_EQ(MustGetBytes(ro.get(), "a"), "1");
    EXPECT_FALSE(ro->Exist("bb"));
    EXPECT_EQ(ro->CapKeys, 1);
    EXPECT_EQ(ReadFile(path_), torn);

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
  auto s = MustOpen(path_);
  EXPECT_EQ(FileSize(path_), 0);
  EXPECT_EQ(s->LenKeys, 0);
  SetTailWaitForTesting(50);
}

// A store that has been open since before another process crashed in the
// middle of an append cuts the remnant off before it appends.
TEST_F(StoreTest, AppendAfterAnotherWritersCrashCutsItsRemnant) {
  auto s = MustOpen(path_);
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
  EXPECT_EQ(s->CapKeys, 2);
}

// Sizes that cannot be right fail the open with a corruption error naming
// the file and the offset, for the writer and the reader alike, and nothing
// is cut: a negative size
// anywhere, and one that runs past the end of the file over complete
// records that follow it.
TEST_F(StoreTest, DamagedSizesFailToOpen) {
  auto header = [](uint32_t ksz, uint32_t vsz) {
    std::string h(8, '\0');
    for (uint32_t v : {ksz, vsz}) {
      for (int shift = 24; shift >= 0; shift -= 8) h.push_back(static_cast<char>(v >> shift));
    }
    return h;
  };
  std::string good;
  AppendRecord(&good, "a", "1", 0);
  std::string overlong = good;  // its value size 1 turned into 0x101
  overlong[14] = 1;
  struct Case {
    std::string bytes;
    std::string message;
  };
  for (const Case& c : {
           Case{header(0xffffffff, 1) + "a1", "kvo: damaged record at offset 0: key size -1, value size 1"},
           Case{header(1, 0x80000000) + "a1", "kvo: damaged record at offset 0: key size 1, value size -2147483648"},
           Case{header(1, 0x7fffffff) + "a1" + good, "kvo: damaged record at offset 0: key size 1, value size 2147483647"},
           Case{header(0x7fffffff, 1) + "a1" + good, "kvo: damaged record at offset 0: key size 2147483647, value size 1"},
           Case{good + overlong + good + good, "kvo: damaged record at offset 18: key size 1, value size 257"},
       }) {
    SCOPED_TRACE(c.message);
    WriteFile(path_, c.bytes);
    for (bool read_only : {false, true}) {
      std::unique_ptr<Store> s;
      errs::Error err = read_only ? Store::NewReadOnly(fs::PosixFileSystem(), path_, &s)
                                  : Store::New(fs::PosixFileSystem(), path_, &s);
      EXPECT_TRUE(err.Is(errs::Kind::kCorruption));
      EXPECT_EQ(err.Message(), path_ + ": " + c.message);
      ASSERT_NE(s, nullptr);
      EXPECT_LE(s->LenKeys, 1);
    }
    EXPECT_EQ(ReadFile(path_), c.bytes);
  }
}

// A byte changed inside a stored record (its checksum, expiry day or value)
// loads, but every read of it is refused with the key and the offset of the
// record, and compaction refuses to copy it under a fresh checksum.
TEST_F(StoreTest, DamagedRecordIsNeverRead) {
  {
    auto s = MustOpen(path_);
    ASSERT_FALSE(s->Put("a", "first"));
    ASSERT_FALSE(s->Put("map", Item{"orders", 7, {}}));
    ASSERT_FALSE(s->Put("z", "last"));
  }
  const std::string intact = ReadFile(path_);
  const size_t map_at = 16 + 1 + 7;  // after the record of a
  const std::string want = "kvo: checksum mismatch in the record of key \"map\" at offset 24";
  for (size_t flip : {map_at + 1, map_at + 4, map_at + 16 + 3 + 10}) {
    SCOPED_TRACE(flip);
    std::string damaged = intact;
    damaged[flip] ^= 0x04;
    WriteFile(path_, damaged);
    auto s = MustOpen(path_);
    Item item{"untouched", 1, {}};
    EXPECT_TRUE(s->Get("map", &item).Is(errs::Kind::kCorruption));
    EXPECT_EQ(s->Get("map", &item).Message(), want);
    EXPECT_EQ(item.Name, "untouched");
    std::string bytes;
    EXPECT_EQ(s->GetBytes("map", &bytes).Message(), want);
    EXPECT_TRUE(bytes.empty());
    std::vector<Item> all;
    EXPECT_EQ(s->GetAll("m", &all).Message(), want);
    std::ostringstream out;
    EXPECT_EQ(s->ExportJSON(out).Message(), want);
    EXPECT_EQ(s->Compact().Message(), want);
    EXPECT_EQ(MustGetBytes(s.get(), "z"), "\"last\"");  // the other records still read
    EXPECT_EQ(ReadFile(path_), damaged);
  }
}

// A read-only store never creates, writes, truncates or locks its file, and
// every write operation gives ErrReadOnly.
TEST_F(StoreTest, ReadOnlyStoreNeverWrites) {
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
  faults.FailWrite(0, fs::FaultFileSystem::kNone);  // counts from here

  ASSERT_FALSE(Store::NewReadOnly(&faults, path_, &s));
  EXPECT_TRUE(s->ReadOnly());
  EXPECT_EQ(MustGetBytes(s.get(), "a"), "1");
  std::istringstream json(R"({"c": 3})"), csv("k,v\nc,3\n");
  UpdateLock lock;
  bool compacted = true;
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
  ASSERT_FALSE(s->Put("k", "abcdef"));
  ASSERT_EQ(::truncate(path_.c_str(), 20), 0);
  std::string v;
  EXPECT_EQ(s->GetBytes("k", &v).Message(), "Expected 8 bytes got 3");
  EXPECT_FALSE(s->Put("k2", 5));  // the store stays usable
}

// Stores whose writes or renames fail.
class FaultTest : public StoreTest {
 protected:
  std::unique_ptr<Store> Open() { return MustOpen(path_, &faults_); }
  std::unique_ptr<Store> Reopen(std::unique_ptr<Store>* s) {
    (*s)->Close();
    s->reset();
    return Open();
  }
  // The next write takes only half of its bytes and fails.
  void ShortWrite() { faults_.FailWrite(1, fs::FaultFileSystem::kShort); }

  fs::FaultFileSystem faults_{fs::PosixFileSystem()};
};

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
