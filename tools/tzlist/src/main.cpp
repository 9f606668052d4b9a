// tzlist: writes ovnSHTzList.dat, ovnSHTzList.txt and Registry.seed into a
// folder from the machine's tzdata.
//   tzlist <out folder> [zoneinfo folder, default /usr/share/zoneinfo]
#include <cstdio>
#include <fstream>
#include <string>

#include "tzlist/tzlist.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tzlist <out folder> [zoneinfo folder]\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string zoneinfo = argc > 2 ? argv[2] : "/usr/share/zoneinfo";
  std::vector<tzlist::Built> zones;
  std::string error;
  if (!tzlist::BuildZones(zoneinfo, zones, error)) {
    std::fprintf(stderr, "tzlist: %s\n", error.c_str());
    return 1;
  }
  const std::vector<uint8_t> data = tzlist::DataFile(zones);
  std::ofstream(out + "/ovnSHTzList.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  std::ofstream(out + "/ovnSHTzList.txt", std::ios::binary) << tzlist::TextFile(zones);
  std::ofstream(out + "/Registry.seed", std::ios::binary) << tzlist::RegistrySeed(zones);
  return 0;
}
