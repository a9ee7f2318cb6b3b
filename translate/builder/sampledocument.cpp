#include "translate/builder/sampledocument.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "translate/builder/structure.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

// The segments of the first transaction set, in the order read, within the
// bounds of a kept sample.
class Recorder {
 public:
  explicit Recorder(const Map& m) : map_(m) {}

  // Takes the values g holds from the segment just placed and empties them,
  // so that the next segment placed in g shows only its own. False when
  // they would pass the bounds; nothing is kept of the segment then.
  bool Take(BuiltGroup* g) {
    const TransGroup* mg = mapGroup(*g);
    SampleSegment segment;
    size_t bytes = 0;
    for (size_t i = 0; i < g->Fields.size(); i++) {
      std::string& v = g->values[i];
      if (v.empty()) continue;
      const size_t j = mg != nullptr ? FieldPosition(*mg, g->Fields[i]) : 0;
      if (mg != nullptr && j < mg->Fields.size()) {
        bytes += v.size();
        segment.Values.push_back({mg->Fields[j].GivenIndex, std::move(v)});
      }
      v.clear();
    }
    if (segment.Values.empty()) return true;
    if (values_ + segment.Values.size() > kSampleValuesMax || bytes_ + bytes > kSampleTextMax) return false;
    values_ += segment.Values.size();
    bytes_ += bytes;
    segments_.push_back(std::move(segment));
    return true;
  }

  std::vector<SampleSegment> Segments() && { return std::move(segments_); }

 private:
  // A group's identity never changes, so each is looked up once.
  const TransGroup* mapGroup(const BuiltGroup& g) {
    auto [it, fresh] = groups_.try_emplace(&g, nullptr);
    if (fresh) it->second = map_.FindGroupFor(g);
    return it->second;
  }

  const Map& map_;
  std::unordered_map<const BuiltGroup*, const TransGroup*> groups_;
  std::vector<SampleSegment> segments_;
  size_t values_ = 0;
  size_t bytes_ = 0;
};

}  // namespace

errs::Error RecordSampleDocument(Dictionary* dictionary, EdiParser* input, Map* m) {
  constexpr std::string_view kSetTrailer = EnvelopeAt(EnvelopeLevel::TransactionSet).Trailer;
  StructureBuilder structure(dictionary, m->KeyRule);
  Recorder recorder(*m);
  for (;;) {
    errs::Error err = input->ReadSegment();
    if (errs::IsEndOfInput(err)) break;
    if (err) return err;
    BuiltGroup* g;
    // A segment without elements (EDI to CSV fails on it) or one the
    // dictionary lacks gives no values.
    if (!structure.PlaceSegment(*input, &g) && g != nullptr && !recorder.Take(g)) break;
    if (!input->Elements.empty() && input->Elements[0] == kSetTrailer) break;
  }
  m->SampleSegments = std::move(recorder).Segments();
  return errs::Error();
}

}  // namespace translate
