#include "translate/io/publish.h"

#include "common/path.h"
#include "translate/fsshim/fsshim.h"

namespace translate {

const errs::Error ErrNameTaken = errs::Error(errs::Kind::kAlreadyExists, "output name already taken");

namespace {

constexpr std::string_view kTemporarySuffix = ".tovi-tmp";
constexpr std::string_view kFailedSuffix = ".failed";

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool Exists(const std::string& path) {
  fs::FileInfo info;
  return !CurrentFileSystem()->LinkStat(path, &info);
}

// name with "_n" before its extension (the part from its last dot, unless
// that dot starts the name).
std::string Numbered(const std::string& name, int n) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "_" + std::to_string(n) + name.substr(dot);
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

std::string FreeName(const std::string& dir, const std::string& name, const std::set<std::string>& taken,
                     bool avoid_existing) {
  std::string candidate = name;
  for (int n = 1;; n++) {
    const bool used = taken.count(candidate) > 0 || (avoid_existing && Exists(paths::JoinPath(dir, candidate)));
    if (!used) return candidate;
    candidate = Numbered(name, n);
  }
}

errs::Error RenameOutput(const std::string& from, const std::string& to, bool replace) {
  fs::FileSystem* fs = CurrentFileSystem();
  if (replace) return fs->Rename(from, to);
  errs::Error err = fs->RenameNoReplace(from, to);
  return err.Is(errs::Kind::kAlreadyExists) ? ErrNameTaken : err;
}

errs::Error SyncFolder(const std::string& dir) { return CurrentFileSystem()->SyncFolder(dir); }

}  // namespace translate
