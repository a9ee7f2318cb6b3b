#include "tovicmd/signalstop.h"

#include <pthread.h>

#include <string>

namespace tovicmd {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopOnSignal::StopOnSignal(translate::Engine* engine, translate::RunListener* log)
    : engine_(engine), log_(log), watcher_([this] { watch(); }) {}

StopOnSignal::~StopOnSignal() {
  {
    std::lock_guard<std::mutex> l(mu_);
    done_ = true;
  }
  // Any signal of the set wakes the watcher, which then sees done_.
  pthread_kill(watcher_.native_handle(), SIGTERM);
  watcher_.join();
}

void StopOnSignal::watch() {
  const sigset_t set = StopSignals();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    {
      std::lock_guard<std::mutex> l(mu_);
      if (done_) return;
      received_ = true;
    }
    translate::WriteLogEntry(std::string("Received ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                          ": the run stops at its next check point");
    engine_->Stop();  // returns once the run has taken it, or at once when none is in progress
  }
}

bool StopOnSignal::received() {
  std::lock_guard<std::mutex> l(mu_);
  return received_;
}

void StopOnSignal::Update(translate::LogRecord p) {
  log_->Update(std::move(p));
  // On the run's own thread Stop leaves the request for the next check
  // point; a request already pending or taken makes no difference.
  if (received()) engine_->Stop();
}

}  // namespace tovicmd
