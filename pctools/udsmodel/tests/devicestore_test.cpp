// The device's user store reached over the link from a PC process: its
// folder and names asked of the device, written and read as typed objects,
// over the socket pair and over the USB cable bridge's frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "runtool.h"

#include "../../../remoteserver/tests/apiholder.h"
#include "../../../remoteserver/tests/devicelink.h"
#include "trekdemo/town.h"
#include "udsmodel/udslistcursor.h"
#include "udsmodel/udsstore.h"
#include "udsmodel/udssync.h"

namespace fs = std::filesystem;

namespace {

// A string without a buffer comes back as an empty one, so to_utf8 is not given a null pointer and
// an unset name compares equal to an empty name.
std::string Narrow(const ovnstring_t& s) { return s.c_str() ? ce::to_utf8(s.c_str()) : ""; }

class DeviceStore : public ::testing::TestWithParam<farhandtest::Carrier> {
 protected:
  // The order matters: the device's folder and settings are complete on disk before its process
  // starts, and the process runs before the PC side connects to it.
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterised test's name ends in a slash and an index, such as
    // "LongSchemaNameFailsBeforeAnyOpen/1". Left in, the slash would add a folder level to the
    // path below.
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id and the test's name, which includes the carrier's index, keep runs side by
    // side out of each other's folders.
    root_ = fs::temp_directory_path() / ("udsdevice_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "HDD" / "USER", "uds.bin"));
    // Device settings that name no usable layout: longer than the 256-byte
    // answer the PC takes, or empty.
    std::string schema;
    // At two bytes a character 200 letters come to 400 bytes, past the 256 named above, although
    // they would fit at one byte each.
    if (name.find("LongSchemaName") != std::string::npos) schema = std::string(200, 'x');
    // The value is two quote characters rather than an empty string, so the test on schema below
    // still writes the settings file.
    if (name.find("EmptySchemaName") != std::string::npos) schema = "\"\"";
    // Tests whose names match neither case leave schema empty and run without a settings file from
    // here.
    if (!schema.empty()) {
      fs::create_directories(root_ / "HDD" / "App");
      // The stream is a temporary and closes at the end of this statement, so the settings are on
      // disk before the device process starts.
      std::ofstream(root_ / "HDD" / "App" / "RlxSettings.ini")
          << "[UDS]\nShemaName = " << schema << "\n";
    }
    ASSERT_TRUE(link_.Start(root_.string()));
    api_ = farhandtest::ConnectRemoteApi();
    ASSERT_NE(nullptr, api_);
  }
  // The remote object goes before the link it was reached over, and the folder goes last because
  // the device process works inside it until Stop returns. GoogleTest calls this after a failed
  // SetUp too.
  void TearDown() override {
    farhandtest::ReleaseRemoteApi(api_);
    EXPECT_NE(0xFFFFFFFFu, link_.Stop(20000)) << "the device process did not end";
    fs::remove_all(root_);
  }
  ovnCRemoteAPI* Api() const { return static_cast<ovnCRemoteAPI*>(api_); }

