// libFuzzer target: a tiled layer's ".tlm" file from bytes - its header
// read, its tile index opened and searched over a grid of tiles and the
// positions the input names. The index nodes are read through a block cache
// as the raster renderer reads them.
#include <unistd.h>

#include <ce/bytes.h>
#include <ce/files.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "kx/tiledlayer.h"
#include "kxtest/mapfiles.h"
#include "trek_fuzz_seeds.h"

namespace {

const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("tile_index_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p / "Maps");
    ce::set_device_root(p.string());
    return p;
  }();
  return root;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  for (uint32_t kind : {0u, 1u}) {
    for (uint32_t maxEntries : {2u, 3u, 16u}) {
      kxtest::TlmDesc d;
      d.indexKind = kind;
      d.maxEntries = maxEntries;
      d.volumes = 2;
      for (int32_t c = 0; c < 6; ++c)
        for (int32_t r = -2; r < 3; ++r)
          d.tiles.push_back({c, r, static_cast<uint32_t>((c + r + 2) % 2),
                             static_cast<uint32_t>(c * 64 + r + 2)});
      seeds.add(kxtest::BuildTlm(d));
    }
  }
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = Root() / "Maps" / "f.tlm";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  kxCTileHeader header;
  if (!header.Open("\\Maps\\f")) return 0;
  kxTileBlockCache cache(4096);
  kxCTileIndex index;
  if (index.Open(header, 0, &cache)) {
    for (int32_t c = -1; c < 8; ++c)
      for (int32_t r = -3; r < 4; ++r) index.Find(c, r);
    // Positions named by the input's last bytes.
    for (size_t at = size >= 8 ? size - 8 : size; at + 8 <= size; at += 8)
      index.Find(static_cast<int32_t>(ce::get_le32(data + at)),
                 static_cast<int32_t>(ce::get_le32(data + at + 4)));
    index.Close();
  }
  header.Close();
  return 0;
}
