/*
 * Tests the log helpers on real QPlainTextEdit widgets: the line limit and the removal of CR, the
 * user's selection and caret across appends, a selection whose text moves up when old lines are
 * dropped, and a scroll position that follows the end only when it was there.
 */
#include "tovigui/logview.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

QString Lines(int from, int to) {
  QString text;
  for (int i = from; i <= to; ++i) text += QString("line %1\r\n").arg(i);
  return text;
}

class LogViewTest : public QObject {
  Q_OBJECT

 private slots:
  void KeepsTheMostRecentLines() {
    QPlainTextEdit log;
    tovigui::SetUpLog(&log);
    for (int i = 1; i <= 10050; i += 50) tovigui::AppendToLog(&log, Lines(i, i + 49));
    QCOMPARE(log.document()->blockCount(), tovigui::kMaxLogLines + 1);  // and the empty one after the last break
    QCOMPARE(log.document()->firstBlock().text(), QString("line 51"));
    QCOMPARE(log.document()->lastBlock().previous().text(), QString("line 10050"));
    QVERIFY(!log.toPlainText().contains('\r'));
  }

  void SelectionAndCaretStayWhereTheUserPutThem() {
    QPlainTextEdit log;
    log.resize(300, 100);
    log.show();
    tovigui::SetUpLog(&log);
    tovigui::AppendToLog(&log, Lines(1, 3));
    QTextCursor c = log.textCursor();
    c.setPosition(log.toPlainText().indexOf("line 2"));
    c.setPosition(c.position() + 6, QTextCursor::KeepAnchor);
    log.setTextCursor(c);
    tovigui::AppendToLog(&log, Lines(4, 5));
    QCOMPARE(log.textCursor().selectedText(), QString("line 2"));

    // A caret at the end stays before the new records.
    c.movePosition(QTextCursor::End);
    log.setTextCursor(c);
    const int end = c.position();
    tovigui::AppendToLog(&log, Lines(6, 6));
    QCOMPARE(log.textCursor().position(), end);
    QVERIFY(!log.textCursor().hasSelection());
  }

  void SelectionFollowsItsTextWhenOldLinesAreDropped() {
    QPlainTextEdit log;
    tovigui::SetUpLog(&log);
    tovigui::AppendToLog(&log, Lines(1, tovigui::kMaxLogLines));
    QTextCursor c = log.textCursor();
    c.setPosition(log.toPlainText().indexOf("line 500\n"));
    c.setPosition(c.position() + 8, QTextCursor::KeepAnchor);
    log.setTextCursor(c);
    tovigui::AppendToLog(&log, Lines(tovigui::kMaxLogLines + 1, tovigui::kMaxLogLines + 100));
    QCOMPARE(log.textCursor().selectedText(), QString("line 500"));
  }

  void ViewFollowsTheEndOnlyWhenItShowedIt() {
    QPlainTextEdit log;
    log.resize(300, 100);
    log.show();
    tovigui::SetUpLog(&log);
    QScrollBar* bar = log.verticalScrollBar();
    tovigui::AppendToLog(&log, Lines(1, 100));
    bar->setValue(bar->maximum());
    tovigui::AppendToLog(&log, Lines(101, 200));
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(10);
    tovigui::AppendToLog(&log, Lines(201, 300));
    QCOMPARE(bar->value(), 10);
  }
};

}  // namespace

QTEST_MAIN(LogViewTest)
#include "logview_test.moc"
