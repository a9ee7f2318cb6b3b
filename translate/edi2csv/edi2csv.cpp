#include "translate/edi2csv/edi2csv.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/path.h"
#include "translate/builder/structure.h"
#include "translate/edi2csv/rowwriter.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

// The value count at which the run looks for a stop request.
constexpr int64_t kStopCheckEvery = 50;
// A warning names this many findings, then only counts the others.
constexpr size_t kFindingsNamed = 5;

// "a; b; c; and 4 more": findings for one warning line.
std::string JoinFindings(const std::vector<std::string>& named, int64_t more) {
  std::string out;
  for (const std::string& f : named) {
    if (!out.empty()) out += "; ";
    out += f;
  }
  if (more > 0) out += "; and " + std::to_string(more) + " more";
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Control numbers and counts are numbers where both texts are, so that
// "0001" and "1" agree; other texts agree when they are equal.
bool SameNumber(std::string_view a, std::string_view b) {
  if (!AllDigits(a) || !AllDigits(b)) return a == b;
  auto strip = [](std::string_view s) { return s.substr(std::min(s.find_first_not_of('0'), s.size() - 1)); };
  return strip(a) == strip(b);
}

std::string_view ElementAt(const std::vector<std::string_view>& elems, size_t pos) {
  return pos < elems.size() ? elems[pos] : std::string_view();
}

// "SE02": how a finding names an element.
std::string ElementName(std::string_view segm_id, int position) {
  return errs::Sprintf("%.*s%02d", static_cast<int>(segm_id.size()), segm_id.data(), position);
}

// The header of a transaction set, and where it names the set (ST01).
constexpr std::string_view kSetHeader = EnvelopeAt(EnvelopeLevel::TransactionSet).Header;
constexpr int kSetIdPos = PositionOf(kSetHeader, EnvelopeRole::SetIdentifier);

// Follows the envelopes around the segments read. A header that the next
// header, an outer trailer or the end of the file finds still open cuts the
// file short: that fails it. A trailer whose control number or count
// disagrees with its header is common in files written by hand: that only
// gives a warning.
class EnvelopeCheck {
 public:
  explicit EnvelopeCheck(std::string file) : file_(std::move(file)) {}

  // Takes the next segment (elems[0] is its ID).
  errs::Error Segment(const std::vector<std::string_view>& elems) {
    const std::string_view id = elems[0];
    if (const Envelope* e = EnvelopeOpenedBy(id)) return openLevel(*e, elems);
    if (const Envelope* e = EnvelopeClosedBy(id)) return closeLevel(*e, elems);
    if (open_[kSet].open) open_[kSet].count++;
    return errs::Error();
  }

  // At the end of the input: fails when an envelope is still open.
  errs::Error End() const {
    std::vector<std::string> missing;  // innermost first
    for (int k = kLevels - 1; k >= 0; k--) {
      if (open_[k].open) missing.push_back("the " + std::string(kEnvelopes[k].Trailer) + " of " + name(k));
    }
    if (missing.empty()) return errs::Error();
    std::string text = missing[0];
    for (size_t i = 1; i < missing.size(); i++) text += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return errs::Errorf(errs::Kind::kInvalidData, "%s ends before %s", file_.c_str(), text.c_str());
  }

  // One text naming what disagrees; nothing when all agrees.
  void Warnings(std::vector<std::string>* out) const {
    if (!findings_.empty()) out->push_back(JoinFindings(findings_, moreFindings_));
  }

 private:
  static constexpr int kLevels = static_cast<int>(kEnvelopes.size());
  static constexpr int kSet = static_cast<int>(EnvelopeLevel::TransactionSet);

  // Where an envelope's numbers stand: its control number in the header
  // (ISA13, GS06, ST02), its count and the repeated number in the trailer.
  struct Positions {
    int headerNumber, trailerCount, trailerNumber;
  };
  static constexpr std::array<Positions, kLevels> kPositions = [] {
    std::array<Positions, kLevels> out{};
    for (int k = 0; k < kLevels; k++) {
      const Envelope& e = kEnvelopes[k];
      out[k] = {PositionOf(e.Header, EnvelopeRole::ControlNumber), PositionOf(e.Trailer, EnvelopeRole::Count),
                PositionOf(e.Trailer, EnvelopeRole::ControlNumber)};
    }
    return out;
  }();

  struct Open {
    bool open = false;
    std::string number;  // the header's control number
    int64_t count = 0;   // what the trailer's count counts
  };

  std::string name(int k) const { return std::string(kEnvelopes[k].What) + " " + open_[k].number; }

  // The innermost envelope inside level k that is still open, as a failure
  // at the segment id.
  errs::Error notClosed(int k, std::string_view id, const char* before) const {
    for (int inner = kLevels - 1; inner >= k; inner--) {
      if (!open_[inner].open) continue;
      const std::string_view trailer = kEnvelopes[inner].Trailer;
      return errs::Errorf(errs::Kind::kInvalidData, "%s: %s is not closed by its %.*s before %s%.*s", file_.c_str(),
                          name(inner).c_str(), static_cast<int>(trailer.size()), trailer.data(), before,
                          static_cast<int>(id.size()),
                          id.data());
    }
    return errs::Error();
  }

  errs::Error openLevel(const Envelope& e, const std::vector<std::string_view>& elems) {
    const int k = static_cast<int>(e.Level);
    if (errs::Error err = notClosed(k, elems[0], "the next ")) return err;
    Open& o = open_[k];
    o.open = true;
    o.number.assign(ElementAt(elems, static_cast<size_t>(kPositions[k].headerNumber)));
    o.count = k == kSet ? 1 : 0;  // a transaction set counts its own ST
    if (k > 0 && open_[k - 1].open) open_[k - 1].count++;
    return errs::Error();
  }

  errs::Error closeLevel(const Envelope& e, const std::vector<std::string_view>& elems) {
    const int k = static_cast<int>(e.Level);
    if (errs::Error err = notClosed(k + 1, elems[0], "the ")) return err;
    Open& o = open_[k];
    if (!o.open) {
      addFinding(std::string(e.Trailer) + " without its " + std::string(e.Header));
      return errs::Error();
    }
    o.open = false;
    if (k == kSet) o.count++;
    const Positions& pos = kPositions[k];
    const std::string_view count = ElementAt(elems, static_cast<size_t>(pos.trailerCount));
    const std::string_view number = ElementAt(elems, static_cast<size_t>(pos.trailerNumber));
    if (!SameNumber(count, std::to_string(o.count))) {
      addFinding(errs::Sprintf("%s: %s is %.*s, counted %lld", name(k).c_str(),
                               ElementName(e.Trailer, pos.trailerCount).c_str(), static_cast<int>(count.size()),
                               count.data(), static_cast<long long>(o.count)));
    }
    if (!SameNumber(number, o.number)) {
      addFinding(errs::Sprintf("%s: %s is %.*s, %s is %s", name(k).c_str(),
                               ElementName(e.Trailer, pos.trailerNumber).c_str(), static_cast<int>(number.size()),
                               number.data(), ElementName(e.Header, pos.headerNumber).c_str(), o.number.c_str()));
    }
    return errs::Error();
  }

  void addFinding(std::string text) {
    if (findings_.size() < kFindingsNamed) {
      findings_.push_back(std::move(text));
    } else {
      moreFindings_++;
    }
  }

  std::string file_;
  Open open_[kLevels];
  std::vector<std::string> findings_;
  int64_t moreFindings_ = 0;
};

// The transaction sets a map admits: the ST01 sample values of its ST
// groups. A map without one admits any set.
std::vector<std::string> AdmittedSets(const Map& m) {
  std::vector<std::string> sets;
  for (const TransGroup& g : m.Groups) {
    if (g.SegmID != kSetHeader) continue;
    for (const TransField& f : g.Fields) {
      if (f.SegmID == kSetHeader && f.Index == kSetIdPos && !f.Val.empty() &&
          std::find(sets.begin(), sets.end(), f.Val) == sets.end()) {
        sets.push_back(f.Val);
      }
    }
  }
  return sets;
}

errs::Error CheckTransactionSet(const std::vector<std::string>& admitted, std::string_view set) {
  if (admitted.empty() || std::find(admitted.begin(), admitted.end(), set) != admitted.end()) {
    return errs::Error();
  }
  std::string sets;
  for (const std::string& a : admitted) sets += (sets.empty() ? "" : " or ") + a;
  return errs::Errorf(errs::Kind::kInvalidData, "transaction set %.*s does not match the map's %s",
                      static_cast<int>(set.size()), set.data(), sets.c_str());
}

// Why a value found no place in the CSV.
enum class Unplaced {
  kNoGroup,          // the map has no group for the segment
  kUnknownSegment,   // the dictionary lacks the segment
  kUnknownPosition,  // the dictionary defines no such element position
  kNoField,          // the map's group has no field at the position
  kUndecided,        // the position is not yet chosen as a column or left out
  kNotTheConstant,   // the value differs from an unmapped constant's
};

// A value of the current segment that found no place: the element (position
// 0: the segment as a whole), its value and, for kNotTheConstant, the map's
// constant. The views live as long as the segment.
struct Stray {
  Stray(Unplaced why, std::string_view segm, int position = 0, std::string_view value = {})
      : why(why), segm(segm), position(position), value(value) {}

  Unplaced why;
  std::string_view segm;
  int position;
  std::string_view value;
  std::string_view constant;
  std::string_view group;  // kNoGroup: the name of the segment's group
};

// How long a value may be in a message before it is cut.
constexpr size_t kValueShown = 40;

// The value as a message quotes it: cut after kValueShown bytes, at the
// start of a UTF-8 character, with "..." after a cut.
std::string Shown(std::string_view v) {
  if (v.size() <= kValueShown) return "\"" + std::string(v) + "\"";
  size_t cut = kValueShown;
  while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) cut--;
  return "\"" + std::string(v.substr(0, cut)) + "...\"";
}

