// The plug-in through the storage access provider, as the object store
// uses it: queued activation, UdaMountEx, databases served by name,
// segments by key, function-mode reads, crash recovery against the parent
// database, transactions and streams.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include <ce/bytes.h>
#include <ce/cedb_wire.h>
#include <ce/error.h>
#include <ce/module.h>
#include <ce/time.h>

#include "lodeaccess/uda.h"
#include "lodeaccess/uda_backend.h"
#include "stow_functions.h"
#include "stow_test_util.h"

using namespace stowtest;

namespace {

constexpr const char16_t* kVolume = u"\\Data\\store.uds";
constexpr const char16_t* kLayout = u"bbox(2,3);distance(2,3)";

DWORD LastError() { return GetLastError(); }
// The plug-in's codes are negative, while the last error is unsigned: -200006 is compared as
// 4294767290.
DWORD Code(LONG c) { return static_cast<DWORD>(c); }

// Reads the local clock, not UTC, in 100 ns units. The time mark of a segment is compared with
// these values, so both must use the same clock.
uint64_t NowTicks() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Owns the mount and the handles passed to Keep. A test that unmounts by itself must first close
// its handles and then clear mounted_, or TearDown would do both a second time.
class PluginTest : public DeviceRootTest {
 protected:
  void TearDown() override {
    // Handles go before the unmount, and the unmount before the base class takes down the device
    // root that holds the volume.
    for (HANDLE h : handles_) UdaCloseHandle(h);
    if (mounted_) UdaUnmount(&guid_);
    DeviceRootTest::TearDown();
  }

  // Queues the plug-in for the Trail table (and any extra names) and
  // mounts the volume, as the object store opens a store.
  void Mount(const std::vector<const char16_t*>& extra = {}, const char16_t* parent = nullptr) {
    // names and params stay parallel: Trail carries the layout, each extra name an empty parameter
    // string.
    std::vector<LPCWSTR> names = {u"Trail"}, params = {kLayout};
    for (auto* n : extra) names.push_back(n), params.push_back(u"");
    ASSERT_TRUE(UdaActivateStorage(u"Stowvol.dll", params.data(), names.data(),
                                   static_cast<DWORD>(names.size())));
    // The parent is set between activation and mount, because the repair that compares segments
    // with the parent's rows has already run when the mount returns.
    if (parent) UdaSetDependentDatabase(u"Trail", parent);
    guid_ = CEGUID{};
    // A failed assertion returns from this helper only, not from the test, and leaves mounted_
    // false so that TearDown skips the unmount.
    ASSERT_TRUE(UdaMountEx(nullptr, &guid_, kVolume, nullptr, 4)) << LastError();
    mounted_ = true;
  }

  CEOID CreateDb(const std::u16string& name, const std::vector<CEPROPID>& props,
                 const std::vector<CEPROPID>& sortKeys = {}) {
    CEDBASEINFOEX info{};
    info.wVersion = CEDBASEINFOEX_VERSION;
    info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
    // No terminator is copied; it comes from the zeroed info, so the name must be shorter than
    // szDbaseName.
    std::memcpy(info.szDbaseName, name.data(), name.size() * 2);
    info.wNumSortOrder = sortKeys.empty() ? 0 : 1;
    info.rgSortSpecs[0].wVersion = SORTORDERSPECEX_VERSION;
    info.rgSortSpecs[0].wNumProps = static_cast<WORD>(sortKeys.size());
    for (size_t i = 0; i < sortKeys.size(); ++i) info.rgSortSpecs[0].rgPropID[i] = sortKeys[i];
    std::vector<CEPROPSPEC> specs(props.size());
    static const char16_t* names[] = {u"TSID", u"Lat", u"Lon", u"Alt", u"Speed", u"TimeStamp"};
    for (size_t i = 0; i < props.size(); ++i) {
      specs[i].wVersion = CEPROPSPEC_VERSION;
      specs[i].propid = props[i];
      // Names are given by position and start over after six, so a seventh property would be
      // called TSID again.
      specs[i].pwszPropName = const_cast<LPWSTR>(names[i % 6]);
      specs[i].cchPropName = static_cast<DWORD>(std::char_traits<char16_t>::length(names[i % 6]));
    }
    return UdaCreateDatabase(&guid_, &info, static_cast<WORD>(specs.size()), specs.data());
  }
  CEOID CreateTrail() { return CreateDb(u"Trail", TrailProps(), {Pid(1, CEVT_I4)}); }

