// What only the file system in memory does: lose power, keep a clock the
// test sets, and take folder kinds from the test.
#include "common/fs/memfs.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "testing/fsfiles.h"

namespace fs {
namespace {

// Each test starts from a fresh MemFileSystem holding only the folder /d, made by CreateFolders
// and so already counted as synced by LosePower.
class MemFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(mem_.CreateFolders("/d")); }

  // Creates or truncates path, makes one Append and hands back the handle still open, so the
  // caller decides whether to Sync, Close or leave it; nothing here is synced.
  std::unique_ptr<WritableFile> Create(const std::string& path, std::string_view bytes) {
    std::unique_ptr<WritableFile> f;
    EXPECT_FALSE(mem_.NewWritableFile(path, &f));
    size_t written;
    EXPECT_FALSE(f->Append(bytes, &written));
    return f;
  }

  // The content at path, or "missing".
  std::string Content(const std::string& path) {
    return testfs::Exists(&mem_, path) ? testfs::ReadFile(&mem_, path) : "missing";
  }

  // Gives a folder's entries as a set, so the tests compare them without caring about listing
  // order.
  std::set<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_FALSE(mem_.ListFolder(path, &names));
    return std::set<std::string>(names.begin(), names.end());
  }

  MemFileSystem mem_;
};

TEST_F(MemFileSystemTest, PowerLossForgetsWhatWasNotSynced) {
  // Synced content in a synced folder, then appends not synced.
  auto kept = Create("/d/kept", "first");
  ASSERT_FALSE(kept->Sync());
  // Listed in a synced folder, content never synced.
  auto empty = Create("/d/empty", "lost");
  ASSERT_FALSE(mem_.SyncFolder("/d"));
  // Synced content, folder not synced since: the name never reached the disk.
  ASSERT_FALSE(Create("/d/unlisted", "content")->Sync());
  size_t written;
  ASSERT_FALSE(kept->Append(" second", &written));
  // Removed, but the removal was not synced.
  ASSERT_FALSE(mem_.Remove("/d/empty"));

  // After the loss, unlisted is gone because its name never reached a synced /d. Kept has only the
  // bytes its Sync covered. Empty is back because its removal was not synced, but it has no
  // content, as its bytes were never synced.
  mem_.LosePower();
  EXPECT_EQ(Content("/d/unlisted"), "missing");
  EXPECT_EQ(Content("/d/kept"), "first");
  EXPECT_EQ(Content("/d/empty"), "");
  EXPECT_EQ(Names("/d"), (std::set<std::string>{"empty", "kept"}));
}

TEST_F(MemFileSystemTest, PowerLossKeepsARenameOnlyOnceItsFolderIsSynced) {
  auto out = Create("/d/.out.tmp", "output");
  ASSERT_FALSE(out->Sync());
  ASSERT_FALSE(out->Close());
  ASSERT_FALSE(mem_.SyncFolder("/d"));
  // The rename changes only the live entries of /d; the SyncFolder before it left ".out.tmp" as
  // the durable entry.
  ASSERT_FALSE(mem_.RenameNoReplace("/d/.out.tmp", "/d/out"));
  mem_.LosePower();
  EXPECT_EQ(Names("/d"), (std::set<std::string>{".out.tmp"})) << "back under its old name";
  EXPECT_EQ(Content("/d/.out.tmp"), "output");

  // After the loss ".out.tmp" is back with its synced content, so the same rename succeeds again,
  // and this time SyncFolder makes "out" the durable name.
  ASSERT_FALSE(mem_.RenameNoReplace("/d/.out.tmp", "/d/out"));
  ASSERT_FALSE(mem_.SyncFolder("/d"));
  mem_.LosePower();
  EXPECT_EQ(Names("/d"), (std::set<std::string>{"out"}));
  EXPECT_EQ(Content("/d/out"), "output");
}

TEST_F(MemFileSystemTest, PowerLossKeepsDataFileSyncsAndMadeFolders) {
  ASSERT_FALSE(mem_.CreateFolders("/d/e/f"));
  std::unique_ptr<DataFile> db;
  ASSERT_FALSE(mem_.OpenDataFile("/d/e/db", false, &db));
  ASSERT_FALSE(mem_.SyncFolder("/d/e"));
  int64_t offset;
  size_t written;
  ASSERT_FALSE(db->Append("record1", &offset, &written));
  ASSERT_FALSE(db->Sync());
  ASSERT_FALSE(db->Append("record2", &offset, &written));
  db.reset();
  // "f" survives without a SyncFolder of its own because CreateFolders counts as synced. "db"
  // survives through SyncFolder("/d/e"), but its content only up to the Sync, so "record2" is lost
  // even though reset closed the handle.
  mem_.LosePower();
  EXPECT_EQ(Names("/d/e"), (std::set<std::string>{"db", "f"}));
  EXPECT_EQ(Content("/d/e/db"), "record1");
}

