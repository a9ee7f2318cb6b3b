/*
 * Tests how the structure builder names fields, places them in groups and finds groups.
 * EncodeFieldName is checked against a table of inputs and expected outputs. The AddField tests
 * make calls in a set order, then compare each field's (segment, index) layout and the values list
 * that runs beside the fields. StructureBuilder is tested for LastGroupIndex and FindGroup.
 */
#include "translate/builder/structure.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace translate {
namespace {

TEST(EncodeFieldNameTest, ReplacementTable) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"N1 - Ship To_Entity Identifier Code", "N1_ShipTo_EntityIdentifierCode"},
      {"Buyer's \"Part\" Number", "BuyersPartNumber"},
      {"Purchase Order (850)", "PurchaseOrder_850_"},
      {"a,b;c.d<e>f", "a_b_c_d_e_f"},
      {"a:b\\c/d", "abcd"},
      {"%$#@~*&x", "x"},
      {"already_fine_123", "already_fine_123"},
      {"Größe Ñame", "GrößeÑame"},  // letters of any script stay
      {"", ""},
  };
  // The input is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) EXPECT_EQ(EncodeFieldName(c.in), c.want) << c.in;
}

// (SegmID Index) of each field, in order.
std::vector<std::string> Layout(const TransGroup& g) {
  std::vector<std::string> out;
  for (const TransField& f : g.Fields) out.push_back(f.SegmID + " " + std::to_string(f.Index));
  return out;
}

TEST(AddFieldTest, NewPositionJoinsItsSegmentsFields) {
  BuiltGroup g;
  g.AddField("N1", 1, "Code", "ST", true, false, "");
  g.AddField("N3", 1, "Address", "1 MAIN", false, false, "");
  g.AddField("N4", 1, "City", "X", false, false, "");
  // A longer second N1: the new positions stand after N1 1, before N3.
  g.AddField("N1", 1, "Code", "ST", true, false, "");
  g.AddField("N1", 2, "Name", "ACME", false, false, "");
  // Index 4 follows index 2 even though index 3 never came.
  g.AddField("N1", 4, "Id", "9", false, false, "");
  g.AddField("N4", 3, "Postal", "1", false, false, "");
  EXPECT_EQ(Layout(g), (std::vector<std::string>{"N1 1", "N1 2", "N1 4", "N3 1", "N4 1", "N4 3"}));
}

TEST(AddFieldTest, KnownFieldOnlyTakesTheValue) {
  BuiltGroup g;
  TransField* f = g.AddField("REF", 2, "Reference", "first", false, true, "Fn");
  EXPECT_EQ(f->Val, "first");
  EXPECT_EQ(g.values, std::vector<std::string>{"first"});
  // Same segment and index as before: only the values entry changes, while Name, Val and the flags
  // keep the first call's values.
  f = g.AddField("REF", 2, "Other Name", "second", true, false, "");
  ASSERT_EQ(g.Fields.size(), 1u);
  EXPECT_EQ(f->Name, "Reference");
  EXPECT_EQ(f->Val, "first");
  EXPECT_EQ(g.values, std::vector<std::string>{"second"});
  EXPECT_FALSE(f->IsConst);
  EXPECT_TRUE(f->IsFunc);
  EXPECT_EQ(f->FnName, "Fn");
}

// Each field's value stays beside it when a new field is inserted before it.
TEST(AddFieldTest, ValuesFollowTheirFields) {
  BuiltGroup g;
  g.AddField("N1", 1, "Code", "ST", true, false, "");
  g.AddField("N3", 1, "Address", "1 MAIN", false, false, "");
  // N1 2 goes in before N3 1, so ACME takes the second slot in values, not the last.
  g.AddField("N1", 2, "Name", "ACME", false, false, "");
  EXPECT_EQ(Layout(g), (std::vector<std::string>{"N1 1", "N1 2", "N3 1"}));
  EXPECT_EQ(g.values, (std::vector<std::string>{"ST", "ACME", "1 MAIN"}));
}

TEST(StructureBuilderTest, LastGroupIndexAndFindGroup) {
  StructureBuilder tm(nullptr);
  EXPECT_EQ(tm.LastGroupIndex(), 0);
  // found starts true, so the next check shows that FindGroup itself sets it to false.
  bool found = true;
  EXPECT_EQ(tm.FindGroup("A - x", &found), nullptr);
  EXPECT_FALSE(found);
  for (const char* id : {"A - x", "B - y"}) {
    tm.groups.push_back(std::make_unique<BuiltGroup>());
    tm.groups.back()->MetaID = id;
  }
  // lastGroup is still null here, and the result is the group count, 2.
  EXPECT_EQ(tm.LastGroupIndex(), 2);  // lastGroup is not among them
  tm.lastGroup = tm.groups[1].get();
  EXPECT_EQ(tm.LastGroupIndex(), 1);
  EXPECT_EQ(tm.FindGroup("B - y", &found), tm.groups[1].get());
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace translate
