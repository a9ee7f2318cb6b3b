// The fault-injecting file system: the hook sees every call and can fail or
// hold it; the write faults fail a chosen write.
#include "common/fs/faultfs.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/fs/memfs.h"
#include "testing/fsfiles.h"

namespace fs {
namespace {

using Op = FaultFileSystem::Op;

class FaultFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(mem_.CreateFolders("/d")); }

  std::string Content(const std::string& path) {
    return testfs::Exists(&mem_, path) ? testfs::ReadFile(&mem_, path) : "missing";
  }

  MemFileSystem mem_;
  FaultFileSystem faults_{&mem_};
};

TEST_F(FaultFileSystemTest, HookSeesEveryCallWithItsPaths) {
  std::vector<std::string> seen;
  faults_.SetHook([&seen](const FaultFileSystem::Call& c) {
    std::string s = std::string(FaultFileSystem::OpName(c.op)) + " " + std::string(c.path);
    if (!c.to.empty()) s += " " + std::string(c.to);
    seen.push_back(s);
    return errs::Error();
  });
  std::unique_ptr<WritableFile> w;
  size_t n;
  ASSERT_FALSE(faults_.NewWritableFile("/d/.a.tmp", &w));
  ASSERT_FALSE(w->Append("abc", &n));
  ASSERT_FALSE(w->Sync());
  ASSERT_FALSE(w->Close());
  ASSERT_FALSE(faults_.RenameNoReplace("/d/.a.tmp", "/d/a"));
  ASSERT_FALSE(faults_.SyncFolder("/d"));
  std::unique_ptr<SequentialFile> r;
  char buf[8];
  ASSERT_FALSE(faults_.NewSequentialFile("/d/a", &r));
  ASSERT_FALSE(r->Read(buf, sizeof buf, &n));
  std::unique_ptr<DataFile> db;
  int64_t offset;
  ASSERT_FALSE(faults_.OpenDataFile("/d/db", false, &db));
  ASSERT_FALSE(db->Append("x", &offset, &n));
  ASSERT_FALSE(db->Truncate(0));
  std::unique_ptr<FileLock> lock;
  bool taken;
  ASSERT_FALSE(faults_.OpenFileLock("/d", &lock));
  ASSERT_FALSE(lock->TryLock(&taken));
  ASSERT_FALSE(faults_.Link("/d/a", "/d/b"));
  ASSERT_FALSE(faults_.Remove("/d/a"));
  std::vector<std::string> names;
  ASSERT_FALSE(faults_.ListFolder("/d", &names));
  FileInfo info;
  ASSERT_FALSE(faults_.Stat("/d/b", &info));
  bool open;
  ASSERT_FALSE(faults_.IsOpenForWriting("/d/b", &open));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "create /d/.a.tmp", "write /d/.a.tmp", "sync /d/.a.tmp", "close /d/.a.tmp",
                      "rename-no-replace /d/.a.tmp /d/a", "sync-folder /d", "open-read /d/a", "read /d/a",
                      "open-data /d/db", "write /d/db", "truncate /d/db", "open-lock /d", "lock /d",
                      "link /d/a /d/b", "remove /d/a", "list /d", "stat /d/b", "is-open-for-writing /d/b"}));
  EXPECT_EQ(faults_.writes(), 2);
  EXPECT_EQ(faults_.count(Op::kSyncFolder), 1);
  // create, two writes, rename, open-data, truncate, link, remove
  EXPECT_EQ(faults_.changes(), 8);
}

TEST_F(FaultFileSystemTest, AnErrorFromTheHookFailsTheCallUndone) {
  ASSERT_FALSE(faults_.CreateFolders("/d/in"));
  std::unique_ptr<WritableFile> w;
  size_t n;
  ASSERT_FALSE(faults_.NewWritableFile("/d/a", &w));
  ASSERT_FALSE(w->Append("abc", &n));
  faults_.SetHook([](const FaultFileSystem::Call& c) {
    if (c.op == Op::kRename || c.op == Op::kRead || c.op == Op::kSyncFolder || c.op == Op::kClose) {
      return errs::PathError(FaultFileSystem::OpName(c.op), c.path, EIO);
    }
    return errs::Error();
  });
  EXPECT_EQ(faults_.Rename("/d/a", "/d/in/a").Message(), "rename /d/a: input/output error");
  EXPECT_EQ(Content("/d/a"), "abc");
  EXPECT_EQ(Content("/d/in/a"), "missing");
  EXPECT_TRUE(faults_.SyncFolder("/d").Is(errs::Kind::kIOError));
  EXPECT_TRUE(w->Close());
  bool open = true;
  ASSERT_FALSE(mem_.IsOpenForWriting("/d/a", &open));
  EXPECT_FALSE(open) << "a failed Close still closes";
  std::unique_ptr<SequentialFile> r;
  ASSERT_FALSE(faults_.NewSequentialFile("/d/a", &r));
  char buf[4];
  EXPECT_TRUE(r->Read(buf, sizeof buf, &n));
  EXPECT_EQ(n, 0u);

  faults_.SetHook(nullptr);
  EXPECT_FALSE(faults_.Rename("/d/a", "/d/in/a"));
}

