#include "tovigui/programdialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace tovigui {

ProgramDialog::ProgramDialog(QWidget* owner, const QString& title, QSize minimum) : QDialog(owner) {
  setWindowTitle(title);
  setMinimumSize(minimum);
}

QPushButton* ProgramDialog::newButton(const QString& text) {
  auto* b = new QPushButton(text);
  b->setAutoDefault(false);
  return b;
}

QGroupBox* ProgramDialog::choiceBox(const QString& title, const char* name, Qt::Orientation orientation,
                                    std::initializer_list<std::pair<const char*, const char*>> buttons,
                                    QButtonGroup* group) {
  auto* box = new QGroupBox(title);
  box->setObjectName(name);
  auto* layout = new QBoxLayout(orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, box);
  int value = 0;
  for (auto [text, object] : buttons) {
    auto* b = new QRadioButton(text);
    b->setObjectName(object);
    group->addButton(b, value++);
    layout->addWidget(b);
  }
  return box;
}

QPushButton* ProgramDialog::addButtonRow(QBoxLayout* layout, const QString& default_text,
                                         const QString& cancel_text) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto add = [row](const QString& text) {
    QPushButton* b = newButton(text);
    QString name;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) name += word.left(1).toUpper() + word.mid(1);
    b->setObjectName(name);
    row->addWidget(b);
    return b;
  };
  QPushButton* preset = nullptr;
  if (!default_text.isEmpty()) {
    preset = add(default_text);
    preset->setDefault(true);
  }
  cancel_ = add(cancel_text);
  connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancelled); });
  layout->addLayout(row);
  return preset;
}

void ProgramDialog::keyPressEvent(QKeyEvent* event) {
  // The toolkit's Escape rejects, which the title bar's close does too.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && cancel_ != nullptr) {
    cancel_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tovigui
