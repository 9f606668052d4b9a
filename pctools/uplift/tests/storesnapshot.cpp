/*
 * Turns a user-data store into sorted lines of text, so that two stores can be compared as strings
 * whatever order their records come in. The device and the local entry point differ just in how
 * they open the store; both then build the text, close the store and turn a standard exception
 * into a "failed: " text. Two further helpers prepare data for such comparisons, one by running a
 * separate writer program and one by writing the table layout.
 */
#include "storesnapshot.h"

#include <ce/utf.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <uds/test/userlayout.h>

#include "udsmodel/udslistcursor.h"
#include "udsmodel/udsstore.h"

namespace uplift_test {

namespace {

std::string Narrow(const ovnstring_t& s) { return s.c_str() ? ce::to_utf8(s.c_str()) : ""; }

// Rounding to five decimals hides smaller differences: 55.676098 becomes "55.67610". A null
// position is caught first and reads "none".
std::string Degrees(const ovnCUdsGeoPoint& p) {
  if (p.IsNull()) return "none";
  char text[64];
  std::snprintf(text, sizeof text, "%.5f %.5f", p.Latitude().Get(), p.Longitude().Get());
  return text;
}

// Lines are gathered in a set, which sorts them and merges equal ones: two waypoints with the same
// name and position give one line.
std::string Text(ovnCUdsStore& store) {
  std::ostringstream out;
  std::set<std::string> lines;
  {
    auto wps = store.GetWayPoints();
    while (wps.MoveNextOrThrow()) {
      auto wp = wps.GetCurrentOrThrow();
      lines.insert("waypoint " + Narrow(wp.Name().Get()) + " " + Degrees(wp.Position().Get()));
    }
    auto caches = store.GetGeoCaches();
    while (caches.MoveNextOrThrow()) {
      auto cache = caches.GetCurrentOrThrow();
      // A multiset sorts the finders but keeps repeats, so two logs by one finder show up as two
      // names.
      std::multiset<std::string> finders;
      auto logs = cache.Logs();
      while (logs.MoveNextOrThrow())
        finders.insert(Narrow(logs.GetCurrentOrThrow().Finder().Get()));
      std::string line = "geocache " + Narrow(cache.Name().Get()) + " of " +
                         Narrow(cache.WayPoint().Get().Name().Get()) + ", logs";
      for (const std::string& f : finders) line += " " + f;
      lines.insert(line);
    }
    auto routes = store.GetRoutes();
    while (routes.MoveNextOrThrow()) {
      auto route = routes.GetCurrentOrThrow();
      std::string line = "route " + Narrow(route.Name().Get()) + ":";
      auto segments = route.Segments();
      while (segments.MoveNextOrThrow()) {
        auto cursor = segments.GetCurrentOrThrow().GetListCursor();
        // This cursor signals an element with 0, and any other result ends the loop. Points are
        // appended as they come, because their order is part of the route; segment borders do not
        // show.
        while (cursor.MoveNext() == 0)
          line += " (" + Degrees(cursor.CurrentOrThrow<ovnCUdsViaPoint>().Position().Get()) + ")";
      }
      lines.insert(line);
    }
    auto tracks = store.GetTracks();
    while (tracks.MoveNextOrThrow()) {
      auto track = tracks.GetCurrentOrThrow();
      // Counted over all segments of the track, so the same points split differently give the same
      // line.
      int points = 0;
      auto segments = track.Segments();
      while (segments.MoveNextOrThrow()) {
        auto all = segments.GetCurrentOrThrow().Points();
        while (all.MoveNextOrThrow()) ++points;
      }
      lines.insert("track " + Narrow(track.Name().Get()) + " of " + std::to_string(points) +
                   " points");
    }
  }
  for (const std::string& line : lines) out << line << "\n";
  return out.str();
}

}  // namespace

std::string DeviceStoreText(ovnCRemoteAPI* api) {
  try {
    ovnCUdsStore store;
    store.OpenDevice(api, 0, 0, u"");
    const std::string text = Text(store);
    store.Close();
    return text;
  } catch (const std::exception& e) {
    return std::string("failed: ") + e.what();
  }
}

std::string LocalStoreText(const std::u16string& folder) {
  try {
    ovnCUdsStore store;
    store.OpenLocal(folder.c_str(), u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
    const std::string text = Text(store);
    store.Close();
    return text;
  } catch (const std::exception& e) {
    return std::string("failed: ") + e.what();
  }
}

// An unset TREK_SYSTEM_DIR or an absent program gives false before anything runs. A writer that
// hangs is ended after 60 seconds, and the non-zero exit code of timeout then counts as a failure
// too.
bool DeviceLayerWrites(const std::string& root) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  if (!bin || !std::filesystem::exists(std::string(bin) + "/udsmodel_devicewriter")) return false;
  const std::string command =
      "DEVICE_ROOT='" + root + "' timeout 60 " + bin + "/udsmodel_devicewriter write >/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteUserLayout(const std::string& hostFolder, const std::string& file) {
  // The lw:: qualifier matters: without it this function would call itself.
  return lw::WriteUserLayout(hostFolder, file);
}

}  // namespace uplift_test
