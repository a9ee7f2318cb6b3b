// A small world for the translation targets: a folder with a standards
// dictionary of a few purchase-order segments, empty input and output
// folders, and one run of the engine over one stored map.
#ifndef TOVI_FUZZ_TRANSLATE_UTIL_H_
#define TOVI_FUZZ_TRANSLATE_UTIL_H_

#include <string>

#include "common/errs.h"
#include "translate/maps/map.h"

namespace fuzz {

class TranslateWorld {
 public:
  // Everything lives under <ScratchDir>/<name>; the dictionary is written once.
  explicit TranslateWorld(const std::string& name);

  // Empties the input and output folders and the map database.
  void Reset();
  std::string App() const { return root_ + "/app"; }
  std::string In() const { return root_ + "/in"; }
  std::string Out() const { return root_ + "/out"; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // Points the map at the folders, stores it, runs the engine once over the
  // map database and checks that no input was lost: an input that is gone
  // left its output behind, unless nothing_to_lose (an input without data
  // publishes nothing), and then it left none. *output gets the output
  // path, or is empty when there is none.
  errs::Error Run(translate::Map* m, const std::string& input_name, std::string* output,
                  bool nothing_to_lose = false);

 private:
  std::string root_;
};

}  // namespace fuzz

#endif  // TOVI_FUZZ_TRANSLATE_UTIL_H_
