// libFuzzer target: the device server's settings file
// ("\HDD\App\RlxSettings.ini") read under a device root of its own; every
// value must come back terminated within its room.
#include <unistd.h>

#include <ce/files.h>
#include <ce/wstr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(std::string("[Settings]\nDeviceName=Trail 300\nRootFolder=\\HDD\nPort=COM5:\n"));
  seeds.add(std::string("[a]\n=\nk=\"quoted;\" ; note\n[b\nx=" + std::string(400, 'y') + "\n"));
}

const std::string& File() {
  static const std::string file = trek_fuzz::DeviceRoot("HDD/App") + "/HDD/App/RlxSettings.ini";
  return file;
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  if (!trek_fuzz::WriteInput(File(), data, size)) return 0;
  farhand::DeviceSettings settings;
  settings.Load();
  for (int k = 0; k < farhand::kSettingCount; ++k)
    if (ce_wcsnlen(settings.Get(static_cast<farhand::SettingKey>(k)), MAX_PATH) >= MAX_PATH)
      std::abort();
  return 0;
}
