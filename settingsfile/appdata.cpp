/*
 * Finds the per-user data folder from the environment and makes the application's folder beneath
 * it.
 */
#include "settingsfile/appdata.h"

#include <cstdlib>

#include "common/path.h"

namespace settingsfile {

namespace {

const errs::Error kErrNoDataHome =
    errs::Error::New("neither $XDG_DATA_HOME nor $HOME is defined");

// An empty variable counts as unset, so XDG_DATA_HOME="" falls through to HOME.
bool IsSet(const char* v) { return v != nullptr && v[0] != '\0'; }

}  // namespace

errs::Error userDataHome(std::string* path) {
  path->clear();
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); IsSet(xdg)) {
    *path = xdg;
    return errs::Error();
  }
  const char* home = std::getenv("HOME");
  if (!IsSet(home)) return kErrNoDataHome;
  *path = paths::JoinPath(paths::JoinPath(home, ".local"), "share");
  return errs::Error();
}

errs::Error appDataDir(fs::FileSystem* fs, std::string_view org, std::string_view product, std::string* path) {
  std::string home;
  if (errs::Error err = userDataHome(&home)) {
    path->clear();
    return err;
  }
  *path = paths::JoinPath(paths::JoinPath(home, org), product);
  // The folder creation's error is returned with *path already set.
  return fs->CreatePrivateFolders(*path);
}

}  // namespace settingsfile
