// The shared validators of the dialogs' fields. A validator is stateless, so
// one instance of each serves every field that binds it.
#ifndef TOVI_TOVIGUI_VALIDATORS_H_
#define TOVI_TOVIGUI_VALIDATORS_H_

#include "tovigui/validator.h"

namespace tovigui {

// Fails an empty text with ErrMissingValue; text of blanks and values that
// are not text pass.
const Validator* Mandatory();
// Fails an empty text and a path at which nothing can be examined; any
// existing path passes, a file's too. Values that are not text pass.
const Validator* MandatoryDir();
// Mandatory, and an output file name pattern: no slash in it.
const Validator* OutputFileName();

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_VALIDATORS_H_
