#include "tovigui/logview.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace tovigui {

void SetUpLog(QPlainTextEdit* log) {
  // Every record ends in a line break, which leaves an empty last block.
  log->setMaximumBlockCount(kMaxLogLines + 1);
}

void AppendToLog(QPlainTextEdit* log, const QString& text) {
  QScrollBar* bar = log->verticalScrollBar();
  const bool followEnd = bar->value() == bar->maximum();
  const int scrolled = bar->value();
  const int linesBefore = log->document()->blockCount();

  // A copy of the user's cursor moves with the text when old lines are
  // dropped, but must not move along with text inserted at its position.
  QTextCursor user = log->textCursor();
  user.setKeepPositionOnInsert(true);

  QTextCursor end(log->document());
  end.movePosition(QTextCursor::End);
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  end.insertText(lines);

  user.setKeepPositionOnInsert(false);
  log->setTextCursor(user);
  if (followEnd) {
    bar->setValue(bar->maximum());
  } else {
    // Dropped lines at the top shift what the user was reading upwards.
    const int dropped = linesBefore + static_cast<int>(lines.count('\n')) - log->document()->blockCount();
    bar->setValue(std::max(0, scrolled - dropped));
  }
}

}  // namespace tovigui
