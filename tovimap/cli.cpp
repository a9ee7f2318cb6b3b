/*
 * Turns tovimap's argument list into an Invocation and supplies the usage and help texts. Parse
 * reads program options up to the command word and finds that word in kCommands. ParseCommandArgs
 * then walks the rest: each "--" option is looked up in kOptions by name and command bit, and its
 * handler fills the Invocation, while other words collect as positionals. TakePositionals places
 * those positionals by command, and CheckRequired refuses combinations that are incomplete or
 * contradictory. kCommands also feeds UsageLine and HelpText, so a row added there shows up in
 * both.
 */
#include "tovimap/cli.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace tovimap {
namespace {

// Commands an option belongs to.
enum : unsigned { kOnNew = 1, kOnEdit = 2, kOnSet = 4, kOnImport = 8, kOnExtend = 16, kOnMap = kOnNew | kOnEdit };

// One row per command word, tying the word typed to its Command and to the usage text shown for
// it.
struct CommandName {
  const char* name;
  Command command;
  const char* usage;  // after "usage: tovimap "
};

// Lookup is by exact word, and the row order is the order in which HelpText lists the usage lines.
constexpr CommandName kCommands[] = {
    {"new", Command::kNew,
     "new --name NAME --sample FILE --input DIR --output DIR [--csv-to-edi] [--output-file PATTERN] "
     "[MAP OPTIONS]"},
    {"edit", Command::kEdit,
     "edit ID [--name N] [--input DIR] [--output DIR] [--output-file P] [--edi-to-csv|--csv-to-edi] "
     "[MAP OPTIONS]"},
    {"list", Command::kList, "list"},
    {"show", Command::kShow, "show ID"},
    {"set", Command::kSet,
     "set ID INDEX... [--mapped|--unmapped] [--use-prev|--no-use-prev] [--combine|--no-combine]"},
    {"delete", Command::kDelete, "delete ID"},
    {"export", Command::kExport, "export ID FILE"},
    {"example-csv", Command::kExampleCsv, "example-csv ID"},
    {"import", Command::kImport,
     "import FILE [--replace] [--name N] [--input DIR] [--output DIR] [--error-folder DIR] [--archive-folder DIR]"},
    {"extend", Command::kExtend, "extend ID --sample FILE"},
    {"set-numbers", Command::kSetNumbers, "set-numbers ID ISA GS ST [ACK]"},
};

// Gives a command's bit in OptionDef::commands. Commands that take no options get 0, so FindOption
// matches nothing for them and any "--" word there becomes an unknown option.
unsigned CommandBit(Command c) {
  switch (c) {
    case Command::kNew:
      return kOnNew;
    case Command::kEdit:
      return kOnEdit;
    case Command::kSet:
      return kOnSet;
    case Command::kImport:
      return kOnImport;
    case Command::kExtend:
      return kOnExtend;
    default:
      return 0;
  }
}

// A second occurrence fails even when it repeats the same value. An empty value is stored as
// given, so --error-folder "" sets an empty folder.
errs::Error SetText(std::optional<std::string>* slot, const char* option, const std::string& value) {
  if (slot->has_value()) return errs::Errorf("%s given twice", option);
  *slot = value;
  return {};
}

// One of a pair of opposite switches; the other one given too is misuse.
errs::Error SetSwitch(std::optional<bool>* slot, bool value, const char* on, const char* off) {
  // Repeating the same switch passes; only the opposite value after one was set fails. For
  // example, --crlf --crlf passes, while --crlf --no-crlf fails.
  if (slot->has_value() && **slot != value) return errs::Errorf("%s and %s exclude each other", on, off);
  *slot = value;
  return {};
}

// Same rule as SetSwitch, for the two directions: repeating one passes, giving both fails.
errs::Error SetTransType(Invocation* inv, translate::Direction type) {
  if (inv->trans_type && *inv->trans_type != type) {
    return errs::Error::New("--edi-to-csv and --csv-to-edi exclude each other");
  }
  inv->trans_type = type;
  return {};
}

// An option that takes one of two words, each naming a setting: the word
// given sets *slot, once.
template <class Setting>
struct Choice {
  const char* word;
  Setting setting;
};

// The word is matched before the repeat check, so a bad word is always named. Unlike a switch,
// repeating even the same word fails: "--on-error next --on-error next" gives "--on-error given
// twice", and "--on-error skip" gives: --on-error takes stop or next, not "skip".
template <class Setting>
errs::Error SetChoice(const char* option, const std::string& value, const Choice<Setting> (&choices)[2],
                      std::optional<Setting>* slot) {
  const Choice<Setting>* chosen = nullptr;
  for (const Choice<Setting>& c : choices) {
    if (value == c.word) chosen = &c;
  }
  if (chosen == nullptr) {
    return errs::Errorf("%s takes %s or %s, not \"%s\"", option, choices[0].word, choices[1].word, value.c_str());
  }
  if (*slot) return errs::Errorf("%s given twice", option);
  *slot = chosen->setting;
  return {};
}

errs::Error SetOnError(Invocation* inv, const std::string& value) {
  using translate::OnErrorAction;
  // Two entries, matching the two-element array parameter of SetChoice; the first word is listed
  // first in the error text.
  static constexpr Choice<OnErrorAction> kChoices[] = {{"stop", OnErrorAction::StopRun},
                                                       {"next", OnErrorAction::NextMap}};
  return SetChoice("--on-error", value, kChoices, &inv->options.on_error);
}

errs::Error SetOnUnexpected(Invocation* inv, const std::string& value) {
  using translate::UnexpectedData;
  static constexpr Choice<UnexpectedData> kChoices[] = {{"fail", UnexpectedData::Fail},
                                                        {"warn", UnexpectedData::Warn}};
  return SetChoice("--on-unexpected", value, kChoices, &inv->options.on_unexpected);
}

errs::Error SetMatchColumns(Invocation* inv, const std::string& value) {
  using translate::ColumnMatch;
  static constexpr Choice<ColumnMatch> kChoices[] = {{"name", ColumnMatch::ByName},
                                                     {"position", ColumnMatch::ByPosition}};
  return SetChoice("--match-columns", value, kChoices, &inv->options.match_columns);
}

using Handler = errs::Error (*)(Invocation* inv, const std::string& value);

// takes_value decides whether ParseCommandArgs reads an "=value" or the next argument. commands is
// a mask of the kOn bits naming where the option is accepted. handle writes the option into the
// Invocation; the lambdas in kOptions capture nothing, so they convert to Handler.
struct OptionDef {
  const char* name;
  bool takes_value;
  unsigned commands;
  Handler handle;
};

// clang-format off
const OptionDef kOptions[] = {
    {"--name", true, kOnMap | kOnImport, [](Invocation* i, const std::string& v) { return SetText(&i->name, "--name", v); }},
    {"--sample", true, kOnNew | kOnExtend, [](Invocation* i, const std::string& v) { return SetText(&i->sample, "--sample", v); }},
    {"--input", true, kOnMap | kOnImport, [](Invocation* i, const std::string& v) { return SetText(&i->input, "--input", v); }},
    {"--output", true, kOnMap | kOnImport, [](Invocation* i, const std::string& v) { return SetText(&i->output, "--output", v); }},
    {"--output-file", true, kOnMap,
     [](Invocation* i, const std::string& v) { return SetText(&i->output_file, "--output-file", v); }},
    {"--edi-to-csv", false, kOnMap, [](Invocation* i, const std::string&) { return SetTransType(i, translate::Direction::EdiToCsv); }},
    {"--csv-to-edi", false, kOnMap, [](Invocation* i, const std::string&) { return SetTransType(i, translate::Direction::CsvToEdi); }},
    {"--on-error", true, kOnMap, SetOnError},
    {"--on-unexpected", true, kOnMap, SetOnUnexpected},
    {"--keep-input", false, kOnMap,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->options.auto_delete, false, "--delete-input", "--keep-input"); }},
    {"--delete-input", false, kOnMap,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->options.auto_delete, true, "--delete-input", "--keep-input"); }},
    {"--element-separator", true, kOnMap,
     [](Invocation* i, const std::string& v) { return SetText(&i->options.elem_sep, "--element-separator", v); }},
    {"--segment-terminator", true, kOnMap,
     [](Invocation* i, const std::string& v) { return SetText(&i->options.segm_sep, "--segment-terminator", v); }},
    {"--crlf", false, kOnMap,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->options.use_crlf, true, "--crlf", "--no-crlf"); }},
    {"--no-crlf", false, kOnMap,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->options.use_crlf, false, "--crlf", "--no-crlf"); }},
    {"--combine-separator", true, kOnMap,
     [](Invocation* i, const std::string& v) { return SetText(&i->options.combine_sep, "--combine-separator", v); }},
    {"--match-columns", true, kOnMap, SetMatchColumns},
    {"--documents", false, kOnMap,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->options.rows_make_documents, true, "--documents", "--row-per-interchange"); }},
    {"--row-per-interchange", false, kOnMap,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->options.rows_make_documents, false, "--documents", "--row-per-interchange"); }},
    {"--error-folder", true, kOnMap | kOnImport,
     [](Invocation* i, const std::string& v) { return SetText(&i->options.error_dir, "--error-folder", v); }},
    {"--archive-folder", true, kOnMap | kOnImport,
     [](Invocation* i, const std::string& v) { return SetText(&i->options.archive_dir, "--archive-folder", v); }},
    {"--replace", false, kOnImport, [](Invocation* i, const std::string&) { i->replace = true; return errs::Error(); }},
    {"--mapped", false, kOnSet,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->flags.mapped, true, "--mapped", "--unmapped"); }},
    {"--unmapped", false, kOnSet,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->flags.mapped, false, "--mapped", "--unmapped"); }},
    {"--use-prev", false, kOnSet,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->flags.use_prev, true, "--use-prev", "--no-use-prev"); }},
    {"--no-use-prev", false, kOnSet,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->flags.use_prev, false, "--use-prev", "--no-use-prev"); }},
    {"--combine", false, kOnSet,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->flags.combine, true, "--combine", "--no-combine"); }},
    {"--no-combine", false, kOnSet,
     [](Invocation* i, const std::string&) { return SetSwitch(&i->flags.combine, false, "--combine", "--no-combine"); }},
};
// clang-format on

