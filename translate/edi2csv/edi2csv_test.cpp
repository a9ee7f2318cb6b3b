// EDI to CSV as a plain function: an interchange held in memory, a map
// built from a sample, the output written to an in-memory file system;
// against a small fixture dictionary, and end to end on the public samples
// with the shipped one.
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/dictionary_fixture.h"
#include "testing/fsfiles.h"
#include "translate/builder/build.h"
#include "translate/edi2csv/edi2csv.h"
#include "translate/io/outfile.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/ediparser.h"
#include "translate/x12/envelope.h"

namespace translate {
namespace {

using testutil::Interchange;
using Strings = std::vector<std::string>;

// A dictionary and an output folder, in memory: the fixture dictionary, or
// the shipped one read from where the build left it.
class Workspace {
 public:
  Workspace() {
    testutil::WriteDictionary(&mem_, "/edix125.kv");
    OpenDictionary(&mem_, "/edix125.kv");
  }
  explicit Workspace(const std::string& shipped) { OpenDictionary(fs::PosixFileSystem(), shipped); }

  // A map built from the sample; every field unmapped when bare.
  Map Build(const std::string& sample_text, bool bare) {
    EXPECT_FALSE(testfs::WriteFile(&mem_, "/sample.edi", sample_text));
    Map m = NewMap();
    errs::Error err = BuildMapWithKeyRule(&mem_, dictionary_.get(), "/sample.edi", 0, &m);
    EXPECT_FALSE(err) << err.Message();
    if (bare) {
      for (TransGroup& g : m.Groups) {
        for (TransField& f : g.Fields) f.Mapped = false;
      }
    }
    return m;
  }

  // Translates input text into /out.csv, through out_fs when given (a
  // FaultFileSystem over file_system()); its warnings go to warnings.
  errs::Error Translate(const Map& m, const std::string& input_text, const StopCheck& stop = StopCheck(),
                        fs::FileSystem* out_fs = nullptr) {
    warnings.clear();
    std::unique_ptr<EdiParser> parser;
    if (errs::Error err = NewEdiParserFromText(input_text, "input.edi", &parser)) return err;
    OutFile out(out_fs != nullptr ? out_fs : &mem_);
    if (errs::Error err = out.Create(kOutput)) return err;
    errs::Error err = TranslateEdiToCsv(m, dictionary_.get(), parser.get(), &out, stop, &warnings);
    errs::Error close_err = out.Close();
    return err ? err : close_err;
  }

  std::string Output() { return testfs::ReadFile(&mem_, kOutput); }
  Dictionary* dictionary() { return dictionary_.get(); }
  fs::MemFileSystem* file_system() { return &mem_; }

  static constexpr char kOutput[] = "/out.csv";
  Strings warnings;  // of the last Translate

 private:
  void OpenDictionary(fs::FileSystem* fs, const std::string& path) {
    errs::Error err = translate::OpenDictionary(fs, path, "test", &dictionary_);
    ASSERT_FALSE(err) << err.Message();
  }

