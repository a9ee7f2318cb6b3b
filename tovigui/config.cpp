#include "tovigui/config.h"

#include <string>

namespace tovigui {
namespace {

constexpr int32_t kDefaultInterval = 5;

}  // namespace

Config ConfigFrom(const settingsfile::SettingsFile& settings) {
  Config c;
  const bool repeated = settingsfile::GetInt(settingsfile::keyExecMode, settings) != 0;
  c.execMode = repeated ? ExecMode::kRepeated : ExecMode::kSingle;
  c.interval = settingsfile::GetInt(settingsfile::keyInterval, settings);
  if (c.interval == 0) c.interval = kDefaultInterval;
  return c;
}

void PutConfig(const Config& config, settingsfile::SettingsFile* settings) {
  // Decimal numbers under fixed keys are never refused.
  settings->Put(settingsfile::keyExecMode, std::to_string(static_cast<int32_t>(config.execMode)));
  settings->Put(settingsfile::keyInterval, std::to_string(config.interval));
}

}  // namespace tovigui
