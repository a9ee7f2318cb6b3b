// Map building from a sample, against a small fixture dictionary.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/json.h"
#include "testing/dictionary_fixture.h"
#include "translate/builder/build.h"
#include "translate/builder/structure.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using testutil::Interchange;
using Strings = std::vector<std::string>;

// Each test gets a fresh temporary directory holding the fixture dictionary, which stays open in
// dictionary_ until the fixture is destroyed.
class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteDictionary(::fs::PosixFileSystem(), dir_ / "edix125.kv");
    // An ASSERT in SetUp stops the test here, so no build runs against a dictionary that failed to
    // open.
    ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), dir_ / "edix125.kv", "test", &dictionary_));
  }

  // Builds a map from a sample holding the segments inside an envelope,
  // under the rule of stored maps unless told otherwise.
  Map Build(const Strings& segments, int32_t key_rule = 0) {
    testutil::WriteFile(dir_ / "sample.edi", Interchange(segments));
    Map m = NewMap();
    // BuildMapWithKeyRule is called directly so that rule 0 can be reached. The error is only
    // EXPECTed, so a failed build still returns the map, which the build leaves as NewMap made it.
    errs::Error err =
        BuildMapWithKeyRule(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "sample.edi", key_rule, &m);
    EXPECT_FALSE(err) << err.Message();
    return m;
  }

  static Strings MetaIDs(const Map& m) {
    Strings out;
    for (const TransGroup& g : m.Groups) out.push_back(g.MetaID);
    return out;
  }
  // Lists the group's fields as "SEG pos" in stored order, which is the order InsertField
  // produced: the group's own segment first, then each attached segment's positions ascending.
  static Strings Layout(const TransGroup& g) {
    Strings out;
    for (const TransField& f : g.Fields) out.push_back(f.SegmID + " " + std::to_string(f.Index));
    return out;
  }
  // Finds the first group with that MetaID. On a miss it records a failure and hands back a static
  // default group, so the function always has something to return.
  static const TransGroup& Group(const Map& m, const std::string& meta_id) {
    for (const TransGroup& g : m.Groups) {
      if (g.MetaID == meta_id) return g;
    }
    ADD_FAILURE() << "no group " << meta_id;
    static TransGroup none;
    return none;
  }

  testutil::TempDir dir_;
  std::unique_ptr<Dictionary> dictionary_;
};

// Interchanges start with a G segment: the reader takes the bytes between the
// ISA terminator and that G as the line break after every terminator.
const char kGS[] = "GS*PO*B*S*20230115*0930*1*X*004010";

// The XYZ segment is one the fixture dictionary lacks. It feeds both the left-out list and the
// "missing" check below.
const Strings kPurchaseOrder = {
    kGS,
    "ST*850*0001",
    "BEG*00*SA*P1**20230115",
    "N1*ST*ACME*92*123",
    "N3*1 MAIN ST",
    "N4*SPRINGFIELD*IL*62701",
    "PO1*1*10*EA*2.5**BP*A",
    "XYZ*not in the dictionary",
    "CTT*1",
    "SE*9*0001",
    "GE*1*1",
    "IEA*1*000000001",
};

// Under rule 0, N3 and N4 become fields of the N1 group instead of groups of their own, and XYZ
// leaves no group.
TEST_F(BuildTest, PurchaseOrderStructure) {
  Map m = Build(kPurchaseOrder);
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)",
                                 "ST - Purchase Order", "BEG - Original", "N1 - Ship To", "PO1 - Each",
                                 "CTT - Transaction Totals", "SE - Transaction Set Trailer",
                                 "GE - Functional Group Trailer", "IEA - Interchange Control Trailer"}));
  // Rule 0 keeps only the positions the sample had: N1*ST*ACME*92*123 gives four, N3 one, N4
  // three.
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")),
            (Strings{"N1 1", "N1 2", "N1 3", "N1 4", "N3 1", "N4 1", "N4 2", "N4 3"}));
  // TransRelease joins the ST transaction set ID (850) with the GS version (004010).
  EXPECT_EQ(m.TransRelease, "850-004010");

  // Fields[0] is N1 position 1, holding the qualifier. Under rule 0 a constant stays unmapped even
  // though it carries the value ST.
  const TransField& name = Group(m, "N1 - Ship To").Fields[0];
  EXPECT_EQ(name.GivenName, "N1_ShipTo_EntityIdentifierCode");
  EXPECT_EQ(name.Val, "ST");
  EXPECT_TRUE(name.IsConst);
  EXPECT_FALSE(name.Mapped);
  EXPECT_TRUE(Group(m, "N1 - Ship To").Fields[1].Mapped);
  // Fields[4] is N3 position 1. Rule 0 does not make names unique, so no position suffix is added.
  EXPECT_EQ(Group(m, "N1 - Ship To").Fields[4].GivenName, "N1_ShipTo_AddressInformation");

  // Number sets Mandatory from IsEnvelopeSegment, so only the six envelope segments should carry
  // it.
  for (const TransGroup& g : m.Groups) {
    const bool envelope = g.SegmID == "ISA" || g.SegmID == "GS" || g.SegmID == "ST" || g.SegmID == "SE" ||
                          g.SegmID == "GE" || g.SegmID == "IEA";
    EXPECT_EQ(g.Mandatory, envelope) << g.MetaID;
  }
}

