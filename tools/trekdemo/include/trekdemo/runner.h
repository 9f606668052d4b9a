// The demo tool: options, the seams the engine's own pieces plug into (the
// nearest street and the place search; the map drawing is view.h's), and
// the run itself - demo device written, engine started from its WinCE.ini
// with the default component table, the receiver fed through a pty, one
// frame and one line per fix.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "trekdemo/town.h"
#include "trekdemo/view.h"

class kxCDbEngine;

namespace trekdemo {

struct Options {
  std::string device;  // empty: $DEVICE_ROOT, else ./device
  std::string out = "build/demo";
  std::string nmea;  // a capture to replay instead of the drive
  std::string search;
  double speed = 10;      // times real time; 0: each fix once the engine took the last
  int32_t zoom = 4;       // 1..kZoomLevels
  int32_t fixes = -1;     // -1: 120 of the drive, or every epoch of a capture
  int32_t progress = -1;  // -1: when stderr is a terminal
  bool help = false;
  std::string app;      // a device program to run on the device instead of the engine
  bool window = false;  // the program in the SDL2 window (else headless)
  std::string script;   // the program's input script (headless default: the tour)
  std::string boot;     // the build's program folder: boot the device from it
  bool headless = false;
};

// Writes the demo device and runs the program `o.app` on it as a child
// process, the receiver on the child's "COM1:" fed the drive (again from
// its start until the program ends); the program's exit code.
int32_t RunApp(const Options& o, std::ostream& out, std::ostream& err);
// The headless tour: first screen, the page key to the compass, snapshots.
std::string DefaultTour();

// False with a message for an unknown option, a missing or bad value.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);
std::string Usage();

class IStreetNamer {
 public:
  virtual ~IStreetNamer() = default;
  virtual const char* Name() const = 0;
  // The nearest street's name, empty when none lies within reach.
  virtual std::string NearestStreet(GeoPoint p) = 0;
};

struct PlaceHit {
  std::string name, category, address;
  GeoPoint at;
  double metres = 0;
};
class IPlaceSearch {
 public:
  virtual ~IPlaceSearch() = default;
  virtual const char* Name() const = 0;
  // Places whose name or category holds the text (any case), nearest first.
  virtual std::vector<PlaceHit> Search(const std::string& text, GeoPoint near, size_t most) = 0;
};

// The nearest street through the running engine's map database: a handle
// of its own on the engine's loaded maps, the road segment nearest to the
// position within reach and its primary name. Null when the engine gives
// no handle. Made, used and dropped on one thread, before the engine stops.
std::unique_ptr<IStreetNamer> MakeMapStreetNamer(kxCDbEngine* engine);

// The plain answers from the town model.
std::unique_ptr<IStreetNamer> MakeTownStreetNamer(const Town& town);
std::unique_ptr<IPlaceSearch> MakeTownPlaceSearch(const Town& town);
// The map engine's searches over the place databases of the running
// engine's loaded maps (text anywhere in the name, nearest first, within
// 10 km): points of interest with their category and address from their
// rows. Each search takes a handle of its own on the caller's thread; none
// answers while the maps have no place database.
std::unique_ptr<IPlaceSearch> MakeMapPlaceSearch(kxCDbEngine* engine);

// What a run saw, for the tests and the benchmark.
struct FixRecord {
  uint32_t index = 0;
  bool valid = false;
  GeoPoint at;
  double speed = 0, course = 0, heading = 0;
  double odometer = 0;  // metres, the trip computer's
  std::string street;
  std::string frame;  // file written, empty without a frame
  double drawMs = 0;
  double latencyMs = 0;  // sentences written to frame written
  double engineMs = 0;   // sentences written to the provider's PVT
};
struct RunReport {
  std::vector<FixRecord> fixes;
  uint32_t frames = 0;
  double medianDrawMs = 0, medianLatencyMs = 0, medianEngineMs = 0;
  std::string deviceRoot;  // host folder
  std::string sheet;
  // With --search: what the search used and its hits, as printed.
  std::string placeSource;
  std::vector<PlaceHit> places;
};

// Runs the tool; the exit code (0 success, 2 bad options or input, 1 a
// failure of the engine or of the output).
int32_t Run(const Options& options, std::ostream& out, std::ostream& err, RunReport* report);
// Parses and runs; what main calls.
int32_t Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace trekdemo
