// The transaction sets of an X12 file as lists of elements, for telling
// whether a translation gave back the sets it read, whatever separators and
// line ends either file uses. What a set is compared on: every segment from
// ST to SE with its elements, repetitions and components, trailing empty
// ones dropped (X12 leaves them out), and the control number of ST and SE
// masked, since a writer gives out its own. The envelope (ISA, GS, GE,
// IEA) is not part of any set.
#ifndef TOVI_TESTING_X12SETS_H_
#define TOVI_TESTING_X12SETS_H_

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"
#include "translate/x12/ediparser.h"

namespace x12sets {

// Inside an element, repetitions are joined by kRepetition and components
// by kComponent: characters no X12 data holds, so that two files with
// other separators compare alike.
inline constexpr char kRepetition = '\x1e';
inline constexpr char kComponent = '\x1f';

using Segment = std::vector<std::string>;  // element 0 is the segment ID

struct TransactionSet {
  std::vector<Segment> segments;  // ST first, SE last (when the file has it)
  // "ST01 ST02" as read, before masking: "850 0001".
  std::string label;
};

// The segment as X12 text with "*", ":" and "^" as separators.
inline std::string Text(const Segment& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (i > 0) out += '*';
    for (char c : s[i]) out += c == kComponent ? ':' : c == kRepetition ? '^' : c;
  }
  return out;
}

// The repetition separator ISA11 names from version 00402 on; 0 when none.
inline char RepetitionSeparator(const translate::EdiParser& p) {
  if (p.Elements.size() < 13 || p.Elements[12] < "00402" || p.Elements[11].size() != 1) return 0;
  const unsigned char c = static_cast<unsigned char>(p.Elements[11][0]);
  return std::isalnum(c) || c == ' ' ? 0 : static_cast<char>(c);
}

// Splits text at sep; trailing empty parts dropped (none left for "").
inline std::vector<std::string_view> SplitTrimmed(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t at; sep != 0 && (at = text.find(sep, from)) != std::string_view::npos; from = at + 1) {
    parts.push_back(text.substr(from, at - from));
  }
  parts.push_back(text.substr(from));
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

inline std::string CanonicalElement(std::string_view raw, char repetition, char component) {
  std::string out;
  const std::vector<std::string_view> reps = SplitTrimmed(raw, repetition);
  for (size_t r = 0; r < reps.size(); r++) {
    if (r > 0) out += kRepetition;
    const std::vector<std::string_view> comps = SplitTrimmed(reps[r], component);
    for (size_t c = 0; c < comps.size(); c++) {
      if (c > 0) out += kComponent;
      out += comps[c];
    }
  }
  return out;
}

// The current segment of p in canonical form, trailing empty elements
// dropped.
inline Segment CanonicalSegment(const translate::EdiParser& p, char repetition) {
  Segment s;
  for (size_t i = 0; i < p.Elements.size(); i++) {
    s.push_back(i == 0 ? std::string(p.Elements[0]) : CanonicalElement(p.Elements[i], repetition, p.SubelemSep));
  }
  while (s.size() > 1 && s.back().empty()) s.pop_back();
  return s;
}

// Reads the transaction sets of the X12 text in parser p. A set not closed
// by SE before the next ST or the end is taken as it stands.
inline errs::Error ReadSets(translate::EdiParser* p, std::vector<TransactionSet>* sets) {
  sets->clear();
  bool inside = false;
  char repetition = 0;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    const std::string_view id = p->Elements[0];
    if (id == "ISA") repetition = RepetitionSeparator(*p);
    if (id == "ST") {
      sets->emplace_back();
      sets->back().label = CanonicalElement(p->Elements.size() > 1 ? p->Elements[1] : "", 0, 0) + " " +
                           std::string(p->Elements.size() > 2 ? p->Elements[2] : "");
      inside = true;
    }
    if (!inside) continue;
    Segment s = CanonicalSegment(*p, repetition);
    if ((id == "ST" || id == "SE") && s.size() > 2) s[2] = "#";  // the control number
    sets->back().segments.push_back(std::move(s));
    if (id == "SE") inside = false;
  }
  return errs::IsEndOfInput(err) ? errs::Error() : err;
}

