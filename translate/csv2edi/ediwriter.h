// The EDI writer of the CSV to EDI direction. NewEdiWriter turns a map into
// segment templates once per file; Flush writes the segments of one CSV row,
// taking the functions' values ({{Current_Date}}) from the writer's counters
// and the mapped values ({{val0}}) from the row. Each segment is built from
// its elements, straight in the sink's buffer, so a value is written as it
// is even when it reads like a placeholder.
//
//   OutFile file(fs);
//   if (errs::Error err = file.Create(path)) return err;
//   std::unique_ptr<EdiWriter> writer;
//   if (errs::Error err = NewEdiWriter(&file, map, stored_numbers, &writer)) return err;
//   ... for every data row: if (errs::Error err = writer->Flush(row, line)) return err;
//   ... store writer->numbers() for the next file
//   return file.Close();
#ifndef TOVI_TRANSLATE_CSV2EDI_EDIWRITER_H_
#define TOVI_TRANSLATE_CSV2EDI_EDIWRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errs.h"
#include "translate/x12/controlnumbers.h"
#include "translate/x12/envelope.h"
#include "translate/maps/map.h"
#include "translate/io/sink.h"

namespace translate {

// One element of a segment template: where its text comes from.
struct ElementPart {
  enum class Kind : uint8_t { Text, Column, Function };
  Kind kind = Kind::Text;
  // Text: the constant, HTML references decoded. Column: what an empty cell
  // gives, the sample's value of a qualifier column; empty for the others.
  std::string text;
  int index = 0;     // Column: the CSV column; Function: its place in AllFuncs
  int width = 0;     // an ISA element's fixed width, padded to; 0 for the others
  bool digits = false;  // padded with leading zeros rather than trailing spaces
};

// The template of one segment.
struct SegmentTemplate {
  std::string segmID;
  // The envelope this segment is the header of, which starts a new count and
  // control number; null for every other segment.
  const Envelope* opens = nullptr;
  // The segment ID, then for each element the element separator and its
  // text: a value placeholder, a function placeholder or a constant. It
  // shows the template; rows are written from elements.
  std::string templateText;
  std::vector<ElementPart> elements;  // after the segment ID, in order
  std::vector<int> givenIndices;  // CSV columns this segment takes, in element order
  // Those of givenIndices that are not qualifier columns: a value in one of
  // them makes the segment filled.
  std::vector<int> dataColumns;
  bool mandatory = false;         // the group's Mandatory
  // Every element is a constant of the sample, a function or a qualifier
  // column, and at least one is not empty: the segment is written whenever
  // its anchor is, once per repetition of the loop it belongs to.
  bool constant = false;
  // The position in EdiWriter::segms() of the segment that opens the loop
  // this one belongs to in its transaction set's table, or of the ST for a
  // segment outside any loop; SIZE_MAX when the table does not say.
  size_t anchor = SIZE_MAX;
  // Positions in EdiWriter::segms() of the later segments of the same group;
  // only the first segment of a group has any.
  std::vector<size_t> nested;
  // Bit i set when an element takes the value of AllFuncs[i].
  uint32_t funcMask = 0;
};

class EdiWriter;

// Builds the templates of map m, writing to out; the first interchange
// takes the numbers after from. Fails when a field of m
// comes before any segment has begun (its group does not start with element
// 1), since such a field would never be written, and when an ISA of m does
// not have its 16 elements or holds a constant or function value longer
// than its element's fixed width.
errs::Error NewEdiWriter(Sink* out, const Map& m, const ControlNumbers& from, std::unique_ptr<EdiWriter>* writer);

// "{{val%d}}".
std::string ValPlaceholder(int column);

class EdiWriter {
 public:
  // Writes the segments for one CSV data row, its values in the order of
  // the map's mapped fields. line is the CSV line on which the row began;
  // errors name it and the column. Fails with kInvalidData, writing nothing
  // for the row, when the row does not have one value per mapped field, a
  // value holds the element separator, the segment terminator or a line
  // break, or (maps that know their composite elements) the repetition
  // separator, or the component separator outside a composite element, or
  // when an ISA value is longer than its element's fixed width. The row
  // goes whole into the sink's buffer, which is then offered; fails with the
  // sink's error when the output cannot be written.
  errs::Error Flush(const std::vector<std::string>& row, int64_t line);

