// CheckEdi on arbitrary small files: one of its fixed messages, and "not
// EDI" exactly when the reader refuses the file.
#include <memory>
#include <string>

#include "fuzz/fuzz_util.h"
#include "translate/x12/ediparser.h"

TOVI_FUZZ_TARGET(checkedi) {
  std::string path = fuzz::WriteScratch("sample.edi", fuzz::AsText(data, size));
  std::string msg = translate::CheckEdi(::fs::PosixFileSystem(), path);
  std::unique_ptr<translate::EdiParser> p;
  bool opens = !translate::NewEdiParser(::fs::PosixFileSystem(), path, &p);
  if (msg.empty() ? !opens : msg != translate::kCheckEdiNotEdi || opens) fuzz::Fail("CheckEdi", msg);
  return 0;
}
