// The validators of the dialogs' fields. A validator is stateless, so one
// shared instance of each serves every field that binds it.
#ifndef TOVI_TOVIGUI_VALIDATORS_H_
#define TOVI_TOVIGUI_VALIDATORS_H_

#include <QVariant>

#include "common/errs.h"

namespace tovigui {

// A validator's error is the text the dialog shows in its error line; the
// texts of a map's settings are those tovimap shows (usertexts).
extern const errs::Error ErrOutOfRange;  // "The number is out of the allowed range."

class Validator {
 public:
  virtual ~Validator() = default;
  // No error when the value of the bound field is acceptable.
  virtual errs::Error Validate(const QVariant& value) const = 0;
};

// Binding records of a dialog field: Create gives the shared validator.
struct Mandatory {
  // Fails an empty text (kInvalidArgument, "Missing value in the field.");
  // text of blanks and values that are not text pass.
  const Validator* Create() const;
};
struct MandatoryDir {
  // Fails an empty text and a path at which nothing can be examined, with the
  // kind of translate::CheckFolderExists; any existing path passes, a file's
  // too. Values that are not text pass.
  const Validator* Create() const;
};
struct OutputFileName {
  // Mandatory, and an output file name pattern: no slash in it.
  const Validator* Create() const;
};

// Accepts a whole number from min to max; anything else, a value that is not
// a number included, fails with ErrOutOfRange.
class RangeValidator : public Validator {
 public:
  RangeValidator(int min, int max) : min_(min), max_(max) {}
  errs::Error Validate(const QVariant& value) const override;

 private:
  int min_;
  int max_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_VALIDATORS_H_
