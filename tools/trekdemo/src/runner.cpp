// The demo tool's run; see runner.h.
#include "trekdemo/boot.h"
#include "trekdemo/pty.h"
#include "trekdemo/runner.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "ce/files.h"
#include "ce/serial.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/mapset.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "ovndataids.h"
#include "ovndefaulttable.h"
#include "ovnholdanemanager.h"
#include "ovnldprecords.h"
#include "ovnsavedsettings.h"
#include "ovntripdatarecord.h"
#include "trekdemo/demoengine.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/nmea.h"

namespace trekdemo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's order alone. An empty list gives 0; 4, 1, 3, 2
// gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// --- Options ---

bool ToInt(const std::string& s, int32_t lo, int32_t hi, int32_t* v) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  const long long x = std::strtoll(s.c_str(), &end, 10);  // NOLINT
  // The end test refuses trailing text such as "12x". The range is checked on the wide value
  // before it is narrowed, and *v keeps its old value on failure.
  if (s.empty() || *end != 0 || errno != 0 || x < lo || x > hi) return false;
  *v = static_cast<int32_t>(x);
  return true;
}

// --- Seams' plain answers ---

class TownStreetNamer final : public IStreetNamer {
 public:
  // Keeps a reference, so the town must outlive the namer.
  explicit TownStreetNamer(const Town& t) : m_town(t) {}
  const char* Name() const override { return "town model"; }
  std::string NearestStreet(GeoPoint p) override {
    // The namespace is spelled out because the member of the same name hides the free function.
    const StreetHit hit = trekdemo::NearestStreet(m_town, p);
    // Beyond 60 m no street is named; Run prints "-" for the empty name.
    if (hit.street < 0 || hit.metres > 60.0) return {};
    return m_town.streets[hit.street].name;
  }

 private:
  const Town& m_town;
};

class TownPlaceSearch final : public IPlaceSearch {
 public:
  explicit TownPlaceSearch(const Town& t) : m_town(t) {}
  const char* Name() const override { return "town model"; }
  // Finds the text anywhere in a place's name or category, ignoring case, and returns at most the
  // given number of hits, nearest first.
  std::vector<PlaceHit> Search(const std::string& text, GeoPoint near, size_t most) override {
    std::vector<PlaceHit> hits;
    const std::string want = Lower(text);
    for (const Poi& p : m_town.pois) {
      if (Lower(p.name).find(want) == std::string::npos &&
          Lower(p.category).find(want) == std::string::npos)
        continue;
      PlaceHit h;
      h.name = p.name;
      h.category = p.category;
      h.at = p.at;
      h.metres = DistanceMetres(near, p.at);
      const StreetHit s = trekdemo::NearestStreet(m_town, p.at);
      if (s.street >= 0)
        h.address = std::to_string(s.houseNumber) + " " + m_town.streets[s.street].name;
      hits.push_back(h);
    }
    // Sorting comes before the cut, so the hits dropped are the farthest ones.
    std::sort(hits.begin(), hits.end(),
              [](const PlaceHit& a, const PlaceHit& b) { return a.metres < b.metres; });
    if (hits.size() > most) hits.resize(most);
    return hits;
  }

 private:
  const Town& m_town;
};

// --- Engine side ---

// What the provider and nav info publish, counted so the tool can wait for
// the engine to take each epoch.
struct Inbox {
  // Guards the fields below. OnPublished writes them and Run reads them, waiting on changed until
  // the counters or the trip time have moved.
  std::mutex lock;
  std::condition_variable changed;
  uint32_t pvts = 0, trips = 0;
  ovnPVTData_t pvt;
  double odometer = 0;
  uint32_t tripTime = 0;  // the trip's last fix time
};
// The consumer callback has no argument for a context of ours, so it finds the inbox here. Run
// sets it before the engine starts and clears it after the engine has stopped.
Inbox* g_inbox = nullptr;

