#include "translate/transactions/transactions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace translate {
namespace {

// "AK5 in 1000" for a segment in a loop, "BEG" outside any; "-" when the
// segment has no place.
std::string Where(const TransactionSet& set, int at) {
  if (at < 0) return "-";
  const TableSegment& s = set.Segments[static_cast<size_t>(at)];
  if (s.Loop < 0) return std::string(s.SegmID);
  const TableLoop& loop = set.Loops[static_cast<size_t>(s.Loop)];
  return std::string(s.SegmID) + (set.Opens(static_cast<size_t>(at)) ? " opens " : " in ") +
         std::string(loop.LoopID);
}

TEST(TransactionsTest, SetsHaveTheirTables) {
  const TransactionSet* ack = FindTransactionSet("997");
  ASSERT_NE(ack, nullptr);
  ASSERT_EQ(ack->Segments.size(), 6u);  // AK1 AK2 AK3 AK4 AK5 AK9, AK2 and AK3 opening loops
  ASSERT_EQ(ack->Loops.size(), 2u);
  const TableLoop& ak2 = ack->Loops[0];
  EXPECT_EQ(ak2.LoopID, "1000");
  EXPECT_EQ(ack->Segments[ak2.Opener].SegmID, "AK2");
  EXPECT_EQ(ak2.Parent, -1);
  EXPECT_EQ(ak2.MaxUse, 0);  // unbounded
  EXPECT_EQ(ack->Loops[1].Parent, 0);
  EXPECT_EQ(ack->Segments[ak2.End].SegmID, "AK9");  // the first after the loop
  const TableSegment& ak5 = ack->Segments[ak2.End - 1];
  EXPECT_EQ(ak5.SegmID, "AK5");
  EXPECT_EQ(ak5.Loop, 0);
  EXPECT_TRUE(ak5.Mandatory);
  EXPECT_EQ(ak5.MaxUse, 1);

  const TransactionSet* order = FindTransactionSet("850");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Segments.front().SegmID, "BEG");
  EXPECT_EQ(order->Segments.back().SegmID, "AMT");  // in the CTT loop

  EXPECT_EQ(FindTransactionSet("999"), nullptr);  // not a 004010 set
  EXPECT_EQ(FindTransactionSet(""), nullptr);
}

// Segments met in order find their places, loops repeating at their opening
// segment and entered only there.
TEST(TransactionsTest, PlacerFollowsTheLoops) {
  struct Case {
    const char* set;
    std::vector<const char*> segments;
    std::vector<const char*> want;
  } cases[] = {
      {"997",
       {"AK1", "AK2", "AK5", "AK2", "AK3", "AK4", "AK5", "AK9"},
       {"AK1", "AK2 opens 1000", "AK5 in 1000", "AK2 opens 1000", "AK3 opens 1100", "AK4 in 1100", "AK5 in 1000",
        "AK9"}},
      // The heading's N1 loop repeats; the N1 inside the line item loop is
      // another loop; REF after PO1 is the line's.
      {"850",
       {"BEG", "REF", "FOB", "N1", "N3", "N4", "N1", "N3", "PO1", "PID", "REF", "N1", "PO1", "CTT"},
       {"BEG", "REF", "FOB", "N1 opens 4000", "N3 in 4000", "N4 in 4000", "N1 opens 4000", "N3 in 4000",
        "PO1 opens 8000", "PID opens 8150", "REF in 8000", "N1 opens 8600", "PO1 opens 8000", "CTT opens 9000"}},
      // A segment with no place after the last one placed is refused, and
      // placing goes on from where it was.
      {"850", {"BEG", "N3", "BEG", "PO1", "BEG", "CTT"}, {"BEG", "-", "-", "PO1 opens 8000", "-", "CTT opens 9000"}},
      {"856",
       {"BSN", "HL", "TD5", "N1", "HL", "PRF", "HL", "LIN", "SN1", "CTT"},
       {"BSN", "HL opens 1000", "TD5 in 1000", "N1 opens 1300", "HL opens 1000", "PRF in 1000", "HL opens 1000",
        "LIN in 1000", "SN1 in 1000", "CTT"}},
  };
  for (const Case& c : cases) {
    const TransactionSet* set = FindTransactionSet(c.set);
    ASSERT_NE(set, nullptr) << c.set;
    TablePlacer placer(*set);
    std::vector<std::string> got;
    for (const char* s : c.segments) got.push_back(Where(*set, placer.Place(s)));
    EXPECT_EQ(got, std::vector<std::string>(c.want.begin(), c.want.end())) << c.set;
  }
}

}  // namespace
}  // namespace translate