// What the map lacks, as a clause of the failure.
std::string Reason(const Stray& s) {
  const std::string elem = ElementName(s.segm, s.position);
  switch (s.why) {
    case Unplaced::kNoGroup:
      return "the map has no group for " + std::string(s.group);
    case Unplaced::kUnknownSegment:
      return "the standards dictionary does not know segment " + std::string(s.segm);
    case Unplaced::kUnknownPosition:
      return "the standards dictionary defines no " + elem;
    case Unplaced::kNoField:
      return "the map has no field for " + elem;
    case Unplaced::kUndecided:
      return "the map has not chosen yet whether " + elem + " is a column";
    case Unplaced::kNotTheConstant:
      return "the map holds " + elem + " as the constant " + Shown(s.constant);
  }
  return std::string();
}

// How the warning names a stray: one entry per segment, position or
// contradicted constant value.
std::string EntryName(const Stray& s) {
  const std::string elem = ElementName(s.segm, s.position);
  switch (s.why) {
    case Unplaced::kNoGroup:
      return std::string(s.group);
    case Unplaced::kUnknownSegment:
      return std::string(s.segm) + " (not in the dictionary)";
    case Unplaced::kUnknownPosition:
      return elem + " (not in the dictionary)";
    case Unplaced::kNoField:
      return elem;
    case Unplaced::kUndecided:
      return elem + " (no choice made yet)";
    case Unplaced::kNotTheConstant:
      return elem + " " + Shown(s.value) + " (the map's constant is " + Shown(s.constant) + ")";
  }
  return std::string();
}