// Copies a published fix or trip into the inbox, raises its counter and wakes Run. Other data ids
// change nothing.
void OnPublished(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  Inbox* in = g_inbox;
  if (in == nullptr || data == nullptr) return;
  if (id == LDP_PVT_DATA_ID) {
    // Loaded into a local first, so the lock is held only for the copy into the inbox.
    ovnPVTData_t pvt;
    static_cast<ovnCData<ovnPVTData_t>*>(data)->Load(pvt);
    std::lock_guard<std::mutex> g(in->lock);
    in->pvt = pvt;
    ++in->pvts;
  } else if (id == NAVINFO_TRIP_COMPUTER_DATA_ID) {
    ovnTripData_t trip;
    static_cast<ovnCData<ovnTripData_t>*>(data)->Load(trip);
    std::lock_guard<std::mutex> g(in->lock);
    in->odometer = trip.GetDistance();
    in->tripTime = trip.GetLastTime();
    ++in->trips;
  }
  in->changed.notify_all();
}

class Listener final : public ovnBCComponent {
 public:
  // One callback serves every subscription; OnPublished tells them apart by the data id.
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &OnPublished; }
};

// Holds the engine's component table, its manager and the listener for one run. Start builds the
// table, initializes the manager, subscribes and starts the track; Stop undoes this and is also
// run by the destructor, so leaving the scope is enough to end the engine.
class Engine {
 public:
  ~Engine() { Stop(); }
  bool Start(std::string* error) {
    auto* settings = new ovnCSavedSettings();
    if (ovnFillDefaultComponentTable(m_table, settings) != 0) {
      // Settings are freed here only when the table could not be built; after success this class
      // no longer deletes them.
      delete settings;
      *error = "the component table could not be built";
      return false;
    }
    // Set before Initialize and cleared after Terminate, so the global table is there for as long
    // as the manager runs.
    g_pComponentTable = m_table;
    WCHAR ini[128] = {};
    // Widens the path character by character. Stopping at 127 leaves the last element zero, so the
    // text stays terminated.
    for (size_t i = 0; kIniPath[i] != 0 && i < 127; ++i) ini[i] = static_cast<WCHAR>(kIniPath[i]);
    const int32_t rc = ovnCManager::Initialize(&m_manager, ini);
    // Set before rc is looked at, so Stop also terminates a manager whose Initialize failed.
    m_started = true;
    if (rc != 0) {
      *error = "the engine did not start from " + std::string(kIniPath) + " (code " +
               std::to_string(rc) + ")";
      return false;
    }
    // Entries 1 and 2 of the default table are the location provider and nav info; a change of the
    // table's order would break these subscriptions.
    if (m_listener.SubscribeTo(m_table[1].m_pComponent, LDP_PVT_DATA_ID, 200) != 0 ||
        m_listener.SubscribeTo(m_table[2].m_pComponent, NAVINFO_TRIP_COMPUTER_DATA_ID, 200) != 0) {
      *error = "cannot follow the location provider and nav info";
      return false;
    }
    Act(NAVINFO_TRACK_START_ID);
    return true;
  }
  // Sends an action with a default-built trip pause record as its data. Start uses it to begin the
  // track, Run to end it.
  void Act(ovnDataID_t id) {
    ovnCData<ovnTripPauseData_t> data(id);
    ovnCManager::DoAction(id, &data);
  }
  void Stop() {
    // Lets Stop be called again, or without a start, without effect.
    if (!m_started) return;
    m_started = false;
    // The listener lets go of its providers while the manager still runs; Terminate comes after.
    m_listener.UnsubscribeFromAll();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
  }

 private:
  ovnComponentEntry_t m_table[OVN_DEFAULT_TABLE_SIZE] = {};
  DemoEngineManager m_manager;
  Listener m_listener;
  bool m_started = false;
};

std::string HostPath(const char* devicePath) {
  std::string host;
  ce::resolve_device_path(devicePath, host);
  return host;
}

}  // namespace

