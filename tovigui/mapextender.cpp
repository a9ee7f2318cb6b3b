#include "tovigui/mapextender.h"

#include "translate/builder/build.h"
#include "usertexts/usertexts.h"

namespace tovigui {

errs::Error MapExtender::extend(const std::string& map_id, const std::string& sample, std::string* summary) const {
  Map m;
  if (errs::Error err = engine_.loadMap(map_id, &m)) return err;
  translate::Extension ext;
  if (errs::Error err = engine_.extendMapFromSample(sample, &m, &ext)) return err;
  std::string text = ext.Changed() ? translate::ExtensionText(m, ext)
                                   : "Nothing to add: the translation holds every group and position of " + sample +
                                         ".\n";
  if (!ext.leftOut.empty()) text += usertexts::LeftOutText(ext.leftOut) + "\n";
  if (ext.Changed()) {
    if (errs::Error err = engine_.saveMap(&m)) return err;
  }
  *summary = std::move(text);
  return errs::Error();
}

}  // namespace tovigui
