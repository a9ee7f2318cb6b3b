/*
 * Each slot installs a testgui::BoxDriver, which records every box that is opened (title, text,
 * icon and buttons) and answers it, so the modal calls return without a user. The tests then
 * compare those records with what each wrapper should have built. FatalLine is checked on its own
 * with a fixed time, because ShowFatal exits.
 */
#include "desktop/boxes.h"

#include <QTest>

#include "testing/boxdriver.h"

namespace {

class BoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowErrorHasTitleIconAndOkOnly() {
    testgui::BoxDriver boxes;
    desktop::ShowError(nullptr, "can not open database file");
    QCOMPARE(boxes.seen().size(), size_t{1});
    const auto& s = boxes.seen()[0];
    QCOMPARE(s.title, QString("Error"));
    QCOMPARE(s.text, QString("can not open database file"));
    QCOMPARE(s.icon, QMessageBox::Critical);
    QCOMPARE(s.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void ConfirmReportsTheChoice() {
    // The answers are used in order: Cancel makes the first Confirm return false and Ok makes the
    // second return true.
    testgui::BoxDriver boxes({QMessageBox::Cancel, QMessageBox::Ok});
    QVERIFY(!desktop::Confirm(nullptr, "Confirm", "Sure?"));
    QVERIFY(desktop::Confirm(nullptr, "Confirm", "Sure?"));
    QCOMPARE(boxes.seen().size(), size_t{2});
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Question);
    QCOMPARE(boxes.seen()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
  }

  void WarningAndInfoIcons() {
    testgui::BoxDriver boxes;
    desktop::ShowWarning(nullptr, "Warning", "w");
    desktop::ShowInfo(nullptr, "Note", "i");
    desktop::ShowError(nullptr, "Failed to save", "e");
    QCOMPARE(boxes.summary(), QStringList({"Warning|w", "Note|i", "Failed to save|e"}));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.seen()[1].icon, QMessageBox::Information);
    QCOMPARE(boxes.seen()[2].icon, QMessageBox::Critical);
  }

  void FatalLineHasLocalDateAndTime() {
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and is printed as "03".
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    QCOMPARE(QString::fromStdString(desktop::FatalLine("Can not find app.ico", t)),
             QString("2024/03/05 14:07:09 Can not find app.ico\n"));
  }
};

}  // namespace

QTEST_MAIN(BoxesTest)
#include "boxes_test.moc"
