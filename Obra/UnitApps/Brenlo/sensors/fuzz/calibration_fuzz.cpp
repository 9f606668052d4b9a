// libFuzzer target: calibration files. The input is written as
// "\HDD\SensorUserCalib.bin" and read into the four sensor models as the
// manager reads it; a file taken as good must leave every value the models
// use finite and the compass reference offsets within 32-bit counts (the
// offset measurement turns them into counts), and the models must read and
// dump whatever the file held.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sensors/sensormanager.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

struct Base : CSensorBase {};

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  Base b;
  std::vector<uint8_t> file;
  for (int i = 0; i < kSensorCount; ++i) {
    uint8_t block[kCalibBlockBytes];
    b.Model(i)->EncodeBlock(block);
    file.insert(file.end(), block, block + kCalibBlockBytes);
  }
  seeds.add(file);
  std::vector<uint8_t> nan = file;
  const double bad = std::nan("");
  std::memcpy(nan.data() + kCalibBlockBytes + 48, &bad, 8);
  seeds.add(nan);
  file.resize(500);
  seeds.add(file);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = trek_fuzz::DeviceRoot("HDD") + "/HDD/SensorUserCalib.bin";
  if (size > 4096 || !trek_fuzz::WriteInput(path, data, size)) return 0;
  Base b;
  if (b.ReadCalibration("SensorUserCalib.bin")) {
    for (int i = 0; i < kSensorCount; ++i) {
      const CSensorModel* m = b.Model(i);
      for (double v : m->m_referenceOffset)
        if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX) __builtin_trap();
    }
  }
  for (int i = 0; i < kSensorCount; ++i) {
    CSensorModel* m = b.Model(i);
    m->m_raw[0] = 100, m->m_raw[1] = -100, m->m_raw[2] = 7;
    for (int a = 0; a < 3; ++a) (void)m->GetValue(a);
    char* text = nullptr;
    size_t n = 0;
    if (FILE* f = open_memstream(&text, &n)) {
      m->WriteDump(f);
      std::fclose(f);
    }
    std::free(text);
  }
  return 0;
}
