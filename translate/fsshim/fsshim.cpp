/*
 * A process-wide file system pointer that tests install and callers read; when none is installed,
 * reads fall back to POSIX.
 */
#include "translate/fsshim/fsshim.h"

#include <atomic>

namespace translate {

namespace {
std::atomic<fs::FileSystem*> g_fs{nullptr};
}  // namespace

fs::FileSystem* CurrentFileSystem() {
  fs::FileSystem* f = g_fs.load(std::memory_order_acquire);
  return f != nullptr ? f : fs::PosixFileSystem();
}

void SetFileSystemForTesting(fs::FileSystem* fs) { g_fs.store(fs, std::memory_order_release); }

}  // namespace translate
