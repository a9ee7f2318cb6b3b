#include "transp/edi2csv/edi2csv.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "transp/edi2csv/rowwriter.h"
#include "transp/builder/structure.h"

namespace transp {

namespace {

// The value count at which the run looks for a stop request.
constexpr int64_t kStopCheckEvery = 50;

// Moves the values of one segment from the input's structure into the row
// writer, through the map's group of the same name.
class ValuePump {
 public:
  ValuePump(const Map* m, CsvRowWriter* csv) : map_(m), csv_(csv) {}

  // Takes the mapped values out of g, in the order of the map group's
  // fields; *count grows by the values placed.
  errs::Error Take(BuiltGroup* g, int64_t* count) {
    const Link& link = linkOf(g);
    for (const auto& [mf, pos] : link.pairs) {
      std::string& v = g->values[pos];
      if (v.empty()) continue;
      ++*count;
      if (errs::Error err = csv_->SetValue(mf->GivenIndex, v, map_->CombineSep)) return err;
      csv_->lastIndex = mf->GivenIndex;
      v.clear();  // a value is taken only once; the buffer stays for the next
    }
    return errs::Error();
  }

 private:
  // The mapped fields of g's map group, each with the position of its
  // field in g. Positions shift only when g gains a field, so the link is
  // made again when g's field count changes.
  struct Link {
    const TransGroup* mapGroup = nullptr;
    bool found = false;
    size_t fieldsSeen = SIZE_MAX;
    std::vector<std::pair<const TransField*, size_t>> pairs;
  };

  const Link& linkOf(const BuiltGroup* g) {
    Link& link = links_[g];
    if (link.fieldsSeen == g->Fields.size()) return link;
    if (!link.found) {
      link.mapGroup = map_->Find(*g);  // a group's MetaID never changes
      link.found = true;
    }
    link.fieldsSeen = g->Fields.size();
    link.pairs.clear();
    if (link.mapGroup == nullptr) return link;
    for (const TransField& mf : link.mapGroup->Fields) {
      if (!mf.Mapped) continue;
      for (size_t i = 0; i < g->Fields.size(); i++) {
        const TransField& f = g->Fields[i];
        if (f.Index == mf.Index && f.SegmID == mf.SegmID) {
          link.pairs.emplace_back(&mf, i);
          break;
        }
      }
    }
    return link;
  }

  const Map* map_;
  CsvRowWriter* csv_;
  std::unordered_map<const BuiltGroup*, Link> links_;
};

}  // namespace

errs::Error TranslateEdiToCsv(const Map& m, Dictionary* dictionary, EdiParser* input, OutFile* out,
                              const StopCheck& stop) {
  CsvRowWriter csv(out);
  for (const TransField* f : m.GetMappedFields()) {
    csv.SetField(f->GivenIndex, f->GivenName, f->UsePrevIfNull, f->CombineValues);
  }
  StructureBuilder structure(dictionary);
  ValuePump pump(&m, &csv);
  CheckPoints check_points(stop, kStopCheckEvery);
  for (;;) {
    errs::Error err = input->ReadSegment();
    // The last row, and the header when no row came before.
    if (err == errs::ErrEndOfInput) return csv.Flush();
    if (err) return err;
    BuiltGroup* g;
    if ((err = structure.PlaceSegment(*input, &g))) return err;
    int64_t count = 0;
    if ((err = pump.Take(g, &count))) return err;
    if (check_points.Passed(count)) return errForceStop;
  }
}

}  // namespace transp