// Under rule 0, groups and fields share one running count in map order. Mapped is exactly "neither
// constant nor function". For example, ISA is group 1, its 16 fields take 2 to 17, and GS takes
// 18.
TEST_F(BuildTest, RunningNumbersAndMappedFlags) {
  Map m = Build(kPurchaseOrder);
  int32_t want = 1;
  for (const TransGroup& g : m.Groups) {
    EXPECT_EQ(g.GivenIndex, want++) << g.MetaID;
    for (const TransField& f : g.Fields) {
      EXPECT_EQ(f.GivenIndex, want++) << f.String();
      EXPECT_EQ(f.Mapped, !f.IsConst && !f.IsFunc) << f.String();
    }
  }
  // ISA: the group, then its 16 fields; GS follows as 18.
  EXPECT_EQ(m.Groups[1].GivenIndex, 18);
}

TEST_F(BuildTest, EnvelopeConstantsAndFunctions) {
  Map m = Build(kPurchaseOrder);
  // Looks up a position anywhere in the map and reports const before func, then whether it is
  // mapped. It gives "missing" when no group holds that position.
  auto flags = [&](const std::string& segm, int pos) {
    for (const TransGroup& g : m.Groups) {
      for (const TransField& f : g.Fields) {
        if (f.SegmID == segm && f.Index == pos) {
          return std::string(f.IsConst ? "const" : f.IsFunc ? "func " + f.FnName : "plain") +
                 (f.Mapped ? " mapped" : "");
        }
      }
    }
    return std::string("missing");
  };
  // The fixture dictionary marks ISA 11 as constant without a code list, so it is unmapped like
  // the coded constants.
  EXPECT_EQ(flags("ISA", 11), "const");  // no code list, still constant
  EXPECT_EQ(flags("ISA", 16), "const");
  EXPECT_EQ(flags("ISA", 6), "plain mapped");
  EXPECT_EQ(flags("ISA", 9), "func Current_Short_Date");
  EXPECT_EQ(flags("ISA", 10), "func Current_Time");
  EXPECT_EQ(flags("ISA", 13), "func Interchange_Control_Number");
  EXPECT_EQ(flags("GS", 4), "func Current_Date");
  EXPECT_EQ(flags("GS", 5), "func Current_Time");
  EXPECT_EQ(flags("GS", 6), "func Group_Control_Number");
  EXPECT_EQ(flags("ST", 2), "func Transaction_Control_Number");
  EXPECT_EQ(flags("SE", 1), "func Transaction_Segment_Count");
  EXPECT_EQ(flags("SE", 2), "func Transaction_Control_Number");
  EXPECT_EQ(flags("GE", 1), "func Transaction_Set_Count");
  EXPECT_EQ(flags("GE", 2), "func Group_Control_Number");
  EXPECT_EQ(flags("IEA", 1), "func Functional_Group_Count");
  EXPECT_EQ(flags("IEA", 2), "func Interchange_Control_Number");
  EXPECT_EQ(flags("XYZ", 1), "missing");  // left out without a message
}

