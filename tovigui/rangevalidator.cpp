#include "tovigui/rangevalidator.h"

namespace tovigui {

const errs::Error ErrOutOfRange = errs::Error(errs::Kind::kInvalidArgument, "The number is out of the allowed range.");

errs::Error RangeValidator::validate(const QVariant& value) const {
  bool ok = false;
  const int n = value.toInt(&ok);
  if (!ok || n < min_ || n > max_) return ErrOutOfRange;
  return errs::Error();
}

}  // namespace tovigui
