// The translation list: the maps last loaded from the map database, shown
// by name. It holds the window's only copy of them.
#ifndef TOVI_TOVIGUI_MAPSMODEL_H_
#define TOVI_TOVIGUI_MAPSMODEL_H_

#include <string>
#include <vector>

#include <QAbstractListModel>

#include "tovigui/engineadapter.h"

namespace tovigui {

class MapsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces the rows with one per map, in order, announcing the reset.
  void fill(std::vector<Map> maps);
  const std::vector<Map>& maps() const { return maps_; }
  // The map of a row, or null.
  Map* map(int row);
  // The row of the map with exactly this MapID, or -1.
  int rowOf(const std::string& map_id) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Map> maps_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_MAPSMODEL_H_