  HANDLE Keep(HANDLE h) {
    handles_.push_back(h);
    return h;
  }
  void Close(HANDLE h) {
    // Taken off the list first, so that TearDown does not close the handle again.
    std::erase(handles_, h);
    EXPECT_TRUE(UdaCloseHandle(h));
  }
  HANDLE Session() { return Keep(UdaCreateSession(&guid_)); }
  // Opens Trail in record mode, or in function mode m (key flags 0xFF00 | m).
  HANDLE OpenTrail(HANDLE session, WORD mode = 0) {
    SORTORDERSPECEX sort{};
    sort.wVersion = SORTORDERSPECEX_VERSION;
    sort.wNumProps = 1;
    sort.rgPropID[0] = Pid(1, CEVT_I4);
    sort.wKeyFlags = static_cast<WORD>(mode ? 0xFF00 | mode : 0);
    CEOID oid = 0;
    HANDLE h = UdaOpenDatabase(session, &guid_, &oid, u"Trail", &sort, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, h) << LastError();
    return Keep(h);
  }
  CEOID Write(HANDLE db, int32_t key, const Point& p) {
    auto props = PointProps(key, p);
    return UdaWriteRecordProps(db, 0, static_cast<WORD>(props.size()), props.data());
  }
  // Reads the current record (or function results) into a copy.
  std::vector<CEPROPVAL> Read(HANDLE db, CEOID* oid = nullptr) {
    // The null buffer makes the provider lend its own memory, which is copied and handed back
    // before returning. The copy is shallow: numbers and times survive, but a value held by
    // pointer would not outlive the free.
    WORD count = 0;
    LPBYTE buffer = nullptr;
    DWORD size = 0;
    const CEOID id = UdaReadRecord(db, 0, &count, nullptr, &buffer, &size, nullptr);
    if (oid) *oid = id;
    // Failure gives an empty vector and no test failure, so callers check the size before they
    // index.
    if (!id || !buffer) return {};
    auto* v = reinterpret_cast<CEPROPVAL*>(buffer);
    std::vector<CEPROPVAL> out(v, v + count);
    DWORD provider = 0;
    EXPECT_TRUE(UdaGetProviderID(db, &provider));
    EXPECT_TRUE(UdaFreeRecordMemory(&guid_, provider, buffer));
    return out;
  }
  // The function results of the segment of key, through a function-mode
  // handle (a seek for the first value equal to the key).
  std::vector<CEPROPVAL> Results(HANDLE fdb, int32_t key) {
    // Function mode is positioned by key, like a record read, but the Read that follows yields the
    // segment's aggregates, with the key as value 0.
    CEPROPVAL k = I4(1, key);
    if (!UdaSeekDatabase(fdb, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&k), 1,
                         nullptr))
      return {};
    return Read(fdb);
  }
  std::string Segment(DWORD key) const {
    char name[64];
    // The key is written as eight hex digits: 0x20 gives Data/store.uds.Trail_00000020.db.
    std::snprintf(name, sizeof name, "Data/store.uds.Trail_%08x.db", key);
    return name;
  }

  CEGUID guid_{};
  bool mounted_ = false;
  std::vector<HANDLE> handles_;
};

