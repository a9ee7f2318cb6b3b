#include "tovimap/tool.h"

#include <algorithm>

#include "common/path.h"
#include "settingsfile/appdata.h"
#include "tovimap/checks.h"
#include "tovimap/cli.h"
#include "tovimap/describe.h"
#include "translate/builder/build.h"
#include "translate/edi2csv/example.h"
#include "translate/maps/mapstore.h"
#include "translate/x12/samplesets.h"
#include "usertexts/usertexts.h"

namespace tovimap {
namespace {

struct Context {
  fs::FileSystem* fs;
  const Invocation& inv;
  std::string data_dir;
  translate::MapStore store;
  const MapBuilder& build;
  const MapExtender& extend;
  std::string* warnings;  // lines for standard error, also on success
  bool* misuse;           // set by a command whose error is misuse (exit status 2)
};

errs::Error ResolveDataDir(fs::FileSystem* fs, const std::string& given, std::string* dir) {
  if (given.empty()) {
    if (errs::Error err = settingsfile::appDataDir(fs, settingsfile::orgName, settingsfile::productName, dir)) {
      return err.Context("can not access the data folder");
    }
    return {};
  }
  // A mistyped --data-dir must not quietly start an empty map database.
  fs::FileInfo info;
  if (fs->Stat(given, &info) || info.type != fs::FileType::kFolder) {
    return errs::Errorf("data folder does not exist: %s", given.c_str());
  }
  *dir = given;
  return {};
}

// The desktop program's sentence for a failed save, with the reason after it.
errs::Error SaveError(const errs::Error& err) {
  return usertexts::WithText(err, usertexts::kSaveFailed).Note(err.Message());
}

errs::Error NameInUse() { return Captioned(kCaptionName, errs::AlreadyExists(usertexts::kNameTaken)); }

// Saves a new or renamed map; the name is checked again under the map
// database's lock, so two commands giving one name can not both succeed.
errs::Error SaveUnderFreeName(const Context& c, translate::Map* m) {
  errs::Error err = c.store.SaveMapUnderFreeName(m);
  if (err.Is(errs::Kind::kAlreadyExists)) return NameInUse();
  return SaveError(err);
}

// The map that the command's ID or unique name stands for.
errs::Error LoadNamedMap(const Context& c, translate::Map* m) {
  std::string map_id;
  if (errs::Error err = c.store.ResolveMapID(c.inv.map_id, &map_id)) return err;
  return c.store.LoadMap(map_id, m);
}

errs::Error cmdNew(const Context& c, std::string* out) {
  const Invocation& inv = c.inv;
  translate::Map m = translate::NewMap();
  m.MapName = *inv.name;
  m.InputDir = paths::FromRoot(*inv.input);
  m.OutputDir = paths::FromRoot(*inv.output);
  if (inv.output_file) m.OutputFile = *inv.output_file;
  if (inv.trans_type) m.TransType = *inv.trans_type;
  m.RowsMakeDocuments = m.IsCsvToEdi() && translate::kNewMapRowsMakeDocuments;
  ApplyOptions(inv.options, &m);
  if (errs::Error err = CheckMapSettings(c.fs, m)) return err;
  if (errs::Error err = CheckMandatory(kCaptionSample, *inv.sample)) return err;
  // Checked before the build, which can take a while, and again when saving.
  if (c.store.MapNameExist(m.MapName)) return NameInUse();
  std::vector<std::string> left_out;
  if (errs::Error err = c.build(c.fs, c.data_dir, *inv.sample, &m, &left_out)) {
    return usertexts::WithText(err, usertexts::BuildFailureText(err));
  }
  if (!inv.options.combine_sep) translate::ChooseCombineSeparator(&m);
  // The sample brings the component and repetition separators, and the
  // fields.
  if (errs::Error err = CheckSeparators(m)) return err;
  if (m.IsCsvToEdi()) {
    std::vector<std::string> sets;
    if (errs::Error err = translate::SampleTransactionSets(c.fs, *inv.sample, &sets)) return err;
    if (errs::Error err = translate::CheckOneKindOfSet(sets)) return err;
  }
  if (errs::Error err = CheckMapFields(m)) return err;
  if (errs::Error err = SaveUnderFreeName(c, &m)) return err;
  // The map is made all the same, without those segments.
  if (!left_out.empty()) *c.warnings += "tovimap: warning: " + usertexts::LeftOutText(left_out) + "\n";
  *out += m.MapID + "\n";
  return {};
}

using MapChange = std::function<errs::Error(translate::Map* m)>;
using MapUpdate = errs::Error (translate::MapStore::*)(const std::string& map_id, const MapChange& change,
                                                       translate::Map* saved) const;

// Applies change to the named map as stored now (MapStore::UpdateMap, or
// another update of its kind), so that a change made meanwhile by another
// command or the desktop program stays. The errors of change come back as
// they are; a map deleted meanwhile gives the store's "not found"; a failed
// save says so.
errs::Error UpdateNamedMap(const Context& c, const MapChange& change, translate::Map* saved = nullptr,
                           MapUpdate update = &translate::MapStore::UpdateMap) {
  std::string map_id;
  if (errs::Error err = c.store.ResolveMapID(c.inv.map_id, &map_id)) return err;
  errs::Error change_err;
  auto tracked = [&](translate::Map* m) { return change_err = change(m); };
  errs::Error err = (c.store.*update)(map_id, tracked, saved);
  if (!err || change_err || err.Is(errs::Kind::kNotFound)) return err;
  if (err.Is(errs::Kind::kAlreadyExists)) return NameInUse();
  return SaveError(err);
}

errs::Error cmdEdit(const Context& c, std::string*) {
  const Invocation& inv = c.inv;
  return UpdateNamedMap(c, [&](translate::Map* m) {
    if (inv.name) m->MapName = *inv.name;
    if (inv.input) m->InputDir = paths::FromRoot(*inv.input);
    if (inv.output) m->OutputDir = paths::FromRoot(*inv.output);
    if (inv.output_file) m->OutputFile = *inv.output_file;
    if (inv.trans_type) m->TransType = *inv.trans_type;
    if (inv.options.rows_make_documents && !m->IsCsvToEdi()) {
      *c.misuse = true;
      return RowsOptionMisuse(inv.options, true);
    }
    ApplyOptions(inv.options, m);
    if (errs::Error err = CheckMapSettings(c.fs, *m)) return err;
    return CheckMapFields(*m);
  });
}

// Damaged maps follow the others, each also told on standard error, where a
// damaged record whose map can not be told is told alone. Damage is no
// failure of the listing: the exit status stays 0.
errs::Error cmdList(const Context& c, std::string* out) {
  std::vector<translate::Map> maps;
  std::vector<translate::DamagedMap> damaged;
  if (errs::Error err = c.store.LoadMaps(&maps, &damaged)) return err;
  // The store lists its keys in no fixed order.
  std::sort(maps.begin(), maps.end(), [](const translate::Map& a, const translate::Map& b) {
    return a.MapName != b.MapName ? a.MapName < b.MapName : a.MapID < b.MapID;
  });
  for (const translate::Map& m : maps) *out += ListLine(m);
  for (const translate::DamagedMap& d : damaged) {
    const std::string where = errs::Sprintf("record at offset %lld of %s: %s", static_cast<long long>(d.offset),
                                            c.store.path().c_str(), d.reason.c_str());
    if (d.map_id.empty()) {
      *c.warnings += "tovimap: warning: a damaged " + where + "; its map can not be told\n";
      continue;
    }
    *out += DamagedLine(d);
    *c.warnings += "tovimap: warning: translation map " + d.map_id + " is damaged (" + where +
                   "); tovimap delete " + d.map_id + " removes it\n";
  }
  return {};
}

errs::Error cmdShow(const Context& c, std::string* out) {
  translate::Map m;
  if (errs::Error err = LoadNamedMap(c, &m)) return err;
  translate::ControlNumbers numbers;
  const errs::Error numbers_err = c.store.LoadControlNumbers(m.MapID, &numbers);
  const bool damaged = numbers_err.Is(errs::Kind::kCorruption);
  if (damaged) *c.warnings += "tovimap: warning: " + numbers_err.Message() + "\n";
  *out += ShowText(m, damaged);
  return {};
}

// The map's field numbered index; an error naming the index when there is
// none.
errs::Error FindField(translate::Map* m, int32_t index, translate::TransField** field) {
  for (translate::TransGroup& g : m->Groups) {
    if (g.GivenIndex == index) return errs::Errorf("index %d is a group, not a field", index);
    for (translate::TransField& f : g.Fields) {
      if (f.GivenIndex == index) {
        *field = &f;
        return {};
      }
    }
  }
  return errs::Errorf("no field with index %d", index);
}

errs::Error cmdSet(const Context& c, std::string*) {
  const Invocation& inv = c.inv;
  return UpdateNamedMap(c, [&](translate::Map* m) {
    // Every index is checked before anything changes.
    std::vector<translate::TransField*> fields;
    for (int32_t index : inv.indexes) {
      translate::TransField* f = nullptr;
      if (errs::Error err = FindField(m, index, &f)) return err;
      fields.push_back(f);
    }
    for (translate::TransField* f : fields) {
      if (inv.flags.mapped) f->SetMapped(*inv.flags.mapped);
      if (inv.flags.use_prev) f->UsePrevIfNull = *inv.flags.use_prev;
      if (inv.flags.combine) f->CombineValues = *inv.flags.combine;
    }
    return CheckMapFields(*m);
  });
}

errs::Error cmdExtend(const Context& c, std::string* out) {
  translate::Extension ext;
  translate::Map saved;
  // Reading the sample takes a while: the map database is not held for it.
  errs::Error err = UpdateNamedMap(
      c,
      [&](translate::Map* m) {
        ext = translate::Extension();
        errs::Error err = c.extend(c.fs, c.data_dir, *c.inv.sample, m, &ext);
        return err ? usertexts::WithText(err, usertexts::BuildFailureText(err)) : CheckMapFields(*m);
      },
      &saved, &translate::MapStore::UpdateMapPrepared);
  if (err) return err;
  if (!ext.leftOut.empty()) *c.warnings += "tovimap: warning: " + usertexts::LeftOutText(ext.leftOut) + "\n";
  if (!ext.Changed()) {
    *out += "nothing to add: the map holds every group and position of " + *c.inv.sample + "\n";
    return {};
  }
  *out += translate::ExtensionText(saved, ext);
  return {};
}

errs::Error cmdDelete(const Context& c, std::string*) {
  // The store deletes an unknown ID without complaint; a mistyped ID should
  // not look like a deletion. A damaged map resolves by its ID.
  std::string map_id;
  if (errs::Error err = c.store.ResolveMapID(c.inv.map_id, &map_id)) return err;
  return c.store.DeleteMap(map_id);
}

// Acknowledgment numbers left out stay as they are.
errs::Error cmdSetNumbers(const Context& c, std::string*) {
  translate::Map m;
  if (errs::Error err = LoadNamedMap(c, &m)) return err;
  const std::vector<int32_t>& given = c.inv.numbers;
  translate::ControlNumbers n = m.Numbers;
  n.interchange = given[0];
  n.group = given[1];
  n.transaction_set = given[2];
  if (given.size() > 3) n.acknowledgment = given[3];
  return c.store.SetControlNumbers(m.MapID, n);
}

errs::Error cmdExport(const Context& c, std::string*) {
  translate::Map m;
  if (errs::Error err = LoadNamedMap(c, &m)) return err;
  return m.ExportMap(c.fs, c.inv.file);
}

errs::Error cmdImport(const Context& c, std::string* out) {
  translate::Map m;
  if (errs::Error err = translate::ReadExportedMap(c.fs, c.inv.file, &m)) return err;
  // The folders of another machine may not exist here.
  if (c.inv.name) m.MapName = *c.inv.name;
  if (c.inv.input) m.InputDir = paths::FromRoot(*c.inv.input);
  if (c.inv.output) m.OutputDir = paths::FromRoot(*c.inv.output);
  ApplyOptions(c.inv.options, &m);  // the error and archive folders
  if (errs::Error err = CheckMapSettings(c.fs, m)) return err;
  if (errs::Error err = CheckMapFields(m)) return err;
  errs::Error err = c.store.ImportMap(&m, c.inv.replace);
  // Both a stored ID (of a damaged map too) and a stored name refuse an
  // import; without --replace the ID is looked at first.
  std::string stored_id;
  if (err.Is(errs::Kind::kAlreadyExists) && !c.inv.replace && !c.store.ResolveMapID(m.MapID, &stored_id) &&
      stored_id == m.MapID) {
    return errs::Errorf("a translation with the ID %s already exists; give --replace to replace it", m.MapID.c_str());
  }
  if (err.Is(errs::Kind::kAlreadyExists)) {
    return errs::Errorf("%s Give the imported map another --name.", NameInUse().Message().c_str());
  }
  if (err) return SaveError(err);
  *out += m.MapID + "\n";
  return {};
}

errs::Error cmdExampleCsv(const Context& c, std::string* out) {
  translate::Map m;
  if (errs::Error err = LoadNamedMap(c, &m)) return err;
  *out += translate::ExampleCsvFor(m);
  if (m.SampleSegments.empty()) *out += "\n";  // the one-row example has no final line feed
  return {};
}

errs::Error Dispatch(const Context& c, std::string* out) {
  switch (c.inv.command) {
    case Command::kNew:
      return cmdNew(c, out);
    case Command::kEdit:
      return cmdEdit(c, out);
    case Command::kList:
      return cmdList(c, out);
    case Command::kShow:
      return cmdShow(c, out);
    case Command::kSet:
      return cmdSet(c, out);
    case Command::kDelete:
      return cmdDelete(c, out);
    case Command::kExport:
      return cmdExport(c, out);
    case Command::kExampleCsv:
      return cmdExampleCsv(c, out);
    case Command::kImport:
      return cmdImport(c, out);
    case Command::kExtend:
      return cmdExtend(c, out);
    case Command::kSetNumbers:
      return cmdSetNumbers(c, out);
    case Command::kHelp:
      break;
  }
  *out += HelpText();
  return {};
}

}  // namespace

int Run(fs::FileSystem* fs, const std::vector<std::string>& args, const MapBuilder& build,
        const MapExtender& extend, std::string* out, std::string* err) {
  Invocation inv;
  errs::Error e = Parse(args, &inv);
  bool misuse = static_cast<bool>(e);
  if (!e && inv.command == Command::kHelp) {
    *out += HelpText();
    return 0;
  }
  std::string data_dir;
  if (!e) e = ResolveDataDir(fs, inv.data_dir, &data_dir);
  if (!e) {
    const Context c{fs, inv, data_dir, translate::MapStore(fs, paths::JoinPath(data_dir, "maps.kv")), build, extend,
                    err, &misuse};
    e = Dispatch(c, out);
  }
  if (!e) return 0;
  *err += "tovimap: " + e.Message() + "\n";
  if (!misuse) return 1;
  *err += UsageLine(inv.command) + "\n";
  return 2;
}

}  // namespace tovimap
