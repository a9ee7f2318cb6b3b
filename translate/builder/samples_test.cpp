// Maps built from the shared sample interchanges, with the standards
// dictionary the build compiles: the groups each one gets.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/files.h"
#include "translate/builder/build.h"

namespace translate {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// Fixture for the sample interchanges kept in the shared directory. Each test opens the build's
// standards dictionary from the real file system. A test is skipped rather than failed when the
// samples directory or the dictionary file is absent.
class SampleMapsTest : public ::testing::Test {
 protected:
  // The directory is checked before the dictionary, and a skip in SetUp also skips the test body.
  // OpenDictionary returns an error that converts to false on success, hence ASSERT_FALSE.
  void SetUp() override {
    if (!stdfs::is_directory(samples_)) GTEST_SKIP() << "no samples at " << samples_;
    if (!stdfs::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary at " << TOVI_DICTIONARY_FILE;
    ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), TOVI_DICTIONARY_FILE, "test", &dictionary_));
  }

  // Builds each file into a fresh NewMap under samples_. A build error marks the test failed but
  // the map is still returned, so the caller's expectations then run against whatever state the
  // map was left in.
  Map Build(const std::string& file) {
    Map m = NewMap();
    errs::Error err = BuildMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), (samples_ / file).string(), &m);
    EXPECT_FALSE(err) << err.Message();
    return m;
  }

  // "Key = MetaID" of every group.
  static Strings Groups(const Map& m) {
    // One entry per group in the map's own order, so comparing against a table checks both which
    // groups were made and the order they were made in.
    Strings out;
    for (const TransGroup& g : m.Groups) out.push_back(g.Key + " = " + g.MetaID);
    return out;
  }

  // Both tests list this directory. The first test requires one table row per .edi file found
  // here; the second test checks every .edi file, whether or not it has a row.
  const stdfs::path samples_ = stdfs::path(TOVI_SHARED_DIR) / "x12-samples";
  std::unique_ptr<Dictionary> dictionary_;
};

