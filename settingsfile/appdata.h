// The per-user data folder, in which both programs keep the map database,
// the standards dictionary and settings.ini.
#ifndef TOVI_SETTINGSFILE_APPDATA_H_
#define TOVI_SETTINGSFILE_APPDATA_H_

#include <string>
#include <string_view>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace settingsfile {

// Folder levels of the data folder under the per-user application-data
// folder, and the settings keys both programs read.
inline constexpr char orgName[] = "brenmor";
inline constexpr char productName[] = "tovi";
inline constexpr char keyExecMode[] = "execmode";
inline constexpr char keyInterval[] = "interval";
inline constexpr char keyJournalDays[] = "journaldays";
inline constexpr char keyMinimumAge[] = "minage";

// The per-user application-data folder: $XDG_DATA_HOME, or
// $HOME/.local/share when that is unset or empty. Fails when neither
// variable gives a folder.
errs::Error userDataHome(std::string* path);

// Sets *path to the application-data folder joined with org and product, and
// creates that folder through fs with its missing parents, each of which
// only the user may enter (fs::FileSystem::CreatePrivateFolders). An
// existing folder is no failure; an existing non-folder is. *path is set
// even when the creation fails; it is left empty when the application-data
// folder cannot be had.
errs::Error appDataDir(fs::FileSystem* fs, std::string_view org, std::string_view product, std::string* path);

}  // namespace settingsfile

#endif  // TOVI_SETTINGSFILE_APPDATA_H_
