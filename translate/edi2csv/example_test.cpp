// The example CSV of a map. For a map built from a sample it is what EDI to
// CSV writes for the sample's first transaction set with the fields mapped
// at the time, whatever they are; a map stored before maps kept their
// sample gives its one row of sample values.
#include "translate/edi2csv/example.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/memfs.h"
#include "store/json.h"
#include "store/store.h"
#include "testing/dictionary_fixture.h"
#include "testing/files.h"
#include "testing/fsfiles.h"
#include "translate/builder/build.h"
#include "translate/edi2csv/edi2csv.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

using Strings = std::vector<std::string>;

// Keeps what a translation writes.
class TextSink : public Sink {
 public:
  errs::Error Push() override { return errs::Error(); }
  const std::string& Text() const { return buf_; }
};

// The interchange cut after its first SE, closed by its own GE and IEA: the
// first transaction set as a file of its own (its trailers' counts may
// disagree, which only warns).
std::string FirstSet(const std::string& text) {
  const size_t se = text.find("\nSE*");
  const size_t end = text.find('\n', se + 1);
  const size_t ge = text.rfind("\nGE*");
  if (se == std::string::npos || end == std::string::npos || ge == std::string::npos) {
    ADD_FAILURE() << "no SE or GE in " << text;
    return text;
  }
  return text.substr(0, end + 1) + text.substr(ge + 1);
}

// The ways the tests change which fields are mapped and how, after the
// build. The group and interchange trailers stay as built: their values
// come after the first set's SE, in a row of their own only when no column
// after them was filled.
struct Variant {
  const char* what;
  std::function<void(TransGroup&, TransField&, int)> change;  // field, running number
};

bool Trailer(const TransGroup& g) { return g.SegmID == "GE" || g.SegmID == "IEA"; }

const Variant kVariants[] = {
    {"as built", [](TransGroup&, TransField&, int) {}},
    {"every field", [](TransGroup& g, TransField& f, int) { f.Mapped = f.Mapped || !Trailer(g); }},
    {"every third field", [](TransGroup& g, TransField& f, int n) { f.Mapped = !Trailer(g) && n % 3 == 0; }},
    {"line items only", [](TransGroup& g, TransField& f, int) { f.Mapped = f.Mapped && g.SegmID == "PO1"; }},
    {"nothing", [](TransGroup&, TransField& f, int) { f.Mapped = false; }},
    {"header carried, lines combined",
     [](TransGroup& g, TransField& f, int) {
       f.UsePrevIfNull = g.SegmID == "BEG" || g.SegmID == "N1";
       f.CombineValues = f.SegmID == "PID" || f.SegmID == "MSG" || f.SegmID == "N3";
     }},
    {"every field carried",
     [](TransGroup& g, TransField& f, int) {
       f.Mapped = f.Mapped || !Trailer(g);
       f.UsePrevIfNull = true;
     }},
};

class ExampleTest : public ::testing::Test {
 protected:
  // Opens the fixture dictionary, or the shipped one at path.
  void Open(const std::string& path = "") {
    if (path.empty()) {
      testutil::WriteDictionary(&mem_, "/edix125.kv");
      ASSERT_FALSE(OpenDictionary(&mem_, "/edix125.kv", "test", &dictionary_));
    } else {
      ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), path, "test", &dictionary_));
    }
  }

  Map Build(const std::string& sample) {
    EXPECT_FALSE(testfs::WriteFile(&mem_, "/sample.edi", sample));
    Map m = NewMap();
    errs::Error err = BuildMapFromSample(&mem_, dictionary_.get(), "/sample.edi", &m);
    EXPECT_FALSE(err) << err.Message();
    return m;
  }

  std::string EdiToCsv(const Map& m, const std::string& text) {
    std::unique_ptr<EdiParser> parser;
    EXPECT_FALSE(NewEdiParserFromText(text, "first.edi", &parser));
    TextSink out;
    std::vector<std::string> warnings;
    errs::Error err = TranslateEdiToCsv(m, dictionary_.get(), parser.get(), &out, StopCheck(), &warnings);
    EXPECT_FALSE(err) << err.Message();
    return out.Text();
  }

  // For every variant of the map built from sample, the example is byte
  // for byte the EDI to CSV output of the sample's first set.
  void ExpectExamplesAreTheFirstSet(const std::string& sample) {
    const Map built = Build(sample);
    ASSERT_FALSE(built.SampleSegments.empty());
    const std::string first = FirstSet(sample);
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(v.what);
      Map m = built;
      m.OnUnexpected = UnexpectedData::Warn;  // an unmapped constant may differ later
      int n = 0;
      for (TransGroup& g : m.Groups) {
        for (TransField& f : g.Fields) v.change(g, f, n++);
      }
      const std::string example = ExampleCsvFor(m);
      EXPECT_EQ(example, EdiToCsv(m, first));
      EXPECT_TRUE(example.ends_with("\r\n"));
    }
  }

  ::fs::MemFileSystem mem_;
  std::unique_ptr<Dictionary> dictionary_;
};

