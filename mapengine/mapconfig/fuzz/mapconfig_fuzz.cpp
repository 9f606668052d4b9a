// libFuzzer target: a map's configuration file from bytes, opened as the
// map configuration opens it and read by the per-map readers (3D building
// packages and level tables, code styles), and each of its lines given to
// the value readers (table descriptions, address triples, colours, names).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/mapconfig/buildings3d.h"
#include "kx/mapconfig/mapconfig.h"
#include "kx/mapconfig/mapplace.h"
#include "kx/mapconfig/scales.h"
#include "kx/mapconfig/valuelists.h"
#include "kxtest/enginestart.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

// The first seed uses well-formed keys with CRLF line ends; its package value 260 is more than the
// 8-bit fields of kx3DPackages_t can hold.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string(
      "[3DBUILD_INFO]\r\n1_MODEL_PACKAGE=3\r\n2_TEXTURE_PACKAGE=260\r\n1_MODEL=1 3\r\n"
      "2_LOW_RES=0 6 0 6 0 6 0 6 0 6\r\n[STYLES]\r\nCODE_1=1 FF00FF 2\r\nCODE_2=7,8,9\r\n"
      "[VALUES]\r\nTABLE=3 1,2 4,5\r\nADDRESS=0 1 2;3 4 "
      "5\r\nCOLOUR=#A0B0C0\r\nNAME=roads.dat\r\n"));
  // Bare LF line ends, a negative and a large level, a key number of 65535 and two empty values
  // start the fuzzer at the edges of the same keys.
  seeds.add(std::string("[3DBUILD_INFO]\n0_MODEL=-1 99999 \n65535_LOW_RES=\n[STYLES]\nCODE_0=\n"));
}

// The static initialiser runs once per process, so the engine's files are started once and each
// input reuses the same host path.
const std::string& File() {
  static const std::string host = [] {
    const std::string root = trek_fuzz::DeviceRoot("Maps");
    kxtest::StartEngineFiles(4 << 20);
    return root + "/Maps/m.ini";
  }();
  return host;
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  if (!trek_fuzz::WriteInput(File(), data, size)) return 0;
  {
    ConfigFile main;
    if (main.Open("\\Maps\\m.ini")) {
      // Type 7 is the 3D building type; with type 2 kxRead3DLevels should return true without
      // reading tables.
      for (uint8_t imageType : {2, 7}) {
        kxMapConfigPlace_t m;
        m.main = &main;
        m.mapIndex = 0;
        m.firstLayer = 2;
        m.layerCount = 4;
        m.mainLayers = 3;
        m.imageType = imageType;
        // The package reader needs firstLayer + mainLayers entries, here 2 + 3 = 5, so 8 leaves
        // room.
        std::vector<kx3DPackages_t> pairs(8);
        kxRead3DPackages(m, pairs.data());
        // Global layers 2 to 5 belong to the map (firstLayer 2, layerCount 4), which makes 6 the
        // smallest set that holds them.
        kxCMapScaleTableSet tables(6);
        kxRead3DLevels(m, &tables);
      }
      if (kxCCodeStyleTable* styles = kxCodeStyleAlloc()) {
        kxReadCodeStyles(styles, &main, "STYLES", "CODE_", 0);
        kxCodeStyleFree(styles);
      }
    }
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (int lines = 0; at < text.size() && lines < 64; ++lines) {
    size_t end = text.find('\n', at);
    // A last line without a newline ends at the text's end; the position then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    kxTableDescription_t table;
    kxReadTableDescription(&table, line.c_str());
    kxAddressInfo_t address;
    // Rebasing runs only on triples that were read successfully.
    if (kxReadAddressTriples(&address, line.c_str())) {
      const int16_t groups[4] = {0, 3, 5, -1};
      kxRebaseAddressTriples(&address, groups, 4);
    }
    kxParseHexColour(line.c_str());
    std::string name;
    kxCheckConfiguredName(line.c_str(), name);
  }
  return 0;
}
