/*
 * Extends a stored map from a sample through the engine's prepared update, then returns a summary
 * of what was added and what was left out.
 */
#include "tovigui/mapextender.h"

#include "translate/builder/build.h"
#include "usertexts/usertexts.h"

namespace tovigui {

errs::Error MapExtender::extend(const std::string& map_id, const std::string& sample, std::string* summary) const {
  translate::Extension ext;
  Map saved;
  errs::Error err = engine_.updateMapPrepared(
      map_id,
      [&](Map* m) {
        // Reset on each call, so ext describes only the last call if the callback runs more than
        // once.
        ext = translate::Extension();
        return engine_.extendMapFromSample(sample, m, &ext);
      },
      &saved);
  if (err) return err;
  std::string text = ext.Changed() ? translate::ExtensionText(saved, ext)
                                   : "Nothing to add: the translation holds every group and position of " + sample +
                                         ".\n";
  if (!ext.leftOut.empty()) text += usertexts::LeftOutText(ext.leftOut) + "\n";
  *summary = std::move(text);
  return errs::Error();
}

}  // namespace tovigui
