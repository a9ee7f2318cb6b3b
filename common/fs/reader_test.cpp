#include "common/fs/reader.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "common/fs/faultfs.h"
#include "common/fs/memfs.h"

namespace fs {
namespace {

// The pieces of the input that end with ';', and the unfinished rest, the
// way the segment and line readers cut theirs.
errs::Error Pieces(BufferedReader* in, std::vector<std::string>* pieces) {
  for (bool eof = false;;) {
    const std::string_view rest = in->view();
    const size_t end = rest.find(';');
    if (end != std::string_view::npos) {
      pieces->emplace_back(rest.substr(0, end));
      in->Consume(end + 1);
      continue;
    }
    if (eof) {
      if (!rest.empty()) pieces->emplace_back(rest);
      in->Consume(rest.size());
      return errs::Error();
    }
    if (errs::Error err = in->Fill(&eof)) return err;
  }
}

TEST(BufferedReaderTest, CutsPiecesAcrossFillsAndGrowsForALongOne) {
  const std::string long_piece(100, 'x');
  const std::string text = "ab;cde;;" + long_piece + ";f;gh";
  BufferedReader in(NewStringFile(text), 4);
  std::vector<std::string> pieces;
  ASSERT_FALSE(Pieces(&in, &pieces));
  EXPECT_EQ(pieces, (std::vector<std::string>{"ab", "cde", "", long_piece, "f", "gh"}));
  EXPECT_EQ(in.capacity(), 128u) << "doubled until the long piece fitted";
  EXPECT_EQ(in.size(), 0u);
}

TEST(BufferedReaderTest, RefusesAPieceLargerThanItsCap) {
  const std::string text = "abc;" + std::string(40, 'x') + ";";
  BufferedReader in(NewStringFile(text), 4, 16);
  std::vector<std::string> pieces;
  errs::Error err = Pieces(&in, &pieces);
  EXPECT_TRUE(err.Is(errs::Kind::kInvalidData)) << err.Message();
  EXPECT_EQ(err.Message(), "more than 16 bytes in one piece");
  EXPECT_TRUE(in.full());
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc"}));
  EXPECT_EQ(in.view(), std::string(16, 'x')) << "what was read stays";
}

TEST(BufferedReaderTest, BytesMayBeChangedInPlace) {
  BufferedReader in(NewStringFile("a\r\nb"), 16);
  bool eof = false;
  ASSERT_FALSE(in.Fill(&eof));
  in.data()[1] = '\n';  // CR LF turned into LF, as the CSV reader does
  in.Consume(1);
  EXPECT_EQ(in.view(), "\n\nb");
  ASSERT_FALSE(in.Fill(&eof));
  EXPECT_TRUE(eof);
  EXPECT_EQ(in.view(), "\n\nb");
}

TEST(BufferedReaderTest, ReadErrorsComeBackFromFill) {
  MemFileSystem mem;
  FaultFileSystem faults(&mem);
  std::unique_ptr<WritableFile> w;
  size_t n;
  ASSERT_FALSE(mem.NewWritableFile("/in.edi", &w));
  ASSERT_FALSE(w->Append("ISA*00;GS*PO;", &n));
  std::unique_ptr<SequentialFile> file;
  ASSERT_FALSE(faults.NewSequentialFile("/in.edi", &file));
  BufferedReader in(std::move(file), 8);
  bool eof = false;
  ASSERT_FALSE(in.Fill(&eof));
  EXPECT_EQ(in.view(), "ISA*00;G");
  faults.SetHook([](const FaultFileSystem::Call& c) {
    return c.op == FaultFileSystem::Op::kRead ? errs::PathError("read", c.path, EIO) : errs::Error();
  });
  in.Consume(7);
  EXPECT_EQ(in.Fill(&eof).Message(), "read /in.edi: input/output error");
  EXPECT_EQ(in.view(), "G");
}

}  // namespace
}  // namespace fs
