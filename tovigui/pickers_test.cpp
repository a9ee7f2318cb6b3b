#include "tovigui/pickers.h"

#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/boxdriver_testutil.h"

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
    desktop::BoxDriver boxes;
    QStringList filters;
    boxes.OnSeen([&](const desktop::BoxDriver::Seen&) {
      auto* model = QApplication::activeModalWidget()->findChild<QFileSystemModel*>();
      filters = model->nameFilters();
    });
    boxes.PickFiles({readme});
    QCOMPARE(tovigui::PickFileToOpen(nullptr, "Select sample EDI file", readme), readme);
    QCOMPARE(filters, QStringList({"*"}));
    QCOMPARE(boxes.seen().at(0).nameFilters, QStringList({"All Files (*.*)"}));
    QCOMPARE(boxes.seen().at(0).fileMode, QFileDialog::ExistingFile);
  }

  // The save picker proposes its name and takes an existing file without
  // asking; a cancelled picker gives no path.
  void SavePicker() {
    const QString existing = File("old.csv");
    desktop::BoxDriver boxes;
    boxes.PickFiles({existing, ""});
    QCOMPARE(tovigui::PickFileToSave(nullptr, "Save sample CSV file", "example.csv"), existing);
    QCOMPARE(tovigui::PickFileToSave(nullptr, "Save sample CSV file", "example.csv"), QString());
    QCOMPARE(boxes.seen().size(), size_t{2});
    QCOMPARE(boxes.seen()[0].proposed, QString("example.csv"));
    QCOMPARE(boxes.seen()[0].nameFilters, QStringList({"All Files (*.*)"}));
  }

  void FolderPicker() {
    desktop::BoxDriver boxes;
    boxes.PickFiles({dir_.path()});
    QCOMPARE(tovigui::PickFolder(nullptr, "Select folder with input files", ""), dir_.path());
    QCOMPARE(boxes.seen().at(0).fileMode, QFileDialog::Directory);
  }
};

}  // namespace

QTEST_MAIN(PickersTest)
#include "pickers_test.moc"
