/*
 * Tests CsvRowWriter and OutFile over an in-memory file system, wrapped in a fault-injecting one
 * where calls must fail. The Writer helper declares columns named c<index>, feeds (index, value)
 * pairs with ':' as separator, and reads the file back. Tables of cases check where rows break,
 * how combined occurrences keep their parts aligned, quoting, whole-row blocks, and that each
 * failure names the path the user sees and sticks.
 */
#include "translate/edi2csv/rowwriter.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/fsfiles.h"
#include "translate/io/outfile.h"

namespace translate {
namespace {

// A column to declare: its index and its Use Previous and Combine Values flags.
struct Column {
  int32_t index;
  bool usePrev;
  bool combine;
};

// Runs (index, value) pairs through a row writer over columns named c<index>
// and gives the file's text.
class Writer {
 public:
  explicit Writer(const std::vector<Column>& cols) {
    EXPECT_FALSE(out_.Create(path_));
    csv_ = std::make_unique<CsvRowWriter>(&out_);
    for (const Column& c : cols) csv_->SetField(c.index, "c" + std::to_string(c.index), c.usePrev, c.combine);
  }
  void Values(const std::vector<std::pair<int32_t, std::string>>& values) {
    for (const auto& [i, v] : values) EXPECT_FALSE(csv_->SetValue(i, v, ":"));
  }
  std::string Written() { return testfs::ReadFile(&mem_, path_); }
  // Flush writes the last row, and Close is what puts the buffered text in the file before it is
  // read.
  std::string Finish() {
    EXPECT_FALSE(csv_->Flush());
    EXPECT_FALSE(out_.Close());
    return Written();
  }
  CsvRowWriter& csv() { return *csv_; }

