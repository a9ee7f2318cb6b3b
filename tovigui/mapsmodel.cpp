/*
 * Holds the window's list of stored maps as a Qt list model. fill swaps in a fresh load with a
 * model reset, and replace updates one row in place by MapID and signals only that row.
 * differsFrom compares a new load with the rows by MapID and Revision, and rows are found by a
 * linear scan in rowOf.
 */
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

bool MapsModel::replace(Map saved) {
  const int row = rowOf(saved.MapID);
  if (row < 0) return false;
  maps_[row] = std::move(saved);
  emit dataChanged(index(row), index(row));
  return true;
}

bool MapsModel::differsFrom(const std::vector<Map>& stored) const {
  if (stored.size() != maps_.size()) return true;
  for (const Map& m : stored) {
    const int row = rowOf(m.MapID);
    // Equal sizes plus every stored MapID found at the same Revision means no change; a map
    // deleted and another added elsewhere keeps the size equal, but the new MapID finds no row.
    if (row < 0 || maps_[row].Revision != m.Revision) return true;
  }
  return false;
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