  fs::MemFileSystem mem_;
  std::unique_ptr<Dictionary> dictionary_;
};

TransField* FieldOf(Map* m, const std::string& segm, int pos, const std::string& group = "") {
  for (TransGroup& g : m->Groups) {
    if (!group.empty() && g.MetaID != group) continue;
    for (TransField& f : g.Fields) {
      if (f.SegmID == segm && f.Index == pos) return &f;
    }
  }
  ADD_FAILURE() << "no field " << segm << " " << pos;
  static TransField none;
  return &none;
}

// Interchanges start with a G segment: the reader takes the bytes between the
// ISA terminator and that G as the line break after every terminator.
const char kGS[] = "GS*PO*B*S*20230115*0930*1*X*004010";

// A whole interchange of one 850 around the body segments, with the right
// counts and control numbers.
std::string Order(const Strings& body) {
  Strings segments = {kGS, "ST*850*0001"};
  segments.insert(segments.end(), body.begin(), body.end());
  segments.push_back("SE*" + std::to_string(body.size() + 2) + "*0001");
  segments.push_back("GE*1*1");
  segments.push_back("IEA*1*000000001");
  return Interchange(segments);
}

const std::string kOrder = Interchange({
    kGS,
    "ST*850*0001",
    "BEG*00*SA*P1**20230115",
    "N1*ST*ACME",
    "PO1*1*10*EA*1.5**BP*A",
    "PO1*2*5*EA*1.5**BP*B",
    "CTT*2",
    "SE*7*0001",
    "GE*1*1",
    "IEA*1*000000001",
});

TEST(EdiCsvTest, WorkedExampleWithEachFlagCombination) {
  struct Case {
    const char* what;
    bool prevOnHeader, combineQty, combineItem;
    std::string rows;
  } cases[] = {
      {"use previous on PO number and name", true, false, false,
       "\"P1\",\"ACME\",\"10\",\"A\"\r\n\"P1\",\"ACME\",\"5\",\"B\"\r\n"},
      {"no flags", false, false, false, "\"P1\",\"ACME\",\"10\",\"A\"\r\n\"\",\"\",\"5\",\"B\"\r\n"},
      {"item combines", true, false, true, "\"P1\",\"ACME\",\"10\",\"A\"\r\n\"P1\",\"ACME\",\"5\",\"B\"\r\n"},
      {"quantity combines", true, true, false,
       "\"P1\",\"ACME\",\"10:5\",\"A\"\r\n\"P1\",\"ACME\",\"\",\"B\"\r\n"},
  };
  for (const Case& c : cases) {
    Workspace ws;
    Map m = ws.Build(kOrder, true);
    TransField* cols[] = {FieldOf(&m, "BEG", 3), FieldOf(&m, "N1", 2), FieldOf(&m, "PO1", 2), FieldOf(&m, "PO1", 7)};
    for (TransField* f : cols) f->Mapped = true;
    cols[0]->UsePrevIfNull = cols[1]->UsePrevIfNull = c.prevOnHeader;
    cols[2]->CombineValues = c.combineQty;
    cols[3]->CombineValues = c.combineItem;
    ASSERT_FALSE(ws.Translate(m, kOrder)) << c.what;
    EXPECT_EQ(ws.Output(),
              "\"BEG_Original_PurchaseOrderNumber\",\"N1_ShipTo_Name\",\"PO1_Each_QuantityOrdered\","
              "\"PO1_Each_ProductServiceID\"\r\n" + c.rows)
        << c.what;
  }
}

// A segment whose columns all combine puts one part in each cell for every
// occurrence, an empty one where it had no value, so that the cells split
// back into the occurrences; the first occurrence's empty value stands
// before a later one's, whatever column was filled last.
TEST(EdiCsvTest, CombinedSegmentKeepsOnePartPerOccurrence) {
  struct Case {
    Strings n3s;
    std::string row;
  } cases[] = {
      {{"N3*1 MAIN ST", "N3*DOCK 4*GATE B"}, "\"1 MAIN ST:DOCK 4\",\":GATE B\""},
      {{"N3*1 MAIN ST*GATE A", "N3*DOCK 4"}, "\"1 MAIN ST:DOCK 4\",\"GATE A:\""},
      {{"N3**GATE A", "N3*DOCK 4", "N3**GATE C"}, "\":DOCK 4:\",\"GATE A::GATE C\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Workspace ws;
    Strings body = {"BEG*00*SA*P1**20230115", "N1*ST*ACME"};
    body.insert(body.end(), c.n3s.begin(), c.n3s.end());
    const std::string order = Order(body);
    Map m = ws.Build(order, true);
    for (int pos : {1, 2}) {
      FieldOf(&m, "N3", pos)->Mapped = true;
      FieldOf(&m, "N3", pos)->CombineValues = true;
    }
    ASSERT_FALSE(ws.Translate(m, order));
    EXPECT_EQ(ws.Output(), "\"N1_ShipTo_AddressInformation\",\"N1_ShipTo_AddressInformation\"\r\n" + c.row + "\r\n");
  }
}

TEST(EdiCsvTest, QuotesCommasAndEmptyElements) {
  Workspace ws;
  Map m = ws.Build(kOrder, true);
  FieldOf(&m, "N1", 2)->Mapped = true;
  FieldOf(&m, "PO1", 2)->Mapped = true;
  FieldOf(&m, "PO1", 7)->Mapped = true;
  ASSERT_FALSE(ws.Translate(
      m, Order({"N1*ST*5\" PIPE, STEEL", "PO1*1**EA*1**BP*A", "PO1*2*3*EA*1**BP*", "PO1*3**EA*1**BP*"})));
  EXPECT_EQ(ws.Output(),
            "\"N1_ShipTo_Name\",\"PO1_Each_QuantityOrdered\",\"PO1_Each_ProductServiceID\"\r\n"
            "\"5\"\" PIPE, STEEL\",\"\",\"A\"\r\n"
            "\"\",\"3\",\"\"\r\n");  // the third PO1 holds only empty mapped values
}

TEST(EdiCsvTest, MapWithoutMappedFieldsWritesTwoEmptyLines) {
  Workspace ws;
  Map m = ws.Build(kOrder, true);
  ASSERT_FALSE(ws.Translate(m, kOrder));
  EXPECT_EQ(ws.Output(), "\r\n\r\n");
}

TEST(EdiCsvTest, NoMappedValueGivesHeaderAndOneEmptyRow) {
  Workspace ws;
  Map m = ws.Build(Interchange({kGS, "MSG*HELLO", "CTT*1"}), true);
  FieldOf(&m, "MSG", 1)->Mapped = true;
  FieldOf(&m, "CTT", 1)->Mapped = true;
  m.OnUnexpected = UnexpectedData::Warn;  // the input's ST and BEG have no group here
  ASSERT_FALSE(ws.Translate(m, Order({"BEG*00*SA*P1"})));
  EXPECT_EQ(ws.Output(), "\"MSG_MessageText_Free_FormMessageText\",\"CTT_TransactionTotals_NumberofLineItems\"\r\n"
                         "\"\",\"\"\r\n");
}

// Data the map has no place for is unexpected. A map that fails on it
// fails at the first unexpected value, naming where it stands, why and how
// to take it; a map that warns translates what has a place and lists the
// rest in one warning. Values the map knows, and values of fields the user
// unmapped, are neither.
TEST(EdiCsvTest, UnexpectedDataFailsOrWarns) {
  Workspace ws;
  Map m = ws.Build(kOrder, true);
  FieldOf(&m, "N1", 2)->Mapped = true;
  FieldOf(&m, "PO1", 2)->Mapped = true;
  TransField* basis = FieldOf(&m, "PO1", 5);  // empty in the sample, not yet decided on
  basis->Undecided = true;
  const std::string header = "\"N1_ShipTo_Name\",\"PO1_Each_QuantityOrdered\"\r\n";
  struct Case {
    const char* name;
    Strings body;
    std::string failure;  // after "input.edi: unexpected data at "; empty: none
    std::string rows;     // when warning
    std::string warning;  // after "left out, not in the map: "
  } cases[] = {
      {"all in the map, constants as in the sample, unmapped values dropped",
       {"N1*ST*ACME", "PO1*1*10*EA*9.99**BP*X1"}, "", "\"ACME\",\"10\"\r\n", ""},
      {"a position the sample lacked", {"N1*ST*ACME*92*123"},
       "segment 4 (line 4), N103 \"92\": the map has no field for N103", "\"ACME\",\"\"\r\n",
       "N103 \u00d71, N104 \u00d71"},
      {"a position the dictionary lacks", {"PO1*1*10*EA", "CTT*1*99"},
       "segment 5 (line 5), CTT02 \"99\": the standards dictionary defines no CTT02", "\"\",\"10\"\r\n",
       "CTT02 (not in the dictionary) \u00d71"},
      {"a constant contradicted: the line is translated in warn mode", {"PO1*1*10*EA", "PO1*2*20*CA"},
       "segment 5 (line 5), PO103 \"CA\": the map holds PO103 as the constant \"EA\"",
       "\"\",\"10\"\r\n\"\",\"20\"\r\n", "PO103 \"CA\" (the map's constant is \"EA\") \u00d71"},
      {"a position not decided on", {"PO1*1*10*EA**PE"},
       "segment 4 (line 4), PO105 \"PE\": the map has not chosen yet whether PO105 is a column",
       "\"\",\"10\"\r\n", "PO105 (no choice made yet) \u00d71"},
      {"a group the map lacks", {"MSG*HELLO", "N1*ST*ACME", "MSG*AGAIN"},
       "segment 4 (line 4), MSG01 \"HELLO\": the map has no group for MSG - Message Text", "\"ACME\",\"\"\r\n",
       "MSG - Message Text \u00d72"},
      {"a segment the dictionary lacks", {"XYZ*1", "PO1*1*10*EA"},
       "segment 4 (line 4), XYZ01 \"1\": the standards dictionary does not know segment XYZ",
       "\"\",\"10\"\r\n", "XYZ (not in the dictionary) \u00d71"},
      {"another qualifier: another group, never the columns of the first",
       {"N1*BT*BILL", "N3*STREET"},
       "segment 4 (line 4), N101 \"BT\": the map has no group for N1 - Bill-to-Party", "\"\",\"\"\r\n",
       "N1 - Bill-to-Party \u00d72"},
      {"an envelope value that differs from the sample's", {"PO1*1*10*EA"}, "", "\"\",\"10\"\r\n", ""},
  };
  const std::string fix =
      "; to take it, extend the map from this file (tovimap extend \"New Translation\" --sample input.edi) or "
      "set the map to warn about unexpected data and translate the rest (tovimap edit \"New Translation\" "
      "--on-unexpected warn)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = Order(c.body);
    if (std::string(c.name).starts_with("an envelope")) {
      input.replace(input.find("GS*PO*B*S"), 9, "GS*IN*B*S");
    }
    m.OnUnexpected = UnexpectedData::Fail;
    errs::Error err = ws.Translate(m, input);
    if (c.failure.empty()) {
      EXPECT_FALSE(err) << err.Message();
      EXPECT_EQ(ws.Output(), header + c.rows);
    } else {
      EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
      EXPECT_EQ(err.Message(), "input.edi: unexpected data at " + c.failure + fix);
    }
    EXPECT_EQ(ws.warnings, Strings{});

    m.OnUnexpected = UnexpectedData::Warn;
    err = ws.Translate(m, input);
    EXPECT_FALSE(err) << err.Message();
    EXPECT_EQ(ws.Output(), header + c.rows);
    EXPECT_EQ(ws.warnings, c.warning.empty() ? Strings{} : Strings{"left out, not in the map: " + c.warning});
  }
}

// The failure says where the value stands: the segment counted from 1, the
// line only when the file has line breaks, and a long value cut.
TEST(EdiCsvTest, UnexpectedValueIsLocatedAndCut) {
  Workspace ws;
  Map m = ws.Build(kOrder, true);
  const std::string long_value = "A VERY LONG MESSAGE THAT GOES ON \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 AND ON";
  struct Case {
    const char* name;
    std::string input;
    std::string where;
  } cases[] = {
      {"one segment per line", Order({"PO1*1*10*EA", "MSG*X"}), "segment 5 (line 5), MSG01 \"X\""},
      {"no line breaks", Order({"PO1*1*10*EA", "MSG*X"}), "segment 5, MSG01 \"X\""},
      {"a long value", Order({"MSG*" + long_value}),
       "segment 4 (line 4), MSG01 \"A VERY LONG MESSAGE THAT GOES ON \xc3\xa9\xc3\xa9\xc3\xa9...\""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "no line breaks") {
      std::erase(c.input, '\n');
    }
    errs::Error err = ws.Translate(m, c.input);
    EXPECT_EQ(err.Message().substr(0, err.Message().find(':', 11)), "input.edi: unexpected data at " + c.where);
  }
}

// A file cut short fails naming the file and the trailer that is missing;
// trailers that disagree with their headers or counts give one warning and
// the file is translated.
TEST(EdiCsvTest, EnvelopesCutShortFailAndDisagreeingTrailersWarn) {
  Workspace ws;
  Map m = ws.Build(kOrder, true);
  FieldOf(&m, "BEG", 3)->Mapped = true;
  const std::string kIsa2 = Interchange({}).substr(0, 107);
  struct Case {
    const char* name;
    std::string input;
    std::string error;  // empty: translated
    Strings warnings;
  } cases[] = {
      {"whole", kOrder, "", {}},
      {"numbers with other leading zeros",
       Interchange({"GS*PO*B*S*20230115*0930*01*X", "ST*850*1", "BEG*00*SA*P1", "SE*03*0001", "GE*01*1",
                    "IEA*1*1"}),
       "", {}},
      {"ends before the IEA", Interchange({kGS, "ST*850*0001", "BEG*00*SA*P1", "SE*3*0001", "GE*1*1"}),
       "input.edi ends before the IEA of interchange 000000001", {}},
      {"ends inside a transaction set", Interchange({kGS, "ST*850*0001", "BEG*00*SA*P1"}),
       "input.edi ends before the SE of transaction set 0001, the GE of group 1 and the IEA of interchange "
       "000000001", {}},
      {"the next ST before the SE",
       Interchange({kGS, "ST*850*0001", "BEG*00*SA*P1", "ST*850*0002", "SE*2*0002", "GE*2*1", "IEA*1*000000001"}),
       "input.edi: transaction set 0001 is not closed by its SE before the next ST", {}},
      {"the GE before the SE", Interchange({kGS, "ST*850*0001", "BEG*00*SA*P1", "GE*1*1", "IEA*1*000000001"}),
       "input.edi: transaction set 0001 is not closed by its SE before the GE", {}},
      {"the next GS before the GE",
       Interchange({kGS, "ST*850*0001", "SE*2*0001", kGS, "GE*1*1", "IEA*2*000000001"}),
       "input.edi: group 1 is not closed by its GE before the next GS", {}},
      {"the next ISA before the IEA", Interchange({kGS, "GE*0*1"}) + kIsa2 + "GS*PO~\nGE*0*1~\nIEA*1*000000001~\n",
       "input.edi: interchange 000000001 is not closed by its IEA before the next ISA", {}},
      {"every trailer disagrees",
       Interchange({kGS, "ST*850*0001", "BEG*00*SA*P1", "SE*9*0002", "GE*2*7", "IEA*3*000000009"}), "",
       {"transaction set 0001: SE01 is 9, counted 3; transaction set 0001: SE02 is 0002, ST02 is 0001; "
        "group 1: GE01 is 2, counted 1; group 1: GE02 is 7, GS06 is 1; interchange 000000001: IEA01 is 3, "
        "counted 1; and 1 more"}},
      {"a trailer without its header", kOrder + kIsa2 + "SE*1*0001~\nIEA*0*000000001~\n", "",
       {"SE without its ST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errs::Error err = ws.Translate(m, c.input);
    EXPECT_EQ(err.Message(), c.error);
    if (!err) {
      EXPECT_EQ(ws.Output(), "\"BEG_Original_PurchaseOrderNumber\"\r\n\"P1\"\r\n");
    }
    EXPECT_EQ(ws.warnings, c.warnings);
  }
}

// The sets a map admits are the ST01 values of its ST groups; a map without
// an ST group admits any set.
TEST(EdiCsvTest, TransactionSetTheMapDoesNotAdmitFails) {
  const std::string invoice = Interchange({"GS*IN*B*S*20230115*0930*1*X*004010", "ST*810*0001", "SE*2*0001",
                                           "GE*1*1", "IEA*1*000000001"});
  const std::string both = Interchange({kGS, "ST*850*0001", "SE*2*0001", "ST*810*0002", "SE*2*0002", "GE*2*1",
                                        "IEA*1*000000001"});
  struct Case {
    const char* name;
    std::string sample;
    std::string input;
    std::string error;
  } cases[] = {
      {"the map's set", kOrder, kOrder, ""},
      {"another set", kOrder, invoice, "transaction set 810 does not match the map's 850"},
      {"one of two sets", both, invoice, ""},
      {"neither of two sets", both, Interchange({kGS, "ST*856*0001", "SE*2*0001", "GE*1*1", "IEA*1*000000001"}),
       "transaction set 856 does not match the map's 850 or 810"},
      {"a map without ST", Interchange({kGS, "BEG*00*SA*P1", "GE*0*1", "IEA*1*000000001"}), invoice, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    Map m = ws.Build(c.sample, false);
    m.OnUnexpected = UnexpectedData::Warn;  // a set admitted may still hold segments the map lacks
    EXPECT_EQ(ws.Translate(m, c.input).Message(), c.error);
  }
}

// A full disk: the write's failure is the translation's, naming the output.
TEST(EdiCsvTest, OutputThatCannotBeWrittenFails) {
  Workspace ws;
  Map m = ws.Build(kOrder, false);
  fs::FaultFileSystem full(ws.file_system());
  full.FailWrite(1, fs::FaultFileSystem::kNoSpace);
  errs::Error err = ws.Translate(m, kOrder, StopCheck(), &full);
  EXPECT_EQ(err.Message(), "write /out.csv: no space left on device");
  EXPECT_TRUE(full.fired());
}

// A stop taken once the first rows reached the file: the translation ends
// with errs::Stopped(), and what it wrote is complete rows only.
TEST(EdiCsvTest, StopDuringAFileKeepsTheRowsWritten) {
  Workspace ws;
  Map m = ws.Build(kOrder, true);
  FieldOf(&m, "PO1", 2)->Mapped = true;
  Strings lines = {kGS};
  constexpr int kLines = 200000;
  for (int i = 0; i < kLines; i++) lines.push_back("PO1*" + std::to_string(i) + "*" + std::to_string(i + 1) + "*EA");
  int checks = 0;
  auto stop_once_written = [&] {
    checks++;
    fs::FileInfo info;
    return !ws.file_system()->Stat(Workspace::kOutput, &info) && info.size > 0;
  };
  errs::Error err = ws.Translate(m, Interchange(lines), stop_once_written);
  ASSERT_TRUE(errs::IsStopped(err)) << "the file ended before the stop was taken";
  EXPECT_GT(checks, 1);
  const std::string out = ws.Output();
  const size_t rows = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  EXPECT_LT(rows, static_cast<size_t>(kLines));
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");  // only complete rows
}

// ---- end to end on the public samples, with the shipped dictionary

// The cells of a CSV file (RFC 4180 quoting, CR LF line ends), per line.
std::vector<Strings> ParseCsv(const std::string& text, bool* ok) {
  std::vector<Strings> rows;
  *ok = true;
  size_t i = 0;
  while (i < text.size()) {
    Strings row;
    for (;;) {
      if (text[i] != '"') {
        if (text.compare(i, 2, "\r\n") == 0 && row.empty()) break;  // an empty line
        *ok = false;
        return rows;
      }
      std::string cell;
      for (i++; i < text.size(); i++) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            cell.push_back('"');
            i++;
            continue;
          }
          break;
        }
        cell.push_back(text[i]);
      }
      i++;  // the closing quote
      row.push_back(cell);
      if (i < text.size() && text[i] == ',') {
        i++;
        continue;
      }
      break;
    }
    if (text.compare(i, 2, "\r\n") != 0) {
      *ok = false;
      return rows;
    }
    i += 2;
    rows.push_back(row);
  }
  return rows;
}

// The values a map built from the file itself must carry into the CSV: every
// non-empty element the dictionary knows that is neither coded nor filled by
// an envelope function. Worked out with the reader and the dictionary alone.
std::multiset<std::string> ExpectedValues(const std::string& path, Dictionary* meta) {
  std::multiset<std::string> out;
  std::unique_ptr<EdiParser> p;
  if (NewEdiParser(fs::PosixFileSystem(), path, &p)) return out;
  while (!p->ReadSegment()) {
    const std::string s(p->Elements[0]);
    const SegmentEntry* entry = meta->Get(s);
    if (entry == nullptr) continue;
    for (size_t j = 1; j < p->Elements.size(); j++) {
      std::string id, name, fn;
      if (entry->Elem(static_cast<int>(j), &id, &name)) break;
      if (p->Elements[j].empty() || entry->HasDefs(id)) continue;
      if (s == "ISA" && (j == 11 || j == 16)) continue;
      if (IsEnvelopeFunction(s, static_cast<int>(j), &fn)) continue;
      out.insert(std::string(p->Elements[j]));
    }
  }
  return out;
}

TEST(EdiCsvSamplesTest, EverySampleBuildsAndTranslates) {
  namespace fs = std::filesystem;
  const fs::path samples = fs::path(TOVI_SHARED_DIR) / "x12-samples";
  if (!fs::is_directory(samples)) GTEST_SKIP() << "no samples at " << samples;
  if (!fs::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary at " << TOVI_DICTIONARY_FILE;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".edi") continue;
    files++;
    SCOPED_TRACE(entry.path().filename().string());
    Workspace ws(TOVI_DICTIONARY_FILE);
    const std::string text = testfiles::ReadFile(entry.path().string());
    Map m = ws.Build(text, false);
    ASSERT_FALSE(m.Groups.empty());
    // What has no column here (a qualifier that varies within a group) is
    // the business of the tests below.
    m.OnUnexpected = UnexpectedData::Warn;
    errs::Error err = ws.Translate(m, text);
    ASSERT_FALSE(err) << err.Message();

    bool ok = false;
    std::vector<Strings> rows = ParseCsv(ws.Output(), &ok);
    ASSERT_TRUE(ok) << "not CSV with CR LF lines";
    ASSERT_GE(rows.size(), 2u);
    Strings header;
    for (const TransField* f : m.GetMappedFields()) header.push_back(f->GivenName);
    EXPECT_EQ(rows[0], header);
    std::multiset<std::string> cells;
    for (size_t r = 1; r < rows.size(); r++) {
      ASSERT_EQ(rows[r].size(), header.size()) << "row " << r;
      for (const std::string& c : rows[r]) {
        if (!c.empty()) cells.insert(c);
      }
    }
    // Nothing combines and nothing fills in, so every value lands in exactly
    // one cell.
    EXPECT_EQ(cells, ExpectedValues(entry.path().string(), ws.dictionary()));
  }
  EXPECT_GT(files, 0);
}

// The segments of an interchange as the reader gives them, and the text
// they make again with some changed: the same separators and line breaks.
struct Segments {
  explicit Segments(const std::string& text) {
    std::unique_ptr<EdiParser> p;
    if (errs::Error err = NewEdiParserFromText(text, "sample", &p)) {
      ADD_FAILURE() << err.Message();
      return;
    }
    elemSep = p->ElemSep;
    after = std::string(1, p->SegmSep) + p->CrlfBytes;
    while (!p->ReadSegment()) list.emplace_back(p->Elements.begin(), p->Elements.end());
  }

