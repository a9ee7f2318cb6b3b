#include "tovigui/config.h"

#include <string>
#include <string_view>

namespace tovigui {
namespace {

constexpr int32_t kDefaultInterval = 5;

void PutUnlessDefault(std::string_view key, int32_t value, int32_t default_value,
                      settingsfile::SettingsFile* settings) {
  if (value != default_value || settings->Find(key) != nullptr) settings->Put(key, std::to_string(value));
}

}  // namespace

errs::Error ConfigFrom(const settingsfile::SettingsFile& settings, Config* config) {
  settingsfile::RunSettings run;
  if (errs::Error err = settingsfile::ReadRunSettings(settings, &run)) return err;
  config->execMode = run.exec_mode != 0 ? ExecMode::kRepeated : ExecMode::kSingle;
  config->interval = run.interval != 0 ? run.interval : kDefaultInterval;
  config->journalDays = run.journal_days;
  config->minAgeSeconds = run.min_age_seconds;
  return errs::Error();
}

void PutConfig(const Config& config, settingsfile::SettingsFile* settings) {
  // Decimal numbers under fixed keys are never refused.
  settings->Put(settingsfile::keyExecMode, std::to_string(static_cast<int32_t>(config.execMode)));
  settings->Put(settingsfile::keyInterval, std::to_string(config.interval));
  const settingsfile::RunSettings defaults;
  PutUnlessDefault(settingsfile::keyJournalDays, config.journalDays, defaults.journal_days, settings);
  PutUnlessDefault(settingsfile::keyMinimumAge, config.minAgeSeconds, defaults.min_age_seconds, settings);
}

}  // namespace tovigui
