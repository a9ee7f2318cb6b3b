// What the program's dialogs share: their results, their minimum size, the
// row of buttons under them, and which button Enter and Escape press.
#ifndef TOVI_TOVIGUI_PROGRAMDIALOG_H_
#define TOVI_TOVIGUI_PROGRAMDIALOG_H_

#include <initializer_list>
#include <utility>

#include <QDialog>

class QBoxLayout;
class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace tovigui {

// The result of a dialog.
enum DialogResult : int {
  kClosedByTitleBar = 0,  // the title bar's close
  kAccepted = 1,
  kCancelled = 2,  // its cancel button, or Escape
};

// A modal dialog of the program, titled, never smaller than its minimum
// size.
class ProgramDialog : public QDialog {
  Q_OBJECT

 public:
  // exec() shows it modally and returns its DialogResult.
  ProgramDialog(QWidget* owner, const QString& title, QSize minimum);

 protected:
  // A push button that Enter never presses merely because it has the focus.
  static QPushButton* newButton(const QString& text);

  // A group box named name holding radio buttons, in a column or a row,
  // added to group with the values 0, 1... in order. Each button is {text,
  // object name}.
  static QGroupBox* choiceBox(const QString& title, const char* name, Qt::Orientation orientation,
                              std::initializer_list<std::pair<const char*, const char*>> buttons,
                              QButtonGroup* group);

  // Adds the row of buttons under the form: a flexible space, the default
  // button that Enter presses (none for an empty default_text) and the
  // cancel button that, like Escape, closes the dialog with kCancelled. Each
  // is named after its words, capitalised and joined ("SaveToFile"). Returns
  // the default button.
  QPushButton* addButtonRow(QBoxLayout* layout, const QString& default_text, const QString& cancel_text);

  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPushButton* cancel_ = nullptr;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_PROGRAMDIALOG_H_
