#include "translate/builder/build.h"

#include <algorithm>
#include <memory>

#include "translate/builder/structure.h"
#include "translate/dictionary/location.h"
#include "translate/x12/ediparser.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

// Running numbers: each group, then its fields.
void NumberFields(std::vector<TransGroup>* groups) {
  int32_t counter = 0;
  for (TransGroup& g : *groups) {
    g.GivenIndex = counter + 1;
    g.Mandatory = IsEnvelopeSegment(g.SegmID);
    counter = g.GivenIndex;
    const std::string group_name = EncodeFieldName(g.MetaID);
    for (TransField& f : g.Fields) {
      f.GivenIndex = ++counter;
      // The underscore survives encoding, so encoding the parts apart equals
      // encoding "MetaID_Name" whole.
      f.GivenName = group_name + "_" + EncodeFieldName(f.Name);
      f.Mapped = !f.IsConst && !f.IsFunc;
    }
  }
}

}  // namespace

errs::Error BuildMapFromSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m,
                               std::vector<std::string>* left_out) {
  // Looked at before it is opened: a named pipe would wait for a writer.
  if (errs::Error err = fs::CheckRegularFile(fs, sample_path)) {
    if (err.Is(errs::Kind::kNotFound)) return errs::Errorf(errs::Kind::kNotFound, "file %s does not exist", sample_path.c_str());
    return err;
  }
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(fs, sample_path, &parser)) return err;
  StructureBuilder builder(dictionary);
  std::vector<std::string> unknown;
  errs::Error err;
  while (!(err = parser->ReadSegment())) {
    BuiltGroup* group;
    // Only a segment the dictionary lacks gets no group without an error; an
    // empty one (an ID of nothing) is not worth naming.
    if (builder.PlaceSegment(*parser, &group) || group != nullptr) continue;
    const std::string_view id = parser->Elements[0];
    if (!id.empty() && std::find(unknown.begin(), unknown.end(), id) == unknown.end()) unknown.emplace_back(id);
  }
  parser->Close();
  if (!errs::IsEndOfInput(err)) return err;

  std::vector<TransGroup> groups = builder.Groups();
  NumberFields(&groups);
  m->TransRelease = builder.TransRelease();
  m->Groups = std::move(groups);
  if (left_out != nullptr) *left_out = std::move(unknown);
  return errs::Error();
}

errs::Error BuildMapFromDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path,
                                       const std::string& sample_path, Map* m, std::vector<std::string>* left_out) {
  std::unique_ptr<Dictionary> dictionary;
  if (errs::Error err = OpenDictionary(fs, dictionary_path, "new translation", &dictionary)) {
    return DictionaryNotOpen(dictionary_path, err);
  }
  errs::Error err = BuildMapFromSample(fs, dictionary.get(), sample_path, m, left_out);
  dictionary->Close();
  return err;
}

errs::Error BuildMapForDataFolder(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample_path,
                                  Map* m, std::vector<std::string>* left_out) {
  return BuildMapFromDictionaryFile(fs, LocateDictionary(fs, app_dir).path, sample_path, m, left_out);
}

}  // namespace translate
