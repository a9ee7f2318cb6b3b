// EDI to CSV and back through the engine with twin maps (built from one
// sample, the same fields mapped): the CSV written by the first map, read
// by the second whose rows make documents, gives back the same transaction
// sets, control numbers aside.
#include <gtest/gtest.h>

#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "testing/gen850.h"
#include "testing/scenario.h"
#include "translate/engine/engine.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/ediparser.h"

namespace translate {
namespace {

// The transaction sets of an interchange text, one segment a line, ST02
// and SE02 left out.
std::string TransactionSets(const std::string& text) {
  std::unique_ptr<EdiParser> p;
  if (errs::Error err = NewEdiParserFromText(text, "x.edi", &p)) return err.Message();
  std::string out;
  bool inside = false;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    std::vector<std::string> e(p->Elements.begin(), p->Elements.end());
    inside = inside || e[0] == "ST";
    if (!inside) continue;
    if (e[0] == "ST" || e[0] == "SE") e[2] = "#";
    for (size_t i = 0; i < e.size(); i++) out += (i > 0 ? "*" : "") + e[i];
    out += "\n";
    inside = e[0] != "SE";
  }
  return errs::IsEndOfInput(err) ? out : err.Message();
}

class RoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TOVI_DICTIONARY_FILE
    if (!scenario::InstallDictionary(&mem_, TOVI_DICTIONARY_FILE, "/app")) GTEST_SKIP() << "no dictionary";
#else
    GTEST_SKIP() << "no dictionary";
#endif
    for (const char* dir : {"/edi", "/csv", "/back"}) ASSERT_FALSE(mem_.CreateFolders(dir));
  }

  // Builds the twin maps from sample, translates input to CSV and back;
  // the EDI written, and the CSV in between in *csv.
  std::string RoundTrip(const std::string& sample, const std::string& input, std::string* csv) {
    EXPECT_FALSE(testfs::WriteFile(&mem_, "/app/sample.edi", sample));
    Map in = NewMap(), out;
    EXPECT_FALSE(BuildMapFromDictionaryFile(&mem_, "/app/edix125.kv", "/app/sample.edi", &in));
    in.MapName = "to csv";
    in.InputDir = "/edi";
    in.OutputDir = "/csv";
    in.OutputFile = "$Input.csv";
    out = in;
    out.MapID = NewMap().MapID;
    out.MapName = "to edi";
    out.TransType = Direction::CsvToEdi;
    out.RowsMakeDocuments = true;
    out.InputDir = "/csv";
    out.OutputDir = "/back";
    out.OutputFile = "$Input.edi";
    MapStore store(&mem_, "/app/maps.kv");
    EXPECT_FALSE(store.SaveMap(&in));
    EXPECT_FALSE(store.SaveMap(&out));
    EXPECT_FALSE(testfs::WriteFile(&mem_, "/edi/orders.edi", input));
    for (int pass = 0; pass < 2; pass++) {  // the second pass takes the CSV the first wrote
      std::unique_ptr<Engine> e = NewEngine(&mem_, "/app", RunMode::kOnce, 0);
      e->SetMinimumAge(std::chrono::seconds(0));
      NullListener quiet;
      e->SetListener(&quiet);
      EXPECT_FALSE(e->RunMaps(store, ""));
      e->Close();
    }
    *csv = testfs::ReadFile(&mem_, "/csv/orders.csv");
    return testfs::ReadFile(&mem_, "/back/orders.edi");
  }

  fs::MemFileSystem mem_;
};

TEST_F(RoundTripTest, ManyLineOrdersComeBackWhole) {
  // Three orders of four, one and seven lines in one group; the map is built
  // from a sample of two.
  std::string input = gen850::Isa() + "\r\nGS*PO*BUYERCO*SELLERCO*20230115*0930*1*X*004010~\r\n";
  gen850::AppendPurchaseOrder(&input, 11, 4, "\r\n");
  gen850::AppendPurchaseOrder(&input, 12, 1, "\r\n");
  gen850::AppendPurchaseOrder(&input, 13, 7, "\r\n");
  input += "GE*3*1~\r\nIEA*1*000000001~\r\n";
  std::string csv;
  const std::string back = RoundTrip(scenario::Orders(2, 2), input, &csv);
  EXPECT_EQ(TransactionSets(back), TransactionSets(input)) << csv;
}

}  // namespace
}  // namespace translate
