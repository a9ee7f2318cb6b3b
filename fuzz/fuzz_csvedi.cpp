// CSV to EDI of arbitrary CSV through the run loop with a small purchase
// order map. A file that translates must come out as interchanges the X12
// reader reads to the end, each with its envelope closed.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "fuzz/translate_util.h"
#include "transp/ediparser.h"
#include "transp/engine.h"

namespace {

using transp::TransField;
using transp::TransGroup;

TransField Field(const char* segm, int index, const char* val, bool mapped = false, const char* fn = "") {
  TransField f;
  f.SegmID = segm;
  f.Index = index;
  f.Val = val;
  f.Mapped = mapped;
  f.IsFunc = *fn != '\0';
  f.FnName = fn;
  f.GivenName = std::string(segm) + "_" + std::to_string(index);
  return f;
}

TransGroup Group(const char* segm, bool mandatory, std::vector<TransField> fields) {
  TransGroup g;
  g.SegmID = g.MetaID = segm;
  g.Mandatory = mandatory;
  g.Fields = std::move(fields);
  return g;
}

// Four columns: BEG03, BEG05, N102 and N301 (N3 rides in the N1 group).
transp::Map OrderMap() {
  transp::Map m = transp::NewMap();
  m.MapName = "orders";
  m.TransType = 1;
  m.Groups = {
      Group("ISA", true,
            {Field("ISA", 1, "00"), Field("ISA", 2, "          "), Field("ISA", 3, "00"),
             Field("ISA", 4, "          "), Field("ISA", 5, "ZZ"), Field("ISA", 6, "SENDER         "),
             Field("ISA", 7, "ZZ"), Field("ISA", 8, "RECEIVER       "), Field("ISA", 9, "", false, "Current_Short_Date"),
             Field("ISA", 10, "", false, "Current_Time"), Field("ISA", 11, "U"), Field("ISA", 12, "00401"),
             Field("ISA", 13, "", false, "Interchange_Control_Number"), Field("ISA", 14, "0"),
             Field("ISA", 15, "P"), Field("ISA", 16, "&gt;")}),
      Group("GS", true,
            {Field("GS", 1, "PO"), Field("GS", 2, "SENDER"), Field("GS", 3, "RECEIVER"),
             Field("GS", 4, "", false, "Current_Date"), Field("GS", 5, "", false, "Current_Time"),
             Field("GS", 6, "", false, "Group_Control_Number"), Field("GS", 7, "X"), Field("GS", 8, "004010")}),
      Group("ST", true, {Field("ST", 1, "850"), Field("ST", 2, "", false, "Transaction_Control_Number")}),
      Group("BEG", false,
            {Field("BEG", 1, "00"), Field("BEG", 2, "SA"), Field("BEG", 3, "", true), Field("BEG", 4, ""),
             Field("BEG", 5, "", true)}),
      Group("N1", false, {Field("N1", 1, "ST"), Field("N1", 2, "", true), Field("N3", 1, "", true)}),
      Group("SE", true,
            {Field("SE", 1, "", false, "Transaction_Segment_Count"),
             Field("SE", 2, "", false, "Transaction_Control_Number")}),
      Group("GE", true,
            {Field("GE", 1, "", false, "Transaction_Set_Count"), Field("GE", 2, "", false, "Group_Control_Number")}),
      Group("IEA", true,
            {Field("IEA", 1, "", false, "Functional_Group_Count"),
             Field("IEA", 2, "", false, "Interchange_Control_Number")}),
  };
  return m;
}

// Reads the whole output: each ISA is closed by an IEA before the next.
void CheckInterchanges(const std::string& path) {
  std::unique_ptr<transp::EdiParser> p;
  if (errs::Error err = transp::NewEdiParser(path, &p)) fuzz::Fail("output is not X12", err.Message());
  errs::Error err;
  int open = 0;
  while (!(err = p->ReadSegment())) {
    if (p->Elements[0] == "ISA") open++;
    if (p->Elements[0] == "IEA") open--;
    if (open < 0 || open > 1) fuzz::Fail("envelopes out of order", p->Segment);
  }
  if (err != transp::ErrEndOfInput) fuzz::Fail("output read", err.Message());
  if (open != 0) fuzz::Fail("interchange left open", path);
}

}  // namespace

TOVI_FUZZ_TARGET(csvedi) {
  static fuzz::TranslateWorld* world = new fuzz::TranslateWorld("csvedi");
  world->Reset();
  fuzz::WriteScratch("csvedi/in/rows.csv", fuzz::AsText(data, size));
  transp::Map m = OrderMap();
  std::string output;
  world->Run(&m, "rows.csv", &output);
  if (!std::filesystem::exists(world->In() + "/rows.csv") && std::filesystem::file_size(output) > 0) {
    CheckInterchanges(output);
  }
  return 0;
}
