// A validator of whole numbers within a range.
#ifndef TOVI_TOVIGUI_RANGEVALIDATOR_H_
#define TOVI_TOVIGUI_RANGEVALIDATOR_H_

#include "common/errs.h"
#include "tovigui/validator.h"

namespace tovigui {

extern const errs::Error ErrOutOfRange;  // "The number is out of the allowed range."

// Accepts a whole number from min to max; anything else, a value that is not
// a number included, fails with ErrOutOfRange.
class RangeValidator : public Validator {
 public:
  RangeValidator(int min, int max) : min_(min), max_(max) {}
  errs::Error validate(const QVariant& value) const override;

 private:
  int min_;
  int max_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_RANGEVALIDATOR_H_