// Data the map has no place for. A map that fails on it fails the file at
// the first stray, naming where it stands and how to take it; otherwise
// each kind of stray is counted, in the order first met, for one warning.
class Strays {
 public:
  Strays(const Map& m, const EdiParser* input)
      : input_(input), fail_(m.OnUnexpected == UnexpectedData::Fail), mapName_(m.MapName) {}

  errs::Error Add(const Stray& s) {
    if (fail_) return failure(s);
    std::string name = EntryName(s);
    auto it = index_.find(name);
    if (it == index_.end()) {
      it = index_.emplace(name, entries_.size()).first;
      entries_.push_back({std::move(name), 0});
    }
    entries_[it->second].count++;
    return errs::Error();
  }

  // A segment as a whole: names its first value, when it has one.
  errs::Error AddSegment(Unplaced why, std::string_view group) {
    const std::vector<std::string_view>& elems = input_->Elements;
    Stray s(why, elems[0]);
    s.group = group;
    if (fail_) {
      for (size_t j = 1; j < elems.size() && s.value.empty(); j++) {
        if (elems[j].empty()) continue;
        s.position = static_cast<int>(j);
        s.value = elems[j];
      }
    }
    return Add(s);
  }

  void Warnings(std::vector<std::string>* out) const {
    if (entries_.empty()) return;
    std::string text = "left out, not in the map: ";
    const size_t named = std::min(entries_.size(), kEntriesNamed);
    for (size_t i = 0; i < named; i++) {
      if (i > 0) text += ", ";
      text += entries_[i].name + " \u00d7" + std::to_string(entries_[i].count);
    }
    if (named < entries_.size()) text += ", and " + std::to_string(entries_.size() - named) + " more";
    out->push_back(std::move(text));
  }