// Loops are told apart by qualifiers alone: the EA and CA lines of an order
// would share PO1, LIN**UP and LIN**EN share LIN, ACK*IA and ACK*IR share
// ACK, and the levels of a shipment (HL S, O, P, I) stay apart.
TEST_F(SampleMapsTest, GroupsOfEverySample) {
  // The expected groups, written in the order the map holds them, as produced by Groups.
  struct Case {
    const char* file;
    Strings groups;  // "Key = MetaID"
  } cases[] = {
      {"ack997.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 997 = ST - Functional Acknowledgment",
           "AK1 = AK1 - Functional Group Response Header",
           "AK2 = AK2 - Transaction Set Response Header",
           "AK3 = AK3 - Data Segment Note",
           "AK4 = AK4 - Data Element Note",
           "AK5 = AK5 - Transaction Set Response Trailer",
           "AK9 = AK9 - Functional Group Response Trailer",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"asn856-crossdock.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 856 = ST - Ship Notice/Manifest",
           "BSN = BSN - Beginning Segment for Ship Notice",
           "HL S = HL - Shipment",
           "TD1 = TD1 - Carrier Details (Quantity and Weight)",
           "TD5 = TD5 - Carrier Details (Routing Sequence/Transit Time)",
           "TD3 = TD3 - Carrier Details (Equipment)",
           "REF BM = REF - Bill of Lading Number",
           "REF CN = REF - Carrier's Reference Number (PRO/Invoice)",
           "REF SE = REF - Serial Number",
           "DTM 011 = DTM - Shipped",
           "DTM 017 = DTM - Estimated Delivery",
           "FOB = FOB - F.O.B. Related Instructions",
           "N1 SF = N1 - Ship From",
           "N1 ST = N1 - Ship To",
           "HL O = HL - Order",
           "PRF = PRF - Purchase Order Reference",
           "REF IV = REF - Seller's Invoice Number",
           "N1 BY = N1 - Buying Party (Purchaser)",
           "HL P = HL - Pack",
           "PO4 = PO4 - Item Physical Details",
           "MAN GM = MAN - SSCC-18 and Application Identifier",
           "HL I = HL - Item",
           "LIN = LIN - Item Identification",
           "SN1 = SN1 - Item Detail (Shipment)",
           "CTT = CTT - Transaction Totals",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"claim837-5010.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 837 = ST - Health Care Claim",
           "BHT = BHT - Beginning of Hierarchical Transaction",
           "NM1 41 = NM1 - Submitter",
           "NM1 40 = NM1 - Receiver",
           "HL 20 = HL - Information Source",
           "NM1 85 = NM1 - Billing Provider",
           "REF EI = REF - Employer's Identification Number",
           "NM1 87 = NM1 - Pay-to Provider",
           "HL 22 = HL - Subscriber",
           "SBR = SBR - Subscriber Information",
           "NM1 IL = NM1 - Insured or Subscriber",
           "NM1 PR = NM1 - Payer",
           "CLM = CLM - Health Claim",
           "HI = HI - Health Care Information Codes",
           "LX = LX - Assigned Number",
           "SV1 = SV1 - Professional Service",
           "DTP 472 = DTP - Service",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"invoice810-po850-two-groups.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 850 = ST - Purchase Order",
           "BEG = BEG - Beginning Segment for Purchase Order",
           "REF PD = REF - Promotion/Deal Number",
           "REF MU = REF - Military Specification (MILSPEC) Number",
           "REF WH = REF - Master Reference (Link) Number",
           "ST 810 = ST - Invoice",
           "BIG = BIG - Beginning Segment for Invoice",
           "N1 ST = N1 - Ship To",
           "PO1 = PO1 - Baseline Item Data",
           "N1 BT = N1 - Bill-to-Party",
           "N1 RE = N1 - Party to receive commercial invoice remittance",
           "ITD = ITD - Terms of Sale/Deferred Terms of Sale",
           "FOB = FOB - F.O.B. Related Instructions",
           "TD5 = TD5 - Carrier Details (Routing Sequence/Transit Time)",
           "N1 BY = N1 - Buying Party (Purchaser)",
           "IT1 = IT1 - Baseline Item Data (Invoice)",
           "PID = PID - Product/Item Description",
           "TDS = TDS - Total Monetary Value Summary",
           "CAD = CAD - Carrier Detail",
           "ISS = ISS - Invoice Shipment Summary",
           "CTT = CTT - Transaction Totals",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"po850-lf-terminator.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 850 = ST - Purchase Order",
           "BEG = BEG - Beginning Segment for Purchase Order",
           "REF DP = REF - Department Number",
           "REF PS = REF - Purchase Order Number Suffix",
           "ITD = ITD - Terms of Sale/Deferred Terms of Sale",
           "DTM 002 = DTM - Delivery Requested",
           "PKG = PKG - Marking, Packaging, Loading",
           "TD5 = TD5 - Carrier Details (Routing Sequence/Transit Time)",
           "N1 ST = N1 - Ship To",
           "PO1 = PO1 - Baseline Item Data",
           "PID = PID - Product/Item Description",
           "PO4 = PO4 - Item Physical Details",
           "CTT = CTT - Transaction Totals",
           "AMT 1 = AMT - Line Item Total",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"poack855.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 855 = ST - Purchase Order Acknowledgment",
           "BAK = BAK - Beginning Segment for Purchase Order Acknowledgment",
           "CUR BT = CUR - Bill-to-Party",
           "REF ZZZ = REF - Reference Identification",
           "CSH = CSH - Sales Requirements",
           "N1 ST = N1 - Ship To",
           "PO1 = PO1 - Baseline Item Data",
           "PID = PID - Product/Item Description",
           "ACK = ACK - Line Item Acknowledgment",
           "SCH = SCH - Line Item Schedule",
           "CTT = CTT - Transaction Totals",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"remit835-5010.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 835 = ST - Health Care Claim Payment/Advice",
           "BPR = BPR - Beginning Segment for Payment Order/Remittance Advice",
           "TRN = TRN - Trace",
           "REF EV = REF - Receiver Identification Number",
           "DTM 405 = DTM - Production",
           "N1 PR = N1 - Payer",
           "N1 PE = N1 - Payee",
           "LX = LX - Assigned Number",
           "TS3 = TS3 - Transaction Statistics",
           "CLP = CLP - Claim Level Data",
           "NM1 QC = NM1 - Patient",
           "NM1 82 = NM1 - Rendering Provider",
           "SVC = SVC - Service Payment Information",
           "DTM 150 = DTM - Service Period Start",
           "DTM 151 = DTM - Service Period End",
           "CAS CO = CAS - Contractual Obligations",
           "LQ HE = LQ - Claim Payment Remark Codes",
           "CAS OA = CAS - Other adjustments",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
      {"status214-multibyte-terminator.edi",
       {
           "ISA = ISA - Interchange Control Header",
           "GS = GS - Functional Group Header",
           "ST 214 = ST - Transportation Carrier Shipment Status Message",
           "B10 = B10 - Beginning Segment for Transportation Carrier Shipment Status Message",
           "L11 PO = L11 - Purchase Order Number",
           "N1 SH = N1 - Shipper",
           "N1 CN = N1 - Consignee",
           "N1 BT = N1 - Bill-to-Party",
           "LX = LX - Assigned Number",
           "AT7 = AT7 - Shipment Status Details",
           "MS2 = MS2 - Equipment or Container Owner and Type",
           "AT8 = AT8 - Shipment Weight, Packaging and Quantity Data",
           "SE = SE - Transaction Set Trailer",
           "GE = GE - Functional Group Trailer",
           "IEA = IEA - Interchange Control Trailer",
       }},
  };
  // Only files ending in .edi are counted. A sample added without a row makes the counts differ
  // and fails here, because the loop below builds only the files the table names.
  int seen = 0;
  for (const stdfs::directory_entry& e : stdfs::directory_iterator(samples_)) {
    if (e.path().extension() == ".edi") seen++;
  }
  EXPECT_EQ(seen, static_cast<int>(std::size(cases))) << "a sample without a row in the table";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Map m = Build(c.file);
    // A fresh build records the current key rule, and the keys in the table ("N1 ST", "HL S") are
    // formed under that rule.
    EXPECT_EQ(m.KeyRule, kCurrentKeyRule);
    EXPECT_EQ(Groups(m), c.groups);
  }
}

