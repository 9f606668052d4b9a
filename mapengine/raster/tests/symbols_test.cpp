// Symbol cluster index and symbol sink.
#include <gtest/gtest.h>

#include "kx/raster/symbols.h"
#include "kx/raster/view_services.h"
#include "kx/view/db_view.h"
#include "kx/view/view_transform.h"
#include "tile_store_fixture.h"

using namespace kx_raster_test;

namespace {

// Icons 10 pixels wide: base radius 10 / 2 + 3 = 8, search radius 24 with
// several slots.
struct Icons {
  kxBitmap_t icon[8];
  Icons() {
    for (auto& b : icon) b = {0, 16, 10, 10, 0, nullptr};
  }
  // The reference points into this object's array, so an Icons has to outlive the use of any index
  // filled from it.
  kxSymbolRef_t Ref(int i, int rank = 0) { return {rank, &icon[i]}; }
};

// Writes each cluster as x,y[slots]r and its radius. The slot array is printed whole, so four
// marks appear even when the slot count is 1. The icon number comes from subtracting pointers,
// which is valid just for symbols taken from this same Icons.
std::string Describe(kxCSymbolClusterIndex& index, Icons& icons) {
  std::string out;
  for (const kxSymbolCluster_t& c : index.Clusters()) {
    out += std::to_string(c.x) + "," + std::to_string(c.y) + "[";
    for (const kxSymbolRef_t& s : c.slots) {
      out += s.icon == nullptr ? "-" : std::to_string(s.icon - icons.icon);
    }
    out += "]r" + std::to_string(c.radius) + " ";
  }
  return out;
}

}  // namespace

TEST(SymbolClusters, JoiningRankingAndOrder) {
  struct Offer {
    int x, y, icon, rank;
  };
  struct Case {
    const char* name;
    uint32_t slots;
    std::vector<Offer> offers;
    const char* clusters;
  };
  // In the replacement case ranks 5, 1, 7 and 3 fill the slots; rank 2 then beats the lowest, 1,
  // and icon 4 takes its place: [0423]. In the dropped case the lowest is 5, so rank 1 finds no
  // slot. With one slot an offer 10 pixels away still joins, though the base radius is 8, while
  // one 20 pixels away starts its own cluster.
  const Case cases[] = {
      {"near symbols join one cluster",
       4,
       {{100, 100, 0, 0}, {110, 105, 1, 0}},
       "100,100[01--]r8 "},
      {"no slots: every symbol its own cluster",
       0,
       {{100, 100, 0, 0}, {101, 100, 1, 0}},
       "100,100[0---]r8 101,100[1---]r8 "},
      {"the same icon is not added twice",
       4,
       {{100, 100, 0, 0}, {102, 100, 0, 0}},
       "100,100[0---]r8 "},
      {"far apart: sorted by row, then column",
       4,
       {{300, 300, 0, 0}, {100, 300, 1, 0}, {200, 50, 2, 0}},
       "200,50[2---]r8 100,300[1---]r8 300,300[0---]r8 "},
      {"a higher rank replaces the lowest slot and doubles the radius",
       4,
       {{100, 100, 0, 5}, {100, 100, 1, 1}, {100, 100, 2, 7}, {100, 100, 3, 3}, {100, 100, 4, 2}},
       "100,100[0423]r16 "},
      {"a rank at or below every slot is dropped",
       4,
       {{100, 100, 0, 5}, {100, 100, 1, 5}, {100, 100, 2, 7}, {100, 100, 3, 6}, {100, 100, 4, 1}},
       "100,100[0123]r8 "},
      {"one slot: search radius is the base radius",
       1,
       {{100, 100, 0, 0}, {120, 100, 1, 9}},
       "100,100[0---]r8 120,100[1---]r8 "},
      {"several slots search three times as far",
       4,
       {{100, 100, 0, 0}, {120, 100, 1, 9}},
       "100,100[01--]r8 "},
      {"one slot: a higher rank takes the slot",
       1,
       {{100, 100, 0, 0}, {110, 100, 1, 9}},
       "100,100[1---]r8 "},
  };
  for (const Case& c : cases) {
    Icons icons;
    kxCSymbolClusterIndex index;
    // Set before any offer, because the slot count decides how far the search for a cluster
    // reaches.
    index.SetSlotCount(c.slots);
    for (const Offer& o : c.offers) index.AddSymbol(o.x, o.y, icons.Ref(o.icon, o.rank), false);
    EXPECT_EQ(Describe(index, icons), c.clusters) << c.name;
  }
}

TEST(SymbolClusters, DrawnClustersNullIconsAndTheRowIndex) {
  Icons icons;
  kxCSymbolClusterIndex index;
  index.AddSymbol(100, 100, icons.Ref(0), false);
  // Marked by hand in place of a drawing pass. The symbol offered next does not start a cluster of
  // its own either; it is left out.
  index.Clusters().front().drawn = 1;
  index.AddSymbol(102, 100, icons.Ref(1), false);  // a drawn cluster takes no more
  index.AddSymbol(104, 100, {0, nullptr}, false);
  EXPECT_EQ(Describe(index, icons), "100,100[0---]r8 ");
  // Offers are counted even when nothing is stored: the one near the drawn cluster and the one
  // with a null icon both add to the 3.
  EXPECT_EQ(index.GetOfferedCount(), 3u);
  EXPECT_EQ(index.GetLastSearchRadius(), 24);

  // Rows at or beyond 483 have no row index entry; a search there walks back
  // from the end of the list.
  kxCSymbolClusterIndex rows;
  rows.AddSymbol(50, 40, icons.Ref(0), false);   // entry 0 (threshold 46)
  rows.AddSymbol(50, 47, icons.Ref(1), false);   // joins
  rows.AddSymbol(50, 490, icons.Ref(2), false);  // no entry
  rows.AddSymbol(55, 495, icons.Ref(3), false);  // found walking backward
  EXPECT_EQ(Describe(rows, icons), "50,40[01--]r8 50,490[23--]r8 ");
  ASSERT_NE(rows.RowEntry(0), nullptr);
  EXPECT_EQ(rows.RowEntry(0)->y, 40);
  // The cluster at y = 490 leaves no trace in the row index, so the entries after the first stay
  // null.
  for (int k = 1; k < 10; ++k) EXPECT_EQ(rows.RowEntry(k), nullptr) << k;

  std::list<kxClusterInfo_t> out;
  rows.ExportClusters(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.back().y, 490);
  EXPECT_EQ(out.back().icons[1], &icons.icon[3]);
  EXPECT_EQ(out.back().icons[2], nullptr);
}