 private:
  static constexpr size_t kEntriesNamed = 20;

  struct Entry {
    std::string name;
    int64_t count;
  };

  errs::Error failure(const Stray& s) const {
    std::string where = errs::Sprintf("segment %lld", static_cast<long long>(input_->SegmIndex));
    if (input_->Line > 1) where += errs::Sprintf(" (line %lld)", static_cast<long long>(input_->Line));
    const std::string what = s.position > 0 ? ElementName(s.segm, s.position) + " " + Shown(s.value)
                                            : std::string(s.segm);
    const std::string map = "\"" + mapName_ + "\"";
    return errs::Errorf(errs::Kind::kInvalidData,
                        "%s: unexpected data at %s, %s: %s; to take it, extend the map from this file "
                        "(tovimap extend %s --sample %s) or set the map to warn about unexpected data and "
                        "translate the rest (tovimap edit %s --on-unexpected warn)",
                        paths::BaseName(input_->Path()).c_str(), where.c_str(), what.c_str(), Reason(s).c_str(),
                        map.c_str(), input_->Path().c_str(), map.c_str());
  }

  const EdiParser* input_;
  const bool fail_;
  const std::string mapName_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// Moves the values of one segment from the input's structure into the row
// writer, through the map's group for it, and hands what has no place
// there to the strays.
class ValuePump {
 public:
  ValuePump(const Map* m, CsvRowWriter* csv, Strays* strays) : map_(m), csv_(csv), strays_(strays) {}

  // Takes the values of g the segment segm_id just set: the mapped ones
  // into the row writer, in the order of the map group's fields (*count
  // grows by those placed), the others to the strays when they have no
  // place.
  errs::Error Take(BuiltGroup* g, std::string_view segm_id, int64_t* count) {
    const Link& link = linkOf(g);
    if (link.mapGroup == nullptr) return strays_->AddSegment(Unplaced::kNoGroup, g->MetaID);
    const bool occurrence = std::find(link.combined.begin(), link.combined.end(), segm_id) != link.combined.end();
    if (occurrence) {
      indices_.clear();
      values_.clear();
    }
    for (const auto& [mf, pos] : link.pairs) {
      std::string& v = g->values[pos];
      if (occurrence && mf->SegmID == segm_id) {
        indices_.push_back(mf->GivenIndex);
        values_.push_back(v);
        if (!v.empty()) ++*count;
        continue;
      }
      if (v.empty()) continue;
      ++*count;
      if (errs::Error err = csv_->SetValue(mf->GivenIndex, v, map_->CombineSep)) return err;
      v.clear();  // a value is taken only once; the buffer stays for the next
    }
    if (occurrence) {
      if (errs::Error err = csv_->SetOccurrence(indices_, values_, map_->CombineSep)) return err;
      for (const auto& [mf, pos] : link.pairs) {
        if (mf->SegmID == segm_id) g->values[pos].clear();
      }
    }
    for (const Check& c : link.checks) {
      std::string& v = g->values[c.pos];
      if (v.empty()) continue;
      if (c.why != Unplaced::kNotTheConstant || v != c.mapField->Val) {
        const TransField& f = g->Fields[c.pos];
        Stray s(c.why, f.SegmID, f.Index, v);
        if (c.mapField != nullptr) s.constant = c.mapField->Val;
        if (errs::Error err = strays_->Add(s)) return err;
      }
      v.clear();  // a segment that lacks the position leaves it empty
    }
    return errs::Error();
  }

 private:
  // A field of g whose value has no column: where it is, why, and the map's
  // field at its position, if any.
  struct Check {
    size_t pos;
    Unplaced why;
    const TransField* mapField;
  };

