// The fields table: every field of every group of one map, in order, with
// its check box (the field's Mapped) and its texts. It shows the map in
// place, so a change made through it is a change of the map.
#ifndef TOVI_TOVIGUI_FIELDSMODEL_H_
#define TOVI_TOVIGUI_FIELDSMODEL_H_

#include <vector>

#include <QAbstractTableModel>

#include "tovigui/engineadapter.h"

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
  void setMap(Map* map);
  Map* map() const { return map_; }
  // The field of a row, or null.
  TransField* field(int row) const;
  // Announces that every row may have changed.
  void resetAll();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The check state of the first column: sets the field's Mapped and emits
  // checkedByUser.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  // The user has changed the check box of a row.
  void checkedByUser(int row);

 private:
  struct Row {
    int group;
    int field;
  };

  Map* map_ = nullptr;
  std::vector<Row> rows_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_FIELDSMODEL_H_