const OptionDef* FindOption(std::string_view name, Command command) {
  // Returns the first row whose name matches and whose mask holds the command's bit. For example,
  // --replace on edit finds nothing, and the caller reports "unknown option --replace".
  for (const OptionDef& o : kOptions) {
    if (name == o.name && (o.commands & CommandBit(command))) return &o;
  }
  return nullptr;
}

// Recognized both before the command and among its arguments.
bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// A positive decimal GivenIndex.
bool ParseIndex(const std::string& text, int32_t* index) {
  // Only digits are allowed, so signs, spaces and a leading "+" are refused before strtoll, which
  // would otherwise accept them.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // ERANGE catches numbers beyond long long. v < 1 refuses "0" and "000", and "2147483648" exceeds
  // INT32_MAX. "007" gives 7.
  if (errno == ERANGE || v < 1 || v > INT32_MAX) return false;
  *index = static_cast<int32_t>(v);
  return true;
}

// A control number: decimal, 0 to 999999999.
bool ParseControlNumber(const std::string& text, int32_t* number) {
  // At most nine digits, so the value is at most 999999999 and fits int32_t without overflow.
  // Leading zeros count toward the length: "000000001" gives 1, but "0000000001" is refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *number = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return true;
}

errs::Error TakeControlNumbers(const std::vector<std::string>& pos, Invocation* inv) {
  // Starts at 1 because pos[0] is the map ID; the numbers are appended in the order given.
  for (size_t i = 1; i < pos.size(); i++) {
    int32_t number;
    if (!ParseControlNumber(pos[i], &number)) {
      return errs::Errorf("a control number runs from 0 to 999999999, not \"%s\"", pos[i].c_str());
    }
    inv->numbers.push_back(number);
  }
  return {};
}

