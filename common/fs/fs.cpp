/*
 * Turns a FileType into words for messages and, before anything opens a path, checks through Stat
 * that the path names a regular file. Stat follows links, so a link that leads to a file passes
 * the check.
 */
#include "common/fs/fs.h"

namespace fs {

const char* FileTypeName(FileType type) {
  switch (type) {
    case FileType::kRegular: return "a file";
    case FileType::kFolder: return "a folder";
    case FileType::kSymlink: return "a symbolic link";
    case FileType::kPipe: return "a named pipe (FIFO)";
    case FileType::kDevice: return "a device";
    case FileType::kSocket: return "a socket";
    // kOther falls out of the switch to the generic wording, and so would any value outside the
    // listed ones.
    case FileType::kOther: break;
  }
  return "not a regular file";
}

errs::Error CheckRegularFile(FileSystem* fs, const std::string& path) {
  FileInfo info;
  if (errs::Error err = fs->Stat(path, &info)) return err;
  if (info.type == FileType::kRegular) return errs::Error();
  // Without this line kOther would read "<path> is not a regular file, not a file", because
  // FileTypeName's text for it already says what the path is not.
  if (info.type == FileType::kOther) return errs::InvalidArgument(path + " is not a regular file");
  return errs::InvalidArgument(path + " is " + FileTypeName(info.type) + ", not a file");
}

}  // namespace fs
