// Test writers of the tide station files, written from the format tables:
// "nav.blu" with its header, directory, index sections, station records,
// data-set map, constituent table and constants sections, and "nav.bl3" in
// either byte order. Also the public harmonic data of one station.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tides/stationdb.h"

namespace tidetest {

typedef std::vector<uint8_t> Bytes;

struct StationSpec {
  std::string name;
  double latitude = 0, longitude = 0;
  int32_t kindCode = 17;   // type word bits 5-11: 17 tide, 25 current
  int32_t reference = 0;   // station number of its reference, 0 for none
  int16_t dx = 0, dy = 0;  // the record's own offsets from its index position
  uint16_t flags = 0;      // station flags of its constants entry
  Bytes data;              // constants data; empty: no constants
};

// An entry of the area tables (parent areas and areas).
struct AreaSpec {
  uint16_t parentKey = 0;  // 0: a top-level entry
  uint16_t codeIndex = 0, textIndex = 0;
  uint16_t parentIndex = 0;  // from 1 into the parent areas, 0 for none
};
// A text table of the area text set; with a name, the set entry's end word
// holds the name's offset instead of the table's end.
struct AreaTextTableSpec {
  uint16_t id = 0;
  std::string name;
  std::vector<std::string> texts;
};
struct AreaCodeTableSpec {
  uint16_t id = 0;
  uint16_t entrySize = 4;
  std::vector<std::pair<uint16_t, Bytes>> entries;  // code, data
};

struct ConstituentTableSpec {
  int32_t firstYear = 2016;
  int32_t furtherYears = 0;
  std::vector<float> speeds;                  // degrees per hour
  std::vector<std::vector<float>> arguments;  // per constituent, per year
  std::vector<std::vector<float>> factors;
};

struct NavBluOptions {
  bool headerless = false;  // second magic, directory at offset 0
  uint16_t headerLength = 58;
  int32_t directoryEntries = 13;  // 13 writes types 2..14; 8 drops 11..14 minus one
  // Per station (from 0): further pair keys (areas, attributes; value 0)
  // and the type word's level bits.
  std::vector<std::vector<uint16_t>> keys;
  std::vector<uint16_t> levels;
  std::vector<AreaSpec> parentAreas, areas;
  std::vector<AreaTextTableSpec> textTables;
  std::vector<AreaCodeTableSpec> codeTables;
};

Bytes BuildNavBlu(const std::vector<StationSpec>& stations, const ConstituentTableSpec& table,
                  const NavBluOptions& options = {});
Bytes BuildNavBl3(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& groups,
                  bool bigEndian = false);

void PutFloat(Bytes& b, float v);
void PutShort(Bytes& b, int16_t v);
// The station files' absent value (all four bytes 0xFF) as a float.
float AbsentFloat();

// Harmonic tide data of one station read from restore_tide_db output and a
// constituent table of one year: names, amplitudes (feet), phases (degrees)
// of the station's non-zero constituents with their speeds, equilibrium
// arguments and node factors; the datum (feet).
struct HarmonicStation {
  std::string name;
  double datum = 0;
  std::vector<std::string> constituents;
  std::vector<float> amplitudes, phases, speeds, arguments, factors;
};
HarmonicStation ReadHarmonicStation(const std::string& stationFile,
                                    const std::string& constituentFile);
// Brandywine Shoal (8555889) from the public data files in the folder.
HarmonicStation ReadBrandywine(const std::string& folder);
// A constituent table of the station's constituents from the first year
// on, every year repeating the one year the station was read with.
ConstituentTableSpec RepeatedTable(const HarmonicStation& h, int32_t firstYear, int32_t years);

// A station database open over written bytes; opened holds Open's status.
struct OpenedStationFile {
  BufferStationFile file;
  TideStationDb db;
  uint32_t opened;
  explicit OpenedStationFile(Bytes bytes) : file(std::move(bytes)) {
    db.Reset();
    opened = db.Open(&file);
  }
};

// A small station file of every kind the engine reads: a harmonic tide
// station with three constituents, its subordinate, a one-axis current, a
// seasonal station, its subordinate and a tabulated current on it (seeds
// of the fuzz targets).
Bytes SampleStationFile();

// Type 128 data of a seasonal station: datums P1..P4 of 1, 0.6, -0.6 and
// -1 m, one lunar semidiurnal group (phase 10, amplitude 1), a
// quarter-diurnal term of the resultant and twelve zero mean levels.
Bytes SemidiurnalSeasonalData(float quarter = 0, float quarterPhase = 0);
// Data of a subordinate of a seasonal station: standard times T1..T4 and
// time differences D1..D4 (minutes), corrections C1..C4, monthly levels 0.
Bytes SeasonalSubordinateData(const float times[8], const float corrections[4]);

// A station file of stations needing no harmonic constants (seasonal and
// tabulated): the constituent table holds its header block only.
Bytes BuildSeasonalNavBlu(const std::vector<StationSpec>& stations);

// One hourly entry of a tabulated current (hour offsets -6..+6).
struct StreamRow {
  int8_t hour = 0;
  int16_t direction = 0;
  float spring = 0, neap = 0;
};
// Type 32 data: the station value (the time base) and thirteen entries.
Bytes StreamTableData(int16_t stationValue, const std::vector<StreamRow>& rows);
// A stream that floods (090) from six hours before high water and ebbs
// (270, 280 an hour after) from high water: spring rates with slacks at
// -6, 0 and +6 hours and maxima of 1.8 at -3 and 2.0 at +3 hours; neap
// rates half of them.
std::vector<StreamRow> SampleStream();

// A one-axis current from a station's tide constants (knots): flood and
// ebb directions and the mean; with a minor scale above 0 a second axis
// of the amplitudes so scaled, a quarter period later.
Bytes HarmonicCurrentData(const HarmonicStation& h, float flood, float ebb, float mean,
                          float minorScale = 0);
// A subordinate current: offsets T1 (slack before flood), T3 (maximum
// flood), T2 (slack before ebb), T4 (maximum ebb) in minutes, the flood and
// ebb ratios, and its flood and ebb directions.
Bytes SubordinateCurrentData(const float offsets[6], float flood, float ebb);

// Constants data of a harmonic tide station (heights in feet).
Bytes HarmonicTideData(const HarmonicStation& s, int16_t timeOffsetMinutes = 0);

}  // namespace tidetest
