#include "tovigui/engineadapter.h"

#include <utility>

#include "transp/engine.h"

namespace tovigui {
namespace {

// The engine's listener, handing each record on as its log text.
class Bridge : public transp::Notifier {
 public:
  explicit Bridge(RunListener* l) : l_(l) {}
  void Update(transp::Proc p) override { l_->Record(p.String()); }
  void UpdateDone() override { l_->Done(); }

 private:
  RunListener* l_;
};

}  // namespace

Map NewMap() { return transp::NewMap(); }

MapDb::MapDb(std::string path) : path_(std::move(path)) {}

errs::Error MapDb::LoadMaps(std::vector<Map>* maps) const { return transp::MapPath(path_).LoadMaps(maps); }
errs::Error MapDb::LoadMap(const std::string& map_id, Map* map) const {
  return transp::MapPath(path_).LoadMap(map_id, map);
}
errs::Error MapDb::SaveMap(Map* map) const { return transp::MapPath(path_).SaveMap(map); }
errs::Error MapDb::DeleteMap(const std::string& map_id) const { return transp::MapPath(path_).DeleteMap(map_id); }

errs::Error BuildMapFromSample(const std::string& app_dir, const std::string& sample, Map* m) {
  std::unique_ptr<transp::Engine> e = transp::NewEngine(app_dir, 0, 0);
  errs::Error err = e->MapByExample(m, sample);
  e->Close();
  return err;
}

RunEngine::RunEngine(const std::string& app_dir, int32_t exec_mode, int32_t interval)
    : engine_(transp::NewEngine(app_dir, exec_mode, interval)) {}

RunEngine::~RunEngine() = default;

void RunEngine::RunMaps(const std::string& map_db, const std::string& map_id, RunListener* listener) {
  Bridge bridge(listener);
  engine_->Notify = &bridge;
  engine_->RunMaps(transp::MapPath(map_db), map_id);
  static transp::BlankNotify nobody;  // stateless; the bridge dies here
  engine_->Notify = &nobody;
}

void RunEngine::Stop() { engine_->Stop(); }

void RunEngine::Close() { engine_->Close(); }

}  // namespace tovigui