// Every map holds every position of its segments once, with unique column
// names; the qualifiers that had a value are columns, the envelope's are not.
TEST_F(SampleMapsTest, EveryPositionOnceAndUniqueNames) {
  // Walks the directory rather than the table, so any sample, including one without a row, is held
  // to these rules.
  for (const stdfs::directory_entry& e : stdfs::directory_iterator(samples_)) {
    if (e.path().extension() != ".edi") continue;
    SCOPED_TRACE(e.path().filename().string());
    Map m = Build(e.path().filename().string());
    // Collected across all groups of the map, so a GivenName repeated in two different groups also
    // fails.
    std::set<std::string> names;
    for (const TransGroup& g : m.Groups) {
      // Counts fields per segment ID within this group. Each field's Index must equal the running
      // count, so positions run 1, 2, 3 with no gap or repeat. For example, fields N101, N102,
      // N104 fail on the third, where Index 4 meets count 3.
      std::map<std::string, int> per_segment;
      for (const TransField& f : g.Fields) {
        EXPECT_TRUE(names.insert(f.GivenName).second) << f.GivenName;
        EXPECT_EQ(f.Index, ++per_segment[f.SegmID]) << g.MetaID << " " << f.String();
        // A field whose value is undecided is never a mapped column.
        if (f.Undecided) EXPECT_FALSE(f.Mapped) << f.String();
        // A decided constant with a value is a column exactly when it is not a function and its
        // group is not mandatory. A constant in a mandatory group, or a function, must stay
        // unmapped.
        if (!f.Undecided && f.IsConst && !f.Val.empty()) {
          EXPECT_EQ(f.Mapped, !f.IsFunc && !g.Mandatory) << g.MetaID << " " << f.String();
        }
      }
      // After the loop, count is the highest position the group holds for that segment. Elem
      // succeeding at count and failing at count + 1 shows the group holds every position the
      // dictionary defines, with none left out.
      for (const auto& [segment, count] : per_segment) {
        const SegmentEntry* entry = dictionary_->Get(segment);
        ASSERT_NE(entry, nullptr);
        std::string id, name;
        EXPECT_FALSE(entry->Elem(count, &id, &name)) << segment;
        EXPECT_TRUE(entry->Elem(count + 1, &id, &name)) << segment << " has more positions than " << count;
      }
    }
  }
}

