/*
 * Tests the user-facing texts: the data-folder text appends the folder and cause after a fixed
 * sentence, folder checks get a sentence picked by their error kind, and left-out segments are
 * listed after a prefix.
 */
#include "usertexts/usertexts.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace usertexts {
namespace {

TEST(UserTextsTest, DataFolderTextIsFollowedByFolderAndReason) {
  const errs::Error mkdir = errs::PathError("mkdir", "/home/u/brenmor", ENOTDIR);
  EXPECT_EQ(DataFolderFailed("/home/u/brenmor/tovi", mkdir),
            "Unable to access APPDATA folder. Contact support: /home/u/brenmor/tovi: mkdir /home/u/brenmor: not a "
            "directory");
  // With an empty folder, no path or colon appears, so the cause follows the fixed sentence
  // directly.
  EXPECT_EQ(DataFolderFailed("", errs::Error::New("neither $XDG_DATA_HOME nor $HOME is defined")),
            "Unable to access APPDATA folder. Contact support: neither $XDG_DATA_HOME nor $HOME is defined");
}

// A folder check's kind picks the text; the text replaces the check's own
// sentence and keeps its kind.
TEST(UserTextsTest, FolderCheckTextFollowsTheKind) {
  struct Case {
    errs::Error check;
    const char* want;
  } cases[] = {
      {errs::InvalidArgument("no folder given"), "Missing value in the field."},
      {errs::PathError("stat", "/srv/in", ENOENT), "Folder does not exist."},
      {errs::PathError("stat", "/srv/in", EACCES), "Can not access folder."},
  };
  for (const Case& c : cases) {
    const errs::Error shown = WithText(c.check, FolderCheckText(c.check));
    EXPECT_EQ(shown.Message(), c.want);
    EXPECT_EQ(shown.kind(), c.check.kind());
  }
  // Wrapping a default-constructed error with a text still yields an error that tests false.
  EXPECT_FALSE(WithText(errs::Error(), kFolderMissing));
}

TEST(UserTextsTest, LeftOutSegmentsAreListedInOrder) {
  EXPECT_EQ(LeftOutText({"XYZ", "QQ9"}), "Not in the standards dictionary, left out: XYZ, QQ9");
  // An empty list yields an empty string rather than the bare prefix.
  EXPECT_EQ(LeftOutText({}), "");
}

}  // namespace
}  // namespace usertexts
