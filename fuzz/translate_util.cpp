/*
 * Builds and drives the throwaway setting in which the translation fuzz targets run the engine.
 * The constructor makes the app folder and writes a dictionary store there from the fixed segment
 * table. Reset clears the input and output folders and the map store. Run stores one map aimed at
 * those folders, runs an engine once, and aborts through Fail when the files left behind show a
 * lost input, an output made from nothing, or stray files. Reset must come before each Run, since
 * only Reset creates the folders Run lists.
 */
#include "fuzz/translate_util.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "store/store.h"
#include "fuzz/fuzz_util.h"
#include "translate/engine/engine.h"
#include "translate/dictionary/dictionary.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// One dictionary segment with its elements in position order; an ID may repeat, as in ISA and PO1,
// because each element is stored under its position.
struct Segm {
  const char* id;
  const char* name;
  std::vector<std::pair<const char*, const char*>> elems;  // ID, name
};

// The segments the seeds use; PID and CTT are left out on purpose, so that
// some segments are unknown to the dictionary.
const std::vector<Segm>& Segments() {
  // Allocated once and never destroyed, so the returned reference stays valid until the process
  // ends, exit included.
  static const auto* segs = new std::vector<Segm>{
      {"ISA", "Interchange Control Header",
       {{"I01", "Authorization Information Qualifier"}, {"I02", "Authorization Information"},
        {"I03", "Security Information Qualifier"}, {"I04", "Security Information"},
        {"I05", "Interchange ID Qualifier"}, {"I06", "Interchange Sender ID"},
        {"I05", "Interchange ID Qualifier"}, {"I07", "Interchange Receiver ID"},
        {"I08", "Interchange Date"}, {"I09", "Interchange Time"}, {"I65", "Repetition Separator"},
        {"I11", "Interchange Control Version Number"}, {"I12", "Interchange Control Number"},
        {"I13", "Acknowledgment Requested"}, {"I14", "Interchange Usage Indicator"},
        {"I15", "Component Element Separator"}}},
      {"GS", "Functional Group Header",
       {{"479", "Functional Identifier Code"}, {"142", "Application Sender's Code"},
        {"124", "Application Receiver's Code"}, {"373", "Date"}, {"337", "Time"},
        {"28", "Group Control Number"}, {"455", "Responsible Agency Code"},
        {"480", "Version / Release / Industry Identifier Code"}}},
      {"ST", "Transaction Set Header", {{"143", "Transaction Set Identifier Code"}, {"329", "Transaction Set Control Number"}}},
      {"BEG", "Beginning Segment for Purchase Order",
       {{"353", "Transaction Set Purpose Code"}, {"92", "Purchase Order Type Code"},
        {"324", "Purchase Order Number"}, {"328", "Release Number"}, {"373", "Date"}}},
      {"REF", "Reference Identification", {{"128", "Reference Identification Qualifier"}, {"127", "Reference Identification"}}},
      {"DTM", "Date/Time Reference", {{"374", "Date/Time Qualifier"}, {"373", "Date"}}},
      {"N1", "Name", {{"98", "Entity Identifier Code"}, {"93", "Name"}, {"66", "Identification Code Qualifier"}, {"67", "Identification Code"}}},
      {"N3", "Address Information", {{"166", "Address Information"}, {"166", "Address Information"}}},
      {"N4", "Geographic Location", {{"19", "City Name"}, {"156", "State or Province Code"}, {"116", "Postal Code"}, {"26", "Country Code"}}},
      {"PO1", "Baseline Item Data",
       {{"350", "Assigned Identification"}, {"330", "Quantity Ordered"}, {"355", "Unit or Basis for Measurement Code"},
        {"212", "Unit Price"}, {"639", "Basis of Unit Price Code"}, {"235", "Product/Service ID Qualifier"},
        {"234", "Product/Service ID"}, {"235", "Product/Service ID Qualifier"}, {"234", "Product/Service ID"}}},
      {"SE", "Transaction Set Trailer", {{"96", "Number of Included Segments"}, {"329", "Transaction Set Control Number"}}},
      {"GE", "Functional Group Trailer", {{"97", "Number of Transaction Sets Included"}, {"28", "Group Control Number"}}},
      {"IEA", "Interchange Control Trailer", {{"I16", "Number of Included Functional Groups"}, {"I12", "Interchange Control Number"}}},
  };
  return *segs;
}

