#include "translate/maps/map.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "ids/ids.h"
#include "common/csv/csvreader.h"
#include "common/path.h"
#include "store/json.h"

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

errs::Error CheckFolderExists(const std::string& path) {
  if (path.empty()) return errs::InvalidArgument("no folder given");
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return errs::Error();
  const int e = errno;
  // ENOTDIR: a file stands where a parent folder should be, so nothing
  // exists at the path either.
  const errs::Error err = errs::PathError("stat", path, e);
  return e == ENOTDIR ? err.WithKind(errs::Kind::kNotFound) : err;
}

errs::Error CheckFoldersDiffer(const std::string& input_dir, const std::string& output_dir) {
  if (input_dir == output_dir || paths::SameFolder(input_dir, output_dir)) {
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

// Go-like decoding accepts null for a whole record (nothing changes) but
// refuses any other value that is not an object.
bool startRecord(const nlohmann::json& j, const char* what) {
  if (j.is_null()) return false;
  if (!j.is_object()) {
    throw nlohmann::json::type_error::create(
        302, std::string("cannot decode ") + j.type_name() + " into " + what, &j);
  }
  return true;
}

// A stored number into an enum, kept as read even when no enumerator has it.
template <class E>
void ReadEnum(const nlohmann::json& j, const char* key, E* out) {
  auto n = static_cast<std::underlying_type_t<E>>(*out);
  store::ReadField(j, key, &n);
  *out = static_cast<E>(n);
}

template <class T>
nlohmann::ordered_json toArray(const std::vector<T>& items) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const T& item : items) {
    nlohmann::ordered_json v;
    to_json(v, item);
    arr.push_back(std::move(v));
  }
  return arr;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Task& t) {
  j = nlohmann::ordered_json::object();
  j["TaskType"] = t.TaskType;
  j["InFlag"] = t.InFlag;
  j["Param1"] = t.Param1;
}

void to_json(nlohmann::ordered_json& j, const TransField& f) {
  j = nlohmann::ordered_json::object();
  j["GivenIndex"] = f.GivenIndex;
  j["GivenName"] = f.GivenName;
  j["Mapped"] = f.Mapped;
  j["UsePrevIfNull"] = f.UsePrevIfNull;
  j["CombineValues"] = f.CombineValues;
  j["Mandatory"] = f.Mandatory;
  j["SegmID"] = f.SegmID;
  j["Index"] = f.Index;
  j["Name"] = f.Name;
  j["Val"] = f.Val;
  j["IsConst"] = f.IsConst;
  j["IsFunc"] = f.IsFunc;
  j["FnName"] = f.FnName;
}

void to_json(nlohmann::ordered_json& j, const TransGroup& g) {
  j = nlohmann::ordered_json::object();
  j["GivenIndex"] = g.GivenIndex;
  j["MetaID"] = g.MetaID;
  j["SegmID"] = g.SegmID;
  j["Mandatory"] = g.Mandatory;
  j["Fields"] = toArray(g.Fields);
}

void to_json(nlohmann::ordered_json& j, const Map& m) {
  j = nlohmann::ordered_json::object();
  j["MapID"] = m.MapID;
  j["MapName"] = m.MapName;
  j["TransRelease"] = m.TransRelease;
  j["SampleFile"] = m.SampleFile;
  j["InputDir"] = m.InputDir;
  j["OutputDir"] = m.OutputDir;
  j["TransType"] = static_cast<int32_t>(m.TransType);
  j["OutputFile"] = m.OutputFile;
  j["Groups"] = toArray(m.Groups);
  j["Pre"] = toArray(m.Pre);
  j["Post"] = toArray(m.Post);
  j["ElemSep"] = m.ElemSep;
  j["SegmSep"] = m.SegmSep;
  j["UseCRLF"] = m.UseCRLF;
  j["FieldSep"] = m.FieldSep;
  j["CombineSep"] = m.CombineSep;
  j["ISACtrl"] = m.ISACtrl;
  j["GSCtrl"] = m.GSCtrl;
  j["STCtrl"] = m.STCtrl;
  j["OnError"] = static_cast<int32_t>(m.OnError);
  j["AutoDelete"] = m.AutoDelete;
  j["LastModified"] = m.LastModified;
}

void from_json(const nlohmann::json& j, Task& t) {
  if (!startRecord(j, "Task")) return;
  store::ReadField(j, "TaskType", &t.TaskType);
  store::ReadField(j, "InFlag", &t.InFlag);
  store::ReadField(j, "Param1", &t.Param1);
}

void from_json(const nlohmann::json& j, TransField& f) {
  if (!startRecord(j, "TransField")) return;
  store::ReadField(j, "GivenIndex", &f.GivenIndex);
  store::ReadField(j, "GivenName", &f.GivenName);
  store::ReadField(j, "Mapped", &f.Mapped);
  store::ReadField(j, "UsePrevIfNull", &f.UsePrevIfNull);
  store::ReadField(j, "CombineValues", &f.CombineValues);
  store::ReadField(j, "Mandatory", &f.Mandatory);
  store::ReadField(j, "SegmID", &f.SegmID);
  store::ReadField(j, "Index", &f.Index);
  store::ReadField(j, "Name", &f.Name);
  store::ReadField(j, "Val", &f.Val);
  store::ReadField(j, "IsConst", &f.IsConst);
  store::ReadField(j, "IsFunc", &f.IsFunc);
  store::ReadField(j, "FnName", &f.FnName);
}

void from_json(const nlohmann::json& j, TransGroup& g) {
  if (!startRecord(j, "TransGroup")) return;
  store::ReadField(j, "GivenIndex", &g.GivenIndex);
  store::ReadField(j, "MetaID", &g.MetaID);
  store::ReadField(j, "SegmID", &g.SegmID);
  store::ReadField(j, "Mandatory", &g.Mandatory);
  store::ReadField(j, "Fields", &g.Fields);
}

void from_json(const nlohmann::json& j, Map& m) {
  if (!startRecord(j, "Map")) return;
  store::ReadField(j, "MapID", &m.MapID);
  store::ReadField(j, "MapName", &m.MapName);
  store::ReadField(j, "TransRelease", &m.TransRelease);
  store::ReadField(j, "SampleFile", &m.SampleFile);
  store::ReadField(j, "InputDir", &m.InputDir);
  store::ReadField(j, "OutputDir", &m.OutputDir);
  ReadEnum(j, "TransType", &m.TransType);
  store::ReadField(j, "OutputFile", &m.OutputFile);
  store::ReadField(j, "Groups", &m.Groups);
  store::ReadField(j, "Pre", &m.Pre);
  store::ReadField(j, "Post", &m.Post);
  store::ReadField(j, "ElemSep", &m.ElemSep);
  store::ReadField(j, "SegmSep", &m.SegmSep);
  store::ReadField(j, "UseCRLF", &m.UseCRLF);
  store::ReadField(j, "FieldSep", &m.FieldSep);
  store::ReadField(j, "CombineSep", &m.CombineSep);
  store::ReadField(j, "ISACtrl", &m.ISACtrl);
  store::ReadField(j, "GSCtrl", &m.GSCtrl);
  store::ReadField(j, "STCtrl", &m.STCtrl);
  ReadEnum(j, "OnError", &m.OnError);
  store::ReadField(j, "AutoDelete", &m.AutoDelete);
  store::ReadField(j, "LastModified", &m.LastModified);
}

}  // namespace translate