  // Where the CSV file holds each of the map's columns (from 0), for the
  // messages that name a column; by default the k-th mapped field's value
  // is in column k.
  void SetCsvColumns(std::vector<int> csv_columns) { csvColumns_ = std::move(csv_columns); }

  // The last control numbers of the rows written whole: the numbers given
  // to NewEdiWriter until the first row is. A row that failed does not count.
  const ControlNumbers& numbers() const { return used_; }

  // text with the function placeholders filled from this writer's counters.
  std::string CallFuncs(std::string text) const;
  // text without its trailing empty elements.
  std::string TrimRightBlanks(std::string text) const;
  // Whether a segment in segm.nested takes a non-empty value from row.
  bool nestedHasData(const SegmentTemplate& segm, const std::vector<std::string>& row) const;

  const FnParams& fnParams() const { return fnParams_; }
  const std::string& elemSep() const { return elemSep_; }
  const std::string& segmSep() const { return segmSep_; }
  const std::vector<SegmentTemplate>& segms() const { return segms_; }
  int expFieldCount() const { return expFieldCount_; }

 private:
  friend errs::Error NewEdiWriter(Sink* out, const Map& m, const ControlNumbers& from,
                                  std::unique_ptr<EdiWriter>* writer);
  explicit EdiWriter(Sink* out) : out_(out) {}

  errs::Error checkRow(const std::vector<std::string>& row, int64_t line) const;
  // "column 3 (BEG_5)": the CSV column of map column k, with its name.
  std::string columnText(int k) const;
  bool filled(const SegmentTemplate& segm, const std::vector<std::string>& row) const;
  bool toWrite(size_t at, const std::vector<std::string>& row) const;
  // Sets refusedBytes_, refusedTexts_ and refusedIn_ for map m.
  void refuseSeparators(const Map& m);
  // Finds, in the transaction set's table, the anchor of every constant
  // segment.
  void anchorConstants();
  void advanceCounters(const Envelope* opens);
  // Drops the trailing empty elements of the text from..end of *text.
  void trimFrom(std::string* text, size_t from) const;
  // Gives the ISA's elements their fixed widths, checking the values that
  // do not come from CSV.
  errs::Error fixWidths(SegmentTemplate* isa);
  // Calls, in AllFuncs order, the functions of mask into funcValues_.
  void produceFuncs(uint32_t mask);
  // Appends the segment's text, without terminator, to *out.
  void appendSegment(const SegmentTemplate& segm, const std::vector<std::string>& row, std::string* out) const;

  // A mapped ISA element, checked against its width before a row is written.
  struct FixedColumn {
    int column;
    int width;
    int position;  // in the ISA, from 1
  };

  // What a CSV value may not hold, as bits: which separator, or a line
  // break. By byte; a separator longer than one byte is looked for as text.
  static constexpr uint8_t kElementSep = 1, kTerminator = 2, kComponentSep = 4, kRepetitionSep = 8,
                           kLineBreak = 16;
  struct RefusedText {
    std::string text;
    uint8_t kind;
  };
  std::array<uint8_t, 256> refusedBytes_{};
  std::vector<RefusedText> refusedTexts_;
  // Per map column, the kinds refused in it: all but the component
  // separator in a composite element.
  std::vector<uint8_t> refusedIn_;
  std::vector<std::string> separatorNames_;  // by kind bit: "the element separator \"*\""
  std::vector<std::string> columnNames_;     // the mapped fields' GivenNames
  std::vector<int> csvColumns_;              // empty: map column k is CSV column k

  Sink* out_;  // not owned
  std::vector<FixedColumn> fixedColumns_;
  FnParams fnParams_;
  ControlNumbers used_;
  std::string elemSep_;
  std::string segmSep_;       // the terminator, with CR LF when the map asks for it
  std::string terminator_;    // the terminator alone
  std::vector<SegmentTemplate> segms_;
  // Per segment, whether the row being written has it; sized once.
  std::vector<uint8_t> written_;
  int expFieldCount_ = 0;
  std::array<std::string, AllFuncs.size()> funcValues_;  // of the segment being built
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_CSV2EDI_EDIWRITER_H_