  // The mapped fields of g's map group, each with the position of its
  // field in g, and the fields of g a value has no place at. Positions
  // shift only when g gains a field, so the link is made again when g's
  // field count changes.
  struct Link {
    const TransGroup* mapGroup = nullptr;
    bool found = false;
    size_t fieldsSeen = SIZE_MAX;
    std::vector<std::pair<const TransField*, size_t>> pairs;
    std::vector<Check> checks;
    // The segments whose mapped fields all combine (with a combine
    // separator to join them): their occurrences in a row go to the row
    // writer together, so that their cells' parts stay aligned.
    std::vector<std::string> combined;
  };

  const Link& linkOf(const BuiltGroup* g) {
    Link& link = links_[g];
    if (link.fieldsSeen == g->Fields.size()) return link;
    if (!link.found) {
      link.mapGroup = map_->FindGroupFor(*g);  // a group's identity never changes
      link.found = true;
    }
    link.fieldsSeen = g->Fields.size();
    link.pairs.clear();
    link.checks.clear();
    if (link.mapGroup == nullptr) return link;
    link.combined.clear();
    std::vector<std::string> split;  // segments with a mapped field that does not combine
    for (const TransField& mf : link.mapGroup->Fields) {
      if (!mf.Mapped) continue;
      if (const size_t i = fieldOf(*g, mf); i < g->Fields.size()) link.pairs.emplace_back(&mf, i);
      const bool aligned = mf.CombineValues && !map_->CombineSep.empty() && map_->KeyRule >= kDocumentRule;
      std::vector<std::string>& list = aligned ? link.combined : split;
      if (std::find(list.begin(), list.end(), mf.SegmID) == list.end()) list.push_back(mf.SegmID);
    }
    std::erase_if(link.combined, [&](const std::string& id) {
      return std::find(split.begin(), split.end(), id) != split.end();
    });
    for (size_t i = 0; i < g->Fields.size(); i++) {
      const TransField* mf = fieldAt(*link.mapGroup, g->Fields[i]);
      if (const std::optional<Unplaced> why = Unplace(mf)) link.checks.push_back({i, *why, mf});
    }
    return link;
  }

  // Why a value at the map field mf (null: none) has no place in the CSV;
  // nothing when it has one, or when the user dropped it by choice. The
  // envelope's constants are rewritten when EDI is written, so a value that
  // differs there is no loss.
  static std::optional<Unplaced> Unplace(const TransField* mf) {
    if (mf == nullptr) return Unplaced::kNoField;
    if (mf->Mapped) return std::nullopt;
    if (mf->Undecided) return Unplaced::kUndecided;
    if (mf->IsConst && !mf->IsFunc && !IsEnvelopeSegment(mf->SegmID)) return Unplaced::kNotTheConstant;
    return std::nullopt;
  }

  // The position in g of the field for f's element; g.Fields.size() when none.
  static size_t fieldOf(const TransGroup& g, const TransField& f) {
    for (size_t i = 0; i < g.Fields.size(); i++) {
      if (g.Fields[i].Index == f.Index && g.Fields[i].SegmID == f.SegmID) return i;
    }
    return g.Fields.size();
  }

  static const TransField* fieldAt(const TransGroup& g, const TransField& f) {
    const size_t i = fieldOf(g, f);
    return i < g.Fields.size() ? &g.Fields[i] : nullptr;
  }

  const Map* map_;
  CsvRowWriter* csv_;
  Strays* strays_;
  std::unordered_map<const BuiltGroup*, Link> links_;
  std::vector<int32_t> indices_;          // of the occurrence being taken
  std::vector<std::string_view> values_;  // its values
};

}  // namespace

namespace {

// One file's translation; what it found to warn about outlives a failure.
class EdiToCsv {
 public:
  EdiToCsv(const Map& m, Dictionary* dictionary, EdiParser* input, Sink* out, const StopCheck& stop)
      : input_(input),
        csv_(out),
        structure_(dictionary, m.KeyRule),
        strays_(m, input),
        pump_(&m, &csv_, &strays_),
        checkPoints_(stop, kStopCheckEvery),
        envelopes_(paths::BaseName(input->Path())),
        admitted_(AdmittedSets(m)) {
    DeclareMappedColumns(m, &csv_);
  }

