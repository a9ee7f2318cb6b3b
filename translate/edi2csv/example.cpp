#include "translate/edi2csv/example.h"

#include <utility>

#include "translate/edi2csv/edi2csv.h"
#include "translate/io/sink.h"

namespace translate {

namespace {

// Keeps all that is written in its buffer.
class TextSink : public Sink {
 public:
  errs::Error Push() override { return errs::Error(); }
  std::string Text() && { return std::move(buf_); }
};

}  // namespace

std::string ExampleCsvFor(const Map& m) {
  if (m.SampleSegments.empty()) return m.ExampleCSV();
  TextSink out;
  (void)WriteSampleDocument(m, &out);  // writing to memory never fails
  return std::move(out).Text();
}

}  // namespace translate
