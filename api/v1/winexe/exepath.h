// The path and folder of the running executable.
#ifndef TOVI_WINEXE_EXEPATH_H_
#define TOVI_WINEXE_EXEPATH_H_

#include <string>
#include <string_view>

#include "common/errs.h"

namespace winexe {

// The full path of the running executable: the target of /proc/self/exe,
// read at its full length, without the " (deleted)" that the system appends
// once the file has been removed or replaced. On failure *path is empty.
errs::Error ExePath(std::string* path);

// The folder of the running executable; when that cannot be had, the
// working folder, or an empty text when that cannot be had either.
std::string ExeDir();

// The folder part of a path: everything before its last "/", except that
// the root keeps its separator ("/opt/tovi/tovigui" gives "/opt/tovi",
// "/tovigui" gives "/"). A path without "/" has no folder part: "".
std::string FolderOf(std::string_view path);

// The target of a /proc/<pid>/exe link as read, without the " (deleted)"
// suffix the system appends to a removed file.
std::string WithoutDeletedSuffix(std::string target);

}  // namespace winexe

#endif  // TOVI_WINEXE_EXEPATH_H_
