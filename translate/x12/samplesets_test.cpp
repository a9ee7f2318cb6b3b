#include "translate/x12/samplesets.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs/memfs.h"
#include "testing/fsfiles.h"

namespace translate {
namespace {

const char kIsa[] =
    "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *240101*1200*U*00401*000000001*0*P*>~";

TEST(SampleSetsTest, SetsOfTheSample) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> ids;
    const char* want;
  } cases[] = {
      {"one set", "GS*PO*A*B*20240101*1200*1*X*004010~ST*850*1~BEG*00~SE*3*1~GE*1*1~", {"850"}, ""},
      {"two groups of one set",
       "GS*PO*A*B*20240101*1200*1*X*004010~ST*850*1~SE*2*1~GE*1*1~GS*PO*A*B*20240101*1200*2*X*004010~ST*850*2~"
       "SE*2*2~GE*1*2~",
       {"850"},
       ""},
      {"two sets", "GS*IN*A*B*20240101*1200*1*X*004010~ST*810*1~SE*2*1~ST*850*2~SE*2*2~ST*810*3~SE*2*3~GE*3*1~",
       {"810", "850"},
       "the sample holds transaction sets 810 and 850; a CSV to EDI map writes one kind"},
      {"three sets", "GS*IN*A*B*20240101*1200*1*X*004010~ST*810*1~ST*850*2~ST*856*3~",
       {"810", "850", "856"},
       "the sample holds transaction sets 810, 850 and 856; a CSV to EDI map writes one kind"},
  };
  fs::MemFileSystem mem;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(testfs::WriteFile(&mem, "/s.edi", std::string(kIsa) + c.body + "IEA*1*000000001~"));
    std::vector<std::string> ids;
    ASSERT_FALSE(SampleTransactionSets(&mem, "/s.edi", &ids));
    EXPECT_EQ(ids, c.ids);
    errs::Error err = CheckOneKindOfSet(ids);
    EXPECT_EQ(err.Message(), c.want);
    if (err) EXPECT_TRUE(err.Is(errs::Kind::kInvalidArgument));
  }
  std::vector<std::string> ids = {"x"};
  EXPECT_TRUE(SampleTransactionSets(&mem, "/missing.edi", &ids).Is(errs::Kind::kNotFound));
  EXPECT_TRUE(ids.empty());
}

// The shared sample of an invoice and an order.
TEST(SampleSetsTest, SharedInvoiceAndOrderSample) {
  const std::string path = std::string(TOVI_SHARED_DIR) + "/x12-samples/invoice810-po850-two-groups.edi";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shared samples";
  std::vector<std::string> ids;
  ASSERT_FALSE(SampleTransactionSets(fs::PosixFileSystem(), path, &ids));
  EXPECT_EQ(CheckOneKindOfSet(ids).Message(),
            "the sample holds transaction sets 810 and 850; a CSV to EDI map writes one kind");
}

}  // namespace
}  // namespace translate
