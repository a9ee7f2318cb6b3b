// CheckEdi on arbitrary small files: one of its fixed messages, and "not
// EDI" exactly when the reader refuses the file.
#include <memory>
#include <string>

#include "fuzz/fuzz_util.h"
#include "transp/x12/ediparser.h"

TOVI_FUZZ_TARGET(checkedi) {
  std::string path = fuzz::WriteScratch("sample.edi", fuzz::AsText(data, size));
  std::string msg = transp::CheckEdi(path);
  std::unique_ptr<transp::EdiParser> p;
  bool opens = !transp::NewEdiParser(path, &p);
  if (msg.empty() ? !opens : msg != transp::kCheckEdiNotEdi || opens) fuzz::Fail("CheckEdi", msg);
  return 0;
}