  errs::Error Run() {
    for (;;) {
      errs::Error err = input_->ReadSegment();
      if (errs::IsEndOfInput(err)) break;
      if (err) return err;
      if ((err = envelopes_.Segment(input_->Elements))) return err;
      if (input_->Elements[0] == kSetHeader &&
          (err = CheckTransactionSet(admitted_, ElementAt(input_->Elements, static_cast<size_t>(kSetIdPos))))) {
        return err;
      }
      int64_t count = 0;
      if ((err = place(&count))) return err;
      if (checkPoints_.Passed(count)) return errs::Stopped();
    }
    if (errs::Error err = envelopes_.End()) return err;
    // The last row, and the header when no row came before.
    return csv_.Flush();
  }

  void Warnings(std::vector<std::string>* out) const {
    envelopes_.Warnings(out);
    strays_.Warnings(out);
  }

 private:
  // Places the segment and hands its values on; what has no place in the
  // map goes to the strays.
  errs::Error place(int64_t* count) {
    BuiltGroup* g;
    if (errs::Error err = structure_.PlaceSegment(*input_, &g)) return err;
    if (g == nullptr) return strays_.AddSegment(Unplaced::kUnknownSegment, std::string_view());
    if (errs::Error err = beyondDictionary()) return err;
    return pump_.Take(g, input_->Elements[0], count);
  }

  // Values at positions past the last one the dictionary defines for the
  // segment, which the structure has no field for.
  errs::Error beyondDictionary() {
    const std::vector<std::string_view>& elems = input_->Elements;
    const SegmPlan* plan = structure_.Plan(elems[0]);
    for (size_t j = plan->elems.size(); j < elems.size(); j++) {
      if (elems[j].empty()) continue;
      if (errs::Error err = strays_.Add(Stray(Unplaced::kUnknownPosition, elems[0], static_cast<int>(j), elems[j]))) {
        return err;
      }
    }
    return errs::Error();
  }

  EdiParser* input_;
  CsvRowWriter csv_;
  StructureBuilder structure_;
  Strays strays_;
  ValuePump pump_;
  CheckPoints checkPoints_;
  EnvelopeCheck envelopes_;
  const std::vector<std::string> admitted_;
};

}  // namespace

errs::Error TranslateEdiToCsv(const Map& m, Dictionary* dictionary, EdiParser* input, Sink* out,
                              const StopCheck& stop, std::vector<std::string>* warnings) {
  EdiToCsv t(m, dictionary, input, out, stop);
  errs::Error err = t.Run();
  if (warnings != nullptr) t.Warnings(warnings);
  return err;
}

errs::Error WriteSampleDocument(const Map& m, Sink* out) {
  CsvRowWriter csv(out);
  DeclareMappedColumns(m, &csv);
  // Each group below stands for its own map group and is given only the
  // values of mapped fields, so nothing is ever unexpected and the strays,
  // which would name an input, are never asked.
  Strays strays(m, nullptr);
  ValuePump pump(&m, &csv, &strays);
  std::vector<BuiltGroup> groups(m.Groups.size());  // never grows: the pump keeps their addresses
  std::unordered_map<int32_t, std::pair<size_t, size_t>> fields;  // GivenIndex -> group, field
  for (size_t gi = 0; gi < m.Groups.size(); gi++) {
    static_cast<TransGroup&>(groups[gi]) = m.Groups[gi];
    groups[gi].values.resize(m.Groups[gi].Fields.size());
    for (size_t fi = 0; fi < m.Groups[gi].Fields.size(); fi++) {
      fields.try_emplace(m.Groups[gi].Fields[fi].GivenIndex, gi, fi);
    }
  }
  for (const SampleSegment& segment : m.SampleSegments) {
    BuiltGroup* g = nullptr;
    std::string_view segm_id;
    for (const SampleValue& v : segment.Values) {
      auto it = fields.find(v.Field);
      if (it == fields.end()) continue;
      g = &groups[it->second.first];
      const TransField& f = g->Fields[it->second.second];
      segm_id = f.SegmID;
      if (f.Mapped) g->values[it->second.second] = v.Val;
    }
    if (g == nullptr) continue;
    int64_t count = 0;
    if (errs::Error err = pump.Take(g, segm_id, &count)) return err;
  }
  return csv.Flush();
}

}  // namespace translate
