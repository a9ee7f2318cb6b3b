#include "tovigui/runner.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "tovigui/engineadapter.h"

namespace tovigui {

struct Runner::Shared : RunSink {
  std::function<void()> wake;
  std::atomic<bool> stopWanted{false};

  std::mutex mu;
  std::vector<std::string> queue;
  bool ended = false;
  bool woken = false;  // wake was called and Take has not come yet
  std::shared_ptr<RunEngine> engine;
  bool stopHandedOver = false;  // used by the run's thread only

  void Record(std::string text) override {
    push([&] { queue.push_back(std::move(text)); });
    // A stop asked for before the engine's run began finds no run to take
    // it; the run's first record hands it over.
    if (stopWanted && !stopHandedOver) {
      stopHandedOver = true;
      engine->Stop();  // from the run's own thread: does not wait
    }
  }
  void Done() override {
    push([&] { ended = true; });
  }

  // Changes the queue and wakes the taker when it has not been woken yet.
  template <typename F>
  void push(F change) {
    bool call;
    {
      std::lock_guard<std::mutex> l(mu);
      change();
      call = !woken;
      woken = true;
    }
    if (call) wake();
  }

  void run(const RunParams& p) {
    if (stopWanted) return Done();
    auto e = std::make_shared<RunEngine>(p.fs, p.appDir, p.execMode, p.interval);
    {
      std::lock_guard<std::mutex> l(mu);
      engine = e;
    }
    // Stop sets stopWanted before it looks for the engine, so a Stop that
    // found none is seen here.
    if (stopWanted) {
      Done();
    } else {
      e->RunMaps(p.mapDb, p.mapId, this);
    }
    e->Close();
  }
};

Runner::Runner(RunParams params, std::function<void()> wake) : shared_(std::make_shared<Shared>()) {
  shared_->wake = std::move(wake);
  thread_ = std::thread([s = shared_, p = std::move(params)] { s->run(p); });
}

Runner::~Runner() {
  Stop();
  Join();
}

void Runner::Stop() {
  shared_->stopWanted = true;
  std::shared_ptr<RunEngine> e;
  {
    std::lock_guard<std::mutex> l(shared_->mu);
    e = shared_->engine;
  }
  if (e) e->Stop();
}

void Runner::Join() {
  if (thread_.joinable()) thread_.join();
}

bool Runner::Take(std::vector<std::string>* texts) {
  std::lock_guard<std::mutex> l(shared_->mu);
  for (std::string& t : shared_->queue) texts->push_back(std::move(t));
  shared_->queue.clear();
  shared_->woken = false;
  return shared_->ended;
}

}  // namespace tovigui
