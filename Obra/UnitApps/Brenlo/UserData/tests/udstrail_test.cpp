// Trails: saving the active track, copying, reversing, the detail screen's
// read and edit, and the trails drawn on the map.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ovnudsapi.h"

#include "cetest/ownprocess.h"
#include "userdata/udsscreenhook.h"
#include "userdata/udstrail.h"
#include "userstorefixture.h"

namespace {

// Drives the trail functions (save, copy, reverse, edit, show, load drawn) through ctx_ and checks
// them by reading the stored records back. Track makes points in memory as input for a save, while
// Write commits a trail's records directly, so copying or reversing can be tested without going
// through a save. Reading back goes from a trail's name to its segments and from each segment to
// its points; counts over whole tables also catch rows that no trail leads to. The messages shown
// to the user collect in hook_. StowvolTrails reuses the same helpers with the points kept in the
// plug-in.
class Trails : public ScreenHookTest {
 protected:
  // The value of point i is value0 + i, so a value read back tells which point it was: Track(4,
  // 100) gives 100 to 103. The seconds start at 1000 and go up by 5 a point.
  static std::vector<TrailPoint> Track(size_t n, double value0 = 0) {
    std::vector<TrailPoint> out;
    for (size_t i = 0; i < n; ++i)
      out.push_back({45.0 + i * 1e-4, 7.0 - i * 1e-4, value0 + static_cast<double>(i),
                     static_cast<uint32_t>(1000 + 5 * i)});
    return out;
  }
  // The third values of each segment of the trail, segments in set order.
  std::vector<std::vector<double>> Values(const char16_t* name) {
    std::vector<std::vector<double>> out;
    TrackRecord t = FindTrackByName(ctx_, name);
    // An unknown name gives the same empty list as a trail without segments; a test that must tell
    // the two apart looks the trail up itself.
    if (t.IsNull()) return out;
    TrackSegmentRecordSet segments = t.GetSegments();
    while (segments.Next()) {
      // The entry is added before the points are read, so a segment without points still counts in
      // the outer size.
      out.emplace_back();
      TrackPointRecordSet points = segments.GetCurrent().GetPoints();
      while (points.Next()) out.back().push_back(points.GetCurrent().GetField4().Get());
    }
    return out;
  }
  // Counts the points of the whole table, so points left behind without a trail show up here
  // although Values cannot reach them.
  int AllPoints() {
    TrackPointRecordSet set;
    return Count(OpenTrackPointSet(ctx_, set));
  }
  int AllTracks() {
    TrackRecordSet set;
    return Count(OpenTrackSet(ctx_, set));
  }
  // A trail of segments with the given third values, written directly.
  void Write(const char16_t* name, const std::vector<std::vector<double>>& segments,
             int32_t flags = 0, int32_t colour = 0) {
    // One transaction holds the trail with all its segments and points. A failed ASSERT returns
    // from this helper alone and skips the commit; the calling test goes on after it.
    ctx_.BeginTransOrThrow();
    TrackRecord t;
    ASSERT_EQ(0, CreateTrackRecord(ctx_, t));
    ASSERT_TRUE(t.GetName().Set(name));
    ASSERT_TRUE(t.GetField3().Set(u"comment"));
    ASSERT_TRUE(t.GetField8().Set(colour));
    ASSERT_TRUE(t.GetField9().Set(flags));
    t.WriteOrThrow();
    for (const auto& values : segments) {
      TrackSegmentRecord s;
      ASSERT_EQ(0, CreateTrackSegmentRecord(ctx_, s));
      s.GetRef101801().BindOrThrow(t);
      s.WriteOrThrow();
      for (double v : values) {
        TrackPointRecord p;
        ASSERT_EQ(0, CreateTrackPointRecord(ctx_, p));
        // The position follows the value too: v = 25 lies at latitude 65, longitude 33.
        ASSERT_TRUE(p.GetField2().Set(40 + v));
        ASSERT_TRUE(p.GetField3().Set(8 + v));
        ASSERT_TRUE(p.GetField4().Set(v));
        // The low half holds v seconds in units of 100 ns and the high half is fixed, so two
        // points lie as many seconds apart as their values differ. The product must fit 32 bits,
        // so v has to stay between 0 and 429.
        ASSERT_TRUE(p.GetField6().Set(FILETIME{static_cast<DWORD>(v * 1e7), 30000000}));
        p.GetRef101901().BindOrThrow(s);
        p.WriteOrThrow();
      }
    }
    ctx_.CommitOrThrow();
  }
};

TEST_F(Trails, SaveKeepsTheNewestPointsInOneSegment) {
  ASSERT_TRUE(SaveActiveTrackAsTrail(ctx_, u"Long walk", Track(12000)));
  const auto values = Values(u"Long walk");
  ASSERT_EQ(1u, values.size());
  ASSERT_EQ(kTrailMaxPoints, values[0].size());
  // The values went in as 0 to 11999; a first value of 2000 and a last of 11999 mean the oldest
  // 2000 points were dropped and 10000 kept.
  EXPECT_EQ(2000.0, values[0].front());
  EXPECT_EQ(11999.0, values[0].back());
  EXPECT_TRUE(hook_.shown.empty());

  // The point's time is 1970 plus its seconds, its position as recorded.
  TrackSegmentRecordSet segments = FindTrackByName(ctx_, u"Long walk").GetSegments();
  ASSERT_TRUE(segments.Next());
  TrackPointRecordSet points = segments.GetCurrent().GetPoints();
  ASSERT_TRUE(points.Next());
  TrackPointRecord first = points.GetCurrent();
  const FILETIME t = first.GetField6().Get();
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  const uint64_t value = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  // A FILETIME counts 100 ns units from 1601, and the first number is 1970 on that scale. The
  // first point kept is number 2000, at 1000 + 5 * 2000 = 11000 seconds.
  EXPECT_EQ(116444736000000000ull + (1000ull + 5 * 2000) * 10000000ull, value);
  EXPECT_DOUBLE_EQ(45.0 + 2000 * 1e-4, first.GetField2().Get());
  EXPECT_DOUBLE_EQ(7.0 - 2000 * 1e-4, first.GetField3().Get());
}

TEST_F(Trails, RefusedSavesStoreNothingAndSayWhy) {
  // One point, no point, and a name another trail has.
  ASSERT_TRUE(SaveActiveTrackAsTrail(ctx_, u"Taken", Track(3)));
  EXPECT_FALSE(SaveActiveTrackAsTrail(ctx_, u"Short", Track(1)));
  EXPECT_FALSE(SaveActiveTrackAsTrail(ctx_, u"Empty", {}));
  // These values start at 100, so the last check, which expects 0, 1, 2, would show a refused save
  // that replaced the old points or added to them.
  EXPECT_FALSE(SaveActiveTrackAsTrail(ctx_, u"Taken", Track(4, 100)));
  // One message for each refusal, in the order of the calls; the save that succeeded adds none.
  ASSERT_EQ(3u, hook_.shown.size());
  EXPECT_EQ(u"Trail Short cannot be Saved.", hook_.shown[0].text);
  EXPECT_EQ(u"Trail Empty cannot be Saved.", hook_.shown[1].text);
  EXPECT_EQ(u"Trail Taken cannot be Saved.", hook_.shown[2].text);
  EXPECT_EQ(1, AllTracks());
  EXPECT_EQ(3, AllPoints());
  EXPECT_EQ((std::vector<std::vector<double>>{{0, 1, 2}}), Values(u"Taken"));
}

TEST_F(Trails, CopyCarriesDetailsSegmentsAndPointsInOrder) {
  // Segments of different lengths make a merge or a swap visible, and flags of 5 set two separate
  // bits, so a copy of the lowest bit alone would fail.
  Write(u"Ridge", {{1, 2, 3}, {4, 5}}, 5, 0x00F800);
  ASSERT_TRUE(CopyTrail(ctx_, u"Ridge copy", u"Ridge"));
  EXPECT_EQ(Values(u"Ridge"), Values(u"Ridge copy"));
  TrackRecord copy = FindTrackByName(ctx_, u"Ridge copy");
  EXPECT_EQ(u"comment", std::u16string(copy.GetField3().Get().c_str()));
  EXPECT_EQ(0x00F800, copy.GetField8().Get());
  EXPECT_EQ(5, copy.GetField9().Get());
  // A missing source must not leave an empty target either: the count below stays at Ridge and its
  // copy.
  EXPECT_FALSE(CopyTrail(ctx_, u"Nothing", u"No such trail"));
  EXPECT_EQ(2, AllTracks());
}

// Refuses the write of every track point after the first few.
struct PointWriteLimit : ovnCUDSNotificationSink {
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    // Writes of trails and segments pass uncounted, and the record is tested for null before its
    // type is read.
    if (args->GetCode() != ovnNotifyBeforeWrite || args->GetRecord() == nullptr ||
        args->GetRecord()->GetObjectType() != 1019)
      return 0;
    // A nonzero result cancels the write. With allowed at 3, the first three points return 0 and
    // the fourth, making seen 4, is refused.
    return ++seen > allowed ? UDS_E_CANCELLED : 0;
  }
  int allowed = 0;
  int seen = 0;
};

