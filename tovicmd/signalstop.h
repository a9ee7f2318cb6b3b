// SIGTERM and SIGINT as a clean stop of the runner: the run takes the stop
// at its next check point (inside a translation, or in the wait between
// passes), keeps every input whose output is not complete, and the program
// ends normally with status 0.
#ifndef TOVI_TOVICMD_SIGNALSTOP_H_
#define TOVI_TOVICMD_SIGNALSTOP_H_

#include <signal.h>

#include <mutex>
#include <thread>

#include "translate/engine/engine.h"

namespace tovicmd {

// Blocks SIGTERM and SIGINT in the calling thread and so in every thread it
// starts later: from now on they wait, pending, for a StopOnSignal. Call it
// before any other thread exists.
void BlockStopSignals();

// While it lives, a watcher thread turns each SIGTERM or SIGINT into a stop
// request for the engine's run. It is also the run's listener: records go
// on to the log, and each record of a run asks again for a stop that has
// not been taken yet, because a signal that came before the run began found
// no run to take it.
class StopOnSignal : public translate::RunListener {
 public:
  StopOnSignal(translate::Engine* engine, translate::RunListener* log);
  // Ends the watcher; signals that come later stay pending.
  ~StopOnSignal() override;
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  void Update(translate::LogRecord p) override;
  void UpdateDone() override { log_->UpdateDone(); }

 private:
  void watch();
  bool received();

  translate::Engine* engine_;
  translate::RunListener* log_;
  std::mutex mu_;
  bool received_ = false;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace tovicmd

#endif  // TOVI_TOVICMD_SIGNALSTOP_H_