  std::string Text() const {
    std::string out;
    for (const Strings& seg : list) {
      for (size_t j = 0; j < seg.size(); j++) out += (j > 0 ? std::string(1, elemSep) : "") + seg[j];
      out += after;
    }
    return out;
  }

  std::vector<Strings> list;
  char elemSep = '*';
  std::string after;  // the terminator and the line break
};

// Whether the map knows a value without a column for it: a field at that
// position that the user unmapped (dropped by choice), or an unmapped
// constant holding that very value. The envelope is written anew.
bool KnownWithoutColumn(const Map& m, const std::string& segm, int pos, const std::string& v) {
  if (IsEnvelopeSegment(segm)) return true;
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) {
      if (f.SegmID != segm || f.Index != pos || f.Mapped || f.Undecided || f.IsFunc) continue;
      if (!f.IsConst || f.Val == v) return true;
    }
  }
  return false;
}

// Whether the warning lists the value's position or its segment.
bool Warned(const Strings& warnings, const std::string& segm, int pos) {
  for (const std::string& w : warnings) {
    if (!w.starts_with("left out, not in the map: ")) continue;
    const std::string elem = errs::Sprintf("%s%02d", segm.c_str(), pos);
    for (const std::string& named : {", " + elem + " ", ": " + elem + " ", ", " + segm + " - ", ": " + segm + " - ",
                                     ", " + segm + " (", ": " + segm + " (", ": " + segm + " \u00d7",
                                     ", " + segm + " \u00d7"}) {
      if (w.find(named) != std::string::npos) return true;
    }
  }
  return false;
}