TEST_F(Trails, CopyFailingHalfWayLeavesNoPartialTrail) {
  Write(u"Ridge", {{1, 2, 3}, {4, 5}});
  ovnCUDSObjectPtr<PointWriteLimit> sink(new PointWriteLimit());
  // The source has five points, so a limit of three lets part of the copy be written before the
  // refusal comes.
  sink->allowed = 3;
  // Registered after Write, so that the source's own five points are not counted against the
  // limit.
  ctx_.RegisterNotificationSink(sink);
  EXPECT_FALSE(CopyTrail(ctx_, u"Half", u"Ridge"));
  ctx_.RevokeNotificationSink(sink);
  EXPECT_TRUE(FindTrackByName(ctx_, u"Half").IsNull());
  // The whole tables hold just what Ridge has: one trail, two segments and five points. Rows of
  // the failed copy would show here even if no trail led to them.
  EXPECT_EQ(1, AllTracks());
  EXPECT_EQ(5, AllPoints());
  TrackSegmentRecordSet segments;
  EXPECT_EQ(2, Count(OpenTrackSegmentSet(ctx_, segments)));
}

TEST_F(Trails, ReverseRunsFromTheOldEndAndLeavesNoOldPoints) {
  Write(u"Loop", {{1, 2}, {3, 4}});
  ASSERT_TRUE(ReverseTrail(ctx_, u"Loop"));
  // Both orders turn round, the segments and the points inside each one; reversing one of them
  // alone would give {3, 4}, {1, 2} or {2, 1}, {4, 3}.
  EXPECT_EQ((std::vector<std::vector<double>>{{4, 3}, {2, 1}}), Values(u"Loop"));
  EXPECT_EQ(4, AllPoints());
  TrackSegmentRecordSet segments;
  EXPECT_EQ(2, Count(OpenTrackSegmentSet(ctx_, segments)));
  EXPECT_FALSE(ReverseTrail(ctx_, u"Missing"));
}

