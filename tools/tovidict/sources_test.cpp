// The committed dictionary sources (dict/*.tsv) against the X12 004010
// structure tables beside the repository, which tools/gen_dictionary.py
// generates them from. Without the tables the comparisons skip.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/tovidict/compile.h"

namespace tovidict {
namespace {

namespace fs = std::filesystem;

using Lists = std::map<std::string, std::vector<std::string>>;

// The tables print GS02, GS03 and GS05 under envelope IDs of their own; the
// dictionary keeps the standard's elements 142, 124 and 337 there.
const std::map<std::string, std::string> kEnvelopeIds = {{"G142", "142"}, {"G124", "124"}, {"9830", "337"}};

// The rows of a tab-separated table, comments and empty lines left out.
std::vector<std::vector<std::string>> Rows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> row;
    std::stringstream fields(line);
    for (std::string f; std::getline(fields, f, '\t');) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

// ID -> element at each position, from a table of ID, position, element.
Lists PositionLists(const fs::path& path) {
  Lists lists;
  for (const auto& row : Rows(path)) {
    std::vector<std::string>& list = lists[row.at(0)];
    EXPECT_EQ(std::stoi(row.at(1)), static_cast<int>(list.size()) + 1) << path << " " << row.at(0);
    list.push_back(row.at(2));
  }
  return lists;
}

class SourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> warnings;
    ASSERT_FALSE(ReadSources(std::string(TOVI_SOURCE_DIR) + "/dict", &dict_, &warnings));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }

  bool HaveTables() const { return fs::is_directory(tables_); }

  // ElemID -> its codes in the sources.
  std::map<std::string, std::set<std::string>> CodesByElement() const {
    std::map<std::string, std::set<std::string>> codes;
    for (const auto& [key, code] : dict_.codes) codes[key.first].insert(key.second);
    return codes;
  }

  const fs::path tables_ = fs::path(TOVI_SHARED_DIR) / "x12-004010";
  Dictionary dict_;
};

TEST_F(SourcesTest, SegmentsAndCompositesHoldTheTablesElementsAtTheirPositions) {
  if (!HaveTables()) GTEST_SKIP() << tables_ << " is absent";
  auto check = [&](const Lists& tables, auto lookup) {
    for (const auto& [id, want] : tables) {
      const std::vector<std::string>* got = lookup(id);
      ASSERT_NE(got, nullptr) << id << " is missing";
      // Later releases may append elements; the tables' positions come first.
      ASSERT_GE(got->size(), want.size()) << id;
      for (size_t i = 0; i < want.size(); i++) {
        auto it = kEnvelopeIds.find(want[i]);
        EXPECT_EQ((*got)[i], it == kEnvelopeIds.end() ? want[i] : it->second) << id << " position " << i + 1;
      }
    }
  };
  check(PositionLists(tables_ / "segments.tsv"), [&](const std::string& id) {
    auto it = dict_.segments.find(id);
    return it == dict_.segments.end() ? nullptr : &it->second.elements;
  });
  check(PositionLists(tables_ / "composites.tsv"), [&](const std::string& id) {
    auto it = dict_.composites.find(id);
    return it == dict_.composites.end() ? nullptr : &it->second.components;
  });
}

TEST_F(SourcesTest, CodedElementsAndCodeValuesFollowTheTables) {
  if (!HaveTables()) GTEST_SKIP() << tables_ << " is absent";
  std::map<std::string, std::set<std::string>> want;
  for (const auto& row : Rows(tables_ / "codes.tsv")) want[row.at(0)].insert(row.at(1));
  // Coded although the tables give them no values: entity identifier and
  // reference qualifier, the version (a constant of the GS envelope), and
  // the 005010 acknowledgment's error codes.
  const std::set<std::string> coded_beyond = {"98", "128", "480", "620", "621"};
  const std::map<std::string, std::set<std::string>> got = CodesByElement();
  for (const auto& row : Rows(tables_ / "elements.tsv")) {
    const std::string& elem = row.at(0);
    if (kEnvelopeIds.count(elem) != 0) continue;
    EXPECT_EQ(dict_.elements.count(elem), 1u) << "element " << elem << " is missing";
    auto it = got.find(elem);
    const bool coded = it != got.end();
    EXPECT_EQ(coded, want.count(elem) != 0 || coded_beyond.count(elem) != 0) << "element " << elem;
    if (!coded || want.count(elem) == 0) continue;
    for (const std::string& code : want[elem]) {
      EXPECT_EQ(it->second.count(code), 1u) << "code " << code << " of element " << elem;
    }
  }
}

TEST_F(SourcesTest, CodesOfOneElementNameDistinctGroups) {
  std::map<std::pair<std::string, std::string>, std::string> seen;  // (ElemID, definition) -> code
  for (const auto& [key, code] : dict_.codes) {
    auto [it, added] = seen.try_emplace({key.first, code.definition}, key.second);
    EXPECT_TRUE(added) << "codes " << it->second << " and " << key.second << " of element " << key.first
                       << " share the definition \"" << code.definition << "\"";
  }
}

}  // namespace
}  // namespace tovidict