  fs::path root_;
  // The parameter can be read already while the fixture is being constructed, so the carrier is
  // fixed before SetUp starts the link.
  farhandtest::DeviceLink link_{GetParam()};
  void* api_ = nullptr;
};

// Writes two waypoints through one store object, closes it, and reads them through a second one,
// so the result has to come from the volume and not from objects still held in memory.
TEST_P(DeviceStore, WaypointsWrittenHereAreTheDevices) {
  {
    ovnCUdsStore store;
    store.OpenDevice(Api(), 0, 0, u"");
    ASSERT_TRUE(store.IsOpened());
    for (const char16_t* name : {u"Harbour", u"Summit"}) {
      auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
      point.SetPositionOrThrow(60.25, 24.5);
      auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
      ASSERT_TRUE(wp.Name().Set(name));
      // The point has no write of its own. It reaches the volume through the waypoint's write,
      // which the longitude check after the reopening depends on.
      wp.Position().SetOrThrow(point);
      wp.WriteOrThrow();
    }
    store.Close();
  }
  // The volume is the device's file.
  EXPECT_TRUE(fs::exists(root_ / "HDD" / "USER" / "user1.uds"));
  ovnCUdsStore again;
  again.OpenDevice(Api(), 0, 0, u"");
  std::vector<std::string> names;
  {
    // Collections and objects go before their store closes.
    auto all = again.GetWayPoints();
    while (all.MoveNextOrThrow()) {
      auto wp = all.GetCurrentOrThrow();
      names.push_back(Narrow(wp.Name().Get()));
      // 24.5 has an exact binary form, so a plain equality holds after the trip through the
      // volume.
      EXPECT_EQ(24.5, wp.Position().Get().Longitude().Get());
    }
  }
  // A vector is compared, not a set, so the listing also has to give the waypoints in the order
  // they were written.
  EXPECT_EQ((std::vector<std::string>{"Harbour", "Summit"}), names);
  again.Close();
}

// The link is up here, and still a null object has to be refused with an exception. FAIL returns
// from the test at once if the open gets through.
TEST_P(DeviceStore, NoRemoteObjectFailsBeforeAnyOpen) {
  ovnCUdsStore store;
  try {
    store.OpenDevice(nullptr, 0, 0, u"");
    FAIL();
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_INTERNAL, e.GetStatus());
  }
  EXPECT_FALSE(store.IsOpened());
}

// Shared by the tests with unusable settings. ADD_FAILURE does not return, so after an unexpected
// success the state checks below still run and show how far the open went.
void ExpectOpenRefused(ovnCRemoteAPI* api, const fs::path& root) {
  ovnCUdsStore store;
  try {
    store.OpenDevice(api, 0, 0, u"");
    ADD_FAILURE() << "opened";
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_INTERNAL, e.GetStatus());
  }
  EXPECT_FALSE(store.IsOpened());
  // No volume may be left in the device's folder, which shows that the refusal came before a file
  // was created.
  EXPECT_FALSE(fs::exists(root / "HDD" / "USER" / "user1.uds"));
}

// The body is the same for both settings. SetUp picks the setting by looking for "LongSchemaName"
// or "EmptySchemaName" in the test's name, so renaming a test here changes what it tests.
TEST_P(DeviceStore, LongSchemaNameFailsBeforeAnyOpen) { ExpectOpenRefused(Api(), root_); }
TEST_P(DeviceStore, EmptySchemaNameFailsBeforeAnyOpen) { ExpectOpenRefused(Api(), root_); }

// The device's own user-data layer, run under the test's device root: its
// output and exit code (-1 when it could not run).
std::pair<int, std::string> DeviceLayer(const fs::path& root, const std::string& args) {
  // The -1 stays when the tool's folder is not set or the pipe cannot be opened, so a caller
  // expecting 0 fails instead of reading empty output as a success.
  std::pair<int, std::string> result{-1, ""};
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  if (!bin) return result;
  // DEVICE_ROOT is set for the child alone and this process keeps its own root. The arguments go
  // to the shell as given, so callers quote names with spaces, as in 'Ferry Run'.
  const std::string command =
      "DEVICE_ROOT='" + root.string() + "' timeout 60 " + bin + "/udsmodel_devicewriter " + args;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  // A line longer than the buffer arrives in pieces, which the appending joins again.
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), pipe)) result.second += buffer;
  // pclose gives a wait status, not an exit code. A tool ended by a signal has no exit code and is
  // reported as -1.
  const int status = ::pclose(pipe);
  result.first = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Five decimals in the same form as the device tool prints, so positions can be compared as text
// without a tolerance.
std::string Degrees(double lat, double lon) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.5f %.5f", lat, lon);
  return text;
}

// Positions as the device keeps them: whole 1e-5 degrees.
std::string Degrees(const trekdemo::GeoPoint& at) {
  // Rounds to the nearest whole step before printing: 47.123456 becomes 4712346 steps and prints
  // as 47.12346.
  return Degrees(std::lround(at.lat * 1e5) / 1e5, std::lround(at.lon * 1e5) / 1e5);
}

std::string Degrees(const ovnCUdsGeoPoint& p) {
  // A waypoint without a position gives a text that matches no coordinates, so it shows up as a
  // difference in the compared map.
  if (p.IsNull()) return "none";
  return Degrees(p.Latitude().Get(), p.Longitude().Get());
}

