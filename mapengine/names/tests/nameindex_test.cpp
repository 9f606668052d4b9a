// The sorted name index over names held in memory: Find's statuses in both
// run directions, letter ranges, the 42-character limit, FindExact, range
// and mapped cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kx/heap.h"
#include "kx/names/nameindex.h"
#include "kxtest/engineheap.h"

namespace {

// Entry n (from 1) is names[n - 1]; reading `failAt` fails.
class Names : public kxCNameSource {
 public:
  explicit Names(std::vector<std::string> n) : names(std::move(n)) {}
  bool ReadName(uint32_t entry, char* buffer, int32_t size, int32_t, int32_t) override {
    ++reads;
    if (entry == 0 || entry > names.size() || entry == failAt) return false;
    std::strncpy(buffer, names[entry - 1].c_str(), static_cast<size_t>(size));
    return true;
  }
  std::vector<std::string> names;
  uint32_t failAt = 0;
  int reads = 0;
};

// Ranges of each class of the names' first characters under a collation.
class TestRanges : public kxLetterRangeCache {
 public:
  TestRanges(const std::vector<std::string>& names, const kxCCollation& c, uint32_t key)
      : m_key(key) {
    for (uint32_t n = 1; n <= names.size(); ++n) {
      kxLetterRange_t& r = m_ranges[c.GetCharClass(static_cast<uint8_t>(names[n - 1][0]))];
      if (r.first == 0) r.first = n;
      r.last = n;
    }
  }
  const kxLetterRange_t* Ranges(uint32_t key) override { return key == m_key ? m_ranges : nullptr; }

 private:
  uint32_t m_key;
  kxLetterRange_t m_ranges[kxLetterClassCount] = {};
};

class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { kxtest::UseEngineHeap(region); }
  void TearDown() override {
    for (kxCNameIndex* i : indexes) kxCNameIndex::Destroy(i);
    kxMemResetHooks();
  }
  kxCNameIndex* Index(Names& source, uint16_t kind = 1) {
    kxCNameIndex* index = kxCNameIndex::Create();
    EXPECT_NE(index, nullptr);
    indexes.push_back(index);
    index->collation.Select(kind);
    index->SetSource(&source);
    index->SetRange(1, static_cast<uint32_t>(source.names.size()));
    index->SetCursor(new kxCRangeCursor);
    return index;
  }
  uint32_t Entry(kxCNameIndex* index) { return index->GetPosition().first; }

  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 16);
  std::vector<kxCNameIndex*> indexes;
};

// Place names in kind-1 order: accents and case apart from the first level.
const std::vector<std::string> kSorted = {"Aachen",  "aalen",   "Berlin", "Bonn",
                                          "K\xF6ln", "Koblenz", "Mainz",  "Z\xFCrich"};

}  // namespace

TEST_F(NameIndexTest, FindStatuses) {
  Names source(kSorted);
  const struct {
    const char* key;
    bool descending;
    int32_t status;
    uint32_t entry;
  } cases[] = {
      {"Aachen", false, 1, 1}, {"AACHEN", false, 1, 1}, {"Aalen", false, 1, 2},
      {"Bochum", false, 2, 4}, {"Koln", false, 1, 5},   {"KOLN", false, 1, 5},
      {"Kiel", false, 2, 5},   {"Zz", false, 3, 8},     {"", false, 2, 1},
      {"0", false, 2, 1},      {"Zurich", false, 1, 8}, {"Bonn", true, 1, 4},
      {"Bochum", true, 4, 3},  {"A", true, 5, 1},       {"Zz", true, 4, 8},
      {"Koblenz", true, 1, 6}, {"Mainz", true, 1, 7},
  };
  for (const auto& c : cases) {
    kxCNameIndex* index = Index(source);
    index->descending = c.descending;
    int32_t status = -1;
    ASSERT_TRUE(index->Find(c.key, &status)) << c.key;
    EXPECT_EQ(status, c.status) << c.key << (c.descending ? " descending" : "");
    EXPECT_EQ(Entry(index), c.entry) << c.key << (c.descending ? " descending" : "");
  }
}

