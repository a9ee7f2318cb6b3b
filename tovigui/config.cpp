#include "tovigui/config.h"

#include <string>

namespace tovigui {
namespace {

constexpr int32_t kDefaultInterval = 5;

}  // namespace

errs::Error ConfigFrom(const settingsfile::SettingsFile& settings, Config* config) {
  settingsfile::RunSettings run;
  if (errs::Error err = settingsfile::ReadRunSettings(settings, &run)) return err;
  config->execMode = run.exec_mode != 0 ? ExecMode::kRepeated : ExecMode::kSingle;
  config->interval = run.interval != 0 ? run.interval : kDefaultInterval;
  return errs::Error();
}

void PutConfig(const Config& config, settingsfile::SettingsFile* settings) {
  // Decimal numbers under fixed keys are never refused.
  settings->Put(settingsfile::keyExecMode, std::to_string(static_cast<int32_t>(config.execMode)));
  settings->Put(settingsfile::keyInterval, std::to_string(config.interval));
}

}  // namespace tovigui
