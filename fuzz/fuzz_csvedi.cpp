// CSV to EDI of arbitrary CSV through the run loop with a small purchase
// order map. A file that translates must come out as interchanges the X12
// reader reads to the end, each with its envelope closed.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv/csvreader.h"
#include "fuzz/fuzz_util.h"
#include "fuzz/translate_util.h"
#include "translate/x12/ediparser.h"
#include "translate/engine/engine.h"
#include "testing/map_fixture.h"

namespace {


// Four columns: BEG03, BEG05, N102 and N301 (N3 rides in the N1 group).
translate::Map OrderMap() {
  translate::Map m = translate::NewMap();
  m.MapName = "orders";
  m.TransType = translate::Direction::CsvToEdi;
  m.Groups = translate::fixture::OrderGroups();
  // By position, so that inputs reach the writer whatever their header.
  m.MatchColumns = translate::ColumnMatch::ByPosition;
  return m;
}

// Whether the CSV text reads (by the CSV rules) as a header and rows of
// blank cells only: a translation with nothing to write.
bool NoDataRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  if (csv::ReadAll(text, &rows)) return false;
  for (size_t r = 1; r < rows.size(); r++) {
    for (const std::string& cell : rows[r]) {
      if (cell.find_first_not_of(" \t") != std::string::npos) return false;
    }
  }
  return true;
}

// Reads the whole output: each ISA is closed by an IEA before the next.
void CheckInterchanges(const std::string& path) {
  std::unique_ptr<translate::EdiParser> p;
  if (errs::Error err = translate::NewEdiParser(::fs::PosixFileSystem(), path, &p)) {
    fuzz::Fail("output is not X12", err.Message());
  }
  errs::Error err;
  int open = 0;
  while (!(err = p->ReadSegment())) {
    if (p->Elements[0] == "ISA") open++;
    if (p->Elements[0] == "IEA") open--;
    if (open < 0 || open > 1) fuzz::Fail("envelopes out of order", p->Segment);
  }
  if (!errs::IsEndOfInput(err)) fuzz::Fail("output read", err.Message());
  if (open != 0) fuzz::Fail("interchange left open", path);
}

}  // namespace

TOVI_FUZZ_TARGET(csvedi) {
  static fuzz::TranslateWorld* world = new fuzz::TranslateWorld("csvedi");
  world->Reset();
  fuzz::WriteScratch("csvedi/in/rows.csv", fuzz::AsText(data, size));
  translate::Map m = OrderMap();
  std::string output;
  world->Run(&m, "rows.csv", &output, NoDataRows(fuzz::AsText(data, size)));
  if (!std::filesystem::exists(world->In() + "/rows.csv") && !output.empty() &&
      std::filesystem::file_size(output) > 0) {
    CheckInterchanges(output);
  }
  return 0;
}
