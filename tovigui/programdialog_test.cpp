#include "tovigui/programdialog.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A dialog with the row of buttons given; pressing the default one accepts.
class Form : public tovigui::ProgramDialog {
 public:
  Form(const QString& preset, const QString& cancel) : ProgramDialog(nullptr, "Form", QSize(300, 200)) {
    auto* layout = new QVBoxLayout(this);
    if (QPushButton* b = addButtonRow(layout, preset, cancel)) connect(b, &QPushButton::clicked, this, &QDialog::accept);
  }
};

class ProgramDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void Results_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("cancel button") << "Cancel" << int(tovigui::kCancelled);
    QTest::newRow("Escape") << "Escape" << int(tovigui::kCancelled);
    QTest::newRow("title bar") << "close" << int(tovigui::kClosedByTitleBar);
    QTest::newRow("Enter presses the default") << "Enter" << int(tovigui::kAccepted);
  }
  void Results() {
    QFETCH(QString, how);
    QFETCH(int, result);
    Form d("Save to File", "Cancel");
    d.show();
    QCOMPARE(d.windowTitle(), QString("Form"));
    QCOMPARE(d.minimumSize(), QSize(300, 200));
    QVERIFY(d.findChild<QPushButton*>("SaveToFile")->isDefault());
    if (how == "Cancel") d.findChild<QPushButton*>("Cancel")->click();
    if (how == "Escape") QTest::keyClick(&d, Qt::Key_Escape);
    if (how == "close") d.close();
    if (how == "Enter") QTest::keyClick(&d, Qt::Key_Return);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), result);
  }

  void WithoutDefaultEnterPressesNothing() {
    Form d("", "Close");
    d.show();
    QPushButton* close = d.findChild<QPushButton*>("Close");
    QVERIFY(!close->isDefault() && !close->autoDefault());
    close->setFocus();
    QTest::keyClick(&d, Qt::Key_Return);
    QVERIFY(d.isVisible());
  }
};

}  // namespace

QTEST_MAIN(ProgramDialogTest)
#include "programdialog_test.moc"
