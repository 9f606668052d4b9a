// Writes the public tide data the demo device's marine map is made of from
// an installed harmonics file (Debian's xtide-data), in the text forms the
// tide test writers read: the station block of Brandywine Shoal (8555889)
// and the constituent table of 2016.
//   trekdemo_tidedata HARMONICS.tcd FOLDER
#include <tcd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kStation = "Brandywine Shoal Light, Delaware Bay, New Jersey";
constexpr int kYear = 2016;

int Fail(const std::string& message) {
  std::fprintf(stderr, "trekdemo_tidedata: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: trekdemo_tidedata HARMONICS.tcd FOLDER");
  std::string file = argv[1];
  if (!open_tide_db(file.data())) return Fail("cannot open " + file);
  const DB_HEADER_PUBLIC header = get_tide_db_header();
  // Index into the year tables, which start at start_year: a file starting in 1970 gives row 46
  // for 2016. The equilibrium arguments and node factors below are read with this row.
  const int row = kYear - header.start_year;
  if (row < 0 || row >= static_cast<int>(header.number_of_years)) {
    close_tide_db();
    return Fail(file + " has no tables for " + std::to_string(kYear));
  }
  std::string name = kStation;
  const int n = find_station(name.data());
  static TIDE_RECORD rec;  // large
  // The tests run left to right, so a record is read only for a station that was found. Only a
  // reference station carries amplitudes and epochs of its own; a subordinate one is given as
  // offsets to another station.
  if (n < 0 || read_tide_record(n, &rec) < 0 || rec.header.record_type != REFERENCE_STATION) {
    close_tide_db();
    return Fail(file + " has no reference station " + name);
  }
  const std::string units = get_level_units(rec.level_units);
  // 0.0 doubles as the mark for a unit other than feet or meters and is caught just below. A level
  // of 1 meter becomes 3.2808 feet.
  const double toFeet = units == "feet" ? 1.0 : units == "meters" ? 1 / 0.3048 : 0.0;
  if (toFeet == 0.0) {
    close_tide_db();
    return Fail(name + " gives its levels in " + units);
  }

  const std::filesystem::path folder = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Written beside and renamed, so a cut build leaves no half file.
  const auto write = [&](const char* leaf, const std::string& text) {
    const std::filesystem::path to = folder / leaf, part = folder / (std::string(leaf) + ".part");
    // The stream is a temporary that ends with this statement, so the text is flushed and closed
    // before the rename.
    std::ofstream(part, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(part, to, ec);
    return !ec;
  };
  char line[160];
  std::string table = "# Constituent table for " + std::to_string(kYear) + " from " + file +
                      "\n# Columns: index name speed_deg_per_solar_hour "
                      "equilibrium_argument_deg node_factor\n";
  std::string station = "# Station block from " + file + "\n" + name + "\n+00:00 " +
                        get_tzfile(rec.header.tzfile) + "\n";
  std::snprintf(line, sizeof line, "%.4f feet\n", rec.datum_offset * toFeet);
  station += line;
  // One loop fills both texts, so the n-th constituent line of the station block belongs to the
  // n-th row of the table.
  for (uint32_t i = 0; i < header.constituents; ++i) {
    const int c = static_cast<int>(i);
    std::snprintf(line, sizeof line, "%3d %-16s%11.7f %8.2f %8.4f\n", c, get_constituent(c),
                  get_speed(c), get_equilibrium(c, row), get_node_factor(c, row));
    table += line;
    // A constituent the station doesn't use still gets a line; leaving it out would shift the
    // later lines against the table.
    if (rec.amplitude[i] == 0)
      std::snprintf(line, sizeof line, "x 0 0\n");
    else
      std::snprintf(line, sizeof line, "%-16s%6.4f %7.2f\n", get_constituent(c),
                    rec.amplitude[i] * toFeet, rec.epoch[i]);
    station += line;
  }
  // Closed only here because the loop still asks the open database for names, speeds and yearly
  // values.
  close_tide_db();
  if (!write("xtide-20191229-constituents-2016.txt", table) ||
      !write("xtide-20191229-station-8555889-brandywine.txt", station))
    return Fail("cannot write into " + folder.string());
  return 0;
}
