// Stand-ins for the two translation directions and the transaction
// structure builder until they are built; each file then ends with an error.
// The real definitions replace this file.
#include "transp/engine.h"

namespace transp {

void Engine::newTransMeta() { TransMeta.reset(); }

errs::Error Engine::execEdiCsv(Map&, const std::string&, const std::string&, Proc*) {
  return errs::Error::New("EDI to CSV translation is not available");
}

errs::Error Engine::execCsvEdi(Map&, const std::string&, const std::string&, Proc*) {
  return errs::Error::New("CSV to EDI translation is not available");
}

}  // namespace transp