// Goes through both directions on one volume: the device tool writes and the PC model reads, then
// the PC model writes and the device tool reads. The tool runs while this test has no store open
// on the volume.
TEST_P(DeviceStore, DeviceWrittenDataReadsWholeAndPcWritesReadOnTheDevice) {
  if (!std::getenv("TREK_SYSTEM_DIR")) GTEST_SKIP() << "TREK_SYSTEM_DIR not set";
  ASSERT_EQ(0, DeviceLayer(root_, "write").first);
  const trekdemo::Town& town = trekdemo::DemoTown();
  std::map<std::string, std::string> expected;
  for (const auto& poi : town.pois) expected[poi.name] = Degrees(poi.at);
  expected["GC7MILL"] = Degrees(town.pois[2].at);  // the geocache's own waypoint

  ovnCUdsStore store;
  store.OpenDevice(Api(), 0, 0, u"");
  {
    // Keyed by name, since the order of the waypoints is not part of this check.
    std::map<std::string, std::string> got;
    auto wps = store.GetWayPoints();
    while (wps.MoveNextOrThrow()) {
      auto wp = wps.GetCurrentOrThrow();
      got[Narrow(wp.Name().Get())] = Degrees(wp.Position().Get());
    }
    EXPECT_EQ(expected, got);

    auto caches = store.GetGeoCaches();
    ASSERT_TRUE(caches.MoveNextOrThrow());
    auto cache = caches.GetCurrentOrThrow();
    EXPECT_EQ("Mill Wheel", Narrow(cache.Name().Get()));
    EXPECT_EQ("GC7MILL", Narrow(cache.WayPoint().Get().Name().Get()));
    // The finders are collected in a set, so the order in which the logs come back does not
    // matter.
    std::set<std::string> finders;
    auto logs = cache.Logs();
    while (logs.MoveNextOrThrow()) finders.insert(Narrow(logs.GetCurrentOrThrow().Finder().Get()));
    EXPECT_EQ((std::set<std::string>{"Bo", "Cy"}), finders);
    EXPECT_FALSE(caches.MoveNextOrThrow());

    // The device's list form read by the PC's cursor: the points in order.
    auto routes = store.GetRoutes();
    ASSERT_TRUE(routes.MoveNextOrThrow());
    auto route = routes.GetCurrentOrThrow();
    EXPECT_EQ("Town Tour", Narrow(route.Name().Get()));
    auto segments = route.Segments();
    ASSERT_TRUE(segments.MoveNextOrThrow());
    std::vector<std::string> order;
    auto cursor = segments.GetCurrentOrThrow().GetListCursor();
    int32_t status;
    // The loop ends on any status but 0, so the check after it is what tells the end of the list
    // from a failed move.
    while ((status = cursor.MoveNext()) == 0)
      order.push_back(Degrees(cursor.CurrentOrThrow<ovnCUdsViaPoint>().Position().Get()));
    EXPECT_EQ(UDS_S_FALSE, status);
    // Town entries 3, 7 and 10 are the ones the device tool puts into its route, in that order.
    EXPECT_EQ((std::vector<std::string>{Degrees(town.pois[3].at), Degrees(town.pois[7].at),
                                        Degrees(town.pois[10].at)}),
              order);

    auto tracks = store.GetTracks();
    ASSERT_TRUE(tracks.MoveNextOrThrow());
    auto track = tracks.GetCurrentOrThrow();
    EXPECT_EQ("Morning Walk", Narrow(track.Name().Get()));
    int points = 0;
    auto trackSegments = track.Segments();
    while (trackSegments.MoveNextOrThrow()) {
      auto all = trackSegments.GetCurrentOrThrow().Points();
      while (all.MoveNextOrThrow()) ++points;
    }
    // The tool saves 40 trail points. They are summed over the track's segments, so the check does
    // not depend on how they were divided.
    EXPECT_EQ(40, points);

    // The PC's list form, read back by the device's own list.
    auto ferry = store.CreateOrThrow<ovnCUdsRoute>();
    ASSERT_TRUE(ferry.Name().Set(u"Ferry Run"));
    // Each object is written before another refers to it: the route before its segment, the
    // segment before its list cursor, and each via point before it is appended.
    ferry.WriteOrThrow();
    auto segment = store.CreateOrThrow<ovnCUdsRouteSegment>();
    segment.Route().SetOrThrow(ferry);
    segment.WriteOrThrow();
    auto append = segment.GetListCursor();
    // The latitudes are neither rising nor falling, so a reader that sorted the points by position
    // would give a different list.
    for (double lat : {47.25, 47.125, 47.5}) {
      auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
      point.SetPositionOrThrow(lat, 8.5);
      auto via = store.CreateOrThrow<ovnCUdsViaPoint>();
      via.Position().SetOrThrow(point);
      via.WriteOrThrow();
      append.AppendOrThrow(via);
    }
    auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
    point.SetPositionOrThrow(47.0625, 8.25);
    auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
    ASSERT_TRUE(wp.Name().Set(u"Ferry Landing"));
    wp.Position().SetOrThrow(point);
    wp.WriteOrThrow();
  }
  // The block above has ended, so its collections and objects are gone before the store closes.
  // The device layer then opens the volume in a process of its own.
  store.Close();

  EXPECT_EQ(std::make_pair(0, std::string("47.06250 8.25000\n")),
            DeviceLayer(root_, "waypoint 'Ferry Landing'"));
  EXPECT_EQ(
      std::make_pair(0, std::string("47.25000 8.50000\n47.12500 8.50000\n47.50000 8.50000\n")),
      DeviceLayer(root_, "route 'Ferry Run'"));
}

