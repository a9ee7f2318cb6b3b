// Building a map's structure from a sample interchange.
#ifndef TOVI_TRANSLATE_BUILDER_BUILD_H_
#define TOVI_TRANSLATE_BUILDER_BUILD_H_

#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/dictionary/dictionary.h"
#include "translate/maps/map.h"

namespace translate {

// Reads the sample interchange at sample_path (through fs) and sets m's groups and fields
// (numbered from 1, groups and fields in one running sequence; every field
// mapped but constants and functions) and its TransRelease. A segment the
// dictionary lacks leaves no trace in the map; *left_out (when not null)
// receives the IDs of such segments, each once, in the order first met.
// Nothing else of *m changes; on an error *m and *left_out are left as they
// were.
errs::Error BuildMapFromSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m,
                               std::vector<std::string>* left_out = nullptr);

// The same with the dictionary file at dictionary_path, opened for this one
// build; DictionaryNotOpen with the reason when it can not be.
errs::Error BuildMapFromDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path,
                                       const std::string& sample_path, Map* m,
                                       std::vector<std::string>* left_out = nullptr);

// The same with the standards dictionary of the data folder app_dir: its own
// copy, else the one installed with the programs (LocateDictionary).
errs::Error BuildMapForDataFolder(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample_path,
                                  Map* m, std::vector<std::string>* left_out = nullptr);

}  // namespace translate

#endif  // TOVI_TRANSLATE_BUILDER_BUILD_H_