// XYZ occurs twice but is listed once, ahead of QQ9, because that is the order first met. QQ9,
// standing between N1 and N3, does not stop N3 from joining the N1 group.
TEST_F(BuildTest, LeftOutSegmentsAreNamedOnceInTheOrderMet) {
  testutil::WriteFile(dir_ / "sample.edi",
                      Interchange({kGS, "ST*850*0001", "XYZ*1", "N1*ST*A", "QQ9*2", "N3*1 MAIN ST", "XYZ*3", "SE*6*0001",
                                   "GE*1*1", "IEA*1*000000001"}));
  Map m = NewMap();
  // The prefilled "stale" entry checks that the list is replaced, not appended to.
  std::vector<std::string> left_out = {"stale"};
  ASSERT_FALSE(BuildMapWithKeyRule(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "sample.edi", 0, &m, &left_out));
  EXPECT_EQ(left_out, (Strings{"XYZ", "QQ9"}));
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")), (Strings{"N1 1", "N1 2", "N3 1"}));

  // A sample the dictionary knows whole leaves out nothing, and says nothing.
  Strings known = kPurchaseOrder;
  // With XYZ removed, every segment is known, so the build must still overwrite left_out, here
  // with an empty list.
  std::erase(known, std::string("XYZ*not in the dictionary"));
  testutil::WriteFile(dir_ / "known.edi", Interchange(known));
  ASSERT_FALSE(BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "known.edi", &m, &left_out));
  EXPECT_EQ(left_out, Strings{});

  // A failed build leaves the list as it was.
  left_out = {"kept"};
  // Fails while reading the sample, before anything is assigned, so left_out keeps "kept".
  testutil::WriteFile(dir_ / "bad.edi", "not an interchange at all, and long enough to be read as one........");
  EXPECT_TRUE(BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "bad.edi", &m, &left_out));
  EXPECT_EQ(left_out, Strings{"kept"});
}

// Under rule 0 the qualifier picks the group. ST and BT have their own groups, while QQ, RR and an
// empty qualifier share "N1 - Name", giving five groups in all.
TEST_F(BuildTest, N1QualifiersDecideTheGroup) {
  Map m = Build({kGS, "N1*ST*A", "N1*BT*B", "N1*ST*C", "N1*QQ*D", "N1*RR*E", "N1**F"});
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)",
                                 "N1 - Ship To", "N1 - Bill-to-Party", "N1 - Name"}));
  // The second ST only set the values: the sample value stays the first.
  const TransGroup& st = Group(m, "N1 - Ship To");
  // The second N1*ST*C only supplies values to the existing ST group. It adds no fields, so the
  // group keeps two fields and Val stays "A".
  ASSERT_EQ(st.Fields.size(), 2u);
  EXPECT_EQ(st.Fields[1].Val, "A");
}

TEST_F(BuildTest, LongerSecondN1StandsBeforeTheAttachedFields) {
  // The first N1 has one position, and N3 and N4 attach after it. The longer N1 that comes later
  // inserts positions 2 to 4 after N1 1 and before the attached fields.
  Map m = Build({kGS, "N1*ST", "N3*1 MAIN ST", "N4*X*IL", "N1*ST*ACME*92*123"});
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")), (Strings{"N1 1", "N1 2", "N1 3", "N1 4", "N3 1", "N4 1", "N4 2"}));
}

TEST_F(BuildTest, AttachedSegmentsJoinTheLastParent) {
  // A PER or DMG before any parent becomes its own group. After N1, PER and N2 join N1's group,
  // and after NM1, DMG joins NM1's. BEG starts a group of its own.
  Map m = Build({kGS, "PER*BD*JANE", "DMG*D8*19700101", "N1*ST*A", "PER*IC*JOE", "N2*MORE", "NM1*IL*1*DOE",
                 "DMG*D8*19800101", "BEG*00*SA*P1"});
  EXPECT_EQ(MetaIDs(m),
            (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)", "PER - Buyer Name", "DMG - Demographic Information",
                     "N1 - Ship To", "NM1 - Individual or Organizational Name", "BEG - Original"}));
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")), (Strings{"N1 1", "N1 2", "PER 1", "PER 2", "N2 1"}));
  EXPECT_EQ(Layout(Group(m, "NM1 - Individual or Organizational Name")),
            (Strings{"NM1 1", "NM1 2", "NM1 3", "DMG 1", "DMG 2"}));
}

TEST_F(BuildTest, SegmentsNamedWithoutCodes) {
  // HD and DMG groups are named from the segment alone, with no code after the name.
  Map m = Build({kGS, "HD*030*X", "DMG*D8*19700101"});
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)", "HD - Health Coverage",
                                 "DMG - Demographic Information"}));
}

