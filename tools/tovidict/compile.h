// The dictionary compiler: reads the tab-separated dictionary sources of a
// folder, checks them, and writes the standards dictionary store.
//
// Source files (UTF-8, one record per line, fields separated by one TAB;
// empty lines and lines starting with '#' are ignored):
//   elements*.tsv    ElemID  ElemName
//   composites*.tsv  CompositeID  ElemID,ElemID,...
//   segments*.tsv    SegmID  SegmName  ElemID,ElemID,...
//   codes*.tsv       ElemID  Code  Definition
#ifndef TOVI_TOOLS_TOVIDICT_COMPILE_H_
#define TOVI_TOOLS_TOVIDICT_COMPILE_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/errs.h"
#include "common/fs/fs.h"

namespace tovidict {

// Where a record was defined: "path:line".
struct Origin {
  std::string file;
  int line = 0;
  std::string String() const { return file + ":" + std::to_string(line); }
};

struct Element {
  std::string name;
  Origin origin;
};

struct Composite {
  std::vector<std::string> components;
  Origin origin;
};

struct Segment {
  std::string name;
  std::vector<std::string> elements;
  Origin origin;
};

struct Code {
  std::string definition;
  Origin origin;
};

// Everything the sources define, keyed by ID.
struct Dictionary {
  std::map<std::string, Element> elements;
  std::map<std::string, Composite> composites;
  std::map<std::string, Segment> segments;
  std::map<std::pair<std::string, std::string>, Code> codes;  // (ElemID, Code)
};

// Reads every source file of dir in sorted name order: all element files
// first, then composites, segments and codes, so that references resolve
// across files. Problems come back as one error of "file:line: message"
// lines; remarks that do not stop the build are appended to warnings.
errs::Error ReadSources(const std::string& dir, Dictionary* dict,
                        std::vector<std::string>* warnings);

// The store records of the dictionary, key -> JSON text, sorted by key.
std::map<std::string, std::string> BuildRecords(const Dictionary& dict);

// Deletes out_path when it exists and writes the records in key order, so
// that equal sources give byte-identical files; the store is written
// through out_fs.
errs::Error WriteStore(fs::FileSystem* out_fs, const std::map<std::string, std::string>& records,
                       const std::string& out_path);

// ReadSources, BuildRecords and WriteStore in one step.
errs::Error Compile(fs::FileSystem* out_fs, const std::string& dir, const std::string& out_path,
                    std::vector<std::string>* warnings, Dictionary* dict = nullptr);

}  // namespace tovidict

#endif  // TOVI_TOOLS_TOVIDICT_COMPILE_H_
