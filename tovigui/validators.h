// The shared validators of the dialogs' fields. A validator is stateless, so
// one instance of each serves every field that binds it.
#ifndef TOVI_TOVIGUI_VALIDATORS_H_
#define TOVI_TOVIGUI_VALIDATORS_H_

#include "tovigui/validator.h"

namespace tovigui {

// Their errors carry the texts tovimap shows for the same settings
// (usertexts).

// Fails an empty text (kInvalidArgument, "Missing value in the field.");
// text of blanks and values that are not text pass.
const Validator* Mandatory();
// Fails an empty text and a path at which nothing can be examined, with the
// kind of EngineAdapter::checkFolderExists; any existing path passes, a
// file's too. Values that are not text pass.
const Validator* MandatoryDir();
// Mandatory, and an output file name pattern: no slash in it.
const Validator* OutputFileName();

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_VALIDATORS_H_