// Red ends in the lowest byte and blue in the third. For 0xFFFF the five red bits give 31 << 3 =
// 0xF8, the six green bits 63 << 2 = 0xFC and the five blue bits 0xF8; the low bits of each byte
// stay zero and are not filled up.
TEST_F(Trails, ColourFrom565PutsEachChannelAtTheTopOfItsByte) {
  const struct {
    uint16_t c;
    uint32_t stored;
  } cases[] = {
      {0xF800, 0x0000F8}, {0x07E0, 0x00FC00}, {0x001F, 0xF80000}, {0xFFFF, 0xF8FCF8}, {0, 0}};
  for (const auto& k : cases) EXPECT_EQ(k.stored, TrailColourFrom565(k.c)) << k.c;
}

TEST_F(Trails, DetailEditsAreStoredKeepingOtherFlagBits) {
  Write(u"Coast", {{1, 2}}, 6);
  // The first name finds the trail and the second is the one it gets.
  TrailDetailsEdit edit{u"Coast", u"Coast path", u"windy", 0x07E0, true};
  ASSERT_TRUE(SaveTrailDetails(ctx_, edit));
  TrackRecord t = FindTrackByName(ctx_, u"Coast path");
  ASSERT_FALSE(t.IsNull());
  EXPECT_EQ(u"windy", std::u16string(t.GetField3().Get().c_str()));
  EXPECT_EQ(0x00FC00, t.GetField8().Get());
  // Bit 0 is the drawn flag: 6 becomes 7 when it is set, and 6 again after the next edit clears
  // it, with bits 1 and 2 untouched.
  EXPECT_EQ(7, t.GetField9().Get());
  // Old and new name are equal here: the check for a name in use must not trip over the trail
  // being edited.
  edit = {u"Coast path", u"Coast path", u"calm", 0xF800, false};
  ASSERT_TRUE(SaveTrailDetails(ctx_, edit));
  EXPECT_EQ(6, FindTrackByName(ctx_, u"Coast path").GetField9().Get());
  // A rename onto another trail's name is dropped whole.
  Write(u"Other", {});
  edit = {u"Coast path", u"Other", u"lost", 0x001F, true};
  EXPECT_FALSE(SaveTrailDetails(ctx_, edit));
  EXPECT_EQ(u"calm",
            std::u16string(FindTrackByName(ctx_, u"Coast path").GetField3().Get().c_str()));
  EXPECT_FALSE(SaveTrailDetails(ctx_, {u"Gone", u"x", u"", 0, false}));
}

