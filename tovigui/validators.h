// The validators of the dialogs' fields. A validator is stateless, so one
// instance of each serves every field that binds it; the folder validator
// looks through the engine adapter it is given.
#ifndef TOVI_TOVIGUI_VALIDATORS_H_
#define TOVI_TOVIGUI_VALIDATORS_H_

#include "tovigui/engineadapter.h"
#include "tovigui/validator.h"

namespace tovigui {

// Their errors carry the texts tovimap shows for the same settings
// (usertexts).

// Fails an empty text (kInvalidArgument, "Missing value in the field.");
// text of blanks and values that are not text pass.
const Validator* Mandatory();
// Mandatory, and an output file name pattern that translate::CheckOutputFileName
// accepts (no slash, no "$" that starts no macro), with its text.
const Validator* OutputFileName();

// Fails an empty text and a path at which nothing can be examined, with the
// kind of EngineAdapter::checkFolderExists; any existing path passes, a
// file's too. Values that are not text pass. An optional folder passes empty
// text too: the field then stands for a default.
class FolderValidator : public Validator {
 public:
  enum Presence { kMandatory, kOptional };
  explicit FolderValidator(const EngineAdapter* engine, Presence presence = kMandatory)
      : engine_(engine), presence_(presence) {}
  errs::Error validate(const QVariant& value) const override;

 private:
  const EngineAdapter* engine_;
  const Presence presence_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_VALIDATORS_H_
