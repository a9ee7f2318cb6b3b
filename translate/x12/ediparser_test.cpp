#include "translate/x12/ediparser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"
#include "testing/fsfiles.h"

namespace translate {
namespace {

// A 106-byte ISA segment (terminator included) with the given separators.
std::string IsaHeader(char elem = '*', char sub = '>', char seg = '~') {
  std::string isa =
      "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
      "*230101*1200*U*00401*000000001*0*P*>~";
  std::replace(isa.begin(), isa.end(), '*', elem);
  isa[104] = sub;
  isa[105] = seg;
  return isa;
}

// The elements of IsaHeader()'s segment.
std::vector<std::string> IsaElements() {
  std::vector<std::string> elems(1);
  for (char c : IsaHeader().substr(0, 105)) {
    if (c == '*') {
      elems.emplace_back();
    } else {
      elems.back().push_back(c);
    }
  }
  return elems;
}

class EdiParserTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(mem_.CreateFolders(dir_)); }

  std::string Write(const std::string& content, const std::string& name = "in.edi") {
    std::string path = dir_ + "/" + name;
    EXPECT_FALSE(testfs::WriteFile(&mem_, path, content));
    return path;
  }

  std::unique_ptr<EdiParser> Open(const std::string& content) {
    std::unique_ptr<EdiParser> p;
    errs::Error err = NewEdiParser(&mem_, Write(content), &p);
    EXPECT_FALSE(err) << err.Message();
    return p;
  }

  // Every segment of the input as its list of elements, up to the end.
  std::vector<std::vector<std::string>> ReadAll(EdiParser* p) {
    std::vector<std::vector<std::string>> segments;
    errs::Error err;
    while (!(err = p->ReadSegment())) {
      segments.emplace_back(p->Elements.begin(), p->Elements.end());
    }
    EXPECT_TRUE(errs::IsEndOfInput(err)) << err.Message();
    return segments;
  }

  fs::MemFileSystem mem_;
  const std::string dir_ = "/d";
};

using Segs = std::vector<std::vector<std::string>>;

