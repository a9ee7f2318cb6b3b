// The models behind the main window's translation list and fields table.
#ifndef TOVI_TOVIGUI_TOVIMODELS_H_
#define TOVI_TOVIGUI_TOVIMODELS_H_

#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QString>

#include "tovigui/engineadapter.h"

namespace tovigui {

// One row of the translation list.
struct MapItem {
  QString name;   // MapName, shown
  QString value;  // MapID
};

class MapsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces the rows with one per map, in order, announcing the reset.
  void Fill(const std::vector<Map>& maps);
  // The row's item, or null.
  const MapItem* Item(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<MapItem> items_;
};

// One row of the fields table.
struct Field {
  bool Checked = false;  // the map field's Mapped
  int32_t GivenIndex = 0;
  QString Name;
  QString Group;          // the group's MetaID on its first field only
  QString UsePrevIfNull;  // "X" when set
  QString CombineValues;  // "X" when set
  QString SampleData;     // the field's Val
};

// The table's rows for a map: every field of every group, in order.
std::vector<Field> FieldRows(const Map& m);

// "X" for a set flag, "" otherwise: the text of the flag columns.
QString FlagText(bool set);

// The fields table: check box in the first column, then the texts.
class FieldsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kGroup, kUsePrev, kCombine, kSample, kColumns };
  // Column widths; 0 leaves the toolkit's default.
  static int ColumnWidth(int column);

  // checked is called with a row's GivenIndex when the user has changed the
  // row's check box.
  explicit FieldsModel(std::function<void(int32_t)> checked, QObject* parent = nullptr);

  std::vector<Field>& Items() { return items_; }
  const std::vector<Field>& Items() const { return items_; }
  // Announces that every row may have changed.
  void ResetAll();
  // Sets a row's check state as the user's click does.
  void SetChecked(int row, bool state);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  std::vector<Field> items_;
  std::function<void(int32_t)> checked_;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_TOVIMODELS_H_
