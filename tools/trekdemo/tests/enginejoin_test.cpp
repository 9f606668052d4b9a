// The engine as the device program starts it - the default component
// table, the demo town's WinCE.ini, the application manager with its map
// start-up (the empty map first, the town loaded behind it once the
// components run), the receiver on a pty - and nothing installed by the
// test: the program's own map database handle answers the
// nearest street with its house ranges, map matching puts the drive's fixes on the road and nav
// info publishes their street and location with house ranges and cross
// streets, destination
// selection (the engine's and the product's, over one database and over
// every database of the image) lists points of interest with their
// distances, and a point-of-interest alarm fires on the drive.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "alarms/ovnalarmcomponent.h"
#include "alarms/ovnpoialarm.h"
#include "brenlo/brenlomanager.h"
#include "ce/serial.h"
#include "geocoding/destinationselection.h"
#include "geocoding/placerecords.h"
#include "geocoding/placerequests.h"
#include "kx/maps/dbengine.h"
#include "kxdb/placenames.h"
#include "kxdb/placesearch.h"
#include "kxdb/roadnetwork.h"
#include "mapscreens/mapimagemanager.h"
#include "mapscreens/mapstartup.h"
#include "navinfo/ovnnavinforecords.h"
#include "ovndataids.h"
#include "ovndefaulttable.h"
#include "ovnguidancerecords.h"
#include "ovnholdanemanager.h"
#include "ovnsavedsettings.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"
#include "vlocate/ovnvehiclelocate.h"
#include "vsi/segments.h"

namespace fs = std::filesystem;
using namespace trekdemo;

namespace {

// What the engine publishes, kept per kind.
struct Inbox {
  std::mutex lock;
  std::condition_variable changed;
  uint32_t pvts = 0, matches = 0, streets = 0, locations = 0, alarms = 0;
  ovnMMResult_t match;
  std::string street;
  std::vector<ovnVehicleLocationData_t> located;
  std::vector<std::u16string> alarmTexts;
};
Inbox* g_inbox = nullptr;

void OnPublished(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  Inbox* in = g_inbox;
  if (in == nullptr || data == nullptr) return;
  std::lock_guard<std::mutex> g(in->lock);
  if (id == LDP_PVT_DATA_ID) {
    ++in->pvts;
  } else if (id == LDP_MAPMATCHING_DATA_ID) {
    static_cast<ovnCData<ovnMMResult_t>*>(data)->Load(in->match);
    ++in->matches;
  } else if (id == VEHICLE_POSITION_DATA_ID) {
    ovnStreetNameData_t name;
    static_cast<ovnCData<ovnStreetNameData_t>*>(data)->Load(name);
    in->street = name.m_szText;
    ++in->streets;
  } else if (id == VEHICLE_LOCATION_DATA_ID) {
    ovnVehicleLocationData_t location;
    static_cast<ovnCData<ovnVehicleLocationData_t>*>(data)->Load(location);
    in->located.push_back(location);
    ++in->locations;
  } else if (id == ALARM_TRIGGERED_DATA_ID) {
    ovnTriggeredAlarms_t triggered;
    static_cast<ovnCData<ovnTriggeredAlarms_t>*>(data)->Load(triggered);
    for (const auto& [key, alarm] : triggered.m_Alarms) in->alarmTexts.push_back(alarm->GetText());
    ++in->alarms;
  }
  in->changed.notify_all();
}

class Listener final : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &OnPublished; }
};

