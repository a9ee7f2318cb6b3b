// The engine's side of the transaction structure builder: building a map's
// groups and fields from a sample interchange, and placing one segment's
// values into its group (also used by EDI to CSV).
#include <sys/stat.h>

#include <memory>

#include "transp/ediparser.h"
#include "transp/engine.h"
#include "transp/trans.h"

namespace transp {

namespace {

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

void Engine::newTransMeta() { TransMeta = std::make_shared<transp::TransMeta>(); }

errs::Error Engine::MapByExample(Map* m, const std::string& sample_path) {
  if (!FileExists(sample_path)) return errs::Errorf("file %s does not exist", sample_path.c_str());
  if (errs::Error err = createMeta(sample_path)) return err;
  m->TransRelease = TransRelease();
  m->Groups = TransMeta->Groups();
  return errs::Error();
}

errs::Error Engine::createMeta(const std::string& sample_path) {
  // Without a dictionary every segment would be left out and the map would
  // come out empty; say why instead.
  if (meta == nullptr) return errs::Errorf("standards dictionary is not open: %s", MetaDatabase().c_str());
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(sample_path, &parser)) return err;
  errs::Error err;
  while (!(err = parser->ReadSegment())) {
    TransGroup* ignored;
    ReadSegmMeta(parser.get(), &ignored);  // a segment the dictionary lacks leaves no trace
  }
  parser->Close();
  if (err != ErrEndOfInput) return err;

  // Running numbers: each group, then its fields.
  int32_t counter = 0;
  for (const std::unique_ptr<TransGroup>& g : TransMeta->groups) {
    g->GivenIndex = counter + 1;
    g->Mandatory = g->ShouldBeMandatory();
    counter = g->GivenIndex;
    const std::string group_name = EncodeFieldName(g->MetaID);
    for (TransField& f : g->Fields) {
      f.GivenIndex = ++counter;
      // The underscore survives encoding, so encoding the parts apart equals
      // encoding "MetaID_Name" whole.
      f.GivenName = group_name + "_" + EncodeFieldName(f.Name);
      f.Mapped = !f.IsConst && !f.IsFunc;
    }
  }
  return errs::Error();
}

errs::Error Engine::ReadSegmMeta(EdiParser* parser, TransGroup** group) {
  *group = nullptr;
  if (meta == nullptr) return errs::Errorf("standards dictionary is not open: %s", MetaDatabase().c_str());
  const std::vector<std::string_view>& elems = parser->Elements;
  if (elems.empty()) return errs::Error::New("segment without elements");
  transp::TransMeta& tm = *TransMeta;
  const std::string_view s = elems[0];
  SegmPlan* plan = tm.Plan(s, meta.get());
  TransGroup* g = tm.GetTransGroup(s, *parser, plan);
  if (g == nullptr || plan == nullptr) {
    return errs::Errorf("%.*s segment not found in the standards database for this transaction",
                        static_cast<int>(s.size()), s.data());
  }
  if (s == "GS" && elems.size() > 8 && plan->elems.size() > 8) ReleaseNr.assign(elems[8]);
  if (s == "ST" && elems.size() > 1 && plan->elems.size() > 1) TransNr.assign(elems[1]);
  tm.SetValues(g, s, *parser, *plan);
  *group = g;
  return errs::Error();
}

}  // namespace transp
