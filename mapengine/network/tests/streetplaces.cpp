/*
 * Builds a zip/city table and a street table in memory, has the writer put them into files, then
 * describes these files in a setup and installs it. The setup points into one shared Parts object,
 * which has to live as long as the setup is installed. A failed write returns before anything is
 * installed.
 */
#include "streetplaces.h"

#include <memory>

#include "dbwriter/placedb_writer.h"
#include "kx/places/placehandle.h"
#include "kx/places/placelayer.h"

namespace nettest {
namespace {

// Four bytes, low byte first: 9 becomes 9, 0, 0, 0. This fills one of the 4-byte columns declared
// for the streets.
dbw::Bytes Le(uint32_t v) {
  dbw::Bytes b(4, 0);
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return b;
}

// Refuses every request for a point and leaves the output untouched.
class NoGeometry : public kxIPlaceGeometry {
 public:
  bool PointAtFraction(const kxOccurrence_t&, double, kxPlacePoint_t*) override { return false; }
  bool FallbackPoint(const kxOccurrence_t&, kxPlacePoint_t*) override { return false; }
};

// What the installed setup borrows.
struct Parts {
  kxPlaceLayerRef_t layer;
  kxPlaceDbSource_t source;
  kxCPlaceLayerGroup group;
  NoGeometry geometry;
};
std::unique_ptr<Parts> g_parts;

}  // namespace

bool InstallStreetPlaces(const std::string& dir) {
  // One zip/city row and a street layer of three streets.
  dbw::PlaceZipGroup zip;
  const uint32_t town = zip.texts.Add("TOWN");
  const uint32_t county = zip.texts.Add("COUNTY");
  const uint32_t layerText = zip.texts.Add("0");
  zip.rows = {{1001, town, county, layerText}};
  dbw::PlaceLayerGroup streets;
  streets.columns = {{'l', 4, 4}, {'l', 4, 4}, {'l', 4, 4}};
  int32_t object = 10;
  for (const char* name : {"ALPHA ROAD", "BETA STREET", "GAMMA LANE"})
    streets.rows.push_back({streets.texts.Add(name), object++, 0, 0, {Le(1), Le(1), Le(9)}});
  dbw::PlaceDbWriter w;
  w.AddZip(zip);
  w.AddPlaceLayer(streets);
  if (!w.Write(dir, "streets")) return false;

  g_parts = std::make_unique<Parts>();
  g_parts->source.config.zip.table = 0;
  g_parts->source.config.zip.links = {{0, 0}};
  g_parts->source.simpleAddresses = {{0, 4, 5}};
  g_parts->group.dbIndex = 0;
  g_parts->group.placeTable = 0;
  g_parts->group.layerId = 3;
  g_parts->layer = {0, 0};
  kxPlaceDatabaseSetup_t setup;
  // Has to match the dir and base name given to Write. No separator is added, so dir must bring
  // its own.
  setup.names = dir + "streets";
  setup.layers = &g_parts->layer;
  setup.layerCount = 1;
  setup.descriptors = &g_parts->group;
  setup.descriptorCount = 1;
  setup.sources = &g_parts->source;
  setup.layerTables = {0};
  setup.geometry = &g_parts->geometry;
  kxInstallPlaceDatabases(&setup);
  return true;
}

void RemoveStreetPlaces() {
  // Uninstalls first, because the setup points into the parts freed next.
  kxInstallPlaceDatabases(nullptr);
  g_parts.reset();
}

}  // namespace nettest
