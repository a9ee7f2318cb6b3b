// tovicmd: the unattended runner. Reads the execution mode and interval
// from settings.ini in the data folder and runs every stored map once, or
// again and again with that many minutes between passes. The log goes to
// standard error. It takes no arguments but --help, --version and
// --repeated. SIGTERM and SIGINT stop it cleanly.
//
// Its exit status tells cron and service managers what happened: 0 all
// went well, 3 some file or map failed (the log says which), 1 the run
// could not start, 2 misuse. A repeated run ends only when stopped, which
// is its normal end: 0, so the service is not marked failed.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "common/path.h"
#include "common/version.h"
#include "settingsfile/appdata.h"
#include "settingsfile/settingsfile.h"
#include "tovicmd/signalstop.h"
#include "translate/engine/engine.h"
#include "translate/maps/mapstore.h"
#include "usertexts/usertexts.h"

namespace {

constexpr char kUsage[] =
    "usage: tovicmd [--help | --version | --repeated]\n"
    "Runs every stored translation once, or repeatedly as settings.ini says,\n"
    "over the data folder ($XDG_DATA_HOME or ~/.local/share, then brenmor/tovi).\n"
    "--repeated runs repeatedly whatever settings.ini says (its interval still counts).\n"
    "The log goes to standard error. SIGTERM or SIGINT stops the run at its next\n"
    "check point, keeping every input whose output is not complete.\n"
    "Exit status: 0 every file translated (or none to do), 3 some file or map failed,\n"
    "1 the run could not start, 2 wrong arguments; 0 when a repeated run is stopped.\n";

// --help and --version answer and end the program (0); any other argument
// is misuse (2) and runs nothing, since a run may delete inputs. -1: run,
// repeatedly when *repeated is set.
int HandleArguments(int argc, char** argv, bool* repeated) {
  if (argc <= 1) return -1;
  const std::string arg = argv[1];
  if (argc == 2 && arg == "--repeated") {
    *repeated = true;
    return -1;
  }
  if (argc == 2 && arg == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && arg == "--version") {
    std::printf("%s\n", tovi::kVersionText);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace settingsfile;
  bool repeated = false;
  if (int status = HandleArguments(argc, argv, &repeated); status >= 0) return status;
  tovicmd::BlockStopSignals();  // from here on a stop waits for the run to take it
  std::printf("%s\n\n", tovi::kVersionText);
  std::fflush(stdout);

  fs::FileSystem* const fs = fs::PosixFileSystem();
  std::string app_dir;
  if (errs::Error err = appDataDir(fs, orgName, productName, &app_dir)) {
    translate::WriteLogEntry(usertexts::DataFolderFailed(app_dir, err));
    return 1;
  }
  const std::string map_path = paths::JoinPath(app_dir, "maps.kv");

  // Read only: this program never writes the settings back.
  SettingsFile settings(fs, orgName, productName, "settings.ini");
  if (errs::Error err = settings.Load()) {
    translate::WriteLogEntry(err.Message());
    return 1;
  }
  RunSettings run;
  if (errs::Error err = ReadRunSettings(settings, &run)) {
    translate::WriteLogEntry(err.Message());
    return 1;
  }
  const translate::RunMode mode = repeated ? translate::RunMode::kRepeated : translate::RunModeOf(run.exec_mode);
  const int32_t interval = run.interval;

  std::unique_ptr<translate::Engine> engine = translate::NewEngine(fs, app_dir, mode, interval);
  engine->SetMinimumAge(std::chrono::seconds(run.min_age_seconds));
  engine->SetJournalDays(run.journal_days);
  translate::ConsoleListener log;
  errs::Error err;
  {
    tovicmd::StopOnSignal listener(engine.get(), &log);
    engine->SetListener(&listener);
    engine->LogInfo(engine->DictionaryLine());
    // Failures are already in the log.
    err = engine->RunMaps(translate::MapStore(fs, map_path), "");
    engine->SetListener(&log);
  }
  engine->Close();
  if (err && !errs::IsStopped(err)) return 1;
  if (mode == translate::RunMode::kRepeated) return 0;
  return engine->summary().AnyFailure() ? 3 : 0;
}
