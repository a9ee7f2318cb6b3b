#include "translate/builder/samplevalues.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "translate/builder/structure.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

// The map group a built group stands for, and the route of its values to
// every field of it.
struct Link {
  const TransGroup* mapGroup = nullptr;
  ValueRoute route;
};

// The values of the first transaction set, in the order read, within the
// bounds of a kept sample.
class Recorder {
 public:
  explicit Recorder(const Map& m) : map_(m) {}

  // Takes the values g holds from the segment just placed; false when they
  // would pass the bounds, and then nothing is kept of the segment.
  bool Take(BuiltGroup* g) {
    Link& link = links_[g];
    if (link.route.Stale(*g)) {
      if (link.mapGroup == nullptr) link.mapGroup = map_.FindGroupFor(*g);  // a group's identity never changes
      static const TransGroup kNone;  // a group the map lacks routes nothing
      link.route.Make(link.mapGroup != nullptr ? *link.mapGroup : kNone, *g, [](const TransField&) { return true; });
    }
    segment_.clear();
    size_t bytes = 0;
    link.route.Pass(g, [&](const TransField& f, std::string_view v) {
      segment_.push_back({f.GivenIndex, std::string(v)});
      bytes += v.size();
      return errs::Error();
    });
    if (values_.size() + segment_.size() > kSampleValuesMax || bytes_ + bytes > kSampleTextMax) return false;
    bytes_ += bytes;
    for (SampleValue& v : segment_) values_.push_back(std::move(v));
    return true;
  }

  std::vector<SampleValue> Values() && { return std::move(values_); }

 private:
  const Map& map_;
  std::unordered_map<const BuiltGroup*, Link> links_;
  std::vector<SampleValue> segment_;
  std::vector<SampleValue> values_;
  size_t bytes_ = 0;
};

}  // namespace

errs::Error RecordSampleValues(Dictionary* dictionary, EdiParser* input, Map* m) {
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
  m->SampleValues = std::move(recorder).Values();
  return errs::Error();
}

}  // namespace translate