TEST_F(PluginTest, TwoKeysLandInTwoSegmentsReadInSegmentOrder) {
  Mount();
  const CEOID trail = CreateTrail();
  // Ids with 0xF in the top four bits belong to the plug-in, so this shows that it, and not the
  // volume's own store, created the database.
  ASSERT_EQ(0xF0000000u, trail & 0xF0000000u) << LastError();
  HANDLE s = Session();
  HANDLE db = OpenTrail(s);
  // A record id is the segment number shifted left by 20, plus a record number that starts at 11.
  // Segments are numbered as they are created, not by key: 0x20 comes first and gets 1, 0x10 gets
  // 2.
  EXPECT_EQ((1u << 20) | 11, Write(db, 0x20, {45, 7, 1, 1, 1}));
  EXPECT_EQ((1u << 20) | 12, Write(db, 0x20, {45.001, 7, 1, 1, 2}));
  EXPECT_EQ((2u << 20) | 11, Write(db, 0x10, {46, 8, 1, 1, 3}));
  EXPECT_EQ((1u << 20) | 13, Write(db, 0x20, {45.002, 7.001, 1, 1, 4}));
  EXPECT_TRUE(Exists(Segment(0x20)));
  EXPECT_TRUE(Exists(Segment(0x10)));
  // Two segments take 16 bytes here; the rollback test finds the same file at 0 bytes once its
  // last segment is gone.
  EXPECT_EQ(16u, SizeOf("Data/store.uds.Trail.dat"));
  EXPECT_TRUE(Exists("Data/store.uds.Trail.r"));

  // A record without the key property.
  CEPROPVAL lat = R8(2, 1.0);
  EXPECT_EQ(0u, UdaWriteRecordProps(db, 0, 1, &lat));
  EXPECT_EQ(Code(-200006), LastError());

  // The walk follows segment number and then record number, so the point written last, number 13
  // of segment 1, comes before the one written to segment 2 ahead of it.
  const CEOID want[] = {(1u << 20) | 11, (1u << 20) | 12, (1u << 20) | 13, (2u << 20) | 11};
  std::vector<CEOID> seen;
  for (CEOID id = UdaSeekDatabase(db, CEDB_SEEK_BEGINNING, 0, 0, nullptr); id;
       id = UdaSeekDatabase(db, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
    CEOID read = 0;
    auto rec = Read(db, &read);
    EXPECT_EQ(id, read);
    ASSERT_EQ(6u, rec.size());
    EXPECT_EQ(id >> 20 == 1 ? 0x20 : 0x10, rec[0].val.lVal);
    seen.push_back(id);
  }
  EXPECT_EQ(std::vector<CEOID>(std::begin(want), std::end(want)), seen);
  // The code is left by the seek that ran off the end, so it has to be read before another call
  // can replace it.
  EXPECT_EQ(25u, LastError());

  // Packed segments keep no deletion mark.
  EXPECT_FALSE(UdaDeleteRecord(db, want[0]));
  EXPECT_EQ(Code(-200020), LastError());

  // A pointer the plug-in did not lend is not freed.
  DWORD provider = 0;
  ASSERT_TRUE(UdaGetProviderID(db, &provider));
  EXPECT_EQ(1u, provider);
  CEPROPVAL mine[2] = {};
  EXPECT_FALSE(UdaFreeRecordMemory(&guid_, provider, mine));
}

TEST_F(PluginTest, FunctionModeReadsGiveEachSegmentsAggregates) {
  Mount();
  ASSERT_NE(0u, CreateTrail());
  HANDLE s = Session();
  HANDLE db = OpenTrail(s);
  // The fourth point of the first track lowers both minima after the others have set them, giving
  // a box from (44.9, 6.5) to (45.0035, 7.001). The second track adds negative latitudes.
  const std::vector<Point> track[2] = {{{45, 7, 0, 0, 0},
                                        {45.001, 7.0005, 0, 0, 0},
                                        {45.0035, 7.001, 0, 0, 0},
                                        {44.9, 6.5, 0, 0, 0}},
                                       {{-33.5, 151.2, 0, 0, 0}, {-21, 140, 0, 0, 0}}};
  const int32_t keys[2] = {0x101, 0x102};
  // The two clock readings bracket every write, so each segment's time mark must fall between
  // them.
  const uint64_t before = NowTicks();
  for (int t = 0; t < 2; ++t)
    for (const Point& p : track[t]) ASSERT_NE(0u, Write(db, keys[t], p));
  const uint64_t after = NowTicks();

  // Mode 1 returns the bounding box, 2 the point count, 3 the time mark and 4 the path length.
  HANDLE box = OpenTrail(s, 1), count = OpenTrail(s, 2), mark = OpenTrail(s, 3),
         length = OpenTrail(s, 4);
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    // The plain computation: the extremes and the sum of table distances.
    double minLat = 1e9, minLon = 1e9, maxLat = -1e9, maxLon = -1e9, path = 0;
    // Each step is rounded to float before it is added to the double sum. The first point has no
    // predecessor and adds nothing.
    for (size_t i = 0; i < track[t].size(); ++i) {
      const Point& p = track[t][i];
      minLat = std::min(minLat, p.lat), maxLat = std::max(maxLat, p.lat);
      minLon = std::min(minLon, p.lon), maxLon = std::max(maxLon, p.lon);
      if (i)
        path += static_cast<float>(
            stowvol::SegmentDistance(track[t][i - 1].lat, track[t][i - 1].lon, p.lat, p.lon));
    }
    auto b = Results(box, keys[t]);
    ASSERT_EQ(5u, b.size());
    // The high word is the property number and the low word the type: property 1, type 3, a 32-bit
    // integer.
    EXPECT_EQ(0x00010003u, b[0].propid);
    EXPECT_EQ(keys[t], b[0].val.lVal);
    EXPECT_EQ(minLat, b[1].val.dblVal);
    EXPECT_EQ(minLon, b[2].val.dblVal);
    EXPECT_EQ(maxLat, b[3].val.dblVal);
    EXPECT_EQ(maxLon, b[4].val.dblVal);
    auto c = Results(count, keys[t]);
    ASSERT_EQ(2u, c.size());
    EXPECT_EQ(track[t].size(), c[1].val.ulVal);
    auto m = Results(mark, keys[t]);
    ASSERT_EQ(2u, m.size());
    // Property 2 with type 0x40, a FILETIME.
    EXPECT_EQ(0x00020040u, m[1].propid);
    const uint64_t at =
        (uint64_t{m[1].val.filetime.dwHighDateTime} << 32) | m[1].val.filetime.dwLowDateTime;
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
    auto l = Results(length, keys[t]);
    ASSERT_EQ(4u, l.size());
    // Packed coordinates are whole 1e-5 degrees, exact for these points.
    EXPECT_NEAR(path, l[1].val.dblVal, 1e-6 * path);
    // After the key and the length, the results carry the position of the last point, from which
    // the next step would be measured.
    EXPECT_EQ(track[t].back().lat, l[2].val.dblVal);
  }
  // A walk over the function results visits each segment once.
  std::vector<int32_t> walked;
  for (CEOID id = UdaSeekDatabase(count, CEDB_SEEK_BEGINNING, 0, 0, nullptr); id;
       id = UdaSeekDatabase(count, CEDB_SEEK_CURRENT, 1, 0, nullptr))
    walked.push_back(Read(count)[0].val.lVal);
  EXPECT_EQ((std::vector<int32_t>{0x101, 0x102}), walked);
}

