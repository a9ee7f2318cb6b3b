#include "tovigui/validators.h"

#include <QFile>

#include "tovigui/engineadapter.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

class MandatoryValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    if (IsText(value) && value.toString().isEmpty()) return errs::InvalidArgument(usertexts::kMissingValue);
    return errs::Error();
  }
};

class MandatoryDirValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    if (!IsText(value)) return errs::Error();
    const errs::Error err = EngineAdapter::checkFolderExists(QFile::encodeName(value.toString()).toStdString());
    return usertexts::WithText(err, usertexts::FolderCheckText(err));
  }
};

class OutputFileNameValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    if (errs::Error err = Mandatory()->validate(value)) return err;
    return usertexts::WithText(EngineAdapter::checkOutputFileName(value.toString().toStdString()),
                               usertexts::kOutputFileSlash);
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