// The second ST's new groups (MSG, N1 BT, PO1 Case) each go after the group used just before them,
// which places them ahead of SE.
TEST_F(BuildTest, SecondTransactionInsertsNewGroupsBeforeTheTrailers) {
  Map m = Build({"GS*PO*B*S*20230115*0930*1*X*004010", "ST*850*1", "BEG*00*SA*P1", "PO1*1*1*EA", "SE*4*1",
                 "ST*850*2", "BEG*00*SA*P2", "MSG*HELLO", "PO1*1*1*EA", "N1*BT*B", "PO1*2*1*CA", "SE*7*2",
                 "GS*IN*B*S*20230115*0930*2*X*004010", "ST*810*3", "SE*2*3", "GE*1*2", "IEA*1*000000001"});
  // Each new group follows the group used just before it; GE and IEA are
  // appended although the last group used (SE) stands before GS - Invoice.
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)",
                                 "ST - Purchase Order", "BEG - Original", "MSG - Message Text", "PO1 - Each",
                                 "N1 - Bill-to-Party", "PO1 - Case", "SE - Transaction Set Trailer",
                                 "GS - Invoice (810)", "ST - Invoice", "GE - Functional Group Trailer",
                                 "IEA - Interchange Control Trailer"}));
  // Each ST and GS read overwrites the release, so the invoice set read last decides it.
  EXPECT_EQ(m.TransRelease, "810-004010");  // the last ST and GS read
}

TEST_F(BuildTest, SampleWithoutEnvelopeGivesAHyphen) {
  // Interchange needs a first segment starting with G, so GE is used. With no ST or GS read, the
  // release is "-".
  Map m = Build({"GE*1*1", "BEG*00*SA*P1"});
  EXPECT_EQ(m.TransRelease, "-");
}

TEST_F(BuildTest, FailuresLeaveTheMapAsItWas) {
  Map m = NewMap();
  m.TransRelease = "keep";
  const std::string missing = dir_ / "none.edi";
  // ReadSample rewrites the not-found error of the regular-file check into this message before any
  // parser is created.
  errs::Error err = BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), missing, &m);
  EXPECT_EQ(err.Message(), "file " + missing + " does not exist");

  testutil::WriteFile(dir_ / "bad.edi", std::string(200, 'x'));
  // The parser's error quotes only the first 20 bytes of the file.
  EXPECT_EQ((BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "bad.edi", &m)).Message(),
            "bad.edi: file does not start with ISA; it starts with \"" + std::string(20, 'x') + "\"");
  EXPECT_EQ(m.TransRelease, "keep");
  EXPECT_TRUE(m.Groups.empty());
}

// A missing dictionary file fails the open with kNotFound, wrapped by DictionaryNotOpen. Opening
// it must not create the file.
TEST(BuildWithoutDictionaryTest, FailsNamingThePathAndCreatesNothing) {
  testutil::TempDir dir;
  testutil::WriteFile(dir / "s.edi", Interchange({"GE*1*1", "BEG*00*SA*P1"}));
  Map m = NewMap();
  errs::Error err = BuildMapFromDictionaryFile(::fs::PosixFileSystem(), dir / "edix125.kv", dir / "s.edi", &m);
  EXPECT_FALSE(std::filesystem::exists(dir / "edix125.kv"));
  EXPECT_TRUE(err.Is(errs::Kind::kNotFound));
  EXPECT_EQ(err.Message(),
            "standards dictionary is not open: open " + (dir / "edix125.kv") + ": no such file or directory");
  EXPECT_TRUE(m.Groups.empty());
}

TEST_F(BuildTest, PlaceSegmentLeavesUnknownSegmentsOutAndReportsEmptyOnes) {
  testutil::WriteFile(dir_ / "s.edi", Interchange({"GE*1*1", "XYZ*1", "N1*ST*A", "N3*X", "N4*Y"}));
  std::unique_ptr<EdiParser> p;
  ASSERT_FALSE(NewEdiParser(::fs::PosixFileSystem(), dir_ / "s.edi", &p));
  // The StructureBuilder is driven directly, one segment per ReadSegment, to see what PlaceSegment
  // returns for each.
  StructureBuilder builder(dictionary_.get());
  BuiltGroup* g = nullptr;
  ASSERT_FALSE(p->ReadSegment());
  ASSERT_FALSE(builder.PlaceSegment(*p, &g));
  EXPECT_EQ(g->MetaID, "ISA - Interchange Control Header");
  ASSERT_FALSE(p->ReadSegment());
  ASSERT_FALSE(builder.PlaceSegment(*p, &g));
  ASSERT_FALSE(p->ReadSegment());
  const size_t groups = builder.groups.size();
  // For a segment the dictionary lacks, PlaceSegment returns no error, sets g to null and adds no
  // group. ReadSample relies on this to collect the left-out IDs.
  ASSERT_FALSE(builder.PlaceSegment(*p, &g));
  EXPECT_EQ(g, nullptr);  // the dictionary lacks XYZ
  EXPECT_EQ(builder.groups.size(), groups);
  // With Elements cleared there is no segment ID at all, and this case alone is reported as an
  // error.
  p->Elements.clear();
  EXPECT_EQ(builder.PlaceSegment(*p, &g).Message(), "segment without elements");
}

