#include "translate/edi2csv/example.h"

#include <unordered_set>

#include "translate/edi2csv/rowwriter.h"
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
  if (m.SampleValues.empty()) return m.ExampleCSV();
  TextSink out;
  CsvRowWriter csv(&out);
  DeclareMappedColumns(m, &csv);
  std::unordered_set<int32_t> mapped;
  for (const TransField* f : m.GetMappedFields()) mapped.insert(f->GivenIndex);
  // Writing to memory never fails.
  for (const SampleValue& v : m.SampleValues) {
    if (mapped.contains(v.Field)) (void)csv.SetValue(v.Field, v.Val, m.CombineSep);
  }
  (void)csv.Flush();
  return std::move(out).Text();
}

}  // namespace translate
