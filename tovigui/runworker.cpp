#include "tovigui/runworker.h"

#include <chrono>
#include <utility>

#include <QThread>

#include "translate/engine/engine.h"
#include "translate/maps/mapstore.h"

namespace tovigui {

RunWorker::RunWorker(const EngineAdapter& engine, std::string map_id, const Config& config)
    : fs_(engine.fileSystem()),
      dataDir_(engine.dataDir()),
      mapDb_(engine.mapDbPath()),
      mapId_(std::move(map_id)),
      config_(config),
      home_(QThread::currentThread()) {
  qRegisterMetaType<translate::LogRecord>();
}

RunWorker::~RunWorker() {
  stop();
  wait();
}

void RunWorker::start() {
  thread_.reset(QThread::create([this] { run(); }));
  moveToThread(thread_.get());
  thread_->start();
}

void RunWorker::stop() {
  stopWanted_ = true;
  translate::Engine* e;
  {
    std::lock_guard<std::mutex> l(mu_);
    e = engine_.get();
  }
  if (e != nullptr) e->Stop();
}

void RunWorker::wait() {
  if (thread_ != nullptr) thread_->wait();
}

void RunWorker::run() {
  translate::Engine* engine = stopWanted_ ? nullptr : newEngine();
  // stop sets stopWanted_ before it looks for the engine, so a stop that
  // found none is seen here.
  if (engine != nullptr && !stopWanted_) {
    // The dictionary line goes first, inside the run, so that a stop handed
    // over on the first record finds the run to take it.
    dictionaryLine_ = engine->DictionaryLine();
    engine->SetListener(this);
    engine->RunMaps(translate::MapStore(fs_, mapDb_), mapId_);
  } else {
    emit finished();
  }
  if (engine != nullptr) engine->Close();
  // Back to the thread that deletes the worker.
  moveToThread(home_);
}

translate::Engine* RunWorker::newEngine() {
  std::unique_ptr<translate::Engine> e = translate::NewEngine(
      fs_, dataDir_, translate::RunModeOf(static_cast<int32_t>(config_.execMode)), config_.interval);
  e->SetMinimumAge(std::chrono::seconds(config_.minAgeSeconds));
  e->SetJournalDays(config_.journalDays);
  std::lock_guard<std::mutex> l(mu_);
  engine_ = std::move(e);
  return engine_.get();
}

void RunWorker::Update(translate::LogRecord record) {
  if (!dictionaryLine_.empty()) {
    translate::LogRecord info;
    info.Status = translate::InfoLine;
    info.Message = std::move(dictionaryLine_);
    dictionaryLine_.clear();
    emit recordReady(info);
  }
  emit recordReady(record);
  // A stop asked for before the engine's run began finds no run to take it;
  // the run's first record hands it over.
  if (stopWanted_ && !stopHandedOver_) {
    stopHandedOver_ = true;
    engine_->Stop();  // from the run's own thread: does not wait
  }
}

void RunWorker::UpdateDone() { emit finished(); }

}  // namespace tovigui
