/*
 * Shared, stateless validators for dialog fields. Mandatory and OutputFileName are function-local
 * singletons. FolderValidator asks its engine adapter about the path and rewords any error with
 * the folder-check texts.
 */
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
    // Only empty text fails; values that are not text pass.
    if (IsText(value) && value.toString().isEmpty()) return errs::InvalidArgument(usertexts::kMissingValue);
    return errs::Error();
  }
};

class OutputFileNameValidator : public Validator {
 public:
  errs::Error validate(const QVariant& value) const override {
    // Mandatory runs first, so empty text gets the missing-value error rather than the engine's.
    if (errs::Error err = Mandatory()->validate(value)) return err;
    return EngineAdapter::checkOutputFileName(value.toString().toStdString());
  }
};

}  // namespace

const Validator* Mandatory() {
  static const MandatoryValidator shared;
  return &shared;
}

errs::Error FolderValidator::validate(const QVariant& value) const {
  // Values that are not text, and empty text on an optional folder, pass unchecked.
  if (!IsText(value) || (presence_ == kOptional && value.toString().isEmpty())) return errs::Error();
  const errs::Error err = engine_->checkFolderExists(QFile::encodeName(value.toString()).toStdString());
  return usertexts::WithText(err, usertexts::FolderCheckText(err));
}

const Validator* OutputFileName() {
  static const OutputFileNameValidator shared;
  return &shared;
}

}  // namespace tovigui
