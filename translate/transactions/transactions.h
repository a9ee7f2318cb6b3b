// The transaction-set tables of X12 004010: for each transaction set (850,
// 997, ...) its segments from the one after ST to the one before SE, in the
// order the standard gives them, and the loops they form. The tables are
// compiled into the programs from dict/transactions.tsv.
//
//   const TransactionSet* set = FindTransactionSet("997");
//   TablePlacer placer(*set);
//   int at = placer.Place("AK2");  // the AK2 that opens loop 1000
//   set->Segments[at].Loop         // that loop, in set->Loops
//
// A loop is known by its place in its set, not by its ID, which a few sets
// use at two places.
#ifndef TOVI_TRANSLATE_TRANSACTIONS_TRANSACTIONS_H_
#define TOVI_TRANSLATE_TRANSACTIONS_TRANSACTIONS_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace translate {

// One segment position of a transaction set's table.
struct TableSegment {
  std::string_view SegmID;
  int Loop = -1;           // the innermost loop holding it, in TransactionSet::Loops; -1 outside any
  bool Mandatory = false;  // once per repetition of its loop (or per set)
  int MaxUse = 0;          // uses per repetition of its loop; 0 when unbounded
};

// One loop of a transaction set's table.
struct TableLoop {
  std::string_view LoopID;  // the standard's ID: "1000", "2100"
  int Parent = -1;          // the loop that holds it, -1 at the set's top level
  size_t Opener = 0;        // the segment that begins each repetition, in TransactionSet::Segments
  size_t End = 0;           // one past its last segment, its inner loops' included
  bool Mandatory = false;
  int MaxUse = 0;  // repetitions; 0 when unbounded
};

struct TransactionSet {
  std::string_view ID;  // ST01: "850"
  std::vector<TableSegment> Segments;
  std::vector<TableLoop> Loops;

  // Whether the segment at position i begins a repetition of its loop.
  bool Opens(size_t i) const {
    const int loop = Segments[i].Loop;
    return loop >= 0 && Loops[static_cast<size_t>(loop)].Opener == i;
  }
};

// The table of the transaction set with ST01 id, or null when there is none.
const TransactionSet* FindTransactionSet(std::string_view id);

// Places the segments of one transaction set, met in the order they come in
// an interchange (or in a map), at their positions in the set's table, the
// way a reader of the set follows its loops: the next segment is looked for
// after the last one placed, first in the loop that holds it, where a
// segment that opens the loop begins a new repetition, then in the loops
// around it, outwards. A loop is entered only at its opening segment.
class TablePlacer {
 public:
  // set must outlive the placer.
  explicit TablePlacer(const TransactionSet& set) : set_(set) {}

  // The position of segm_id in the set's table, or -1 when the table has no
  // place for it after the segment placed last, which then stays the last.
  int Place(std::string_view segm_id);

 private:
  // Whether the segment at i can follow within loop scope (-1: the set):
  // it is one of the loop's own, or opens a loop directly inside it.
  bool enterable(size_t i, int scope) const;

  const TransactionSet& set_;
  int last_ = -1;  // the segment placed last
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_TRANSACTIONS_TRANSACTIONS_H_
