// Extending a stored translation with what another EDI file holds: the
// setup dialog's "Extend from sample..." without its picker and boxes.
#ifndef TOVI_TOVIGUI_MAPEXTENDER_H_
#define TOVI_TOVIGUI_MAPEXTENDER_H_

#include <string>

#include "common/errs.h"
#include "tovigui/engineadapter.h"

namespace tovigui {

class MapExtender {
 public:
  explicit MapExtender(const EngineAdapter& engine) : engine_(engine) {}

  // Adds to the stored map map_id the groups and positions the file at
  // sample holds and it lacks (every other field keeps its settings, and a
  // change made elsewhere meanwhile stays: EngineAdapter::updateMapPrepared),
  // and saves it when that changed anything. *summary tells the user what changed, one
  // line each, or that there was nothing to add; the segments the
  // dictionary lacks are named after it. Nothing is saved on an error.
  errs::Error extend(const std::string& map_id, const std::string& sample, std::string* summary) const;

 private:
  const EngineAdapter& engine_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_MAPEXTENDER_H_
