// Binds the input widgets of a dialog to the fields of its record by name.
// Every change of a widget runs its field's validator; the error line shows
// the first field in error (in the order bound) as its caption, ":" unless
// the caption ends in one, a blank and the message, and that widget is
// highlighted. The record receives the values only when submit finds no
// field in error.
//
//   RecordOf<Values> fields(&values, {{"ExecMode", &Values::execMode},
//                                     {"Interval", &Values::interval}});
//   Binder binder(&fields, errorLine, this);
//   binder.bindChoice("ExecMode", modeButtons);
//   binder.bindNumber("Interval", intervalBox, intervalCaption, &range);
//   ...
//   if (!binder.submit()) return;  // the error line says why
#ifndef TOVI_TOVIGUI_BINDER_H_
#define TOVI_TOVIGUI_BINDER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPalette>
#include <QVariant>

#include "common/errs.h"
#include "tovigui/record.h"
#include "tovigui/validator.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace tovigui {

// "<caption> <message>", with ":" after the caption unless it ends in one.
QString ErrorLineText(const QString& caption, const QString& message);

class Binder : public QObject {
  Q_OBJECT

 public:
  // error_line shows the first error; both must outlive the binder.
  Binder(Record* record, QLabel* error_line, QObject* parent = nullptr);

  // Each binding shows the record's value in the widget and validates it at
  // once. caption is the label whose text names the field in the error line;
  // validator may be null.
  void bindText(std::string_view field, QLineEdit* edit, const QLabel* caption, const Validator* validator);
  // A number field: its value while its text is a number, else no value.
  void bindNumber(std::string_view field, QSpinBox* box, const QLabel* caption, const Validator* validator);
  // Buttons whose ids are the field's values: the checked one's id.
  void bindChoice(std::string_view field, QButtonGroup* buttons);
  // A combo box whose items' data are the field's values: the current one's.
  void bindCombo(std::string_view field, QComboBox* box);

  // Runs every validator again; when none fails copies every value into the
  // record and returns true. Otherwise the record is left as it was.
  bool submit();

  // The widget's validator failed when it last ran.
  bool inError(const QWidget* widget) const;

  // The background of a field in error.
  static const QColor kErrorColor;

 private:
  struct Binding {
    std::string field;
    QWidget* widget = nullptr;  // null for a choice of buttons
    std::function<QVariant()> value;
    const QLabel* caption = nullptr;
    const Validator* validator = nullptr;
    QPalette normal;  // the palette to go back to once valid
    errs::Error error;
  };

  // Adds a binding and validates it; returns its index.
  size_t add(std::string_view field, QWidget* widget, std::function<QVariant()> value, const QLabel* caption,
             const Validator* validator);
  void validate(size_t i);
  void showErrors();

  Record* record_;
  QLabel* errorLine_;
  std::vector<Binding> bindings_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_BINDER_H_
