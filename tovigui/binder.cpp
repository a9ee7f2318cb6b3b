/*
 * Keeps one Binding per bound widget, in the order bound, each holding a closure that reads the
 * widget's current value. Every bind call first puts the record's value into the widget, then add
 * stores the binding and validates it at once. Text and number bindings also connect the widget's
 * change signals to validate their own index. validate stores the error, repaints the widget from
 * its saved palette and lets showErrors rewrite the error line from the first binding in error.
 * submit validates every binding again and writes the values into the record only when none fails.
 */
#include "tovigui/binder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace tovigui {

const QColor Binder::kErrorColor(255, 215, 215);

QString ErrorLineText(const QString& caption, const QString& message) {
  // For example "Interval" gives "Interval: <message>", while "Title :" gives "Title : <message>".
  return caption + (caption.endsWith(':') ? " " : ": ") + message;
}

Binder::Binder(Record* record, QLabel* error_line, QObject* parent)
    : QObject(parent), record_(record), errorLine_(error_line) {}

void Binder::bindText(std::string_view field, QLineEdit* edit, const QLabel* caption, const Validator* validator) {
  edit->setText(record_->get(field).toString());
  // The slot captures the index rather than a reference to the Binding, because push_back may move
  // the stored Bindings; indices stay valid since bindings_ only grows.
  const size_t i = add(field, edit, [edit] { return QVariant(edit->text()); }, caption, validator);
  connect(edit, &QLineEdit::textChanged, this, [this, i] { validate(i); });
}

void Binder::bindNumber(std::string_view field, QSpinBox* box, const QLabel* caption, const Validator* validator) {
  box->setValue(record_->get(field).toInt());
  // An invalid QVariant stands for "no number", for example an empty or half-typed text, so the
  // validator sees no value instead of the box's last accepted number.
  auto value = [box] { return box->hasAcceptableInput() ? QVariant(box->value()) : QVariant(); };
  const size_t i = add(field, box, value, caption, validator);
  // The box tells a new number; its editor, what is typed that is no number
  // (yet): an empty or half-typed text.
  connect(box, &QSpinBox::textChanged, this, [this, i] { validate(i); });
  // The spin box's own editor is found as its first QLineEdit child; its textChanged also fires
  // for texts that change no number.
  connect(box->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, [this, i] { validate(i); });
}

void Binder::bindChoice(std::string_view field, QButtonGroup* buttons) {
  // button() gives null for an id that has no button, and then nothing gets checked; checkedId()
  // then returns -1.
  if (QAbstractButton* b = buttons->button(record_->get(field).toInt())) b->setChecked(true);
  // With no widget and no validator, a choice is never in error or highlighted, so it needs no
  // change signal.
  add(field, nullptr, [buttons] { return QVariant(buttons->checkedId()); }, nullptr, nullptr);
}

void Binder::bindCombo(std::string_view field, QComboBox* box) {
  // findData gives -1 when no item holds the record's value, which leaves no item chosen, and
  // currentData() then returns an invalid QVariant.
  box->setCurrentIndex(box->findData(record_->get(field)));
  add(field, nullptr, [box] { return box->currentData(); }, nullptr, nullptr);
}

size_t Binder::add(std::string_view field, QWidget* widget, std::function<QVariant()> value, const QLabel* caption,
                   const Validator* validator) {
  Binding b;
  b.field = field;
  b.widget = widget;
  b.value = std::move(value);
  b.caption = caption;
  b.validator = validator;
  // The palette is saved before the first validate, so a later valid state can go back to it.
  if (widget != nullptr) b.normal = widget->palette();
  bindings_.push_back(std::move(b));
  // Validating here makes the error line and the highlight match the initial values before the
  // user changes anything.
  validate(bindings_.size() - 1);
  return bindings_.size() - 1;
}

void Binder::validate(size_t i) {
  Binding& b = bindings_[i];
  // Without a validator the error is the empty Error, which counts as valid.
  b.error = b.validator != nullptr ? b.validator->validate(b.value()) : errs::Error();
  if (b.widget != nullptr) {
    // Every run starts from the saved palette, so clearing an error also removes the error colour.
    QPalette p = b.normal;
    if (b.error) p.setColor(QPalette::Base, kErrorColor);  // every colour group: disabled fields too
    b.widget->setPalette(p);
  }
  showErrors();
}

void Binder::showErrors() {
  // The first binding in error wins by order of binding, not by which widget changed last.
  for (const Binding& b : bindings_) {
    if (!b.error) continue;
    // Without a caption label the field name itself names the field.
    const QString caption = b.caption != nullptr ? b.caption->text() : QString::fromStdString(b.field);
    errorLine_->setText(ErrorLineText(caption, QString::fromStdString(b.error.Message())));
    return;
  }
  errorLine_->clear();
}

bool Binder::submit() {
  bool valid = true;
  // No early exit here: every binding is validated, so every widget's highlight is updated even
  // after the first error.
  for (size_t i = 0; i < bindings_.size(); ++i) {
    validate(i);
    if (bindings_[i].error) valid = false;
  }
  if (!valid) return false;
  // Each value() reads its widget again at this moment.
  for (const Binding& b : bindings_) record_->set(b.field, b.value());
  return true;
}

bool Binder::inError(const QWidget* widget) const {
  for (const Binding& b : bindings_) {
    // The first binding of the widget answers; an unbound widget is never in error.
    if (b.widget == widget) return static_cast<bool>(b.error);
  }
  return false;
}

}  // namespace tovigui