 private:
  fs::MemFileSystem mem_;
  const std::string path_ = "/out.csv";
  // mem_ and path_ are declared before out_, which takes mem_'s address; csv_ is declared last, so
  // it is destroyed before the OutFile it points at.
  OutFile out_{&mem_};
  std::unique_ptr<CsvRowWriter> csv_;
};

TEST(CsvRowWriterTest, RowBreaks) {
  const std::string header = "\"c1\",\"c2\",\"c3\"\r\n";
  struct Case {
    const char* what;
    std::vector<Column> cols;
    std::vector<std::pair<int32_t, std::string>> values;
    std::string rows;
  } cases[] = {
      {"filled column starts a row even for an equal value",
       {{1, false, false}, {2, false, false}, {3, false, false}},
       {{1, "a"}, {2, "b"}, {2, "b"}},
       "\"a\",\"b\",\"\"\r\n\"\",\"b\",\"\"\r\n"},
      {"an earlier column starts a row",
       {{1, false, false}, {2, false, false}, {3, false, false}},
       {{3, "z"}, {1, "a"}},
       "\"\",\"\",\"z\"\r\n\"a\",\"\",\"\"\r\n"},
      {"combined values in one row",
       {{1, false, true}, {2, false, false}, {3, false, false}},
       {{1, "1"}, {1, "2"}, {1, "3"}, {2, "x"}},
       "\"1:2:3\",\"x\",\"\"\r\n"},
      {"empty combining column after a later one begins with the separator",
       {{1, false, true}, {2, false, false}, {3, false, false}},
       {{2, "x"}, {1, "a"}},
       "\":a\",\"x\",\"\"\r\n"},
      {"use previous fills from the last real value only",
       {{1, true, false}, {2, false, false}, {3, true, false}},
       {{1, "p"}, {2, "a"}, {2, "b"}, {2, "c"}},
       "\"p\",\"a\",\"\"\r\n\"p\",\"b\",\"\"\r\n\"p\",\"c\",\"\"\r\n"},
  };
  // In the second case c3 (position 2) is filled, then c1 at position 0 stands before it and cuts
  // a row. In the last case c3 uses Previous but never gets a value, so its prev stays empty in
  // every row.
  for (const Case& c : cases) {
    Writer w(c.cols);
    w.Values(c.values);
    EXPECT_EQ(w.Finish(), header + c.rows) << c.what;
  }
}

// The occurrences of a segment whose columns all combine keep their parts
// aligned, so that part j of every cell comes from occurrence j.
TEST(CsvRowWriterTest, OccurrencesOfACombinedSegmentKeepTheirParts) {
  using Occurrence = std::vector<std::string_view>;  // the values of c1, c2, c3
  struct Case {
    const char* what;
    std::vector<Occurrence> occurrences;
    std::string row;
  } cases[] = {
      {"all filled", {{"a", "x", "1"}, {"b", "y", "2"}}, "\"a:b\",\"x:y\",\"1:2\""},
      {"a value first in a later one", {{"a", "", ""}, {"b", "", "2"}, {"c", "y", ""}}, "\"a:b:c\",\"::y\",\":2:\""},
      {"a value missing from the last", {{"a", "x", ""}, {"b", "", ""}}, "\"a:b\",\"x:\",\"\""},
      {"an occurrence without values counts for none", {{"a", "", ""}, {"", "", ""}, {"b", "", ""}}, "\"a:b\",\"\",\"\""},
  };
  // Trace of the second case: c1 grows to a, then a:b, then a:b:c. c3 is first filled by the
  // second occurrence, so one separator precedes 2, and the third occurrence adds an empty part,
  // giving :2:.
  for (const Case& c : cases) {
    Writer w({{1, false, true}, {2, false, true}, {3, false, true}});
    for (const Occurrence& o : c.occurrences) EXPECT_FALSE(w.csv().SetOccurrence({1, 2, 3}, o, ":"));
    EXPECT_EQ(w.Finish(), "\"c1\",\"c2\",\"c3\"\r\n" + c.row + "\r\n") << c.what;
  }
}

// A row written between occurrences starts their count again.
TEST(CsvRowWriterTest, OccurrencesCountWithinARow) {
  Writer w({{1, false, false}, {2, false, true}, {3, false, true}});
  w.Values({{1, "p1"}});
  EXPECT_FALSE(w.csv().SetOccurrence({2, 3}, {"a", ""}, ":"));
  // before is 1 here: c2 becomes a:b, and c3, filled for the first time, gets :y.
  EXPECT_FALSE(w.csv().SetOccurrence({2, 3}, {"b", "y"}, ":"));
  // c1 is filled, so p2 writes the row and resets the parts; the last occurrence then starts c3
  // with no leading separator.
  w.Values({{1, "p2"}});
  EXPECT_FALSE(w.csv().SetOccurrence({2, 3}, {"", "z"}, ":"));
  EXPECT_EQ(w.Finish(), "\"c1\",\"c2\",\"c3\"\r\n\"p1\",\"a:b\",\":y\"\r\n\"p2\",\"\",\"z\"\r\n");
}

// Rows are cut by where a column stands in the declared order, not by its
// index: a map extended later numbers its new fields above all others, and
// a field numbered 9 standing between 1 and 2 must not start a row when 2
// follows it.
TEST(CsvRowWriterTest, RowsAreCutByColumnOrderNotByIndex) {
  const std::string header = "\"c1\",\"c9\",\"c2\"\r\n";
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, std::string>> values;
    std::string rows;
  } cases[] = {
      {"in the declared order: one row", {{1, "a"}, {9, "n"}, {2, "b"}}, "\"a\",\"n\",\"b\"\r\n"},
      {"a column declared earlier starts a row", {{1, "a"}, {2, "b"}, {9, "n"}},
       "\"a\",\"\",\"b\"\r\n\"\",\"n\",\"\"\r\n"},
      {"a loop repeated", {{9, "n1"}, {2, "b1"}, {9, "n2"}, {2, "b2"}},
       "\"\",\"n1\",\"b1\"\r\n\"\",\"n2\",\"b2\"\r\n"},
  };
  for (const Case& c : cases) {
    // Positions are c1=0, c9=1, c2=2. In the second case 9 comes after 2 (position 1 < 2), so a
    // row is cut although 9 > 2.
    Writer w({{1, false, false}, {9, false, false}, {2, false, false}});
    w.Values(c.values);
    EXPECT_EQ(w.Finish(), header + c.rows) << c.what;
  }
}

TEST(CsvRowWriterTest, QuotesAreDoubledAndCommasStayInTheCell) {
  Writer w({{1, false, false}, {2, false, false}});
  // The first value holds a quote and a comma. The second, two quotes, comes out as six: each one
  // doubled, then the cell's own pair.
  w.Values({{1, "5\" PIPE, STEEL"}, {2, "\"\""}});
  EXPECT_EQ(w.Finish(), "\"c1\",\"c2\"\r\n\"5\"\" PIPE, STEEL\",\"\"\"\"\"\"\r\n");
}

// Rows reach the file in blocks of the output's buffer size, whole rows
// only, and the rest at the end.
TEST(CsvRowWriterTest, RowsReachTheFileInBlocks) {
  Writer w({{1, false, false}});
  const std::string value(1000, 'v');
  // 1000 characters plus two quotes and CR LF: 1004 bytes per row.
  const std::string row = "\"" + value + "\"\r\n";
  // The second value finds c1 filled and writes the header and first row into the buffer; nothing
  // has reached the file yet.
  w.Values({{1, value}, {1, value}});
  EXPECT_EQ(w.Written(), "") << "two rows stay in the buffer";
  // Before Finish, the header (6 bytes) plus rows-1 flushed rows, kBufferSize/1004 + 1 of them,
  // add up to more than the buffer size.
  const size_t rows = OutFile::kBufferSize / row.size() + 2;
  for (size_t i = 2; i < rows; i++) w.Values({{1, value}});
  const std::string early = w.Written();
  EXPECT_GE(early.size(), OutFile::kBufferSize);
  EXPECT_EQ(early.substr(early.size() - 2), "\r\n") << "whole rows only";
  std::string all = "\"c1\"\r\n";
  for (size_t i = 0; i < rows; i++) all += row;
  EXPECT_EQ(w.Finish(), all);
}

TEST(CsvRowWriterTest, NoColumnsGiveTwoEmptyLines) {
  Writer w({});
  // With no columns, the header and the single row are each just a line ending.
  EXPECT_EQ(w.Finish(), "\r\n\r\n");
}

TEST(CsvRowWriterTest, UndeclaredIndexIsAnInternalError) {
  Writer w({{1, false, false}});
  try {
    (void)w.csv().SetValue(7, "x", ":");
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "SetValue index missing in the buff.fields: 7");
  }
}

