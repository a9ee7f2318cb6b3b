// tovicmd: the unattended runner. Reads the execution mode and interval
// from settings.ini in the data folder and runs every stored map once, or
// again and again with that many minutes between passes. The log goes to
// standard error; the program takes no arguments.
#include <cstdio>
#include <memory>
#include <string>

#include "common/errs.h"
#include "common/path.h"
#include "settingsfile/appdata.h"
#include "settingsfile/settingsfile.h"
#include "transp/engine/engine.h"
#include "transp/maps/mapstore.h"

namespace {

constexpr char kBanner[] = "Tovi Translator version 4.0.11\n\n";

}  // namespace

int main() {
  using namespace settingsfile;
  std::fputs(kBanner, stdout);
  std::fflush(stdout);

  std::string app_dir;
  if (appDataDir(orgName, productName, &app_dir)) {
    transp::WriteLogEntry("Unable to access APPDATA folder. Contact support");
    return 1;
  }
  const std::string map_path = paths::JoinPath(app_dir, "maps.kv");

  // Read only: this program never writes the settings back.
  SettingsFile settings(orgName, productName, "settings.ini");
  if (errs::Error err = settings.Load()) {
    transp::WriteLogEntry(err.Message());
    return 1;
  }
  const int32_t exec_mode = GetInt(keyExecMode, settings);
  const int32_t interval = GetInt(keyInterval, settings);

  std::unique_ptr<transp::Engine> engine = transp::NewEngine(app_dir, exec_mode, interval);
  transp::ConsoleListener log;
  engine->Listener = &log;
  // Failures are already in the log; the run's outcome does not change the
  // exit status.
  engine->RunMaps(transp::MapStore(map_path), "");
  engine->Close();
  return 0;
}