errs::Error TakePositionals(const std::vector<std::string>& pos, Invocation* inv) {
  // The positional count the command needs. Surplus words fail at once, and a shortfall fails
  // after the map-ID check.
  size_t want = 0;  // exact count; set takes more
  switch (inv->command) {
    case Command::kNew:
    case Command::kList:
    case Command::kHelp:
      break;
    case Command::kExport:
      want = 2;
      break;
    case Command::kSet:
      // set needs the ID and at least one index, then takes as many as given, so it never reports
      // an unexpected argument.
      want = pos.size() < 2 ? 2 : pos.size();
      break;
    case Command::kSetNumbers:
      // The ID and three numbers, or four with the optional acknowledgment number. A sixth word is
      // reported as unexpected.
      want = pos.size() > 4 ? 5 : 4;
      break;
    default:
      // Every other command takes one word: a map ID, or the file for import.
      want = 1;
  }
  // The first surplus word is named: "show a b" gives unexpected argument "b".
  if (pos.size() > want) return errs::Errorf("unexpected argument \"%s\"", pos[want].c_str());
  // import takes a file, not an ID, so it is handled before the map-ID check.
  if (inv->command == Command::kImport) {
    if (pos.empty()) return errs::Error::New("missing file name");
    inv->file = pos[0];
    return {};
  }
  // Nothing given where an ID is needed reports the ID first, as in "export" with no arguments.
  if (want > 0 && pos.empty()) return errs::Error::New("missing map ID");
  // An ID alone is left: export lacks its file, set its index, and set-numbers one to three
  // numbers.
  if (pos.size() < want) {
    if (inv->command == Command::kSetNumbers) return errs::Error::New("missing control number");
    return errs::Error::New(inv->command == Command::kExport ? "missing file name" : "missing field index");
  }
  // new, list and help store no positionals.
  if (want == 0) return {};
  inv->map_id = pos[0];
  if (inv->command == Command::kSetNumbers) return TakeControlNumbers(pos, inv);
  if (inv->command == Command::kExport) inv->file = pos[1];
  if (inv->command == Command::kSet) {
    for (size_t i = 1; i < pos.size(); i++) {
      int32_t index;
      if (!ParseIndex(pos[i], &index)) {
        return errs::Errorf("field index must be a positive number, not \"%s\"", pos[i].c_str());
      }
      inv->indexes.push_back(index);
    }
  }
  return {};
}

