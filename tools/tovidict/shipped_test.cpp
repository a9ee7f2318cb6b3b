// The dictionary that the build produces, read back through the accessor.
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/files.h"
#include "translate/dictionary/dictionary.h"

namespace translate {
namespace {

namespace fs = std::filesystem;

// Opens the dictionary file named by TOVI_DICTIONARY_FILE before each test and checks its
// segments, codes and composites through the Dictionary accessor in meta_.
class ShippedDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test at once, so a missing file reports the build hint instead
    // of an open error.
    ASSERT_TRUE(fs::exists(TOVI_DICTIONARY_FILE)) << "build the dictionary target first";
    ASSERT_FALSE(OpenDictionary(::fs::PosixFileSystem(), TOVI_DICTIONARY_FILE, "test", &meta_));
  }

  // The element IDs of a segment by position.
  std::vector<std::string> ElementIds(const std::string& segm_id) {
    // An unknown segment gives an empty list, so the comparison fails with a readable diff instead
    // of a null dereference.
    std::vector<std::string> ids;
    const SegmentEntry* entry = meta_->Get(segm_id);
    if (entry == nullptr) return ids;
    for (const EdiElem& e : entry->elems) ids.push_back(e.ElemID);
    return ids;
  }

  std::unique_ptr<Dictionary> meta_;
};

using Ids = std::vector<std::string>;

TEST_F(ShippedDictionaryTest, EnvelopeSegmentsHaveTheirElements) {
  // I05 stands at positions 5 and 7: a repeated element keeps each of its positions.
  EXPECT_EQ(ElementIds("ISA"), (Ids{"I01", "I02", "I03", "I04", "I05", "I06", "I05", "I07", "I08", "I09",
                                    "I10", "I11", "I12", "I13", "I14", "I15"}));
  EXPECT_EQ(ElementIds("GS"), (Ids{"479", "142", "124", "373", "337", "28", "455", "480"}));
  EXPECT_EQ(ElementIds("ST"), (Ids{"143", "329", "1705"}));
  EXPECT_EQ(ElementIds("SE"), (Ids{"96", "329"}));
  EXPECT_EQ(ElementIds("GE"), (Ids{"97", "28"}));
  EXPECT_EQ(ElementIds("IEA"), (Ids{"I16", "I12"}));
}

TEST_F(ShippedDictionaryTest, CodesNameTheGroups) {
  const SegmentEntry* n1 = meta_->Get("N1");
  ASSERT_NE(n1, nullptr);
  EXPECT_TRUE(n1->HasDefs("98"));
  EXPECT_EQ(n1->DefName("98", "ST"), "Ship To");
  const SegmentEntry* st = meta_->Get("ST");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->DefName("143", "850"), "Purchase Order");
  const SegmentEntry* gs = meta_->Get("GS");
  ASSERT_NE(gs, nullptr);
  // The same code value can have different definitions under different elements, as 850 of 143 and
  // PO of 479 show.
  EXPECT_EQ(gs->DefName("479", "PO"), "Purchase Order (850)");
}

TEST_F(ShippedDictionaryTest, CompositesHaveComponents) {
  const SegmentEntry* ref = meta_->Get("REF");
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(ref->HasSubelems("C040"));
  std::string id, name;
  // Positions are 1-based: position 1 of C040 is its first component, 128. A false return means
  // success.
  ASSERT_FALSE(ref->Subelem("C040", 1, &id, &name));
  EXPECT_EQ(id, "128");
  EXPECT_EQ(name, "Reference Identification Qualifier");
}

// Splits an interchange on the separators its ISA header declares and gives
// the segment IDs. The bytes that follow a terminator up to the next segment
// ID (line breaks, the rest of a multi-byte character) are skipped.
std::set<std::string> SegmentIds(const std::string& data) {
  std::set<std::string> ids;
  // The ISA header is fixed-width, 106 bytes, so the element separator is at index 3 and the
  // segment terminator at index 105; shorter or non-ISA data gives an empty set, which the caller
  // reports.
  if (data.size() < 106 || data.compare(0, 3, "ISA") != 0) return ids;
  const char elem_sep = data[3];
  const char term = data[105];
  std::istringstream in(data);
  std::string segment;
  while (std::getline(in, segment, term)) {
    // Skips line breaks after the terminator: for "\r\nGS*PO", start is 2 and the ID is "GS".
    size_t start = segment.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    if (start == std::string::npos) continue;
    // With no separator after the ID, find gives npos and substr takes the rest of the segment.
    ids.insert(segment.substr(start, segment.find(elem_sep, start) - start));
  }
  return ids;
}

TEST_F(ShippedDictionaryTest, EverySegmentOfTheSamplesIsKnown) {
  const fs::path samples = fs::path(TOVI_SHARED_DIR) / "x12-samples";
  // Sample interchanges are optional; without them the test skips rather than fails.
  if (!fs::is_directory(samples)) GTEST_SKIP() << samples << " is absent";
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
    if (entry.path().extension() != ".edi") continue;
    files++;
    std::set<std::string> ids = SegmentIds(testfiles::ReadFile(entry.path()));
    EXPECT_FALSE(ids.empty()) << entry.path();
    for (const std::string& id : ids) {
      const SegmentEntry* entry_meta = meta_->Get(id);
      EXPECT_NE(entry_meta, nullptr) << id << " of " << entry.path().filename();
      if (entry_meta != nullptr) {
        // A segment known only by name, with no elements, would still break translation.
        EXPECT_FALSE(entry_meta->elems.empty()) << id;
      }
    }
  }
  // Guards against a folder with no .edi files passing with nothing checked.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace translate
