// The shared validators of the dialogs' fields. A validator is stateless, so
// one instance of each serves every field that binds it; the binding
// records below give it.
#ifndef TOVI_TOVIGUI_VALIDATORS_H_
#define TOVI_TOVIGUI_VALIDATORS_H_

#include "tovigui/validator.h"

namespace tovigui {

struct Mandatory {
  // Fails an empty text with ErrMissingValue; text of blanks and values
  // that are not text pass.
  const Validator* create() const;
};
struct MandatoryDir {
  // Fails an empty text and a path at which nothing can be examined; any
  // existing path passes, a file's too. Values that are not text pass.
  const Validator* create() const;
};
struct OutputFileName {
  // Mandatory, and an output file name pattern: no slash in it.
  const Validator* create() const;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_VALIDATORS_H_