errs::Error CheckRequired(const Invocation& inv) {
  if (inv.command == Command::kNew) {
    if (!inv.name) return errs::Error::New("missing --name");
    if (!inv.sample) return errs::Error::New("missing --sample");
    if (!inv.input) return errs::Error::New("missing --input");
    if (!inv.output) return errs::Error::New("missing --output");
  }
  // The option is optional, so this holds when either --documents or --row-per-interchange was
  // given.
  if (inv.options.rows_make_documents) {
    // On new, the option needs --csv-to-edi on the same line, and the message hints at it.
    if (inv.command == Command::kNew && inv.trans_type != translate::Direction::CsvToEdi) {
      return RowsOptionMisuse(inv.options, true);
    }
    // Here an explicit --edi-to-csv contradicts the option; edit without a direction passes this
    // check.
    if (inv.trans_type == translate::Direction::EdiToCsv) return RowsOptionMisuse(inv.options, false);
  }
  if (inv.command == Command::kExtend && !inv.sample) return errs::Error::New("missing --sample");
  // set without any flag would change nothing, so it is refused.
  if (inv.command == Command::kSet && !inv.flags.any()) {
    return errs::Error::New(
        "nothing to set: give --mapped, --unmapped, --use-prev, --no-use-prev, --combine or --no-combine");
  }
  return {};
}

