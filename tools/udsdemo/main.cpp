// udsdemo: lists the waypoints, routes (via points in order), tracks (point
// counts) and geocaches of a user store, local or on the device, and adds a
// waypoint.
//   udsdemo list FOLDER | --device
//   udsdemo add-waypoint FOLDER | --device NAME LAT LON
//   udsdemo import FOLDER FOLDER | --device
//     copies the second store's waypoints, geocaches and tracks into the
//     first,
//     only what changed since the last import
// FOLDER is a PC folder holding "user1.uds" and its layout "uds.bin".
#include <ce/utf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "udsmodel/udslistcursor.h"
#include "udsmodel/udsstore.h"
#include "udsmodel/udssync.h"

// Declared by hand, with the connection as a plain void*, because the sources behind them can't
// share a translation unit with the store's headers.
void* UdsDemoConnect();
void UdsDemoDisconnect(void* api);

namespace {

std::string Narrow(ovnCUdsFieldRW<ovnstring_t> field) {
  // A null field and a null text both become "", so callers can hand the result straight to %s.
  if (field.IsNull()) return "";
  const ovnstring_t text = field.Get();
  return text.c_str() ? ce::to_utf8(text.c_str()) : "";
}

void Position(const ovnCUdsGeoPoint& p) {
  // Prints nothing when the point or either coordinate is missing. Otherwise each number brings
  // its own leading space, as the text follows a name on the same line.
  if (p.IsNull() || p.Latitude().IsNull() || p.Longitude().IsNull()) return;
  std::printf(" %.6f %.6f", p.Latitude().Get(), p.Longitude().Get());
}

void List(ovnCUdsStore& store) {
  auto wps = store.GetWayPoints();
  while (wps.MoveNextOrThrow()) {
    auto wp = wps.GetCurrentOrThrow();
    std::printf("waypoint %s", Narrow(wp.Name()).c_str());
    ovnCUdsGeoPoint at;
    // Resolve gives 0 on success. A waypoint whose position doesn't resolve is still listed, by
    // name alone.
    if (wp.Position().Resolve(at) == 0) Position(at);
    std::printf("\n");
  }
  auto routes = store.GetRoutes();
  while (routes.MoveNextOrThrow()) {
    auto route = routes.GetCurrentOrThrow();
    std::printf("route %s\n", Narrow(route.Name()).c_str());
    auto segments = route.Segments();
    while (segments.MoveNextOrThrow()) {
      auto cursor = segments.GetCurrentOrThrow().GetListCursor();
      // This cursor reports a status, with 0 for a point found, unlike the MoveNextOrThrow loops
      // around it, which test a plain yes or no.
      while (UdsCheck(cursor.MoveNext()) == 0) {
        auto via = cursor.CurrentOrThrow<ovnCUdsViaPoint>();
        // The waypoint or geocache it stands for; a point picked on the map
        // stands for none and has its position only.
        std::string name;
        ovnCUdsRoot entry;
        ovnCUdsWayPoint wp;
        ovnCUdsGeoCache cache;
        // The entry is resolved in two steps: first as a general root object, then as a waypoint
        // and, failing that, as a geocache. If neither fits, the name stays empty and the line
        // still shows the position.
        if (via.Entry().Resolve(entry) == 0) {
          if (entry.GetWayPoint().Resolve(wp) == 0 && !wp.IsNull())
            name = Narrow(wp.Name());
          else if (entry.GetGeoCache().Resolve(cache) == 0 && !cache.IsNull())
            name = Narrow(cache.Name());
        }
        std::printf("  via %s", name.c_str());
        ovnCUdsGeoPoint at;
        if (via.Position().Resolve(at) == 0) Position(at);
        std::printf("\n");
      }
    }
  }
  auto tracks = store.GetTracks();
  while (tracks.MoveNextOrThrow()) {
    auto track = tracks.GetCurrentOrThrow();
    // Counted over all segments of the track, so a track without points is listed with 0.
    int32_t points = 0;
    auto segments = track.Segments();
    while (segments.MoveNextOrThrow()) {
      auto all = segments.GetCurrentOrThrow().Points();
      while (all.MoveNextOrThrow()) ++points;
    }
    std::printf("track %s %d points\n", Narrow(track.Name()).c_str(), points);
  }
  auto caches = store.GetGeoCaches();
  while (caches.MoveNextOrThrow()) {
    auto cache = caches.GetCurrentOrThrow();
    std::printf("geocache %s %s\n", Narrow(cache.CacheID()).c_str(), Narrow(cache.Name()).c_str());
  }
}

// The position and the tag are separate objects, so they are created and filled before the
// waypoint refers to them. The success line comes after the flush; if any of the throwing steps
// fails, it isn't printed.
void AddWayPoint(ovnCUdsStore& store, const char* name, double lat, double lon) {
  auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
  point.SetPositionOrThrow(lat, lon);
  const std::u16string wide = ce::from_utf8(name);
  auto tag = store.CreateOrThrow<ovnCUdsTag>();
  tag.Name().Set(wide.c_str());
  auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
  // Set reports failure by its result, so it is turned into the exception that main prints.
  if (!wp.Name().Set(wide.c_str())) throw ovnCUDSException(UDS_E_INTERNAL);
  wp.Position().SetOrThrow(point);
  wp.Tag().SetOrThrow(tag);
  wp.WriteOrThrow();
  store.FlushOrThrow();
  std::printf("added waypoint %s\n", name);
}

int Usage() {
  std::fprintf(stderr,
               "usage: udsdemo list FOLDER|--device\n"
               "       udsdemo add-waypoint FOLDER|--device NAME LAT LON\n"
               "       udsdemo import FOLDER FOLDER|--device\n");
  return 2;
}

void OpenFolder(ovnCUdsStore& store, const std::string& where) {
  const std::u16string folder = ce::from_utf8(where);
  store.OpenLocal(folder.c_str(), u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
}

// Copies the partner's waypoints, geocaches and tracks into the local store.
bool Import(ovnCUdsStore& local, ovnCUdsStore& partner) {
  // The mask below also asks for routes and media, not just the three kinds named above. Once
  // Attach has succeeded, each way out passes through Finish exactly once.
  ovnCUdsSynchCtxt ctx;
  if (!ctx.Attach(&local, &partner)) {
    std::fprintf(stderr, "udsdemo: Unable to start synchronization!\n");
    return false;
  }
  bool ok = false;
  try {
    ok = ctx.Run(2, ovnCUdsSynchCtxt::kSynchWayPoints | ovnCUdsSynchCtxt::kSynchGeoCaches |
                        ovnCUdsSynchCtxt::kSynchRoutes | ovnCUdsSynchCtxt::kSynchTracks |
                        ovnCUdsSynchCtxt::kSynchMedia | ovnCUdsSynchCtxt::kSynchMediaKeepPath);
  } catch (...) {
    // Finish(false) ends the run as failed before the exception goes on to main, which prints it.
    ctx.Finish(false);
    throw;
  }
  const int32_t copied = ctx.GetProcessedCount();
  ctx.Finish(ok);
  if (ok) std::printf("imported %d objects\n", copied);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string where = argv[2];
  const bool add = command == "add-waypoint";
  const bool import = command == "import";
  // argc includes the program name: list needs 3, import 4 and add-waypoint 6. Any other command
  // or count ends here, before a store is opened.
  if ((!add && !import && command != "list") || (add && argc != 6) || (import && argc != 4) ||
      (!add && !import && argc != 3))
    return Usage();
  // Only import has two stores. There the second argument is the source and may be the device,
  // while "where" is the local target and is always a folder. For the other commands "from" and
  // "where" are the same.
  const std::string from = import ? argv[3] : where;
  void* api = nullptr;
  int rc = 0;
  try {
    // The stores live inside the try block, so they are destroyed before the disconnect at the end
    // of main, also when an exception is thrown. A store on the device must not outlive its
    // connection.
    ovnCUdsStore store;
    ovnCUdsStore partner;
    ovnCUdsStore& device = import ? partner : store;
    if (from == "--device") {
      api = UdsDemoConnect();
      if (!api) {
        std::fprintf(stderr, "udsdemo: no device answers\n");
        // Nothing to disconnect here: UdsDemoConnect has already released its object when it
        // returns null.
        return 1;
      }
      device.OpenDevice(static_cast<ovnCRemoteAPI*>(api), 0, 0, u"");
    } else {
      OpenFolder(device, from);
    }
    if (import) OpenFolder(store, where);
    if (add) {
      char* end1 = nullptr;
      char* end2 = nullptr;
      const double lat = std::strtod(argv[4], &end1);
      const double lon = std::strtod(argv[5], &end2);
      // strtod must have stopped at the terminator, so "12.5x" is refused. This return skips the
      // common ending, hence the close and disconnect of its own, in the same order.
      if (*end1 || *end2) {
        store.Close();
        UdsDemoDisconnect(api);
        return Usage();
      }
      AddWayPoint(store, argv[3], lat, lon);
    } else if (import) {
      if (!Import(store, partner)) rc = 1;
    } else {
      List(store);
    }
    store.Close();
    partner.Close();
  } catch (const ovnCUDSException& e) {
    std::fprintf(stderr, "udsdemo: %s (%d)\n", e.what(), e.GetStatus());
    rc = 1;
  }
  // Reached after success and after a caught store error alike. For a folder api is still null,
  // which UdsDemoDisconnect ignores.
  UdsDemoDisconnect(api);
  return rc;
}