class EngineJoin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("enginejoin_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string error;
    ASSERT_TRUE(WriteDemoDevice((dir / "device").string(), &error)) << error;
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    ASSERT_EQ(0, openpty(&master, &slave, name, &raw, nullptr));
    ce::serial_map_port(kReceiverPort, name);
    g_inbox = &inbox;
    // As the device program starts the engine: its component table, its
    // application manager and its map start-up.
    ASSERT_EQ(0, ovnFillDefaultComponentTable(table, new ovnCSavedSettings()));
    g_pComponentTable = table;
    CMapImageManager::Instance().Reset();
    InstallMapImageStartup(manager);
    manager.Init(kBrenloIniPath);
    started = true;
  }
  void TearDown() override {
    listener.UnsubscribeFromAll();
    if (started) manager.Terminate();
    manager.SetMapImageStartup({});
    CMapImageManager::Instance().SetEngineLoader(nullptr);
    CMapImageManager::Instance().Reset();
    g_pComponentTable = nullptr;
    g_inbox = nullptr;
    ce::serial_map_port(kReceiverPort, "");
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Follow(ovnDataID_t id) {
    ovnBCComponent* publisher = ovnCManager::GetComponent(id);
    ASSERT_NE(nullptr, publisher) << std::hex << id;
    ASSERT_EQ(0, listener.SubscribeTo(publisher, id, 200)) << std::hex << id;
  }
  // Sends one epoch and waits until the provider published its fix and the
  // match of that fix reached nav info's street.
  bool Send(const DriveFix& fix) {
    uint32_t pvts, streets;
    {
      std::lock_guard<std::mutex> g(inbox.lock);
      pvts = inbox.pvts;
      streets = inbox.streets;
    }
    const std::string epoch = NmeaEpoch(fix);
    if (::write(master, epoch.data(), epoch.size()) != static_cast<ssize_t>(epoch.size()))
      return false;
    std::unique_lock<std::mutex> g(inbox.lock);
    if (!inbox.changed.wait_for(g, std::chrono::seconds(5), [&] { return inbox.pvts != pvts; }))
      return false;
    // The street is published only when it changes: a short bounded wait.
    inbox.changed.wait_for(g, std::chrono::milliseconds(300),
                           [&] { return inbox.streets != streets; });
    return true;
  }

  fs::path dir;
  int master = -1, slave = -1;
  ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
  BrenloManager manager;
  bool started = false;
  Listener listener;
  Inbox inbox;
};

// The town street nearest to a point, by the model.
std::string ModelStreet(GeoPoint p) {
  const StreetHit hit = NearestStreet(DemoTown(), p);
  return hit.street >= 0 ? DemoTown().streets[static_cast<size_t>(hit.street)].name : "";
}

// Metres from a point to the nearest crossing of the town's streets (a
// point of a street, where its blocks meet).
double MetresFromCrossing(GeoPoint p) {
  double best = 1e9;
  for (const Street& s : DemoTown().streets)
    for (const GeoPoint& q : s.points) best = std::min(best, DistanceMetres(p, q));
  return best;
}

// The streets through a town point other than `street`.
std::set<std::string> StreetsThrough(GeoPoint p, const std::string& street) {
  std::set<std::string> out;
  for (const Street& s : DemoTown().streets)
    for (const GeoPoint& q : s.points)
      if (s.name != street && DistanceMetres(p, q) < 3.0) out.insert(s.name);
  return out;
}

// The house numbers of a block, low and high per side, odd side first.
using Ranges = std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>>;
Ranges BlockRanges(const Street& s, size_t block) {
  const HouseRange r = BlockHouses(s, block);
  return {{r.leftFrom, r.leftTo}, {r.rightFrom, r.rightTo}};
}
Ranges Published(const ovnAddressRange_t& a, const ovnAddressRange_t& b) {
  const bool aOdd = a.m_nLow % 2 != 0;
  const ovnAddressRange_t& odd = aOdd ? a : b;
  const ovnAddressRange_t& even = aOdd ? b : a;
  return {{odd.m_nLow, odd.m_nHigh}, {even.m_nLow, even.m_nHigh}};
}