TEST_F(FaultFileSystemTest, HookHoldsACallUntilReleased) {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false, release = false;
  faults_.SetHook([&](const FaultFileSystem::Call& c) {
    if (c.op != Op::kRenameNoReplace) return errs::Error();
    std::unique_lock<std::mutex> l(mu);
    held = true;
    cv.notify_all();
    cv.wait(l, [&] { return release; });
    return errs::Error();
  });
  std::unique_ptr<WritableFile> w;
  ASSERT_FALSE(faults_.NewWritableFile("/d/.tmp", &w));
  ASSERT_FALSE(w->Close());
  std::thread worker([&] { EXPECT_FALSE(faults_.RenameNoReplace("/d/.tmp", "/d/out")); });
  {
    std::unique_lock<std::mutex> l(mu);
    cv.wait(l, [&] { return held; });
  }
  // Held in the middle: other calls go on meanwhile.
  EXPECT_EQ(Content("/d/out"), "missing");
  std::vector<std::string> names;
  EXPECT_FALSE(faults_.ListFolder("/d", &names));
  {
    std::lock_guard<std::mutex> l(mu);
    release = true;
  }
  cv.notify_all();
  worker.join();
  EXPECT_EQ(Content("/d/out"), "");
}

TEST_F(FaultFileSystemTest, WriteFaultsFailTheChosenWrite) {
  struct Case {
    FaultFileSystem::Fault fault;
    std::string error;         // of the second write
    std::string third;         // error of the third write
    std::string written;       // what reached the file
  };
  const Case cases[] = {
      {FaultFileSystem::kEIO, "write /d/out: input/output error", "", "aaaacccc"},
      {FaultFileSystem::kNoSpace, "write /d/out: no space left on device", "write /d/out: no space left on device",
       "aaaa"},
      {FaultFileSystem::kShort, "", "", "aaaabbcccc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.empty() ? "short" : c.error);
    std::unique_ptr<WritableFile> w;
    ASSERT_FALSE(faults_.NewWritableFile("/d/out", &w));
    faults_.FailWrite(2, c.fault);
    size_t n = 0;
    ASSERT_FALSE(w->Append("aaaa", &n));
    EXPECT_FALSE(faults_.fired());
    EXPECT_EQ(w->Append("bbbb", &n).Message(), c.error);
    EXPECT_TRUE(faults_.fired());
    if (c.fault == FaultFileSystem::kShort) {
      EXPECT_EQ(n, 2u);  // the caller writes the rest
    }
    EXPECT_EQ(w->Append("cccc", &n).Message(), c.third);
    EXPECT_EQ(faults_.writes(), 3);
    ASSERT_FALSE(w->Close());
    EXPECT_EQ(Content("/d/out"), c.written);
  }

  // A data file reports a short write as an error, half of it written.
  std::unique_ptr<DataFile> db;
  ASSERT_FALSE(faults_.OpenDataFile("/d/db", false, &db));
  faults_.FailWrite(1, FaultFileSystem::kShort);
  int64_t offset;
  size_t n;
  EXPECT_EQ(db->Append("record", &offset, &n).Message(), "write /d/db: short write");
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(Content("/d/db"), "rec");

  faults_.FailWrite(0, FaultFileSystem::kNone);
  faults_.FailSync(true);
  std::unique_ptr<WritableFile> w;
  ASSERT_FALSE(faults_.NewWritableFile("/d/out", &w));
  EXPECT_EQ(w->Sync().Message(), "sync /d/out: input/output error");
  EXPECT_FALSE(db->Sync()) << "only outputs' syncs fail";
}

}  // namespace
}  // namespace fs
