// The route and saved-track overlays as the map view queries them: labels
// by route kind, the ends, the target point rule and the target line
// clipped to the view; the saved tracks from a real user store.
#include "mapscreens/routeoverlays.h"

#include <gtest/gtest.h>

#include "../../../UserData/tests/userstorefixture.h"
#include "cetest/deviceroot.h"
#include "mapscreens/mapsetup.h"
#include "mapscreens/savedtrackcache.h"
#include "navcommon/position.h"
#include "track/ovntrackline.h"

namespace {

const double kView[4] = {50.0, 0.0, 40.0, 10.0};  // north, west, south, east
const double kHome[2] = {5.0, 45.0};

OverlayRoute Route(int32_t kind, int32_t points) {
  OverlayRoute r;
  r.kind = kind;
  for (int32_t i = 0; i < points; ++i) r.positions.push_back({100000 * (i + 1), 4500000});
  return r;
}

std::vector<kxOverlayItem_t> Items(kxIOverlaySource& o) {
  std::vector<kxOverlayItem_t> out;
  if (!o.Query(kView, 0, kHome)) return out;
  kxOverlayItem_t item;
  while (o.NextItem(&item)) {
    out.push_back(item);
    item = kxOverlayItem_t{};
  }
  o.End();
  return out;
}

TEST(RouteOverlays, LabelsByRouteKindAndMarkersAtThePoints) {
  struct Case {
    int32_t kind;
    const char* first;
  } cases[] = {{2, "TR0000"}, {3, "BP0000"}, {1, "0000"}};
  for (const Case& c : cases) {
    RouteLineOverlay line(Route(c.kind, 4));  // the start and three points
    ASSERT_EQ(line.Labels().size(), 3u);
    EXPECT_EQ(line.Labels()[0], c.first);
    const auto items = Items(line);
    ASSERT_EQ(items.size(), 1u);  // once per query
    EXPECT_EQ(items[0].points.size(), 3u);
    EXPECT_EQ(items[0].style, 30);
    EXPECT_EQ(items[0].colour, 12);
    EXPECT_DOUBLE_EQ(items[0].points[0].lon, OverlayDegrees(200000));
    RouteMarkersOverlay markers(&line);
    const auto marks = Items(markers);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[2].name, line.Labels()[2]);
  }
  RouteLineOverlay empty(OverlayRoute{});
  EXPECT_TRUE(Items(empty).empty());
}

TEST(RouteOverlays, EndsNeedTwoPositions) {
  RouteEndsOverlay ends(Route(2, 3));
  const auto items = Items(ends);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_DOUBLE_EQ(items[0].position.lon, OverlayDegrees(100000));
  EXPECT_DOUBLE_EQ(items[1].position.lon, OverlayDegrees(300000));
  EXPECT_EQ(Items(ends).size(), 2u);  // again on the next query
  RouteEndsOverlay one(Route(2, 1));
  EXPECT_TRUE(Items(one).empty());
}

TEST(RouteOverlays, TheTargetPointRule) {
  struct Case {
    int32_t k, count, target, kAfter;
  } cases[] = {{3, 5, 3, 3}, {0, 5, 1, 0}, {1, 5, 1, 1}, {5, 5, 1, 0}, {7, 5, 1, 0}, {0, 1, -1, 0}};
  for (const Case& c : cases) {
    int32_t k = c.k;
    EXPECT_EQ(TargetPointIndex(&k, c.count), c.target) << c.k << "/" << c.count;
    EXPECT_EQ(k, c.kAfter);
  }
}

TEST(RouteOverlays, TheTargetLineIsClippedToTheView) {
  ovnPositionData_t here;
  here.m_dLongitude = 5.0;
  here.m_dLatitude = 45.0;
  here.m_nFixState = OVN_FIX_STATE_VALID;
  PositionCache().Store(here);
  TargetLineOverlay inside(800000, 4800000, 61, 19);
  auto items = Items(inside);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NEAR(items[0].points[0].lon, 8.0, 1e-9);
  EXPECT_NEAR(items[0].points[1].lat, 45.0, 1e-9);
  EXPECT_EQ(items[0].style, 61);
  EXPECT_EQ(items[0].colour, 19);
  TargetLineOverlay across(2000000, 4500000);  // east of the view: cut at its edge
  items = Items(across);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NEAR(items[0].points[0].lon, 10.0, 1e-9);
  EXPECT_EQ(items[0].style, 23);
  here.m_dLongitude = 30.0;  // both ends outside
  PositionCache().Store(here);
  TargetLineOverlay outside(2000000, 4500000);
  EXPECT_TRUE(Items(outside).empty());
  PositionCache().Store(ovnPositionData_t{});
}