TEST_F(EngineJoin, TheDeviceProgramAnswersRoadsMatchesFixesListsPoisAndRaisesAlarms) {
  const Town& town = DemoTown();
  const std::vector<DriveFix> drive = DemoDrive(90);
  kxCDbHandle* handle = nullptr;
  ASSERT_EQ(0, ovnCHoldaneManager::GetDBHandle(&handle));
  ASSERT_NE(nullptr, handle);

  // The nearest street and its block's house ranges, postcode, area and
  // region through the program's handle, along the drive.
  {
    kxCDbSession session(handle);
    ASSERT_TRUE(session.IsValid());
    uint32_t ranged = 0;
    for (size_t i = 0; i < drive.size(); i += 9) {
      SCOPED_TRACE(i);
      kxSegID_t seg;
      double metres = -1;
      ASSERT_EQ(KX_DB_OK, kxDbFindNearestSegment(&session, drive[i].at.lon, drive[i].at.lat, 60.0,
                                                 &seg, nullptr, &metres));
      EXPECT_LT(metres, 15.0);
      kxSegNames_t names;
      ASSERT_EQ(KX_DB_OK, kxDbGetSegmentNames(&session, &seg, &names));
      ASSERT_GT(names.m_nCount, 0);
      EXPECT_EQ(ModelStreet(drive[i].at), names.m_Names[0]);
      if (MetresFromCrossing(drive[i].at) < 20.0) continue;  // either block's
      const StreetHit hit = NearestStreet(town, drive[i].at);
      const Street& street = town.streets[static_cast<size_t>(hit.street)];
      ovnAddressRange_t left, right;
      ASSERT_EQ(0, ovnDbGetAddressRangeInfo(seg, &left, &right, &session));
      const Ranges got = Published(left, right);
      EXPECT_EQ(BlockRanges(street, hit.block), got);
      EXPECT_TRUE((got.first.first <= hit.houseNumber && hit.houseNumber <= got.first.second) ||
                  (got.second.first <= hit.houseNumber && hit.houseNumber <= got.second.second))
          << hit.houseNumber;
      char text[64] = {};
      EXPECT_EQ(0, ovnDbGetSegmentPostcode(seg, text, sizeof text, &session));
      EXPECT_EQ(std::to_string(kTownPostcode), text);
      EXPECT_EQ(0, ovnDbGetSegmentAreaName(seg, text, sizeof text, &session));
      EXPECT_EQ(town.name, text);
      EXPECT_EQ(0, ovnDbGetSegmentRegionName(seg, text, sizeof text, &session));
      EXPECT_STREQ(kTownRegion, text);
      ++ranged;
    }
    EXPECT_GE(ranged, 5u);
  }

  // Destination selection: the points of interest near a position, each
  // with its distance from it.
  {
    kxIPlaceNameFactory* names = kxPlaceNames(handle);
    ASSERT_NE(nullptr, names);
    // The town's image among the device's (the empty map comes first).
    kxCDbMapSet* images = kxCDbEngine::Instance()->GetMapSet();
    kxCDbMapImage* image = images->GetFirstImage();
    while (image != nullptr && std::string(image->GetPath()) != kMapImage)
      image = images->GetNextImage();
    ASSERT_NE(nullptr, image);
    kxCDbDatabase* database = names->FirstDatabase(image);
    ASSERT_NE(nullptr, database);
    std::unique_ptr<kxCDbGroupSearch> pois(kxNewGroupSearch(handle, database));
    ASSERT_NE(nullptr, pois);
    const GeoPoint centre = drive[40].at;
    ASSERT_EQ(0, pois->BeginNear(centre.lon, centre.lat, -1, -1, 50, 10.0f, 0, ""));
    ASSERT_EQ(static_cast<int32_t>(town.pois.size()), pois->GetCount());
    kxSearchResult_t r;
    int32_t previous = -1;
    for (int32_t cursor = 3; pois->GetResult(cursor, &r) == 0; cursor = 1) {
      SCOPED_TRACE(r.m_szName);
      const auto poi = std::find_if(town.pois.begin(), town.pois.end(),
                                    [&](const Poi& p) { return p.name == r.m_szName; });
      ASSERT_NE(town.pois.end(), poi);
      const double want = DistanceMetres(centre, poi->at);
      EXPECT_NEAR(want, r.m_nDistance, 5.0 + want * 0.01);
      EXPECT_GE(r.m_nDistance, previous) << "nearest first";
      previous = r.m_nDistance;
    }

    // The product's destination selection as the place screens ask it,
    // category by category, over the town's database alone and over every
    // database of the image: each place with its distance from the centre.
    ovnCDestinationSelection selection;
    selection.Init(handle, image, database, false, false, -1);
    PlaceOutput categories;
    ovnPOICatRequestOptions_t flags;
    flags.allDatabases = 0;
    ovnCPOICatRequest byCategory(4, 0, OVN_REQUEST_POI_CATEGORIES, -1, "", nullptr, flags);
    selection.Fetch(&byCategory, &categories);
    ASSERT_EQ(static_cast<int32_t>(town.categories.size()), categories.GetCount());
    for (const uint8_t all : {uint8_t{0}, uint8_t{1}}) {
      SCOPED_TRACE(all ? "every database" : "one database");
      size_t listed = 0;
      for (int32_t c = 0; c < categories.GetCount(); ++c) {
        ovnPOIRequestOptions_t o;
        o.allDatabases = all;
        o.lon = centre.lon;
        o.lat = centre.lat;
        o.radius = 0;
        ovnCPOIRequest request(4, 0, OVN_REQUEST_POIS, 50, "", categories.GetAt(c), o);
        PlaceOutput places;
        selection.Fetch(&request, &places);
        for (int32_t i = 0; i < places.GetCount(); ++i) {
          const auto* place = dynamic_cast<const ovnCPOIPlace*>(places.GetAt(i));
          ASSERT_NE(nullptr, place);
          // The list's names hide a leading marker byte.
          std::string name = place->GetName();
          if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x20) name.erase(0, 1);
          SCOPED_TRACE(name);
          const auto poi = std::find_if(town.pois.begin(), town.pois.end(),
                                        [&](const Poi& p) { return p.name == name; });
          ASSERT_NE(town.pois.end(), poi);
          const double want = DistanceMetres(centre, poi->at);
          EXPECT_NEAR(want, place->GetDistance(), 5.0 + want * 0.01);
          ++listed;
        }
      }
      EXPECT_EQ(town.pois.size(), listed) << "every place in its category";
    }
  }

  // The drive: matched fixes, nav info's street and location, an alarm for
  // the points of interest of the first category within 1 km.
  Follow(LDP_PVT_DATA_ID);
  Follow(LDP_MAPMATCHING_DATA_ID);
  Follow(VEHICLE_POSITION_DATA_ID);
  Follow(VEHICLE_LOCATION_DATA_ID);
  Follow(ALARM_TRIGGERED_DATA_ID);
  {
    ovnCPoiAlarm poi;
    auto* search = new ovnCPoiSearch();
    search->SetCategory(0);
    search->SetZones(1, 1, 360, 360);
    poi.SetSearch(search);
    ovnAlarmAction_t action;
    action.m_nAction = ALARM_ACTION_ADD;
    action.m_nEnable = 1;
    action.SetAlarm(&poi);
    ovnCData<ovnAlarmAction_t> data(ALARM_DATA_ID);
    data.Store(action);
    ASSERT_EQ(0, ovnCManager::DoAction(ALARM_DATA_ID, &data));
  }
  uint32_t onRoad = 0, named = 0;
  for (const DriveFix& fix : drive) {
    SCOPED_TRACE(fix.second);
    ASSERT_TRUE(Send(fix));
    std::lock_guard<std::mutex> g(inbox.lock);
    const ovnMMResult_t& m = inbox.match;
    if (m.m_nStatus == OVN_MM_STATUS_ON_ROAD) {
      ++onRoad;
      const GeoPoint matched{m.m_nLongitude * 1e-5, m.m_nLatitude * 1e-5};
      EXPECT_LT(DistanceMetres(matched, fix.at), 30.0) << "on the road, a little behind at corners";
    }
    if (fix.second > 5 && inbox.street == town.streets[static_cast<size_t>(fix.street)].name)
      ++named;
  }
  std::lock_guard<std::mutex> g(inbox.lock);
  EXPECT_GE(onRoad, drive.size() * 8 / 10) << "matched on the road";
  EXPECT_GE(named, drive.size() * 8 / 10) << "nav info's street is the drive's";

  // Nav info's locations name the drive's streets, a block's house ranges
  // of that street, and the cross streets ahead and behind: streets that
  // meet the current one at the cross street's node, named as they are.
  std::map<std::string, const Street*> streets;
  for (const Street& s : town.streets) streets[s.name] = &s;
  uint32_t located = 0, ranged = 0, ahead = 0, behind = 0;
  for (const ovnVehicleLocationData_t& l : inbox.located) {
    const char* text = l.m_Location.Text(ovnVehicleLocation_t::kStreet);
    const auto street = streets.find(text != nullptr ? text : "");
    if (street == streets.end()) continue;
    ++located;
    const Ranges got = Published(l.m_Location.m_Left, l.m_Location.m_Right);
    for (size_t b = 0; b + 1 < street->second->points.size(); ++b)
      if (BlockRanges(*street->second, b) == got) ++ranged;
    for (const auto& [cross, count] :
         {std::pair{&l.m_Next, &ahead}, std::pair{&l.m_Previous, &behind}}) {
      if (!cross->m_bValid) continue;
      SCOPED_TRACE(cross->Name());
      const GeoPoint node{cross->m_CrossPosition.x * 1e-5, cross->m_CrossPosition.y * 1e-5};
      const std::set<std::string> through = StreetsThrough(node, street->first);
      EXPECT_EQ(1u, through.count(cross->Name())) << "at " << node.lon << " " << node.lat;
      EXPECT_GE(cross->m_nDistance, 0);
      EXPECT_LE(cross->m_nDistance, 800) << "within the town's longest block and a turn";
      ++*count;
    }
  }
  EXPECT_GE(located, drive.size() * 8 / 10);
  EXPECT_GE(ranged, located * 8 / 10) << "house ranges of the street's blocks";
  EXPECT_GE(ahead, located * 7 / 10) << "cross streets ahead";
  EXPECT_GE(behind, located * 7 / 10) << "cross streets behind";

  ASSERT_GT(inbox.alarms, 0u) << "the alarm fired on the drive";
  EXPECT_EQ(u"Near to POI " + std::u16string(town.categories[0].begin(), town.categories[0].end()),
            inbox.alarmTexts.front());
}

}  // namespace
