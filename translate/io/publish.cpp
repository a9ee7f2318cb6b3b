#include "translate/io/publish.h"

#include "common/path.h"

namespace translate {

namespace {

constexpr std::string_view kTemporarySuffix = ".tovi-tmp";
constexpr std::string_view kFailedSuffix = ".failed";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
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
    err = rules.replace ? fs->Rename(tmp, to) : fs->RenameNoReplace(tmp, to);
    // Taken since it was chosen: the next free one.
    if (!err.Is(errs::Kind::kAlreadyExists) || rules.replace) break;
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
  if (fs->LinkStat(tmp, &info)) return errs::Error();  // the translation failed before it wrote anything
  const std::string failed = paths::JoinPath(out.dir, FailedName(out.name));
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
  return (!name.empty() && name[0] == '.' && EndsWith(name, kTemporarySuffix)) || EndsWith(name, kFailedSuffix);
}

std::string FreeName(fs::FileSystem* fs, const std::string& dir, const std::string& name,
                     const std::set<std::string>& taken, bool avoid_existing) {
  std::string candidate = name;
  for (int n = 1;; n++) {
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

}  // namespace translate