inline errs::Error ReadSetsFromFile(fs::FileSystem* fs, const std::string& path, std::vector<TransactionSet>* sets) {
  std::unique_ptr<translate::EdiParser> p;
  if (errs::Error err = translate::NewEdiParser(fs, path, &p)) return err;
  errs::Error err = ReadSets(p.get(), sets);
  p->Close();
  return err;
}

inline errs::Error ReadSetsFromText(std::string_view text, std::vector<TransactionSet>* sets) {
  std::unique_ptr<translate::EdiParser> p;
  if (errs::Error err = translate::NewEdiParserFromText(text, "text", &p)) return err;
  return ReadSets(p.get(), sets);
}

// Sets each SE01 to the number of segments its set holds: what a writer,
// which counts them, writes where a file read holds another count.
inline void Recount(std::vector<TransactionSet>* sets) {
  for (TransactionSet& set : *sets) {
    Segment& last = set.segments.back();
    if (last[0] == "SE" && last.size() > 1) last[1] = std::to_string(set.segments.size());
  }
}

// How the sets of a written file compare with those of the file read.
struct Comparison {
  size_t wanted = 0;
  size_t got = 0;
  // For each wanted set, whether it came back: the longest run of equal
  // sets in the same order in both files (so one set split in two costs
  // that set, not every set after it).
  std::vector<bool> returned;
  // The first difference, empty when the files hold the same sets: "set 2
  // of 3 (850 0002), segment 5: expected \"PO1*1*10*EA\", got \"PO1*1*10\"".
  std::string firstDifference;

  size_t Returned() const { return static_cast<size_t>(std::count(returned.begin(), returned.end(), true)); }
  bool Same() const { return firstDifference.empty(); }
};

namespace internal {

// Marks in *returned the wanted sets of a longest common subsequence.
inline void MatchInOrder(const std::vector<TransactionSet>& want, const std::vector<TransactionSet>& got,
                         std::vector<bool>* returned) {
  const size_t n = want.size(), m = got.size();
  std::vector<std::vector<uint32_t>> len(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      len[i][j] = want[i].segments == got[j].segments ? len[i + 1][j + 1] + 1 : std::max(len[i + 1][j], len[i][j + 1]);
    }
  }
  returned->assign(n, false);
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (want[i].segments == got[j].segments) {
      (*returned)[i++] = true;
      j++;
    } else if (len[i + 1][j] >= len[i][j + 1]) {
      i++;
    } else {
      j++;
    }
  }
}

inline std::string Quoted(const std::vector<Segment>& segments, size_t k) {
  return k < segments.size() ? "\"" + Text(segments[k]) + "\"" : "nothing (the set ended)";
}

// Where set i of want first differs from set i of got.
inline std::string SetDifference(const std::vector<TransactionSet>& want, const std::vector<TransactionSet>& got,
                                 size_t i) {
  const std::vector<Segment>& a = want[i].segments;
  const std::vector<Segment>& b = got[i].segments;
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) k++;
  return "set " + std::to_string(i + 1) + " of " + std::to_string(want.size()) + " (" + want[i].label +
         "), segment " + std::to_string(k + 1) + ": expected " + Quoted(a, k) + ", got " + Quoted(b, k);
}

}  // namespace internal

inline Comparison Compare(const std::vector<TransactionSet>& want, const std::vector<TransactionSet>& got) {
  Comparison c;
  c.wanted = want.size();
  c.got = got.size();
  internal::MatchInOrder(want, got, &c.returned);
  for (size_t i = 0; i < want.size() && i < got.size(); i++) {
    if (want[i].segments != got[i].segments) {
      c.firstDifference = internal::SetDifference(want, got, i);
      return c;
    }
  }
  if (want.size() != got.size()) {
    c.firstDifference = "expected " + std::to_string(want.size()) + " transaction sets, got " +
                        std::to_string(got.size());
    if (got.size() < want.size()) c.firstDifference += "; set " + std::to_string(got.size() + 1) + " (" +
                                                       want[got.size()].label + ") is missing";
  }
  return c;
}

}  // namespace x12sets

#endif  // TOVI_TESTING_X12SETS_H_
