#include "tovigui/mapsmodel.h"

#include <utility>

namespace tovigui {

void MapsModel::fill(std::vector<Map> maps) {
  beginResetModel();
  maps_ = std::move(maps);
  endResetModel();
}

Map* MapsModel::map(int row) {
  if (row < 0 || row >= static_cast<int>(maps_.size())) return nullptr;
  return &maps_[row];
}

int MapsModel::rowOf(const std::string& map_id) const {
  for (size_t i = 0; i < maps_.size(); ++i) {
    if (maps_[i].MapID == map_id) return static_cast<int>(i);
  }
  return -1;
}

int MapsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(maps_.size());
}

QVariant MapsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(maps_.size()) || role != Qt::DisplayRole) {
    return QVariant();
  }
  return QString::fromStdString(maps_[index.row()].MapName);
}

}  // namespace tovigui
