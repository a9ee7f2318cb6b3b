// What kinds of document a sample interchange holds, for the maps that can
// write only one kind.
#ifndef TOVI_TRANSLATE_X12_SAMPLESETS_H_
#define TOVI_TRANSLATE_X12_SAMPLESETS_H_

#include <string>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace translate {

// The transaction set IDs (ST01) of the interchange at path, read through
// fs, each once, in the order first met; the reader's error when it can not
// be read.
errs::Error SampleTransactionSets(fs::FileSystem* fs, const std::string& path, std::vector<std::string>* ids);

// kInvalidArgument, "the sample holds transaction sets 810 and 850; a CSV
// to EDI map writes one kind", when ids (SampleTransactionSets) name more
// than one set: every row of a CSV to EDI map writes the same segments, so
// the sets would mix. Several groups of one set are fine.
errs::Error CheckOneKindOfSet(const std::vector<std::string>& ids);

}  // namespace translate

#endif  // TOVI_TRANSLATE_X12_SAMPLESETS_H_
