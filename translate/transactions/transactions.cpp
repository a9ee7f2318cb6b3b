/*
 * Builds, on first lookup, one table per transaction set from compiled-in tab-separated rows, and
 * places segments at their positions in such a table. Each row gives a set ID, a loop depth, a
 * kind ("L" for a loop), a loop ID, a segment ID, "M" when mandatory and a maximum use. A loop's
 * End is written only when a shallower row, a new set or the end of the text closes it.
 * TablePlacer keeps the last placed position and looks forward from it, widening its scope
 * outwards one loop at a time.
 */
#include "translate/transactions/transactions.h"

#include <map>
#include <stdexcept>
#include <string>

namespace translate {

namespace {

#include "transactions_table.inc"

// The next tab-separated field of *line, taken off its front.
std::string_view NextField(std::string_view* line) {
  const size_t tab = line->find('\t');
  std::string_view field = line->substr(0, tab);
  // Without a tab the whole rest is the field and the line becomes empty: "850\t1" gives "850" and
  // leaves "1".
  line->remove_prefix(tab == std::string_view::npos ? line->size() : tab + 1);
  return field;
}

int ToInt(std::string_view text) {
  // ">1" reads as 0, which the table structs take as unbounded.
  if (text == ">1") return 0;  // unbounded
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw std::logic_error("transaction-set tables: bad number " + std::string(text));
    v = v * 10 + (c - '0');
  }
  return v;
}

// Reads the compiled-in rows into one TransactionSet per set ID. The rows
// were checked when they were generated, so a row out of shape is a fault
// of the build, not of any data.
class TableReader {
 public:
  std::map<std::string_view, TransactionSet> Read() {
    std::string_view text(kTransactionsTsv, sizeof kTransactionsTsv - 1);
    while (!text.empty()) {
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!line.empty()) row(line);
    }
    // With no rows open_ is empty, so set_ is never used while still null.
    closeLoops(0);
    return std::move(sets_);
  }

 private:
  void row(std::string_view line) {
    const std::string_view set_id = NextField(&line);
    const int depth = ToInt(NextField(&line));
    const std::string_view kind = NextField(&line);
    const std::string_view loop_id = NextField(&line);
    const std::string_view segm = NextField(&line);
    const bool mandatory = NextField(&line) == "M";
    const int max_use = ToInt(NextField(&line));
    if (set_ == nullptr || set_->ID != set_id) {
      // Loops are closed before set_ moves on, since closeLoops writes End into set_.
      closeLoops(0);
      set_ = &sets_[set_id];
      set_->ID = set_id;
    }
    closeLoops(static_cast<size_t>(depth));
    // After the deeper loops are closed, a row may not lie deeper than the loops still open, such
    // as depth 2 under a single open loop.
    if (depth != static_cast<int>(open_.size())) {
      throw std::logic_error("transaction-set tables: set " + std::string(set_id) + " skips a loop level");
    }
    const int parent = open_.empty() ? -1 : open_.back();
    if (kind == "L") {
      // Opener is the index the next segment row will take, the loop's opening segment.
      set_->Loops.push_back({loop_id, parent, set_->Segments.size(), 0, mandatory, max_use});
      open_.push_back(static_cast<int>(set_->Loops.size() - 1));
      return;
    }
    set_->Segments.push_back({segm, parent, mandatory, max_use});
  }

  // Ends the open loops deeper than depth.
  void closeLoops(size_t depth) {
    while (open_.size() > depth) {
      set_->Loops[static_cast<size_t>(open_.back())].End = set_->Segments.size();
      open_.pop_back();
    }
  }

  std::map<std::string_view, TransactionSet> sets_;
  TransactionSet* set_ = nullptr;
  std::vector<int> open_;  // the loops holding the next row, outermost first
};

}  // namespace

const TransactionSet* FindTransactionSet(std::string_view id) {
  // Built once; the string_views point into the compiled-in text, which outlives every caller.
  static const std::map<std::string_view, TransactionSet> sets = TableReader().Read();
  auto it = sets.find(id);
  return it == sets.end() ? nullptr : &it->second;
}

bool TablePlacer::enterable(size_t i, int scope) const {
  const int loop = set_.Segments[i].Loop;
  if (loop == scope) return true;
  return set_.Opens(i) && set_.Loops[static_cast<size_t>(loop)].Parent == scope;
}

int TablePlacer::Place(std::string_view segm_id) {
  const std::vector<TableSegment>& segs = set_.Segments;
  int scope = last_ < 0 ? -1 : segs[static_cast<size_t>(last_)].Loop;
  while (true) {
    const size_t end = scope < 0 ? segs.size() : set_.Loops[static_cast<size_t>(scope)].End;
    for (size_t i = static_cast<size_t>(last_ + 1); i < end; i++) {
      if (segs[i].SegmID == segm_id && enterable(i, scope)) return last_ = static_cast<int>(i);
    }
    if (scope < 0) return -1;
    const TableLoop& loop = set_.Loops[static_cast<size_t>(scope)];
    // With open loops [0], inside which loop 1 is open and AK4 was placed last, a new AK2 that
    // finds no later position goes back to loop 0's opener.
    if (segs[loop.Opener].SegmID == segm_id) return last_ = static_cast<int>(loop.Opener);  // a new repetition
    scope = loop.Parent;
  }
}

}  // namespace translate
