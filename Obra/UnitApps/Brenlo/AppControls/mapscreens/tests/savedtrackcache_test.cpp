// The saved-track cache over a real user store: tracks written with their
// segments, point counts and points; passes that refresh, add and drop;
// the segment walk of the shown tracks.
#include "mapscreens/savedtrackcache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../UserData/tests/userstorefixture.h"
#include "kx/mapview/palette.h"

namespace {

class SavedTracks : public UserStoreTest {
 protected:
  void SetUp() override {
    UserStoreTest::SetUp();
    kxMapPaletteReset(nullptr, nullptr);
    Cache().Clear();
  }
  void TearDown() override {
    Cache().Clear();
    UserStoreTest::TearDown();
  }
  static CSavedTrackCache& Cache() { return CSavedTrackCache::Instance(); }
  // A track of segments given as their (lon, lat) points, each segment with
  // its point count record; the track's object id.
  int32_t Write(const std::vector<std::vector<std::pair<double, double>>>& segments, bool shown,
                uint32_t colour = 0, int32_t countOverride = -1) {
    ctx_.BeginTransOrThrow();
    TrackRecord t;
    EXPECT_EQ(0, CreateTrackRecord(ctx_, t));
    EXPECT_TRUE(t.GetName().Set((u"T" + std::u16string(1, char16_t(u'a' + m_serial++))).c_str()));
    EXPECT_TRUE(t.GetField8().Set(static_cast<int32_t>(colour)));
    EXPECT_TRUE(t.GetField9().Set(shown ? 1 : 0));
    t.WriteOrThrow();
    for (const auto& points : segments) {
      TrackSegmentRecord s;
      EXPECT_EQ(0, CreateTrackSegmentRecord(ctx_, s));
      s.GetRef101801().BindOrThrow(t);
      ovnCUDSRecordPtr count;
      EXPECT_EQ(0, ctx_.CreateObject(1032, count.Receive()));
      EXPECT_TRUE(
          UdsIntField(count.get(), 2)
              .Set(countOverride >= 0 ? countOverride : static_cast<int32_t>(points.size())));
      s.GetRef101805().BindOrThrow(TrackPointCountRecord(count.get()));
      s.WriteOrThrow();
      for (const auto& [lon, lat] : points) {
        TrackPointRecord p;
        EXPECT_EQ(0, CreateTrackPointRecord(ctx_, p));
        EXPECT_TRUE(p.GetField2().Set(lat));
        EXPECT_TRUE(p.GetField3().Set(lon));
        p.GetRef101901().BindOrThrow(s);
        p.WriteOrThrow();
      }
    }
    ctx_.CommitOrThrow();
    return t.GetOID();
  }
  void SetShown(int32_t nth, bool shown) {
    TrackRecordSet set;
    OpenTrackSet(ctx_, set);
    for (int i = 0; set.Next(); ++i) {
      if (i != nth) continue;
      TrackRecord t = set.GetCurrent();
      ctx_.BeginTransOrThrow();
      EXPECT_TRUE(t.GetField9().Set(shown ? 1 : 0));
      t.WriteOrThrow();
      ctx_.CommitOrThrow();
    }
  }
  void DeleteTrack(int32_t nth) {
    TrackRecordSet set;
    OpenTrackSet(ctx_, set);
    for (int i = 0; set.Next(); ++i)
      if (i == nth) {
        ctx_.BeginTransOrThrow();
        TrackRecord t = set.GetCurrent();
        EXPECT_EQ(0, t.Delete());
        ctx_.CommitOrThrow();
        return;
      }
  }
  // Every segment handed out, as "colour:lon,lat lon,lat".
  std::vector<std::string> Walk() {
    std::vector<std::string> out;
    if (!Cache().BeginEnum()) return out;
    SavedTrackSegment s;
    while (Cache().NextSegment(&s)) {
      std::string line = std::to_string(s.colour) + ":";
      for (int32_t i = 0; i < s.count; ++i)
        line += (i ? " " : "") + std::to_string(static_cast<int>(s.points[2 * i])) + "," +
                std::to_string(static_cast<int>(s.points[2 * i + 1]));
      EXPECT_EQ(s.lineStyle, kSavedTrackLineStyle);
      out.push_back(line);
    }
    return out;
  }
  int m_serial = 0;
};

TEST_F(SavedTracks, ShownTracksAreCachedWithoutUnfixedPointsOrEmptySegments) {
  EXPECT_FALSE(Cache().BeginEnum());                            // empty
  Write({{{1, 2}, {0, 0}, {3, 4}}, {{5, 6}}}, true, 0x0000FF);  // red
  Write({{{7, 8}}}, false);                                     // not shown
  Write({{}}, true, 0, 0);                                      // only a zero count
  EXPECT_EQ(Cache().Load(ctx_), 1);
  const int32_t red = NearestTrackPaletteColour(0xFF, 0, 0);
  // Found when the cache was built: a skipped (0, 0) point left a (0, 0)
  // point at the end of its segment, which the overlay then drew.
  EXPECT_EQ(Walk(), (std::vector<std::string>{std::to_string(red) + ":1,2 3,4",
                                              std::to_string(red) + ":5,6"}));
}

TEST_F(SavedTracks, PassesRefreshHideAndDropTracks) {
  Write({{{1, 1}}}, true);
  Write({{{2, 2}}}, true);
  Write({{{3, 3}}}, true);
  ASSERT_EQ(Cache().Load(ctx_), 3);
  SetShown(1, false);  // hidden: kept, not walked
  EXPECT_EQ(Cache().Load(ctx_), 3);
  EXPECT_EQ(Walk().size(), 2u);
  SetShown(1, true);
  EXPECT_EQ(Cache().Load(ctx_), 3);
  EXPECT_EQ(Walk().size(), 3u);
  DeleteTrack(0);  // gone: the later entries move down
  {
    TrackRecordSet set;
    OpenTrackSet(ctx_, set);
    ASSERT_EQ(Count(set), 2);
  }
  EXPECT_EQ(Cache().Load(ctx_), 2);
  const auto walked = Walk();
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_NE(walked[0].find(":2,2"), std::string::npos);
  EXPECT_NE(walked[1].find(":3,3"), std::string::npos);
}

TEST_F(SavedTracks, AtMostFortyTracks) {
  for (int i = 0; i < 41; ++i) Write({{{i + 1.0, 1}}}, true);
  EXPECT_EQ(Cache().Load(ctx_), kSavedTrackSlots);
  EXPECT_EQ(Cache().Load(ctx_), kSavedTrackSlots);
}

TEST(SavedTrackColours, NearestOfTheTwelveTrackColours) {
  kxMapPaletteReset(nullptr, nullptr);
  for (int32_t index : {8, 13, 15, 19}) {
    const uint32_t c = static_cast<uint32_t>(kxMapPaletteGet(index));
    const auto r = static_cast<uint8_t>(8 * ((c >> 11) & 0x1F));
    const auto g = static_cast<uint8_t>(4 * ((c >> 5) & 0x3F));
    const auto b = static_cast<uint8_t>(8 * (c & 0x1F));
    const int32_t found = NearestTrackPaletteColour(r, g, b);
    EXPECT_EQ(kxMapPaletteGet(found), kxMapPaletteGet(index)) << index;
  }
}

}  // namespace
