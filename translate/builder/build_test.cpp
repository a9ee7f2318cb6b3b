// Map building from a sample, against a small fixture dictionary.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/dictionary_fixture.h"
#include "translate/builder/build.h"
#include "translate/builder/structure.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using testutil::Interchange;
using Strings = std::vector<std::string>;

class BuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteDictionary(::fs::PosixFileSystem(), dir_ / "edix125.kv");
    ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), dir_ / "edix125.kv", "test", &dictionary_));
  }

  // Builds a map from a sample holding the segments inside an envelope.
  Map Build(const Strings& segments) {
    testutil::WriteFile(dir_ / "sample.edi", Interchange(segments));
    Map m = NewMap();
    errs::Error err = BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "sample.edi", &m);
    EXPECT_FALSE(err) << err.Message();
    return m;
  }

  static Strings MetaIDs(const Map& m) {
    Strings out;
    for (const TransGroup& g : m.Groups) out.push_back(g.MetaID);
    return out;
  }
  static Strings Layout(const TransGroup& g) {
    Strings out;
    for (const TransField& f : g.Fields) out.push_back(f.SegmID + " " + std::to_string(f.Index));
    return out;
  }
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

TEST_F(BuildTest, PurchaseOrderStructure) {
  Map m = Build(kPurchaseOrder);
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)",
                                 "ST - Purchase Order", "BEG - Original", "N1 - Ship To", "PO1 - Each",
                                 "CTT - Transaction Totals", "SE - Transaction Set Trailer",
                                 "GE - Functional Group Trailer", "IEA - Interchange Control Trailer"}));
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")),
            (Strings{"N1 1", "N1 2", "N1 3", "N1 4", "N3 1", "N4 1", "N4 2", "N4 3"}));
  EXPECT_EQ(m.TransRelease, "850-004010");

  const TransField& name = Group(m, "N1 - Ship To").Fields[0];
  EXPECT_EQ(name.GivenName, "N1_ShipTo_EntityIdentifierCode");
  EXPECT_EQ(name.Val, "ST");
  EXPECT_TRUE(name.IsConst);
  EXPECT_FALSE(name.Mapped);
  EXPECT_TRUE(Group(m, "N1 - Ship To").Fields[1].Mapped);
  EXPECT_EQ(Group(m, "N1 - Ship To").Fields[4].GivenName, "N1_ShipTo_AddressInformation");

  for (const TransGroup& g : m.Groups) {
    const bool envelope = g.SegmID == "ISA" || g.SegmID == "GS" || g.SegmID == "ST" || g.SegmID == "SE" ||
                          g.SegmID == "GE" || g.SegmID == "IEA";
    EXPECT_EQ(g.Mandatory, envelope) << g.MetaID;
  }
}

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

TEST_F(BuildTest, LeftOutSegmentsAreNamedOnceInTheOrderMet) {
  testutil::WriteFile(dir_ / "sample.edi",
                      Interchange({kGS, "ST*850*0001", "XYZ*1", "N1*ST*A", "QQ9*2", "N3*1 MAIN ST", "XYZ*3", "SE*6*0001",
                                   "GE*1*1", "IEA*1*000000001"}));
  Map m = NewMap();
  std::vector<std::string> left_out = {"stale"};
  ASSERT_FALSE(BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "sample.edi", &m, &left_out));
  EXPECT_EQ(left_out, (Strings{"XYZ", "QQ9"}));
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")), (Strings{"N1 1", "N1 2", "N3 1"}));

  // A sample the dictionary knows whole leaves out nothing, and says nothing.
  Strings known = kPurchaseOrder;
  std::erase(known, std::string("XYZ*not in the dictionary"));
  testutil::WriteFile(dir_ / "known.edi", Interchange(known));
  ASSERT_FALSE(BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "known.edi", &m, &left_out));
  EXPECT_EQ(left_out, Strings{});

  // A failed build leaves the list as it was.
  left_out = {"kept"};
  testutil::WriteFile(dir_ / "bad.edi", "not an interchange at all, and long enough to be read as one........");
  EXPECT_TRUE(BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "bad.edi", &m, &left_out));
  EXPECT_EQ(left_out, Strings{"kept"});
}

TEST_F(BuildTest, N1QualifiersDecideTheGroup) {
  Map m = Build({kGS, "N1*ST*A", "N1*BT*B", "N1*ST*C", "N1*QQ*D", "N1*RR*E", "N1**F"});
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)",
                                 "N1 - Ship To", "N1 - Bill-to-Party", "N1 - Name"}));
  // The second ST only set the values: the sample value stays the first.
  const TransGroup& st = Group(m, "N1 - Ship To");
  ASSERT_EQ(st.Fields.size(), 2u);
  EXPECT_EQ(st.Fields[1].Val, "A");
}

TEST_F(BuildTest, LongerSecondN1StandsBeforeTheAttachedFields) {
  Map m = Build({kGS, "N1*ST", "N3*1 MAIN ST", "N4*X*IL", "N1*ST*ACME*92*123"});
  EXPECT_EQ(Layout(Group(m, "N1 - Ship To")), (Strings{"N1 1", "N1 2", "N1 3", "N1 4", "N3 1", "N4 1", "N4 2"}));
}

TEST_F(BuildTest, AttachedSegmentsJoinTheLastParent) {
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
  Map m = Build({kGS, "HD*030*X", "DMG*D8*19700101"});
  EXPECT_EQ(MetaIDs(m), (Strings{"ISA - Interchange Control Header", "GS - Purchase Order (850)", "HD - Health Coverage",
                                 "DMG - Demographic Information"}));
}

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
  EXPECT_EQ(m.TransRelease, "810-004010");  // the last ST and GS read
}

TEST_F(BuildTest, SampleWithoutEnvelopeGivesAHyphen) {
  Map m = Build({"GE*1*1", "BEG*00*SA*P1"});
  EXPECT_EQ(m.TransRelease, "-");
}

TEST_F(BuildTest, FailuresLeaveTheMapAsItWas) {
  Map m = NewMap();
  m.TransRelease = "keep";
  const std::string missing = dir_ / "none.edi";
  errs::Error err = BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), missing, &m);
  EXPECT_EQ(err.Message(), "file " + missing + " does not exist");

  testutil::WriteFile(dir_ / "bad.edi", std::string(200, 'x'));
  EXPECT_EQ((BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir_ / "bad.edi", &m)).Message(),
            "bad.edi: file does not start with ISA; it starts with \"" + std::string(20, 'x') + "\"");
  EXPECT_EQ(m.TransRelease, "keep");
  EXPECT_TRUE(m.Groups.empty());
}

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
  StructureBuilder builder(dictionary_.get());
  BuiltGroup* g = nullptr;
  ASSERT_FALSE(p->ReadSegment());
  ASSERT_FALSE(builder.PlaceSegment(*p, &g));
  EXPECT_EQ(g->MetaID, "ISA - Interchange Control Header");
  ASSERT_FALSE(p->ReadSegment());
  ASSERT_FALSE(builder.PlaceSegment(*p, &g));
  ASSERT_FALSE(p->ReadSegment());
  const size_t groups = builder.groups.size();
  ASSERT_FALSE(builder.PlaceSegment(*p, &g));
  EXPECT_EQ(g, nullptr);  // the dictionary lacks XYZ
  EXPECT_EQ(builder.groups.size(), groups);
  p->Elements.clear();
  EXPECT_EQ(builder.PlaceSegment(*p, &g).Message(), "segment without elements");
}

}  // namespace
}  // namespace translate
