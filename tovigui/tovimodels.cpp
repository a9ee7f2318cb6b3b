/*
 * Turns maps into the rows of two Qt item models: MapsModel lists one display name per map, and
 * FieldsModel shows a flat table of a map's fields with a check box in the Name column. FieldRows
 * flattens the groups in order, writing a group's MetaID only on its first field and each flag as
 * "X" or empty. A check change, whether from a click through setData or from SetChecked, updates
 * the row, emits dataChanged for its Name cell and then calls the constructor's callback with the
 * row's GivenIndex.
 */
#include "tovigui/tovimodels.h"

#include <array>

namespace tovigui {
namespace {

struct ColumnSpec {
  const char* title;
  int width;  // 0: the toolkit's default
};

// One entry per Column value, in the enum's order, so kColumnSpecs[kGroup] is the Group column;
// the array size kColumns makes an extra entry fail to compile.
constexpr std::array<ColumnSpec, FieldsModel::kColumns> kColumnSpecs = {{
    {"Name", 180},
    {"Group", 150},
    {"Use Previous", 0},
    {"Combine Values", 0},
    {"Sample Data", 150},
}};

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Between beginResetModel and endResetModel, views drop all their indexes; items_ is rebuilt from
// scratch, so rows follow the order of maps, and an empty vector leaves an empty list.
void MapsModel::Fill(const std::vector<Map>& maps) {
  beginResetModel();
  items_.clear();
  items_.reserve(maps.size());
  for (const Map& m : maps) items_.push_back({Text(m.MapName), Text(m.MapID)});
  endResetModel();
}

const MapItem* MapsModel::Item(int row) const {
  // Bounds-checked so that data() can pass the row of any index, including -1 from an invalid one,
  // and get null back.
  if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
  return &items_[row];
}

int MapsModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant MapsModel::data(const QModelIndex& index, int role) const {
  const MapItem* item = Item(index.row());
  if (item == nullptr || role != Qt::DisplayRole) return QVariant();
  return item->name;
}

QString FlagText(bool set) { return set ? QStringLiteral("X") : QString(); }

// Example: groups N1 with field F1 and N2 with F2 and F3 give rows F1 (N1_ST), F2 (N2_ST) and F3
// (empty group); first resets for each group.
std::vector<Field> FieldRows(const Map& m) {
  std::vector<Field> rows;
  for (const TransGroup& g : m.Groups) {
    bool first = true;
    for (const TransField& f : g.Fields) {
      rows.push_back({f.Mapped, f.GivenIndex, Text(f.Name), first ? Text(g.MetaID) : QString(),
                      FlagText(f.UsePrevIfNull), FlagText(f.CombineValues), Text(f.Val)});
      first = false;
    }
  }
  return rows;
}

// at() throws std::out_of_range for a column outside 0 to kColumns-1.
int FieldsModel::ColumnWidth(int column) { return kColumnSpecs.at(column).width; }

FieldsModel::FieldsModel(std::function<void(int32_t)> checked, QObject* parent)
    : QAbstractTableModel(parent), checked_(std::move(checked)) {}

void FieldsModel::ResetAll() {
  beginResetModel();
  endResetModel();
}

// at() throws for a row out of range; views are told of the new state before the callback runs.
void FieldsModel::SetChecked(int row, bool state) {
  Field& f = items_.at(row);
  f.Checked = state;
  const QModelIndex cell = index(row, kName);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
  checked_(f.GivenIndex);
}

int FieldsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int FieldsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant FieldsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(items_.size())) return QVariant();
  const Field& f = items_[index.row()];
  if (role == Qt::CheckStateRole) {
    if (index.column() != kName) return QVariant();
    // Only the Name column answers CheckStateRole, so views draw no box in the other columns.
    return f.Checked ? Qt::Checked : Qt::Unchecked;
  }
  if (role != Qt::DisplayRole) return QVariant();
  switch (index.column()) {
    case kName: return f.Name;
    case kGroup: return f.Group;
    case kUsePrev: return f.UsePrevIfNull;
    case kCombine: return f.CombineValues;
    case kSample: return f.SampleData;
  }
  return QVariant();
}

QVariant FieldsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers, other roles and out-of-range sections all get the base class's answer.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return QString(kColumnSpecs[section].title);
}

Qt::ItemFlags FieldsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only the Name column is user-checkable, which matches the column test in setData.
  if (index.column() == kName) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool FieldsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != kName || index.row() >= static_cast<int>(items_.size())) {
    return false;
  }
  // Only Qt::Checked counts as checked; PartiallyChecked or any other value unchecks the row.
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

}  // namespace tovigui