TEST_F(PluginTest, RollbackRemovesNewSegmentsAndCommitRunsDeferredDeletions) {
  Mount();
  ASSERT_NE(0u, CreateTrail());
  HANDLE s = Session();
  HANDLE db = OpenTrail(s);
  // Written outside a transaction, so this segment, number 1, is the one that a rollback must
  // keep.
  ASSERT_NE(0u, Write(db, 0x40, {1, 1, 0, 0, 0}));
  ASSERT_TRUE(UdaBeginTransaction(s, CEDB_ISOLEVEL_DEFAULT));
  ASSERT_NE(0u, Write(db, 0x30, {1, 1, 0, 0, 0}));
  // The file of a new segment appears at once, not at commit, so the rollback has to delete it.
  EXPECT_TRUE(Exists(Segment(0x30)));
  // Removing a segment that existed before the transaction waits for it.
  EXPECT_TRUE(UdaRemoveChildren(s, 0, u"Trail", 0x40));
  EXPECT_TRUE(Exists(Segment(0x40)));
  ASSERT_TRUE(UdaEndTransaction(s, FALSE));
  EXPECT_FALSE(Exists(Segment(0x30)));
  EXPECT_TRUE(Exists(Segment(0x40)));  // the rollback dropped the deferred deletion

  ASSERT_TRUE(UdaBeginTransaction(s, CEDB_ISOLEVEL_DEFAULT));
  EXPECT_TRUE(UdaRemoveChildren(s, 0, u"Trail", 0x40));
  EXPECT_TRUE(Exists(Segment(0x40)));
  // TRUE commits, and only now does the file of 0x40 go.
  ASSERT_TRUE(UdaEndTransaction(s, TRUE));
  EXPECT_FALSE(Exists(Segment(0x40)));
  EXPECT_EQ(0u, SizeOf("Data/store.uds.Trail.dat"));
  // A missing segment is no error.
  EXPECT_TRUE(UdaRemoveChildren(s, 0, u"Trail", 0x40));
  // Freed segment numbers are reused, the first freed first.
  EXPECT_EQ((2u << 20) | 11, Write(db, 0x50, {1, 1, 0, 0, 0}));
  // The rollback freed number 2, held by 0x30, before the commit freed number 1, held by 0x40. So
  // 0x50 takes 2, 0x51 takes 1, and 0x52, with none left to reuse, takes 3.
  EXPECT_EQ((1u << 20) | 11, Write(db, 0x51, {1, 1, 0, 0, 0}));
  EXPECT_EQ((3u << 20) | 11, Write(db, 0x52, {1, 1, 0, 0, 0}));
}