// Returns the first matching field in group order, or null when there is none. When several groups
// share a segment (REF BM and REF CN), the field from the earliest group is the one found.
const TransField* FindField(const Map& m, const std::string& segm, int index) {
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) {
      if (f.SegmID == segm && f.Index == index) return &f;
    }
  }
  return nullptr;
}

TEST_F(SampleMapsTest, StatusCodesAndCompositesReachTheColumns) {
  Map ack = Build("ack997.edi");
  // Status, acknowledgment and count elements must come out as mapped columns, not be taken into a
  // group's key.
  for (const auto& [segm, index] : {std::pair{"AK5", 1}, {"AK9", 1}, {"AK9", 2}, {"AK1", 1}}) {
    const TransField* f = FindField(ack, segm, index);
    ASSERT_NE(f, nullptr) << segm << index;
    EXPECT_TRUE(f->Mapped) << f->String();
  }
  Map claim = Build("claim837-5010.edi");
  // The first SV1 element is composite. Its Val keeps the sample's text whole, sub-elements still
  // joined by ':'.
  const TransField* service = FindField(claim, "SV1", 1);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(service->Composite);
  EXPECT_TRUE(service->Mapped);
  EXPECT_EQ(service->Val, "HC:99211:25");
  // Dereferences directly: the claim sample is expected to give SV1 a second field, and that field
  // is a simple element.
  EXPECT_FALSE(FindField(claim, "SV1", 2)->Composite);
}

// A second order whose lines come in cases, with other product qualifiers
// and an element the sample lacked, adds no group: only the positions
// decided by its values change.
TEST_F(SampleMapsTest, OrderLinesInCasesShareTheColumns) {
  // The map is built from the sample, then copied, so the GivenIndex and GivenName values from the
  // first build can be compared once the map is extended.
  Map m = Build("po850-lf-terminator.edi");
  const Map built = m;
  std::string text = testfiles::ReadFile((samples_ / "po850-lf-terminator.edi").string());
  // This original line has 11 elements. The replacement swaps EA for CA, moves VN ahead of CB, and
  // adds UP*01234 as elements 12 and 13, which the first sample never filled.
  const std::string line = "PO1*2*220*EA*13.79*TE*CB*066850-116*PR*RO*VN*RD5322";
  // Stops the test if the sample no longer holds this exact line, rather than extending the map
  // with an unchanged file.
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, line.size(), "PO1*2*220*CA*13.79*TE*VN*RD5322*CB*066850-116*PR*RO*UP*01234");
  testfiles::TempDir dir;
  testfiles::WriteFile(dir / "cases.edi", text);
  Extension ext;
  // Extends m in place from the edited copy. ext reports the groups and fields that were added and
  // the fields whose values were decided.
  ASSERT_FALSE(ExtendMapFromSample(::fs::PosixFileSystem(), dictionary_.get(), dir / "cases.edi", &m, &ext));
  // PO1 has no identifying qualifier, so the CA line keys to the same PO1 group, and its new
  // positions already exist as fields. Nothing is added.
  EXPECT_TRUE(ext.groups.empty());
  EXPECT_TRUE(ext.fields.empty());
  const TransField* more = FindField(m, "PO1", 12);
  ASSERT_NE(more, nullptr);
  // Only PO1 positions 12 and 13 become decided, in that order, named by the GivenIndex they had
  // in the first build.
  EXPECT_EQ(ext.decided, (std::vector<int32_t>{FindField(built, "PO1", 12)->GivenIndex,
                                                FindField(built, "PO1", 13)->GivenIndex}));
  // The newly decided field becomes a mapped column and keeps the column name it was first given.
  EXPECT_TRUE(more->Mapped);
  EXPECT_FALSE(more->Undecided);
  EXPECT_EQ(more->GivenName, FindField(built, "PO1", 12)->GivenName);
}

}  // namespace
}  // namespace translate