// The active track: new points since the last query are copied (the last
// one again); a restarted track fills the buffer from slot 0.
TEST(RouteOverlays, TheActiveTrackCopiesOnlyWhatCame) {
  cetest::TempDeviceRoot root("activetrack");
  ovnCTrackLine track(8, "\\ACT.TRK");
  ActiveTrackOverlay overlay;
  EXPECT_TRUE(Items(overlay).empty());  // no track
  overlay.SetTrack(&track);
  EXPECT_TRUE(Items(overlay).empty());  // no points
  auto add = [&](float lat, float lon) {
    ovnTrackPoint_t p{lat, lon, 0, 0};
    track.AddPoint(p, true);
  };
  add(45.0f, 5.0f);
  add(45.5f, 5.5f);
  auto items = Items(overlay);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].points.size(), 2u);
  EXPECT_DOUBLE_EQ(items[0].points[1].lon, 5.5);
  EXPECT_DOUBLE_EQ(items[0].points[1].lat, 45.5);
  EXPECT_EQ(items[0].style, 60);
  EXPECT_EQ(items[0].colour, 13);
  add(46.0f, 6.0f);
  items = Items(overlay);
  ASSERT_EQ(items[0].points.size(), 3u);
  EXPECT_DOUBLE_EQ(items[0].points[2].lon, 6.0);
  while (!track.Clear()) {
  }
  add(10.0f, 1.0f);
  items = Items(overlay);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].points.size(), 1u);  // from slot 0 again
  EXPECT_DOUBLE_EQ(items[0].points[0].lon, 1.0);
  EXPECT_EQ(overlay.Base(), 0);
  // More points than the track keeps, queried as they come: the window
  // moves on and the item holds the track's points in its order.
  for (int i = 1; i <= 12; ++i) {
    add(10.0f + static_cast<float>(i), 1.0f + static_cast<float>(i));
    items = Items(overlay);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].points.size(), track.GetPointCount()) << i;
    for (uint16_t k = 0; k < track.GetPointCount(); ++k)
      EXPECT_DOUBLE_EQ(items[0].points[k].lon, track.GetPoint(k)->m_fLongitude) << i << " " << k;
  }
  EXPECT_GT(overlay.Base(), 0);
}

class SavedTrackOverlay : public UserStoreTest {};

TEST_F(SavedTrackOverlay, OneItemPerSegmentOfTheShownTracks) {
  CSavedTrackCache::Instance().Clear();
  ctx_.BeginTransOrThrow();
  TrackRecord t;
  ASSERT_EQ(0, CreateTrackRecord(ctx_, t));
  ASSERT_TRUE(t.GetName().Set(u"Ridge"));
  ASSERT_TRUE(t.GetField9().Set(1));
  t.WriteOrThrow();
  for (int seg = 0; seg < 2; ++seg) {
    TrackSegmentRecord s;
    ASSERT_EQ(0, CreateTrackSegmentRecord(ctx_, s));
    s.GetRef101801().BindOrThrow(t);
    ovnCUDSRecordPtr count;
    ASSERT_EQ(0, ctx_.CreateObject(1032, count.Receive()));
    ASSERT_TRUE(UdsIntField(count.get(), 2).Set(2));
    s.GetRef101805().BindOrThrow(TrackPointCountRecord(count.get()));
    s.WriteOrThrow();
    for (int i = 0; i < 2; ++i) {
      TrackPointRecord p;
      ASSERT_EQ(0, CreateTrackPointRecord(ctx_, p));
      ASSERT_TRUE(p.GetField2().Set(45.0 + i));
      ASSERT_TRUE(p.GetField3().Set(5.0 + seg));
      p.GetRef101901().BindOrThrow(s);
      p.WriteOrThrow();
    }
  }
  ctx_.CommitOrThrow();
  CSavedTrackCache::Instance().Load(ctx_);
  SavedTracksOverlay overlay;  // its own pass finds no engine store: the cache stays
  const auto items = Items(overlay);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].points.size(), 2u);
  EXPECT_DOUBLE_EQ(items[1].points[0].lon, 6.0);
  EXPECT_EQ(items[0].style, kSavedTrackLineStyle);
  CSavedTrackCache::Instance().Clear();
}

}  // namespace
