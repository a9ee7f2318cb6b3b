// Runs the program (with its boxes answered, see startup_probe.cpp) in a
// temporary home, as a user would start it.
#include "tovigui/startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "tovigui/icons/names.h"
#include "tovigui/images.h"

namespace {

struct Outcome {
  int status = -1;
  QStringList boxes;  // "title|text" of every box and dialog, in order
  QString err;
};

const char kDictionaryWarning[] =
    "Warning|Can not find EDI Standards Database. Software is not installed correctly. Contact support";
const char kIntroduction[] = "Help|";

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

class StartupTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;
  QString data() const { return home_.path() + "/brenmor/tovi"; }
  QString settings() const { return data() + "/settings.ini"; }

  Outcome Run(const QString& program = TOVIGUI_PROBE, const QString& workdir = "/") {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home_.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workdir);
    p.start(program, {});
    Outcome o;
    if (!p.waitForFinished(60000)) {  // a watchdog: a box nobody answered
      p.kill();
      p.waitForFinished();
      return o;
    }
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.boxes = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
  }

  // The probe copied into <home>/<folder>/bin, with the images in images_dir
  // (relative to that bin folder) except the one named.
  QString CopyProbe(const QString& images_dir, const QString& leave_out = "") {
    const QString bin = home_.path() + "/inst/bin";
    QDir().mkpath(bin);
    const QString copy = bin + "/tovigui";
    QFile::remove(copy);
    if (!QFile::copy(TOVIGUI_PROBE, copy)) return "";
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QString from = QFileInfo(TOVIGUI_PROBE).path();
    const QString to = QDir::cleanPath(bin + "/" + images_dir);
    QDir().mkpath(to);
    QStringList images{icons::kAppIcon};
    for (const char* f : icons::kCommandImages) images << f;
    for (const QString& f : images) {
      if (f != leave_out) QFile::copy(from + "/" + f, to + "/" + f);
    }
    return copy;
  }

  // True when err holds the line ShowFatal writes for text.
  static bool HasFatalLine(const QString& err, const QString& text) {
    const QRegularExpression line("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} " + QRegularExpression::escape(text) + "$",
                                  QRegularExpression::MultilineOption);
    return line.match(err).hasMatch();
  }

 private slots:
  void init() { QVERIFY(home_.isValid()); QDir(home_.path()).removeRecursively(); QDir().mkpath(home_.path()); }

  void FirstRunShowsIntroductionAndWritesDefaults() {
    const Outcome o = Run();
    QCOMPARE(o.status, 0);
    QCOMPARE(o.boxes, QStringList({kDictionaryWarning, kIntroduction}));
    QCOMPARE(ReadFile(settings()), QByteArray("execmode=0\r\ninterval=5\r\n"));
    // The next start is no first run; with the dictionary there, no box.
    WriteFile(data() + "/edix125.kv", "");
    const Outcome again = Run();
    QCOMPARE(again.status, 0);
    QCOMPARE(again.boxes, QStringList());
  }

  void SettingsAreReadAndWrittenBack_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("interval 0") << QByteArray("interval=0\n") << QByteArray("execmode=0\r\ninterval=5\r\n");
    QTest::newRow("interval empty") << QByteArray("interval=\n") << QByteArray("execmode=0\r\ninterval=5\r\n");
    QTest::newRow("longest interval kept") << QByteArray("interval=525600\r\nexecmode=1\r\n")
                                           << QByteArray("execmode=1\r\ninterval=525600\r\n");
    QTest::newRow("other keys kept") << QByteArray("zeta=1\r\nnote|2015-01-31=x\r\nexecmode = 1\n")
                                     << QByteArray("execmode=1\r\ninterval=5\r\nnote|2015-01-31=x\r\nzeta=1\r\n");
    // The journal's keeping time and the minimum age are written only once
    // set, and kept once there, the defaults too.
    QTest::newRow("journal and age kept") << QByteArray("minage=0\r\njournaldays=3650\r\n")
                                          << QByteArray("execmode=0\r\ninterval=5\r\njournaldays=3650\r\nminage=0\r\n");
    QTest::newRow("defaults kept") << QByteArray("journaldays=30\r\nminage=5\r\n")
                                   << QByteArray("execmode=0\r\ninterval=5\r\njournaldays=30\r\nminage=5\r\n");
  }
  void SettingsAreReadAndWrittenBack() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    WriteFile(settings(), before);
    const Outcome o = Run();
    QCOMPARE(o.status, 0);
    QVERIFY(!o.boxes.contains(kIntroduction));
    QCOMPARE(ReadFile(settings()), after);
  }

  void BlankLineInSettingsEndsTheStart() {
    const QByteArray bad = "execmode=0\r\n\r\ninterval=5\r\n";
    WriteFile(settings(), bad);
    const Outcome o = Run();
    QCOMPARE(o.status, 1);
    const QString why = settings() + ": line 2: bad line format: missing '='";
    QCOMPARE(o.boxes, QStringList({"Error|" + why}));  // before any window
    QVERIFY2(HasFatalLine(o.err, why), qPrintable(o.err));
    QCOMPARE(ReadFile(settings()), bad);
  }

  // A value out of its range ends the start like a malformed line, naming
  // where it is, and the file stays as it was for its owner to mend.
  void SettingsOutOfRangeEndTheStart_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("why");
    QTest::newRow("interval not a number") << QByteArray("interval=abc\r\n")
                                           << ": line 1: interval=abc: not a whole number from 0 to 525600";
    QTest::newRow("negative interval") << QByteArray("execmode=1\r\ninterval=-3\r\n")
                                       << ": line 2: interval=-3: not a whole number from 0 to 525600";
    QTest::newRow("interval beyond 32 bits") << QByteArray("interval=99999999999\n")
                                             << ": line 1: interval=99999999999: not a whole number from 0 to 525600";
    QTest::newRow("journal kept no day") << QByteArray("journaldays=0\r\n")
                                         << ": line 1: journaldays=0: not a whole number from 1 to 3650";
    QTest::newRow("minimum age beyond an hour") << QByteArray("minage=3601\r\n")
                                                << ": line 1: minage=3601: not a whole number from 0 to 3600";
    QTest::newRow("unknown mode") << QByteArray("execmode=5\r\n") << ": line 1: execmode=5: not a whole number from 0 to 1";
  }
  void SettingsOutOfRangeEndTheStart() {
    QFETCH(QByteArray, before);
    QFETCH(QString, why);
    WriteFile(settings(), before);
    const Outcome o = Run();
    QCOMPARE(o.status, 1);
    QCOMPARE(o.boxes, QStringList({"Error|" + settings() + why}));
    QCOMPARE(ReadFile(settings()), before);
  }

  void MissingImageEndsTheStart_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("first image") << "new16.png";
    QTest::newRow("last image") << "exit16.png";
    QTest::newRow("icon") << "app.ico";
  }
  void MissingImageEndsTheStart() {
    QFETCH(QString, missing);
    const QString program = CopyProbe(".", missing);
    QVERIFY(!program.isEmpty());
    const Outcome o = Run(program);
    QCOMPARE(o.status, 1);
    QCOMPARE(o.boxes, QStringList({"Error|Can not find " + missing}));
    QVERIFY2(HasFatalLine(o.err, "Can not find " + missing), qPrintable(o.err));
    QVERIFY(!QFile::exists(settings()));
  }

  // An installed program keeps its images in ../share/tovi, and the
  // standards dictionary that serves a data folder without its own copy;
  // the working folder does not matter.
  void ImagesOfAnInstalledCopy_data() {
    QTest::addColumn<bool>("installed_dictionary");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("no dictionary anywhere") << false << QStringList({kDictionaryWarning, kIntroduction});
    QTest::newRow("installed dictionary") << true << QStringList({kIntroduction});
  }
  void ImagesOfAnInstalledCopy() {
    QFETCH(bool, installed_dictionary);
    QFETCH(QStringList, boxes);
    const QString program = CopyProbe("../share/tovi");
    QVERIFY(!program.isEmpty());
    if (installed_dictionary) WriteFile(home_.path() + "/inst/share/tovi/edix125.kv", "");
    const Outcome o = Run(program, home_.path());
    QCOMPARE(o.status, 0);
    QCOMPARE(o.boxes, boxes);
    QCOMPARE(QString::fromStdString(tovigui::ResourceDir(QFileInfo(program).path().toStdString())),
             home_.path() + "/inst/share/tovi");
  }

  void DataFolderThatCannotBeMade() {
    WriteFile(home_.path() + "/brenmor", "a file where the folder belongs");
    const Outcome o = Run();
    QCOMPARE(o.status, 1);
    const QString why = "Unable to access APPDATA folder. Contact support: " + data() + ": create folder " + data() +
                        ": not a directory";
    QCOMPARE(o.boxes, QStringList({"Error|" + why}));
    QVERIFY(HasFatalLine(o.err, why));
  }

  void DictionaryThatIsAFolderWarns() {
    QDir().mkpath(data() + "/edix125.kv");
    WriteFile(settings(), "execmode=0\r\n");
    const Outcome o = Run();
    QCOMPARE(o.status, 0);
    QCOMPARE(o.boxes, QStringList({kDictionaryWarning}));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
