// The EDI writer of the CSV to EDI direction. NewEdiWriter turns a map into
// segment templates once per file; Write writes the segments of one CSV row,
// taking the functions' values ({{Current_Date}}) from the writer's counters
// and the mapped values ({{val0}}) from the row. Each segment is built from
// its elements, straight in the sink's buffer, so a value is written as it
// is even when it reads like a placeholder.
//
// Two ways to read rows, by the map's RowsMakeDocuments:
//  - one complete interchange per row (maps stored before documents);
//  - rows make documents, the inverse of the rows EDI to CSV writes: a row
//    holding a value of the ISA, GS, ST or the set's opening segment (BEG in
//    an 850) opens a new interchange, group or transaction set, closing the
//    open ones with their trailers and counts; every other row goes on with
//    the open document. A document's text is offered to the sink when its
//    set closes, so memory grows with the largest document, not the file.
//
//   OutFile file(fs);
//   if (errs::Error err = file.Create(path)) return err;
//   std::unique_ptr<EdiWriter> writer;
//   if (errs::Error err = NewEdiWriter(&file, map, stored_numbers, &writer)) return err;
//   ... for every data row: if (errs::Error err = writer->Write(row, line)) return err;
//   if (errs::Error err = writer->Finish()) return err;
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
  // The envelope this segment is the trailer of; null for every other.
  const Envelope* closes = nullptr;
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
  // Rows that make documents:
  //  - the envelope a value of this segment opens: ISA, GS, ST and the
  //    set's opening segment; null for the others;
  const Envelope* starts = nullptr;
  //  - written once per repetition of the loop its anchor opens, without a
  //    column (a constant segment), or without a value in the rows (the CTT
  //    whose counts the writer computes): due once its anchor is written,
  //    and written when the writing passes its place, leaves that loop
  //    repetition, or the set closes;
  bool due = false;
  //  - the positions in the set's table that belong to the loop repetition
  //    the anchor opens, excluding the anchor: [repFrom, repEnd); the whole
  //    set for a segment anchored to the ST;
  int tablePos = -1;  // this segment's place in the table; -1 when it has none
  int repFrom = 0;
  int repEnd = 0;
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

  // Writes one CSV data row by the map's way of reading rows: Flush for a
  // map whose rows are interchanges, WriteDocumentRow for one whose rows
  // make documents.
  errs::Error Write(const std::vector<std::string>& row, int64_t line) {
    return documents_ ? WriteDocumentRow(row, line) : Flush(row, line);
  }
  // Writes one CSV data row of a map whose rows make documents, in the
  // order of the map's segments: a segment when the row holds a value of
  // it, a group's first segment also when only a later segment of the group
  // has one and the group has not been begun in the loop repetition at hand
  // (otherwise that segment continues it). Opens and closes envelopes as
  // the header comment says. Inside a document a value of a Use Previous
  // column equal to that column's value in the row before is carried: it
  // counts as empty. A cell of a Combine Values column that holds the
  // combine separator writes its segment once per part when every filled
  // column of the segment combines and all hold as many parts; otherwise
  // the row fails (kInvalidData, naming line and column). A failed row
  // writes nothing.
  errs::Error WriteDocumentRow(const std::vector<std::string>& row, int64_t line);
  // Closes what is open, with the pending segments and the trailers, and
  // offers the rest to the sink. A map whose rows are interchanges has
  // nothing open.
  errs::Error Finish();
  // Whether the map's rows make documents.
  bool documents() const { return documents_; }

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
  // The set ID of an ST template: its ST01 constant; empty when there is none.
  std::string_view setID(const SegmentTemplate& st) const;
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

  // Counts the segment begun at start of *out, drops its trailing empty
  // elements and ends it with the terminator.
  void endSegment(std::string* out, size_t start);
  // Appends one element's text: cell is the CSV value of a column element.
  void appendElement(const ElementPart& p, std::string_view cell, std::string* out) const;

  // ---- Rows that make documents (documents.cpp)
  errs::Error prepareDocuments(const Map& m);
  // Marks the due segments of the set whose ST is at st, and finds its CTT.
  void findDueSegments(size_t st);
  // Fills cells_ from row, carried cells empty.
  void carry(const std::vector<std::string>& row);
  bool filledInDocument(const SegmentTemplate& segm) const;
  // The outermost envelope the row in cells_ opens; null when it opens none.
  const Envelope* opened() const;
  errs::Error checkCombined(int64_t line) const;
  bool writesInDocument(size_t at, const Envelope* opened) const;
  // Writes the segment at `at` once, or once per part of its combined cells,
  // each time after the due segments that must come before it.
  void writeDocumentSegment(size_t at);
  void writePendingBefore(size_t at);
  void writePendingAll();
  // Closes the open envelopes from the transaction set out to `level`, and
  // offers the buffer to the sink.
  errs::Error closeTo(EnvelopeLevel level);
  void writeSegmentOnce(size_t at, const std::vector<std::string_view>& cells);
  // The computed value of CTT01 (index 0) or CTT02 (index 1), or null when
  // the element's own value stands.
  const std::string* computedCount(const ElementPart& p, std::string_view cell, size_t index);
  void addToHash(std::string_view value);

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

  // ---- Rows that make documents
  bool documents_ = false;
  std::string combineSep_;
  std::vector<uint8_t> usePrev_;   // per map column
  std::vector<uint8_t> combines_;  // per map column
  std::vector<std::string> prev_;  // the row before's cells of Use Previous columns
  // The row being written, carried cells empty, and a combined cell's part
  // while its segment repeats.
  std::vector<std::string_view> cells_;
  std::vector<std::string_view> noCells_;  // all empty: a due segment's cells
  std::vector<size_t> startSegms_;            // positions of the segments whose values open an envelope
  std::vector<size_t> dueSegms_;              // positions of the due segments
  std::vector<std::vector<size_t>> anchored_;  // per segment, those anchored to it
  std::vector<uint8_t> pending_;   // per segment: due and not yet written
  std::vector<uint8_t> begun_;     // per segment: written in the loop repetition at hand
  std::array<size_t, 3> trailers_{SIZE_MAX, SIZE_MAX, SIZE_MAX};  // by EnvelopeLevel
  bool open_ = false;  // a transaction set (or an envelope around one) is open
  bool firstRow_ = true;
  // The set's line count: CTT01 counts countedID segments, CTT02 sums
  // element hashElement of hashID segments; ctt_ is the CTT's position.
  size_t ctt_ = SIZE_MAX;
  std::string_view countedID_, hashID_;
  size_t hashElement_ = 0;
  int64_t lines_ = 0;
  int64_t hashUnits_ = 0;  // the sum, times 10^hashScale_
  int hashScale_ = 0;
  bool hashValid_ = true;
  bool hashSeen_ = false;
  bool sampleHash_ = false;  // the sample's CTT had a hash total (CTT02)
  std::array<std::string, 2> computed_;
};

}  // namespace translate

#endif  // TOVI_TRANSLATE_CSV2EDI_EDIWRITER_H_
