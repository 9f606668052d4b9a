// The map manager's route backups corrected in place: route points in the
// device's unit divided back into degrees, everything else as it was, read
// back by Debian's gpsbabel.
#include "uplift/gpxbackup.h"

#include <ce/files.h>
#include <ce/pcpaths.h>
#include <ce/registry.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "package.h"

namespace {

namespace fs = std::filesystem;

// A GPX document of the given version: a waypoint and two track points
// (the first in the device's unit, which never changes there), and a
// route of the given points.
std::string Gpx(const char* version, const std::vector<std::pair<std::string, std::string>>& route,
                const char* waypoint = "4510000", const char* trackPoint = "4600000") {
  const bool v11 = std::string(version) == "1.1";
  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<gpx version=\"" << version << "\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/"
    << (v11 ? "1/1" : "1/0") << "\">\n"
    << "  <wpt lat=\"" << waypoint << "\" lon=\"-70.2\"><name>WPT</name></wpt>\n"
    << "  <rte>\n    <name>R1</name>\n";
  int n = 0;
  for (const auto& [lat, lon] : route)
    s << "    <rtept lat=\"" << lat << "\" lon=\"" << lon << "\"><name>P" << ++n
      << "</name></rtept>\n";
  s << "  </rte>\n"
    << "  <trk><name>T</name><trkseg><trkpt lat=\"" << trackPoint << "\" lon=\"7\"/>"
    << "<trkpt lat=\"46.1\" lon=\"7.1\"/></trkseg></trk>\n"
    << "</gpx>\n";
  return s.str();
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines gpsbabel prints for the file's routes (or waypoints, tracks).
std::vector<std::string> Babel(const std::string& path, const char* what) {
  std::vector<std::string> lines;
  const std::string command =
      std::string("gpsbabel ") + what + " -i gpx -f '" + path + "' -o unicsv -F - 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return lines;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  ::pclose(p);
  return lines;
}

bool HaveGpsbabel() { return std::system("gpsbabel -V >/dev/null 2>&1") == 0; }

class GpxBackups : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::enable_pc_registry();
    fs::create_directories(pkg.host("Maps/Backups"));
  }
  void SetFolder(const char16_t* folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, uplift::kMapManagerKey, 0, nullptr, 0, 0, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string text(folder);
    RegSetValueExW(key, u"VoRIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
  }
  std::string Backup(const std::string& name) const { return pkg.host("Maps/Backups/" + name); }

  uplift_test::Package pkg{"En"};
};

}  // namespace

