#include "tovigui/greetdialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

class GreetDialogTest : public QObject {
  Q_OBJECT

 private:
  QWidget main_;

 private slots:
  // The introduction: read-only text of five points, Close and Escape close
  // it, Enter does not.
  void Introduction() {
    const QString text = tovigui::GreetText();
    QVERIFY(text.endsWith("\r\n"));
    QVERIFY(!text.contains(QRegularExpression("[^\r]\n")));
    QStringList points;
    for (const QString& p : text.split("\r\n\r\n")) points << p.left(3);
    QCOMPARE(points, QStringList({"1. ", "2. ", "3. ", "4. ", "5. "}));

    tovigui::GreetDialog d(&main_);
    d.show();
    QCOMPARE(d.windowTitle(), QString("Help"));
    QCOMPARE(d.minimumSize(), QSize(950, 560));
    QStringList labels;
    for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, QStringList({"Important Points"}));
    auto* help = d.findChild<QPlainTextEdit*>("HelpText");
    QVERIFY(help->isReadOnly());
    QCOMPARE(help->toPlainText(), QString(text).replace("\r\n", "\n"));
    QVERIFY(!d.findChild<QPushButton*>("Close")->isDefault());
    QTest::keyClick(&d, Qt::Key_Return);
    QVERIFY(d.isVisible());
    QTest::keyClick(&d, Qt::Key_Escape);
    QCOMPARE(d.result(), int(tovigui::kCancelled));
  }
};

}  // namespace

QTEST_MAIN(GreetDialogTest)
#include "greetdialog_test.moc"
