// One run of the desktop program, on a thread of its own.
//
// The worker lives on the run's thread and is the engine's listener there:
// it hands each record of the run to whoever listens as it is, typed, with
// recordReady, and says finished after the last one. Both signals reach a
// receiver on another thread queued, in order, so no record is lost or
// reordered, and the run's thread never waits for the receiver.
#ifndef TOVI_TOVIGUI_RUNWORKER_H_
#define TOVI_TOVIGUI_RUNWORKER_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <QMetaType>
#include <QObject>

#include "tovigui/config.h"
#include "tovigui/engineadapter.h"
#include "translate/engine/logrecord.h"

class QThread;

namespace translate {
class Engine;
}

namespace tovigui {

class RunWorker : public QObject, private translate::RunListener {
  Q_OBJECT

 public:
  // A run over the maps of the engine's data folder (map_id empty: every
  // map) in the configuration's mode; start begins it.
  RunWorker(const EngineAdapter& engine, std::string map_id, const Config& config);
  // Stops the run and waits for its thread.
  ~RunWorker() override;
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  // Starts the run on a new thread; the worker moves there for the run.
  void start();
  // Asks the run to stop and returns once it has taken the request or has
  // ended. A request made before the run's engine has begun its run is
  // handed over with the run's first record, or keeps the run from
  // beginning at all.
  void stop();
  // Waits for the run's thread; the run must have ended or been stopped.
  void wait();

 signals:
  // One record of the run; the first says which standards dictionary the
  // run uses.
  void recordReady(const translate::LogRecord& record);
  // The run has ended; nothing comes after it.
  void finished();

 private:
  // The whole run, on the run's thread.
  void run();
  // Makes the run's engine, where stop finds it.
  translate::Engine* newEngine();
  // The engine's listener, on the run's thread.
  void Update(translate::LogRecord record) override;
  void UpdateDone() override;

  fs::FileSystem* const fs_;
  const std::string dataDir_;
  const std::string mapDb_;
  const std::string mapId_;
  const Config config_;
  QThread* const home_;  // the thread the worker goes back to after the run
  std::unique_ptr<QThread> thread_;

  std::atomic<bool> stopWanted_{false};
  std::mutex mu_;
  std::unique_ptr<translate::Engine> engine_;  // set once by the run, under mu_

  // Used by the run's thread only.
  std::string dictionaryLine_;   // sent before the engine's first record
  bool stopHandedOver_ = false;
};

}  // namespace tovigui

Q_DECLARE_METATYPE(translate::LogRecord)

#endif  // TOVI_TOVIGUI_RUNWORKER_H_
