// The behaviours every FileSystem shares, run against the operating
// system's (in a scratch folder) and the one in memory.
#include "common/fs/fs.h"

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/fs/memfs.h"
#include "testing/files.h"

namespace fs {
namespace {

// A file system with an empty folder to work in.
struct Subject {
  // The fixture holds a Subject through unique_ptr<Subject>, and this virtual destructor lets it
  // tear down a PosixSubject's TempDir or a MemSubject's whole file system.
  virtual ~Subject() = default;
  virtual FileSystem* fs() = 0;
  virtual std::string root() = 0;
};

struct PosixSubject : Subject {
  // Each run gets its own folder under the one process-wide PosixFileSystem, which is never
  // destroyed and so can not be reset between tests.
  testfiles::TempDir dir;
  FileSystem* fs() override { return PosixFileSystem(); }
  std::string root() override { return dir.path(); }
};

struct MemSubject : Subject {
  MemFileSystem mem;
  // The memory file system starts with only its root, so /work is made here to give root() an
  // empty folder. An Error tests true when it holds a failure, so EXPECT_FALSE means the call
  // succeeded.
  MemSubject() { EXPECT_FALSE(mem.CreateFolders("/work")); }
  FileSystem* fs() override { return &mem; }
  std::string root() override { return "/work"; }
};

using Factory = std::function<std::unique_ptr<Subject>()>;

class FileSystemTest : public ::testing::TestWithParam<Factory> {
 protected:
  void SetUp() override {
    // GetParam yields the factory, and calling it builds a new subject for every test, so nothing
    // written by one test is seen by the next.
    subject_ = GetParam()();
    fs_ = subject_->fs();
  }

  // P("") gives root() + "/". The tests use it to Stat, List and lock the work folder itself, and
  // the trailing slash resolves to that folder.
  std::string P(const std::string& name) { return subject_->root() + "/" + name; }

  void Write(const std::string& name, std::string_view bytes) {
    std::unique_ptr<WritableFile> f;
    // An ASSERT failure here returns from this helper only; the calling test goes on unless it
    // checks for fatal failures.
    ASSERT_FALSE(fs_->NewWritableFile(P(name), &f));
    size_t written = 0;
    ASSERT_FALSE(f->Append(bytes, &written));
    // A short write fails the helper rather than being retried.
    ASSERT_EQ(written, bytes.size());
    ASSERT_FALSE(f->Close());
  }

  std::string Read(const std::string& name) {
    std::unique_ptr<SequentialFile> f;
    // A failed open comes back as its message in angle brackets, so a test can compare it with the
    // expected text in one EXPECT_EQ.
    if (errs::Error err = fs_->NewSequentialFile(P(name), &f)) return "<" + err.Message() + ">";
    std::string out;
    char buf[3];  // small, so that reads take several calls
    // got starts at 1 only to enter the loop, which stops on the first Read that returns 0, the
    // end-of-file mark. For "hello, world" (12 bytes) and this 3-byte buffer that is four reads of
    // 3 bytes and a fifth of 0.
    for (size_t got = 1; got > 0;) {
      EXPECT_FALSE(f->Read(buf, sizeof buf, &got));
      out.append(buf, got);
    }
    return out;
  }

  std::set<std::string> List(const std::string& name) {
    std::vector<std::string> names;
    EXPECT_FALSE(fs_->ListFolder(P(name), &names));
    // The names go into a set because ListFolder promises no order.
    return std::set<std::string>(names.begin(), names.end());
  }

  FileInfo Info(const std::string& name) {
    FileInfo info;
    // The name is added to the failure message. On failure the returned info keeps its defaults:
    // type kOther and zero sizes and times.
    EXPECT_FALSE(fs_->Stat(P(name), &info)) << name;
    return info;
  }