// Two names apart only in case: the first level finds the first of them.
TEST_F(NameIndexTest, CaseOnlyDifferencesLandOnTheFirst) {
  Names source({"Aaa", "Berg", "berg", "BERG", "Cee"});
  kxCNameIndex* index = Index(source);
  int32_t status = 0;
  ASSERT_TRUE(index->Find("berg", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Entry(index), 2u);
  // FindExact from a later entry finds the next equal one at or after it.
  ASSERT_TRUE(index->FindExact("BERG", 3));
  EXPECT_EQ(Entry(index), 3u);
  EXPECT_FALSE(index->FindExact("Bert", 1));
  EXPECT_FALSE(index->FindExact("Cee", 6));  // past the run
  // With the second level only the same case is equal.
  index->primaryOnly = 0;
  ASSERT_TRUE(index->FindExact("berg", 1));
  EXPECT_EQ(Entry(index), 3u);
}

TEST_F(NameIndexTest, LetterRangesNarrowTheSearch) {
  const std::vector<std::string> names = {"Alpha", "Amber", "Apple",  "Delta", "Dune",
                                          "Echo",  "Pearl", "Quartz", "Query"};
  Names source(names);
  kxCCollation collation;
  collation.Select(1);
  TestRanges ranges(names, collation, 77);
  const struct {
    const char* key;
    bool descending;
    int32_t status;
    uint32_t entry;
  } cases[] = {
      {"Dune", false, 1, 5},  {"Delta", false, 1, 4},  {"Dx", false, 2, 6},
      {"B", false, 2, 4},     {"Carrot", false, 2, 4},  // empty classes: next class
      {"Zulu", false, 3, 9},  {"Rome", false, 3, 9},    // no later class
      {"Apple", false, 1, 3}, {"C", true, 4, 3},        // descending: previous class end
      {"0", true, 5, 1},      {"Echo", true, 1, 6},
  };
  for (const auto& c : cases) {
    kxCNameIndex* index = Index(source);
    index->SetLetterRanges(&ranges, 77);
    index->descending = c.descending;
    int32_t status = -1;
    source.reads = 0;
    ASSERT_TRUE(index->Find(c.key, &status)) << c.key;
    EXPECT_EQ(status, c.status) << c.key;
    EXPECT_EQ(Entry(index), c.entry) << c.key;
  }
  // Inside a class the search reads only that class's names.
  kxCNameIndex* index = Index(source);
  index->SetLetterRanges(&ranges, 77);
  source.failAt = 1;  // 'A' names cannot be read
  int32_t status = 0;
  EXPECT_TRUE(index->Find("Quartz", &status));
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(index->Find("Amber", &status));
  EXPECT_EQ(status, 0);
  // Another key has no ranges: the whole run is searched.
  index->SetLetterRanges(&ranges, 78);
  EXPECT_FALSE(index->Find("Quartz", &status));
}

TEST_F(NameIndexTest, NamesCompareOnFortyTwoCharacters) {
  const std::string stem(42, 'M');  // 42 characters
  Names source({"Alpha", stem + "Zebra", "Zulu"});
  kxCNameIndex* index = Index(source, 2);
  int32_t status = 0;
  // The stored name and the key agree on 42 characters: equal.
  ASSERT_TRUE(index->Find((stem + "Apple and more text after it").c_str(), &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Entry(index), 2u);
  ASSERT_TRUE(index->FindExact((stem + "Q").c_str(), 1));
  EXPECT_EQ(Entry(index), 2u);
  ASSERT_TRUE(index->Find(stem.substr(0, 41).c_str(), &status));
  EXPECT_EQ(status, 2);
}

TEST_F(NameIndexTest, EmptyRunsAndFailures) {
  Names source(kSorted);
  kxCNameIndex* index = Index(source);
  index->SetRange(0, 0);
  int32_t status = 9;
  EXPECT_FALSE(index->Find("Bonn", &status));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(index->First());
  EXPECT_FALSE(index->FindExact("Bonn", 0));

  index->SetRange(5, 4);  // empties the cursor's range
  EXPECT_FALSE(index->First());
  EXPECT_FALSE(index->Last());
  EXPECT_FALSE(index->Find("Bonn", &status));

  index->SetRange(1, 8);
  source.failAt = 4;
  EXPECT_FALSE(index->Find("Bonn", &status));
  EXPECT_EQ(status, 0);
  source.failAt = 0;

  // Without a cursor the search answers but positions nothing.
  kxCNameIndex* bare = kxCNameIndex::Create();
  indexes.push_back(bare);
  bare->collation.Select(1);
  bare->SetSource(&source);
  bare->SetRange(1, 8);
  EXPECT_TRUE(bare->Find("Mainz", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(bare->GetPosition().first, 0u);
  EXPECT_FALSE(bare->Next());
}

TEST_F(NameIndexTest, ShortHeapGivesNoIndex) {
  kxMemSetHooks([](uint32_t) -> void* { return nullptr; }, nullptr, [](void*) {},
                [](void*) -> uint32_t { return 0; });
  EXPECT_EQ(kxCNameIndex::Create(), nullptr);
}

TEST_F(NameIndexTest, RangeCursorSteps) {
  Names source(kSorted);
  kxCNameIndex* index = Index(source);
  index->SetRange(3, 6);
  EXPECT_FALSE(index->Next());  // reset: no current entry
  ASSERT_TRUE(index->First());
  EXPECT_EQ(Entry(index), 3u);
  EXPECT_FALSE(index->Previous());
  ASSERT_TRUE(index->Last());
  EXPECT_FALSE(index->Next());
  EXPECT_TRUE(index->Previous());
  EXPECT_EQ(Entry(index), 5u);
  EXPECT_FALSE(index->Seek({7, 0}));
  EXPECT_EQ(Entry(index), 5u);
  EXPECT_TRUE(index->Seek({4, 0}));
  // A range cursor's runs reach the ends of its range.
  EXPECT_TRUE(index->Cursor()->AdvanceRun());
  EXPECT_EQ(Entry(index), 6u);
  EXPECT_TRUE(index->Cursor()->RewindRun());
  EXPECT_EQ(Entry(index), 3u);
}

namespace {

// Mapping record n names target row 100 + n; reading `failAt` fails.
class Mapping : public kxIMappingSource {
 public:
  bool ReadMapping(uint32_t entry, uint32_t* w0, uint32_t* w1) override {
    if (entry == failAt) return false;
    *w0 = entry;
    *w1 = 100 + entry;
    return true;
  }
  uint32_t failAt = 0;
};

}  // namespace

TEST_F(NameIndexTest, MappedCursorNamesTargetRows) {
  Names source(kSorted);
  Mapping mapping;
  kxCNameIndex* index = Index(source);
  index->SetCursor(new kxCMappedCursor(&mapping));
  int32_t status = 0;
  ASSERT_TRUE(index->Find("Bonn", &status));
  kxIndexPos_t p = index->GetPosition();
  EXPECT_EQ(p.first, 104u);
  EXPECT_EQ(p.second, 4u);
  ASSERT_TRUE(index->Next());
  EXPECT_EQ(index->GetPosition().second, 5u);
  // Runs of a mapped cursor never leave the entry.
  EXPECT_TRUE(index->Cursor()->AdvanceRun());
  EXPECT_TRUE(index->Cursor()->RewindRun());
  EXPECT_EQ(index->GetPosition().second, 5u);
  EXPECT_TRUE(index->Seek({1, 2}));
  EXPECT_EQ(index->GetPosition().first, 102u);
  EXPECT_FALSE(index->Seek({0, 3}));
  EXPECT_FALSE(index->Seek({1, 9}));
  ASSERT_TRUE(index->Last());
  EXPECT_EQ(index->GetPosition().second, 8u);
  EXPECT_FALSE(index->Next());
  // A record that cannot be read clears the position.
  mapping.failAt = 7;
  EXPECT_FALSE(index->Previous());
  EXPECT_EQ(index->GetPosition().first, 0u);
  EXPECT_EQ(index->GetPosition().second, 0u);
  EXPECT_FALSE(index->Next());
}

// A descending run leaves a range cursor where the search put it.
TEST_F(NameIndexTest, DescendingFindKeepsTheRangeCursorOnItsEntry) {
  Names source(kSorted);
  kxCNameIndex* index = Index(source);
  index->descending = 1;
  int32_t status = 0;
  ASSERT_TRUE(index->Find("Berlin", &status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Entry(index), 3u);
}
