// CheckEdi on arbitrary small files: fine or "not EDI", the latter exactly
// when the reader refuses the file.
#include <memory>
#include <string>

#include "fuzz/fuzz_util.h"
#include "translate/x12/ediparser.h"

TOVI_FUZZ_TARGET(checkedi) {
  std::string path = fuzz::WriteScratch("sample.edi", fuzz::AsText(data, size));
  const translate::SampleFinding finding = translate::CheckEdi(::fs::PosixFileSystem(), path);
  std::unique_ptr<translate::EdiParser> p;
  bool opens = !translate::NewEdiParser(::fs::PosixFileSystem(), path, &p);
  const bool fine = finding == translate::SampleFinding::kFine;
  if (fine != opens || (!fine && finding != translate::SampleFinding::kNotEdi)) {
    fuzz::Fail("CheckEdi", std::to_string(static_cast<int>(finding)));
  }
  return 0;
}