TEST_F(Trails, ShowReadsTheFirstSegmentWithItsStoredCountAndLength) {
  // The second segment, with its single 99, must not appear in the points or the count below.
  Write(u"Summit", {{0, 10, 25}, {99}}, 1, 0x123456);
  // What the store keeps of the first segment's points.
  TrackSegmentRecordSet segments = FindTrackByName(ctx_, u"Summit").GetSegments();
  ASSERT_TRUE(segments.Next());
  TrackSegmentRecord first = segments.GetCurrent();
  ovnCUDSRecordPtr count, length;
  ASSERT_EQ(0, ctx_.CreateObject(1032, count.Receive()));
  ASSERT_EQ(0, ctx_.CreateObject(1033, length.Receive()));
  ASSERT_TRUE(UdsIntField(count.get(), 2).Set(3));
  // The field carries a double: 1234.5 comes back with its fraction at the end.
  ASSERT_TRUE(UdsInt64Field(length.get(), 2).Set(1234.5));
  TrackPointCountRecord countRecord(count.get());
  TrackLengthRecord lengthRecord(length.get());
  // Count and length records refuse to be written or deleted by themselves. They are bound to
  // their segment instead, and the segment's write makes the length readable from the store.
  EXPECT_EQ(UDS_E_INTERNAL, countRecord.Write());
  EXPECT_EQ(UDS_E_INTERNAL, lengthRecord.Delete());
  first.GetRef101805().BindOrThrow(countRecord);
  first.GetRef101807().BindOrThrow(lengthRecord);
  first.WriteOrThrow();

  TrailDetails shown;
  // The lookup ignores letter case, while the name handed back is the stored spelling.
  ASSERT_EQ(0, ShowTrailDetails(ctx_, u"SUMMIT", shown));
  EXPECT_EQ(u"Summit", shown.name);
  EXPECT_EQ(u"comment", shown.comment);
  EXPECT_EQ(0x123456u, shown.colour);
  EXPECT_TRUE(shown.drawn);
  EXPECT_EQ(3, shown.pointCount);
  ASSERT_EQ(3u, shown.points.size());
  EXPECT_EQ(25.0, shown.points[2].value);
  // Seconds count from the segment's first point, here the one with value 0. Positions are in
  // units of 1e-5 degree, so latitude 40 + 25 becomes 6500000.
  EXPECT_EQ(25, shown.points[2].secondsFromStart);
  EXPECT_EQ(6500000, shown.points[2].position.lat);
  EXPECT_EQ(3300000, shown.points[2].position.lon);
  EXPECT_TRUE(shown.hasLength);
  EXPECT_DOUBLE_EQ(1234.5, shown.lengthMetres);

  Write(u"Bare", {});
  // The same struct is passed again with Summit's data still in it, so empty points and no length
  // also prove that the call clears old contents.
  ASSERT_EQ(0, ShowTrailDetails(ctx_, u"bare", shown));
  EXPECT_TRUE(shown.points.empty());
  EXPECT_FALSE(shown.hasLength);
  EXPECT_EQ(UDS_S_NOMOREROWS, ShowTrailDetails(ctx_, u"nowhere", shown));
}

