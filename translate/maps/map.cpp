#include "translate/maps/map.h"

#include <string_view>

#include "ids/ids.h"
#include "common/csv/csvreader.h"
#include "common/path.h"
#include "store/fields.h"

namespace translate {

std::string TransField::String() const {
  if (IsConst) return errs::Sprintf("%s %d %s [%s]", SegmID.c_str(), Index, Name.c_str(), Val.c_str());
  if (IsFunc) return errs::Sprintf("%s %d %s /%s/", SegmID.c_str(), Index, Name.c_str(), FnName.c_str());
  return errs::Sprintf("%s %d %s", SegmID.c_str(), Index, Name.c_str());
}

std::string TransGroup::String() const {
  std::string out = "  " + MetaID + "\n";
  for (const TransField& f : Fields) {
    out += f.String();
    out += '\n';
  }
  return out;
}

Map NewMap() {
  Map m;
  m.MapID = ids::UUID();
  m.MapName = "New Translation";
  m.OutputFile = "$Input_$DateTime_$Nanosec_out.txt";
  m.ElemSep = "*";
  m.SegmSep = "~";
  m.UseCRLF = true;
  m.FieldSep = ",";
  m.CombineSep = ":";
  m.AutoDelete = true;
  m.OnUnexpected = UnexpectedData::Fail;
  m.MatchColumns = ColumnMatch::ByName;
  return m;
}

std::vector<TransField*> Map::GetMappedFields() {
  std::vector<TransField*> out;
  for (TransGroup& g : Groups) {
    for (TransField& f : g.Fields) {
      if (f.Mapped) out.push_back(&f);
    }
  }
  return out;
}

std::vector<const TransField*> Map::GetMappedFields() const {
  std::vector<const TransField*> out;
  for (const TransGroup& g : Groups) {
    for (const TransField& f : g.Fields) {
      if (f.Mapped) out.push_back(&f);
    }
  }
  return out;
}

// MetaIDs are unique within a map, so the first match is the only one.
TransGroup* Map::Find(const TransGroup& group) {
  for (TransGroup& g : Groups) {
    if (g.MetaID == group.MetaID) return &g;
  }
  return nullptr;
}

const TransGroup* Map::Find(const TransGroup& group) const {
  return const_cast<Map*>(this)->Find(group);
}

TransGroup* Map::FindGroupFor(const TransGroup& built) {
  if (KeyRule >= kFirstKeyRule) {
    for (TransGroup& g : Groups) {
      if (g.Key == built.Key) return &g;
    }
    return nullptr;
  }
  if (TransGroup* g = Find(built)) return g;
  for (TransGroup& g : Groups) {
    if (g.SegmID == built.SegmID) return &g;
  }
  return nullptr;
}

const TransGroup* Map::FindGroupFor(const TransGroup& built) const {
  return const_cast<Map*>(this)->FindGroupFor(built);
}

std::string Map::ComponentSep() const {
  for (const TransGroup& g : Groups) {
    for (const TransField& f : g.Fields) {
      if (f.SegmID == "ISA" && f.Index == 16 && !f.Mapped && !f.IsFunc) return f.Val;
    }
  }
  return std::string();
}

errs::Error Map::CheckSeparatorsDiffer() const {
  const std::string comp = ComponentSep();
  if (ElemSep == SegmSep) return errs::Error::New("element separator and segment terminator must differ");
  if (comp.empty()) return errs::Error();
  if (comp == ElemSep) return errs::Error::New("element separator and component separator (ISA16) must differ");
  if (comp == SegmSep) return errs::Error::New("component separator (ISA16) and segment terminator must differ");
  return errs::Error();
}

errs::Error CheckFolderExists(fs::FileSystem* fs, const std::string& path) {
  if (path.empty()) return errs::InvalidArgument("no folder given");
  fs::FileInfo info;
  // A file standing where a parent folder should be is kNotFound too:
  // nothing exists at the path.
  return fs->Stat(path, &info);
}

namespace {

// Whether a and b name one existing folder by identity: "in", "in/", a
// symbolic link to it or a bind mount of it are the same folder.
bool SameFolder(fs::FileSystem* fs, const std::string& a, const std::string& b) {
  fs::FileInfo ia, ib;
  return !fs->Stat(a, &ia) && !fs->Stat(b, &ib) && ia.id == ib.id;
}

}  // namespace

errs::Error CheckFoldersDiffer(fs::FileSystem* fs, const std::string& input_dir, const std::string& output_dir) {
  if (input_dir == output_dir || SameFolder(fs, input_dir, output_dir)) {
    return errs::InvalidArgument("input and output folder are the same folder: " + output_dir);
  }
  return errs::Error();
}

errs::Error CheckOutputFileName(const std::string& pattern) {
  if (pattern.find('/') != std::string::npos) {
    return errs::InvalidArgument("output file name pattern holds a slash: " + pattern);
  }
  return errs::Error();
}

std::string Map::ExampleCSV() const {
  std::string names;
  std::string values;
  for (const TransField* f : GetMappedFields()) {
    if (!names.empty()) {
      names.push_back(',');
      values.push_back(',');
    }
    csv::AppendQuoted(&names, f->GivenName);
    csv::AppendQuoted(&values, f->Val);
  }
  return names + "\n" + values;
}

// ---- stored JSON form ----

namespace {

// A record that is null decodes to nothing; any other value that is not an
// object is refused.
bool startRecord(const nlohmann::json& j, const char* what) {
  if (j.is_null()) return false;
  if (!j.is_object()) {
    throw nlohmann::json::type_error::create(
        302, std::string("cannot decode ") + j.type_name() + " into " + what, &j);
  }
  return true;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Task& t) { store::WriteFields(t, &j); }
void to_json(nlohmann::ordered_json& j, const TransField& f) { store::WriteFields(f, &j); }
void to_json(nlohmann::ordered_json& j, const TransGroup& g) { store::WriteFields(g, &j); }
void to_json(nlohmann::ordered_json& j, const Map& m) { store::WriteFields(m, &j); }

void from_json(const nlohmann::json& j, Task& t) {
  if (startRecord(j, "Task")) store::ReadFields(j, &t);
}
void from_json(const nlohmann::json& j, TransField& f) {
  if (startRecord(j, "TransField")) store::ReadFields(j, &f);
}
void from_json(const nlohmann::json& j, TransGroup& g) {
  if (startRecord(j, "TransGroup")) store::ReadFields(j, &g);
}
void from_json(const nlohmann::json& j, Map& m) {
  if (startRecord(j, "Map")) store::ReadFields(j, &m);
}

}  // namespace translate
