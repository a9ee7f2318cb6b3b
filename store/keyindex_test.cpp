#include "store/keyindex.h"

#include <map>
#include <random>

#include <gtest/gtest.h>

namespace store {
namespace {

// Random sets and erasures over a small key space, checked against a map
// after every step: growth, arena rebuilds and the moves of erasure.
TEST(KeyIndexTest, MatchesReferenceMap) {
  KeyIndex index;
  std::map<std::string, int64_t> want;
  std::mt19937 rng(7);
  for (int step = 0; step < 60000; step++) {
    std::string key = "k" + std::to_string(rng() % 3000);
    if (step % 1000 == 0) key.clear();  // the empty key is a key like any other
    if (rng() % 3 == 0) {
      index.Erase(key);
      want.erase(key);
    } else {
      index.Set(key, keydirEntry{step, 1, 0});
      want[key] = step;
    }
    const keydirEntry* e = index.Find(key);
    ASSERT_EQ(e != nullptr, want.count(key) == 1) << key;
    if (e != nullptr) {
      ASSERT_EQ(e->vpos, want[key]);
    }
  }
  ASSERT_EQ(index.size(), want.size());
  std::map<std::string, int64_t> seen;
  index.ForEach([&](std::string_view key, const keydirEntry& e) {
    seen.emplace(std::string(key), e.vpos);
    return true;
  });
  EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace store
