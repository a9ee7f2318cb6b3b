// Where the programs find the standards dictionary of a data folder: the
// data folder's own copy when there is one, else the copy installed with
// the programs, so that an installed or unpacked package works for every
// user without a copy step.
#ifndef TOVI_TRANSLATE_DICTIONARY_LOCATION_H_
#define TOVI_TRANSLATE_DICTIONARY_LOCATION_H_

#include <string>

#include "common/fs/fs.h"

namespace translate {

// The dictionary's file name, in a data folder and where it is installed.
inline constexpr char kDictionaryFile[] = "edix125.kv";

struct DictionaryLocation {
  enum class Source { kDataFolder, kInstalled, kNone };

  // The file to open. When neither copy exists, the data folder's, which
  // names where a copy belongs.
  std::string path;
  // Where the installed copy is looked for.
  std::string installed;
  Source source = Source::kNone;

  bool found() const { return source != Source::kNone; }
};

// <app_dir>/edix125.kv when fs has it there (a file, not a folder), else
// <share_dir>/edix125.kv when that is there.
DictionaryLocation LocateDictionary(fs::FileSystem* fs, const std::string& app_dir, const std::string& share_dir);

// The same with the share folder of the running executable:
// <folder of the executable>/../share/tovi (/usr/share/tovi for /usr/bin).
DictionaryLocation LocateDictionary(fs::FileSystem* fs, const std::string& app_dir);

}  // namespace translate

#endif  // TOVI_TRANSLATE_DICTIONARY_LOCATION_H_
