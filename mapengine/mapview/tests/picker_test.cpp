// The object picker over a view engine that offers a fixed list of objects.
#include <gtest/gtest.h>

#include <vector>

#include "kx/mapview/picker.h"

namespace {

// Runs the object picker and the map object item against a fake engine that walks a fixed
// candidate list. A walk resets the visitor, asks it once for its feature, then binds that feature
// to each candidate before offering it, until the visitor declines one. The engine keeps the
// rectangle, mode, visited records and bound features for the tests to compare. An engine that is
// not ready refuses the walk before touching the visitor or these records. Degrees become map
// units of a thousandth of a degree, with y growing southwards.
class Engine : public kxIPickEngine {
 public:
  std::vector<kxObjectRef> candidates;
  std::vector<uint32_t> visited;
  std::vector<kxCFeature*> boundTo;
  int32_t lastRect[4] = {};
  uint8_t lastMode = 0;
  bool ready = true;

  kxCFeature* NewFeature() override { return new kxCFeature(nullptr, nullptr); }
  bool WalkObjects(const int32_t*, kxIObjectVisitor* v, uint8_t mode,
                   const int32_t rect[4]) override {
    if (!ready) return false;
    v->Reset();
    for (int i = 0; i < 4; ++i) lastRect[i] = rect[i];
    lastMode = mode;
    kxCFeature* f = v->GetFeature();
    for (const kxObjectRef& r : candidates) {
      visited.push_back(r.record);
      // One feature is rebound for each candidate, so after the walk it refers to the last one
      // offered. A visitor may also supply no feature at all.
      if (f != nullptr) f->SetObject(r, nullptr);
      boundTo.push_back(f);
      if (!v->OnObject(r)) break;
    }
    return true;
  }
  void DegreesToMap(double lon, double lat, int32_t out[2]) override {
    out[0] = static_cast<int32_t>(lon * 1000);
    out[1] = static_cast<int32_t>(-lat * 1000);
  }
};

TEST(ObjectPicker, CollectSkipsAndGrowsItsList) {
  Engine engine;
  for (uint32_t i = 1; i <= 5; ++i) engine.candidates.push_back({0, 3, 1, i});
  kxCObjectPicker picker(&engine);
  const int32_t point[2] = {100, 200};
  // Five candidates less the 2 skipped leave 3. The radius of 10 turns the point (100, 200) into
  // the rectangle 90,190 to 110,210, and only the low byte of 0x107 reaches the engine as its
  // mode.
  EXPECT_EQ(3, picker.Collect(point, 0x107, 2, 10, nullptr));
  EXPECT_EQ(0x07, engine.lastMode);
  EXPECT_EQ(90, engine.lastRect[0]);
  EXPECT_EQ(210, engine.lastRect[3]);
  for (int32_t i = 0; i < 3; ++i) ASSERT_NE(nullptr, picker.GetItem(i));
  // The valid range ends at the count, not at the capacity: index 3 is null although the list has
  // room for 6.
  EXPECT_EQ(nullptr, picker.GetItem(3));
  EXPECT_EQ(nullptr, picker.GetItem(-1));
  EXPECT_EQ(6, picker.Capacity());  // 1, then 6

  // A new walk empties the list first; capacity grows 1, 6, 11 ...
  engine.candidates.clear();
  for (uint32_t i = 1; i <= 7; ++i) engine.candidates.push_back({0, 3, 1, i});
  const int32_t rect[4] = {1, 2, 3, 4};
  // A rectangle passed in replaces the one built from point and radius, which would have given 110
  // for the third value and not 3. Seven objects no longer fit in 6, so the list grows once more.
  EXPECT_EQ(7, picker.Collect(point, 0, 0, 10, rect));
  EXPECT_EQ(11, picker.Capacity());
  EXPECT_EQ(3, engine.lastRect[2]);
  picker.Clear();
  EXPECT_EQ(0, picker.Count());
  picker.Clear();  // empty stays empty
  EXPECT_EQ(0, picker.Count());
}

TEST(ObjectPicker, FindNearestStopsAtItsIndexOnTheSearchFeature) {
  Engine engine;
  for (uint32_t i = 1; i <= 5; ++i) engine.candidates.push_back({0, 3, 1, i});
  kxCObjectPicker picker(&engine);
  kxCMapObjectItem item;
  const double position[2] = {10.0, 60.0};
  // Index 0 ends the walk at the first object. The call returns null here, yet the item has been
  // bound to the search feature.
  EXPECT_EQ(nullptr, picker.FindNearest(position, &item, 1000.0, 1, 0));
  EXPECT_EQ(std::vector<uint32_t>{1}, engine.visited);
  ASSERT_NE(nullptr, engine.boundTo[0]);
  EXPECT_EQ(engine.boundTo[0], item.Feature());  // the item holds the search feature
  // The square is wider in longitude at 60 degrees north: 1000 m is about
  // 0.009 degrees of latitude and 0.018 of longitude.
  EXPECT_NEAR(2 * 18, engine.lastRect[2] - engine.lastRect[0], 2);
  // In the engine's units 0.009 degrees is 9, so the height is 18. The cosine of 60 degrees is one
  // half, which doubles the width to 36. The tolerance takes up the truncation of both edges.
  EXPECT_NEAR(2 * 9, engine.lastRect[3] - engine.lastRect[1], 2);

  engine.visited.clear();
  picker.FindNearest(position, &item, 1000.0, 1, 3);
  // Index 3 counts from 0, so the fourth object ends the walk and the fifth is never offered.
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), engine.visited);
  engine.ready = false;
  EXPECT_EQ(nullptr, picker.FindNearest(position, &item, 1000.0, 1, 0));
}

