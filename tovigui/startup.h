// What the desktop program does from its start until the main window takes
// over, and after the window has closed: the resource and data folders, the
// settings, the images, and writing the settings back.
#ifndef TOVI_TOVIGUI_STARTUP_H_
#define TOVI_TOVIGUI_STARTUP_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <QIcon>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "settingsfile/settingsfile.h"

namespace tovigui {

// The run configuration, read from settings.ini at start and written back
// at a normal exit.
struct Config {
  int32_t ExecMode = 0;  // 0 one pass; else repeated passes until stopped
  int32_t Interval = 5;  // minutes between passes
};

// "execmode" and "interval"; an interval of 0 (or none) becomes 5.
Config ConfigFrom(const settingsfile::SettingsFile& settings);
void PutConfig(const Config& config, settingsfile::SettingsFile* settings);

// The program's icon and the images of its commands.
class Images {
 public:
  // Loads "app.ico" and then the command images from dir, in order. The
  // error names the first file that cannot be loaded: "Can not find
  // new16.png"; the files after it are not tried.
  errs::Error Load(const std::string& dir);

  const QIcon& App() const { return app_; }
  // The image of a file name; a null icon for a name not loaded.
  QIcon Command(std::string_view file) const;

 private:
  QIcon app_;
  std::map<std::string, QIcon, std::less<>> byFile_;
};

// The folder that holds the images: the executable's folder, or
// <that folder>/../share/tovi when only an installed copy has them there.
std::string ResourceDir(const std::string& exe_dir);

// Program-wide values, set during start-up.
struct Program {
  explicit Program(fs::FileSystem* file_system) : fs(file_system) {}

  fs::FileSystem* fs;       // every file the program reads or writes
  std::string resourceDir;  // the images
  std::string appDir;       // the data folder
  std::string mPath;        // the map database in it
  Config config;
  Images images;
};

// Sets appDir and mPath. Ends the program when the data folder cannot be
// had or made; warns, and goes on, when neither the data folder nor the
// installation holds the standards dictionary.
void InitAppDir(Program* p);

// The whole program: start-up, the main window until it closes, the exit
// sequence. Returns the exit status; a fatal error ends the process before.
// A QApplication must exist.
int RunProgram();

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_STARTUP_H_