// The ranges and defaults are repeated here as plain text, so a change in ParseOptions or Options
// needs one here too.
std::string Usage() {
  return "usage: trekdemo [options]\n"
         "Drives the navigation engine over a generated demo town: writes the demo\n"
         "device, starts the engine from its WinCE.ini, feeds the receiver's serial\n"
         "port (a pty) with NMEA and draws the map view once per fix.\n"
         "\n"
         "  --speed X      times real time (default 10); 0: each fix as soon as the\n"
         "                 engine has taken the last\n"
         "  --nmea FILE    replay an NMEA capture instead of the generated drive\n"
         "  --fixes N      fixes to send (default 120 of the drive, or the whole capture)\n"
         "  --zoom N       zoom level 1..10 (default 4: 2 m a pixel)\n"
         "  --out DIR      frames, contact sheet (default build/demo)\n"
         "  --device DIR   device root (default $DEVICE_ROOT, else ./device)\n"
         "  --search TEXT  search places near the last position\n"
         "  --progress / --no-progress   progress line (default: on a terminal)\n"
         "  --app PROGRAM  run the device program on the demo device, the drive on its\n"
         "                 receiver port (snapshots in --out, default build/trekmoor)\n"
         "  --window       with --app: in the SDL2 window, until it is closed\n"
         "  --script FILE  with --app: the input script (headless default: the tour)\n"
         "  --boot BINDIR  boot the device: the broker, the device host, the shell\n"
         "                 starting Trekmoor (snapshots of the tour in --out, default\n"
         "                 build/device; --window shows it instead)\n"
         "  --headless     with --boot: the tour even when a display is there\n"
         "  --help         this text\n";
}

