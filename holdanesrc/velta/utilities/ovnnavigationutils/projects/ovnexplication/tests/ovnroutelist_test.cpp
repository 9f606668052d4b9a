// Route lists: element access at the edges, insertion, remaining times and
// distances, sub-routes over a fake map, owned item arrays and the serial
// form with its damaged counts.
#include "explication/ovnroutelist.h"

#include <gtest/gtest.h>

#include <vector>

#include "ovntest/fakemapdb.h"
#include "ovntest/serialform.h"

namespace {

// Builds an element with only the fields these tests need; items get kinds 1, 2 and so on, with
// marks at two places in the text to reveal a partial copy.
ovnRouteElement_t Element(uint32_t length, uint8_t roadClass, int16_t items = 0) {
  ovnRouteElement_t e;
  e.length = length;
  e.roadClass = roadClass;
  e.extra2 = 9;
  if (items > 0) {
    std::vector<ovnRouteElementItem_t> source(static_cast<size_t>(items));
    for (int16_t i = 0; i < items; ++i) {
      source[i].kind = static_cast<uint8_t>(i + 1);
      source[i].text[0] = 'a';
      source[i].text[41] = 'z';
    }
    // The vector ends with this block, so the element must take a copy of the items.
    e.SetItems(source.data(), items);
  }
  return e;
}

using ovntest::Form;
using ovntest::Read;

}  // namespace

TEST(RouteList, RoadClassSpeeds) {
  const uint32_t expected[] = {38, 29, 25, 18, 11, 10, 9, 3, 1, 1};
  for (uint32_t c = 0; c < 10; ++c) EXPECT_EQ(ovnRoadClassSpeed(c), expected[c]) << c;
  // 0x102 is cut to 2, hence the speed of class 2.
  EXPECT_EQ(ovnRoadClassSpeed(0x100 + 2), 25u);  // only the low byte counts
}

TEST(RouteList, AccessInsertRemoveAtTheEdges) {
  ovnCRouteList list;
  EXPECT_EQ(list.GetMaxSize(), 15000);
  EXPECT_EQ(list.IsEmpty(), 1);
  ovnRouteElement_t out;
  EXPECT_EQ(list.GetRouteElement(0, &out), -1);
  EXPECT_EQ(list.GetRouteElementPtr(0), nullptr);
  // Access by reference has no way to report failure, so a bad index yields an element with length
  // 0.
  EXPECT_EQ(list.GetRouteElementRef(0).length, 0u);

  // The list grows as 20, then 20 30, then 10 20 30, then 10 20 30 40. An index equal to the count
  // appends; one beyond it is refused.
  ASSERT_EQ(list.InsertRouteElement(Element(20, 0), 0), 0);  // an empty list takes it
  ASSERT_EQ(list.AddRouteElement(Element(30, 0)), 0);
  ASSERT_EQ(list.InsertRouteElement(Element(10, 0), 0), 0);
  ASSERT_EQ(list.InsertRouteElement(Element(40, 0), 3), 0);  // at the count: appends
  EXPECT_EQ(list.InsertRouteElement(Element(50, 0), 5), -1);
  ASSERT_EQ(list.GetSize(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(list.GetRouteElement(i, &out), 0);
    EXPECT_EQ(out.length, 10 * (i + 1));
  }
  EXPECT_EQ(list.GetRouteElement(4, &out), -1);
  EXPECT_EQ(list.GetRouteElementPtr(4), nullptr);
  EXPECT_EQ(list.GetRouteElementRef(3).length, 40u);
  list.RemoveRouteElement(1);
  // An index past the end is ignored, so only the element of length 20 is gone and 30 moves up to
  // index 1.
  list.RemoveRouteElement(9);
  EXPECT_EQ(list.GetSize(), 3u);
  EXPECT_EQ(list.GetRouteElementPtr(1)->length, 30u);

  const int32_t small = 7;
  // The constructor takes the maximum size by pointer; without one the list uses 15000.
  ovnCRouteList sized(&small);
  EXPECT_EQ(sized.GetMaxSize(), 7);
  EXPECT_EQ(sized.GetTotalDist(nullptr), -1);
}

TEST(RouteList, ComputeRemainingWalksFromTheEnd) {
  ovnCRouteList empty;
  EXPECT_EQ(empty.ComputeRemaining(), -1);

  ovnCRouteList one;
  one.AddRouteElement(Element(100, 9));  // class 8 or more: 1 m/s
  ASSERT_EQ(one.ComputeRemaining(), 0);
  EXPECT_EQ(one.GetRouteElementRef(0).travelTime, 100u);
  // The distance to the end includes the element's own length, so the last element does not show
  // 0.
  EXPECT_EQ(one.GetRouteElementRef(0).distToEnd, 100);

  ovnCRouteList list;
  list.AddRouteElement(Element(380, 0));  // 10 s
  list.AddRouteElement(Element(100, 4));  // 9 s
  list.AddRouteElement(Element(50, 7));   // 16 s
  ASSERT_EQ(list.ComputeRemaining(), 0);
  // Speeds of 38, 11 and 3 give 10, 9 and 16 s, each rounded down before adding. Summed from the
  // end, that is 16, 25 and 35 s, and 50, 150 and 530 m.
  const int32_t dist[] = {530, 150, 50}, time[] = {35, 25, 16};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.GetRouteElementRef(i).distToEnd, dist[i]) << i;
    EXPECT_EQ(list.GetRouteElementRef(i).timeToEnd, time[i]) << i;
  }
  // The totals equal the remaining values of the first element.
  float d = 0, t = 0;
  list.GetTotalDist(&d);
  list.GetTotalTime(&t);
  EXPECT_EQ(d, 530.0f);
  EXPECT_EQ(t, 35.0f);
}

