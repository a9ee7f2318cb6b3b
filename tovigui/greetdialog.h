// The introduction: the main points of working with the program, shown by
// "Help" and on the first run.
#ifndef TOVI_TOVIGUI_GREETDIALOG_H_
#define TOVI_TOVIGUI_GREETDIALOG_H_

#include <QString>

#include "tovigui/programdialog.h"

namespace tovigui {

// The help text: five paragraphs, lines ending in CR LF, an empty line
// between paragraphs.
QString GreetText();

// The help text, read-only, and "Close"; Enter presses no button.
class GreetDialog : public ProgramDialog {
  Q_OBJECT

 public:
  explicit GreetDialog(QWidget* owner);
};

// Shows the introduction owned by owner until it is closed; 2 after Close or
// Escape, 0 after the title bar's close.
int RunGreetDialog(QWidget* owner);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_GREETDIALOG_H_