// Reads the options and positional arguments that follow the command.
errs::Error ParseCommandArgs(const std::vector<std::string>& args, size_t i, Invocation* inv) {
  // Options and positionals may be mixed; the positionals are placed only after every option has
  // been handled.
  std::vector<std::string> positionals;
  bool options_end = false;
  for (; i < args.size(); i++) {
    const std::string& arg = args[i];
    // Only the first "--" ends options; a later "--" is taken as a positional.
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    // Help anywhere among the options turns the invocation into help and returns at once, skipping
    // the positional and required checks, as in "new --help".
    if (!options_end && IsHelp(arg)) {
      inv->command = Command::kHelp;
      return {};
    }
    // A word starting with a single dash, such as "-5", is positional, and so is every word after
    // "--".
    if (options_end || arg.compare(0, 2, "--") != 0) {
      positionals.push_back(arg);
      continue;
    }
    // "--name=x" splits into name "--name" and value "x". "--name=" gives an empty value.
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const OptionDef* def = FindOption(name, inv->command);
    if (def == nullptr) return errs::Errorf("unknown option %s", name.c_str());
    std::string value;
    if (eq != std::string::npos) {
      // A switch given a value is refused: "--crlf=yes" fails.
      if (!def->takes_value) return errs::Errorf("%s takes no value", name.c_str());
      value = arg.substr(eq + 1);
    } else if (def->takes_value) {
      if (i + 1 >= args.size()) return errs::Errorf("%s needs a value", name.c_str());
      // The next argument is taken as the value as it stands, even if it starts with "--". So
      // "--name --input" sets the name to "--input".
      value = args[++i];
    }
    if (errs::Error err = def->handle(inv, value)) return err;
  }
  if (errs::Error err = TakePositionals(positionals, inv)) return err;
  return CheckRequired(*inv);
}

}  // namespace

errs::Error Parse(const std::vector<std::string>& args, Invocation* inv) {
  *inv = Invocation();
  size_t i = 0;
  // Program options come before the command.
  while (i < args.size() && args[i].compare(0, 1, "-") == 0) {
    const std::string& arg = args[i];
    // Help returns success with the freshly reset Invocation.
    if (IsHelp(arg)) return {};
    if (arg == "--data-dir") {
      if (i + 1 >= args.size()) return errs::Error::New("--data-dir needs a value");
      // A later --data-dir replaces an earlier one; repeating it is not refused.
      inv->data_dir = args[i + 1];
      i += 2;
    } else if (arg.compare(0, 11, "--data-dir=") == 0) {
      inv->data_dir = arg.substr(11);
      i++;
    } else {
      return errs::Errorf("unknown option %s", arg.c_str());
    }
    // An empty folder is refused whichever form gave it, for example "--data-dir=".
    if (inv->data_dir.empty()) return errs::Error::New("--data-dir needs a folder");
  }
  if (i == args.size()) return errs::Error::New("no command given");
  const std::string& word = args[i];
  // The word "help" returns success without reading the arguments after it.
  if (word == "help") return {};
  for (const CommandName& c : kCommands) {
    if (word == c.name) {
      inv->command = c.command;
      // i + 1 skips the command word itself.
      return ParseCommandArgs(args, i + 1, inv);
    }
  }
  return errs::Errorf("unknown command \"%s\"", word.c_str());
}

errs::Error RowsOptionMisuse(const MapOptions& options, bool hint) {
  // The message names the form that was given. When neither was given, value_or(true) names
  // --documents.
  const char* option = options.rows_make_documents.value_or(true) ? "--documents" : "--row-per-interchange";
  return errs::Errorf("%s applies to CSV to EDI maps only: an EDI to CSV map reads no rows%s", option,
                      hint ? " (give --csv-to-edi too)" : "");
}

// A command without a row in kCommands, such as help, gets the general usage line.
std::string UsageLine(Command command) {
  for (const CommandName& c : kCommands) {
    if (c.command == command) return std::string("usage: tovimap [--data-dir DIR] ") + c.usage;
  }
  return "usage: tovimap [--data-dir DIR] COMMAND [ARGS] (tovimap --help lists the commands)";
}

