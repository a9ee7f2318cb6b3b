#include "tovigui/validators.h"

#include <QFile>

#include "tovigui/engineadapter.h"

namespace tovigui {
namespace {

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

class MandatoryValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    if (IsText(value) && value.toString().isEmpty()) return ErrMissingValue;
    return errs::Error();
  }
};

class MandatoryDirValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    if (!IsText(value)) return errs::Error();
    return EngineAdapter::checkFolderExists(QFile::encodeName(value.toString()).toStdString());
  }
};

class OutputFileNameValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    if (errs::Error err = Mandatory()->validate(value)) return err;
    return EngineAdapter::checkOutputFileName(value.toString().toStdString());
  }
};

}  // namespace

const Validator* Mandatory() {
  static const MandatoryValidator shared;
  return &shared;
}

const Validator* MandatoryDir() {
  static const MandatoryDirValidator shared;
  return &shared;
}

const Validator* OutputFileName() {
  static const OutputFileNameValidator shared;
  return &shared;
}

}  // namespace tovigui
