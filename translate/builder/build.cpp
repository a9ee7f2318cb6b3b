#include "translate/builder/build.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "translate/builder/sampledocument.h"
#include "translate/builder/structure.h"
#include "translate/dictionary/location.h"
#include "translate/x12/ediparser.h"
#include "translate/x12/envelope.h"

namespace translate {

namespace {

bool Keyed(int32_t key_rule) { return key_rule >= kFirstKeyRule; }

// What a sample holds, read under one key rule: its groups, with every
// field's Mapped and Undecided settled, not yet numbered or named.
struct SampleRead {
  std::vector<TransGroup> groups;
  std::string transRelease;
  std::vector<std::string> leftOut;
};

// A field's sample value is the first one met that is not empty, so that
// an empty Val means the sample never had a value there.
void KeepFirstValues(BuiltGroup* g, std::string_view segm_id) {
  for (size_t i = 0; i < g->Fields.size(); i++) {
    TransField& f = g->Fields[i];
    if (f.Val.empty() && !g->values[i].empty() && f.SegmID == segm_id) f.Val = g->values[i];
  }
}

TransField* FindField(TransGroup* g, std::string_view segm_id, int32_t index) {
  for (TransField& f : g->Fields) {
    if (f.Index == index && f.SegmID == segm_id) return &f;
  }
  return nullptr;
}

// Places f among g's fields: those of one segment stand together in
// ascending position, the group's own segment first.
void InsertField(TransGroup* g, TransField f) {
  std::optional<size_t> first, after;
  for (size_t i = 0; i < g->Fields.size(); i++) {
    if (g->Fields[i].SegmID != f.SegmID) continue;
    if (!first) first = i;
    if (g->Fields[i].Index < f.Index) after = i + 1;
  }
  const size_t at = after ? *after : first ? *first : (f.SegmID == g->SegmID ? 0 : g->Fields.size());
  g->Fields.insert(g->Fields.begin() + static_cast<std::ptrdiff_t>(at), std::move(f));
}

// Adds an Undecided field for every position the dictionary defines for
// the segments of g that g has no field for.
void AddUndecidedPositions(StructureBuilder* builder, TransGroup* g) {
  std::vector<std::string> segments = {g->SegmID};
  for (const TransField& f : g->Fields) {
    if (std::find(segments.begin(), segments.end(), f.SegmID) == segments.end()) segments.push_back(f.SegmID);
  }
  for (const std::string& s : segments) {
    const SegmPlan* plan = builder->Plan(s);
    if (plan == nullptr) continue;
    for (size_t j = 1; j < plan->elems.size(); j++) {
      const int32_t index = static_cast<int32_t>(j);
      if (FindField(g, s, index) != nullptr) continue;
      const ElemPlan& e = plan->elems[j];
      TransField f;
      f.SegmID = s;
      f.Index = index;
      f.Name = e.name;
      f.IsConst = e.isConst;
      f.IsFunc = e.isFunc;
      f.FnName = e.fnName;
      f.Composite = e.isComposite;
      f.Undecided = true;
      InsertField(g, std::move(f));
    }
  }
}

// Under a key rule: a value the sample had is a column, a qualifier's too,
// so that a partner's change of qualifier shows; functions and the
// envelope's constants are not. A coded position the sample left empty
// says nothing about the data yet.
void DecideKeyed(TransField* f) {
  if (f->Undecided || f->IsFunc) {
    f->Mapped = false;
  } else if (!f->IsConst) {
    f->Mapped = true;
  } else if (IsEnvelopeSegment(f->SegmID)) {
    f->Mapped = false;
  } else {
    f->Mapped = !f->Val.empty();
    f->Undecided = f->Val.empty();
  }
}

errs::Error ReadSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, int32_t key_rule,
                       SampleRead* out) {
  // Looked at before it is opened: a named pipe would wait for a writer.
  if (errs::Error err = fs::CheckRegularFile(fs, sample_path)) {
    if (err.Is(errs::Kind::kNotFound)) {
      return errs::Errorf(errs::Kind::kNotFound, "file %s does not exist", sample_path.c_str());
    }
    return err;
  }
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(fs, sample_path, &parser)) return err;
  StructureBuilder builder(dictionary, key_rule);
  std::vector<std::string> unknown;
  errs::Error err;
  while (!(err = parser->ReadSegment())) {
    BuiltGroup* group;
    // Only a segment the dictionary lacks gets no group without an error; an
    // empty one (an ID of nothing) is not worth naming.
    if (builder.PlaceSegment(*parser, &group)) continue;
    const std::string_view id = parser->Elements[0];
    if (group != nullptr) {
      if (Keyed(key_rule)) KeepFirstValues(group, id);
      continue;
    }
    if (!id.empty() && std::find(unknown.begin(), unknown.end(), id) == unknown.end()) unknown.emplace_back(id);
  }
  parser->Close();
  if (!errs::IsEndOfInput(err)) return err;

