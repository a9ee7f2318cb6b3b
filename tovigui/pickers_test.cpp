#include "tovigui/pickers.h"

#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

#include "testing/boxdriver.h"

namespace {

class PickersTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString File(const QString& name) {
    QFile f(dir_.filePath(name));
    f.open(QIODevice::WriteOnly);
    return f.fileName();
  }

 private slots:
  // "All Files (*.*)" shows every file, names without a dot too.
  void FilePickersListAllFiles() {
    const QString readme = File("README");
    testgui::BoxDriver boxes;
    QStringList filters;
    boxes.onSeen([&](const testgui::BoxDriver::Seen&) {
      auto* model = QApplication::activeModalWidget()->findChild<QFileSystemModel*>();
      filters = model->nameFilters();
    });
    boxes.pickFiles({readme});
    QCOMPARE(tovigui::PickFileToOpen(nullptr, "Select sample EDI file", readme), readme);
    QCOMPARE(filters, QStringList({"*"}));
    QCOMPARE(boxes.seen().at(0).nameFilters, QStringList({"All Files (*.*)"}));
    QCOMPARE(boxes.seen().at(0).fileMode, QFileDialog::ExistingFile);
  }

  // The save picker proposes its name and takes an existing file without
  // asking; a cancelled picker gives no path.
  void SavePicker() {
    const QString existing = File("old.csv");
    testgui::BoxDriver boxes;
    boxes.pickFiles({existing, ""});
    QCOMPARE(tovigui::PickFileToSave(nullptr, "Save sample CSV file", "example.csv"), existing);
    QCOMPARE(tovigui::PickFileToSave(nullptr, "Save sample CSV file", "example.csv"), QString());
    QCOMPARE(boxes.seen().size(), size_t{2});
    QCOMPARE(boxes.seen()[0].proposed, QString("example.csv"));
    QCOMPARE(boxes.seen()[0].nameFilters, QStringList({"All Files (*.*)"}));
  }

  void FolderPicker() {
    testgui::BoxDriver boxes;
    boxes.pickFiles({dir_.path()});
    QCOMPARE(tovigui::PickFolder(nullptr, "Select folder with input files", ""), dir_.path());
    QCOMPARE(boxes.seen().at(0).fileMode, QFileDialog::Directory);
  }
};

}  // namespace

QTEST_MAIN(PickersTest)
#include "pickers_test.moc"