TEST_F(Trails, AtMostFortyDrawnTrailsLoad) {
  // One trail more than the limit of 40, each with the drawn bit set.
  for (int i = 0; i < 41; ++i) {
    std::u16string name = u"T";
    for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
    Write(name.c_str(), {{1.0 * i}}, 1, i);
  }
  // Flags of 2 leave bit 0 clear, so this trail does not count as drawn.
  Write(u"Hidden", {{7}}, 2);
  std::vector<DrawnTrail> drawn;
  EXPECT_EQ(kMaxDrawnTrails, LoadDrawnTrails(ctx_, drawn));
  ASSERT_EQ(40u, drawn.size());
  for (const DrawnTrail& d : drawn) {
    EXPECT_NE(u"Hidden", d.name);
    ASSERT_EQ(1u, d.points.size());
  }
  // Trail i has colour i and its one point at latitude 40 + i, so the colour foretells the
  // position: colour 1 means 4100000. This ties points to their own trail without relying on the
  // order of loading.
  EXPECT_EQ(4000000 + 100000 * static_cast<int32_t>(drawn[1].colour), drawn[1].points[0].lat);
}

// The same store with the track points in the volume plug-in: a segment's
// count and length are the plug-in's aggregates.
class StowvolTrails : public Trails {
 protected:
  bool TrackPointsInStowvol() const override { return true; }
  // The plug-in the layout activates serves every store the process opens
  // after it: the store is opened, used and closed in the case's own process.
  void SetUp() override {}
  void TearDown() override {}
  void InOwnProcess(const std::function<void()>& body) {
    cetest::InOwnProcess([&] {
      // Called by its qualified name, because the override in this class does nothing. A fatal
      // failure in it merely returns, so the body is skipped by the test on the next line, and the
      // store is torn down either way.
      Trails::SetUp();
      if (!::testing::Test::HasFatalFailure()) body();
      Trails::TearDown();
    });
  }
};

TEST_F(StowvolTrails, DetailsReadThePluginsCountAndLength) {
  InOwnProcess([&] {
    const std::vector<TrailPoint> track = Track(25);
    ASSERT_TRUE(SaveActiveTrackAsTrail(ctx_, u"Plugged", track));
    // A segment's points read twice: the second read re-keys the store's
    // pooled rowset, which must still find the plug-in's rows.
    {
      TrackSegmentRecordSet segments = FindTrackByName(ctx_, u"Plugged").GetSegments();
      ASSERT_TRUE(segments.Next());
      const TrackSegmentRecord segment = segments.GetCurrent();
      EXPECT_EQ(25, Count(segment.GetPoints()));
      EXPECT_EQ(25, Count(segment.GetPoints()));
    }
    TrailDetails shown;
    ASSERT_EQ(0, ShowTrailDetails(ctx_, u"Plugged", shown));
    EXPECT_EQ(25, shown.pointCount);
    ASSERT_EQ(25u, shown.points.size());
    EXPECT_EQ(24.0, shown.points.back().value);
    // 24 steps of 1e-4 degree in latitude and longitude at 45 degrees north.
    ASSERT_TRUE(shown.hasLength);
    // A step is about 11.1 m north and 7.9 m west, together 13.6 m; 24 steps make 326.4 m, with 5
    // percent allowed for the way the earth's shape is reckoned.
    EXPECT_NEAR(24 * 13.6, shown.lengthMetres, 24 * 13.6 * 0.05);
  });
}

}  // namespace
