#include "tovigui/fieldsmodel.h"

#include <array>

namespace tovigui {
namespace {

struct ColumnSpec {
  const char* title;
  int width;  // 0: the toolkit's default
};

constexpr std::array<ColumnSpec, FieldsModel::kColumns> kColumnSpecs = {{
    {"Name", 180},
    {"Group", 150},
    {"Use Previous", 0},
    {"Combine Values", 0},
    {"Sample Data", 150},
}};

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The text of a flag column.
QString FlagText(bool set) { return set ? QStringLiteral("X") : QString(); }

}  // namespace

int FieldsModel::columnWidth(int column) { return kColumnSpecs.at(column).width; }

void FieldsModel::setMap(const Map* map) {
  beginResetModel();
  map_ = map;
  rows_.clear();
  if (map_ != nullptr) {
    for (size_t g = 0; g < map_->Groups.size(); ++g) {
      for (size_t f = 0; f < map_->Groups[g].Fields.size(); ++f) {
        rows_.push_back({static_cast<int>(g), static_cast<int>(f)});
      }
    }
  }
  endResetModel();
}

const TransField* FieldsModel::field(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &map_->Groups[rows_[row].group].Fields[rows_[row].field];
}

std::vector<translate::FieldRef> FieldsModel::refs(int first, int count) const {
  std::vector<translate::FieldRef> out;
  for (int row = first; row >= 0 && row < first + count && row < static_cast<int>(rows_.size()); ++row) {
    const TransGroup& g = map_->Groups[rows_[row].group];
    out.push_back(translate::MakeFieldRef(*map_, g, g.Fields[rows_[row].field]));
  }
  return out;
}

void FieldsModel::resetAll() {
  beginResetModel();
  endResetModel();
}

int FieldsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FieldsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant FieldsModel::data(const QModelIndex& index, int role) const {
  const TransField* f = index.isValid() ? field(index.row()) : nullptr;
  if (f == nullptr) return QVariant();
  if (role == Qt::CheckStateRole) {
    if (index.column() != kName) return QVariant();
    // A position nobody has decided on yet shows apart from an unchecked one.
    if (f->Undecided) return Qt::PartiallyChecked;
    return f->Mapped ? Qt::Checked : Qt::Unchecked;
  }
  if (role != Qt::DisplayRole) return QVariant();
  switch (index.column()) {
    case kName: return Text(f->Name);
    case kGroup: {
      // The group's MetaID on its first field only.
      const Row& r = rows_[index.row()];
      return r.field == 0 ? Text(map_->Groups[r.group].MetaID) : QString();
    }
    case kUsePrev: return FlagText(f->UsePrevIfNull);
    case kCombine: return FlagText(f->CombineValues);
    case kSample: return Text(f->Val);
  }
  return QVariant();
}

QVariant FieldsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  return QString(kColumnSpecs[section].title);
}

Qt::ItemFlags FieldsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.column() == kName) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool FieldsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const TransField* f = index.isValid() ? field(index.row()) : nullptr;
  if (role != Qt::CheckStateRole || index.column() != kName || f == nullptr) return false;
  emit checkedByUser(index.row(), value.toInt() == Qt::Checked);
  return true;
}

}  // namespace tovigui
