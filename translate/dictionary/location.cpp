#include "translate/dictionary/location.h"

#include <sys/stat.h>

#include "common/exepath.h"
#include "common/path.h"

namespace translate {
namespace {

// A file there that can be examined; a folder of that name is no dictionary.
bool IsThere(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

DictionaryLocation LocateDictionary(const std::string& app_dir, const std::string& share_dir) {
  DictionaryLocation d;
  d.path = paths::JoinPath(app_dir, kDictionaryFile);
  d.installed = paths::JoinPath(share_dir, kDictionaryFile);
  if (IsThere(d.path)) {
    d.source = DictionaryLocation::Source::kDataFolder;
  } else if (IsThere(d.installed)) {
    d.path = d.installed;
    d.source = DictionaryLocation::Source::kInstalled;
  }
  return d;
}

DictionaryLocation LocateDictionary(const std::string& app_dir) {
  return LocateDictionary(app_dir, paths::ShareDir(paths::ExeDir()));
}

}  // namespace translate
