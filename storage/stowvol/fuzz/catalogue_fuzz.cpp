// libFuzzer target: a catalogue file read from an arbitrary byte buffer,
// then written back in memory form. Built with clang on request, not by the
// tests:
//   clang++ -std=c++20 -fsanitize=fuzzer,address -Istorage/stowvol/src \
//     -Iplatform/cedb/include -Iplatform/core/include \
//     storage/stowvol/fuzz/catalogue_fuzz.cpp storage/stowvol/src/stow_volume.cpp \
//     storage/stowvol/src/stow_common.cpp build/test/bin/libplatform_core.so
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ce/files.h"
#include "stow_volume.h"
#include "trek_fuzz_seeds.h"

namespace {

// Feeds arbitrary bytes to the volume's catalogue parser and looks up the name of each database in
// a catalogue it accepts. The starting inputs come from the volume itself: two definitions are
// added, the catalogue is written under a temporary device root, and its bytes are read back as a
// seed. The fuzz entry then builds a fresh volume for each input, so no parsed state carries over
// between runs.
CEPROPSPEC Column(CEPROPID id, const char16_t* name) {
  CEPROPSPEC c{};
  c.wVersion = CEPROPSPEC_VERSION;
  c.propid = id;
  c.pwszPropName = const_cast<LPWSTR>(name);
  c.cchPropName = name ? static_cast<DWORD>(std::char_traits<char16_t>::length(name)) : 0;
  return c;
}

// Catalogues the volume writes itself: two definitions, one sorted.
void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const auto root =
      std::filesystem::temp_directory_path() / ("stowcat_seeds_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  // Must come before the volume writes: the device folder "\" then maps to this directory, where
  // the catalogue is read back as seed.vol. The process id keeps parallel runs apart.
  ce::set_device_root(root.string());
  stowvol::ovnCVolume volume(1, CEGUID{1, 2, 3, 4}, u"\\", u"seed", 4);
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
  // Twenty bytes are nine UTF-16 units and the terminator; "Log" below takes eight in the same
  // way.
  std::memcpy(info.szDbaseName, u"Waypoints", 20);
  info.wNumSortOrder = 1;
  info.rgSortSpecs[0].wVersion = SORTORDERSPECEX_VERSION;
  info.rgSortSpecs[0].wNumProps = 1;
  // The ordinal sits in the high word and the value type in the low word, matching the first
  // column below.
  info.rgSortSpecs[0].rgPropID[0] = 1u << 16 | CEVT_LPWSTR;
  const CEPROPSPEC columns[2] = {Column(1u << 16 | CEVT_LPWSTR, u"Name"),
                                 Column(2u << 16 | CEVT_I4, nullptr)};
  DWORD id = 0;
  volume.AddDefinition(info, 2, columns, &id);
  CEDBASEINFOEX plain{};
  plain.wVersion = CEDBASEINFOEX_VERSION;
  plain.dwFlags = CEDB_VALIDNAME;
  std::memcpy(plain.szDbaseName, u"Log", 8);
  volume.AddDefinition(plain, 0, nullptr, &id);
  if (volume.WriteCatalogue() == stowvol::kOk) {
    std::ifstream in(root / "seed.vol", std::ios::binary);
    seeds.add(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>()));
  }
  std::filesystem::remove_all(root);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stowvol::ovnCVolume volume(1, CEGUID{1, 2, 3, 4}, u"\\", u"fuzz", 4);
  // Names are looked up only after a successful parse.
  if (volume.ParseCatalogue(data, size) == stowvol::kOk)
    for (DWORD id : volume.Ids()) (void)volume.Find(id)->Name();
  return 0;
}
