// End to end: the object store opens a store whose layout serves its track
// point table from Stowvol, writes generated points and reads each track
// segment's bounding box, count, time mark and length through the table's
// storage-function indexes.
#include <cmath>

#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsapi.h"
#include "ovnudsopen.h"
#include "ovnudsstore.h"
#include "ovnvariantlist.h"
#include "stow_functions.h"
#include "uds/test/layoutwriter.h"
#include "stow_test_util.h"

using namespace stowtest;

namespace {

// Runs the object store on top of Stowvol from layout file to query result. SetUp writes a layout
// with a plain segment table and a point table that names Stowvol as its library; the test then
// opens the store, creates segments and points, and asks FunctionRow for each aggregate. The
// expected values are computed separately from the same coordinates after rounding them as the
// storage does. A segment's object id is the key that ties its points, its queries and its results
// together.
constexpr int32_t kSegment = 3001;
constexpr int32_t kTrail = 3002;

class StoreTest : public DeviceRootTest {
 protected:
  // The layout must be on disk before the test calls UDSOpen, which is given its path.
  void SetUp() override {
    DeviceRootTest::SetUp();
    using namespace lw;
    // All five Trail indexes use field 1 as their key. The flags 0xFF01 to 0xFF04 set the function
    // indexes apart from the ordinary IX_TSID, and FunctionRow selects one by its id, 7777778 for
    // the box.
    const std::vector<Table> tables = {
        {kSegment, u"TrackSeg", {{u"Name", 1, 0, CEVT_LPWSTR}}, {{{1}, u"IX_Name", 0, 1}}},
        {kTrail,
         u"Trail",
         {{u"TSID", 1, 0, CEVT_I4},
          {u"Lat", 2, 0, CEVT_R8},
          {u"Lon", 3, 0, CEVT_R8},
          {u"Alt", 4, 0, CEVT_R8},
          {u"Speed", 5, 0, CEVT_R8},
          {u"TimeStamp", 6, 0, CEVT_FILETIME}},
         {{{1}, u"IX_TSID", 0, 7777777},
          {{1}, u"IX_BBOX", 0xFF01, 7777778},
          {{1}, u"IX_Count", 0xFF02, 7777779},
          {{1}, u"IX_TimeMark", 0xFF03, 7777790},
          {{1}, u"IX_Length", 0xFF04, 7777791}},
         8,  // no object root
         0,
         u"Stowvol.dll",
         u"bbox(2,3);distance(2,3)"}};
    Put("Data/track.lay", lw::Write(lw::Layout{17, u"Tracks", tables, {}, {}}));
  }

