// The translation list: the maps last loaded from the map database, shown
// by name. It holds the window's only copy of them, each with the Revision
// it was stored at, which tells when a map changed elsewhere.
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
  // Puts saved, a map as stored now, in the row of its MapID, announcing
  // the change; false when no row has that MapID. The map of the row stays
  // where it is.
  bool replace(Map saved);
  // Whether stored, the maps as the map database holds them now, differ
  // from the rows: a map added, deleted or saved (another Revision)
  // elsewhere.
  bool differsFrom(const std::vector<Map>& stored) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<Map> maps_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_MAPSMODEL_H_
