// A map image with a street layer and the place database of its streets,
// loaded through a map set, for the tests of the place-name callers over the
// engine's own searches: one map ("\Maps\Town.imi") whose line layer holds
// one west-east line per street (labelled with the place table's name
// reference), a place table of the streets in name order (each row naming
// its line as its one occurrence) and the map's one search group, the
// street entry, over that table and layer. With points of interest the
// place database also holds a record set (categories "Food" with "Coffee"
// and "Diners", "Fuel" with "Pumps") whose rows lie on the streets' lines,
// and the map a second search group over it; with `poiPoints` the rows
// name point objects of their own instead (record type 16 in a second
// layer, id 101, one point in the middle of each one's street line,
// carrying the row's codes, the row as its place reference and the name),
// and the group reads that layer. With `placeLabels` (and no `poiPoints`)
// a second layer (id 102, record type 15) holds one rectangle per street
// naming the street's row in layer 100 (reference byte 0x40 plus the row),
// then a record too short to name a row and one naming row 0 in its own
// layer; that layer reads the street table too, so the last names an entry
// of another layer. A description text becomes the image's description
// member.
//
// Sets up the engine heap, locks and a device root, and tears them down
// again. One per test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/maps/dbengine.h"
#include "kxtest/mapfiles.h"

class kxCMapSet;

namespace ovntest {

class PlaceMap {
 public:
  static constexpr const char* kImage = "\\Maps\\Town.imi";
  // An image member of this name is the map's media file 0
  // ("MULTIMEDIA_DATA"); the pump then names its item 4 in a "MEDIA" field.
  static constexpr const char* kMediaMember = "media.dat";
  static constexpr double kLon = 10.0, kLat = 50.0;  // the map's centre

  // A street: its raw name (control bytes split it into parts) and how far
  // north (negative: south) of the centre its line runs.
  // Rows of one name in turn are one name (one text) in several cities.
  // One side of a street's house numbers: first and last number (0 to 0:
  // none) and parity (0 even, 1 odd, 2 mixed).
  struct Side {
    uint32_t first = 0, last = 0, parity = 0;
  };
  // With `sides` (two, the first and the second side) the street table
  // carries two-sided range objects in place of the `low`/`high` columns
  // (for every street; one without sides has no range).
  // With `points` (1e-5 degree steps east and north of the centre) the
  // street's line runs through them instead (`km` is then unused); steps
  // longer than 127 units get points of their own in between.
  struct Street {
    std::string raw;
    double km;
    uint32_t zip = 0;  // zip/city row from 1; 0 none
    uint32_t low = 0, high = 0;
    std::vector<std::pair<int32_t, int32_t>> points = {};
    std::vector<Side> sides = {};
  };
  // A zip/city row: its postcode number, city name, alternate names and state.
  struct ZipRow {
    uint32_t postcode;
    std::string city, alternate, state;
  };
  // In name order.
  static std::vector<Street> DefaultStreets();

  // A point of interest: name, category and subcategory codes, the street
  // whose line it names, and its field texts (labels "Phone", "Roaster").
  struct Poi {
    std::string name;
    uint8_t category, subcategory;
    size_t street;
    std::vector<std::string> fields;
  };
  // In name order within each category: Food (code 3: "Coffee" 1,
  // "Diners" 2), then Fuel (code 1: "Pumps" 1).
  static std::vector<Poi> DefaultPois();

  // `members` are further members of the image (index files, say).
  explicit PlaceMap(std::vector<Street> streets = DefaultStreets(), bool withPois = false,
                    std::string description = std::string(),
                    std::vector<kxtest::ImageMember> members = {}, std::vector<ZipRow> zips = {},
                    bool poiPoints = false, bool placeLabels = false);
  static constexpr int16_t kLabelLayerId = 102;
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
  // Degrees of a point given in a street's `points`.
  static double LonOf(int32_t east);
  static double LatOf(int32_t north);

 private:
  struct MapImage : kxCDbMapImage {
    const char* GetPath() const override { return kImage; }
  };
  bool load();
  bool WithMedia() const;
  bool WithSides() const;

  std::vector<uint8_t> m_region = std::vector<uint8_t>(8u << 20);
  std::vector<Street> m_streets;
  bool m_withPois = false;
  std::string m_description;
  std::vector<kxtest::ImageMember> m_members;
  std::vector<ZipRow> m_zips;
  bool m_poiPoints = false;
  bool m_placeLabels = false;
  std::vector<uint32_t> m_refs;
  struct Files;  // the device root, map entries and the place setup
  std::unique_ptr<Files> m_files;
  kxCMapSet* m_set = nullptr;
  kxCDbHandle* m_handle = nullptr;
  MapImage m_image;
  bool m_ready = false;
};

}  // namespace ovntest