// A failed write is reported by the row that fills the buffer, or at the
// latest by Close, and sticks.
TEST(CsvRowWriterTest, WriteFailureIsReported) {
  // A one-byte row, and a row larger than the output buffer.
  for (const size_t value_size : {size_t{1}, OutFile::kBufferSize}) {
    fs::MemFileSystem mem;
    fs::FaultFileSystem full(&mem);
    full.FailWrite(1, fs::FaultFileSystem::kNoSpace);
    OutFile out(&full);
    ASSERT_FALSE(out.Create("/out.csv"));
    CsvRowWriter csv(&out);
    csv.SetField(1, "c1", false, false);
    ASSERT_FALSE(csv.SetValue(1, std::string(value_size, 'a'), ":"));
    errs::Error err = csv.Flush();
    // Only the oversized row has to be reported by Flush; the one-byte row may stay buffered, so
    // its failure is checked at Close.
    if (value_size >= OutFile::kBufferSize) {
      EXPECT_EQ(err.Message(), "write /out.csv: no space left on device");
    }
    EXPECT_EQ(out.Close().Message(), "write /out.csv: no space left on device");
  }
}

// An output written under a temporary name: every failure names it as the
// user knows it, whichever call fails.
TEST(OutFileTest, FailuresNameTheFileAsShown) {
  struct Case {
    const char* name;
    fs::FaultFileSystem::Op op;  // the call that fails
    std::string want;
  } cases[] = {
      {"create", fs::FaultFileSystem::Op::kCreate, "create /out/x.csv: input/output error"},
      {"write", fs::FaultFileSystem::Op::kWrite, "write /out/x.csv: input/output error"},
      {"sync", fs::FaultFileSystem::Op::kSync, "sync /out/x.csv: input/output error"},
      {"close", fs::FaultFileSystem::Op::kClose, "close /out/x.csv: input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::MemFileSystem mem;
    ASSERT_FALSE(mem.CreateFolders("/out"));
    fs::FaultFileSystem faults(&mem);
    // Fails just the operation under test with EIO and lets every other call through.
    faults.SetHook([&](const fs::FaultFileSystem::Call& call) {
      if (call.op == c.op) return errs::PathError(fs::FaultFileSystem::OpName(call.op), call.path, EIO);
      return errs::Error();
    });
    OutFile out(&faults);
    // Written under a temporary name, with /out/x.csv as the name that messages show.
    errs::Error err = out.Create("/out/.x.csv.tovi-tmp", "/out/x.csv");
    if (!err) out.buf() = "row\r\n";
    if (!err) err = out.Close(/*sync=*/true);
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(out.Close().Message(), c.want) << "the first failure sticks";
  }
}

TEST(OutFileTest, CloseReportsWhatCouldNotBePushed) {
  fs::MemFileSystem mem;
  fs::FaultFileSystem full(&mem);
  full.FailWrite(1, fs::FaultFileSystem::kNoSpace);
  OutFile out(&full);
  ASSERT_FALSE(out.Create("/out.csv"));
  // Text left in the buffer and never pushed; Close must write it and report the failure.
  out.buf() = "x";
  EXPECT_EQ(out.Close().Message(), "write /out.csv: no space left on device");
  EXPECT_EQ(OutFile(&mem).Create("/nonexistent-dir/x.csv").Message(),
            "open /nonexistent-dir/x.csv: no such file or directory");
}

}  // namespace
}  // namespace translate
