// The example CSV dialog.
#include "tovigui/exampdialog.h"

#include <sys/stat.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "testing/boxdriver.h"

namespace {

using tovigui::ExampDialog;

const char kCsv[] = "\"BEG_PO\",\"N1_Name\"\n\"PO-1\",\"Acme\"";

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList Labels(QWidget* d) {
  QStringList out;
  for (QLabel* l : d->findChildren<QLabel*>()) out << l->text();
  return out;
}

class ExampDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QWidget main_;

 private slots:
  void Layout() {
    ExampDialog d(&main_, kCsv);
    QCOMPARE(d.windowTitle(), QString("Example CSV for translation to EDI"));
    QCOMPARE(d.minimumSize(), QSize(950, 550));
    QCOMPARE(Labels(&d), QStringList({"Example CSV :", "Sample CSV file is for producing CSV to EDI translations.",
                                      "It shows what fields you need in CSV file to create EDI output."}));
    auto* text = d.findChild<QPlainTextEdit*>("ExampleCSV");
    QCOMPARE(text->toPlainText(), QString(kCsv));
    QVERIFY(!text->isReadOnly());
    QVERIFY(d.findChild<QPushButton*>("SaveToFile")->isDefault());
    QVERIFY(!d.findChild<QPushButton*>("Close")->isDefault());
  }

  // Saving replaces an existing file with exactly the example given, not
  // what was typed into the box; the file is readable by others.
  void SaveWritesTheGivenTextOverAnExistingFile() {
    const QString path = dir_.filePath("example.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer content\nof three\nlines\n");
    old.close();
    ExampDialog d(&main_, kCsv);
    d.show();
    d.findChild<QPlainTextEdit*>("ExampleCSV")->appendPlainText("\"PO-2\",\"typed\"");
    testgui::BoxDriver boxes;
    boxes.pickFiles({"", path});
    d.findChild<QPushButton*>("SaveToFile")->click();  // cancelled: the dialog stays
    QVERIFY(d.isVisible());
    QCOMPARE(Read(path), QByteArray("an older and much longer content\nof three\nlines\n"));
    d.findChild<QPushButton*>("SaveToFile")->click();
    QCOMPARE(d.result(), int(tovigui::kAccepted));
    QCOMPARE(Read(path), QByteArray(kCsv));
    QCOMPARE(boxes.seen().size(), size_t{2});
    QCOMPARE(boxes.seen()[0].title, QString("Save sample CSV file"));
    QCOMPARE(boxes.seen()[0].proposed, QString("example.csv"));

    const QString fresh = dir_.filePath("fresh.csv");
    const mode_t mask = umask(022);
    QVERIFY(!tovigui::WriteTextFile(fresh.toStdString(), kCsv));
    umask(mask);
    struct stat st;
    QCOMPARE(stat(fresh.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t{0644});
  }

  // A map that keeps its sample's order gives rows ended by CR LF: the box
  // shows one line per row, and a save writes the rows as given.
  void RowsOfAnOrderShowAsLinesAndSaveAsGiven() {
    const char rows[] = "\"BEG_PO\",\"PO1_Qty\"\r\n\"PO-1\",\"12\"\r\n\"\",\"6\"\r\n";
    ExampDialog d(&main_, rows);
    d.show();
    QCOMPARE(d.findChild<QPlainTextEdit*>("ExampleCSV")->toPlainText(),
             QString("\"BEG_PO\",\"PO1_Qty\"\n\"PO-1\",\"12\"\n\"\",\"6\"\n"));
    const QString path = dir_.filePath("rows.csv");
    testgui::BoxDriver boxes;
    boxes.pickFiles({path});
    d.findChild<QPushButton*>("SaveToFile")->click();
    QCOMPARE(d.result(), int(tovigui::kAccepted));
    QCOMPARE(Read(path), QByteArray(rows));
  }

  void FailedSaveKeepsTheDialogOpen() {
    ExampDialog d(&main_, kCsv);
    d.show();
    testgui::BoxDriver boxes;
    boxes.pickFiles({dir_.filePath("no/such/folder/example.csv")});
    d.findChild<QPushButton*>("SaveToFile")->click();
    QCOMPARE(boxes.summary().mid(1), QStringList({"Failed to save|Unable to save CSV data into the file."}));
    QCOMPARE(boxes.seen()[1].icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen()[1].owner, &main_);
    QVERIFY(d.isVisible());
  }

  void CloseAndEscape() {
    for (bool escape : {false, true}) {
      ExampDialog d(&main_, kCsv);
      d.show();
      if (escape) {
        QTest::keyClick(&d, Qt::Key_Escape);
      } else {
        d.findChild<QPushButton*>("Close")->click();
      }
      QVERIFY(!d.isVisible());
      QCOMPARE(d.result(), int(tovigui::kCancelled));
    }
  }
};

}  // namespace

QTEST_MAIN(ExampDialogTest)
#include "exampdialog_test.moc"