// ---- maps built from now on (key rule 1)

namespace keyed {

using testutil::Interchange;

class KeyedBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteDictionary(::fs::PosixFileSystem(), dir_ / "edix125.kv");
    ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), dir_ / "edix125.kv", "test", &dictionary_));
  }

  Map Build(const Strings& segments) {
    testutil::WriteFile(dir_ / "sample.edi", Interchange(segments));
    Map m = NewMap();
    errs::Error err = BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "sample.edi", &m);
    EXPECT_FALSE(err) << err.Message();
    return m;
  }

  errs::Error Extend(const Strings& segments, Map* m, Extension* ext) {
    testutil::WriteFile(dir_ / "more.edi", Interchange(segments));
    return ExtendMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "more.edi", m, ext);
  }

  // "Key = MetaID" of each group.
  static Strings Groups(const Map& m) {
    Strings out;
    for (const TransGroup& g : m.Groups) out.push_back(g.Key + " = " + g.MetaID);
    return out;
  }
  // Under rule 0 the stored keys are cleared, so a group is found by its MetaID instead.
  static const TransGroup* Group(const Map& m, const std::string& key) {
    for (const TransGroup& g : m.Groups) {
      if (g.Key == key || (m.KeyRule == 0 && g.MetaID == key)) return &g;
    }
    return nullptr;
  }
  // Each field of the group as "SEG pos flags": m mapped, ? undecided.
  static Strings Fields(const Map& m, const std::string& key) {
    Strings out;
    const TransGroup* g = Group(m, key);
    if (g == nullptr) return {"no group " + key};
    for (const TransField& f : g->Fields) {
      out.push_back(f.SegmID + " " + std::to_string(f.Index) + (f.Mapped ? " m" : "") + (f.Undecided ? " ?" : ""));
    }
    return out;
  }
  // Returns the first field at that segment and position across all groups. The tests use it only
  // where one group holds that position.
  static const TransField* Field(const Map& m, const std::string& segm, int index) {
    for (const TransGroup& g : m.Groups) {
      for (const TransField& f : g.Fields) {
        if (f.SegmID == segm && f.Index == index) return &f;
      }
    }
    return nullptr;
  }

  testutil::TempDir dir_;
  std::unique_ptr<Dictionary> dictionary_;
};

const char kGS[] = "GS*PO*B*S*20230115*0930*1*X*004010";

// A PER in the heading of a second order belongs to that order, not to the
// last N1 of the first; maps of rule 1 keep joining it to that N1.
TEST_F(KeyedBuildTest, AttachedSegmentsStayInTheirTransactionSet) {
  // Under the current rule, the second order's PER BD becomes a group of its own. Under rule 1 it
  // joins N1 BT of the first order, after N1's undecided positions 3 and 4.
  const Strings two_orders = {kGS, "ST*850*1", "BEG*00*SA*P1", "N1*BT*B", "SE*3*1", "ST*850*2", "BEG*00*SA*P2",
                              "PER*BD*JOE", "N1*BT*C", "SE*4*2", "GE*2*1", "IEA*1*000000001"};
  Map m = Build(two_orders);
  EXPECT_EQ(Fields(m, "N1 BT"), (Strings{"N1 1 m", "N1 2 m", "N1 3 ?", "N1 4 ?"}));
  EXPECT_EQ(Fields(m, "PER BD"), (Strings{"PER 1 m", "PER 2 m"}));

  testutil::WriteFile(dir_ / "sample.edi", Interchange(two_orders));
  Map old = NewMap();
  ASSERT_FALSE(BuildMapWithKeyRule(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "sample.edi", 1, &old));
  EXPECT_EQ(Fields(old, "N1 BT"), (Strings{"N1 1 m", "N1 2 m", "N1 3 ?", "N1 4 ?", "PER 1 m", "PER 2 m"}));
}