TEST(SymbolClusters, AnchoredClustersSurviveARefresh) {
  // A view of 10 pixels a degree: x = 10 * (lon - 0), y = 10 * (-lat - 0).
  kxCViewTransform t;
  t.SetFromTwoPoints(0, 0, 100, 100, 0.0, 0.0, 10.0, 10.0);
  kxCDbView view(&t);
  Icons icons;
  kxCSymbolClusterIndex index;
  index.SetView(&view);
  const double bounds[4] = {0.0, 0.0, -20.0, 20.0};  // north, west, south, east
  // The first value is the longitude, the second the latitude with its sign turned: a = {2, 3}
  // lands on pixel (20,30) and lies between north 0 and south -20. The x and y arguments of these
  // anchored symbols are 0 because their place comes from the position.
  const double a[2] = {2.0, 3.0}, b[2] = {15.0, 15.0};
  index.AddSymbol(0, 0, icons.Ref(0), true, a, bounds);
  index.AddSymbol(0, 0, icons.Ref(1), true, b, bounds);
  index.AddSymbol(300, 300, icons.Ref(2), false);
  EXPECT_EQ(Describe(index, icons), "20,30[0---]r8 150,150[1---]r8 300,300[2---]r8 ");

  // The view moves: the new bounds keep only a; refresh projects it again.
  t.SetFromTwoPoints(0, 0, 100, 100, 1.0, 1.0, 11.0, 11.0);
  const double moved[4] = {-1.0, 1.0, -10.0, 10.0};
  const double c[2] = {8.0, 8.0};
  // This offer has to come before Refresh: made again afterwards with the same bounds, it is
  // ignored.
  index.AddSymbol(0, 0, icons.Ref(3), true, c, moved);  // sets the current bounds
  index.Refresh();
  // a moves to 10 * (2 - 1), 10 * (3 - 1). b, at 15, lies outside the new bounds, and the
  // unanchored cluster has no position to project again, so both are gone.
  EXPECT_EQ(Describe(index, icons), "10,20[0---]r8 70,70[3---]r8 ");
  EXPECT_EQ(index.GetOfferedCount(), 2u);
  // A symbol inside the previous bounds is already indexed: ignored.
  index.AddSymbol(0, 0, icons.Ref(4), true, c, moved);
  EXPECT_EQ(Describe(index, icons), "10,20[0---]r8 70,70[3---]r8 ");

  index.Clear();
  EXPECT_TRUE(index.Clusters().empty());
  EXPECT_EQ(index.GetOfferedCount(), 0u);
  EXPECT_EQ(index.GetBaseRadius(), 8);  // kept
}

TEST(SymbolSink, ForwardsProjectsAndClamps) {
  Icons icons;
  kxCSymbolClusterIndex index;
  // Set to 2 first, so that the 4 seen below must come from the sink's constructor.
  index.SetSlotCount(2);
  kxCSymbolSink sink(nullptr, &index);
  EXPECT_EQ(index.GetSlotCount(), 4u);
  sink.SetSlotCount(9);
  EXPECT_EQ(sink.GetSlotCount(), 4u);
  EXPECT_EQ(index.GetSlotCount(), 4u);

  int draws = 0;
  // The lambda captures nothing; the counter reaches it through the context pointer.
  auto draw = [](void* context, kxCCanvas*, kxCSymbolClusterIndex*) {
    ++*static_cast<int*>(context);
  };
  sink.Draw(nullptr, draw, &draws);
  EXPECT_EQ(draws, 0);  // empty index: the view's drawing is not called

  FakePerspective perspective(50);                                                      // y halves
  sink.AddProjectedSymbol(&perspective, 10, 100, &icons.icon[0], 0, nullptr, nullptr);  // row 50
  sink.AddProjectedSymbol(&perspective, 10, 102, &icons.icon[1], 0, nullptr, nullptr);  // row 51
  // Halving gives rows 50 and 51. The symbol on row 50, the value the perspective was made with,
  // is dropped; the one a row further down is kept.
  EXPECT_EQ(Describe(index, icons), "10,51[1---]r8 ");
  sink.Draw(nullptr, draw, &draws);
  EXPECT_EQ(draws, 1);
  sink.Refresh();  // not anchored: removed
  EXPECT_TRUE(index.Clusters().empty());
  const double bounds[4] = {0, 0, -10, 10}, position[2] = {1, 1};
  sink.AddSymbol(30, 40, &icons.icon[2], 7, position, bounds);
  ASSERT_EQ(index.Clusters().size(), 1u);
  // A position and bounds make the symbol anchored. The projected symbols above had null for both,
  // which is why Refresh removed them.
  EXPECT_EQ(index.Clusters().front().anchored, 1);
  EXPECT_EQ(index.Clusters().front().slots[0].rank, 7);
  sink.Clear();
  EXPECT_TRUE(index.Clusters().empty());
}