TEST_F(PluginTest, StreamsMoveAWholeSegmentWithItsTimeMark) {
  Mount();
  ASSERT_NE(0u, CreateTrail());
  HANDLE s = Session();
  HANDLE db = OpenTrail(s);
  ASSERT_NE(0u, Write(db, 0x60, {9, 9, 0, 0, 0}));  // replaced by the stream
  // A stream is an 8-byte little-endian time mark followed by records of 7 * 16 = 112 bytes, here
  // 8 + 2 * 112 = 232 bytes in all.
  std::vector<uint8_t> bytes(8);
  const uint64_t prefix = 0x01D0A0B0C0D0E0F0ull;
  ce::put_le64(bytes.data(), prefix);
  const Point pts[] = {{45, 7, 100, 1.5, 11}, {45.001, 7.001, 101, 2.346, 12}};
  for (const Point& p : pts) {
    auto props = PointProps(0x9999, p);  // the key is the stream's
    // Slot 0 is the record header and stays zero; the six properties fill slots 1 to 6.
    uint8_t rec[7 * 16] = {};
    for (size_t k = 0; k < props.size(); ++k) WritePropVal32(rec + 16 * (k + 1), props[k]);
    bytes.insert(bytes.end(), rec, rec + sizeof rec);
  }
  HANDLE w = Keep(UdaOpenStream(db, 0x60, CEDB_STREAM_WRITE));
  ASSERT_NE(INVALID_HANDLE_VALUE, w) << LastError();
  DWORD done = 0;
  // In two pieces that split the prefix and a record.
  ASSERT_TRUE(UdaStreamWrite(w, bytes.data(), 5, &done));
  ASSERT_TRUE(UdaStreamWrite(w, bytes.data() + 5, static_cast<DWORD>(bytes.size() - 5), &done));
  // The count is that of the last call alone, 227 of the 232 bytes, not a running total.
  EXPECT_EQ(bytes.size() - 5, done);
  Close(w);

  HANDLE count = OpenTrail(s, 2), mark = OpenTrail(s, 3);
  // Two points, not three: the stream replaced the segment instead of adding to it.
  EXPECT_EQ(2u, Results(count, 0x60)[1].val.ulVal);
  auto m = Results(mark, 0x60);
  ASSERT_EQ(2u, m.size());
  // The mark is the one sent in the prefix, not the time at which the stream was written.
  EXPECT_EQ(prefix,
            (uint64_t{m[1].val.filetime.dwHighDateTime} << 32) | m[1].val.filetime.dwLowDateTime);

  HANDLE r = Keep(UdaOpenStream(db, 0x60, CEDB_STREAM_READ));
  ASSERT_NE(INVALID_HANDLE_VALUE, r);
  uint8_t small[4];
  // Four bytes cannot hold the 8-byte prefix, so the read is refused. It uses nothing up: the next
  // read still starts with the prefix, as the comparison below shows.
  EXPECT_FALSE(UdaStreamRead(r, small, 4, &done));
  EXPECT_EQ(Code(-200015), LastError());
  // Ten bytes more than the stream holds, so the second read asks for 192 and gets 182, which
  // shows that the end gives a short count and no error.
  std::vector<uint8_t> in(8 + 2 * 7 * 16 + 10);
  ASSERT_TRUE(UdaStreamRead(r, in.data(), 50, &done));
  EXPECT_EQ(50u, done);
  DWORD more = 0;
  ASSERT_TRUE(UdaStreamRead(r, in.data() + 50, static_cast<DWORD>(in.size() - 50), &more));
  EXPECT_EQ(8u + 2 * 7 * 16, done + more);
  EXPECT_EQ(prefix, ce::get_le64(in.data()));
  for (int i = 0; i < 2; ++i) {
    // Property n sits at offset 16 * n, after the header slot: key at 16, latitude at 32, speed at
    // 80.
    const uint8_t* rec = &in[8 + static_cast<size_t>(i) * 7 * 16];
    for (int b = 0; b < 16; ++b) ASSERT_EQ(0, rec[b]);  // packed records have no header
    CEPROPVAL key, lat, speed;
    ReadPropVal32(rec + 16, &key);
    ReadPropVal32(rec + 32, &lat);
    ReadPropVal32(rec + 80, &speed);
    EXPECT_EQ(0x60, key.val.lVal);
    EXPECT_EQ(pts[i].lat, lat.val.dblVal);
    // Speed is kept to two decimals, so 2.346 comes back as 2.35 while 1.5 is unchanged.
    EXPECT_EQ(i ? 2.35 : 1.5, speed.val.dblVal);
  }
  EXPECT_FALSE(UdaOpenStream(db, 0x60, 0x20000000u) != INVALID_HANDLE_VALUE);
  EXPECT_EQ(Code(-200006), LastError());
}

