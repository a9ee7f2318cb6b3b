/*
 * Checks CsvReader against the rules in its header. Table-driven row and error cases run at
 * several buffer sizes through a local ReadAll that collects rows until the first error. Further
 * cases cover Explain, sticky errors, the line of each record, reuse of row strings and reading a
 * real file. Files come from an in-memory file system, wrapped where needed by a fault-injecting
 * one whose hook fails a chosen read.
 */
#include "common/csv/csvreader.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/fsfiles.h"

namespace csv {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// All rows of text, or the first error other than the end of the input.
errs::Error ReadAll(std::string_view text, size_t buffer_size, Rows* rows) {
  auto r = CsvReader::FromString(text, buffer_size);
  std::vector<std::string> row;
  errs::Error err;
  while (!(err = r->Read(&row))) rows->push_back(row);
  return errs::IsEndOfInput(err) ? errs::Error() : err;
}

// Small buffers make lines and quoted fields straddle refills.
const size_t kBufferSizes[] = {16, 17, 31, CsvReader::kBufferSize};

// Every case runs at every buffer size, so each text is read with its lines and quoted fields
// split across refills at different places.
TEST(CsvReaderTest, Rows) {
  struct Case {
    const char* name;
    std::string text;
    Rows want;
  } cases[] = {
      {"empty input", "", {}},
      {"simple", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"no final line feed", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"cr before end of input dropped", "a,b\r", {{"a", "b"}}},
      {"lone cr is data", "a\rb,c\n", {{"a\rb", "c"}}},
      {"empty lines skipped", "\n\na,b\n\r\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
      {"byte-order mark skipped", "\xEF\xBB\xBF\"Name\",b\n1,2\n", {{"Name", "b"}, {"1", "2"}}},
      {"byte-order mark before an empty line", "\xEF\xBB\xBF\r\na\n", {{"a"}}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"byte-order mark later is data", "a\n\xEF\xBB\xBF" "b\n", {{"a"}, {"\xEF\xBB\xBF" "b"}}},
      {"blank line is not empty", " \n", {{" "}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"leading and trailing spaces kept", " a , b \n", {{" a ", " b "}}},
      {"quoted separators", "\"a,b\",\"c\"\"d\",\"\"\n", {{"a,b", "c\"d", ""}}},
      {"quoted line breaks", "\"line1\nline2\",x\n\"a\r\nb\",y\n", {{"line1\nline2", "x"}, {"a\nb", "y"}}},
      {"quoted empty line kept", "\"a\n\nb\"\n", {{"a\n\nb"}}},
      {"quoted at end of input", "\"a\"", {{"a"}}},
      {"long field", std::string(100, 'x') + ",\"" + std::string(70, 'y') + "\"\n",
       {{std::string(100, 'x'), std::string(70, 'y')}}},
      {"utf-8 passes through", "\xc3\xa9t\xc3\xa9,\xe2\x82\xac\n", {{"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac"}}},
  };
  for (const Case& c : cases) {
    for (size_t size : kBufferSizes) {
      Rows rows;
      errs::Error err = ReadAll(c.text, size, &rows);
      EXPECT_FALSE(err) << c.name << ": " << err.Message();
      EXPECT_EQ(rows, c.want) << c.name << " buffer " << size;
    }
  }
}

TEST(CsvReaderTest, Errors) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;
    size_t rows_before;
  } cases[] = {
      {"bare quote", "a,b\nxy,ab\"c\n", "parse error on line 2, column 6: bare \" in non-quoted field", 1},
      {"quote after leading space", "a\n \"b\"\n", "parse error on line 2, column 2: bare \" in non-quoted field", 1},
      {"text after closing quote", "\"abc\"x,1\n", "parse error on line 1, column 5: extraneous or missing \" in quoted-field", 0},
      {"unterminated quote", "a\n\"abc\ndef\n",
       "record on line 2; parse error on line 3, column 5: extraneous or missing \" in quoted-field", 1},
      {"short row", "a,b,c\n1,2,3\n\n1,2\n", "record on line 4: wrong number of fields", 2},
      {"long row", "a\n1,2\n", "record on line 2: wrong number of fields", 1},
      {"row after multi-line row", "a,b\n\"x\ny\",1\n1\n", "record on line 4: wrong number of fields", 2},
  };
  for (const Case& c : cases) {
    for (size_t size : kBufferSizes) {
      Rows rows;
      errs::Error err = ReadAll(c.text, size, &rows);
      // Messages are compared whole, line and column included, at each buffer size.
      EXPECT_EQ(err.Message(), c.want) << c.name << " buffer " << size;
      EXPECT_EQ(rows.size(), c.rows_before) << c.name;
    }
  }
}

// A file that is not comma-separated fails where its first misfit shows, a
// quote in the reader or a row that does not fit its map after it; either
// way its error says what the file looks like.
TEST(CsvReaderTest, ExplainsFilesThatAreNotCommaSeparated) {
  // Open names the reader after the base name of its path, so each explained text starts with
  // "in.csv: ".
  const std::string semicolons = "in.csv: the file looks semicolon-separated: its first line holds ';' and no "
                                 "comma; save it with commas";
  const std::string tabs = "in.csv: the file looks tab-separated: its first line holds tabs and no comma; save "
                           "it with commas";
  const std::string cr = "in.csv: the file's lines end in a carriage return alone; save it with CR LF or LF line ends";
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // empty: the error stays as it was
  } cases[] = {
      {"semicolons, quoted", "\"PO\";\"Date\"\r\n\"1\";\"2\"\r\n", semicolons},
      {"semicolons after a byte-order mark", "\xEF\xBB\xBFPO;Date\n1;2\n", semicolons},
      {"tabs", "PO\tDate\n1\t2\n", tabs},
      {"CR line ends, quoted", "\"PO\",\"Date\"\r\"1\",\"2\"\r", cr},
      {"CR line ends", "PO,Date\r1,2\r", cr},
      {"commas with a semicolon in a name", "PO;x,Date\n1,2\n", ""},
      {"one column", "PO\n1\n", ""},
  };
  // A reader that reaches the end without error is handed this error, as if a later mapping step
  // had failed. That way every case has an error of kind kInvalidData to explain.
  const errs::Error misfit = errs::InvalidData("in.csv", 2, "the row does not fit the map");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::MemFileSystem mem;
    ASSERT_FALSE(mem.CreateFolders("/in"));
    ASSERT_FALSE(testfs::WriteFile(&mem, "/in/in.csv", c.text));
    std::unique_ptr<CsvReader> r;
    ASSERT_FALSE(CsvReader::Open(&mem, "/in/in.csv", &r));
    std::vector<std::string> row;
    errs::Error err;
    while (!(err = r->Read(&row))) {
    }
    if (errs::IsEndOfInput(err)) err = misfit;
    const errs::Error explained = r->Explain(err);
    EXPECT_TRUE(explained.Is(errs::Kind::kInvalidData));
    // An empty want, for a first line with a comma or with no separator at all, expects the error
    // unchanged.
    EXPECT_EQ(explained.Message(), c.want.empty() ? err.Message() : c.want);
  }
  // Only the content's errors are explained; no error stays none.
  auto r = CsvReader::FromString("PO;Date\n1;2\n");
  std::vector<std::string> row;
  ASSERT_FALSE(r->Read(&row));
  // An empty error stays empty, and a path error of another kind keeps its text.
  EXPECT_FALSE(r->Explain(errs::Error()));
  EXPECT_EQ(r->Explain(errs::PathError("write", "/out/x.edi", ENOSPC)).Message(),
            "write /out/x.edi: no space left on device");
  // substr(8) drops "in.csv: ": a reader made by FromString has no name, so the advice stands
  // alone.
  EXPECT_EQ(r->Explain(misfit).Message(), semicolons.substr(8));  // text in memory has no name
}

