/*
 * Picks the dictionary file for a data folder by probing the file system: the data folder's copy
 * first, then the installed copy, recording which one won. The shorter overload takes the share
 * folder from the running executable's folder.
 */
#include "translate/dictionary/location.h"

#include "common/exepath.h"
#include "common/path.h"

namespace translate {
namespace {

// A file there that can be examined; a folder of that name is no dictionary.
bool IsThere(fs::FileSystem* fs, const std::string& path) {
  fs::FileInfo info;
  return !fs->Stat(path, &info) && info.type != fs::FileType::kFolder;
}

}  // namespace

DictionaryLocation LocateDictionary(fs::FileSystem* fs, const std::string& app_dir, const std::string& share_dir) {
  DictionaryLocation d;
  // Both paths are filled before probing, so a caller that finds nothing still learns where each
  // copy belongs.
  d.path = paths::JoinPath(app_dir, kDictionaryFile);
  d.installed = paths::JoinPath(share_dir, kDictionaryFile);
  if (IsThere(fs, d.path)) {
    d.source = DictionaryLocation::Source::kDataFolder;
  } else if (IsThere(fs, d.installed)) {
    d.path = d.installed;
    d.source = DictionaryLocation::Source::kInstalled;
  }
  return d;
}

DictionaryLocation LocateDictionary(fs::FileSystem* fs, const std::string& app_dir) {
  return LocateDictionary(fs, app_dir, paths::ShareDir(paths::ExeDir()));
}

}  // namespace translate