TEST_F(PluginTest, CatalogueOfAnEmptyVolumeIsMarkerAndCount) {
  // The bad names are queued for the plug-in too, so that creating them reaches it. A database
  // name becomes part of file names, so separators, a parent path, a colon and control characters
  // must be refused.
  Mount({u"a\\b", u"..", u"c:d", u"Tab\x01"});
  for (const char16_t* bad : {u"a\\b", u"..", u"c:d", u"Tab\x01"}) {
    SCOPED_TRACE(ce::to_utf8(bad));
    EXPECT_EQ(0u, CreateDb(bad, TrailProps(), {Pid(1, CEVT_I4)}));
    // 87 is ERROR_INVALID_PARAMETER.
    EXPECT_EQ(87u, LastError());
  }
  ASSERT_TRUE(UdaUnmount(&guid_));
  mounted_ = false;
  // Two little-endian 32-bit values: the marker 0xFFFFF002 and a count of 0, so the refused names
  // left no entry behind.
  EXPECT_EQ((std::vector<uint8_t>{0x02, 0xF0, 0xFF, 0xFF, 0, 0, 0, 0}),
            Bytes("Data/store.uds.vol"));
}

TEST_F(PluginTest, DatabasesKeepTheirDefinitionAcrossMounts) {
  Mount();
  // The emulation keeps a volume only with a database of its own.
  ASSERT_NE(0u, CreateDb(u"Seg", {Pid(1, CEVT_I4)}));
  const CEOID trail = CreateTrail();
  ASSERT_NE(0u, trail);
  // A sort order of four properties does not fit the catalogue.
  CEDBASEINFOEX info{};
  info.dwFlags = CEDB_VALIDSORTSPEC;
  std::memcpy(info.szDbaseName, u"Trail2", 12);
  info.wNumSortOrder = 1;
  info.rgSortSpecs[0].wNumProps = 4;
  EXPECT_EQ(0u, UdaCreateDatabase(&guid_, &info, 0, nullptr));
  HANDLE s = Session();
  HANDLE db = OpenTrail(s);
  ASSERT_NE(0u, Write(db, 5, {1, 2, 3, 4, 5}));
  BY_HANDLE_DB_INFORMATION by{};
  ASSERT_TRUE(UdaGetDbInformation(db, &by));
  EXPECT_EQ(trail, by.oidDbase);
  EXPECT_EQ(std::u16string(u"Trail"), std::u16string(by.infDatabase.szDbaseName));
  EXPECT_EQ(Pid(1, CEVT_I4), by.infDatabase.rgSortSpecs[0].rgPropID[0]);
  WORD n = 0;
  // With no ids or columns passed, the call only reports how many properties there are.
  ASSERT_TRUE(UdaGetDatabaseProps(db, &n, nullptr, nullptr));
  EXPECT_EQ(6, n);
  // Room for three characters and the terminator, so TimeStamp is cut to Tim.
  WCHAR name[4];
  CEPROPSPEC column{};
  column.pwszPropName = name;
  column.cchPropName = 4;
  CEPROPID id = Pid(6, CEVT_FILETIME);
  n = 1;
  ASSERT_TRUE(UdaGetDatabaseProps(db, &n, &id, &column));
  EXPECT_EQ(std::u16string(u"Tim"), std::u16string(name));  // cut to the caller's room
  // Every handle is closed before the unmount, and the list is cleared because the second mount
  // fills it anew.
  for (HANDLE h : handles_) UdaCloseHandle(h);
  handles_.clear();
  ASSERT_TRUE(UdaUnmount(&guid_));
  mounted_ = false;
  // The .r file exists while the table is in use and goes with a clean unmount. After a kill it
  // stays, and that tells the next mount to repair.
  EXPECT_FALSE(Exists("Data/store.uds.Trail.r"));

  Mount();
  s = Session();
  db = OpenTrail(s);
  HANDLE count = OpenTrail(s, 2);
  auto c = Results(count, 5);
  ASSERT_EQ(2u, c.size());
  // The one point written before the unmount is still counted, so the aggregates were read back
  // from the segment.
  EXPECT_EQ(1u, c[1].val.ulVal);
  CEOIDINFOEX oi{};
  CEOID oid = 0;
  ASSERT_NE(INVALID_HANDLE_VALUE,
            Keep(UdaOpenDatabase(s, &guid_, &oid, u"Trail", nullptr, 0, nullptr)));
  ASSERT_TRUE(UdaOidGetInfo(&guid_, oid, &oi));
  EXPECT_EQ(OBJTYPE_DATABASE, oi.wObjType);
  // The low 22 bits hold the position in the catalogue, counted from 1.
  EXPECT_EQ(1u, oid & 0x3FFFFF);  // the first database of the catalogue
}