// Starts from the defaults and reads left to right, so a repeated option keeps its last value. On
// failure *error holds the message, and *o may be partly filled.
bool ParseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  *o = Options();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option. It
    // is taken whatever it looks like: "--out --window" makes "--window" the folder.
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--progress") {
      o->progress = 1;
    } else if (a == "--no-progress") {
      o->progress = 0;
    } else if (a == "--speed") {
      if (!value(&v)) return false;
      char* end = nullptr;
      const double s = std::strtod(v.c_str(), &end);
      // !(s >= 0) also refuses NaN, which a plain s < 0 would let through.
      if (v.empty() || *end != 0 || !(s >= 0) || s > 1000) {
        *error = "--speed takes a number from 0 to 1000, not '" + v + "'";
        return false;
      }
      o->speed = s;
    } else if (a == "--zoom") {
      if (!value(&v)) return false;
      if (!ToInt(v, 1, kZoomLevels, &o->zoom)) {
        *error = "--zoom takes a level from 1 to 10, not '" + v + "'";
        return false;
      }
    } else if (a == "--fixes") {
      if (!value(&v)) return false;
      if (!ToInt(v, 1, 100000, &o->fixes)) {
        *error = "--fixes takes a count from 1 to 100000, not '" + v + "'";
        return false;
      }
    } else if (a == "--nmea") {
      if (!value(&o->nmea)) return false;
    } else if (a == "--app") {
      if (!value(&o->app)) return false;
    } else if (a == "--script") {
      if (!value(&o->script)) return false;
    } else if (a == "--window") {
      o->window = true;
    } else if (a == "--headless") {
      o->headless = true;
    } else if (a == "--boot") {
      if (!value(&o->boot)) return false;
    } else if (a == "--out") {
      if (!value(&o->out)) return false;
    } else if (a == "--device") {
      if (!value(&o->device)) return false;
    } else if (a == "--search") {
      if (!value(&o->search)) return false;
      if (o->search.empty()) {
        *error = "--search needs a text";
        return false;
      }
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

std::unique_ptr<IStreetNamer> MakeTownStreetNamer(const Town& town) {
  return std::make_unique<TownStreetNamer>(town);
}
std::unique_ptr<IPlaceSearch> MakeTownPlaceSearch(const Town& town) {
  return std::make_unique<TownPlaceSearch>(town);
}

// Plays the epochs one at a time: write to the pty, wait for the engine's fix and trip, draw the
// view, record the figures. Returns 0, 2 for a bad capture, or 1 for other failures; the report is
// filled as far as the run came.
int32_t Run(const Options& o, std::ostream& out, std::ostream& err, RunReport* report) {
  *report = RunReport();
  const Town& town = DemoTown();

  // Input first: a bad capture stops the run before anything starts.
  std::vector<std::string> epochs;
  std::string error;
  if (!o.nmea.empty()) {
    Capture capture;
    if (!ReadCapture(o.nmea, &capture, &error)) {
      err << "trekdemo: " << error << "\n";
      return 2;
    }
    epochs = std::move(capture.epochs);
    // A count not above zero means the whole capture; a count beyond its end changes nothing.
    if (o.fixes > 0 && epochs.size() > static_cast<size_t>(o.fixes))
      epochs.resize(static_cast<size_t>(o.fixes));
  } else {
    for (const DriveFix& f : DemoDrive(o.fixes > 0 ? static_cast<uint32_t>(o.fixes) : 120u))
      epochs.push_back(NmeaEpoch(f));
  }

  std::string root = o.device;
  // The --device option wins over DEVICE_ROOT, and an empty variable counts as unset.
  if (root.empty()) {
    const char* env = std::getenv("DEVICE_ROOT");
    root = env != nullptr && *env != 0 ? env : "device";
  }
  std::error_code ec;
  root = fs::absolute(root, ec).string();
  report->deviceRoot = root;
  if (!WriteDemoDevice(root, &error)) {
    err << "trekdemo: " << error << "\n";
    return 1;
  }
  fs::create_directories(o.out, ec);
  if (!fs::is_directory(o.out)) {
    err << "trekdemo: cannot make the output folder " << o.out << "\n";
    return 1;
  }
  // Frames of an earlier run would mix with this one's.
  for (const auto& e : fs::directory_iterator(o.out, ec)) {
    const std::string n = e.path().filename().string();
    // rfind from position 0 is a prefix test. Only frame_*.png files are removed, so other files
    // in the folder stay.
    if (n.rfind("frame_", 0) == 0 && e.path().extension() == ".png") fs::remove(e.path(), ec);
  }

  Pty pty;
  if (!pty.Open()) {
    err << "trekdemo: cannot open a pseudo-terminal for the receiver\n";
    return 1;
  }
  // Mapped before the engine starts, so that its receiver port leads to the pty when it is opened.
  ce::serial_map_port(kReceiverPort, pty.path);

  std::unique_ptr<IViewDrawer> drawer;

  // Declared outside the engine's block, so it outlives the engine, whose threads may publish into
  // it until Terminate.
  Inbox inbox;
  g_inbox = &inbox;
  int32_t rc = 0;
  {
    Engine engine;
    if (!engine.Start(&error)) {
      err << "trekdemo: " << error << "\n";
      rc = 1;
    } else {
      // The map the engine loaded from the image, the nearest street from
      // its road network; the model's when it has none.
      kxCDbEngine* db = kxCDbEngine::Instance();
      std::unique_ptr<IStreetNamer> streets;
      drawer = MakeMapSetDrawer([db] { return db != nullptr ? db->MapSet() : nullptr; });
      if (db != nullptr && db->MapSet() != nullptr && db->MapSet()->IsLoaded())
        streets = MakeMapStreetNamer(db);
      // Covers both cases: no loaded map, and a map for which no street namer could be made.
      if (!streets) streets = MakeTownStreetNamer(town);
      out << "device " << root << ", receiver on " << pty.path << ", map drawn by "
          << drawer->Name() << ", streets from " << streets->Name() << "\n";
      // A negative value means neither progress option was given; then standard error, where the
      // line goes, must be a terminal.
      const bool progress = o.progress < 0 ? ::isatty(2) != 0 : o.progress != 0;
      std::vector<double> draws, latencies, engineTimes;
      std::vector<std::vector<uint16_t>> sheet;
      std::vector<uint16_t> pixels;
      double heading = 0;
      uint32_t seen, tripTime;
      {
        // Takes the counts as they stand before the first epoch, so that anything published during
        // the start is not mistaken for its answer.
        std::lock_guard<std::mutex> g(inbox.lock);
        seen = inbox.pvts;
        tripTime = inbox.tripTime;
      }
      const Clock::time_point start = Clock::now();
      for (size_t i = 0; i < epochs.size(); ++i) {
        if (o.speed > 0) {
          // Each due time is counted from the common start, so delays do not add up: at speed 10,
          // fix 25 is due 2.5 s after the start. A fix that is already late goes out at once.
          std::this_thread::sleep_until(
              start + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(static_cast<double>(i) / o.speed)));
        }
        const Clock::time_point sent = Clock::now();
        if (!pty.Write(epochs[i])) {
          err << "trekdemo: writing to the receiver's pty failed\n";
          rc = 1;
          break;
        }
        FixRecord rec;
        rec.index = static_cast<uint32_t>(i);
        ovnPVTData_t pvt;
        bool taken;
        {
          // The engine takes the epoch when its GGA and RMC are both in.
          std::unique_lock<std::mutex> g(inbox.lock);
          // The predicate is tested before sleeping, so a fix that arrived before this wait is not
          // missed. After 3 s without one, taken is false and the run goes on with the next epoch.
          taken = inbox.changed.wait_for(g, std::chrono::seconds(3),
                                         [&] { return inbox.pvts != seen; });
          seen = inbox.pvts;
          pvt = inbox.pvt;
          // Measured before the wait for the trip, so it holds only the time to the engine's fix.
          rec.engineMs = Ms(Clock::now() - sent);
          // Nav info works on the same fix in its own thread and may also
          // publish its trip between fixes: the odometer is this fix's once
          // the trip's last fix time moved on (valid fixes only move it).
          const bool moves = taken && pvt.m_Position.m_nFixState == OVN_FIX_STATE_VALID;
          // The count alone is not enough: with 5 fixes and 5 trips, one trip may have come
          // between fixes, and then tripTime still equals the last one. If this wait runs out, the
          // newest odometer known is used.
          inbox.changed.wait_for(g, std::chrono::seconds(3), [&] {
            return inbox.trips >= inbox.pvts && (!moves || inbox.tripTime != tripTime);
          });
          tripTime = inbox.tripTime;
          rec.odometer = inbox.odometer;
        }
        const ovnPositionData_t& pos = pvt.m_Position;
        // After a timeout pvt still holds the previous fix, so without taken that fix would be
        // recorded a second time.
        rec.valid = taken && pos.m_nFixState == OVN_FIX_STATE_VALID;
        char line[256];
        if (rec.valid) {
          // Longitude comes first in a GeoPoint.
          rec.at = {pos.m_dLongitude, pos.m_dLatitude};
          rec.speed = pvt.m_fSpeed;
          rec.course = pvt.m_fCourse;
          // At 0.5 m/s or less the course says little, so the view keeps the last heading instead
          // of spinning at a stop. Until the first movement it is 0, north.
          if (rec.speed > 0.5) heading = rec.course;
          rec.heading = heading;
          rec.street = streets->NearestStreet(rec.at);
          const ViewTransform view(rec.at, heading, o.zoom);
          const Clock::time_point t0 = Clock::now();
          const bool drawn = drawer->Draw(view, &pixels);
          const Clock::time_point t1 = Clock::now();
          // When nothing was drawn, the fix is still listed and recorded, but it has no frame and
          // adds nothing to the medians.
          if (drawn) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%04u.png", rec.index);
            rec.frame = (fs::path(o.out) / name).string();
            if (!WriteFramePng(rec.frame, pixels, kViewWidth, kViewHeight)) {
              err << "trekdemo: cannot write " << rec.frame << "\n";
              rc = 1;
              break;
            }
            // The draw time leaves out the PNG; the latency runs from just before the pty write
            // until the frame file is written.
            rec.drawMs = Ms(t1 - t0);
            rec.latencyMs = Ms(Clock::now() - sent);
            draws.push_back(rec.drawMs);
            latencies.push_back(rec.latencyMs);
            engineTimes.push_back(rec.engineMs);
            ++report->frames;
            // Keeps frames 1, 11, 21 and so on for the contact sheet: 120 frames give 12 pictures.
            if (report->frames % 10 == 1) sheet.push_back(pixels);
          }
          std::snprintf(line, sizeof line,
                        "%4u %02u:%02u:%02u %10.6f%c %11.6f%c %6.1f km/h  %-16s odometer %8.1f m",
                        rec.index, pvt.m_Time.m_nHour, pvt.m_Time.m_nMinute, pvt.m_Time.m_nSecond,
                        std::fabs(rec.at.lat), rec.at.lat >= 0 ? 'N' : 'S', std::fabs(rec.at.lon),
                        rec.at.lon >= 0 ? 'E' : 'W', rec.speed * 3.6,
                        rec.street.empty() ? "-" : rec.street.c_str(), rec.odometer);
        } else {
          std::snprintf(line, sizeof line, "%4u %s", rec.index,
                        taken ? "no fix" : "no fix (the engine took nothing in 3 s)");
        }
        // Wipes the progress line first, since both streams may show on the same terminal and the
        // fix line would land on top of it.
        if (progress) err << "\r\033[K";
        out << line << "\n";
        if (progress) {
          err << "[" << (i + 1) << "/" << epochs.size() << "] fixes, " << report->frames
              << " frames" << std::flush;
        }
        report->fixes.push_back(rec);
      }
      if (progress) err << "\r\033[K" << std::flush;

      if (rc == 0 && !sheet.empty()) {
        report->sheet = (fs::path(o.out) / "contact_sheet.png").string();
        if (!WriteContactSheet(report->sheet, sheet, 4)) {
          err << "trekdemo: cannot write " << report->sheet << "\n";
          rc = 1;
        }
      }
      report->medianDrawMs = Median(draws);
      report->medianLatencyMs = Median(latencies);
      report->medianEngineMs = Median(engineTimes);
      uint32_t valid = 0;
      const FixRecord* last = nullptr;
      // The pointer into the vector stays valid because no fix is added after the loop.
      for (const FixRecord& f : report->fixes)
        if (f.valid) ++valid, last = &f;
      char summary[256];
      std::snprintf(summary, sizeof summary,
                    "summary: %zu fixes sent, %u with a position, %u frames in %s, median draw "
                    "%.2f ms a frame, median fix-to-frame %.2f ms (%.2f ms to the engine's fix)",
                    report->fixes.size(), valid, report->frames, o.out.c_str(),
                    report->medianDrawMs, report->medianLatencyMs, report->medianEngineMs);
      out << summary << "\n";
      if (!o.search.empty()) {
        // Without a valid fix the search is centred on 8 degrees east, 47 north.
        const GeoPoint near = last != nullptr ? last->at : GeoPoint{8.0, 47.0};
        std::unique_ptr<IPlaceSearch> search = MakeMapPlaceSearch(db);
        const std::vector<PlaceHit> hits = search->Search(o.search, near, 10);
        report->placeSource = search->Name();
        report->places = hits;
        out << "places matching '" << o.search << "' near the last position (" << search->Name()
            << "): " << hits.size() << "\n";
        for (const PlaceHit& h : hits) {
          char row[256];
          std::snprintf(row, sizeof row, "  %7.0f m  %-22s %-9s %s", h.metres, h.name.c_str(),
                        h.category.c_str(), h.address.c_str());
          out << row << "\n";
        }
      }
      // The street namer's handle goes before the engine's maps.
      streets.reset();
      // The active track goes to its file when it stops.
      engine.Act(NAVINFO_TRACK_STOP_ID);
    }
  }  // the engine stops here: settings and track written
  // Cleared only after the block above has destroyed the engine; until then a callback may still
  // need the inbox.
  g_inbox = nullptr;
  ce::serial_map_port(kReceiverPort, "");
  if (rc == 0) {
    out << "settings " << HostPath(kSettingsPath) << "\n";
    out << "track    " << HostPath(kTrackPath) << "\n";
    if (!report->sheet.empty()) out << "contact sheet " << report->sheet << "\n";
  }
  return rc;
}