// Collects one text field of a class's objects, chosen by its field number. A multiset keeps
// repeats, so an object copied twice makes two stores compare unequal.
template <class T>
std::multiset<std::string> Names(ovnCUdsStore& store, uint16_t field) {
  std::multiset<std::string> out;
  auto all = store.All<T>();
  while (all.MoveNextOrThrow()) {
    auto object = all.GetCurrentOrThrow();
    // A null field becomes "-", which keeps it apart from a field holding an empty text.
    out.insert(object.Str(field).IsNull() ? "-" : Narrow(object.Str(field).Get()));
  }
  return out;
}

int TrackPoints(ovnCUdsStore& store) {
  int n = 0;
  auto tracks = store.GetTracks();
  while (tracks.MoveNextOrThrow()) {
    auto segments = tracks.GetCurrentOrThrow().Segments();
    while (segments.MoveNextOrThrow()) {
      auto points = segments.GetCurrentOrThrow().Points();
      while (points.MoveNextOrThrow()) ++n;
    }
  }
  return n;
}

// Each route's segments as the names of the waypoints its via points
// stand for ("?" for none), in list order.
std::map<std::string, std::vector<std::vector<std::string>>> Routes(ovnCUdsStore& store) {
  std::map<std::string, std::vector<std::vector<std::string>>> out;
  auto routes = store.GetRoutes();
  while (routes.MoveNextOrThrow()) {
    auto route = routes.GetCurrentOrThrow();
    // Routes of the same name share one entry, and the segments of the second are added behind
    // those of the first.
    auto& shape = out[Narrow(route.Name().Get())];
    auto segments = route.Segments();
    while (segments.MoveNextOrThrow()) {
      // Added before the points are read, so a segment without points still counts as an empty
      // list.
      shape.emplace_back();
      auto cursor = segments.GetCurrentOrThrow().GetListCursor();
      while (cursor.MoveNext() == 0) {
        auto entry = cursor.CurrentOrThrow<ovnCUdsViaPoint>().Entry().Get();
        shape.back().push_back(entry.IsNull() ? "?"
                                              : Narrow(entry.GetWayPoint().Get().Name().Get()));
      }
    }
  }
  return out;
}