  std::unique_ptr<Subject> subject_;
  FileSystem* fs_ = nullptr;
};

TEST_P(FileSystemTest, WritesReadBackAndCreatingEmptiesAFile) {
  Write("a", "hello, world");
  EXPECT_EQ(Read("a"), "hello, world");
  FileInfo info = Info("a");
  EXPECT_EQ(info.type, FileType::kRegular);
  EXPECT_EQ(info.size, 12);
  // Info("") is the work folder itself.
  EXPECT_EQ(Info("").type, FileType::kFolder);

  std::unique_ptr<WritableFile> f;
  ASSERT_FALSE(fs_->NewWritableFile(P("a"), &f));
  // NewWritableFile empties the file as soon as it opens it, before any write.
  EXPECT_EQ(Read("a"), "");
  size_t written;
  ASSERT_FALSE(f->Append("new", &written));
  ASSERT_FALSE(f->Sync());
  ASSERT_FALSE(f->Close());
  EXPECT_EQ(Read("a"), "new");
  // Emptying keeps the same file rather than making a new one, so the id does not change.
  EXPECT_EQ(Info("a").id, info.id) << "the same file, emptied";
  // Writing after Close has to fail; EXPECT_TRUE on an Error passes when the Error holds a
  // failure.
  EXPECT_TRUE(f->Append("more", &written)) << "a write after Close";
}

TEST_P(FileSystemTest, MissingPathsAreNotFoundAndNamed) {
  const std::string missing = P("missing");
  std::unique_ptr<SequentialFile> s;
  std::unique_ptr<DataFile> d;
  std::unique_ptr<FileLock> l;
  std::unique_ptr<WritableFile> w;
  FileInfo info;
  std::vector<std::string> names;
  // Every one of these calls has to fail with kNotFound. For the last call the missing part is the
  // parent folder, and P("missing/a") still contains the missing path, so the search for it in the
  // message also holds.
  const errs::Error errs[] = {
      fs_->NewSequentialFile(missing, &s),
      fs_->OpenDataFileReadOnly(missing, &d),
      fs_->OpenFileLock(missing, &l),
      fs_->Stat(missing, &info),
      fs_->LinkStat(missing, &info),
      fs_->Remove(missing),
      fs_->Rename(missing, P("b")),
      fs_->RenameNoReplace(missing, P("b")),
      fs_->Link(missing, P("b")),
      fs_->ListFolder(missing, &names),
      fs_->SyncFolder(missing),
      fs_->NewWritableFile(P("missing/a"), &w),
  };
  for (const errs::Error& err : errs) {
    EXPECT_TRUE(err.Is(errs::Kind::kNotFound)) << err.Message();
    EXPECT_NE(err.Message().find(missing), std::string::npos) << err.Message();
    EXPECT_TRUE(err.Message().ends_with(": no such file or directory")) << err.Message();
  }
  // A failed open leaves its out pointer null.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(l, nullptr);
  // This pins the whole message form: the operation, then the path, then the system's wording.
  EXPECT_EQ(fs_->NewSequentialFile(missing, &s).Message(), "open " + missing + ": no such file or directory");
}

TEST_P(FileSystemTest, DataFileAppendsAtTheEndAndReadsAnywhere) {
  std::unique_ptr<DataFile> a, b;
  ASSERT_FALSE(fs_->OpenDataFile(P("db"), false, &a));
  ASSERT_FALSE(fs_->OpenDataFile(P("db"), false, &b));
  // Starting at -1 shows whether Append set the offset at all.
  int64_t offset = -1;
  size_t written = 0;
  ASSERT_FALSE(a->Append("12345", &offset, &written));
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(written, 5u);
  // The other handle's write lands behind, wherever this handle was.
  ASSERT_FALSE(b->Append("678", &offset, &written));
  // b has written nothing yet, but its append still lands at the current end, 5.
  EXPECT_EQ(offset, 5);
  ASSERT_FALSE(a->Append("9", &offset, &written));
  // a's next append goes to 8, behind b's 3 bytes, not to 5 where a itself stopped.
  EXPECT_EQ(offset, 8);

  char buf[16];
  size_t got = 0;
  // Bytes 3 to 6 of "123456789" are "4567".
  ASSERT_FALSE(b->ReadAt(3, buf, 4, &got));
  EXPECT_EQ(std::string(buf, got), "4567");
  // From offset 7 only 2 bytes remain, so asking for 16 gives 2.
  ASSERT_FALSE(b->ReadAt(7, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "89") << "short only at the end";
  int64_t size = 0;
  ASSERT_FALSE(a->Size(&size));
  EXPECT_EQ(size, 9);
  ASSERT_FALSE(a->Truncate(4));
  ASSERT_FALSE(b->Size(&size));
  // A Truncate through one handle shows in the other handle's Size.
  EXPECT_EQ(size, 4);
  ASSERT_FALSE(a->Sync());
  FileId id;
  ASSERT_FALSE(a->Id(&id));
  EXPECT_EQ(id, Info("db").id);
  ASSERT_FALSE(a->Close());
  ASSERT_FALSE(b->Close());

  std::unique_ptr<DataFile> ro;
  ASSERT_FALSE(fs_->OpenDataFileReadOnly(P("db"), &ro));
  // Both writes fail through the read-only handle, while the read below still works.
  EXPECT_TRUE(ro->Append("x", &offset, &written));
  EXPECT_TRUE(ro->Truncate(0));
  ASSERT_FALSE(ro->ReadAt(0, buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "1234");

  std::unique_ptr<DataFile> emptied;
  // truncate=true empties the 4 bytes that are left.
  ASSERT_FALSE(fs_->OpenDataFile(P("db"), true, &emptied));
  ASSERT_FALSE(emptied->Size(&size));
  EXPECT_EQ(size, 0);
}

TEST_P(FileSystemTest, RenamesReplaceOnlyWhenAsked) {
  Write("a", "A");
  Write("b", "B");
  const FileId a = Info("a").id;

  errs::Error err = fs_->RenameNoReplace(P("a"), P("b"));
  EXPECT_TRUE(err.Is(errs::Kind::kAlreadyExists)) << err.Message();
  // A refused RenameNoReplace leaves both names as they were.
  EXPECT_EQ(Read("a"), "A");
  EXPECT_EQ(Read("b"), "B");
  err = fs_->Link(P("a"), P("b"));
  EXPECT_TRUE(err.Is(errs::Kind::kAlreadyExists)) << err.Message();

  ASSERT_FALSE(fs_->RenameNoReplace(P("a"), P("c")));
  EXPECT_EQ(Info("c").id, a);
  EXPECT_EQ(List(""), (std::set<std::string>{"b", "c"}));

  // Rename replaces b in one step: b now holds a's file, and c is gone.
  ASSERT_FALSE(fs_->Rename(P("c"), P("b")));
  EXPECT_EQ(Read("b"), "A");
  EXPECT_EQ(Info("b").id, a);
  EXPECT_EQ(List(""), (std::set<std::string>{"b"}));

  ASSERT_FALSE(fs_->Link(P("b"), P("d")));
  EXPECT_EQ(Info("d").id, a);
  ASSERT_FALSE(fs_->Remove(P("b")));
  // Removing one of two names leaves the file reachable under the other.
  EXPECT_EQ(Read("d"), "A") << "the other name keeps the file";
}

TEST_P(FileSystemTest, FoldersAreMadeListedAndSynced) {
  ASSERT_FALSE(fs_->CreateFolders(P("x/y/z")));
  ASSERT_FALSE(fs_->CreateFolders(P("x/y")));  // an existing folder is fine
  Write("x/y/f", "");
  EXPECT_EQ(List("x/y"), (std::set<std::string>{"f", "z"}));
  EXPECT_EQ(Info("x/y/z").type, FileType::kFolder);
  EXPECT_FALSE(fs_->SyncFolder(P("x/y")));
  // f is a file, so making folders through it, or at its place, fails.
  EXPECT_TRUE(fs_->CreateFolders(P("x/y/f/g")));
  EXPECT_TRUE(fs_->CreateFolders(P("x/y/f")));
  std::vector<std::string> names;
  EXPECT_TRUE(fs_->ListFolder(P("x/y/f"), &names));
  // Remove refuses the folder z.
  EXPECT_TRUE(fs_->Remove(P("x/y/z"))) << "Remove takes files only";
  FolderKind kind = FolderKind::kNetwork;
  // kind starts as kNetwork so the check shows that the call overwrote it.
  ASSERT_FALSE(fs_->KindOfFolder(P("x"), &kind));
  EXPECT_EQ(kind, FolderKind::kLocal);
}

TEST_P(FileSystemTest, LocksExcludeOtherHandlesOfFilesAndFolders) {
  Write("f", "12345");
  // The loop runs once on the file f and once on the work folder itself.
  for (const std::string name : {"f", ""}) {
    SCOPED_TRACE(name.empty() ? "folder" : "file");
    std::unique_ptr<FileLock> a, b;
    ASSERT_FALSE(fs_->OpenFileLock(P(name), &a));
    ASSERT_FALSE(fs_->OpenFileLock(P(name), &b));
    bool taken = false;
    ASSERT_FALSE(a->TryLock(&taken));
    EXPECT_TRUE(taken);
    ASSERT_FALSE(b->TryLock(&taken));
    EXPECT_FALSE(taken) << "a second handle waits like another process";
    ASSERT_FALSE(a->Unlock());
    ASSERT_FALSE(b->TryLock(&taken));
    EXPECT_TRUE(taken);
    b.reset();  // destroying the handle releases the lock
    // a had unlocked earlier, so once b is destroyed a can take the lock again.
    ASSERT_FALSE(a->TryLock(&taken));
    EXPECT_TRUE(taken);
  }

  std::unique_ptr<FileLock> lock;
  ASSERT_FALSE(fs_->OpenFileLock(P("f"), &lock));
  EXPECT_EQ(lock->id(), Info("f").id);
  bool same = false;
  int64_t size = 0;
  ASSERT_FALSE(lock->IsAt(P("f"), &same, &size));
  EXPECT_TRUE(same);
  EXPECT_EQ(size, 5);
  Write("g", "12");
  // g replaces f under the same name while the lock still holds the old file. IsAt then reports a
  // different file and the new file's size, 2.
  ASSERT_FALSE(fs_->Rename(P("g"), P("f")));
  ASSERT_FALSE(lock->IsAt(P("f"), &same, &size));
  EXPECT_FALSE(same) << "another file was renamed over the path";
  EXPECT_EQ(size, 2);
}

TEST_P(FileSystemTest, TellsWhetherAFileIsOpenForWriting) {
  Write("f", "x");
  bool open = true;
  errs::Error err = fs_->IsOpenForWriting(P("f"), &open);
  // A file system that can not tell skips this test instead of failing it.
  if (err.Is(errs::Kind::kUnsupported)) GTEST_SKIP() << "no leases here: " << err.Message();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_FALSE(open);

  std::unique_ptr<WritableFile> w;
  ASSERT_FALSE(fs_->NewWritableFile(P("f"), &w));
  ASSERT_FALSE(fs_->IsOpenForWriting(P("f"), &open));
  EXPECT_TRUE(open);
  ASSERT_FALSE(w->Close());
  ASSERT_FALSE(fs_->IsOpenForWriting(P("f"), &open));
  EXPECT_FALSE(open);

  std::unique_ptr<DataFile> d;
  ASSERT_FALSE(fs_->OpenDataFile(P("f"), false, &d));
  ASSERT_FALSE(fs_->IsOpenForWriting(P("f"), &open));
  EXPECT_TRUE(open);
  d.reset();
  std::unique_ptr<DataFile> ro;
  ASSERT_FALSE(fs_->OpenDataFileReadOnly(P("f"), &ro));
  ASSERT_FALSE(fs_->IsOpenForWriting(P("f"), &open));
  // Only handles that can write count, so a read-only data file leaves the answer false.
  EXPECT_FALSE(open) << "a reader is no writer";
  EXPECT_TRUE(fs_->IsOpenForWriting(P("missing"), &open).Is(errs::Kind::kNotFound));
}

TEST_P(FileSystemTest, WatchHearsOfFilesClosedAfterWritingAndMovedIn) {
  ASSERT_FALSE(fs_->CreateFolders(P("in")));
  Write("outside", "x");
  std::unique_ptr<FolderWatch> watch;
  ASSERT_FALSE(fs_->WatchFolder(P("in"), &watch));

  std::vector<std::string> names;
  // No arrivals yet: the file "outside" was written in another folder.
  ASSERT_FALSE(watch->Wait(std::chrono::milliseconds(1), &names));
  EXPECT_TRUE(names.empty());

  std::unique_ptr<WritableFile> f;
  ASSERT_FALSE(fs_->NewWritableFile(P("in/a"), &f));
  size_t written;
  ASSERT_FALSE(f->Append("data", &written));
  ASSERT_FALSE(watch->Wait(std::chrono::milliseconds(1), &names));
  EXPECT_TRUE(names.empty()) << "a file still being written has not arrived";
  ASSERT_FALSE(f->Close());
  // Moving a file in counts as an arrival too.
  ASSERT_FALSE(fs_->Rename(P("outside"), P("in/b")));
  std::set<std::string> arrived;
  // This allows up to 100 waits of 100 ms, because arrivals may come over several calls. The loop
  // ends as soon as both names have been seen.
  for (int i = 0; i < 100 && arrived.size() < 2; i++) {
    names.clear();
    ASSERT_FALSE(watch->Wait(std::chrono::milliseconds(100), &names));
    arrived.insert(names.begin(), names.end());
  }
  EXPECT_EQ(arrived, (std::set<std::string>{"a", "b"}));

  // Wake ends a long wait early.
  std::thread waker([&] {
    // The 20 ms delay aims to let Wake land during the Wait below; a Wake that comes before the
    // Wait also ends it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    watch->Wake();
  });
  const auto start = std::chrono::steady_clock::now();
  names.clear();
  ASSERT_FALSE(watch->Wait(std::chrono::seconds(30), &names));
  waker.join();
  // 10 s against a 30 s timeout shows that the wait ended early, without depending on exact
  // timing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A wait ended by Wake brings no names.
  EXPECT_TRUE(names.empty());
}

TEST_P(FileSystemTest, StatFollowsTheFileThroughRenames) {
  Write("a", "abc");
  const FileInfo before = Info("a");
  EXPECT_GT(before.modified_ns, 0);
  // changed_ns covers changes to the content and to the entry, so the test requires it to be no
  // earlier than modified_ns.
  EXPECT_GE(before.changed_ns, before.modified_ns);
  ASSERT_FALSE(fs_->Rename(P("a"), P("b")));
  const FileInfo after = Info("b");
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.size, 3);
  EXPECT_EQ(after.modified_ns, before.modified_ns) << "a rename leaves the content's time";
  // The work folder is a different file from the one renamed inside it.
  EXPECT_NE(Info("").id, before.id);
}

TEST_P(FileSystemTest, OnlyRegularFilesPassTheFileCheck) {
  Write("a", "abc");
  ASSERT_FALSE(fs_->CreateFolders(P("dir")));
  EXPECT_FALSE(CheckRegularFile(fs_, P("a")));
  EXPECT_TRUE(CheckRegularFile(fs_, P("missing")).Is(errs::Kind::kNotFound));
  const errs::Error folder = CheckRegularFile(fs_, P("dir"));
  EXPECT_TRUE(folder.Is(errs::Kind::kInvalidArgument));
  // The whole message is pinned, so FileTypeName's wording for folders is part of what the test
  // checks.
  EXPECT_EQ(folder.Message(), P("dir") + " is a folder, not a file");
}

// A named pipe and a device are told apart without being opened: opening the
// pipe would wait for a writer.
TEST(PosixFileCheck, NamesWhatStandsThere) {
  testfiles::TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  // mkfifo makes a named pipe. CheckRegularFile has to name it from Stat alone, because opening it
  // would wait for a writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(CheckRegularFile(PosixFileSystem(), fifo).Message(), fifo + " is a named pipe (FIFO), not a file");
  // /dev/null is a character device on POSIX systems.
  EXPECT_EQ(CheckRegularFile(PosixFileSystem(), "/dev/null").Message(), "/dev/null is a device, not a file");
}

// The same tests run once for each subject, and the instantiation name prefixes each test's name.
INSTANTIATE_TEST_SUITE_P(Posix, FileSystemTest,
                         ::testing::Values(Factory([] { return std::unique_ptr<Subject>(new PosixSubject); })));
INSTANTIATE_TEST_SUITE_P(Mem, FileSystemTest,
                         ::testing::Values(Factory([] { return std::unique_ptr<Subject>(new MemSubject); })));

}  // namespace
}  // namespace fs
