// The sample document a map keeps, against a small fixture dictionary.
#include "translate/builder/sampledocument.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "store/json.h"
#include "testing/dictionary_fixture.h"
#include "testing/fsfiles.h"
#include "translate/builder/build.h"

namespace translate {
namespace {

using testutil::Interchange;
using Strings = std::vector<std::string>;

class SampleDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testutil::WriteDictionary(&mem_, "/edix125.kv");
    ASSERT_FALSE(OpenDictionary(&mem_, "/edix125.kv", "test", &dictionary_));
  }

  Map Build(const std::string& sample, fs::FileSystem* through = nullptr) {
    EXPECT_FALSE(testfs::WriteFile(&mem_, kSample, sample));
    Map m = NewMap();
    errs::Error err = BuildMapFromSample(through != nullptr ? through : &mem_, dictionary_.get(), kSample, &m);
    EXPECT_FALSE(err) << err.Message();
    return m;
  }

  // One text per kept segment, its values named by their fields' segment
  // and position: "N301=1 MAIN ST N302=DOCK".
  static Strings Named(const Map& m) {
    Strings out;
    for (const SampleSegment& s : m.SampleSegments) {
      std::string text;
      for (const SampleValue& v : s.Values) {
        const TransField* f = nullptr;
        for (const TransGroup& g : m.Groups) {
          for (const TransField& gf : g.Fields) {
            if (gf.GivenIndex == v.Field) f = &gf;
          }
        }
        text += text.empty() ? "" : " ";
        text += f == nullptr ? "no field " + std::to_string(v.Field)
                             : errs::Sprintf("%s%02d=", f->SegmID.c_str(), f->Index) + v.Val;
      }
      out.push_back(text);
    }
    return out;
  }

  static size_t ValueCount(const Map& m) {
    size_t n = 0;
    for (const SampleSegment& s : m.SampleSegments) n += s.Values.size();
    return n;
  }

  // From the first segment whose text starts with from on.
  static Strings From(const Strings& named, const std::string& from) {
    auto it = std::find_if(named.begin(), named.end(), [&](const std::string& n) { return n.starts_with(from); });
    return Strings(it, named.end());
  }

  static constexpr char kSample[] = "/sample.edi";
  fs::MemFileSystem mem_;
  std::unique_ptr<Dictionary> dictionary_;
};

// Two orders: the first with a ship-to holding two N3 lines, a line with
// two messages and a segment the dictionary lacks.
const char kGS[] = "GS*PO*B*S*20230115*0930*1*X*004010";
const Strings kTwoOrders = {
    kGS,
    "ST*850*0001",
    "BEG*00*SA*P1**20230115",
    "N1*ST*ACME",
    "N3*1 MAIN ST",
    "N3*DOCK 4",
    "PO1*1*10*EA*2.5**BP*A",
    "MSG*FIRST",
    "MSG*SECOND",
    "XYZ*not in the dictionary",
    "PO1*2*5*CA*7**BP*B",
    "CTT*2",
    "SE*12*0001",
    "ST*850*0002",
    "BEG*00*SA*P2**20230116",
    "PO1*1*1*EA*1**BP*C",
    "CTT*1",
    "SE*5*0002",
    "GE*2*1",
    "IEA*1*000000001",
};

// Every segment of the first order with the values it gives the map's
// fields, empty ones left out, in input order; nothing of the second order,
// nor of the segment the dictionary lacks.
TEST_F(SampleDocumentTest, KeepsTheFirstTransactionSetSegmentBySegment) {
  const Map m = Build(Interchange(kTwoOrders));
  const Strings named = Named(m);
  ASSERT_FALSE(named.empty());
  EXPECT_TRUE(named[0].starts_with("ISA01=00 ISA02=           ISA03=00 ")) << named[0];
  EXPECT_TRUE(named[0].ends_with(" ISA16=>")) << named[0];
  EXPECT_EQ(From(named, "ST01"),
            Strings({"ST01=850 ST02=0001", "BEG01=00 BEG02=SA BEG03=P1 BEG05=20230115", "N101=ST N102=ACME",
                     "N301=1 MAIN ST", "N301=DOCK 4", "PO101=1 PO102=10 PO103=EA PO104=2.5 PO106=BP PO107=A",
                     "MSG01=FIRST", "MSG01=SECOND", "PO101=2 PO102=5 PO103=CA PO104=7 PO106=BP PO107=B", "CTT01=2",
                     "SE01=12 SE02=0001"}));

  // Stored compactly, and read back as written.
  const std::string text = store::MarshalRecord(m);
  EXPECT_NE(text.find(R"(,"SampleSegments":[[2,"00",3,"          ",4,"00",)"), std::string::npos) << text;
  Map back;
  ASSERT_FALSE(store::UnmarshalJSON(text, &back));
  EXPECT_EQ(back.SampleSegments, m.SampleSegments);
}

// A sample without ST and SE keeps all it holds.
TEST_F(SampleDocumentTest, WithoutATransactionSetKeepsTheWholeFile) {
  const Map m = Build(Interchange({kGS, "N1*BT*X CORP", "N3*A*B", "GE*0*1", "IEA*1*000000001"}));
  EXPECT_EQ(From(Named(m), "N101"), Strings({"N101=BT N102=X CORP", "N301=A N302=B", "GE01=0 GE02=1",
                                             "IEA01=1 IEA02=000000001"}));
}

// A longer document keeps its beginning, whole segments only, within the
// bounds on the number of values and on their bytes.
TEST_F(SampleDocumentTest, ALongDocumentKeepsItsBeginning) {
  struct Case {
    const char* what;
    std::string line;      // one segment, repeated
    size_t perLine;        // its values
    size_t lines;          // how many fit after the 30 values before them
  };
  const std::string long_text(50 * 1024, 'x');
  const Case cases[] = {
      {"values", "PO1*1*1*EA*1**BP*X", 6, (kSampleValuesMax - 30) / 6},
      {"bytes", "MSG*" + long_text, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Strings segments = {kGS, "ST*850*0001", "BEG*00*SA*P1**20230115"};
    for (size_t i = 0; i < c.lines + 5; i++) segments.push_back(c.line);
    segments.insert(segments.end(), {"SE*9*0001", "GE*1*1", "IEA*1*000000001"});
    const Map m = Build(Interchange(segments));
    EXPECT_EQ(From(Named(m), "BEG01").size(), 1 + c.lines) << "BEG and the lines that fit";
    EXPECT_EQ(ValueCount(m), 30 + c.perLine * c.lines);
    EXPECT_LE(ValueCount(m), kSampleValuesMax);
  }
}

// The map is built only when the sample can be read twice: a failure to
// open it again leaves the map as it was.
TEST_F(SampleDocumentTest, ASecondReadThatFailsLeavesTheMap) {
  fs::FaultFileSystem faults(&mem_);
  int opens = 0;
  faults.SetHook([&](const fs::FaultFileSystem::Call& call) {
    if (call.op != fs::FaultFileSystem::Op::kOpenRead || call.path != kSample || ++opens < 2) return errs::Error();
    return errs::PathError("open", call.path, EIO);
  });
  ASSERT_FALSE(testfs::WriteFile(&mem_, kSample, Interchange(kTwoOrders)));
  Map m = NewMap();
  const std::string before = store::MarshalRecord(m);
  std::vector<std::string> left_out = {"kept"};
  EXPECT_TRUE(BuildMapFromSample(&faults, dictionary_.get(), kSample, &m, &left_out));
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(store::MarshalRecord(m), before);
  EXPECT_EQ(left_out, Strings{"kept"});
}

}  // namespace
}  // namespace translate
