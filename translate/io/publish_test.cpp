// Publication on the in-memory file system: a finished temporary output
// takes its final name, a free one when that is taken (also when it is taken
// between the choice and the rename), or is kept as ".failed", or removed.
#include "translate/io/publish.h"

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/fsfiles.h"

namespace translate {
namespace {

using Names = std::set<std::string>;

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(mem_.CreateFolders(kDir)); }

  // An output named name whose translation wrote text under its temporary
  // name.
  Output Written(const std::string& name, const std::string& text) {
    const Output out{kDir, name};
    EXPECT_FALSE(testfs::WriteFile(&mem_, out.TemporaryPath(), text));
    return out;
  }
  void Put(const std::string& name, const std::string& text) {
    EXPECT_FALSE(testfs::WriteFile(&mem_, std::string(kDir) + "/" + name, text));
  }
  std::string Read(const std::string& name) { return testfs::ReadFile(&mem_, std::string(kDir) + "/" + name); }
  Names Entries() { return testfs::Entries(&mem_, kDir); }

  static constexpr char kDir[] = "/out";
  fs::MemFileSystem mem_;
  fs::FaultFileSystem faults_{&mem_};
};

TEST(OutputNamesTest, TemporaryFailedAndFreeNames) {
  EXPECT_EQ(TemporaryName("a.csv"), ".a.csv.tovi-tmp");
  EXPECT_EQ(FailedName("a.csv"), "a.csv.failed");
  for (const char* scratch : {".a.csv.tovi-tmp", "a.csv.failed"}) EXPECT_TRUE(IsScratchName(scratch)) << scratch;
  for (const char* input : {"a.csv", ".tovi-tmp-notes", "failed.csv"}) EXPECT_FALSE(IsScratchName(input)) << input;
  for (const char* bad : {"", ".", "..", "sub/a.csv"}) {
    EXPECT_TRUE(CheckOutputName(bad).Is(errs::Kind::kInvalidArgument)) << bad;
  }

  fs::MemFileSystem mem;
  ASSERT_FALSE(mem.CreateFolders("/out"));
  ASSERT_FALSE(testfs::WriteFile(&mem, "/out/x.edi", "earlier"));
  ASSERT_FALSE(testfs::WriteFile(&mem, "/out/x_1.edi", "earlier"));
  struct Case {
    std::string name;
    std::set<std::string> taken;
    bool avoid_existing;
    std::string want;
  } cases[] = {
      {"x.edi", {}, true, "x_2.edi"},
      {"x.edi", {}, false, "x.edi"},
      {"x.edi", {"x.edi"}, false, "x_1.edi"},
      {"y.edi", {"y.edi", "y_1.edi"}, true, "y_2.edi"},
      {".hidden", {".hidden"}, true, ".hidden_1"},  // a leading dot is no extension
      {"noext", {"noext"}, true, "noext_1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreeName(&mem, "/out", c.name, c.taken, c.avoid_existing), c.want) << c.name;
  }
}

TEST_F(PublishTest, CompleteOutputTakesItsNameAndSyncsTheFolderWhenAsked) {
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "sync" : "no sync");
    const int64_t syncs = faults_.count(fs::FaultFileSystem::Op::kSyncFolder);
    std::string published;
    PublishRules rules;
    rules.sync = sync;
    const std::string name = sync ? "a.edi" : "b.edi";
    ASSERT_FALSE(Publish(&faults_, Written(name, "whole"), Outcome::kComplete, rules, &published));
    EXPECT_EQ(published, name);
    EXPECT_EQ(Read(name), "whole");
    EXPECT_EQ(faults_.count(fs::FaultFileSystem::Op::kSyncFolder) - syncs, sync ? 1 : 0);
  }
  EXPECT_EQ(Entries(), (Names{"a.edi", "b.edi"}));
}

// A name taken after it was chosen (another run, a partner): the output
// never replaces that file unless told, and takes the next free name.
TEST_F(PublishTest, NameTakenMeanwhileIsNeverReplacedUnlessTold) {
  // Another writer takes the name just before the first rename into place.
  bool raced = false;
  faults_.SetHook([&](const fs::FaultFileSystem::Call& call) {
    const bool rename = call.op == fs::FaultFileSystem::Op::kRenameNoReplace ||
                        call.op == fs::FaultFileSystem::Op::kRename;
    if (rename && !raced) {
      raced = true;
      EXPECT_FALSE(testfs::WriteFile(&mem_, std::string(call.to), "theirs"));
    }
    return errs::Error();
  });
  std::set<std::string> taken = {"x_1.edi"};  // published earlier in the pass
  PublishRules rules;
  rules.taken = &taken;
  std::string published;
  ASSERT_FALSE(Publish(&faults_, Written("x.edi", "ours"), Outcome::kComplete, rules, &published));
  EXPECT_EQ(published, "x_2.edi");
  EXPECT_EQ(Read("x.edi"), "theirs");
  EXPECT_EQ(Read("x_2.edi"), "ours");

  raced = false;
  rules.replace = true;
  ASSERT_FALSE(Publish(&faults_, Written("y.edi", "ours"), Outcome::kComplete, rules, &published));
  EXPECT_EQ(published, "y.edi");
  EXPECT_EQ(Read("y.edi"), "ours");
  EXPECT_EQ(Entries(), (Names{"x.edi", "x_2.edi", "y.edi"}));
}

// A rename that fails leaves nothing behind, and the error names the output
// by its final name, never the hidden temporary one.
TEST_F(PublishTest, FailedRenameNamesTheOutputAndLeavesNothing) {
  faults_.SetHook([](const fs::FaultFileSystem::Call& call) {
    if (call.op == fs::FaultFileSystem::Op::kRenameNoReplace) return errs::PathError("rename", call.path, EIO);
    return errs::Error();
  });
  std::string published;
  errs::Error err = Publish(&faults_, Written("x.edi", "ours"), Outcome::kComplete, PublishRules(), &published);
  EXPECT_EQ(err.Message(), "rename /out/x.edi: input/output error");
  EXPECT_TRUE(err.Is(errs::Kind::kIOError));
  EXPECT_EQ(published, "");
  EXPECT_EQ(Entries(), Names{});
}

TEST_F(PublishTest, FailedOutputIsKeptBesideItsNameAndDiscardedOneGoes) {
  Put("x.edi.failed", "an earlier failure");
  ASSERT_FALSE(Publish(&mem_, Written("x.edi", "half"), Outcome::kFailed, PublishRules(), nullptr));
  EXPECT_EQ(Read("x.edi.failed"), "half");
  // A translation that failed before it wrote anything leaves nothing.
  ASSERT_FALSE(Publish(&mem_, Output{kDir, "y.edi"}, Outcome::kFailed, PublishRules(), nullptr));
  ASSERT_FALSE(Publish(&mem_, Written("z.edi", "stale"), Outcome::kDiscarded, PublishRules(), nullptr));
  EXPECT_EQ(Entries(), (Names{"x.edi.failed"}));
}

}  // namespace
}  // namespace translate
