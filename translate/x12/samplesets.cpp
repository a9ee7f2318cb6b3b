#include "translate/x12/samplesets.h"

#include <algorithm>
#include <memory>

#include "translate/x12/ediparser.h"
#include "translate/x12/envelope.h"

namespace translate {

errs::Error SampleTransactionSets(fs::FileSystem* fs, const std::string& path, std::vector<std::string>* ids) {
  ids->clear();
  std::unique_ptr<EdiParser> p;
  if (errs::Error err = NewEdiParser(fs, path, &p)) return err;
  const std::string_view st = EnvelopeAt(EnvelopeLevel::TransactionSet).Header;
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    if (p->Elements[0] != st || p->Elements.size() < 2) continue;
    const std::string id(p->Elements[1]);
    if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
  }
  return errs::IsEndOfInput(err) ? errs::Error() : err;
}

errs::Error CheckOneKindOfSet(const std::vector<std::string>& ids) {
  if (ids.size() < 2) return errs::Error();
  std::string list = ids[0];
  for (size_t i = 1; i < ids.size(); i++) list += (i + 1 == ids.size() ? " and " : ", ") + ids[i];
  return errs::InvalidArgument("the sample holds transaction sets " + list + "; a CSV to EDI map writes one kind");
}

}  // namespace translate
