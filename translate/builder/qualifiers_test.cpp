// The identifying-qualifier table against the standards dictionary the
// build compiles.
#include "translate/builder/qualifiers.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "translate/dictionary/dictionary.h"

namespace translate {
namespace {

// Every entry names, at its position, the element the dictionary has there,
// and that element is a coded qualifier, never one of the elements that
// describe the data rather than say what it is.
TEST(IdentifyingQualifiersTest, EveryEntryIsAQualifierOfTheDictionary) {
  if (!std::filesystem::exists(TOVI_DICTIONARY_FILE)) GTEST_SKIP() << "no dictionary at " << TOVI_DICTIONARY_FILE;
  std::unique_ptr<Dictionary> dictionary;
  ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), TOVI_DICTIONARY_FILE, "test", &dictionary));
  const std::string describing[] = {"235", "234", "66", "355", "353", "368", "587", "668", "715", "717"};
  for (const IdentifyingQualifier& q : IdentifyingQualifiers()) {
    SCOPED_TRACE(std::string(q.segment) + " " + std::to_string(q.position));
    const SegmentEntry* entry = dictionary->Get(q.segment);
    ASSERT_NE(entry, nullptr);
    std::string id, name;
    ASSERT_FALSE(entry->Elem(q.position, &id, &name));
    EXPECT_EQ(id, q.elementID) << name;
    EXPECT_TRUE(entry->HasDefs(id)) << name;
    EXPECT_TRUE(name.find("Qualifier") != std::string::npos || name.find("Code") != std::string::npos) << name;
    for (const std::string& d : describing) EXPECT_NE(id, d) << name;
    EXPECT_EQ(IdentifyingPosition(q.segment), q.position);
  }
}

TEST(IdentifyingQualifiersTest, SegmentsIdentifiedByTheirIDAlone) {
  struct Case {
    const char* segment;
    int want;
  } cases[] = {
      {"N1", 1},  {"NM1", 1}, {"REF", 1}, {"L11", 2}, {"HL", 3},  {"DTM", 1}, {"RMR", 1},
      // units, product ID qualifiers, status, purpose and action codes
      {"PO1", 0}, {"IT1", 0}, {"LIN", 0}, {"ACK", 0}, {"AK5", 0}, {"AK9", 0}, {"BEG", 0},
      {"SN1", 0}, {"PID", 0}, {"",    0}, {"ZZZ", 0}, {"AAA", 0}, {"ST", 1},
      {"GS", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IdentifyingPosition(c.segment), c.want) << c.segment;
}

}  // namespace
}  // namespace translate
