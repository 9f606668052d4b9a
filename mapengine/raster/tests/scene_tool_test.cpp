// The scene tool writes one PNG per canvas class; each reads back equal to
// the buffer the same scene gives in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <algorithm>
#include <unistd.h>

#include "kx/raster_tools/scene.h"

TEST(RasterSceneTool, WritesEachClassAsAPngEqualToItsBuffer) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() /
      ("raster_scene_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
       std::to_string(static_cast<int>(getpid())));
  fs::create_directories(dir);
  const std::string command = std::string(RASTER_SCENE_TOOL) + " " + dir.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const kxSceneClass& cls : kxSceneClasses()) {
    SCOPED_TRACE(cls.name);
    std::vector<uint16_t> expected, read;
    ASSERT_TRUE(kxDrawScene(cls.name, &expected));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(kxReadScenePng((dir / (std::string("scene_") + cls.name + ".png")).string(),
                               cls.rgb555, &read, &w, &h));
    EXPECT_EQ(w, kSceneWidth);
    EXPECT_EQ(h, kSceneHeight);
    // RGB555 keeps 15 bits: bit 15 of a literal white is not a colour bit.
    if (cls.rgb555) {
      for (uint16_t& p : expected) p &= 0x7FFF;
    }
    ASSERT_EQ(read, expected);
    // The scene is not trivially empty: many colours were drawn.
    std::vector<uint16_t> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GT(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 200);
  }
  fs::remove_all(dir);
}

TEST(RasterSceneTool, UnknownClassAndBadPngAreRefused) {
  std::vector<uint16_t> px;
  EXPECT_FALSE(kxDrawScene("565X", &px));
  int32_t w, h;
  EXPECT_FALSE(kxReadScenePng("/nonexistent/scene.png", false, &px, &w, &h));
}
