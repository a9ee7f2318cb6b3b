// The data file's lock as stores use it: re-entrant for the thread that
// holds it, exclusive for other threads and other processes, and followed to
// the new file when a compaction replaces the old one.
#include "store/filelock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "store/store.h"
#include "store/store_internal.h"
#include "store/test_util.h"

namespace store {
namespace {

const char kTimedOut[] = "kvo: timed out waiting for the lock on ";

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "maps.kv";
    // A lock that is not given back fails the test quickly instead of
    // after the usual wait.
    SetLockWaitForTesting(100);
  }
  void TearDown() override {
    SetLockWaitForTesting(10000);
    SetTailWaitForTesting(50);
  }

  // Runs fn in a child process; true when it exited with status 0.
  static pid_t Fork(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn());
    return pid;
  }
  static bool Succeeded(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  TempDir dir_;
  std::string path_;
};

// What another thread gets when it writes to the store.
errs::Error PutFromOtherThread(Store* s, const std::string& key) {
  errs::Error err;
  std::thread([&] { err = s->Put(key, 1); }).join();
  return err;
}

TEST_F(FileLockTest, ReentrantForItsThreadExclusiveForOthers) {
  auto s1 = MustOpen(path_);
  auto s2 = MustOpen(path_);
  UpdateLock outer;
  ASSERT_FALSE(s1->LockForUpdate(&outer));
  EXPECT_TRUE(outer.held());
  // Every store of the file takes it again at once in this thread.
  ASSERT_FALSE(s1->Put("a", 1));
  ASSERT_FALSE(s2->Put("b", 2));
  UpdateLock inner;
  ASSERT_FALSE(s2->LockForUpdate(&inner));
  ASSERT_FALSE(s1->Compact());
  ASSERT_FALSE(s2->Put("c", 3));
  inner.Unlock();

  EXPECT_EQ(PutFromOtherThread(s2.get(), "d").Message(), kTimedOut + path_);
  UpdateLock moved = std::move(outer);
  EXPECT_FALSE(outer.held());
  EXPECT_EQ(PutFromOtherThread(s2.get(), "d").Message(), kTimedOut + path_);
  moved.Unlock();
  EXPECT_FALSE(PutFromOtherThread(s2.get(), "d"));

  s1 = MustOpen(path_);
  EXPECT_EQ(s1->GetKeys("", -1).size(), 4u);
}

// The holder compacts too: the new file is locked before it takes the
// path, so the other process finds it locked as well.
TEST_F(FileLockTest, ExcludesAnotherProcess) {
  MustOpen(path_);
  int locked[2], go[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = Fork([&] {
    std::unique_ptr<Store> s;
    UpdateLock lock;
    if (Store::New(fs::PosixFileSystem(), path_, &s) || s->LockForUpdate(&lock) || s->Put("child", 0) ||
        s->Compact()) {
      return 1;
    }
    char c = 'L';
    if (::write(locked[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) return 2;
    return s->Put("child", 1) ? 3 : 0;
  });
  char c = 0;
  ASSERT_EQ(::read(locked[0], &c, 1), 1);
  auto s = MustOpen(path_);
  EXPECT_EQ(s->Put("parent", 2).Message(), kTimedOut + path_);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  EXPECT_TRUE(Succeeded(child));
  for (int fd : {locked[0], locked[1], go[0], go[1]}) ::close(fd);
  ASSERT_FALSE(s->Put("parent", 2));
  s = MustOpen(path_);
  EXPECT_EQ(s->GetKeys("", -1).size(), 2u);
}

// LockForUpdate reads in what other stores wrote, in this process or
// another, following a compaction that put a new file at the path.
TEST_F(FileLockTest, LockForUpdateSeesOtherWriters) {
  auto mine = MustOpen(path_);
  auto other = MustOpen(path_);
  ASSERT_FALSE(mine->Put("mine", 1));
  ASSERT_FALSE(other->Put("theirs", 2));
  EXPECT_FALSE(mine->Exist("theirs"));
  UpdateLock lock;
  ASSERT_FALSE(mine->LockForUpdate(&lock));
  EXPECT_EQ(MustGetBytes(mine.get(), "theirs"), "2");
  lock.Unlock();

  ASSERT_FALSE(other->Delete("mine"));
  ASSERT_FALSE(other->Compact());
  ASSERT_FALSE(mine->LockForUpdate(&lock));
  EXPECT_FALSE(mine->Exist("mine"));
  ASSERT_FALSE(mine->Put("after", 3));  // lands in the compacted file
  lock.Unlock();
  auto reopened = MustOpen(path_);
  EXPECT_EQ(reopened->GetKeys("", -1).size(), 2u);
  EXPECT_EQ(MustGetBytes(reopened.get(), "after"), "3");
}

// A store whose process has locked the file before keeps a handle on it;
// when another process compacts, that handle names the old file, and the
// next write must notice and go to the new one instead of the old.
TEST_F(FileLockTest, FollowsACompactionByAnotherProcess) {
  auto s = MustOpen(path_);
  ASSERT_FALSE(s->Put("before", 1));
  ASSERT_FALSE(s->Put("before", 2));
  const pid_t child = Fork([&] {
    std::unique_ptr<Store> c;
    if (Store::New(fs::PosixFileSystem(), path_, &c) || c->Put("child", 3) || c->Compact()) return 1;
    return 0;
  });
  ASSERT_TRUE(Succeeded(child));
  ASSERT_FALSE(s->Put("after", 4));
  auto reopened = MustOpen(path_);
  EXPECT_EQ(reopened->CapKeys, 3);
  EXPECT_EQ(MustGetBytes(reopened.get(), "child"), "3");
  EXPECT_EQ(MustGetBytes(reopened.get(), "after"), "4");
}

// A record whose writer still holds the lock is never cut off: the opener
// waits for the lock and fails when it does not come, leaving the file alone.
TEST_F(FileLockTest, TailOfALiveWriterIsNeverCut) {
  SetTailWaitForTesting(0);
  {
    auto s = MustOpen(path_);
    ASSERT_FALSE(s->Put("a", 1));
  }
  std::string record;
  AppendRecord(&record, "b", "\"being written\"", 0);
  std::promise<void> half_written, finish;
  std::thread writer([&] {
    auto s = MustOpen(path_);
    UpdateLock lock;
    ASSERT_FALSE(s->LockForUpdate(&lock));
    FILE* f = std::fopen(path_.c_str(), "ab");
    std::fwrite(record.data(), 1, 20, f);
    std::fflush(f);
    half_written.set_value();
    finish.get_future().wait();
    std::fwrite(record.data() + 20, 1, record.size() - 20, f);
    std::fclose(f);
  });
  half_written.get_future().wait();
  const std::string torn = ReadFile(path_);
  std::unique_ptr<Store> s;
  EXPECT_EQ(Store::New(fs::PosixFileSystem(), path_, &s).Message(), kTimedOut + path_);
  EXPECT_EQ(ReadFile(path_), torn);
  finish.set_value();
  writer.join();
  s = MustOpen(path_);
  EXPECT_EQ(s->Warning(), "");
  EXPECT_EQ(MustGetBytes(s.get(), "b"), "\"being written\"");
}

}  // namespace
}  // namespace store