TEST_P(DeviceStore, DeviceDataArrivesWholeOnThePcAndPlacesAndContactsGoBothWays) {
  if (!std::getenv("TREK_SYSTEM_DIR")) GTEST_SKIP() << "TREK_SYSTEM_DIR not set";
  fs::create_directories(root_ / "HDD" / "Photos");
  std::ofstream(root_ / "HDD" / "Photos" / "Harbour.jpg") << "jpeg";
  ASSERT_EQ(0, DeviceLayer(root_, "write").first);
  // This has to follow "write", because it attaches its photo to a town waypoint that it looks up
  // by name.
  ASSERT_EQ(0, DeviceLayer(root_, "places").first);
  // The PC's own store beside the device's folder.
  const fs::path pcRoot = root_ / "pc";
  ASSERT_TRUE(lw::WriteUserLayout(pcRoot / "USER", "uds.bin"));
  // The root belongs to the whole process. Pointing it at the PC's folder makes \USER in the local
  // open below mean that folder, while the device's process has its own root.
  const std::string saved = ce::device_root();
  ce::set_device_root(pcRoot.string());
  {
    ovnCUdsStore device, pc;
    device.OpenDevice(Api(), 0, 0, u"");
    pc.OpenLocal(u"\\USER", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    {
      ovnCUdsSynchCtxt ctx;
      ASSERT_TRUE(ctx.Attach(&pc, &device));
      const bool ok = ctx.Run(2, ovnCUdsSynchCtxt::kWizardImportFlags);
      // Finish gets the outcome before the assertion can leave the test, so a failed run is
      // finished as well.
      ctx.Finish(ok);
      ASSERT_TRUE(ok);
    }
    EXPECT_EQ(Names<ovnCUdsWayPoint>(device, 4), Names<ovnCUdsWayPoint>(pc, 4));
    EXPECT_EQ(Names<ovnCUdsGeoCache>(device, 2), Names<ovnCUdsGeoCache>(pc, 2));
    EXPECT_EQ(Names<ovnCUdsGeoCacheLog>(device, 4), Names<ovnCUdsGeoCacheLog>(pc, 4));
    EXPECT_EQ(Names<ovnCUdsRoute>(device, 2), Names<ovnCUdsRoute>(pc, 2));
    const auto routes = Routes(pc);
    ASSERT_EQ(1u, routes.size());
    ASSERT_EQ(1u, routes.begin()->second.size());
    EXPECT_EQ(3u, routes.begin()->second.front().size());
    EXPECT_EQ(Routes(device), routes);
    EXPECT_EQ(Names<ovnCUdsTrack>(device, 2), Names<ovnCUdsTrack>(pc, 2));
    // 40 points from the "write" trail and 5000 from the "places" trail.
    EXPECT_EQ(5040, TrackPoints(pc));
    EXPECT_EQ((std::multiset<std::string>{"\\hdd\\photos\\harbour.jpg"}),
              Names<ovnCUdsMultiMedia>(pc, 3));
    // The import leaves places and contacts to their own flags.
    EXPECT_TRUE(Names<ovnCUdsPOI>(pc, 5).empty());

    // Both ways: the device's places and contact onto the PC, the PC's
    // own onto the device.
    auto contact = pc.CreateOrThrow<ovnCUdsContact>();
    ASSERT_TRUE(contact.Str(2).Set(u"Bo"));
    contact.WriteOrThrow();
    auto category = pc.CreateOrThrow<ovnCUdsCategory>();
    ASSERT_TRUE(category.Name().Set(u"Parks"));
    category.WriteOrThrow();
    const uint32_t places = ovnCUdsSynchCtxt::kSynchDeletions |
                            ovnCUdsSynchCtxt::kSynchCategoriesAndPOIs |
                            ovnCUdsSynchCtxt::kSynchContacts;
    // The first run copies in both directions. The second has to process nothing, which shows that
    // the copies are recognised as the objects they came from.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      ovnCUdsSynchCtxt ctx;
      ASSERT_TRUE(ctx.Attach(&pc, &device));
      const bool ok = ctx.Run(3, places);
      ctx.Finish(ok);
      ASSERT_TRUE(ok);
      if (run == 1) {
        EXPECT_EQ(0, ctx.GetProcessedCount());
      }
      EXPECT_EQ(Names<ovnCUdsCategory>(device, 1), Names<ovnCUdsCategory>(pc, 1));
      EXPECT_EQ(Names<ovnCUdsPOI>(device, 5), Names<ovnCUdsPOI>(pc, 5));
      // Ada was stored by the device tool and Bo by the PC above, so both names on the device mean
      // that the run went both ways.
      EXPECT_EQ((std::multiset<std::string>{"Ada", "Bo"}), Names<ovnCUdsContact>(device, 2));
      EXPECT_EQ(Names<ovnCUdsContact>(device, 2), Names<ovnCUdsContact>(pc, 2));
    }
    EXPECT_EQ(1u, Names<ovnCUdsPOI>(pc, 5).count("Bakery"));
    EXPECT_EQ(1u, Names<ovnCUdsCategory>(device, 1).count("Parks"));
    pc.Close();
    device.Close();
  }
  // Restored before the skip below, which returns from the test.
  ce::set_device_root(saved);
  if (RunTool("command -v sqlite3").empty()) GTEST_SKIP() << "sqlite3 not installed";
  // Counts the rows in the file itself, independently of the typed collections used so far.
  auto count = [](const fs::path& db, const char* table) {
    return RunTool("sqlite3 '" + db.string() + "' 'SELECT COUNT(*) FROM " + table + ";'");
  };
  for (const char* table : {"WayPoint", "GeoCache", "GeocacheLog", "Route", "RoutePointList",
                            "RoutePoint", "Track", "Media", "POI", "Contact"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(root_ / "HDD" / "USER" / "user1.uds", table),
              count(pcRoot / "USER" / "user1.uds", table));
  }
}

