// The run configuration of the desktop program, read from settings.ini at
// start and written back at a normal exit.
#ifndef TOVI_TOVIGUI_CONFIG_H_
#define TOVI_TOVIGUI_CONFIG_H_

#include <cstdint>

#include "common/errs.h"
#include "settingsfile/settingsfile.h"

namespace tovigui {

// How a run goes: one pass over the translations, or passes repeated until
// it is stopped. Stored as "execmode" 0 and 1; any other number repeats.
enum class ExecMode : int32_t { kSingle = 0, kRepeated = 1 };

struct Config {
  ExecMode execMode = ExecMode::kSingle;
  int32_t interval = 5;  // minutes between passes
  // How long the journal keeps the record of an input that is gone, and how
  // long a file must be left unchanged before a run takes it where it can not
  // tell whether someone still writes it ("journaldays", "minage").
  int32_t journalDays = settingsfile::RunSettings().journal_days;
  int32_t minAgeSeconds = settingsfile::RunSettings().min_age_seconds;
};

// "execmode", "interval", "journaldays" and "minage" into *config; an
// interval of 0 (or none) becomes 5. A value outside its range fails, naming
// the file and the line (settingsfile::ReadRunSettings), and leaves *config
// alone.
errs::Error ConfigFrom(const settingsfile::SettingsFile& settings, Config* config);
// Writes "journaldays" and "minage" only when they are not the defaults or
// the file had them, so that a file without them stays as it was.
void PutConfig(const Config& config, settingsfile::SettingsFile* settings);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_CONFIG_H_
