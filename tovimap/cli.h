// The command line of tovimap: what the user asked for, parsed but not yet
// checked against the data folder.
//
//   tovimap [--data-dir DIR] COMMAND [ARGS] [OPTIONS]
//
// An option takes its value from the next argument ("--name X") or after an
// equals sign ("--name=X"); after "--" every argument is positional.
#ifndef TOVI_TOVIMAP_CLI_H_
#define TOVI_TOVIMAP_CLI_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/errs.h"
#include "translate/maps/map.h"

namespace tovimap {

enum class Command {
  kHelp, kNew, kEdit, kList, kShow, kSet, kDelete, kExport, kExampleCsv, kImport, kExtend, kSetNumbers
};

// Stored settings of a map that the desktop program leaves at their
// defaults. An option left unset leaves the map's value as it is.
struct MapOptions {
  std::optional<translate::OnErrorAction> on_error;
  std::optional<translate::UnexpectedData> on_unexpected;
  std::optional<bool> auto_delete;
  std::optional<std::string> elem_sep;
  std::optional<std::string> segm_sep;
  std::optional<bool> use_crlf;
  std::optional<std::string> combine_sep;
  std::optional<translate::ColumnMatch> match_columns;
  // Text as given; empty goes back to the default (Map::ErrorDir,
  // Map::ArchiveDir). Also on import.
  std::optional<std::string> error_dir;
  std::optional<std::string> archive_dir;
  // CSV to EDI only: whether the rows make documents or each row is an
  // interchange (Map::RowsMakeDocuments).
  std::optional<bool> rows_make_documents;
};

// The flags that `set` changes on fields.
struct FieldFlags {
  std::optional<bool> mapped;
  std::optional<bool> use_prev;
  std::optional<bool> combine;

  bool any() const { return mapped || use_prev || combine; }
};

struct Invocation {
  Command command = Command::kHelp;
  std::string data_dir;  // empty: the per-user data folder

  std::string map_id;           // every command that names a map
  std::string file;             // export: the new file; import: the file read
  bool replace = false;         // import: replace the stored map of the same ID
  std::vector<int32_t> indexes;  // set: GivenIndex values of fields
  std::vector<int32_t> numbers;  // set-numbers: ISA, GS, ST and maybe the acknowledgment number

  // new and edit (name and folders also on import)
  std::optional<std::string> name;
  std::optional<std::string> sample;  // new and extend
  std::optional<std::string> input;
  std::optional<std::string> output;
  std::optional<std::string> output_file;
  std::optional<translate::Direction> trans_type;
  MapOptions options;

  FieldFlags flags;  // set
};

// Parses the arguments after the program name. An error means misuse: its
// text says what is wrong, and the caller shows it with UsageLine.
errs::Error Parse(const std::vector<std::string>& args, Invocation* inv);

// The misuse of --documents or --row-per-interchange (whichever options
// gives) on a map that translates EDI to CSV, which reads no rows; with
// hint, advice to give --csv-to-edi. Parse says it of a command line that
// leaves a new map EDI to CSV or edits a map to EDI to CSV; edit says it of
// a stored EDI to CSV map.
errs::Error RowsOptionMisuse(const MapOptions& options, bool hint);

// "usage: tovimap ..." for one command, or for the whole program when the
// command is kHelp (the command could not be told).
std::string UsageLine(Command command);

// The full help text printed by --help.
std::string HelpText();

}  // namespace tovimap

#endif  // TOVI_TOVIMAP_CLI_H_