// Nothing goes missing silently: translated with the map warning, every
// non-empty value of the input is in a cell, known to the map or listed
// in the warning; with the map failing, the file is translated whole or
// the failure names a value the input holds at the segment it names.
void ExpectNothingSilentlyMissing(Workspace* ws, Map m, const std::string& input) {
  const Segments in(input);
  m.OnUnexpected = UnexpectedData::Fail;
  errs::Error failure = ws->Translate(m, input);
  m.OnUnexpected = UnexpectedData::Warn;
  errs::Error err = ws->Translate(m, input);
  ASSERT_FALSE(err) << err.Message();
  bool ok = false;
  std::set<std::string> cells;
  for (const Strings& row : ParseCsv(ws->Output(), &ok)) cells.insert(row.begin(), row.end());
  ASSERT_TRUE(ok);
  bool any_unplaced = false;
  for (const Strings& seg : in.list) {
    for (size_t j = 1; j < seg.size(); j++) {
      const std::string& v = seg[j];
      if (v.empty() || cells.count(v) > 0 || KnownWithoutColumn(m, seg[0], static_cast<int>(j), v)) continue;
      any_unplaced = true;
      EXPECT_TRUE(Warned(ws->warnings, seg[0], static_cast<int>(j)))
          << seg[0] << j << " \"" << v << "\" is neither in the CSV nor in the warning";
    }
  }
  if (!any_unplaced) return;
  ASSERT_TRUE(failure.Is(errs::Kind::kInvalidData)) << "a map that fails translated it: " << failure.Message();
  std::smatch at;
  const std::string msg = failure.Message();
  ASSERT_TRUE(std::regex_search(msg, at, std::regex(R"(unexpected data at segment (\d+)(?: \(line \d+\))?, )"
                                                     R"(([A-Z][A-Z0-9]{1,2}?)(\d\d) "([^"]*)\")")))
      << msg;
  const size_t n = std::stoul(at[1]);
  ASSERT_LE(n, in.list.size()) << msg;
  const Strings& seg = in.list[n - 1];
  EXPECT_EQ(seg[0], at[2].str()) << msg;
  const size_t pos = std::stoul(at[3]);
  ASSERT_LT(pos, seg.size()) << msg;
  EXPECT_EQ(seg[pos], at[4].str()) << msg;
}

// The proof over every shared sample: a map made from the sample with a
// field the user unmapped, and one made from the sample with the last
// element of every body segment cut off, which then lacks those positions.
TEST(EdiCsvSamplesTest, NothingIsSilentlyMissing) {
  namespace fs = std::filesystem;
  const fs::path samples = fs::path(TOVI_SHARED_DIR) / "x12-samples";
  if (!fs::is_directory(samples)) GTEST_SKIP() << "no samples at " << samples;
  if (!fs::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary at " << TOVI_DICTIONARY_FILE;
  for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".edi") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Workspace ws(TOVI_DICTIONARY_FILE);
    const std::string text = testfiles::ReadFile(entry.path().string());
    {
      SCOPED_TRACE("the sample itself, a field unmapped");
      Map m = ws.Build(text, false);
      for (TransField* f : m.GetMappedFields()) {
        if (IsEnvelopeSegment(f->SegmID)) continue;
        f->Mapped = false;
        break;
      }
      ExpectNothingSilentlyMissing(&ws, m, text);
    }
    {
      SCOPED_TRACE("a trimmed sample");
      Segments trimmed(text);
      for (Strings& seg : trimmed.list) {
        if (seg.size() > 2 && !IsEnvelopeSegment(seg[0])) seg.pop_back();
      }
      Map m = ws.Build(trimmed.Text(), false);
      ExpectNothingSilentlyMissing(&ws, m, text);
    }
  }
}

// The everyday case: a department description after the last element the
// sample's REF had. A map that fails names it; one that warns translates
// the file and lists it.
TEST(EdiCsvSamplesTest, ElementAfterTheSamplesLastFailsOrWarns) {
  const std::string path = std::string(TOVI_SHARED_DIR) + "/x12-samples/po850-lf-terminator.edi";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample at " << path;
  if (!std::filesystem::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary";
  Workspace ws(TOVI_DICTIONARY_FILE);
  const std::string sample = testfiles::ReadFile(path);
  Map m = ws.Build(sample, false);
  m.MapName = "Orders";
  std::string input = sample;
  input.replace(input.find("REF*DP*038\n"), 11, "REF*DP*038*DEPT DESC\n");

  errs::Error err = ws.Translate(m, input);
  EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
  EXPECT_EQ(err.Message(),
            "input.edi: unexpected data at segment 5 (line 5), REF03 \"DEPT DESC\": the map has no field for "
            "REF03; to take it, extend the map from this file (tovimap extend \"Orders\" --sample input.edi) or "
            "set the map to warn about unexpected data and translate the rest (tovimap edit \"Orders\" "
            "--on-unexpected warn)");

  // The sample's own PKG02 varies within one group, which the warning of
  // the sample lists too: the REF03 joins it, in the order met.
  m.OnUnexpected = UnexpectedData::Warn;
  ASSERT_FALSE(ws.Translate(m, sample));
  const std::string from_sample = ws.Output();
  const std::string prefix = "left out, not in the map: ";
  ASSERT_EQ(ws.warnings.size(), 1u);
  const std::string sample_warning = ws.warnings[0];
  ASSERT_TRUE(sample_warning.starts_with(prefix + "PKG02 ")) << sample_warning;
  ASSERT_FALSE(ws.Translate(m, input));
  EXPECT_EQ(ws.Output(), from_sample) << "everything else is translated as from the sample";
  EXPECT_EQ(ws.warnings, Strings{prefix + "REF03 \u00d71, " + sample_warning.substr(prefix.size())});
}

// Maps stored by version 4.0.11 warn rather than fail, and translate the
// shared samples into the very bytes that version wrote.
TEST(EdiCsvSamplesTest, StoredMapsWriteWhatTheyWroteBefore) {
  namespace fs = std::filesystem;
  const fs::path compat = fs::path(TOVI_SHARED_DIR) / "compat-4.0.11";
  if (!fs::is_regular_file(compat / "maps.kv")) GTEST_SKIP() << "no stored maps at " << compat;
  if (!fs::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary";
  std::vector<Map> maps;
  ASSERT_FALSE(MapStore(::fs::PosixFileSystem(), (compat / "maps.kv").string()).LoadMaps(&maps));
  int compared = 0;
  for (const Map& m : maps) {
    if (m.IsCsvToEdi() || !m.MapName.ends_with(" to CSV")) continue;
    const std::string name = m.MapName.substr(0, m.MapName.size() - 7);
    SCOPED_TRACE(name);
    Workspace ws(TOVI_DICTIONARY_FILE);
    errs::Error err =
        ws.Translate(m, testfiles::ReadFile((compat.parent_path() / "x12-samples" / (name + ".edi")).string()));
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(ws.Output(), testfiles::ReadFile((compat / "expected" / "csv-out" / (name + ".csv")).string()));
    compared++;
  }
  EXPECT_EQ(compared, 8);
}

}  // namespace
}  // namespace translate