TEST_F(KeyedBuildTest, QualifiersKeyTheGroupsAndNothingElseDoes) {
  // An N1 with an empty qualifier is keyed "N1". Where two keys would share a name, the later one
  // gets the key value or a number appended, as in "N1 - Name RR" and "N1 - Name 2".
  Map m = Build({kGS, "ST*850*1", "BEG*00*SA*P1", "N1*ST*A", "N3*1 MAIN", "N1*BT*B", "N1*QQ*C", "N1*RR*D",
                 "N1**E", "PER*BD*JOE", "N1*ST*F", "PO1*1*10*EA", "PO1*2*5*CA*3.5", "SE*11*1", "GE*1*1",
                 "IEA*1*000000001"});
  EXPECT_EQ(m.KeyRule, kCurrentKeyRule);
  EXPECT_EQ(Groups(m), (Strings{"ISA = ISA - Interchange Control Header", "GS = GS - Functional Group Header",
                                "ST 850 = ST - Purchase Order", "BEG = BEG - Beginning Segment for Purchase Order",
                                "N1 ST = N1 - Ship To", "N1 BT = N1 - Bill-to-Party", "N1 QQ = N1 - Name",
                                "N1 RR = N1 - Name RR", "N1 = N1 - Name 2", "PO1 = PO1 - Baseline Item Data",
                                "SE = SE - Transaction Set Trailer", "GE = GE - Functional Group Trailer",
                                "IEA = IEA - Interchange Control Trailer"}));
  // A PER after an N1 joins its group, as under the stored rule.
  EXPECT_EQ(Fields(m, "N1"), (Strings{"N1 1 ?", "N1 2 m", "N1 3 ?", "N1 4 ?", "PER 1 m", "PER 2 m"}));
  // Positions 3 and 4 of N1, and 2 of N3, come from the dictionary, not the sample, so
  // AddUndecidedPositions adds them as undecided.
  EXPECT_EQ(Fields(m, "N1 ST"), (Strings{"N1 1 m", "N1 2 m", "N1 3 ?", "N1 4 ?", "N3 1 m", "N3 2 ?"}));
}

TEST_F(KeyedBuildTest, EveryPositionOfTheDictionaryAndWhatIsMapped) {
  // BEG 4 was empty in the sample but is not constant, so DecideKeyed maps it. N1 3 is a coded
  // position left empty, so it stays undecided. PO1 5 to 7 never appeared, so they are undecided
  // too.
  Map m = Build({kGS, "ST*850*1", "BEG*00*SA*P1**20230115", "N1*ST*ACME**123", "PO1*1*10*EA", "PO1*2*5**3.5",
                 "SE*5*1", "GE*1*1", "IEA*1*000000001"});
  // Qualifiers with a value are columns; positions the sample lacked, and
  // coded ones it never gave a value, wait for the user.
  EXPECT_EQ(Fields(m, "BEG"), (Strings{"BEG 1 m", "BEG 2 m", "BEG 3 m", "BEG 4 m", "BEG 5 m"}));
  EXPECT_EQ(Fields(m, "N1 ST"), (Strings{"N1 1 m", "N1 2 m", "N1 3 ?", "N1 4 m"}));
  EXPECT_EQ(Fields(m, "PO1"), (Strings{"PO1 1 m", "PO1 2 m", "PO1 3 m", "PO1 4 m", "PO1 5 ?", "PO1 6 ?", "PO1 7 ?"}));
  // The first PO1 had no position 4, and the second gives 3.5. KeepFirstValues keeps that first
  // non-empty value.
  EXPECT_EQ(Field(m, "PO1", 4)->Val, "3.5");  // the first value met
  // The envelope's constants and functions are not columns.
  EXPECT_EQ(Fields(m, "ST 850"), (Strings{"ST 1", "ST 2"}));
  EXPECT_EQ(Fields(m, "GS"), (Strings{"GS 1", "GS 2 m", "GS 3 m", "GS 4", "GS 5", "GS 6", "GS 7", "GS 8 m"}));
  EXPECT_FALSE(Field(m, "ISA", 11)->Mapped);
  EXPECT_FALSE(Field(m, "ISA", 16)->Mapped);

  int32_t want = 1;
  for (const TransGroup& g : m.Groups) {
    EXPECT_EQ(g.GivenIndex, want++) << g.MetaID;
    for (const TransField& f : g.Fields) EXPECT_EQ(f.GivenIndex, want++) << f.String();
  }
}

TEST_F(KeyedBuildTest, ColumnNamesAreUniqueByPosition) {
  // The names are shared here: N1 2 with both N2 fields (Name), and N3 1 with N3 2
  // (AddressInformation). Each therefore gets its position appended, "_02" for the group's own
  // segment and "_N201" for an attached one, while N1 1 and PO1 7 stay bare.
  Map m = Build({kGS, "N1*ST*A", "N3*1 MAIN*SUITE 2", "N2*X*Y", "PO1*1*10*EA*2.5**BP*A"});
  struct Case {
    const char* segm;
    int index;
    const char* name;
  } cases[] = {
      {"N1", 1, "N1_ShipTo_EntityIdentifierCode"},   // unique: no position
      {"N1", 2, "N1_ShipTo_Name_02"},                // shared with N2's names
      {"N3", 1, "N1_ShipTo_AddressInformation_N301"},
      {"N3", 2, "N1_ShipTo_AddressInformation_N302"},
      {"N2", 1, "N1_ShipTo_Name_N201"},
      {"N2", 2, "N1_ShipTo_Name_N202"},
      {"PO1", 7, "PO1_BaselineItemData_ProductServiceID"},
  };
  for (const Case& c : cases) EXPECT_EQ(Field(m, c.segm, c.index)->GivenName, c.name) << c.segm << c.index;
}

