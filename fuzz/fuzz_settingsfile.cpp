// The settings file loader on arbitrary files. A file that loads must, once
// saved and loaded again, give the same records.
#include <string>

#include "fuzz/fuzz_util.h"
#include "settingsfile/settingsfile.h"

TOVI_FUZZ_TARGET(settingsfile) {
  std::string path = fuzz::WriteScratch("settings.ini", fuzz::AsText(data, size));
  settingsfile::SettingsFile sf = settingsfile::SettingsFile::AtPath(::fs::PosixFileSystem(), path);
  if (sf.Load()) {
    if (!sf.Records().empty()) fuzz::Fail("failed load kept records", path);
    return 0;
  }
  settingsfile::GetInt("Interval", sf);
  // Save replaces the file just read; a fresh table loads it back.
  if (errs::Error err = sf.Save()) fuzz::Fail("save", err.Message());
  settingsfile::SettingsFile reread = settingsfile::SettingsFile::AtPath(::fs::PosixFileSystem(), path);
  if (errs::Error err = reread.Load()) fuzz::Fail("saved file does not load", err.Message());
  if (reread.Records() != sf.Records()) fuzz::Fail("records change on save and load", path);
  return 0;
}
