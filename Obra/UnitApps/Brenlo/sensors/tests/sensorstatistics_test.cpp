// The statistics of a still unit's log over hand-built logs: the noise
// tables' columns, the summary's population deviation, the header-only and
// missing logs.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "sensorfixture.h"
#include "sensors/calibration.h"

namespace {

using sensortest::SensorFixture;

constexpr char kHeader[] = "time temp pres cx cy cz ax ay az\r\n";

struct SensorStatisticsTest : SensorFixture {
  void Log(const std::string& text) {
    WriteFile("SensorStatistic.txt", std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream f(Hdd(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> out;
    std::string text = Read(name);
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      out.push_back(text.substr(at, end + 2 - at));
    return out;
  }
  bool Run() { return RunSensorStatistics(0, ' ', "\\HDD\\SensorStatistic.txt"); }
};

constexpr char kNoiseHeader[] =
    "    time,s         X          Y          Z       Norm         dX       dY       dZ      "
    "dNorm     Temp\r\n";

TEST_F(SensorStatisticsTest, IdenticalSamplesGiveZeroDeviations) {
  // Runs of spaces between fields count as one; a line whose temperature
  // is not there adds nothing.
  Log(std::string(kHeader) +
      "10.0 215 101325 100 -50 30   10 -20 1000\r\n"
      "10.5 2147483647 0 0 0 0 0 0 0\r\n"
      "  10.5  215 101325 100 -50 30 10 -20 1000\r\n"
      "11.0 215 101325 100 -50 30 10 -20 1000\r\n");
  ASSERT_TRUE(Run());
  auto com = Lines("SensorStatistic_com_noise.txt");
  auto acc = Lines("SensorStatistic_acc_noise.txt");
  ASSERT_EQ(com.size(), 4u);
  ASSERT_EQ(acc.size(), 4u);
  EXPECT_EQ(com[0], kNoiseHeader);
  EXPECT_EQ(acc[0], kNoiseHeader);
  // Compass: a comma before the norm (sqrt 13400 = 115.76).
  EXPECT_EQ(com[1],
            "     0.000       100        -50         30,       115          0        0        0  "
            "      0      215\r\n");
  EXPECT_EQ(com[3],
            "     1.000       100        -50         30,       115          0        0        0  "
            "      0      215\r\n");
  // Accelerometer: a space before the norm, a wider dNorm column.
  EXPECT_EQ(acc[2],
            "     0.500        10        -20       1000       1000          0        0        0  "
            "        0      215\r\n");
  auto sum = Lines("SensorStatistic_std_dev.txt");
  ASSERT_EQ(sum.size(), 11u);
  EXPECT_EQ(sum[0], "              Mean value    Standard deviation Min value     Max value\r\n");
  EXPECT_EQ(sum[1],
            "Temperature   215            0                 215           215           \r\n");
  EXPECT_EQ(sum[3],
            "Compass X     100            0                 100           100           \r\n");
  EXPECT_EQ(sum[10].substr(0, 14), "Accel   Norm  ");
  EXPECT_EQ(sum[10].substr(14, 7), "1000.25");
}

// Found by fuzzing the log: readings at the ends of 32 bits overflowed the
// differences and the norm's cast, and a reading past them the parse. The
// columns now hold the nearest 32-bit value.
TEST_F(SensorStatisticsTest, ReadingsAtTheEndsOf32BitsStayInTheirColumns) {
  Log(std::string(kHeader) +
      "0.0 215 0 2147483646 2147483646 2147483646 -2147483648 0 0\r\n"
      "1.0 215 0 -2147483648 -2147483648 -2147483648 2147483646 0 0\r\n"
      "2.0 215 0 99999999999 0 0 0 0 0\r\n");
  ASSERT_TRUE(Run());
  auto com = Lines("SensorStatistic_com_noise.txt");
  ASSERT_EQ(com.size(), 4u);
  // The norm of (2^31 - 2) on all three axes is past 32 bits.
  EXPECT_NE(com[1].find("2147483646,2147483647"), std::string::npos) << com[1];
  EXPECT_EQ(com[3].substr(10, 10), "2147483647") << com[3];
}

TEST_F(SensorStatisticsTest, DeviationsAgainstTheTruncatedMean) {
  // Compass x 10, 11, 11: mean 10.67 truncates to 10, so the deviations
  // print 0, -1, -1; the population deviation is sqrt(2/9).
  Log(std::string(kHeader) +
      "0 200 100000 10 0 0 0 0 1000\r\n"
      "1 200 100000 11 0 0 0 0 1000\r\n"
      "2 220 100000 11 0 0 0 0 1000\r\n");
  ASSERT_TRUE(Run());
  auto com = Lines("SensorStatistic_com_noise.txt");
  ASSERT_EQ(com.size(), 4u);
  EXPECT_EQ(com[1].substr(55, 9), "        0");
  EXPECT_EQ(com[2].substr(55, 9), "       -1");
  auto sum = Lines("SensorStatistic_std_dev.txt");
  ASSERT_EQ(sum.size(), 11u);
  char expect[128];
  std::snprintf(expect, sizeof expect, "Compass X     %-14g %-14g    %-14g%-14g\r\n", 32.0 / 3,
                std::sqrt(2.0 / 9), 10.0, 11.0);
  EXPECT_EQ(sum[3], expect);
  std::snprintf(expect, sizeof expect, "Temperature   %-14g %-14g    %-14g%-14g\r\n", 620.0 / 3,
                std::sqrt(800.0 / 9), 200.0, 220.0);
  EXPECT_EQ(sum[1], expect);
}

TEST_F(SensorStatisticsTest, HeaderOnlyAndMissingLog) {
  EXPECT_FALSE(Run());
  EXPECT_FALSE(std::filesystem::exists(Hdd("SensorStatistic_std_dev.txt")));
  EXPECT_FALSE(std::filesystem::exists(Hdd("SensorStatistic_com_noise.txt")));

  Log(kHeader);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Read("SensorStatistic_com_noise.txt"), kNoiseHeader);
  EXPECT_EQ(Read("SensorStatistic_acc_noise.txt"), kNoiseHeader);
  auto sum = Lines("SensorStatistic_std_dev.txt");
  ASSERT_EQ(sum.size(), 11u);
  for (size_t i = 1; i < sum.size(); ++i) {
    SCOPED_TRACE(sum[i]);
    EXPECT_EQ(sum[i].substr(14, 15), "0              ");
    EXPECT_NE(sum[i].find("nan"), std::string::npos);
    EXPECT_NE(sum[i].find("2.14748e+09   -2.14748e+09"), std::string::npos);
  }
}

// A run whose writes fail from any one on (a full card) answers true only
// where the whole summary was written; the summary a run answers true for
// is the one a run without failures writes.
TEST_F(SensorStatisticsTest, TrueOnlyWhenTheSummaryWasWritten) {
  Log(std::string(kHeader) +
      "10.0 215 101325 100 -50 30 10 -20 1000\r\n"
      "10.5 216 101320 101 -51 31 11 -21 1001\r\n");
  ASSERT_TRUE(Run());
  const std::string whole = Read("SensorStatistic_std_dev.txt");
  ASSERT_EQ(11u, Lines("SensorStatistic_std_dev.txt").size());
  int refused = 0;
  uint32_t failing = 1;
  for (; failing < 40; ++failing) {
    SCOPED_TRACE(failing);
    std::filesystem::remove(Hdd("SensorStatistic_std_dev.txt"));
    ce::fail_file_writes_from(failing);
    const bool answered = Run();
    ce::fail_file_writes_from(0);
    if (!answered) {
      ++refused;
      continue;
    }
    EXPECT_EQ(whole, Read("SensorStatistic_std_dev.txt"));
    break;
  }
  EXPECT_GE(refused, 1);
  EXPECT_LT(failing, 40u);
}

}  // namespace
