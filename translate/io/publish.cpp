/*
 * Moves finished outputs from their hidden temporary names into place, and applies the same scheme
 * to files moved or written into folders. Publish dispatches on the outcome; a complete output is
 * renamed with or without replacing, retrying under a fresh FreeName when its name is claimed
 * meanwhile. MoveIntoFolder and WriteNewFile both finish through PublishNew, which never replaces
 * and syncs the folder. RemoveDeadTemporaries deletes temporaries that no live writer holds.
 */
#include "translate/io/publish.h"

#include "common/path.h"
#include "translate/io/outfile.h"

namespace translate {

namespace {

constexpr std::string_view kTemporarySuffix = ".tovi-tmp";
constexpr std::string_view kFailedSuffix = ".failed";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Whether name is that of an output still under its temporary name.
bool IsTemporaryName(std::string_view name) {
  // Both the leading dot and the suffix are required, so "a.tovi-tmp" without the dot is not taken
  // for a temporary.
  return !name.empty() && name[0] == '.' && EndsWith(name, kTemporarySuffix);
}

// Whether anything, a dangling link included, stands at path.
bool Exists(fs::FileSystem* fs, const std::string& path) {
  fs::FileInfo info;
  return !fs->LinkStat(path, &info);
}

// name with "_n" before its extension (the part from its last dot, unless
// that dot starts the name).
std::string Numbered(const std::string& name, int n) {
  size_t dot = name.rfind('.');
  // A dot at position zero marks a hidden name, not an extension: Numbered("x.edi", 2) gives
  // "x_2.edi", Numbered(".hidden", 1) gives ".hidden_1".
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
}

const std::set<std::string>& TakenOf(const PublishRules& rules) {
  static const std::set<std::string> kNone;
  return rules.taken != nullptr ? *rules.taken : kNone;
}

errs::Error PublishComplete(fs::FileSystem* fs, const Output& out, const PublishRules& rules,
                            std::string* published) {
  const std::string tmp = out.TemporaryPath();
  Output target = out;
  errs::Error err;
  for (;;) {
    const std::string to = target.FinalPath();
    // The hook runs before every attempt, retries under a new name included; its error leaves the
    // temporary file to be removed below.
    if (rules.before_rename && (err = rules.before_rename(target.name))) break;
    err = rules.replace ? fs->Rename(tmp, to) : fs->RenameNoReplace(tmp, to);
    // Taken since it was chosen: the next free one.
    if (!err.Is(errs::Kind::kAlreadyExists) || rules.replace) break;
    // FreeName starts from the name just refused, skipping names in rules.taken and existing
    // entries: with x.edi raced and x_1.edi taken, it yields x_2.edi.
    target.name = FreeName(fs, out.dir, target.name, TakenOf(rules), true);
  }
  if (err) {
    fs->Remove(tmp);
    return err.ForPath(target.FinalPath());
  }
  if (published != nullptr) *published = target.name;
  // The rename is durable only once the folder is.
  if (rules.sync) return fs->SyncFolder(out.dir);
  return errs::Error();
}

errs::Error KeepFailed(fs::FileSystem* fs, const Output& out) {
  const std::string tmp = out.TemporaryPath();
  fs::FileInfo info;
  // A failed LinkStat means no temporary file exists, which is no error here.
  if (fs->LinkStat(tmp, &info)) return errs::Error();  // the translation failed before it wrote anything
  const std::string failed = paths::JoinPath(out.dir, FailedName(out.name));
  // Plain Rename, not the no-replace one, so an earlier .failed file of the same name is
  // overwritten.
  return fs->Rename(tmp, failed).ForPath(failed);
}

}  // namespace

errs::Error CheckOutputName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return errs::Errorf(errs::Kind::kInvalidArgument, "invalid output file name \"%.*s\"",
                        static_cast<int>(name.size()), name.data());
  }
  return errs::Error();
}

std::string TemporaryName(std::string_view name) {
  std::string out(".");
  out.append(name).append(kTemporarySuffix);
  return out;
}

std::string FailedName(std::string_view name) { return std::string(name) + std::string(kFailedSuffix); }

bool IsScratchName(std::string_view name) {
  return IsTemporaryName(name) || EndsWith(name, kFailedSuffix);
}

std::string FreeName(fs::FileSystem* fs, const std::string& dir, const std::string& name,
                     const std::set<std::string>& taken, bool avoid_existing) {
  std::string candidate = name;
  for (int n = 1;; n++) {
    // The loop ends only on a free candidate; each miss numbers the original name afresh, so x.edi
    // tries x_1.edi, x_2.edi, and so on.
    const bool used = taken.count(candidate) > 0 || (avoid_existing && Exists(fs, paths::JoinPath(dir, candidate)));
    if (!used) return candidate;
    candidate = Numbered(name, n);
  }
}

std::string Output::TemporaryPath() const { return paths::JoinPath(dir, TemporaryName(name)); }

std::string Output::FinalPath() const { return paths::JoinPath(dir, name); }

