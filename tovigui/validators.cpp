#include "tovigui/validators.h"

#include <QFile>

#include "translate/maps/map.h"
#include "usertexts/usertexts.h"

namespace tovigui {

const errs::Error ErrOutOfRange = errs::Error(errs::Kind::kInvalidArgument, "The number is out of the allowed range.");

namespace {

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

class MandatoryValidator : public Validator {
 public:
  errs::Error Validate(const QVariant& value) const override {
    if (IsText(value) && value.toString().isEmpty()) return errs::InvalidArgument(usertexts::kMissingValue);
    return errs::Error();
  }
};

class MandatoryDirValidator : public Validator {
 public:
  errs::Error Validate(const QVariant& value) const override {
    if (!IsText(value)) return errs::Error();
    const errs::Error err = translate::CheckFolderExists(QFile::encodeName(value.toString()).toStdString());
    return usertexts::WithText(err, usertexts::FolderCheckText(err));
  }
};

class OutputFileNameValidator : public Validator {
 public:
  errs::Error Validate(const QVariant& value) const override {
    if (errs::Error err = Mandatory().Create()->Validate(value)) return err;
    return usertexts::WithText(translate::CheckOutputFileName(value.toString().toStdString()),
                               usertexts::kOutputFileSlash);
  }
};

}  // namespace

const Validator* Mandatory::Create() const {
  static const MandatoryValidator shared;
  return &shared;
}

const Validator* MandatoryDir::Create() const {
  static const MandatoryDirValidator shared;
  return &shared;
}

const Validator* OutputFileName::Create() const {
  static const OutputFileNameValidator shared;
  return &shared;
}

errs::Error RangeValidator::Validate(const QVariant& value) const {
  bool ok = false;
  const int n = value.toInt(&ok);
  if (!ok || n < min_ || n > max_) return ErrOutOfRange;
  return errs::Error();
}

}  // namespace tovigui
