/*
 * Checks LocateDictionary on a real temporary tree, with one case for each pairing of the
 * data-folder and installed entries being absent, a file, or a folder named like the dictionary.
 * Each case checks the chosen source, found(), the path (the data folder's unless the installed
 * copy wins) and the installed path, which is the share one in every case.
 */
#include "translate/dictionary/location.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/files.h"

namespace translate {
namespace {

namespace fs = std::filesystem;
using Source = DictionaryLocation::Source;

enum class Copy { kNone, kFile, kFolder };

void Place(const std::string& dir, Copy copy) {
  // The folder is created even for kNone, so cases differ only in the dictionary entry itself.
  fs::create_directories(dir);
  if (copy == Copy::kFile) std::ofstream(dir + "/edix125.kv") << "x";
  if (copy == Copy::kFolder) fs::create_directories(dir + "/edix125.kv");
}

TEST(DictionaryLocationTest, DataFolderCopyFirstThenInstalledOne) {
  struct Case {
    const char* name;
    Copy own;
    Copy installed;
    Source want;
  } cases[] = {
      {"own copy only", Copy::kFile, Copy::kNone, Source::kDataFolder},
      {"own copy wins over the installed one", Copy::kFile, Copy::kFile, Source::kDataFolder},
      {"installed one only", Copy::kNone, Copy::kFile, Source::kInstalled},
      {"a folder of that name is no copy", Copy::kFolder, Copy::kFile, Source::kInstalled},
      {"neither", Copy::kNone, Copy::kNone, Source::kNone},
      {"installed folder is no copy either", Copy::kNone, Copy::kFolder, Source::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh temporary directory per case keeps one case's files from affecting the next.
    const testfiles::TempDir tmp;
    const std::string app = tmp / "data", share = tmp / "usr/share/tovi";
    Place(app, c.own);
    Place(share, c.installed);

    const DictionaryLocation d = LocateDictionary(::fs::PosixFileSystem(), app, share);
    EXPECT_EQ(d.source, c.want);
    EXPECT_EQ(d.found(), c.want != Source::kNone);
    EXPECT_EQ(d.path, c.want == Source::kInstalled ? share + "/edix125.kv" : app + "/edix125.kv");
    EXPECT_EQ(d.installed, share + "/edix125.kv");
  }
}

}  // namespace
}  // namespace translate
