// libFuzzer target: a trip data file of arbitrary bytes, loaded and saved.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ce/files.h"
#include "ovntripdatafile.h"

// Writes each input as the trip file under a temporary root of its own process, then loads, sorts
// and saves it, so decoding, comparing and encoding all meet arbitrary records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("tripfuzz_" + std::to_string(::getpid()));
  static bool ready = [] {
    std::filesystem::create_directories(root);
    ce::set_device_root(root.string());
    return true;
  }();
  (void)ready;
  FILE* f = std::fopen((root / "TRIP.DAT").c_str(), "wb");
  if (f == nullptr) return 0;
  // Empty input skips the write and leaves a zero-length file to load.
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  ovnCTripDataFile trip;
  trip.Open("\\TRIP.DAT");
  trip.SortByText();
  trip.Save();
  return 0;
}