TEST_F(KeyedBuildTest, ExtendAddsWhatTheFileHoldsAndKeepsEverythingElse) {
  // The user's settings on N1 2 (unmapped, UsePrevIfNull) must survive the extension untouched.
  Map m = Build({kGS, "ST*850*1", "BEG*00*SA*P1", "N1*ST*A", "PO1*1*10*EA", "SE*5*1", "GE*1*1", "IEA*1*000000001"});
  // The user's choices, which extend must keep.
  TransField* name = const_cast<TransField*>(Field(m, "N1", 2));
  name->Mapped = false;
  name->UsePrevIfNull = true;
  const Map before = m;
  // Recomputes what HighestIndex gives, so that the new numbers can be checked as offsets from it.
  int32_t highest = 0;
  for (const TransGroup& g : m.Groups) {
    highest = std::max(highest, g.GivenIndex);
    for (const TransField& f : g.Fields) highest = std::max(highest, f.GivenIndex);
  }

  Extension ext;
  // From this file: N1 ST gets values at 3 and 4, which decides them, plus two PER fields. N1 BT
  // is a new group. PO1 gets a value at 4, which decides it.
  ASSERT_FALSE(Extend({kGS, "ST*850*2", "BEG*00*SA*P2", "N1*ST*B*92*77", "PER*IC*JOE", "N1*BT*C", "PO1*1*10*CA*9",
                       "SE*7*2", "GE*1*1", "IEA*1*000000001"},
                      &m, &ext));
  EXPECT_EQ(m.KeyRule, kCurrentKeyRule);
  // The new group stands after the group before it in the file.
  EXPECT_EQ(Groups(m)[5], "N1 BT = N1 - Bill-to-Party");
  EXPECT_EQ(Groups(m)[6], "PO1 = PO1 - Baseline Item Data");
  EXPECT_EQ(Fields(m, "N1 ST"), (Strings{"N1 1 m", "N1 2", "N1 3 m", "N1 4 m", "PER 1 m", "PER 2 m"}));
  EXPECT_EQ(Fields(m, "PO1"), (Strings{"PO1 1 m", "PO1 2 m", "PO1 3 m", "PO1 4 m", "PO1 5 ?", "PO1 6 ?", "PO1 7 ?"}));

  // Numbers: the old ones stay, the new ones follow the highest in map order.
  for (const TransGroup& old : before.Groups) {
    const TransGroup* g = Group(m, old.Key);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GivenIndex, old.GivenIndex);
    for (const TransField& f : old.Fields) {
      const TransField* now = nullptr;
      for (const TransField& n : g->Fields) {
        if (n.SegmID == f.SegmID && n.Index == f.Index) now = &n;
      }
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->GivenIndex, f.GivenIndex);
      EXPECT_EQ(now->GivenName, f.GivenName);
      EXPECT_EQ(now->UsePrevIfNull, f.UsePrevIfNull);
      if (!f.Undecided) EXPECT_EQ(now->Mapped, f.Mapped) << f.String();
    }
  }
  const TransGroup* bt = Group(m, "N1 BT");
  EXPECT_EQ(ext.groups, (std::vector<int32_t>{bt->GivenIndex}));
  // MergeFields numbered the two PER fields highest+1 and highest+2 before N1 BT was reached, so
  // the new group gets highest+3.
  EXPECT_EQ(bt->GivenIndex, highest + 3);  // after the two PER fields
  EXPECT_EQ(ext.fields, (std::vector<int32_t>{highest + 1, highest + 2}));
  EXPECT_EQ(Field(m, "PER", 1)->GivenIndex, highest + 1);
  // InMapOrder sorts the decided numbers into map order: N1 3, N1 4, then PO1 4.
  EXPECT_EQ(ext.decided, (std::vector<int32_t>{Field(m, "N1", 3)->GivenIndex, Field(m, "N1", 4)->GivenIndex,
                                               Field(m, "PO1", 4)->GivenIndex}));
  std::set<std::string> names;
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) EXPECT_TRUE(names.insert(f.GivenName).second) << f.GivenName;
  }

  // The same file again adds nothing.
  const Map once = m;
  // Every position now exists, and the file has no value at PO1 5 to 7, which are still undecided,
  // so nothing changes. The serialized map matches byte for byte.
  ASSERT_FALSE(Extend({kGS, "N1*ST*B*92*77", "PER*IC*JOE", "N1*BT*C", "PO1*1*10*CA*9"}, &m, &ext));
  EXPECT_FALSE(ext.Changed());
  EXPECT_EQ(store::MarshalRecord(m), store::MarshalRecord(once));
}