  // The creation status is returned instead of asserted, so the caller has to check it before
  // using r.
  int32_t NewRecord(ovnCUDSStore* store, int32_t table, ovnCUDSRecordPtr& r) {
    ovnCUDSObject* made = nullptr;
    const int32_t st = store->GetContext()->InternalCreateObject(table, &made);
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    return st;
  }
  static ovnCStdVariant Int(int32_t v) {
    ovnCStdVariant x;
    x.VariantSetInt32(v);
    return x;
  }
  static ovnCStdVariant Real(double v) {
    ovnCStdVariant x;
    x.VariantSetDouble(v);
    return x;
  }
  // The one row of a storage-function index for a track segment.
  ovnCUDSRecordPtr FunctionRow(ovnCUDSStore* store, int32_t index, int32_t tsid) {
    // The seek key is a list with one entry, since the function indexes have one key field.
    ovnCUDSObjectPtr<ovnCDbVariantList> points(ovnCDbVariantList::Create());
    points->Add(Int(tsid));
    // The pivot joins index, equality seek and key list; the query carries it into OpenRowset.
    ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(new ovnCUDSQueryPivot(index, ovnSeekEqual, points));
    ovnCUDSObjectPtr<ovnCUDSQuery> q(new ovnCUDSQuery());
    q->SetQueryPivot(pivot);
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    ovnCUDSRecordPtr r;
    EXPECT_EQ(0, store->GetContext()->OpenRowset(kTrail, q, rs.Receive()));
    // An EXPECT does not stop the function, so a missing rowset is caught here before it is used.
    // The empty record then fails the caller's ASSERT_TRUE.
    if (!rs) return r;
    EXPECT_EQ(0, rs->MoveFirst());
    EXPECT_EQ(0, rs->GetRecord(r.Receive()));
    EXPECT_EQ(UDS_S_NOMOREROWS, rs->MoveNext()) << "one row per segment";
    return r;
  }
};

TEST_F(StoreTest, TrackPointTableReadsSegmentAggregatesThroughItsFunctionIndexes) {
  ovnCUDSInit p;
  // The init structure keeps bare pointers into these strings, so they must stay alive until
  // UDSOpen returns.
  const std::u16string volume = u"\\Data\\track.uds", layout = u"\\Data\\track.lay";
  p.m_strVolumeFile = volume.c_str();
  p.m_strLayoutFile = layout.c_str();
  ovnCUDSStore* raw = nullptr;
  ASSERT_EQ(0, UDSOpen(&p, &raw));
  ovnCUDSObjectPtr<ovnCUDSStore> store;
  store.Attach(raw);

  // Two generated tracks: a spiral of short steps and a line of long jumps.
  std::vector<std::vector<std::pair<double, double>>> tracks(2);
  // The radius grows with i, to 0.0117 degrees of latitude at i = 39, so the extremes of the box
  // fall inside the track and not simply at its ends.
  for (int i = 0; i < 40; ++i)
    tracks[0].emplace_back(47.0 + 0.0003 * i * std::cos(i * 0.3),
                           8.0 + 0.0004 * i * std::sin(i * 0.3));
  // Latitudes -10, 2.5, 15, 27.5 and 40 cross the equator, so negative values are covered too.
  for (int i = 0; i < 5; ++i) tracks[1].emplace_back(-10.0 + 12.5 * i, 100.0 - 3.0 * i);
  std::vector<int32_t> tsid;
  for (size_t t = 0; t < tracks.size(); ++t) {
    ovnCUDSRecordPtr seg;
    ASSERT_EQ(0, NewRecord(store, kSegment, seg));
    ovnCStdVariant name;
    name.VariantSetString(t ? u"Long" : u"Spiral", true);
    ASSERT_TRUE(seg->SetField(1, name));
    // The segment is written before its points because its object id becomes their TSID.
    ASSERT_EQ(0, seg->Write());
    tsid.push_back(seg->GetOID());
    for (const auto& [lat, lon] : tracks[t]) {
      ovnCUDSRecordPtr pt;
      ASSERT_EQ(0, NewRecord(store, kTrail, pt));
      ASSERT_TRUE(pt->SetField(1, Int(tsid.back())));
      ASSERT_TRUE(pt->SetField(2, Real(lat)));
      ASSERT_TRUE(pt->SetField(3, Real(lon)));
      ASSERT_TRUE(pt->SetField(4, Real(500)));
      ASSERT_TRUE(pt->SetField(5, Real(1.25)));
      ASSERT_EQ(0, pt->Write());
    }
  }
  // The points have a file of their own, named after the volume file and the table.
  EXPECT_TRUE(Exists("Data/track.uds.Trail.dat"));

  for (size_t t = 0; t < tracks.size(); ++t) {
    SCOPED_TRACE(t);
    // The plain computation over the stored (1e-5 degree) coordinates.
    std::vector<std::pair<double, double>> stored;
    // For example 47.0002866 is kept as 47.00029. Comparing with the unrounded input would miss
    // the tolerance of 1e-9 below.
    for (const auto& [lat, lon] : tracks[t])
      stored.emplace_back(std::round(lat * 1e5) / 1e5, std::round(lon * 1e5) / 1e5);
    // The starting limits lie outside every possible coordinate, so the first point replaces all
    // four.
    double minLat = 1e9, minLon = 1e9, maxLat = -1e9, maxLon = -1e9, length = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
      minLat = std::min(minLat, stored[i].first), maxLat = std::max(maxLat, stored[i].first);
      minLon = std::min(minLon, stored[i].second), maxLon = std::max(maxLon, stored[i].second);
      // The first point has no predecessor. Each step is narrowed to float before it joins the
      // double sum, so the expected length includes that rounding.
      if (i)
        length += static_cast<float>(stowvol::SegmentDistance(
            stored[i - 1].first, stored[i - 1].second, stored[i].first, stored[i].second));
    }
    ovnCUDSRecordPtr box = FunctionRow(store, 7777778, tsid[t]);
    ASSERT_TRUE(box);
    EXPECT_EQ(tsid[t], box->GetField(1)->VariantGetAs<int32_t>());
    // In a function row, fields 2 to 5 are the lowest latitude and longitude, then the highest.
    // The table's own names for those ordinals, such as Alt and Speed, do not apply.
    EXPECT_NEAR(minLat, box->GetField(2)->VariantGetAs<double>(), 1e-9);
    EXPECT_NEAR(minLon, box->GetField(3)->VariantGetAs<double>(), 1e-9);
    EXPECT_NEAR(maxLat, box->GetField(4)->VariantGetAs<double>(), 1e-9);
    EXPECT_NEAR(maxLon, box->GetField(5)->VariantGetAs<double>(), 1e-9);
    ovnCUDSRecordPtr count = FunctionRow(store, 7777779, tsid[t]);
    ASSERT_TRUE(count);
    // 40 for the spiral and 5 for the line.
    EXPECT_EQ(static_cast<int32_t>(tracks[t].size()), count->GetField(2)->VariantGetAs<int32_t>());
    ovnCUDSRecordPtr mark = FunctionRow(store, 7777790, tsid[t]);
    ASSERT_TRUE(mark);
    // Only the type is checked; the points were written without a TimeStamp, and no expected time
    // is computed.
    EXPECT_EQ(stdvt_time, mark->GetField(2)->VariantGetType());
    ovnCUDSRecordPtr len = FunctionRow(store, 7777791, tsid[t]);
    ASSERT_TRUE(len);
    // The tolerance is relative because the two tracks differ in length by orders of magnitude.
    EXPECT_NEAR(length, len->GetField(2)->VariantGetAs<double>(), 1e-6 * length);
  }
  store->Close();
}

}  // namespace