// A writer killed in the middle of a track: the next open finds the marker,
// cuts the torn record, recomputes the aggregates and drops the segments
// whose track segment left the parent table.
TEST_F(PluginTest, AKilledWriterIsRepairedAtTheNextOpen) {
  // The fork comes before any mount, so the volume is open in the child alone and the parent
  // starts with no handles.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Mount();
    const CEOID seg = CreateDb(u"Seg", {Pid(1, CEVT_I4)});
    HANDLE s = UdaCreateSession(&guid_);
    CEOID oid = seg;
    HANDLE parent = UdaOpenDatabase(s, &guid_, &oid, nullptr, nullptr, 0, nullptr);
    CEPROPVAL v = I4(1, 1);
    // Both rows hold the value 1; what matters is their ids, which serve as segment keys below and
    // tie each segment to a row of Seg.
    const CEOID a = UdaWriteRecordProps(parent, 0, 1, &v);
    const CEOID b = UdaWriteRecordProps(parent, 0, 1, &v);
    if (!a || !b || !CreateTrail()) _exit(3);
    HANDLE db = OpenTrail(s);
    for (int i = 0; i < 5; ++i) Write(db, static_cast<int32_t>(a), {45 + i * 0.001, 7, 0, 0, 0});
    for (int i = 0; i < 3; ++i) Write(db, static_cast<int32_t>(b), {46 + i * 0.001, 8, 0, 0, 0});
    Write(db, 0x7777, {1, 1, 0, 0, 0});  // a key the parent never had
    char line[64];
    // The ids exist only in the child's memory, so they reach the parent process through a file.
    const int n = std::snprintf(line, sizeof line, "%u %u\n", a, b);
    std::FILE* f = std::fopen(Host("keys").c_str(), "w");
    if (!f || std::fwrite(line, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) _exit(4);
    // Closing flushes the line to the file; SIGKILL would discard what is still in the stdio
    // buffer.
    std::fclose(f);
    // No destructor, close or unmount runs, so the .r marker stays behind.
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // A child that gave up with exit code 3 or 4 fails here, before the files it left are examined.
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  unsigned a = 0, b = 0;
  std::FILE* f = std::fopen(Host("keys").c_str(), "r");
  ASSERT_TRUE(f);
  ASSERT_EQ(2, std::fscanf(f, "%u %u", &a, &b));
  std::fclose(f);
  ASSERT_TRUE(Exists("Data/store.uds.Trail.r"));
  ASSERT_TRUE(Exists(Segment(0x7777)));
  Append(Segment(a), {1, 2, 3, 4, 5, 6, 7, 8, 9});  // half a record

  // Naming Seg as parent lets the repair drop segments without a row there. The files are checked
  // before Trail is opened, so the mount alone must have done the work.
  Mount({}, u"Seg");
  EXPECT_FALSE(Exists(Segment(0x7777)));
  // A 512-byte header and five 20-byte records make 612 bytes; the nine appended bytes are gone
  // and no whole record was lost with them.
  EXPECT_EQ(512u + 5 * 20, SizeOf(Segment(a)));
  HANDLE s = Session();
  HANDLE count = OpenTrail(s, 2), length = OpenTrail(s, 4);
  EXPECT_EQ(5u, Results(count, static_cast<int32_t>(a))[1].val.ulVal);
  EXPECT_EQ(3u, Results(count, static_cast<int32_t>(b))[1].val.ulVal);
  EXPECT_TRUE(Results(count, 0x7777).empty());
  // Five points 0.001 degrees of latitude apart make four steps of about 111.1 m, some 444.4 m in
  // all.
  EXPECT_NEAR(4 * 111.1, Results(length, static_cast<int32_t>(a))[1].val.dblVal, 0.5);
}

// Entries the provider never calls, and edge cases of the table itself.
TEST_F(PluginTest, TableEntriesAnswerAsTheProviderExpects) {
  // Loads the module directly, so the calls below reach the table's functions without the provider
  // in between.
  HMODULE m = LoadLibraryW(u"Stowvol.dll");
  ASSERT_TRUE(m);
  auto entry =
      reinterpret_cast<PluggableStorageEntryFn>(GetProcAddress(m, "PluggableStorageEntry"));
  ASSERT_TRUE(entry);
  PluggableStorageTable t{};
  // Any recognisable non-null address would do: it shows that filling the table does not touch
  // slot 30.
  t.entry[30] = reinterpret_cast<void*>(&LastError);
  ASSERT_TRUE(entry(&t));
  EXPECT_EQ(reinterpret_cast<void*>(&LastError), t.entry[30]);  // left as it was
  for (int i = 0; i < kPluggableEntries; ++i)
    if (i != 30) {
      EXPECT_TRUE(t.entry[i]) << i;
    }
  auto owns = reinterpret_cast<PsOwnsOidFn>(t.entry[22]);
  // The ids tested are the two ends of the owned range and the one just below it.
  EXPECT_TRUE(owns(0xF0000000u));
  EXPECT_TRUE(owns(0xFFFFFFFFu));
  EXPECT_FALSE(owns(0xEFFFFFFFu));
  EXPECT_EQ(3u, reinterpret_cast<PsCapsFn>(t.entry[25])());
  uint8_t id[16] = {};
  reinterpret_cast<void* (*)(void*)>(t.entry[24])(id);
  EXPECT_EQ(0xD9, id[0]);
  EXPECT_EQ(0x98, id[15]);
  // Sessions: a second create under the same key answers 0.
  auto session = reinterpret_cast<PsSessionFn>(t.entry[7]);
  CEGUID g{1, 2, 3, 4};
  // A made-up value, used purely as the key under which the session is kept.
  HANDLE key = reinterpret_cast<HANDLE>(uintptr_t{0x4242});
  EXPECT_TRUE(session(key, &g));
  EXPECT_FALSE(session(key, &g));
  auto end = reinterpret_cast<PsTransFn>(t.entry[10]);
  EXPECT_TRUE(end(key, TRUE));  // never begun
  auto close = reinterpret_cast<PsHandleFn>(t.entry[8]);
  // Closing ends the session even though it answers 0: the same end call that succeeded above now
  // fails.
  EXPECT_FALSE(close(key));
  EXPECT_FALSE(end(key, TRUE));
  // Two mounts of one volume need two unmounts before the catalogue is written.
  auto mount = reinterpret_cast<PsMountFn>(t.entry[0]);
  auto unmount = reinterpret_cast<PsGuidFn>(t.entry[1]);
  ASSERT_TRUE(mount(&g, u"\\Data\\twice.uds", nullptr, 4));
  ASSERT_TRUE(mount(&g, u"\\Data\\twice.uds", nullptr, 4));
  // With the file removed, its absence after the first unmount proves that nothing was written,
  // and its return after the second that the last unmount writes it.
  std::filesystem::remove(root_ / "Data/twice.uds.vol");
  EXPECT_TRUE(unmount(&g));
  EXPECT_FALSE(Exists("Data/twice.uds.vol"));
  EXPECT_TRUE(unmount(&g));
  // Marker and count again, 4 bytes each, for a catalogue with no database.
  EXPECT_EQ(8u, SizeOf("Data/twice.uds.vol"));
  auto free = reinterpret_cast<PsFreeFn>(t.entry[34]);
  int mine = 0;
  EXPECT_FALSE(free(&mine));
}

}  // namespace
