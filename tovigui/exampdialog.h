// The example CSV dialog: the CSV layout a CSV to EDI run of a translation
// expects, which it saves to a file.
#ifndef TOVI_TOVIGUI_EXAMPDIALOG_H_
#define TOVI_TOVIGUI_EXAMPDIALOG_H_

#include <string>

#include "common/errs.h"
#include "tovigui/programdialog.h"

namespace tovigui {

class ExampDialog : public ProgramDialog {
  Q_OBJECT

 public:
  // Shows csv, a map's ExampleCSV, in an editable text box; what the user
  // types there is never saved.
  ExampDialog(QWidget* owner, std::string csv);

 private slots:
  // Save to File: asks for a file and writes the given text into it; accepts
  // once written. A cancelled picker or a failed write (shown in a box owned
  // by the dialog's owner) leaves the dialog open.
  void saveToFile();

 private:
  const std::string csv_;
};

// Writes text to path byte for byte, creating the file (read and write for
// its owner, read for others) or replacing its content.
errs::Error WriteTextFile(const std::string& path, const std::string& text);

// Shows the dialog modally; 1 after a save, 2 after Close or Escape, 0 after
// the title bar's close.
int RunExampDialog(QWidget* owner, const std::string& csv);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_EXAMPDIALOG_H_