// Picks the kind of run: help comes first, then --app, then --boot, else the drive in this
// process. Bad options give 2 along with the usage text.
int32_t Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string error;
  if (!ParseOptions(args, &o, &error)) {
    err << "trekdemo: " << error << "\n" << Usage();
    return 2;
  }
  if (o.help) {
    out << Usage();
    return 0;
  }
  if (!o.app.empty()) return RunApp(o, out, err);
  if (!o.boot.empty()) {
    BootOptions b;
    b.bin = o.boot;
    const char* env = std::getenv("DEVICE_ROOT");
    b.device = !o.device.empty() ? o.device : env != nullptr && *env != 0 ? env : "device";
    // The default folder is recognised by its text, so an explicit "--out build/demo" also ends up
    // in build/device.
    b.out = o.out == "build/demo" ? "build/device" : o.out;
    // --headless wins when both options are given.
    b.window = o.window && !o.headless;
    b.speed = o.speed;
    // The boot run takes the script as text, while RunApp hands its program the path.
    if (!o.script.empty()) {
      std::ifstream f(o.script);
      std::stringstream text;
      text << f.rdbuf();
      b.tour = text.str();
    }
    return RunBoot(b, out, err);
  }
  RunReport report;
  return Run(o, out, err, &report);
}

// Runs the device program as a child process, with its receiver port on our pty, and feeds it the
// generated drive until it ends. The program's exit code becomes the result; a failure before the
// fork gives 1.
int32_t RunApp(const Options& o, std::ostream& out, std::ostream& err) {
  std::string root = o.device;
  if (root.empty()) {
    const char* env = std::getenv("DEVICE_ROOT");
    root = env != nullptr && *env != 0 ? env : "device";
  }
  std::error_code ec;
  root = fs::absolute(root, ec).string();
  std::string error;
  // The unit with the electronic compass, which the tour's last pages show.
  DemoDeviceOptions unit;
  unit.sensors = true;
  if (!WriteDemoDevice(root, &error, unit) || !WriteMapSelection(&error)) {
    err << "trekdemo: " << error << "\n";
    return 1;
  }
  const std::string shots = o.out == "build/demo" ? "build/trekmoor" : o.out;
  fs::create_directories(shots, ec);
  Pty pty;
  if (!pty.Open()) {
    err << "trekdemo: cannot open a pseudo-terminal for the receiver\n";
    return 1;
  }
  std::vector<std::string> epochs;
  for (const DriveFix& f : DemoDrive(o.fixes > 0 ? static_cast<uint32_t>(o.fixes) : 120u))
    epochs.push_back(NmeaEpoch(f));
  std::string script = o.script;
  // In a window without a script no tour is written, and TREK_UI_SCRIPT is not set.
  if (script.empty() && !o.window) {
    script = shots + "/tour.uiscript";
    // The unnamed stream closes at the end of this statement, so the whole tour is on disk before
    // the child starts.
    std::ofstream(script) << DefaultTour();
  }
  out << "device " << root << ", receiver on " << pty.path << ", running " << o.app
      << (o.window ? " in a window" : ", snapshots in " + shots) << "\n";
  const pid_t child = ::fork();
  if (child < 0) {
    err << "trekdemo: cannot start " << o.app << "\n";
    return 1;
  }
  // The settings go into the child's own environment, so ours stays as it was. execl returns only
  // on failure; _exit then leaves without flushing the stream buffers copied from the parent, and
  // 127 is the shell's code for a command that could not be run.
  if (child == 0) {
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    ::setenv("TREK_COM1", pty.path.c_str(), 1);
    ::setenv("TREK_SNAPSHOT_DIR", shots.c_str(), 1);
    if (o.window) ::setenv("TREK_DISPLAY", "sdl", 1);
    if (!script.empty()) ::setenv("TREK_UI_SCRIPT", script.c_str(), 1);
    ::execl(o.app.c_str(), o.app.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The drive, over and over, until the program ends.
  const double speed = o.speed > 0 ? o.speed : 10;
  int status = 0;
  // The child is polled once per fix, so its end is noticed after about 1 / speed seconds, 0.1 s
  // at speed 10. After the last epoch the drive begins again and its times jump back to the start.
  for (size_t i = 0;; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child) break;
    pty.Write(epochs[i % epochs.size()]);
    std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / speed));
  }
  // A program ended by a signal has no exit code and counts as 1.
  const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  // An exit status keeps 8 bits, so a program returning -1 arrives as 255. It is shown as -1,
  // while the value returned stays 255.
  out << o.app << " ended with " << (rc == 255 ? -1 : rc) << "\n";
  return rc;
}

// One command a line, with an idle directly before each of the four snaps. RunApp writes it out
// when neither a script nor a window was asked for.
std::string DefaultTour() {
  // The main menu the map opens 2 s after the start, closed with Escape;
  // the first screen, the page key (0xEB) through the main pages to the
  // compass (which measures the sensor's offset for a few seconds as it
  // opens), the rose turning with the unit, then the window closes.
  return "wait 3000\nidle\nsnap main_menu\nkey 0x1B\nidle\nwait 500\nidle\nsnap first_screen\n"
         "key 0xEB\nidle\nkey 0xEB\nidle\nkey 0xEB\nidle\nkey 0xEB\nidle\n"
         "wait 5000\nidle\nsnap compass_1\nwait 4000\nidle\nsnap compass_2\n";
}

}  // namespace trekdemo
