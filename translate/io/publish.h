// How a translation's output appears in its folder: written under a hidden
// temporary name, then renamed to its final name once complete, so that
// nobody (a partner's pick-up job, another map reading this folder) ever
// sees half a file. A failed translation keeps what it wrote beside it as
// "<name>.failed".
#ifndef TOVI_TRANSLATE_IO_PUBLISH_H_
#define TOVI_TRANSLATE_IO_PUBLISH_H_

#include <set>
#include <string>
#include <string_view>

#include "common/errs.h"

namespace translate {

// Refuses an output file name that is empty, "." or "..", or holds a slash
// (it would leave the output folder): "invalid output file name \"%s\"".
errs::Error CheckOutputName(std::string_view name);

// ".<name>.tovi-tmp", the name an output has until it is complete.
std::string TemporaryName(std::string_view name);
// "<name>.failed".
std::string FailedName(std::string_view name);
// Whether a folder entry is one of the run's own temporary or failed
// outputs, which are never taken as input.
bool IsScratchName(std::string_view name);

// name, or name with "_1", "_2", ... inserted before its extension, the
// first that is not in taken and, when avoid_existing, names no entry of
// dir.
std::string FreeName(const std::string& dir, const std::string& name, const std::set<std::string>& taken,
                     bool avoid_existing);

// Renames from to to. With replace false an existing to is never replaced:
// the rename fails with ErrNameTaken.
extern const errs::Error ErrNameTaken;  // "output name already taken"
errs::Error RenameOutput(const std::string& from, const std::string& to, bool replace);

// Forces the folder's entries (a new name) to stable storage; a file system
// that refuses to sync folders (EINVAL) counts as done.
errs::Error SyncFolder(const std::string& dir);

}  // namespace translate

#endif  // TOVI_TRANSLATE_IO_PUBLISH_H_
