// libFuzzer target: a map image file from bytes whose description member
// ("cvg_map.vsf") is read straight from the file, as the map set does
// before mounting an image.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "kx/mapdesc.h"
#include "kxtest/mapfiles.h"
#include "trek_fuzz_seeds.h"

namespace {

const std::string& ImagePath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("map_description_fuzz_" + std::to_string(::getpid()) + ".imi"))
                                      .string();
  return path;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const std::string text =
      "IMAGE_NAME=Alps\r\nIMAGE_DATE=2008-05-01\r\nVENDOR_ID=17\r\nMAP_TYPE=2\r\n"
      "MAP_COUNT=3\r\nLAYER_COUNT=40\r\nREQUIRED_MEMORY=4096\r\nPRODUCT= topo \r\n";
  seeds.add(kxtest::BuildMapImage(
      {{"cvg_map.vsf", {text.begin(), text.end()}}, {"other.dat", {1, 2, 3}}}));
  seeds.add(kxtest::BuildMapImage({{"cvg_map.vsf", {'=', '\n', '=', '='}}}));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  MapDescription d;
  d.ReadFromImage(ImagePath().c_str());
  volatile int32_t sink = d.GetMapCount() + d.GetLayerCount() + d.GetMapType();
  (void)sink;
  return 0;
}