TEST_F(KeyedBuildTest, ExtendGivesANewKeyAFreeName) {
  // RR takes "N1 - Name" first. The new QQ key finds that name taken and gets "N1 - Name QQ", and
  // its field names follow the new MetaID.
  Map m = Build({kGS, "N1*RR*A"});
  Extension ext;
  ASSERT_FALSE(Extend({kGS, "N1*QQ*B"}, &m, &ext));
  EXPECT_EQ(Group(m, "N1 RR")->MetaID, "N1 - Name");
  ASSERT_NE(Group(m, "N1 QQ"), nullptr);
  EXPECT_EQ(Group(m, "N1 QQ")->MetaID, "N1 - Name QQ");
  EXPECT_EQ(Group(m, "N1 QQ")->Fields[1].GivenName, "N1_NameQQ_Name");
}

// A stored map is read, and extended, by its own rule: the names it has and
// the flags the builder gave then.
TEST_F(KeyedBuildTest, ExtendKeepsAStoredMapsRule) {
  // Built under rule 0 with no key rule recorded anywhere else, so Extend reads the file with rule
  // 0 as well.
  testutil::WriteFile(dir_ / "old.edi", Interchange({kGS, "ST*850*1", "N1*ST*A", "PO1*1*10*EA", "SE*4*1"}));
  Map m = NewMap();
  ASSERT_FALSE(BuildMapWithKeyRule(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "old.edi", 0, &m));
  Extension ext;
  ASSERT_FALSE(Extend({kGS, "ST*850*1", "N1*BT*B", "MSG*HELLO", "PO1*1*10*CA*2.5", "SE*5*1"}, &m, &ext));
  // Keys are cleared for rule 0, so every Groups line starts " = ". N1 BT and MSG follow ST in the
  // order they were inserted.
  EXPECT_EQ(m.KeyRule, 0);
  // PO1 - Case is read into the group of its segment, which no qualifier
  // divides; N1 - Bill-to-Party, another qualifier, and MSG are new, each
  // after the group before it in the file.
  EXPECT_EQ(Groups(m), (Strings{" = ISA - Interchange Control Header", " = GS - Purchase Order (850)",
                                " = ST - Purchase Order", " = N1 - Bill-to-Party", " = MSG - Message Text",
                                " = N1 - Ship To", " = PO1 - Each", " = SE - Transaction Set Trailer"}));
  // PO1 3 is a constant under rule 0, so it stays unmapped. The new PO1 4 is mapped and named
  // without a position suffix.
  EXPECT_EQ(Fields(m, "PO1 - Each"), (Strings{"PO1 1 m", "PO1 2 m", "PO1 3", "PO1 4 m"}));
  EXPECT_EQ(Field(m, "PO1", 4)->GivenName, "PO1_Each_UnitPrice");
  EXPECT_EQ(Field(m, "MSG", 1)->GivenName, "MSG_MessageText_Free_FormMessageText");
  EXPECT_EQ(ext.groups.size(), 2u);
}

TEST_F(KeyedBuildTest, ExtendFailingLeavesTheMap) {
  // Covers both failure points: a missing file and a file the parser rejects. Neither may touch m
  // or ext.
  Map m = Build({kGS, "N1*ST*A"});
  const std::string before = store::MarshalRecord(m);
  Extension ext;
  ext.groups = {7};
  errs::Error err = ExtendMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "none.edi", &m, &ext);
  EXPECT_TRUE(err);
  testutil::WriteFile(dir_ / "bad.edi", std::string(200, 'x'));
  EXPECT_TRUE(ExtendMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "bad.edi", &m, &ext));
  EXPECT_EQ(store::MarshalRecord(m), before);
  // *ext is assigned only at the end of a successful extension, so the value set before the call
  // remains.
  EXPECT_EQ(ext.groups, std::vector<int32_t>{7});
}

}  // namespace keyed

}  // namespace
}  // namespace translate
