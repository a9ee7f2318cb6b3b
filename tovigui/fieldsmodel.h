// The fields table: every field of every group of one map, in order, with
// its check box (the field's Mapped) and its texts. It shows the map in
// place and never changes it: a click on a check box is a request, which
// the window applies to the stored map (by the rows' FieldRefs) and then
// shows the map as saved.
#ifndef TOVI_TOVIGUI_FIELDSMODEL_H_
#define TOVI_TOVIGUI_FIELDSMODEL_H_

#include <vector>

#include <QAbstractTableModel>

#include "tovigui/engineadapter.h"
#include "translate/maps/mapupdate.h"

namespace tovigui {

class FieldsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kGroup, kUsePrev, kCombine, kSample, kColumns };
  // Column widths; 0 leaves the toolkit's default.
  static int columnWidth(int column);

  using QAbstractTableModel::QAbstractTableModel;

  // Shows the fields of *map, or none for null, announcing the reset. The
  // map must stay where it is while it is shown.
  void setMap(const Map* map);
  const Map* map() const { return map_; }
  // The field of a row, or null.
  const TransField* field(int row) const;
  // The names of the fields of up to count rows from first on, as they
  // are found in another copy of the map; none for a first row that does
  // not exist.
  std::vector<translate::FieldRef> refs(int first, int count = 1) const;
  // Announces that every row may have changed.
  void resetAll();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The check state of the first column: emits checkedByUser; the map
  // stays as it is.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  // The user has checked (or unchecked) the check box of a row.
  void checkedByUser(int row, bool checked);

 private:
  struct Row {
    int group;
    int field;
  };

  const Map* map_ = nullptr;
  std::vector<Row> rows_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_FIELDSMODEL_H_
