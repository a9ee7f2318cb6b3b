// What the run saw of an input file, shared by the run loop's sources.
#ifndef TOVI_TRANSLATE_ENGINE_FILESTATE_H_
#define TOVI_TRANSLATE_ENGINE_FILESTATE_H_

#include <string>

#include "common/fs/fs.h"

namespace translate {

// Whether a file is there, which file it is, its size and the time of its
// last change, to tell whether it changed while it was translated and
// whether two paths are one file.
struct FileState {
  bool exists = false;
  fs::FileInfo info;
  bool operator==(const FileState& o) const {
    return exists == o.exists && info.id == o.info.id && info.size == o.info.size &&
           info.modified_ns == o.info.modified_ns;
  }
};

inline FileState StateOf(fs::FileSystem* fs, const std::string& path) {
  FileState f;
  f.exists = !fs->Stat(path, &f.info);
  return f;
}

}  // namespace translate

#endif  // TOVI_TRANSLATE_ENGINE_FILESTATE_H_
