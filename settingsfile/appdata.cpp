#include "settingsfile/appdata.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "common/path.h"

namespace settingsfile {

namespace {

const errs::Error kErrNoDataHome =
    errs::Error::New("neither $XDG_DATA_HOME nor $HOME is defined");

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

errs::Error mkdirAll(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return errs::Error();
    return errs::PathError("mkdir", path, ENOTDIR);
  }
  // Make the parent first; trailing slashes belong to this level.
  size_t end = path.find_last_not_of('/');
  if (end != std::string::npos) {
    size_t slash = path.rfind('/', end);
    if (slash != std::string::npos) {
      size_t parent_end = path.find_last_not_of('/', slash);
      if (parent_end != std::string::npos) {
        if (errs::Error err = mkdirAll(path.substr(0, parent_end + 1))) return err;
      }
    }
  }
  if (mkdir(path.c_str(), 0700) != 0) {
    int e = errno;
    // Someone else may have made it meanwhile.
    if (e == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return errs::Error();
    return errs::PathError("mkdir", path, e);
  }
  return errs::Error();
}

errs::Error appDataDir(std::string_view org, std::string_view product, std::string* path) {
  std::string home;
  if (errs::Error err = userDataHome(&home)) {
    path->clear();
    return err;
  }
  *path = paths::JoinPath(paths::JoinPath(home, org), product);
  return mkdirAll(*path);
}

}  // namespace settingsfile