TEST_F(MemFileSystemTest, TimesComeFromTheTestsClock) {
  EXPECT_EQ(mem_.Now(), MemFileSystem::kStartNs);
  auto f = Create("/d/f", "x");
  FileInfo info;
  ASSERT_FALSE(mem_.Stat("/d/f", &info));
  EXPECT_EQ(info.modified_ns, MemFileSystem::kStartNs);

  // Five seconds on, the append stamps 5'000'000'000 ns past the start.
  mem_.Advance(std::chrono::seconds(5));
  size_t written;
  ASSERT_FALSE(f->Append("y", &written));
  ASSERT_FALSE(mem_.Stat("/d/f", &info));
  EXPECT_EQ(info.modified_ns, MemFileSystem::kStartNs + 5'000'000'000);

  // Jumps to 60 s past the start; the rename is expected to move only the change time.
  mem_.SetNow(MemFileSystem::kStartNs + 60'000'000'000);
  ASSERT_FALSE(mem_.Rename("/d/f", "/d/g"));
  ASSERT_FALSE(mem_.Stat("/d/g", &info));
  EXPECT_EQ(info.modified_ns, MemFileSystem::kStartNs + 5'000'000'000) << "a rename leaves the content's time";
  EXPECT_EQ(info.changed_ns, MemFileSystem::kStartNs + 60'000'000'000);
}

TEST_F(MemFileSystemTest, NetworkFoldersNeitherLeaseNorNotify) {
  ASSERT_FALSE(mem_.CreateFolders("/net/share/in"));
  // Set on /net/share, so /net/share/in below takes it and /net above stays local.
  mem_.SetFolderKind("/net/share", FolderKind::kNetwork);
  ASSERT_FALSE(Create("/net/share/in/a", "x")->Close());
  FolderKind kind = FolderKind::kLocal;
  ASSERT_FALSE(mem_.KindOfFolder("/net/share/in", &kind));
  EXPECT_EQ(kind, FolderKind::kNetwork) << "a folder below takes the kind";
  ASSERT_FALSE(mem_.KindOfFolder("/net", &kind));
  EXPECT_EQ(kind, FolderKind::kLocal);
  bool open;
  EXPECT_TRUE(mem_.IsOpenForWriting("/net/share/in/a", &open).Is(errs::Kind::kUnsupported));
  std::unique_ptr<FolderWatch> watch;
  EXPECT_TRUE(mem_.WatchFolder("/net/share/in", &watch).Is(errs::Kind::kUnsupported));
}

TEST_F(MemFileSystemTest, PathsResolveByTheirText) {
  // ".", the empty name between the doubled slashes and "x/.." drop out by text, so x need not
  // exist and the file is /d/f.
  ASSERT_FALSE(Create("d/.//x/../f", "text")->Close());  // relative paths start at the root
  EXPECT_EQ(Content("/d/f"), "text");
  EXPECT_TRUE(mem_.Rename("/d", "/d/e").Is(errs::Kind::kIOError)) << "a folder can not move below itself";
  // Renaming the root is expected to fail, with any kind of error.
  EXPECT_TRUE(mem_.Rename("/", "/x"));
}

// Four handles of one file append 10-byte records from four threads at once.
TEST_F(MemFileSystemTest, ConcurrentAppendsNeverOverlap) {
  constexpr int kThreads = 4, kRecords = 200;
  std::vector<std::thread> threads;
  std::vector<std::vector<int64_t>> offsets(kThreads);
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([this, t, &offsets] {
      std::unique_ptr<DataFile> f;
      ASSERT_FALSE(mem_.OpenDataFile("/d/db", false, &f));
      for (int i = 0; i < kRecords; i++) {
        int64_t offset;
        size_t written;
        ASSERT_FALSE(f->Append("0123456789", &offset, &written));
        offsets[t].push_back(offset);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<int64_t> all;
  for (const auto& o : offsets) all.insert(o.begin(), o.end());
  EXPECT_EQ(all.size(), size_t{kThreads * kRecords});
  // 4 × 200 = 800 offsets, all distinct, with the greatest at 799 × 10 = 7990: the records lie end
  // to end in 8000 bytes and no two share a place.
  EXPECT_EQ(*all.rbegin(), (kThreads * kRecords - 1) * 10);
}

}  // namespace
}  // namespace fs
