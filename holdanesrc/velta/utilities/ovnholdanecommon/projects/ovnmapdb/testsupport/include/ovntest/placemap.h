// A map image with a street layer and the place database of its streets,
// loaded through a map set, for the tests of the place-name callers over the
// engine's own searches: one map ("\Maps\Town.imi") whose line layer holds
// one west-east line per street (labelled with the place table's name
// reference), a place table of the streets in name order (each row naming
// its line as its one occurrence) and the map's one search group, the
// street entry, over that table and layer.
//
// Sets up the engine heap, locks and a device root, and tears them down
// again. One per test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/maps/dbengine.h"

class kxCMapSet;

namespace ovntest {

class PlaceMap {
 public:
  static constexpr const char* kImage = "\\Maps\\Town.imi";
  static constexpr double kLon = 10.0, kLat = 50.0;  // the map's centre

  // A street: its raw name (control bytes split it into parts) and how far
  // north (negative: south) of the centre its line runs.
  struct Street {
    std::string raw;
    double km;
  };
  // In name order.
  static std::vector<Street> DefaultStreets();

  explicit PlaceMap(std::vector<Street> streets = DefaultStreets());
  ~PlaceMap();
  PlaceMap(const PlaceMap&) = delete;
  PlaceMap& operator=(const PlaceMap&) = delete;

  // True when the map loaded and the handle holds the place database.
  bool Ready() const { return m_ready; }
  kxCMapSet* Set() const { return m_set; }
  kxCDbHandle* Handle() const { return m_handle; }
  // The loaded map image (its path is kImage).
  kxCDbMapImage* Image() { return &m_image; }
  const std::vector<Street>& Streets() const { return m_streets; }
  // Latitude of a street's line.
  double LatitudeOf(size_t street) const;

 private:
  struct MapImage : kxCDbMapImage {
    const char* GetPath() const override { return kImage; }
  };
  bool load();

  std::vector<uint8_t> m_region = std::vector<uint8_t>(8u << 20);
  std::vector<Street> m_streets;
  std::vector<uint32_t> m_refs;
  struct Files;  // the device root, map entries and the place setup
  std::unique_ptr<Files> m_files;
  kxCMapSet* m_set = nullptr;
  kxCDbHandle* m_handle = nullptr;
  MapImage m_image;
  bool m_ready = false;
};

}  // namespace ovntest