TEST(RouteList, SegmentsOnRouteAndSubRoutes) {
  ovntest::FakeMapDb db;
  std::vector<kxSegID_t> segs;
  // Four segments laid end to end form the route; the other one runs apart from them and touches
  // none.
  for (int i = 0; i < 4; ++i) segs.push_back(db.AddSegment({{i * 100, 0}, {(i + 1) * 100, 0}}));
  const kxSegID_t elsewhere = db.AddSegment({{0, 500}, {100, 500}});
  ovnCRouteList route, tail, longer, wrong, none;
  for (int i = 0; i < 4; ++i) {
    ovnRouteElement_t e;
    e.segId = segs[i];
    route.AddRouteElement(e);
    longer.AddRouteElement(e);
    if (i >= 2) tail.AddRouteElement(e);
    if (i >= 2) wrong.AddRouteElement(e);
  }
  ovnRouteElement_t extra;
  extra.segId = elsewhere;
  longer.AddRouteElement(extra);
  // Starts as segments 2 and 3, becomes 2, extra, 3 and ends as 2, extra: it begins on the route
  // and then leaves it.
  wrong.InsertRouteElement(extra, 1);
  wrong.RemoveRouteElement(2);

  int32_t on = -1;
  ASSERT_EQ(route.IsSegmentOnRoute(segs[3], &on, db.Session()), 0);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(route.IsSegmentOnRoute(elsewhere, &on, db.Session()), 0);
  EXPECT_EQ(on, 0);
  // An empty route is an error here, not a plain "not on route".
  EXPECT_EQ(none.IsSegmentOnRoute(segs[0], &on, db.Session()), -1);

  EXPECT_EQ(route.IsSubRoute(&tail, db.Session()), 1);
  // An empty list counts as a sub-route of any route, while a null one does not.
  EXPECT_EQ(route.IsSubRoute(&none, db.Session()), 1);
  EXPECT_EQ(route.IsSubRoute(&longer, db.Session()), 0);
  EXPECT_EQ(route.IsSubRoute(&wrong, db.Session()), 0);
  EXPECT_EQ(route.IsSubRoute(nullptr, db.Session()), 0);
}

TEST(RouteList, ItemArraysAreOwnedAndDeepCopied) {
  ovnRouteElement_t source = Element(10, 1, 2);
  ovnCRouteList list;
  list.AddRouteElement(source);
  const ovnRouteElement_t* stored = list.GetRouteElementPtr(0);
  ASSERT_NE(stored->items, nullptr);
  // Different addresses show that storing an element copies its item array; fetching it below
  // makes another copy.
  EXPECT_NE(stored->items, source.items);
  ovnRouteElement_t out;
  ASSERT_EQ(list.GetRouteElement(0, &out), 0);
  EXPECT_NE(out.items, stored->items);
  EXPECT_EQ(out.itemCount, 2);
  EXPECT_EQ(out.items[1].kind, 2);
  // Dropping the source's array must leave the stored items readable.
  source.SetItems(nullptr, 0);
  EXPECT_EQ(list.GetRouteElementRef(0).items[0].text[41], 'z');
  // Asan reports a double free or a leak should any copy share its array.
}

TEST(RouteList, SerialFormRoundTripsAndAppends) {
  ovnCRouteList list(nullptr);
  list.AddRouteElement(Element(380, 0, 2));
  list.AddRouteElement(Element(100, 4));
  list.ComputeRemaining();
  const std::vector<uint8_t> form = Form(list);
  // A 16-byte header, 64 bytes for each element and 77 for each item; only the first element has
  // items, so 298 in all.
  ASSERT_EQ(form.size(), 16u + 2 * 64 + 2 * 77);

  ovnCRouteList back;
  back.AddRouteElement(Element(7, 7));
  ASSERT_EQ(Read(back, form), 0);
  ASSERT_EQ(back.GetSize(), 3u);  // appended after the element it had
  EXPECT_EQ(back.GetRouteElementRef(1).itemCount, 2);
  EXPECT_EQ(back.GetRouteElementRef(1).items[1].text[41], 'z');
  // Without the element that was there before, the list must serialize to the same bytes,
  // remaining times and distances included.
  back.RemoveRouteElement(0);
  EXPECT_EQ(Form(back), form);

  struct Case {
    const char* what;
    // The element count fills bytes 12 to 15 and an element's item count its last two, low byte
    // first, so 0x80 in the high byte makes either negative. Three items need 231 bytes, but only
    // 218 follow the first element.
    size_t at;
    uint8_t byte;
  } cases[] = {
      {"negative element count", 15, 0x80},
      {"element count past the form", 12, 9},
      {"negative item count", 16 + 63, 0x80},
      {"item count past the form", 16 + 62, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = form;
    bad[c.at] = c.byte;
    // The list already holds an element, so the size check catches both a lost element and a
    // partly appended form.
    ovnCRouteList kept;
    kept.AddRouteElement(Element(5, 5));
    EXPECT_EQ(Read(kept, bad), -1) << c.what;
    EXPECT_EQ(kept.GetSize(), 1u) << c.what;
  }
}