  out->groups = builder.Groups();
  for (TransGroup& g : out->groups) {
    if (Keyed(key_rule)) AddUndecidedPositions(&builder, &g);
    for (TransField& f : g.Fields) {
      if (Keyed(key_rule)) {
        DecideKeyed(&f);
      } else {
        f.Mapped = !f.IsConst && !f.IsFunc;
      }
    }
  }
  out->transRelease = builder.TransRelease();
  out->leftOut = std::move(unknown);
  return errs::Error();
}

// Sets m's SampleSegments from the first transaction set of the sample.
errs::Error KeepSampleDocument(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m) {
  std::unique_ptr<EdiParser> parser;
  if (errs::Error err = NewEdiParser(fs, sample_path, &parser)) return err;
  errs::Error err = RecordSampleDocument(dictionary, parser.get(), m);
  parser->Close();
  return err;
}

// Gives g and then its fields the numbers after *last.
void Number(TransGroup* g, int32_t* last) {
  g->GivenIndex = ++*last;
  g->Mandatory = IsEnvelopeSegment(g->SegmID);
  for (TransField& f : g->Fields) f.GivenIndex = ++*last;
}

// "_07" for position 7 of the group's own segment, "_N302" for position 2
// of an attached N3.
std::string PositionSuffix(const TransGroup& g, const TransField& f) {
  char pos[16];
  std::snprintf(pos, sizeof pos, "%02d", f.Index);
  return "_" + (f.SegmID == g.SegmID ? std::string() : f.SegmID) + pos;
}

// Names the fields whose GivenIndex is in fresh "MetaID_Name", encoded.
// Under a key rule the names are unique within the map: a name that several
// fields would share gets each fresh field's position appended, and the
// names of the other fields stay as they are.
void NameFields(Map* m, const std::set<int32_t>& fresh) {
  std::unordered_map<std::string, int> count;
  std::unordered_set<std::string> used;
  auto walk = [&](auto&& visit) {
    for (TransGroup& g : m->Groups) {
      const std::string group_name = EncodeFieldName(g.MetaID);
      for (TransField& f : g.Fields) {
        const bool is_fresh = fresh.contains(f.GivenIndex);
        // The underscore survives encoding, so encoding the parts apart
        // equals encoding "MetaID_Name" whole.
        visit(g, f, is_fresh, is_fresh ? group_name + "_" + EncodeFieldName(f.Name) : f.GivenName);
      }
    }
  };
  if (!Keyed(m->KeyRule)) {
    walk([](const TransGroup&, TransField& f, bool is_fresh, const std::string& name) {
      if (is_fresh) f.GivenName = name;
    });
    return;
  }
  walk([&](const TransGroup&, TransField& f, bool is_fresh, const std::string& name) {
    count[name]++;
    if (!is_fresh) used.insert(f.GivenName);
  });
  walk([&](const TransGroup& g, TransField& f, bool is_fresh, const std::string& name) {
    if (!is_fresh) return;
    const std::string wanted = count[name] > 1 ? name + PositionSuffix(g, f) : name;
    std::string unique = wanted;
    for (int n = 2; used.contains(unique); n++) unique = wanted + "_" + std::to_string(n);
    used.insert(unique);
    f.GivenName = std::move(unique);
  });
}