errs::Error Publish(fs::FileSystem* fs, const Output& out, Outcome outcome, const PublishRules& rules,
                    std::string* published) {
  switch (outcome) {
    case Outcome::kComplete:
      return PublishComplete(fs, out, rules, published);
    case Outcome::kFailed:
      return KeepFailed(fs, out);
    case Outcome::kDiscarded:
      return fs->Remove(out.TemporaryPath()).ForPath(out.FinalPath());
  }
  return errs::Error();
}

namespace {

// Copies the file at from to the new file at to, synced.
errs::Error CopyFile(fs::FileSystem* fs, const std::string& from, const std::string& to) {
  std::unique_ptr<fs::SequentialFile> in;
  if (errs::Error err = fs->NewSequentialFile(from, &in)) return err;
  OutFile out(fs);
  if (errs::Error err = out.Create(to)) return err;
  for (;;) {
    // Each chunk is read straight onto the end of the OutFile buffer, which is then trimmed to the
    // bytes actually read; Push writes only once the buffer reaches kBufferSize.
    const size_t at = out.buf().size();
    out.buf().resize(at + OutFile::kBufferSize);
    size_t got = 0;
    errs::Error err = in->Read(out.buf().data() + at, OutFile::kBufferSize, &got);
    out.buf().resize(at + got);
    if (err) return err.ForPath(from);
    if (got == 0) break;
    if ((err = out.Push())) return err;
  }
  return out.Close(true);
}

// Publishes out's complete temporary file under its name or the next free
// one, never replacing, and syncs its folder.
errs::Error PublishNew(fs::FileSystem* fs, const Output& out, std::string* taken) {
  PublishRules rules;
  rules.sync = true;
  std::string published;
  errs::Error err = PublishComplete(fs, out, rules, &published);
  if (!err && taken != nullptr) *taken = published;
  return err;
}

}  // namespace

errs::Error MoveIntoFolder(fs::FileSystem* fs, const std::string& from, const std::string& dir,
                           const std::string& name, std::string* moved) {
  std::string free = FreeName(fs, dir, name, {}, true);
  for (;;) {
    const std::string to = paths::JoinPath(dir, free);
    errs::Error err = fs->RenameNoReplace(from, to);
    if (err.Is(errs::Kind::kAlreadyExists)) {
      // Another entry took the chosen name between FreeName and the rename; a new free name is
      // sought starting from it.
      free = FreeName(fs, dir, free, {}, true);
      continue;
    }
    if (err.Is(errs::Kind::kUnsupported)) break;  // another file system: copy
    if (err) return err;
    if (moved != nullptr) *moved = free;
    return fs->SyncFolder(dir);
  }
  const Output out{dir, free};
  // The copy goes to the temporary name in dir and is removed if copying fails, so no partial file
  // appears under the final name.
  if (errs::Error err = CopyFile(fs, from, out.TemporaryPath())) {
    fs->Remove(out.TemporaryPath());
    return err;
  }
  if (errs::Error err = PublishNew(fs, out, moved)) return err;
  // The original is removed only after the copy is published and its folder synced.
  return fs->Remove(from);
}

errs::Error WriteNewFile(fs::FileSystem* fs, const std::string& dir, const std::string& name, std::string_view text,
                         std::string* written) {
  const Output out{dir, FreeName(fs, dir, name, {}, true)};
  OutFile file(fs);
  errs::Error err = file.Create(out.TemporaryPath(), out.FinalPath());
  if (!err) {
    file.buf().append(text);
    err = file.Close(true);
  }
  if (!err) return PublishNew(fs, out, written);
  fs->Remove(out.TemporaryPath());
  return err;
}

void RemoveDeadTemporaries(fs::FileSystem* fs, const std::string& dir, int64_t min_age_ns,
                           std::vector<std::string>* removed) {
  std::vector<std::string> names;
  if (fs->ListFolder(dir, &names)) return;
  const int64_t now = fs->Now();
  for (const std::string& name : names) {
    if (!IsTemporaryName(name)) continue;
    const std::string path = paths::JoinPath(dir, name);
    fs::FileInfo info;
    if (fs->LinkStat(path, &info) || info.type != fs::FileType::kRegular) continue;
    std::unique_ptr<fs::FileLock> lock;
    bool taken = false;
    // Skipped when the lock can not be opened or tried, or another holder keeps it: that marks a
    // live OutFile.
    if (fs->OpenFileLock(path, &lock) || lock->TryLock(&taken) || !taken) continue;
    // A writer that has created its file but not locked it yet still has it
    // open; where that can not be told, its age decides.
    bool open = false;
    errs::Error err = fs->IsOpenForWriting(path, &open);
    // When IsOpenForWriting answers, an open file is kept; when it fails, a file modified less
    // than min_age_ns ago is kept instead.
    if (!err ? open : now - info.modified_ns < min_age_ns) continue;
    if (!fs->Remove(path) && removed != nullptr) removed->push_back(name);
  }
}

}  // namespace translate
