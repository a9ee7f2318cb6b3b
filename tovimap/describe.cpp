/*
 * Builds the text that tovimap's list and show commands print about maps. Small helpers turn flags
 * into yes/no, x/- or ? marks and pad each setting into a fixed key column. ListLine and
 * DamagedLine each give one tab-separated line per map. ShowText joins the settings block, an
 * empty line and a table of groups and their fields. The functions keep no state of their own and
 * work only on the map or damaged record they are given.
 */
#include "tovimap/describe.h"

#include "common/errs.h"

namespace tovimap {
namespace {

const char* YesNo(bool b) { return b ? "yes" : "no"; }
const char* Mark(bool b) { return b ? "x" : "-"; }
// An undecided field shows ? whatever its Mapped flag holds, so show never presents a position not
// yet decided as mapped or unmapped.
const char* MappedMark(const translate::TransField& f) { return f.Undecided ? "?" : Mark(f.Mapped); }

// The key is left-aligned in 13 columns and followed by one space, so "Name:" gets eight spaces
// before its value and values line up; "OnUnexpected:" is exactly 13 characters and gets only the
// single space.
void AddSetting(std::string* out, const char* key, const std::string& value) {
  *out += errs::Sprintf("%-13s %s\n", key, value.c_str());
}

// The quotes make an empty or blank separator visible in show; the value itself is not escaped.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The error folder in use, marked when it is the default one.
std::string ErrorFolderText(const translate::Map& m) {
  // An empty ErrorDir means the map uses ErrorFolder(), which is shown with " (default)"; a stored
  // ErrorDir is shown as it is, with no mark.
  return m.ErrorDir.empty() ? m.ErrorFolder() + " (default)" : m.ErrorDir;
}

std::string ArchiveFolderText(const translate::Map& m) {
  if (m.ArchiveDir.empty()) return "(none)";
  // The archive folder only takes effect when inputs are deleted, so with AutoDelete off the
  // stored folder is still shown but flagged as unused.
  return m.AutoDelete ? m.ArchiveDir : m.ArchiveDir + " (not used: inputs are kept)";
}

// How CSV to EDI reads the rows of a CSV file, in the words of the options
// that choose it.
const char* RowsText(const translate::Map& m) {
  return m.RowsMakeDocuments ? "make documents (--documents)" : "one interchange each (--row-per-interchange)";
}

}  // namespace

// Only EdiToCsv is tested, so every other Direction value reads as CSV to EDI.
const char* DirectionText(translate::Direction trans_type) {
  return trans_type == translate::Direction::EdiToCsv ? "EDI to CSV" : "CSV to EDI";
}

std::string ListLine(const translate::Map& m) {
  return m.MapID + "\t" + m.MapName + "\t" + DirectionText(m.TransType) + "\t" + m.InputDir + "\t" +
         m.OutputDir + "\n";
}

std::string DamagedLine(const translate::DamagedMap& d) {
  // The cast makes the argument match %lld whatever integer type offset has.
  return errs::Sprintf("%s\t(damaged record at offset %lld: %s)\n", d.map_id.c_str(), static_cast<long long>(d.offset),
                       d.reason.c_str());
}

// With numbers_damaged the Control line names set-numbers instead of printing m.Numbers; cmdShow
// passes true when loading the control numbers reported corruption.
std::string ShowText(const translate::Map& m, bool numbers_damaged) {
  std::string out;
  AddSetting(&out, "MapID:", m.MapID);
  AddSetting(&out, "Name:", m.MapName);
  AddSetting(&out, "Direction:", DirectionText(m.TransType));
  AddSetting(&out, "Transaction:", m.TransRelease);
  AddSetting(&out, "Input:", m.InputDir);
  AddSetting(&out, "Output:", m.OutputDir);
  AddSetting(&out, "OutputFile:", m.OutputFile);
  AddSetting(&out, "OnError:", m.StopsRunOnError() ? "stop" : "next");
  AddSetting(&out, "OnUnexpected:", m.OnUnexpected == translate::UnexpectedData::Fail ? "fail" : "warn");
  AddSetting(&out, "DeleteInput:", YesNo(m.AutoDelete));
  AddSetting(&out, "ErrorDir:", ErrorFolderText(m));
  AddSetting(&out, "ArchiveDir:", ArchiveFolderText(m));
  AddSetting(&out, "ElemSep:", Quoted(m.ElemSep));
  AddSetting(&out, "SegmSep:", Quoted(m.SegmSep));
  AddSetting(&out, "CRLF:", YesNo(m.UseCRLF));
  AddSetting(&out, "CombineSep:", Quoted(m.CombineSep));
  AddSetting(&out, "MatchColumns:", m.MatchColumns == translate::ColumnMatch::ByPosition ? "position" : "name");
  // The Rows line is printed only for CSV to EDI maps, because only they read CSV rows.
  if (m.IsCsvToEdi()) AddSetting(&out, "Rows:", RowsText(m));
  const translate::ControlNumbers& n = m.Numbers;
  AddSetting(&out, "Control:",
             numbers_damaged ? "damaged (see tovimap set-numbers)"
                             : errs::Sprintf("ISA %d, GS %d, ST %d", n.interchange, n.group, n.transaction_set));
  AddSetting(&out, "Modified:", m.LastModified);
  // The column titles line up with the field rows below: index in five columns, three marks,
  // segment padded to four, position in three, then the name and quoted sample.
  out += "\nIndex Map Prev Comb Segm Pos Name = sample\n";
  for (const translate::TransGroup& g : m.Groups) {
    out += errs::Sprintf("%5d %s\n", g.GivenIndex, g.MetaID.c_str());
    for (const translate::TransField& f : g.Fields) {
      // Example: a mapped field numbered 7 at PO1 position 2 with sample 12 prints "    7  x    -
      // -   PO1    2 Name = "12""; tests find field rows by this exact spacing.
      out += errs::Sprintf("%5d  %s    %s    %s   %-4s %3d %s = %s\n", f.GivenIndex, MappedMark(f),
                           Mark(f.UsePrevIfNull), Mark(f.CombineValues), f.SegmID.c_str(), f.Index,
                           f.Name.c_str(), Quoted(f.Val).c_str());
    }
  }
  return out;
}

}  // namespace tovimap
