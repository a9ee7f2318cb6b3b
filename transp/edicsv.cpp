// EDI to CSV: one X12 interchange into one CSV file, a row per repetition of
// the document's loops.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "settingsfile/appdata.h"
#include "transp/csvbuffer.h"
#include "transp/ediparser.h"
#include "transp/engine.h"
#include "transp/trans.h"

namespace transp {

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The value count at which the run looks for a stop request.
constexpr int64_t kStopCheckEvery = 50;

// Moves the values of one segment from the input's structure into the row
// writer, through the map's group of the same name.
class ValuePump {
 public:
  ValuePump(Map* m, CsvBuffer* csv) : map_(m), csv_(csv) {}

  // Takes the mapped values out of g, in the order of the map group's
  // fields; *count grows by the values placed.
  errs::Error Take(TransGroup* g, int64_t* count) {
    const Link& link = linkOf(g);
    for (const auto& [mf, pos] : link.pairs) {
      std::string& v = g->Fields[pos].trVal;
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

  const Link& linkOf(const TransGroup* g) {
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

  Map* map_;
  CsvBuffer* csv_;
  std::unordered_map<const TransGroup*, Link> links_;
};

}  // namespace

errs::Error Engine::execEdiCsv(Map& m, const std::string& input, const std::string& out_dir, Proc* p) {
  if (meta == nullptr) return errs::Errorf("standards dictionary is not open: %s", MetaDatabase().c_str());
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(input, &parser)) return err;

  OutFile out;
  if (errs::Error err = out.Create(settingsfile::joinPath(out_dir, p->MacroOutput(m.OutputFile)))) return err;
  CsvBuffer csv(&out);
  for (const TransField* f : m.GetMappedFields()) {
    csv.SetField(f->GivenIndex, f->GivenName, f->UsePrevIfNull, f->CombineValues);
  }

  ValuePump pump(&m, &csv);
  int64_t count = 0;
  errs::Error err;
  for (;;) {
    err = parser->ReadSegment();
    if (err == ErrEndOfInput) {
      err = csv.Flush();  // the last row, and the header when no row came before
      break;
    }
    if (err) break;
    TransGroup* g;
    if ((err = ReadSegmMeta(parser.get(), &g))) break;
    if ((err = pump.Take(g, &count))) break;
    if (count % kStopCheckEvery == 0 && stopRequested()) {
      err = errForceStop;
      break;
    }
  }
  parser->Close();
  // Rows already written stay; a file that could not be completed is a
  // failure even when the translation itself went well, so the input is kept.
  // An input about to be deleted needs its output on stable storage first.
  errs::Error close_err = out.Close(!err && m.AutoDelete);
  if (err) return err;
  if (close_err) return close_err;
  p->Output = BaseName(out.path());
  return errs::Error();
}

}  // namespace transp
