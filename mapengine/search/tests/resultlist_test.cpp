// The bounded hit list, the distances and the grid key of the searches.
#include <gtest/gtest.h>

#include <vector>

#include "kx/search/resultlist.h"

namespace {

using namespace kxsearch;

// Checks the rules by which near searches rank and bound their hits: which keys a full list
// accepts, how duplicates and ties are settled, and how distances and grid keys behave at their
// limits. The list tests fill a list through Filled and read it back here as plain keys in list
// order, so one vector comparison covers both content and order. The distance and grid tests call
// free functions and share no state with them.
std::vector<uint32_t> Keys(const kxCSearchResultList& l) {
  std::vector<uint32_t> k;
  for (int32_t i = 0; i < l.Count(); ++i) k.push_back(l.At(i).distance);
  return k;
}

// The sorted flag is set before the first Insert because it decides where each key lands.
kxCSearchResultList Filled(int32_t capacity, bool sorted, std::vector<uint32_t> keys) {
  kxCSearchResultList l;
  l.Init(capacity);
  l.SetSorted(sorted);
  for (uint32_t k : keys) l.Insert(k);
  return l;
}

TEST(kxCSearchResultList, InsertKeepsTheNearestHits) {
  // A wantIndex of -1 means the key was refused and the list left as it was.
  struct Row {
    const char* legend;
    int32_t capacity;
    bool sorted;
    std::vector<uint32_t> keys;
    uint32_t offered;
    int32_t wantIndex;
    std::vector<uint32_t> want;
    uint32_t wantWorst;
  } rows[] = {
      {"unsorted full: the worst is overwritten", 3, false, {10, 50, 30}, 20, 1, {10, 20, 30}, 30},
      {"unsorted full: a far key is refused", 3, false, {10, 50, 30}, 60, -1, {10, 50, 30}, 50},
      {"unsorted not full: appended", 4, false, {10, 50}, 5, 2, {10, 50, 5}, 50},
      {"sorted: inserted in order, last dropped", 3, true, {10, 20, 30}, 15, 1, {10, 15, 20}, 20},
      {"sorted: equal key goes after", 4, true, {10, 20}, 20, 2, {10, 20, 20}, 20},
      {"sorted full: not below the worst refused", 2, true, {10, 20}, 20, -1, {10, 20}, 20},
      {"capacity 0 becomes 1", 0, false, {}, 7, 0, {7}, 7},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxCSearchResultList l = Filled(r.capacity, r.sorted, r.keys);
    EXPECT_EQ(l.Insert(r.offered), r.wantIndex);
    EXPECT_EQ(Keys(l), r.want);
    // The worst key is the largest one, not the last: {10, 50, 5} gives 50.
    EXPECT_EQ(l.Worst(), r.wantWorst);
  }
}

TEST(kxCSearchResultList, DuplicateRowKeepsTheNearerHit) {
  kxPlaceRef_t a;
  a.row = 7;
  // Either order must end with 300 alone: a nearer duplicate replaces the stored key, a farther
  // one is swallowed.
  for (auto order : {std::vector<uint32_t>{800, 300}, std::vector<uint32_t>{300, 800}}) {
    kxCSearchResultList l;
    l.Init(5);
    for (uint32_t key : order) {
      // Insert takes only the key, so the row is stored through the index it returns. One row in a
      // list of five is never refused, so that index is valid.
      if (!l.MergeDuplicate(key, a)) l.At(l.Insert(key)).ref = a;
    }
    EXPECT_EQ(Keys(l), std::vector<uint32_t>{300});
  }
}

TEST(kxCSearchResultList, MergeKeepsTheEarlierDatabaseFirstOnTies) {
  kxCSearchResultList d0 = Filled(3, true, {5, 7});
  kxCSearchResultList d1 = Filled(3, true, {5, 9});
  kxCSearchResultList merged;
  merged.Init(3);
  merged.Merge(d0, 0);
  merged.Merge(d1, 1);
  // The 5 of d1 goes behind the equal 5 of d0 and pushes 7 to the last place; 9 is then not below
  // the worst and is refused.
  EXPECT_EQ(Keys(merged), (std::vector<uint32_t>{5, 5, 7}));
  EXPECT_EQ(merged.At(0).database, 0);
  EXPECT_EQ(merged.At(1).database, 1);
  EXPECT_EQ(merged.At(2).database, 0);
}

TEST(kxRadiusShift, StepsWithTheRadius) {
  const std::pair<double, int32_t> rows[] = {{10, 0}, {11, 1}, {50, 2}, {500, 5}, {5000, 9}};
  for (auto [r, want] : rows) EXPECT_EQ(kxRadiusShift(r), want) << r;
}

TEST(kxDistanceKm, NorthSouthAndEastWest) {
  // Frame points: latitude negated. 1/111.12 degree is a kilometre.
  EXPECT_NEAR(kxDistanceKm({10, -50}, {10, -50 - 2 / 111.12}), 2.0f, 1e-3);
  EXPECT_NEAR(kxDistanceKm({10, -50}, {10, -50 + 2 / 111.12}), 2.0f, 1e-3);
  // East-west shrinks with the cosine of the whole-degree latitude.
  EXPECT_NEAR(kxDistanceKm({0, -60}, {1, -60}), 111.12 * 0.5, 0.05);
}

// Found 2026-12: a latitude beyond the poles indexed past the cosine table.
TEST(kxDistanceKm, LatitudeBeyondThePoleIsClamped) {
  // Only the cosine lookup is clamped; the one degree between the latitudes still counts in full.
  EXPECT_NEAR(kxDistanceKm({0, 95}, {0, 94}), 111.12, 0.01);
  EXPECT_NEAR(kxDistanceKm({0, -1000}, {0, -999}), 111.12, 0.01);
}

// Found 2026-12: the two squares summed in 32 bits wrapped, so a point near
// the grid's edge sorted as nearer than one by the centre.
TEST(kxGridKey, FarPointsSaturateInsteadOfWrapping) {
  kxGridState_t s;
  s.centre = {0, 0};
  const uint32_t near = kxGridKey(s, {10, 10});
  const uint32_t far = kxGridKey(s, {0xFFFF, 0xFFFF});
  // The key is the sum of the squared deltas: 10 * 10 + 10 * 10 = 200.
  EXPECT_EQ(near, 200u);
  // Twice 0xFFFF squared exceeds 32 bits, so the key stops one below 0xFFFFFFFF, which is kept for
  // "no hit".
  EXPECT_EQ(far, 0xFFFFFFFEu);
  EXPECT_LT(near, far);
  EXPECT_EQ(kxGridKey(s, {0x10000, 0}), 0xFFFFFFFFu) << "beyond the grid: no hit";
  s.shift = 2;
  s.maxDelta = 0xFFFFu << 2;
  // The shift is applied before squaring: 8 >> 2 = 2, and 2 * 2 = 4.
  EXPECT_EQ(kxGridKey(s, {0, 8}), 4u);
}

}  // namespace