int32_t HighestIndex(const Map& m) {
  int32_t highest = 0;
  for (const TransGroup& g : m.Groups) {
    highest = std::max(highest, g.GivenIndex);
    for (const TransField& f : g.Fields) highest = std::max(highest, f.GivenIndex);
  }
  return highest;
}

bool HasMetaID(const Map& m, const std::string& meta_id) {
  return std::any_of(m.Groups.begin(), m.Groups.end(), [&](const TransGroup& g) { return g.MetaID == meta_id; });
}

// The identifying value of a key: "ST" of "N1 ST".
std::string_view KeyValue(std::string_view key) {
  const size_t blank = key.find(' ');
  return blank == std::string_view::npos ? std::string_view() : key.substr(blank + 1);
}

// Adds to the map group mg the fields of fg (read from a file) it lacks,
// and decides the Undecided ones the file had a value at.
void MergeFields(TransGroup* mg, const TransGroup& fg, int32_t* last, Extension* ext, std::set<int32_t>* fresh) {
  for (const TransField& ff : fg.Fields) {
    TransField* mf = FindField(mg, ff.SegmID, ff.Index);
    if (mf == nullptr) {
      TransField f = ff;
      f.GivenIndex = ++*last;
      fresh->insert(f.GivenIndex);
      ext->fields.push_back(f.GivenIndex);
      InsertField(mg, std::move(f));
    } else if (mf->Undecided && !ff.Undecided && !ff.Val.empty()) {
      mf->Undecided = false;
      mf->Mapped = ff.Mapped;
      if (mf->Val.empty()) mf->Val = ff.Val;
      ext->decided.push_back(mf->GivenIndex);
    }
  }
}

// Orders the numbers of *indexes as the map holds them.
void InMapOrder(const Map& m, std::vector<int32_t>* indexes) {
  std::unordered_map<int32_t, size_t> order;
  for (const TransGroup& g : m.Groups) {
    order.emplace(g.GivenIndex, order.size());
    for (const TransField& f : g.Fields) order.emplace(f.GivenIndex, order.size());
  }
  std::sort(indexes->begin(), indexes->end(), [&](int32_t a, int32_t b) { return order[a] < order[b]; });
}

}  // namespace

errs::Error BuildMapWithKeyRule(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path,
                                int32_t key_rule, Map* m, std::vector<std::string>* left_out) {
  SampleRead read;
  if (errs::Error err = ReadSample(fs, dictionary, sample_path, key_rule, &read)) return err;
  int32_t last = 0;
  std::set<int32_t> fresh;
  for (TransGroup& g : read.groups) {
    Number(&g, &last);
    for (const TransField& f : g.Fields) fresh.insert(f.GivenIndex);
    if (!Keyed(key_rule)) g.Key.clear();  // under rule 0 a key only finds a group
  }
  Map built = *m;
  built.TransRelease = std::move(read.transRelease);
  built.Groups = std::move(read.groups);
  built.KeyRule = key_rule;
  NameFields(&built, fresh);
  // The sample is read again, now that the map's groups and fields exist.
  if (errs::Error err = KeepSampleDocument(fs, dictionary, sample_path, &built)) return err;
  *m = std::move(built);
  if (left_out != nullptr) *left_out = std::move(read.leftOut);
  return errs::Error();
}

errs::Error BuildMapFromSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m,
                               std::vector<std::string>* left_out) {
  return BuildMapWithKeyRule(fs, dictionary, sample_path, kCurrentKeyRule, m, left_out);
}

