// libFuzzer target: the sensor statistics log. The input is written as
// "\HDD\SensorStatistic.txt" and run through the statistics (two passes,
// three result files) with the separators the screens and tests use.
#include <cstdint>
#include <string>

#include "sensors/calibration.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(
      std::string("time temp pressure cx cy cz ax ay az\r\n"
                  "0.0 215 101325 310 -260 400 10 -20 1000\r\n"
                  "0.1 216 101320 312 -258 401 11 -21 1001\r\n"
                  "0.2 -2147483648 0 0 0 0 0 0 0\r\n"));
  seeds.add(
      std::string("h\n1 2 3 2147483647 2147483647 2147483647 -2147483648 0 0\n"
                  "2 2 3 -2147483648 -2147483648 -2147483648 2147483647 0 0\n"));
  seeds.add(std::string("h\n1,2,3,99999999999999999999,4,5,6,7,8\n"));
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = trek_fuzz::DeviceRoot("HDD") + "/HDD/SensorStatistic.txt";
  if (size > 16384 || size < 1 || !trek_fuzz::WriteInput(path, data + 1, size - 1)) return 0;
  RunSensorStatistics(0, data[0] & 1 ? ',' : ' ', "\\HDD\\SensorStatistic.txt");
  return 0;
}
