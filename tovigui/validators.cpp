#include "tovigui/validators.h"

#include <sys/stat.h>

#include <cerrno>

#include <QFile>

namespace tovigui {

const errs::Error ErrMissingValue = errs::Error::New("Missing value in the field.");
const errs::Error ErrFolderMissing = errs::Error::New("Folder does not exist.");
const errs::Error ErrFolderAccess = errs::Error::New("Can not access folder.");

namespace {

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

class MandatoryValidator : public Validator {
 public:
  errs::Error Validate(const QVariant& value) const override {
    if (IsText(value) && value.toString().isEmpty()) return ErrMissingValue;
    return errs::Error();
  }
};

class MandatoryDirValidator : public Validator {
 public:
  errs::Error Validate(const QVariant& value) const override {
    if (!IsText(value)) return errs::Error();
    const QString path = value.toString();
    if (path.isEmpty()) return ErrMissingValue;
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) == 0) return errs::Error();
    // ENOTDIR: a file stands where a parent folder should be, so nothing
    // exists at the path either.
    return errno == ENOENT || errno == ENOTDIR ? ErrFolderMissing : ErrFolderAccess;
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

}  // namespace tovigui