TEST_F(EdiParserTest, OpenFailuresAndTheirTexts) {
  const std::string isa = IsaHeader() + "GS*PO*A*B~GE*0*1~IEA*1*000000001~";
  auto with = [&](size_t at, char c) {
    std::string out = isa;
    out[at] = c;
    return out;
  };
  // ISA06 "SENDER         " cut to 12 characters; the header is 3 short.
  std::string short_isa06 = isa;
  short_isa06.erase(short_isa06.find("SENDER") + 12, 3);
  std::string long_isa13 = isa;
  long_isa13.insert(long_isa13.find("000000001"), "0");
  struct Case {
    const char* name;
    std::string content;
    const char* text;  // after "in.edi: "
  } cases[] = {
      {"empty", "", "file is empty"},
      {"start of ISA only", "IS", "file ends after 2 bytes"},
      {"not ISA", "ISB" + isa.substr(3), "file does not start with ISA; it starts with \"ISB*00*          *00\""},
      {"lower-case isa", "isa" + isa.substr(3), "file does not start with ISA; it starts with \"isa*00*          *00\""},
      {"a CSV file", "PO,Date\r\n1,2\r\n", "file does not start with ISA; it starts with \"PO,Date\\r\\n1,2\\r\\n\""},
      {"byte-order mark", "\xEF\xBB\xBF" + isa, "file does not start with ISA; it starts with \"\\xef\\xbb\\xbfISA*00*          \""},
      {"ISA06 too narrow", short_isa06,
       "ISA06 is 12 characters wide where X12 requires 15: \"SENDER      \""},
      {"ISA13 too wide", long_isa13, "ISA13 is 10 characters wide where X12 requires 9: \"0000000001\""},
      {"cut inside ISA08", isa.substr(0, 60), "file ends after 60 bytes, inside ISA08"},
      {"no separators", "ISA*" + std::string(200, 'x'),
       "ISA01 is wider than the 2 characters X12 requires: \"xxx...\""},
      {"CR inside ISA02", with(10, '\r'), "ISA02 holds a carriage return"},
      {"LF inside ISA15", with(102, '\n'), "ISA15 holds a line feed"},
      {"124 bytes of a valid header", isa.substr(0, 124), "file ends after 124 bytes; an interchange is at least 125"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EdiParser> p;
    errs::Error err = NewEdiParser(&mem_, Write(c.content), &p);
    EXPECT_TRUE(err.Is(errs::Kind::kInvalidData));
    EXPECT_EQ(err.Message(), std::string("in.edi: ") + c.text);
    EXPECT_EQ(p, nullptr);
  }
  // Widths that make up for each other leave the separators where the
  // reader looks for them: such a header reads as before.
  std::string compensated = short_isa06;
  compensated.insert(compensated.find("RECEIVER") + 15, "   ");
  std::unique_ptr<EdiParser> opened;
  EXPECT_FALSE(NewEdiParser(&mem_, Write(compensated), &opened));

  std::unique_ptr<EdiParser> p;
  errs::Error err = NewEdiParser(&mem_, dir_ + "/missing.edi", &p);
  // The error names the file and the cause.
  EXPECT_TRUE(err.Is(errs::Kind::kNotFound));
  EXPECT_EQ(err.Message(), "can not open input file missing.edi: open /d/missing.edi: no such file or directory");
  // A folder can not be read.
  EXPECT_TRUE(NewEdiParser(&mem_, dir_, &p));
  EXPECT_EQ(p, nullptr);
}

TEST_F(EdiParserTest, HeaderOfExactly125BytesOpens) {
  std::string content = IsaHeader() + "GS*PO*A*B~XXXXXXXXX";
  ASSERT_EQ(content.size(), 125u);
  auto p = Open(content);
  ASSERT_NE(p, nullptr);
  // The rest is a last segment without its terminator.
  EXPECT_EQ(ReadAll(p.get()), (Segs{IsaElements(), {"GS", "PO", "A", "B"}, {"XXXXXXXXX"}}));
}

// A read that fails after the header ends the segments with the file
// system's error; the segments before it were whole.
TEST_F(EdiParserTest, ReadFailureEndsTheSegments) {
  std::string content = IsaHeader() + "\nGS*PO~\n";
  for (int i = 0; i < 20000; i++) content += "N1*ST*" + std::to_string(i) + "~\n";
  const std::string path = Write(content);
  fs::FaultFileSystem faults(&mem_);
  int reads = 0;
  faults.SetHook([&](const fs::FaultFileSystem::Call& call) {
    if (call.op == fs::FaultFileSystem::Op::kRead && ++reads == 3) return errs::PathError("read", call.path, EIO);
    return errs::Error();
  });
  std::unique_ptr<EdiParser> p;
  ASSERT_FALSE(NewEdiParser(&faults, path, &p));
  errs::Error err;
  int64_t n = 0;
  while (!(err = p->ReadSegment())) {
    ASSERT_EQ(p->Elements[0], n < 2 ? (n == 0 ? "ISA" : "GS") : "N1");
    if (n >= 2) {
      ASSERT_EQ(p->Elements[2], std::to_string(n - 2));
    }
    n++;
  }
  EXPECT_EQ(err.Message(), "read /d/in.edi: input/output error");
  EXPECT_GT(n, 2);
}

TEST_F(EdiParserTest, CrLfAfterTerminatorsIsDropped) {
  auto p = Open(IsaHeader() + "\r\nGS*PO*SENDER*RECEIVER~\r\nST*850*0001~\r\nSE*2*0001~\r\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ElemSep, '*');
  EXPECT_EQ(p->SubelemSep, '>');
  EXPECT_EQ(p->SegmSep, '~');
  EXPECT_EQ(p->CrlfCount, 2);
  EXPECT_EQ(p->CrlfBytes, "\r\n");

  ASSERT_FALSE(p->ReadSegment());
  EXPECT_EQ(p->Segment, IsaHeader().substr(0, 105));
  EXPECT_EQ(p->Elements.size(), 17u);
  ASSERT_FALSE(p->ReadSegment());
  EXPECT_EQ(p->Segment, "GS*PO*SENDER*RECEIVER");
  EXPECT_EQ(p->Elements[0], "GS");
  EXPECT_EQ(ReadAll(p.get()), (Segs{{"ST", "850", "0001"}, {"SE", "2", "0001"}}));
  EXPECT_EQ(p->SegmIndex, 4);
  // The end of input stays the end of input.
  EXPECT_TRUE(errs::IsEndOfInput(p->ReadSegment()));
}

TEST_F(EdiParserTest, LineBreakDetection) {
  struct Case {
    std::string after_isa;
    int count;
  } cases[] = {
      {"", 0}, {"\n", 1}, {"\r\n", 2}, {"\r\n\r\n", 4},
      // Only four bytes are examined, whatever they hold.
      {"\r\n\r\n\r\n", 4}, {"ab", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto p = Open(IsaHeader() + c.after_isa + "GS*PO*A*B~" + c.after_isa + "IEA*1~" + std::string(20, ' '));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->CrlfCount, c.count);
    EXPECT_EQ(p->CrlfBytes, c.after_isa.substr(0, c.count));
  }
}

// The ISA's line break is skipped where exactly those bytes follow a
// terminator; elsewhere only the CR and LF bytes really there are, so a
// missing or different line break never costs a segment its first bytes.
TEST_F(EdiParserTest, LineBreaksThatDifferFromTheIsasLeaveSegmentsWhole) {
  const std::string ua = "\x80\xa6\n";  // after a terminator 0xE2
  struct Case {
    const char* name;
    std::string content;
    Segs want;  // after the ISA segment
  } cases[] = {
      {"CR LF after the ISA only", IsaHeader() + "\r\nGS*PO~ST*850~SE*2~",
       {{"GS", "PO"}, {"ST", "850"}, {"SE", "2"}}},
      {"one line break missing", IsaHeader() + "\r\nGS*PO~\r\nST*850~SE*2~\r\nGE*1~\r\n",
       {{"GS", "PO"}, {"ST", "850"}, {"SE", "2"}, {"GE", "1"}}},
      {"LF here, CR LF there", IsaHeader() + "\r\nGS*PO~\nST*850~\r\nSE*2~\n",
       {{"GS", "PO"}, {"ST", "850"}, {"SE", "2"}}},
      {"blank lines between segments", IsaHeader() + "\nGS*PO~\n\r\n\nST*850~\n", {{"GS", "PO"}, {"ST", "850"}}},
      {"two interchanges joined without one", IsaHeader() + "\nGS*PO~\nIEA*1~" + IsaHeader() + "\nGS*IN~\n",
       {{"GS", "PO"}, {"IEA", "1"}, IsaElements(), {"GS", "IN"}}},
      {"a line break of other bytes, once missing",
       IsaHeader('*', '>', '\xe2') + ua + "GS*PO\xe2" + ua + "ST*850\xe2SE*2\xe2" + ua,
       {{"GS", "PO"}, {"ST", "850"}, {"SE", "2"}}},
      {"other bytes, then LF only", IsaHeader('*', '>', '\xe2') + ua + "GS*PO\xe2\nST*850\xe2" + ua,
       {{"GS", "PO"}, {"ST", "850"}}},
      // CrlfCount is 4; a segment shorter than that is read whole.
      {"segments shorter than the line break", IsaHeader() + "\r\n\r\nGS*A~AB~~\r\n\r\nIEA*1~",
       {{"GS", "A"}, {"AB"}, {""}, {"IEA", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Open(c.content);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->ReadSegment());
    EXPECT_EQ(ReadAll(p.get()), c.want);
  }
}

// Line counts the line feeds before a segment, wherever they stand: in the
// line break after a terminator, inside a segment wrapped over lines, or as
// the terminator itself.
TEST_F(EdiParserTest, LineOfEachSegment) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<int64_t> lines;  // of the segments after the ISA
  } cases[] = {
      {"one line", IsaHeader() + "GS*PO~ST*850~SE*2~", {1, 1, 1}},
      {"CR LF after every terminator", IsaHeader() + "\r\nGS*PO~\r\nST*850~\r\nSE*2~\r\n", {2, 3, 4}},
      {"blank lines", IsaHeader() + "\nGS*PO~\n\n\nST*850~\n", {2, 5}},
      {"wrapped in the middle of a segment", IsaHeader() + "\nGS*P\nO~\nST*8\n5\n0~\nSE*2~", {2, 4, 7}},
      {"line feed as terminator", IsaHeader('*', '>', '\n') + "GS*PO\nST*850\nSE*2\n", {2, 3, 4}},
      {"last segment without terminator", IsaHeader() + "\nGS*PO~\nSE*2", {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Open(c.content + std::string(30, ' '));
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->ReadSegment());
    EXPECT_EQ(p->Line, 1);
    std::vector<int64_t> lines;
    while (!p->ReadSegment()) lines.push_back(p->Line);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(EdiParserTest, ElementSplitting) {
  auto p = Open(IsaHeader() + "GS*PO*A*B~N1**X~REF*ZZ*~*~~PER~" + std::string(20, 'x'));
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->ReadSegment());
  EXPECT_EQ(ReadAll(p.get()), (Segs{{"GS", "PO", "A", "B"},
                                    {"N1", "", "X"},
                                    {"REF", "ZZ", ""},
                                    {"", ""},
                                    {""},  // an empty segment
                                    {"PER"},
                                    {std::string(20, 'x')}}));  // without terminator
}

// A last segment that ends the file without its terminator is read; what
// follows the last terminator is not a segment when it is only the line
// break, the start of it, or blanks.
TEST_F(EdiParserTest, LastSegmentWithoutTerminatorIsRead) {
  const std::string ua = "\x80\xa6\n";
  struct Case {
    const char* name;
    std::string content;
    Segs want;  // after the ISA and GS segments (125 bytes at least)
  } cases[] = {
      {"no terminator", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~\nIEA*1*000000001*A>B", {{"IEA", "1", "000000001", "A>B"}}},
      {"no terminator nor line break", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~IEA*1", {{"IEA", "1"}}},
      {"no terminator, then a line break", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~\nIEA*1\r\n", {{"IEA", "1"}}},
      {"no terminator, then the ISA's line break", IsaHeader('*', '>', '\xe2') + ua + "GS*PO*SENDER*RECEIVER\xe2" + ua + "IEA*1" + ua,
       {{"IEA", "1"}}},
      {"line break", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~\nIEA*1~\n", {{"IEA", "1"}}},
      {"another line break", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~\nIEA*1~\r\n", {{"IEA", "1"}}},
      {"blanks", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~\nIEA*1~\n \t\n  ", {{"IEA", "1"}}},
      {"the start of a line break", IsaHeader('*', '>', '\xe2') + ua + "GS*PO*SENDER*RECEIVER\xe2" + ua + "IEA*1\xe2\x80\xa6",
       {{"IEA", "1"}}},
      {"one byte after the line break", IsaHeader() + "\nGS*PO*SENDER*RECEIVER~\nIEA*1~\nx", {{"IEA", "1"}, {"x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = Open(c.content);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->ReadSegment());
    ASSERT_FALSE(p->ReadSegment());
    EXPECT_EQ(ReadAll(p.get()), c.want);
    // At the end there is no current segment, and the end stays the end.
    EXPECT_TRUE(p->Elements.empty());
    EXPECT_FALSE(p->HasSubs(3));
    EXPECT_TRUE(p->Subs(3).empty());
    EXPECT_TRUE(errs::IsEndOfInput(p->ReadSegment()));
  }
}

TEST_F(EdiParserTest, SeparatorsOfAnyByteValue) {
  struct Case {
    char elem, sub, seg;
    std::string crlf;
  } cases[] = {
      {'\x1d', '\x1f', '\x1c', ""},
      {'*', '>', '\x85', "\r\n"},
      {'\x85', '\xff', '\x1d', "\n"},
      {'|', '^', '\xe2', "\x80\xa6\n"},  // first byte of a UTF-8 character
      {'\0', '\x01', '\x02', ""},
      {'*', ':', '\n', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "elem " << int(uint8_t(c.elem)) << " seg " << int(uint8_t(c.seg)));
    std::string e(1, c.elem), s(1, c.seg);
    std::string content = IsaHeader(c.elem, c.sub, c.seg) + c.crlf + "GS" + e + "PO" + e + "A" + std::string(1, c.sub) +
                          "B" + s + c.crlf + "N1" + e + e + "X" + s + c.crlf + std::string(30, 'P');
    auto p = Open(content);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ElemSep, c.elem);
    EXPECT_EQ(p->SubelemSep, c.sub);
    EXPECT_EQ(p->SegmSep, c.seg);
    EXPECT_EQ(p->CrlfBytes, c.crlf);
    ASSERT_FALSE(p->ReadSegment());
    EXPECT_EQ(p->Elements.size(), 17u);
    EXPECT_EQ(p->Elements[16], std::string(1, c.sub));
    EXPECT_TRUE(p->HasSubs(16));
    ASSERT_FALSE(p->ReadSegment());
    ASSERT_EQ(p->Elements.size(), 3u);
    EXPECT_EQ(p->Elements[1], "PO");
    EXPECT_EQ(p->Subs(2), (std::vector<std::string_view>{"A", "B"}));
    EXPECT_EQ(ReadAll(p.get()), (Segs{{"N1", "", "X"}, {std::string(30, 'P')}}));
  }
}

TEST_F(EdiParserTest, HasSubsAndSubs) {
  auto p = Open(IsaHeader('*', ':', '~') + "GS*PO~REF*ZZ*A:B*C*::*D:~" + std::string(20, ' '));
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->ReadSegment());
  EXPECT_TRUE(p->HasSubs(16));  // the component separator itself
  EXPECT_FALSE(p->HasSubs(15));
  ASSERT_FALSE(p->ReadSegment());
  EXPECT_FALSE(p->HasSubs(1));
  ASSERT_FALSE(p->ReadSegment());
  using V = std::vector<std::string_view>;
  struct Case {
    int pos;
    bool has;
    V subs;
  } cases[] = {
      {-1, false, {}}, {0, false, {}},          {1, false, {}},       {2, true, {"A", "B"}}, {3, false, {}},
      {4, true, {"", "", ""}}, {5, true, {"D", ""}}, {6, false, {}}, {1000, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(p->HasSubs(c.pos), c.has);
    EXPECT_EQ(p->Subs(c.pos), c.subs);
  }
}

TEST_F(EdiParserTest, ReadAfterCloseFailsWithTheOsError) {
  auto p = Open(IsaHeader() + "GS*PO*A*B~" + std::string(20, ' '));
  ASSERT_NE(p, nullptr);
  p->Close();
  errs::Error err = p->ReadSegment();
  ASSERT_TRUE(err);
  EXPECT_FALSE(errs::IsEndOfInput(err));
  EXPECT_NE(err.Message().find("bad file descriptor"), std::string::npos) << err.Message();
  p->Close();  // closing twice is harmless
}

// A file without terminators is not read whole into memory: the reader
// gives up once a segment passes the limit, naming the file. A segment just
// within the limit still reads.
TEST_F(EdiParserTest, SegmentLongerThanTheLimitFails) {
  const size_t limit = EdiParser::kMaxSegmentSize;
  std::string within = IsaHeader() + "GS*" + std::string(limit - 10, 'x') + "~GE*1*1~";
  auto p = Open(within);
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->ReadSegment());  // ISA
  ASSERT_FALSE(p->ReadSegment());
  EXPECT_EQ(p->Segment.size(), limit - 7);
  ASSERT_FALSE(p->ReadSegment());
  EXPECT_EQ(p->Segment, "GE*1*1");

  for (const std::string& tail : {std::string("~"), std::string()}) {
    std::string path = Write(IsaHeader() + "GS*" + std::string(limit + 1, 'x') + tail, "long.edi");
    std::unique_ptr<EdiParser> q;
    ASSERT_FALSE(NewEdiParser(&mem_, path, &q));
    ASSERT_FALSE(q->ReadSegment());
    EXPECT_EQ(q->ReadSegment().Message(), "segment longer than 16777216 bytes: " + path);
    EXPECT_TRUE(q->Elements.empty());
  }
}

// Segments of every length around the buffer size, one far longer than it,
// segments whose line break is missing or cut short, segments shorter than
// the line break and a last one without terminator come out exactly as a
// plain split of the whole text gives them, less the CR and LF in front.
TEST_F(EdiParserTest, SegmentsAcrossBufferBoundariesMatchAPlainSplit) {
  std::mt19937 rng(7);
  std::string body = "\r\nGS*PO~";
  for (int i = 0; i < 30000; i++) {
    size_t lead = rng() % 8 == 0 ? rng() % 3 : 2;  // usually CR LF
    body += std::string("\r\n", lead) + "S" + std::to_string(i);
    size_t len = rng() % 8 == 0 ? 0 : rng() % 60;
    for (size_t j = 0; j < len; j++) body += "*>AB"[rng() % 4];
    body += "~";
    if (i == 1000) body += "\r\nBIG*" + std::string(3 * EdiParser::kBufferSize + 17, 'x') + ">y~";
    if (i == 20000) body += "\r\nHUGE*" + std::string(EdiParser::kBufferSize - 3, 'z') + "~";
    if (i % 5000 == 0) body += "~A~\r~";  // segments shorter than the line break
  }
  body += "\r\nTAIL*without terminator";

  auto p = Open(IsaHeader() + body);
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->ReadSegment());
  size_t from = 0, n = 0;
  int64_t line = 1;  // of body[from]
  for (size_t term; from < body.size(); from = term + 1, n++) {
    term = std::min(body.find('~', from), body.size());
    std::string want = body.substr(from, term - from);
    const size_t lead = std::min(want.find_first_not_of("\r\n"), want.size());
    line += std::count(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(lead), '\n');
    want.erase(0, lead);
    ASSERT_FALSE(p->ReadSegment()) << "segment " << n;
    ASSERT_EQ(p->Segment, want) << "segment " << n;
    ASSERT_EQ(p->Line, line) << "segment " << n;
    line += std::count(want.begin(), want.end(), '\n');
    std::vector<std::string_view> elems;
    for (size_t a = 0, b;; a = b + 1) {
      b = want.find('*', a);
      elems.push_back(std::string_view(want).substr(a, b == std::string::npos ? b : b - a));
      if (b == std::string::npos) break;
    }
    ASSERT_EQ(p->Elements, elems) << "segment " << n;
    for (size_t e = 0; e < elems.size(); e++) {
      ASSERT_EQ(p->HasSubs(static_cast<int>(e)), elems[e].find('>') != std::string_view::npos) << n << " " << e;
    }
  }
  EXPECT_TRUE(errs::IsEndOfInput(p->ReadSegment()));
  EXPECT_EQ(p->SegmIndex, static_cast<int64_t>(n + 1));
}

TEST_F(EdiParserTest, CheckEdiFindings) {
  std::string valid = IsaHeader() + "\r\nGS*PO*A*B~\r\n";
  auto sized = [&](size_t size) { return valid + std::string(size - valid.size(), 'x'); };
  struct Case {
    const char* name;
    std::string content;
    SampleFinding want;
  } cases[] = {
      {"small and valid", valid + "IEA*1~", SampleFinding::kFine},
      {"1000 KB", sized(1025023), SampleFinding::kFine},
      {"1001 KB", sized(1025024), SampleFinding::kBig},
      {"2000 KB", sized(2049023), SampleFinding::kBig},
      {"2001 KB", sized(2049024), SampleFinding::kVeryBig},
      {"not EDI", std::string(200, 'x'), SampleFinding::kNotEdi},
      // Big files are judged by size alone, without being opened.
      {"big, not EDI", std::string(1025024, 'x'), SampleFinding::kBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckEdi(&mem_, Write(c.content)), c.want);
  }
  EXPECT_EQ(CheckEdi(&mem_, dir_ + "/missing.edi"), SampleFinding::kNoAccess);
  EXPECT_EQ(CheckEdi(&mem_, dir_), SampleFinding::kNotAFile);
}

// ---- The public sample interchanges ----

struct SampleSummary {
  std::vector<std::vector<std::string>> segments;
  std::map<std::string, int> ids;  // segment ID -> occurrences
};

void ReadSample(EdiParser* p, SampleSummary* s) {
  errs::Error err;
  while (!(err = p->ReadSegment())) {
    s->segments.emplace_back(p->Elements.begin(), p->Elements.end());
    s->ids[std::string(p->Elements[0])]++;
  }
  EXPECT_TRUE(errs::IsEndOfInput(err)) << err.Message();
}

// The envelope counts agree with what was read: SE01 counts the segments of
// its transaction, GE01 the transactions of its group, IEA01 the groups. A
// reader that loses or merges a segment breaks one of them.
void CheckEnvelopeCounts(const SampleSummary& s, bool check_se) {
  ASSERT_FALSE(s.segments.empty());
  EXPECT_EQ(s.segments.front()[0], "ISA");
  EXPECT_EQ(s.segments.back()[0], "IEA");
  int in_tx = 0, tx_in_group = 0, groups = 0;
  for (const auto& seg : s.segments) {
    const std::string& id = seg[0];
    EXPECT_TRUE(id.find_first_of("\r\n") == std::string::npos) << "segment ID " << id;
    if (id == "ST") in_tx = 0;
    in_tx++;
    if (id == "SE") {
      ASSERT_GE(seg.size(), 2u);
      if (check_se) {
        EXPECT_EQ(std::stoi(seg[1]), in_tx);
      }
      tx_in_group++;
    }
    if (id == "GS") tx_in_group = 0;
    if (id == "GE") {
      EXPECT_EQ(std::stoi(seg[1]), tx_in_group);
      groups++;
    }
    if (id == "IEA") {
      EXPECT_EQ(std::stoi(seg[1]), groups);
    }
  }
}

TEST(EdiParserSamples, EverySampleReadsToItsEnd) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(TOVI_SHARED_DIR) / "x12-samples";
  if (!fs::is_directory(dir)) GTEST_SKIP() << dir << " is absent";
  struct Expect {
    char segm_sep;
    char subelem_sep;
    std::string crlf;
    std::vector<std::string> ids;  // segment IDs the file must hold
  };
  const std::map<std::string, Expect> expect = {
      {"po850-lf-terminator.edi", {'\n', '>', "", {"BEG", "PO1"}}},
      {"asn856-crossdock.edi", {'\n', '>', "", {"HL", "N1"}}},
      {"invoice810-po850-two-groups.edi", {'~', '>', "\n", {"N1", "N3", "N4"}}},
      {"ack997.edi", {'~', ':', "\n", {"AK1", "AK9"}}},
      {"poack855.edi", {'~', '>', "\n", {"BAK", "CUR", "CSH", "ACK"}}},
      {"remit835-5010.edi", {'~', ':', "\n", {"CLP", "CAS", "SVC"}}},
      {"claim837-5010.edi", {'~', ':', "\n", {"NM1", "PER", "N3", "N4", "HL", "CLM", "SV1"}}},
      {"status214-multibyte-terminator.edi", {'\xe2', '>', "\x80\xa6\n", {"B10"}}},
  };
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".edi") continue;
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    files++;
    std::unique_ptr<EdiParser> p;
    errs::Error err = NewEdiParser(::fs::PosixFileSystem(), entry.path().string(), &p);
    ASSERT_FALSE(err) << err.Message();
    SampleSummary s;
    ReadSample(p.get(), &s);
    // The 837 sample's SE01 says 25 for its 34 segments; the file is kept
    // unchanged, so its transaction count is not checked.
    CheckEnvelopeCounts(s, name != "claim837-5010.edi");
    auto it = expect.find(name);
    if (it == expect.end()) continue;
    const Expect& e = it->second;
    EXPECT_EQ(p->SegmSep, e.segm_sep);
    EXPECT_EQ(p->SubelemSep, e.subelem_sep);
    EXPECT_EQ(p->CrlfBytes, e.crlf);
    EXPECT_EQ(p->CrlfCount, static_cast<int>(e.crlf.size()));
    for (const std::string& id : e.ids) EXPECT_GT(s.ids[id], 0) << id;
    if (name == "invoice810-po850-two-groups.edi") {
      EXPECT_EQ(s.ids["GS"], 2);
      EXPECT_GT(s.ids["ST"], 2);
    }
    if (name == "ack997.edi") {
      EXPECT_EQ(s.segments[0][11], "^");
    }
    if (name == "asn856-crossdock.edi") {
      std::set<std::string> qualifiers;
      for (const auto& seg : s.segments)
        if (seg[0] == "N1" && seg.size() > 1) qualifiers.insert(seg[1]);
      EXPECT_GT(qualifiers.size(), 1u);
    }
  }
  EXPECT_EQ(files, 8);
}

}  // namespace
}  // namespace translate
