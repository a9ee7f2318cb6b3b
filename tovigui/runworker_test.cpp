// A run of an empty data folder through the worker, as the window receives
// it: typed records on the receiver's thread, in order, then finished.
#include "tovigui/runworker.h"

#include <vector>

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

using tovigui::RunWorker;

class RunWorkerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::vector<translate::LogRecord> records_;
  bool finished_ = false;
  bool recordAfterFinished_ = false;
  bool elsewhere_ = false;  // a signal reached the receiver on another thread

  // Connects the worker's signals to this test as the window connects them.
  void Receive(RunWorker* w) {
    records_.clear();
    finished_ = recordAfterFinished_ = elsewhere_ = false;
    connect(w, &RunWorker::recordReady, this, [this](const translate::LogRecord& r) {
      elsewhere_ |= QThread::currentThread() != thread();
      recordAfterFinished_ |= finished_;
      records_.push_back(r);
    }, Qt::QueuedConnection);
    connect(w, &RunWorker::finished, this, [this] {
      elsewhere_ |= QThread::currentThread() != thread();
      finished_ = true;
    }, Qt::QueuedConnection);
  }

  QStringList Messages() const {
    QStringList out;
    for (const translate::LogRecord& r : records_) out << QString::fromStdString(r.Message);
    return out;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void RecordsArriveTypedInOrderThenFinished() {
    RunWorker w(tovigui::EngineAdapter(::fs::PosixFileSystem(), dir_.path().toStdString()), "", tovigui::Config());
    Receive(&w);
    w.start();
    QTRY_VERIFY_WITH_TIMEOUT(finished_, 30000);
    w.wait();
    QVERIFY(!elsewhere_);
    QVERIFY(!recordAfterFinished_);
    QVERIFY(!records_.empty());
    for (const translate::LogRecord& r : records_) QCOMPARE(r.Status, translate::InfoLine);
    QVERIFY2(Messages().value(0).contains("standards dictionary"), qPrintable(Messages().join('\n')));
    QCOMPARE(Messages().mid(1), QStringList({"Running single execution mode", "-- No files in the input folders.",
                                             "Done. Files translated: 0, failed: 0."}));
    QCOMPARE(w.thread(), QThread::currentThread());  // back from the run, to be deleted here
  }

  // A stop asked for before the run begins keeps it from beginning.
  void StopBeforeTheStart() {
    RunWorker w(tovigui::EngineAdapter(::fs::PosixFileSystem(), dir_.path().toStdString()), "",
                tovigui::Config{tovigui::ExecMode::kRepeated, 60});
    Receive(&w);
    w.stop();
    w.start();
    QTRY_VERIFY_WITH_TIMEOUT(finished_, 30000);
    QVERIFY(records_.empty());
  }

  // A repeated run waits between its passes until it is stopped; the stop
  // returns once the run has taken it, and the run ends normally.
  void StopDuringTheWaitBetweenPasses() {
    RunWorker w(tovigui::EngineAdapter(::fs::PosixFileSystem(), dir_.path().toStdString()), "",
                tovigui::Config{tovigui::ExecMode::kRepeated, 60});
    Receive(&w);
    w.start();
    const QString mode = "Running in server mode repeated execution with 60 min interval";
    QTRY_VERIFY_WITH_TIMEOUT(Messages().contains(mode), 30000);
    w.stop();
    QTRY_VERIFY_WITH_TIMEOUT(finished_, 30000);
    QCOMPARE(Messages().mid(1), QStringList({mode, "-- No files in the input folders.", "Done. Files translated: 0, failed: 0."}));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(RunWorkerTest)
#include "runworker_test.moc"
