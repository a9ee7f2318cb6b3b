// The check of one dialog field's value, which the binder runs on every
// change and before it submits.
#ifndef TOVI_TOVIGUI_VALIDATOR_H_
#define TOVI_TOVIGUI_VALIDATOR_H_

#include <QVariant>

#include "common/errs.h"

namespace tovigui {

class Validator {
 public:
  virtual ~Validator() = default;
  // No error when the value of the bound field is acceptable; else the
  // error whose text the dialog's error line shows.
  virtual errs::Error validate(const QVariant& value) const = 0;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_VALIDATOR_H_