TEST_F(ExampleTest, IsTheEdiToCsvOutputOfTheDemoOrder) {
  if (!std::filesystem::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary at " << TOVI_DICTIONARY_FILE;
  Open(TOVI_DICTIONARY_FILE);
  ExpectExamplesAreTheFirstSet(testfiles::ReadFile(TOVI_SOURCE_DIR "/samples/demo850.edi"));
}

// Two orders: the first with a ship-to holding two N3 lines of different
// lengths (combined, each keeps a part in both cells), lines with messages
// under them and a segment the dictionary lacks.
const Strings kTwoOrders = {
    "GS*PO*B*S*20230115*0930*1*X*004010",
    "ST*850*0001",
    "BEG*00*SA*P1**20230115",
    "N1*ST*ACME",
    "N3*1 MAIN ST*SUITE 5",
    "N3*DOCK 4",
    "PO1*1*10*EA*2.5**BP*A",
    "MSG*FIRST",
    "MSG*SECOND",
    "XYZ*not in the dictionary",
    "PO1*2*5*CA*7**BP*B",
    "N1*BT*ACME HQ",
    "CTT*2",
    "SE*13*0001",
    "ST*850*0002",
    "BEG*00*SA*P2**20230116",
    "PO1*1*1*EA*1**BP*C",
    "CTT*1",
    "SE*5*0002",
    "GE*2*1",
    "IEA*1*000000001",
};

TEST_F(ExampleTest, IsTheEdiToCsvOutputOfAFirstOrder) {
  Open();
  ExpectExamplesAreTheFirstSet(testutil::Interchange(kTwoOrders));
}

// What a user sees: the header on the first row, a row per line, each
// header value once unless carried, the second order absent.
TEST_F(ExampleTest, OneRowPerLineOfTheFirstOrder) {
  Open();
  Map m = Build(testutil::Interchange(kTwoOrders));
  for (TransGroup& g : m.Groups) {
    for (TransField& f : g.Fields) {
      f.Mapped = (f.SegmID == "BEG" && f.Index == 3) || (f.SegmID == "PO1" && f.Index <= 2);
    }
  }
  std::string header;
  for (const TransField* f : m.GetMappedFields()) header += (header.empty() ? "\"" : ",\"") + f->GivenName + "\"";
  EXPECT_EQ(ExampleCsvFor(m), header + "\r\n\"P1\",\"1\",\"10\"\r\n\"\",\"2\",\"5\"\r\n");
  m.GetMappedFields()[0]->UsePrevIfNull = true;
  EXPECT_EQ(ExampleCsvFor(m), header + "\r\n\"P1\",\"1\",\"10\"\r\n\"P1\",\"2\",\"5\"\r\n");
}

// Maps stored before maps kept their sample, and maps whose record lost
// it, give the one-row example as before.
TEST_F(ExampleTest, MapsWithoutSampleSegmentsGiveTheOneRowExample) {
  Open();
  Map m = Build(testutil::Interchange(kTwoOrders));
  m.SampleSegments.clear();
  EXPECT_EQ(ExampleCsvFor(m), m.ExampleCSV());
  EXPECT_EQ(store::MarshalRecord(m).find("SampleSegments"), std::string::npos) << "an empty list is not written";

  const std::filesystem::path file = std::filesystem::path(TOVI_SHARED_DIR) / "compat-4.0.11" / "maps.kv";
  if (!std::filesystem::is_regular_file(file)) GTEST_SKIP() << file << " is absent";
  std::vector<Map> stored;
  ASSERT_FALSE(MapStore(::fs::PosixFileSystem(), file.string()).LoadMaps(&stored));
  ASSERT_FALSE(stored.empty());
  for (const Map& s : stored) {
    EXPECT_TRUE(s.SampleSegments.empty()) << s.MapName;
    EXPECT_EQ(ExampleCsvFor(s), s.ExampleCSV()) << s.MapName;
  }
}

}  // namespace
}  // namespace translate
