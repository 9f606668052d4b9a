// The device's own user-data layer in a process of its own (the device and
// PC object stores have classes of the same names): writes what the
// device's screens store, and reads back what a PC wrote, under DEVICE_ROOT.
//   udsmodel_devicewriter write                  town waypoints, a geocache
//                                                with two logs, a 3-point
//                                                route, a trail
//   udsmodel_devicewriter places                 two categories, a place in
//                                                both, a contact, a photo on
//                                                the first town waypoint and
//                                                a 5,000-point trail
//   udsmodel_devicewriter route NAME             the route's points in list
//                                                order, "lat lon" a line
//   udsmodel_devicewriter waypoint NAME          "lat lon" of the waypoint
// Exit code 0, else 1 with the failure on stderr.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <ce/utf.h>

#include "trekdemo/town.h"
#include "userdata/udsgeocache.h"
#include "userdata/udslist.h"
#include "userdata/udsmedia.h"
#include "userdata/udsroute.h"
#include "userdata/udstrail.h"

namespace {

// Longitude goes first here, although GeoPoint is read as lat and lon elsewhere. Rounding gives
// the nearest whole step of 1e-5 degrees: 47.0625 becomes 4706250.
UdsMapPosition MapPosition(const trekdemo::GeoPoint& at) {
  return {static_cast<int32_t>(std::lround(at.lon * 1e5)),
          static_cast<int32_t>(std::lround(at.lat * 1e5))};
}

// Turns a false result into an exception, so a command stops at the step that failed instead of
// storing the rest.
void Check(bool ok) {
  if (!ok) throw ovnCUDSException(UDS_E_INTERNAL);
}

// Uses several transactions in a fixed order: the waypoints are committed before the route looks
// them up by name.
void Write(UdsContextPtr& ctx) {
  const trekdemo::Town& town = trekdemo::DemoTown();
  ctx.BeginTransOrThrow();
  for (const trekdemo::Poi& poi : town.pois) {
    WaypointRecord wp;
    StoreNewWaypoint(WaypointDetails(), ctx, ce::from_utf8(poi.name).c_str(), MapPosition(poi.at),
                     u"Flag", wp);
  }
  ctx.CommitOrThrow();

  GeocacheDetails cache;
  cache.cacheId = u"GC7MILL";
  cache.name = u"Mill Wheel";
  // The geocache lies on the third town entry, where the device test expects its waypoint GC7MILL.
  cache.position = MapPosition(town.pois[2].at);
  cache.hider = u"Ada";
  GeocacheRecord geocache;
  ctx.BeginTransOrThrow();
  StoreNewGeocache(cache, ctx, geocache);
  for (const char16_t* finder : {u"Bo", u"Cy"}) {
    Table1012Record log;
    UdsThrowIfFailed(CreateTypedRecord(ctx, log));
    Check(UdsStringField(log.GetRecord(), 4).Set(finder));
    // The log is tied to its geocache before it is written, so the row is stored with the
    // reference in it.
    UdsRefField<GeocacheRecord>(log.GetRecord(), 101201).BindOrThrow(geocache);
    log.WriteOrThrow();
  }
  ctx.CommitOrThrow();

  RouteEditor editor;
  editor.name = u"Town Tour";
  // The test reads the route back against these same three entries in this order, so a change here
  // needs one there.
  for (size_t i : {size_t{3}, size_t{7}, size_t{10}}) {
    RouteEditorPoint point;
    point.waypoint = FindWaypointByName(ctx, ce::from_utf8(town.pois[i].name).c_str());
    point.position = MapPosition(town.pois[i].at);
    editor.points.push_back(point);
  }
  SaveRoute(ctx, editor);

  std::vector<TrailPoint> trail;
  // The last point, i = 39, is 47.0039, 8.0078 at height 439 and time 1700000390.
  for (uint32_t i = 0; i < 40; ++i)
    trail.push_back({47.0 + i * 1e-4, 8.0 + i * 2e-4, 400.0 + i, 1700000000u + 10 * i});
  Check(SaveActiveTrackAsTrail(ctx, u"Morning Walk", trail));
  ctx.FlushOrThrow();
}

// Needs a volume that "write" has filled, since the photo goes on the first town waypoint, found
// by name.
void WritePlaces(UdsContextPtr& ctx) {
  const trekdemo::Town& town = trekdemo::DemoTown();
  ctx.BeginTransOrThrow();
  // Keeps the written category records so that the place can be bound to both of them below.
  std::vector<CategoryRecord> categories;
  for (const char16_t* name : {u"Food", u"Shops"}) {
    CategoryRecord category;
    UdsThrowIfFailed(CreateTypedRecord(ctx, category));
    Check(category.GetName().Set(name));
    category.WriteOrThrow();
    categories.push_back(category);
  }
  // Only the first of the four address parts is given; the others are null.
  const char16_t* address[4] = {u"Mill Lane 1", nullptr, nullptr, nullptr};
  POIRecord poi = FindOrCreatePOI(ctx, u"Bakery", MapPosition(town.pois[5].at), address);
  Check(!poi.IsNull());
  UdsRefField<CategoryRecord>(poi.GetRecord(), 100604).BindOrThrow(categories[0]);
  UdsRefField<CategoryRecord>(poi.GetRecord(), 100605).BindOrThrow(categories[1]);
  // The place is written after the bindings, because FindOrCreatePOI returned before they were
  // made.
  poi.WriteOrThrow();
  ContactRecord contact;
  UdsThrowIfFailed(CreateTypedRecord(ctx, contact));
  Check(contact.GetField2().Set(u"Ada"));
  contact.WriteOrThrow();
  ctx.CommitOrThrow();

  WriteWaypointMedia(FindWaypointByName(ctx, ce::from_utf8(town.pois[0].name).c_str()),
                     {u"\\HDD\\Photos\\Harbour.jpg"});
  std::vector<TrailPoint> trail;
  // The height repeats every 100 points, from 500 to 599. The last point, i = 4999, is 46.04999,
  // 7.04999 at height 599.
  for (uint32_t i = 0; i < 5000; ++i)
    trail.push_back({46.0 + i * 1e-5, 7.0 + i * 1e-5, 500.0 + i % 100, 1700000000u + i});
  Check(SaveActiveTrackAsTrail(ctx, u"Long Walk", trail));
  ctx.FlushOrThrow();
}

// Latitude comes first, then longitude, one position a line. The test compares this text exactly,
// including the newline. A null position fails instead of printing nothing.
void PrintPosition(LatLonRecord where) {
  Check(!where.IsNull());
  std::printf("%.5f %.5f\n", where.GetField1().Get(), where.GetField2().Get());
}

// Prints the first point list of the route. An unknown name or a route without a list is a
// failure, so empty output with exit code 0 means an empty list.
void PrintRoute(UdsContextPtr& ctx, const char16_t* name) {
  RouteRecord route = FindRouteByName(ctx, name);
  Check(!route.IsNull());
  Table1016RecordSet lists = route.GetPointLists();
  Check(lists.Next());
  UdsLinkedList list = lists.GetCurrent().GetRoutePointList();
  while (list.NextOrThrow()) {
    // The list hands out plain entries; the record behind each is wrapped again as a route point
    // to reach its position.
    RoutePointRecord point(list.GetCurrent().GetRecord());
    PrintPosition(point.GetRef102004().GetTarget());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // Each command has its exact number of arguments. A bad command line ends with 2 before the
  // volume is touched, which keeps it apart from a failure of the work itself.
  if (!((command == "write" || command == "places") && argc == 2) &&
      !((command == "route" || command == "waypoint") && argc == 3)) {
    std::fprintf(stderr,
                 "usage: udsmodel_devicewriter write | places | route NAME | waypoint NAME\n");
    return 2;
  }
  // Both contexts are declared outside the try block, so they can still be closed after an
  // exception.
  UdsContextPtr master;
  UdsContextPtr ctx;
  int rc = 0;
  try {
    master.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    master.CloneOrThrow(ctx);
    if (command == "write") {
      Write(ctx);
    } else if (command == "places") {
      WritePlaces(ctx);
    } else {
      const std::u16string name = ce::from_utf8(argv[2]);
      if (command == "route")
        PrintRoute(ctx, name.c_str());
      else
        PrintPosition(FindWaypointByName(ctx, name.c_str()).GetRef100502().GetTarget());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "udsmodel_devicewriter: %s\n", e.what());
    rc = 1;
  }
  // Either context can be null when the opening or cloning threw. The clone is closed and released
  // before the master it was made from.
  if (!ctx.IsNull()) ctx.Close();
  ctx = UdsContextPtr();
  if (!master.IsNull()) master.Close();
  return rc;
}
