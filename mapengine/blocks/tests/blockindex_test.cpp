// Block key index, shared block cache, path element array, place cursor.
#include "blocks/blockindex.h"
#include "ce/bytes.h"
#include "dbwriter/block_writers.h"

#include <gtest/gtest.h>

#include "tempfile.h"

#include <cstring>
#include <filesystem>

namespace {

// Load takes the region's size before its offset. A region is accepted only if the entries, the
// value table and each entry's run of values fit inside the given size.
TEST(kxCBlockKeyIndex, RegionSizeChecks) {
  dbw::Bytes region = dbw::BlockKeyIndexRegion({{1, 1, {4}}, {2, 0, {5, 6}}});
  ASSERT_EQ(region.size(), 38u);
  std::string path = TempFile("layer.dat");
  dbw::Bytes file(10, 0xCC);  // the region starts at offset 10
  file.insert(file.end(), region.begin(), region.end());
  ASSERT_TRUE(dbw::WriteFile(path, file));
  kxCPlainBlockFile f(path);
  kxCBlockKeyIndex* index = kxCBlockKeyIndex::Load(&f, 38, 10);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->entryCount, 2);
  EXPECT_EQ(index->valueCount, 3);
  kxCBlockKeyIndex::Free(index);
  struct Case {
    const char* legend;
    dbw::Bytes bytes;
  } cases[] = {
      {"one byte short", dbw::Bytes(region.begin(), region.end() - 1)},
      {"value table larger than the region", dbw::BlockKeyIndexRegion({{1, 1, {4}}}, 1000)},
      {"entry count past the region",
       [] {
         // Eight bytes that claim 70000 entries: the count has to be checked against the region
         // before any entry is read.
         dbw::Bytes b(8, 0);
         ce::put_le32(b.data(), 70000);
         return b;
       }()},
      {"entry values outside the value table",
       [] {
         dbw::Bytes b = dbw::BlockKeyIndexRegion({{1, 1, {4, 5}}});
         // Entries begin after the 4-byte entry count, and an entry keeps its number of values at
         // byte 10.
         ce::put_le16(b.data() + 4 + 10, 9);  // count 9 of 2 values
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(kxCBlockKeyIndex::Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
              nullptr);
  }
  EXPECT_EQ(kxCBlockKeyIndex::Load(&f, 0, 10), nullptr);
  // The file holds 48 bytes, 10 of filler and 38 of region, so 38 bytes from offset 20 would end
  // at 58.
  EXPECT_EQ(kxCBlockKeyIndex::Load(&f, 38, 20), nullptr);  // short read
}

// The pairs are sorted as signed numbers: -3 comes before 5, and (5, -1) before (5, 0). An
// unsigned comparison would expect both negatives last, and the search would miss them.
TEST(kxCBlockKeyCursor, FindsPairsInSignedOrder) {
  dbw::Bytes region =
      dbw::BlockKeyIndexRegion({{-3, 7, {1}}, {5, -1, {10, 11}}, {5, 0, {20}}, {9, 9, {}}});
  kxCBlockKeyIndex* index =
      kxCBlockKeyIndex::Parse(region.data(), static_cast<uint32_t>(region.size()));
  ASSERT_NE(index, nullptr);
  kxCBlockKeyCursor* c = kxCBlockKeyCursor::Create(index);
  uint16_t v = 0;
  ASSERT_TRUE(c->Find(5, -1));
  EXPECT_TRUE(c->Next(&v));
  EXPECT_EQ(v, 10);
  EXPECT_TRUE(c->Next(&v));
  EXPECT_EQ(v, 11);
  EXPECT_FALSE(c->Next(&v));
  // Running out of values also drops the current entry, so another Find is needed before Next can
  // succeed.
  EXPECT_EQ(c->entry, -1);
  ASSERT_TRUE(c->Find(5, 0));
  EXPECT_TRUE(c->Next(&v));
  EXPECT_EQ(v, 20);
  // A new Find replaces the old position even if its values were not read.
  EXPECT_TRUE(c->Find(-3, 7));
  EXPECT_TRUE(c->Find(9, 9));
  // A pair without values is still found; it just has nothing to return.
  EXPECT_FALSE(c->Next(&v));
  EXPECT_FALSE(c->Find(5, 1));
  EXPECT_FALSE(c->Next(&v));
  // The cursor was created over the index, so it goes first.
  kxCBlockKeyCursor::Free(c);
  kxCBlockKeyIndex::Free(index);
}

// Blocks are cut from the caller's buffer, which must outlive the cache. Sizes are rounded up to a
// multiple of 4, and an allocation takes the first free block that is large enough, splitting off
// the rest as a new entry.
TEST(kxCSharedBlockCache, FirstFitWithSplitsAndDeferredMerging) {
  kxCSharedBlockCache none;
  EXPECT_EQ(none.Alloc(4), nullptr);
  std::vector<uint8_t> buffer(12);
  kxCSharedBlockCache exact(buffer.data(), 12);
  EXPECT_EQ(exact.Alloc(10), buffer.data());  // 10 rounds to 12: the block whole
  EXPECT_EQ(exact.EntryCount(), 1);
  EXPECT_EQ(exact.Alloc(1), nullptr);

  std::vector<uint8_t> big(1000);
  kxCSharedBlockCache cache(big.data(), 1000);
  uint8_t* a = cache.Alloc(8);
  uint8_t* b = cache.Alloc(8);
  uint8_t* c = cache.Alloc(8);
  // Neighbouring blocks touch, so no header sits between them and the bookkeeping lives outside
  // the buffer.
  EXPECT_EQ(b - a, 8);
  EXPECT_TRUE(cache.Free(a));
  EXPECT_TRUE(cache.Free(b));
  // A second Free of the same block is refused and changes nothing.
  EXPECT_FALSE(cache.Free(b));
  // The four entries are the three blocks and the unused rest.
  EXPECT_EQ(cache.EntryCount(), 4);  // merging waits for the next allocation
  EXPECT_EQ(cache.Alloc(16), a);     // the two freed blocks merged
  EXPECT_TRUE(cache.Free(c));
  // Fill the table to 50 entries: a split is then refused.
  std::vector<uint8_t> many(1000);
  kxCSharedBlockCache full(many.data(), 1000);
  for (int i = 0; i < 49; ++i) ASSERT_NE(full.Alloc(4), nullptr) << i;
  EXPECT_EQ(full.EntryCount(), 50);
  // 196 of 1000 bytes are in use, so space is not the limit: a split would need entry 51.
  EXPECT_EQ(full.Alloc(4), nullptr);
}

// The constructor argument is the growth step: with 2, five appends take the capacity through 2
// and 4 to 6.
TEST(kxCPathElementArray, GrowsCopiesAndResizes) {
  kxCPathElementArray a(2);
  kxPathElement e{};
  for (int i = 0; i < 5; ++i) {
    e.words[0] = i;
    // Word 13 is set as well as word 0, so a copy that moved only the start of an element would be
    // noticed.
    e.words[13] = -i;
    ASSERT_TRUE(a.Append(e));
  }
  EXPECT_EQ(a.Count(), 5);
  EXPECT_EQ(a.Capacity(), 6);
  EXPECT_EQ(a.At(4)->words[13], -4);
  EXPECT_EQ(a.At(5), nullptr);
  EXPECT_EQ(a.At(-1), nullptr);
  kxCPathElementArray b;
  ASSERT_TRUE(b.Assign(a));
  EXPECT_EQ(b.Count(), 5);
  EXPECT_EQ(b.At(3)->words[0], 3);
  kxPathElement fill{};
  fill.words[5] = 99;
  // Growing from 5 to 8 copies fill into the new elements 5 to 7 and leaves the existing ones
  // alone.
  ASSERT_TRUE(b.Resize(8, fill));
  EXPECT_EQ(b.At(7)->words[5], 99);
  EXPECT_EQ(b.At(4)->words[5], 0);
  ASSERT_TRUE(b.Resize(2, fill));
  EXPECT_EQ(b.Count(), 2);
  EXPECT_FALSE(b.Resize(-1, fill));
  b.Free();
  EXPECT_EQ(b.Count(), 0);
}

// A place table of sorted names; record keys are the row numbers.
class NameTable : public kxIPlaceTable {
 public:
  std::vector<std::string> names = {"AAB", "ABBA", "ABBEY", "ABBOT", "ACRE", "BAY"};
  bool open = true;
  int32_t row = 0;
  bool IsOpen() const override { return open; }
  // Stops at the first row that starts with the name. After a miss, row is one past the end, so
  // Step and CurrentKey are meaningful only after a successful Seek.
  bool Seek(const char* name) override {
    for (row = 0; row < static_cast<int32_t>(names.size()); ++row) {
      if (names[row].compare(0, std::strlen(name), name) == 0) return true;
    }
    return false;
  }
  bool Step(int32_t how) override {
    // -1: to the last row that still starts like the current one.
    if (how != -1) return false;
    // Only the first three letters are compared, so the test has to search for a three-letter
    // name. From ABBA this runs on to ABBOT, rows 1 to 3.
    std::string start = names[row].substr(0, 3);
    while (row + 1 < static_cast<int32_t>(names.size()) && names[row + 1].compare(0, 3, start) == 0)
      ++row;
    return true;
  }
  bool CurrentKey(int32_t* key) override {
    *key = row;
    return true;
  }
};

// Replaces the hooks of the cursor with the simplest mapping, where key, index and row number are
// equal, so the expected indexes can be read off the name list.
class RowCursor : public kxCPlaceTableCursor {
 public:
  using kxCPlaceTableCursor::kxCPlaceTableCursor;
  bool CheckRange() override {
    last_ = rangeEnd_;
    return true;
  }
  int32_t IndexOfKey(int32_t key) override { return key; }
  bool MoveTo(int32_t index, bool) override {
    moved.push_back(index);
    // Accepts rows 0 to 4, which covers the whole ABB range.
    return index < 5;
  }
  std::vector<int32_t> moved;
};

TEST(kxCPlaceTableCursor, FindsTheNameRangeAndMoves) {
  NameTable table;
  RowCursor cursor(&table);
  // Before the first search there is no range, and the bounds hold a marker instead of a row.
  EXPECT_EQ(cursor.first(), static_cast<int32_t>(kxPlaceUnset));
  int32_t count = 0, index = -1;
  ASSERT_EQ(cursor.FindName("ABB", &count), kxPlaceOk);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(cursor.first(), 1);
  EXPECT_EQ(cursor.last(), 3);
  // The steps share one cursor, so their order matters. 1 moves on, 0 stays, 4 goes to the last
  // record, 3 to the first and 2 back. A refused move leaves the position as it was: after running
  // past the end, the range can still be used.
  struct Step {
    int32_t how;
    uint32_t code;
    int32_t index;
  } steps[] = {
      {1, kxPlaceOk, 1},  // the first next stays on the first record
      {1, kxPlaceOk, 2},          {0, kxPlaceOk, 2}, {1, kxPlaceOk, 3},
      {1, kxPlaceNoMore, 3},                                                   // past the last
      {4, kxPlaceOk, 3},          {3, kxPlaceOk, 1}, {2, kxPlaceNotFound, 1},  // before the first
      {9, kxPlaceUnknownMove, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    index = -1;
    uint32_t code = cursor.Move(s.how, &index);
    EXPECT_EQ(code, s.code);
    if (code == kxPlaceOk) {
      EXPECT_EQ(index, s.index);
    }
  }
  EXPECT_EQ(cursor.FindName("ZZZ", &count), kxPlaceNotFound);
  // Openness is checked on each call, so closing the table also stops moves within a range found
  // earlier.
  table.open = false;
  EXPECT_EQ(cursor.FindName("ABB", &count), kxPlaceNotOpen);
  EXPECT_EQ(cursor.Move(1, &index), kxPlaceNotOpen);
  // The entry is overwritten whatever it held.
  uint32_t colour = 0x00112233;
  kxSetPaletteZero(&colour);
  EXPECT_EQ(colour, 0xFF000000u);
}

struct Names : kxIPlaceNameSource {
  bool ReadName(int32_t record, char name[46]) override {
    // Records 0 and 1 exist; a higher number acts as a failed read. The names must fit the 46-byte
    // buffer with their terminator.
    if (record > 1) return false;
    std::strcpy(name, record == 0 ? "ABBEY ROAD" : "ACRE");
    return true;
  }
};

TEST(kxComparePlaceName, ComparesThePrefixUnderTheCollation) {
  Names names;
  // The comparison is passed in as a function, here a plain byte compare limited to n characters.
  kxPlaceNameComparator c{&names, nullptr,
                          [](const void*, const char* a, const char* b, int32_t n, int32_t) {
                            return std::strncmp(a, b, n);
                          }};
  int32_t r = 99;
  EXPECT_TRUE(kxComparePlaceName(&c, 0, "ABBEY", &r));
  // Equal because only the searched prefix counts: the rest of ABBEY ROAD is ignored.
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(kxComparePlaceName(&c, 1, "ABBEY", &r));
  // The sign is that of the record against the prefix: ACRE sorts after ABBEY.
  EXPECT_GT(r, 0);
  // A name that cannot be read fails the call instead of giving an order.
  EXPECT_FALSE(kxComparePlaceName(&c, 5, "ABBEY", &r));
}

}  // namespace
