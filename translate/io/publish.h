// How a translation's output appears in its folder: written under a hidden
// temporary name, then renamed to its final name once complete, so that
// nobody (a partner's pick-up job, another map reading this folder) ever
// sees half a file. A failed translation keeps what it wrote beside it as
// "<name>.failed".
//
//   Output out{dir, FreeName(fs, dir, name, taken, !rules.replace)};
//   OutFile file(fs);
//   file.Create(out.TemporaryPath(), out.FinalPath());
//   ... translate into file, close it ...
//   errs::Error err = Publish(fs, out, failed ? Outcome::kFailed : Outcome::kComplete, rules, &published);
#ifndef TOVI_TRANSLATE_IO_PUBLISH_H_
#define TOVI_TRANSLATE_IO_PUBLISH_H_

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"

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
std::string FreeName(fs::FileSystem* fs, const std::string& dir, const std::string& name,
                     const std::set<std::string>& taken, bool avoid_existing);

// One translation's output: its folder and the name chosen for it.
struct Output {
  std::string dir;
  std::string name;

  // Where it is written: TemporaryName(name) in dir.
  std::string TemporaryPath() const;
  // Where it is published, and how errors name it.
  std::string FinalPath() const;
};

// What becomes of the temporary file of a translation that has ended.
enum class Outcome {
  kComplete,   // it takes its final name
  kFailed,     // it is kept as FailedName(name), replacing an earlier one,
               // for the user to see what was written; nothing when none was
  kDiscarded,  // it is removed (the input changed while it was read)
};

struct PublishRules {
  // May a complete output replace a file of its final name? When not, it
  // takes the next free name (FreeName), also when the name was taken
  // after it was chosen.
  bool replace = false;
  // Forces the folder's new entry to stable storage, as it must be before
  // the input is deleted.
  bool sync = false;
  // Names no output may take: those published earlier in the same pass.
  const std::set<std::string>* taken = nullptr;
  // Called with the final name before each attempt to rename the output to
  // it; an error ends the publication (the output stays unpublished). The
  // journal records its intent here.
  std::function<errs::Error(const std::string& name)> before_rename;
};

// Takes out's temporary file to what outcome says. *published (when not
// null) receives the name a complete output took. A complete output that
// can not take its name is removed; the error names the output by its final
// path, never the temporary one. Failures of the other outcomes are
// reported too, though a caller that already has the translation's own
// error to tell may ignore them.
errs::Error Publish(fs::FileSystem* fs, const Output& out, Outcome outcome, const PublishRules& rules,
                    std::string* published);

// Moves the file at from into the folder dir, as name or the next free name
// there, never replacing a file, and syncs dir. Across file systems it
// copies through a temporary file that is synced and renamed before the
// original goes. *moved (optional) receives the name taken.
errs::Error MoveIntoFolder(fs::FileSystem* fs, const std::string& from, const std::string& dir,
                           const std::string& name, std::string* moved);

// Writes text as a new file in dir, named name or the next free name, with
// the safety of an output: under a temporary name, synced, renamed, the
// folder synced. *written (optional) receives the name taken.
errs::Error WriteNewFile(fs::FileSystem* fs, const std::string& dir, const std::string& name, std::string_view text,
                         std::string* written);

// Removes the temporary outputs in dir that a run which died left: those no
// live writer holds locked (OutFile locks its file) or has open for writing
// (a writer locks its file a moment after creating it); where the file
// system can not tell the latter, those that have not changed for
// min_age_ns. *removed (optional) receives their names. A folder that can
// not be listed removes nothing.
void RemoveDeadTemporaries(fs::FileSystem* fs, const std::string& dir, int64_t min_age_ns,
                           std::vector<std::string>* removed);

}  // namespace translate

#endif  // TOVI_TRANSLATE_IO_PUBLISH_H_