TEST(MapObjectItem, DisplayTypesAndUnboundAnswers) {
  struct Case {
    uint8_t type;
    uint16_t code;
    int32_t display;
  } cases[] = {{11, 300, 35},   {11, 255, 255},  {12, 0xFFFF, 8}, {12, 4, 4}, {13, 0xFFFF, 19},
               {16, 0xFFFF, 1}, {15, 0xFFFF, 3}, {15, 2, 2},      {17, 5, -1}};
  // Code 0xFFFF yields a default that depends on the type, such as 8 for type 12 and 19 for type
  // 13, and an unhandled type yields -1. The cast makes a failure print a number, since a uint8_t
  // would print as a character.
  for (const Case& c : cases) EXPECT_EQ(c.display, kxDisplayTypeOf(c.type, c.code)) << int(c.type);
  kxCMapObjectItem item;
  EXPECT_FALSE(item.IsBound());
  EXPECT_EQ(-1, item.GetExternalReference().reference);
  EXPECT_EQ(0xFFFF, item.GetExternalReference().layer);
  EXPECT_EQ(nullptr, item.GetChartView());
  EXPECT_EQ(nullptr, item.GetRecordView());
  EXPECT_EQ(-1, item.GetDisplayType());
  kxCFeature unbound(nullptr, nullptr);
  item.Bind(&unbound);
  // Being bound means having a feature, even one that refers to no object, so the getters must
  // still cope with absent facets.
  EXPECT_TRUE(item.IsBound());
  EXPECT_EQ(nullptr, item.GetChartView());  // nothing bound: no chart facet
  EXPECT_EQ(-1, item.GetRecordType());
  // Without a place link or extended facet: no name, row, categories or
  // points.
  EXPECT_EQ(nullptr, item.GetName());
  EXPECT_EQ(-1, item.GetRow());
  EXPECT_EQ(-1, item.GetCategoryIndex());
  EXPECT_EQ(-1, item.GetSubcategoryIndex());
  EXPECT_EQ(nullptr, item.GetPointView());
  // The comparer keeps the default collation when the feature has none.
  EXPECT_EQ(kxCCollation::GetDefault().Kind(), item.NameComparer().Collation().Kind());
}

}  // namespace