// After the first error every later Put is skipped, and Fail aborts before Close, so kv is used
// only when New succeeded.
void WriteDictionary(const std::string& path) {
  std::unique_ptr<store::Store> kv;
  errs::Error err = store::Store::New(::fs::PosixFileSystem(), path, &kv);
  for (const Segm& s : Segments()) {
    if (!err) err = kv->Put(translate::SegmentKey(s.id), translate::EdiSegm{s.id, s.name});
    for (size_t i = 0; i < s.elems.size() && !err; i++) {
      // Positions count from 1: ISA's "I01" is element 1, and its last entry, "I15", is element
      // 16.
      int n = static_cast<int>(i) + 1;
      err = kv->Put(translate::ElementKey(s.id, n),
                    translate::EdiElem{n, s.elems[i].first, s.id, s.elems[i].second});
    }
  }
  // The only code value stored: 850 for element 143, the first element of ST.
  if (!err) err = kv->Put(translate::CodeKey("143", "850"), translate::EdiDef{"143_850", "143", "850", "Purchase Order"});
  if (err) Fail("dictionary", err.Message());
  kv->Close();
}

}  // namespace

TranslateWorld::TranslateWorld(const std::string& name) : root_(ScratchDir() + "/" + name) {
  fs::create_directories(App());
  WriteDictionary(App() + "/edix125.kv");
}

// Removing maps.kv drops the map saved by the previous Run, so each Run starts from an empty map
// store.
void TranslateWorld::Reset() {
  for (const std::string& dir : {In(), Out()}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  fs::remove(Path("maps.kv"));
}

errs::Error TranslateWorld::Run(translate::Map* m, const std::string& input_name, std::string* output,
                                bool nothing_to_lose) {
  m->InputDir = In();
  m->OutputDir = Out();
  m->OutputFile = "$Input.out";
  m->AutoDelete = true;
  translate::MapStore maps(::fs::PosixFileSystem(), Path("maps.kv"));
  if (errs::Error err = maps.SaveMap(m)) Fail("save map", err.Message());
  std::unique_ptr<translate::Engine> e =
      translate::NewEngine(::fs::PosixFileSystem(), App(), translate::RunMode::kOnce, 0);
  if (e->dictionary() == nullptr) Fail("dictionary did not open", App());
  // The engine's own error goes back to the caller; the file checks below run either way.
  errs::Error err = e->RunMaps(maps, "");
  e->Close();
  output->clear();
  // *output ends as whichever entry the iteration visits last, so only one of several outputs is
  // reported; it stays empty when Out is empty.
  for (const auto& entry : fs::directory_iterator(Out())) *output = entry.path().string();
  // A file whose content fails is set aside in the error folder, whole.
  const std::string failed = In() + "/" + translate::kDefaultErrorFolderName;
  const bool set_aside = fs::exists(failed + "/" + input_name);
  bool input_kept = fs::exists(In() + "/" + input_name) || set_aside;
  // Example: an input gone from both places with Out empty aborts unless nothing_to_lose; with
  // nothing_to_lose, a gone input that left an output aborts instead.
  if (!input_kept && output->empty() && !nothing_to_lose) Fail("input deleted without an output", input_name);
  if (!input_kept && !output->empty() && nothing_to_lose) Fail("an output published for no data", *output);
  if (set_aside && !output->empty()) Fail("an output published for a failed file", *output);
  // Once the input is gone, In may hold only the error folder. A kept input skips this check.
  for (const auto& entry : fs::directory_iterator(In())) {
    if (!input_kept && entry.path() != failed) Fail("stray files in the input folder", In());
  }
  return err;
}

}  // namespace fuzz