std::string HelpText() {
  std::string text =
      "tovimap creates, inspects and edits the translation maps of the data folder.\n"
      "\n"
      "usage: tovimap [--data-dir DIR] COMMAND [ARGS]\n"
      "\n";
  // One usage line per kCommands row, in table order, followed by fixed descriptions of the
  // commands and options.
  for (const CommandName& c : kCommands) text += std::string("  tovimap ") + c.usage + "\n";
  text +=
      "\n"
      "  new        builds a map from a sample X12 file and prints its ID\n"
      "  edit       changes the name, folders, output file pattern, direction or map options\n"
      "  list       one line per map: ID, name, direction, input folder, output folder\n"
      "  show       the map's settings, then every group and field\n"
      "  set        changes the flags of the fields with these indexes (see show; ? marks a\n"
      "             position not decided yet, which --mapped or --unmapped decides)\n"
      "  delete     removes the map\n"
      "  export     writes the map into a new store file under the key \"map\"\n"
      "  example-csv  prints the CSV layout that CSV to EDI expects for the map\n"
      "  import     stores a map written by export, with its stored control numbers, and\n"
      "             prints its ID; --replace replaces the map of the same ID; numbers stored\n"
      "             here for the ID, also of a deleted map, are kept when larger; --name and\n"
      "             the folder options change it first\n"
      "  extend     adds to the map the groups and positions that FILE holds and the map\n"
      "             lacks, keeping every field's settings, and prints what it added\n"
      "  set-numbers  sets the last control numbers the map gave out (interchange, group,\n"
      "             transaction set and, kept when left out, acknowledgment); it numbers\n"
      "             on from them. Numbers whose record is damaged are set so again: give\n"
      "             the last numbers sent, or higher\n"
      "\n"
      "ID is a map's ID or its name, when no other map has that name.\n"
      "\n"
      "MAP OPTIONS:\n"
      "  --on-error stop|next            a file that fails ends the rest of the pass (stop, the\n"
      "                                  default) or the run goes on with the next file\n"
      "  --on-unexpected fail|warn       EDI to CSV: data the map has no place for fails the file,\n"
      "                                  which goes to the error folder (fail, the default of new\n"
      "                                  maps), or is left out with a warning and the rest\n"
      "                                  translated (warn)\n"
      "  --keep-input, --delete-input    keep or delete (the default) each translated input file\n"
      "  --element-separator S           element separator of the EDI written (default *)\n"
      "  --segment-terminator S          segment terminator of the EDI written (default ~)\n"
      "  --crlf, --no-crlf               a line break after every segment terminator (default on)\n"
      "  --combine-separator S           placed between values combined into one CSV cell (default\n"
      "                                  of new maps: the first of : ; | ! that is none of the map's\n"
      "                                  separators)\n"
      "  --match-columns name|position   CSV to EDI finds each column by its header name (the\n"
      "                                  default) or by its place among the mapped fields\n"
      "  --documents, --row-per-interchange\n"
      "                                  CSV to EDI: the rows make documents (the default of new\n"
      "                                  maps) in the layout EDI to CSV writes: one transaction set\n"
      "                                  of many lines, a new one where a row holds a value of ST or\n"
      "                                  of the segment that opens the set, such as BEG; or every\n"
      "                                  row is one interchange (what maps made before do)\n"
      "  --error-folder DIR              where a file that fails to translate goes, with a text\n"
      "                                  file of its errors (default: the folder \"failed\" in the\n"
      "                                  input folder, made by the run; \"\" goes back to it)\n"
      "  --archive-folder DIR            where translated input files go instead of being\n"
      "                                  deleted; only with --delete-input (\"\" deletes them again)\n"
      "A separator is one character that is not a letter, digit, space or double quote.\n"
      "\n"
      "--data-dir DIR uses DIR as the data folder instead of $XDG_DATA_HOME/brenmor/tovi\n"
      "($HOME/.local/share/brenmor/tovi when XDG_DATA_HOME is unset).\n"
      "Exit status: 0 success, 1 failure (the error on standard error), 2 misuse.\n";
  return text;
}

}  // namespace tovimap
