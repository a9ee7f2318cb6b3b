#include "translate/csv2edi/csv2edi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "translate/csv2edi/ediwriter.h"

namespace translate {

namespace {

// Data rows between two looks at the stop hand-off.
constexpr int64_t kStopCheckRows = 50;

std::string_view Trimmed(std::string_view s) {
  const size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// The header's cells up to its last name; empty cells after it name nothing.
size_t HeaderWidth(const std::vector<std::string>& header) {
  size_t width = 0;
  for (size_t c = 0; c < header.size(); c++) {
    if (!Trimmed(header[c]).empty()) width = c + 1;
  }
  return width;
}

// A row of empty or blank cells, which spreadsheets leave behind, holds no
// order.
bool AllBlank(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& cell) { return Trimmed(cell).empty(); });
}

// Puts a CSV row into the order of the map's mapped fields, once the header
// has said where each is. Cells are swapped, not copied, so a row costs no
// allocation.
class ColumnOrder {
 public:
  ColumnOrder(std::vector<int> from, size_t width) : from_(std::move(from)), width_(width), ordered_(from_.size()) {}

  errs::Error Arrange(std::vector<std::string>* row, int64_t line) {
    for (size_t c = width_; c < row->size(); c++) {
      if ((*row)[c].empty()) continue;
      return errs::Errorf(errs::Kind::kInvalidData, "value in column %d of line %lld has no header",
                          static_cast<int>(c + 1), static_cast<long long>(line));
    }
    for (size_t k = 0; k < from_.size(); k++) std::swap(ordered_[k], (*row)[static_cast<size_t>(from_[k])]);
    return errs::Error();
  }
  const std::vector<std::string>& ordered() const { return ordered_; }

 private:
  const std::vector<int> from_;
  const size_t width_;  // the header's cells up to its last name
  std::vector<std::string> ordered_;
};

// One interchange per data row, after the header row.
errs::Error WriteRows(const Map& m, EdiWriter* writer, csv::CsvReader* input, const StopCheck& stop,
                      int64_t* rows) {
  CheckPoints check_points(stop, kStopCheckRows);
  std::vector<std::string> row;
  errs::Error err = input->Read(&row);  // the header
  std::unique_ptr<ColumnOrder> order;
  if (!err && m.MatchColumns == ColumnMatch::ByName) {
    std::vector<int> from;
    if (errs::Error match_err = MatchHeader(m, row, &from)) return match_err;
    writer->SetCsvColumns(from);
    order = std::make_unique<ColumnOrder>(std::move(from), HeaderWidth(row));
  }
  while (!err) {
    err = input->Read(&row);
    if (err) break;
    if (AllBlank(row)) continue;
    if (order != nullptr) {
      if (errs::Error arrange_err = order->Arrange(&row, input->Line())) return arrange_err;
    }
    if (errs::Error write_err = writer->Write(order != nullptr ? order->ordered() : row, input->Line())) {
      return write_err;
    }
    ++*rows;
    if (check_points.Passed()) return errs::Stopped();
  }
  if (!errs::IsEndOfInput(err)) return err;
  return writer->Finish();
}

}  // namespace

errs::Error MatchHeader(const Map& m, const std::vector<std::string>& header, std::vector<int>* from) {
  const std::vector<const TransField*> fields = m.GetMappedFields();
  // Each name's map columns, in map order; namesakes are taken in turn.
  std::map<std::string_view, std::vector<size_t>> columns;
  for (size_t k = 0; k < fields.size(); k++) columns[fields[k]->GivenName].push_back(k);
  std::map<std::string_view, size_t> taken;
  from->assign(fields.size(), -1);
  const size_t width = HeaderWidth(header);
  std::vector<std::string> strangers;
  bool any = false;
  for (size_t c = 0; c < width; c++) {
    const std::string_view name = Trimmed(header[c]);
    auto it = columns.find(name);
    size_t& next = taken[name];
    if (it == columns.end() || next >= it->second.size()) {
      strangers.push_back(errs::Sprintf("\"%s\" (column %d)", std::string(name).c_str(), static_cast<int>(c + 1)));
      continue;
    }
    (*from)[it->second[next++]] = static_cast<int>(c);
    any = true;
  }
  if (!any && !fields.empty()) {
    return errs::Errorf(errs::Kind::kInvalidData, "the first row is not the header of map %s", m.MapName.c_str());
  }
  std::vector<std::string> missing;
  for (size_t k = 0; k < fields.size(); k++) {
    if ((*from)[k] < 0) missing.push_back(fields[k]->GivenName);
  }
  if (missing.empty() && strangers.empty()) return errs::Error();
  std::string why;
  if (!missing.empty()) why = "no column " + Joined(missing);
  if (!strangers.empty()) {
    why += (why.empty() ? "" : "; ") + std::string("no field of the map named ") + Joined(strangers);
  }
  return errs::Errorf(errs::Kind::kInvalidData, "the CSV header does not match map %s: %s", m.MapName.c_str(),
                      why.c_str());
}

errs::Error TranslateCsvToEdi(const Map& m, const ControlNumbers& from, csv::CsvReader* input, Sink* out,
                              const StopCheck& stop, CsvEdiResult* result) {
  *result = CsvEdiResult{from, 0};
  std::unique_ptr<EdiWriter> writer;
  if (errs::Error err = NewEdiWriter(out, m, from, &writer)) return err;
  errs::Error err = WriteRows(m, writer.get(), input, stop, &result->rows);
  result->used = writer->numbers();
  return err;
}

}  // namespace translate