errs::Error ExtendMapFromSample(fs::FileSystem* fs, Dictionary* dictionary, const std::string& sample_path, Map* m,
                                Extension* ext) {
  SampleRead read;
  if (errs::Error err = ReadSample(fs, dictionary, sample_path, m->KeyRule, &read)) return err;
  Extension e;
  e.leftOut = std::move(read.leftOut);
  int32_t last = HighestIndex(*m);
  std::set<int32_t> fresh;
  size_t at = 0;  // where a new group goes: after the map group of the one before it
  for (TransGroup& fg : read.groups) {
    if (TransGroup* mg = m->FindGroupFor(fg)) {
      at = static_cast<size_t>(mg - m->Groups.data()) + 1;
      MergeFields(mg, fg, &last, &e, &fresh);
      continue;
    }
    // Under rule 0 a new group's name is new by definition; under a key
    // rule another key may have given the map that name.
    if (Keyed(m->KeyRule)) {
      fg.MetaID = FirstFreeName(fg.MetaID, KeyValue(fg.Key),
                                [m](const std::string& id) { return HasMetaID(*m, id); });
    } else {
      fg.Key.clear();  // under rule 0 a key only finds a group; stored maps hold none
    }
    Number(&fg, &last);
    e.groups.push_back(fg.GivenIndex);
    for (const TransField& f : fg.Fields) fresh.insert(f.GivenIndex);
    m->Groups.insert(m->Groups.begin() + static_cast<std::ptrdiff_t>(at++), std::move(fg));
  }
  NameFields(m, fresh);
  InMapOrder(*m, &e.groups);
  InMapOrder(*m, &e.fields);
  InMapOrder(*m, &e.decided);
  *ext = std::move(e);
  return errs::Error();
}

std::string ExtensionText(const Map& m, const Extension& ext) {
  std::string out;
  auto field_line = [](const char* what, const TransField& f) {
    return errs::Sprintf("%s field %d %s (%s %02d)", what, f.GivenIndex, f.GivenName.c_str(), f.SegmID.c_str(),
                         f.Index);
  };
  auto has = [](const std::vector<int32_t>& v, int32_t i) { return std::find(v.begin(), v.end(), i) != v.end(); };
  for (const TransGroup& g : m.Groups) {
    const bool new_group = has(ext.groups, g.GivenIndex);
    if (new_group) out += errs::Sprintf("added group %d %s\n", g.GivenIndex, g.MetaID.c_str());
    for (const TransField& f : g.Fields) {
      if (new_group || has(ext.fields, f.GivenIndex)) {
        out += field_line("added", f) + (f.Undecided ? ", not decided" : f.Mapped ? "" : ", not mapped") + "\n";
      } else if (has(ext.decided, f.GivenIndex)) {
        out += field_line("decided", f) + (f.Mapped ? ": mapped" : ": not mapped") + "\n";
      }
    }
  }
  return out;
}

namespace {

// Runs work with the dictionary file at dictionary_path, opened for it
// alone (purpose names the opening) and closed after.
template <class Work>
errs::Error WithDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path, const char* purpose,
                               Work work) {
  std::unique_ptr<Dictionary> dictionary;
  if (errs::Error err = OpenDictionary(fs, dictionary_path, purpose, &dictionary)) {
    return DictionaryNotOpen(dictionary_path, err);
  }
  errs::Error err = work(dictionary.get());
  dictionary->Close();
  return err;
}

}  // namespace

errs::Error BuildMapFromDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path,
                                       const std::string& sample_path, Map* m, std::vector<std::string>* left_out) {
  return WithDictionaryFile(fs, dictionary_path, "new translation", [&](Dictionary* dictionary) {
    return BuildMapFromSample(fs, dictionary, sample_path, m, left_out);
  });
}

errs::Error ExtendMapFromDictionaryFile(fs::FileSystem* fs, const std::string& dictionary_path,
                                        const std::string& sample_path, Map* m, Extension* ext) {
  return WithDictionaryFile(fs, dictionary_path, "extend translation", [&](Dictionary* dictionary) {
    return ExtendMapFromSample(fs, dictionary, sample_path, m, ext);
  });
}

errs::Error BuildMapForDataFolder(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample_path,
                                  Map* m, std::vector<std::string>* left_out) {
  return BuildMapFromDictionaryFile(fs, LocateDictionary(fs, app_dir).path, sample_path, m, left_out);
}

errs::Error ExtendMapForDataFolder(fs::FileSystem* fs, const std::string& app_dir, const std::string& sample_path,
                                   Map* m, Extension* ext) {
  return ExtendMapFromDictionaryFile(fs, LocateDictionary(fs, app_dir).path, sample_path, m, ext);
}

}  // namespace translate
