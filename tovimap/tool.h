// tovimap's commands over the map database of a data folder.
#ifndef TOVI_TOVIMAP_TOOL_H_
#define TOVI_TOVIMAP_TOOL_H_

#include <functional>
#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/builder/build.h"
#include "translate/maps/map.h"

namespace tovimap {

// Fills the groups of *m (and its TransRelease) from a sample X12 file, with
// the standards dictionary of data_dir, both read through fs, and names in
// *left_out the segments the dictionary lacks. The program passes the
// engine's map builder; nothing else of *m may change.
using MapBuilder = std::function<errs::Error(fs::FileSystem* fs, const std::string& data_dir,
                                             const std::string& sample, translate::Map* m,
                                             std::vector<std::string>* left_out)>;

// Extends *m (ExtendMapFromSample) from a sample X12 file, with the
// standards dictionary of data_dir, both read through fs.
using MapExtender = std::function<errs::Error(fs::FileSystem* fs, const std::string& data_dir,
                                              const std::string& sample, translate::Map* m,
                                              translate::Extension* ext)>;

// Runs one command line (the arguments after the program name) over the
// files of fs. Text for standard output goes to *out, the error, warning or
// usage text to *err. Returns the exit status: 0 success, 1 failure, 2
// misuse.
int Run(fs::FileSystem* fs, const std::vector<std::string>& args, const MapBuilder& build,
        const MapExtender& extend, std::string* out, std::string* err);

}  // namespace tovimap

#endif  // TOVI_TOVIMAP_TOOL_H_
