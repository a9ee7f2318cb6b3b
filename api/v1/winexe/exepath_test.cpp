#include "api/v1/winexe/exepath.h"

#include <unistd.h>

#include <filesystem>

#include <QTest>

namespace {

class ExePathTest : public QObject {
  Q_OBJECT

 private slots:
  void FolderOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nested") << "/opt/tovi/bin/tovigui" << "/opt/tovi/bin";
    QTest::newRow("root keeps its separator") << "/tovigui" << "/";
    QTest::newRow("blank in a name") << "/home/a b/tovigui" << "/home/a b";
    QTest::newRow("no separator") << "tovigui" << "";
  }
  void FolderOf() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(QString::fromStdString(winexe::FolderOf(path.toStdString())), folder);
  }

  void WithoutDeletedSuffix_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/opt/tovi/tovigui" << "/opt/tovi/tovigui";
    QTest::newRow("deleted") << "/opt/tovi/tovigui (deleted)" << "/opt/tovi/tovigui";
    QTest::newRow("suffix only once") << "/x (deleted) (deleted)" << "/x (deleted)";
    QTest::newRow("suffix alone is a name") << " (deleted)" << " (deleted)";
  }
  void WithoutDeletedSuffix() {
    QFETCH(QString, target);
    QFETCH(QString, path);
    QCOMPARE(QString::fromStdString(winexe::WithoutDeletedSuffix(target.toStdString())), path);
  }

  // The test binary's own path, whatever the working folder.
  void ExePathIsThisProgram() {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    fs::current_path("/");
    std::string path;
    QVERIFY(!winexe::ExePath(&path));
    QVERIFY(fs::path(path).is_absolute());
    QVERIFY(fs::equivalent(path, "/proc/self/exe"));
    QCOMPARE(winexe::ExeDir(), fs::path(path).parent_path().string());
    fs::current_path(before);
  }
};

}  // namespace

QTEST_GUILESS_MAIN(ExePathTest)
#include "exepath_test.moc"