TEST_F(GpxBackups, RoutePointsInDeviceUnitsBecomeDegrees) {
  struct Case {
    const char* lat;
    const char* lon;
    const char* wantLat;
    const char* wantLon;
  } cases[] = {
      {"450", "-900", "0.004500000000", "-0.009000000000"},   // both out of range
      {"45.1", "200.5", "0.000451000000", "0.002005000000"},  // the longitude alone
      {"4512345", "-7012345", "45.123450000000", "-70.123450000000"},
      {"45.5", "-70.5", "45.5", "-70.5"},                                // degrees already
      {"north", "900", "north", "900"},                                  // not a number: skipped
      {" 4512345 ", "1000000,5", "45.123450000000", "10.000005000000"},  // spaces, decimal comma
  };
  std::vector<std::pair<std::string, std::string>> route;
  for (const Case& c : cases) route.emplace_back(c.lat, c.lon);
  for (const char* version : {"1.0", "1.1"}) {
    SCOPED_TRACE(version);
    const std::string path = Backup(std::string("r") + version + ".bck");
    std::ofstream(path) << Gpx(version, route);
    auto document = uplift::CreateGpxDocument();
    const std::u16string pcPath = u"C:\\Maps\\Backups\\r" + ce::from_utf8(version) + u".bck";
    EXPECT_EQ(uplift::CorrectGpxRoutes(*document, pcPath.c_str()), 4);
    ce::XmlDocument back;
    ASSERT_TRUE(back.Load(pcPath.c_str()));
    auto points = back.Root()->SelectNodes(u"rte/rtept");
    ASSERT_EQ(points.size(), std::size(cases));
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(ce::to_utf8(*points[i]->Attribute(u"lat")), cases[i].wantLat) << i;
      EXPECT_EQ(ce::to_utf8(*points[i]->Attribute(u"lon")), cases[i].wantLon) << i;
    }
    // Waypoints and track points as they were.
    EXPECT_EQ(*back.Root()->SelectSingleNode(u"wpt")->Attribute(u"lat"), u"4510000");
    EXPECT_EQ(*back.Root()->SelectSingleNode(u"trk/trkseg/trkpt")->Attribute(u"lat"), u"4600000");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

TEST_F(GpxBackups, GpsbabelReadsTheCorrectedRoutes) {
  if (!HaveGpsbabel()) GTEST_SKIP() << "gpsbabel is not installed";
  for (const char* version : {"1.0", "1.1"}) {
    SCOPED_TRACE(version);
    const std::string path = Backup(std::string("g") + version + ".bck");
    std::ofstream(path) << Gpx(version,
                               {{"4512345", "-7012345"}, {"-3355", "17900000"}, {"1.5", "2.5"}},
                               "45.123456789", "46.05");
    const std::vector<std::string> waypoints = Babel(path, "-w"), tracks = Babel(path, "-t");
    auto document = uplift::CreateGpxDocument();
    const std::u16string pcPath = u"C:\\Maps\\Backups\\g" + ce::from_utf8(version) + u".bck";
    ASSERT_EQ(uplift::CorrectGpxRoutes(*document, pcPath.c_str()), 2);
    EXPECT_EQ(
        Babel(path, "-r"),
        (std::vector<std::string>{"No,Latitude,Longitude,Name", "1,45.123450,-70.123450,\"P1\"",
                                  "2,-0.033550,179.000000,\"P2\"", "3,1.500000,2.500000,\"P3\""}));
    EXPECT_EQ(waypoints, (std::vector<std::string>{"No,Latitude,Longitude,Name",
                                                   "1,45.123457,-70.200000,\"WPT\""}));
    EXPECT_EQ(Babel(path, "-w"), waypoints);
    EXPECT_EQ(Babel(path, "-t"), tracks);
    EXPECT_EQ(tracks.size(), 3u);
  }
}

TEST_F(GpxBackups, EveryBackupOfTheFolderAttributesKept) {
  SetFolder(u"C:\\Maps");
  std::ofstream(Backup("a.bck")) << Gpx("1.1", {{"450", "-900"}});
  std::ofstream(Backup("b.bck")) << Gpx("1.0", {{"4512345", "-7012345"}});
  std::ofstream(Backup("bad.bck")) << "<gpx><rte>";
  std::ofstream(Backup("c.gpx")) << Gpx("1.1", {{"450", "-900"}});
  ::chmod(Backup("b.bck").c_str(), 0444);
  ASSERT_NE(GetFileAttributesW(u"C:\\Maps\\Backups\\b.bck") & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(uplift::CorrectRouteBackups());
  EXPECT_NE(Slurp(Backup("a.bck")).find("lat=\"0.004500000000\""), std::string::npos);
  EXPECT_NE(Slurp(Backup("b.bck")).find("lon=\"-70.123450000000\""), std::string::npos);
  EXPECT_NE(GetFileAttributesW(u"C:\\Maps\\Backups\\b.bck") & FILE_ATTRIBUTE_READONLY, 0u)
      << "read-only stays so";
  EXPECT_EQ(Slurp(Backup("bad.bck")), "<gpx><rte>") << "not XML: left untouched";
  EXPECT_NE(Slurp(Backup("c.gpx")).find("lat=\"450\""), std::string::npos) << "only *.bck";
  ::chmod(Backup("b.bck").c_str(), 0644);
}

TEST_F(GpxBackups, NoFolderOrNoBackupsIsSuccess) {
  EXPECT_EQ(uplift::GetMapManagerFolder(), u"");
  EXPECT_TRUE(uplift::CorrectRouteBackups());
  SetFolder(u"C:\\Maps\\");
  EXPECT_EQ(uplift::GetMapManagerFolder(), u"C:\\Maps\\");
  EXPECT_TRUE(uplift::CorrectRouteBackups());
  // A value of another type is no folder.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, uplift::kMapManagerKey, 0, nullptr, 0, 0, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExW(key, u"VoRIR", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  RegCloseKey(key);
  EXPECT_EQ(uplift::GetMapManagerFolder(), u"");
  auto document = uplift::CreateGpxDocument();
  EXPECT_EQ(uplift::CorrectGpxRoutes(*document, nullptr), static_cast<int32_t>(0x80004003));
  EXPECT_EQ(uplift::CorrectGpxRoutes(*document, u""), static_cast<int32_t>(E_INVALIDARG));
  EXPECT_EQ(uplift::CorrectGpxRoutes(*document, u"C:\\Maps\\none.bck"), -1);
}
