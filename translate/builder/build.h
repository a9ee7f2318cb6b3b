// Building a map's structure from a sample interchange, and extending a
// map with what another file holds.
#ifndef TOVI_TRANSLATE_BUILDER_BUILD_H_
#define TOVI_TRANSLATE_BUILDER_BUILD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/dictionary/dictionary.h"
#include "translate/maps/map.h"

namespace translate {

// Reads the sample interchange at sample_path (through fs) and sets m's groups
// and fields (numbered from 1, groups and fields in one running sequence),
// its TransRelease and its KeyRule (kCurrentKeyRule). A map built so holds,
// for each segment of its groups, a field for every position the dictionary
// defines: positions the sample lacked, and coded positions it had no value
// at, are Undecided and unmapped; the others are mapped unless they are
// functions or constants of the envelope (ISA, GS, ST, SE, GE, IEA) or
// constants without a value. Column names are unique within the map. A
// segment the dictionary lacks leaves no trace in the map; *left_out (when
// not null) receives the IDs of such segments, each once, in the order first
// met. The map keeps the sample's first transaction set as its
// SampleSegments (sampledocument.h); the sample file itself is not recorded.
// Nothing else of *m changes; on an error *m and *left_out are left as they
// were.
errs::Error BuildMapFromSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m,
                               std::vector<std::string>* left_out = nullptr);

// The same under another key rule. Rule 0 builds as maps stored before keys
// existed were built: groups named after their first coded element, fields
// for the sample's positions only, constants unmapped, names not made
// unique. Only extending such a map (and testing it) needs that.
errs::Error BuildMapWithKeyRule(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path,
                                int32_t key_rule, Map* m, std::vector<std::string>* left_out = nullptr);

// What ExtendMapFromSample changed, by GivenIndex (each group's and field's
// stable number), in map order.
struct Extension {
  std::vector<int32_t> groups;   // groups added, with all their fields
  std::vector<int32_t> fields;   // fields added to groups the map had
  std::vector<int32_t> decided;  // Undecided fields the file had a value at
  std::vector<std::string> leftOut;  // segments the dictionary lacks

  bool Changed() const { return !groups.empty() || !fields.empty() || !decided.empty(); }
};

// What ext tells of m, one line each, in map order: "added group N MetaID",
// "added field N GivenName (SEG pos)" (", not mapped" or ", not decided"
// after it when so), "decided field N GivenName (SEG pos): mapped" (or
// ": not mapped").
std::string ExtensionText(const Map& m, const Extension& ext);

// Reads the interchange at sample_path with m's own KeyRule and adds to *m
// the groups and positions it holds and m lacks: a new group stands after
// the map group of the group before it in the file. Undecided fields the
// file has a value at are decided as a fresh build would decide them.
// Every other field keeps its settings, name and GivenIndex; new groups and
// fields are numbered above the map's highest GivenIndex, and their names
// are unique within the map (from rule 1 on). The map's SampleSegments stay
// those of the sample it was built from (none for a map stored before maps
// kept them). *ext tells what changed. On an error *m and *ext are left as
// they were.
errs::Error ExtendMapFromSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m,
                                Extension* ext);

// The same with the dictionary file at dictionary_path, opened for this one
// build; DictionaryNotOpen with the reason when it can not be.
errs::Error BuildMapFromDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path,
                                       const std::string& sample_path, Map* m,
                                       std::vector<std::string>* left_out = nullptr);
errs::Error ExtendMapFromDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path,
                                        const std::string& sample_path, Map* m, Extension* ext);

// The same with the standards dictionary of the data folder app_dir: its own
// copy, else the one installed with the programs (LocateDictionary).
errs::Error BuildMapForDataFolder(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample_path,
                                  Map* m, std::vector<std::string>* left_out = nullptr);
errs::Error ExtendMapForDataFolder(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample_path,
                                   Map* m, Extension* ext);

}  // namespace translate

#endif  // TOVI_TRANSLATE_BUILDER_BUILD_H_