// Device -> PC -> device over the link: after the PC imported the unit's
// store, neither a pass from the PC to the unit nor the unit's store
// importing the PC's (the roles swapped) brings a waypoint back twice.
TEST_P(DeviceStore, ARoundTripThroughThePcCopiesNothingBack) {
  if (!std::getenv("TREK_SYSTEM_DIR")) GTEST_SKIP() << "TREK_SYSTEM_DIR not set";
  ASSERT_EQ(0, DeviceLayer(root_, "write").first);
  const fs::path pcRoot = root_ / "pc";
  ASSERT_TRUE(lw::WriteUserLayout(pcRoot / "USER", "uds.bin"));
  const std::string saved = ce::device_root();
  ce::set_device_root(pcRoot.string());
  {
    ovnCUdsStore device, pc;
    device.OpenDevice(Api(), 0, 0, u"");
    pc.OpenLocal(u"\\USER", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    const auto once = Names<ovnCUdsWayPoint>(device, 4);
    // Without this check, two empty stores would pass every comparison below.
    ASSERT_FALSE(once.empty());
    // Mode 2 copies from the partner into the local store and mode 1 the other way. The third pass
    // keeps mode 2 and swaps the stores, so the device's store is the one being filled.
    struct Pass {
      const char* legend;
      ovnCUdsStore* local;
      ovnCUdsStore* partner;
      int32_t mode;
    } passes[] = {{"device to PC", &pc, &device, 2},
                  {"PC to device", &pc, &device, 1},
                  {"the device's store imports the PC's", &device, &pc, 2},
                  {"device to PC again", &pc, &device, 2}};
    for (const Pass& p : passes) {
      SCOPED_TRACE(p.legend);
      ovnCUdsSynchCtxt ctx;
      ASSERT_TRUE(ctx.Attach(p.local, p.partner));
      const bool ok = ctx.Run(p.mode, ovnCUdsSynchCtxt::kWizardImportFlags);
      ctx.Finish(ok);
      ASSERT_TRUE(ok);
      // Checked after each pass: a waypoint brought back would raise its name's count from 1 to 2
      // and make the multisets differ.
      EXPECT_EQ(once, Names<ovnCUdsWayPoint>(device, 4));
      EXPECT_EQ(once, Names<ovnCUdsWayPoint>(pc, 4));
    }
    pc.Close();
    device.Close();
  }
  ce::set_device_root(saved);
}

// Each test above runs once for each carrier, and the index in its name separates the two runs'
// folders.
INSTANTIATE_TEST_SUITE_P(Carriers, DeviceStore,
                         ::testing::Values(farhandtest::Carrier::SocketPair,
                                           farhandtest::Carrier::Frames));

}  // namespace