TEST(CsvReaderTest, ErrorIsSticky) {
  // The second row has two fields against one, so Read fails there; the third row would fit but is
  // never reached.
  auto r = CsvReader::FromString("a\n1,2\n3\n");
  std::vector<std::string> row;
  ASSERT_FALSE(r->Read(&row));
  errs::Error err = r->Read(&row);
  ASSERT_TRUE(err);
  EXPECT_EQ(r->Read(&row).Message(), err.Message());
}

TEST(CsvReaderTest, LineOfEachRow) {
  auto r = CsvReader::FromString("h\n\n\"a\nb\"\nc\n");
  std::vector<std::string> row;
  std::vector<int64_t> lines;
  while (!r->Read(&row)) lines.push_back(r->Line());
  EXPECT_EQ(lines, (std::vector<int64_t>{1, 3, 5}));
}

TEST(CsvReaderTest, RowStringsAreReused) {
  // The first field is long enough to sit in a heap block. The second Read clears and reassigns
  // that same string, so the block survives.
  auto r = CsvReader::FromString("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,b\nc,d\n");
  std::vector<std::string> row;
  ASSERT_FALSE(r->Read(&row));
  const char* first = row[0].data();
  ASSERT_FALSE(r->Read(&row));
  EXPECT_EQ(row[0], "c");
  EXPECT_EQ(row[0].data(), first);  // the same heap block, not a new string
}

TEST(CsvReaderTest, File) {
  fs::MemFileSystem mem;
  fs::FaultFileSystem faults(&mem);
  const std::string path = "/rows.csv";
  std::string text;
  // Each row is a number and a quoted field with a doubled quote, ended by CR LF, which makes the
  // file far larger than the default buffer.
  for (int i = 0; i < 20000; i++) text += std::to_string(i) + ",\"x\"\"" + std::to_string(i) + "\"\r\n";
  ASSERT_FALSE(testfs::WriteFile(&mem, path, text));
  std::unique_ptr<CsvReader> r;
  ASSERT_FALSE(CsvReader::Open(&faults, path, &r));
  std::vector<std::string> row;
  int n = 0;
  errs::Error err;
  while (!(err = r->Read(&row))) {
    ASSERT_EQ(row, (std::vector<std::string>{std::to_string(n), "x\"" + std::to_string(n)}));
    n++;
  }
  EXPECT_TRUE(errs::IsEndOfInput(err));
  EXPECT_EQ(n, 20000);

  // A read that fails in the middle of the file ends the rows with its error,
  // and the reader stays at it.
  int reads = 0;
  // Fails the third read of the file with EIO. With a 1024-byte buffer some rows arrive before it.
  faults.SetHook([&](const fs::FaultFileSystem::Call& call) {
    if (call.op == fs::FaultFileSystem::Op::kRead && ++reads == 3) return errs::PathError("read", call.path, EIO);
    return errs::Error();
  });
  ASSERT_FALSE(CsvReader::Open(&faults, path, &r, 1024));
  n = 0;
  while (!(err = r->Read(&row))) n++;
  EXPECT_GT(n, 0);
  EXPECT_EQ(err.Message(), "read /rows.csv: input/output error");
  // A read error stays put just like a parse error.
  EXPECT_EQ(r->Read(&row).Message(), err.Message());

  ASSERT_FALSE(mem.Remove(path));
  errs::Error missing = CsvReader::Open(&faults, path, &r);
  EXPECT_EQ(missing.Message(), "open " + path + ": no such file or directory");
  // Open resets *out before trying, so the reader left from the earlier open is gone once opening
  // fails.
  EXPECT_EQ(r, nullptr);
}

}  // namespace
}  // namespace csv
