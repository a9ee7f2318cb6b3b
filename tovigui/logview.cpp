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

  // Both ends of the user's selection, each as a cursor of its own: a
  // cursor moves with the text when old lines are dropped, and its position
  // (not its anchor) can be kept from moving along with text inserted there.
  const QTextCursor user = log->textCursor();
  QTextCursor anchor(log->document());
  anchor.setPosition(user.anchor());
  anchor.setKeepPositionOnInsert(true);
  QTextCursor caret(log->document());
  caret.setPosition(user.position());
  caret.setKeepPositionOnInsert(true);

  QTextCursor end(log->document());
  end.movePosition(QTextCursor::End);
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  end.insertText(lines);

  QTextCursor restored(log->document());
  restored.setPosition(anchor.position());
  restored.setPosition(caret.position(), QTextCursor::KeepAnchor);
  log->setTextCursor(restored);
  if (followEnd) {
    bar->setValue(bar->maximum());
  } else {
    // Dropped lines at the top shift what the user was reading upwards.
    const int dropped = linesBefore + static_cast<int>(lines.count('\n')) - log->document()->blockCount();
    bar->setValue(std::max(0, scrolled - dropped));
  }
}

}  // namespace tovigui
