// TEMPORARY, until the file system is handed in to each part that uses it:
// the one file system of the map database, the output files, publication
// and the run loop, which tests that inject faults replace. Nothing new may
// come to depend on it.
#ifndef TOVI_TRANSLATE_FSSHIM_FSSHIM_H_
#define TOVI_TRANSLATE_FSSHIM_FSSHIM_H_

#include "common/fs/fs.h"

namespace translate {

// The file system installed for tests, else the POSIX one.
fs::FileSystem* CurrentFileSystem();
// Installs fs (nullptr restores the POSIX one); the caller keeps ownership.
void SetFileSystemForTesting(fs::FileSystem* fs);

}  // namespace translate

#endif  // TOVI_TRANSLATE_FSSHIM_FSSHIM_H_
