// The pixconv tool on PNG files written by the test: one output per pair,
// read back with libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imagewriters.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing output shows up as a failed
// comparison. The fixture's tests compare the result with one byte vector per image row.
std::vector<std::vector<uint8_t>> read_rows(const fs::path& p) {
  std::vector<std::vector<uint8_t>> out;
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point with a nonzero value. The block is then
  // skipped, and the destroy and close calls below still run.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    // The identity transform leaves samples as the file stores them, so the expected bytes in the
    // tests are the tool's own output with no expansion or channel swap.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_bytepp rows = png_get_rows(png, info);
    // The row pointers belong to the info struct, so each row has to be copied before that struct
    // is destroyed.
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
      out.emplace_back(rows[y], rows[y] + png_get_rowbytes(png, info));
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

class PixconvTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pixconv_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would add its files to the count in
    // outputs().
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const imgw::PngImage& img) const {
    const auto bytes = imgw::Png(img);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before run() starts the tool.
    std::ofstream(dir_ / "in.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return dir_ / "in.png";
  }
  // Answers the raw status of std::system, of which the tests use only zero or nonzero. The log
  // goes beside the out directory, not into it, so outputs() does not count it.
  int run(const fs::path& in, const std::string& extra = "") const {
    const std::string cmd = std::string(PIXCONV_TOOL) + " " + in.string() + " " +
                            (dir_ / "out").string() + " " + extra + " > " +
                            (dir_ / "log").string() + " 2>&1";
    return std::system(cmd.c_str());
  }
  size_t outputs() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_ / "out"), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(PixconvTool, GreyRowsGoToEveryDestinationShiftedAsTheConvertersDo) {
  imgw::PngImage img;
  img.w = 3, img.h = 1, img.colourType = PNG_COLOR_TYPE_GRAY, img.depth = 4;
  // At depth 4 a byte holds two pixels, the high half first: 0x1F is 1 and 15, and 0x80 is 8
  // followed by a padding half.
  img.rows = {{0x1F, 0x80}};  // 1, 15, 8
  ASSERT_EQ(run(write(img)), 0);
  EXPECT_EQ(outputs(), 4u);  // 28 to 1, 2, 5, 6
  // Each level moves to the high half of the byte: 1 becomes 16, 15 becomes 240 and 8 becomes 128.
  // The brightest grey is therefore 240, not 255.
  EXPECT_EQ(read_rows(dir_ / "out" / "28-1.png"),
            (std::vector<std::vector<uint8_t>>{{16, 16, 16, 240, 240, 240, 128, 128, 128}}));
  EXPECT_EQ(read_rows(dir_ / "out" / "28-5.png"),
            (std::vector<std::vector<uint8_t>>{{16, 16, 16, 240, 240, 240, 128, 128, 128}}));
}

TEST_F(PixconvTool, RgbaFilesAreReadInBothAlphaOrdersAndModeOneSkipsPairs) {
  imgw::PngImage img;
  img.w = 2, img.h = 2, img.colourType = PNG_COLOR_TYPE_RGBA, img.depth = 8;
  img.rows = {{10, 20, 30, 0, 0, 0, 0, 255}, {1, 2, 3, 128, 200, 100, 50, 255}};
  const fs::path in = write(img);
  ASSERT_EQ(run(in), 0);
  // Two source ids, 34 and 37, times the four destinations 1, 2, 5 and 6.
  EXPECT_EQ(outputs(), 8u);
  // Blending against white with alpha 0 opaque: 0 copies, 255 gives white.
  EXPECT_EQ(read_rows(dir_ / "out" / "37-1.png")[0],
            (std::vector<uint8_t>{10, 20, 30, 255, 255, 255}));
  // Without emptying the directory, the files of the first run would hide the pairs that the
  // second run skips.
  fs::remove_all(dir_ / "out");
  fs::create_directories(dir_ / "out");
  ASSERT_EQ(run(in, "--mode1"), 0);
  EXPECT_EQ(outputs(), 6u);  // 37 to 1, 2, 5, 6; 34 to 1, 2
  // The black pixel is skipped: the white destination shows.
  EXPECT_EQ(read_rows(dir_ / "out" / "34-1.png")[0],
            (std::vector<uint8_t>{10, 20, 30, 255, 255, 255}));
}

TEST_F(PixconvTool, FilesItCannotReadAreRefused) {
  std::ofstream(dir_ / "bad.png") << "not a png";
  EXPECT_NE(run(dir_ / "bad.png"), 0);
  imgw::PngImage img;
  // This is a well-formed PNG whose colour type is refused, whereas the file above fails before
  // any header can be read.
  img.w = 1, img.h = 1, img.colourType = PNG_COLOR_TYPE_GRAY_ALPHA, img.depth = 8;
  img.rows = {{1, 2}};
  EXPECT_NE(run(write(img)), 0);
  EXPECT_EQ(outputs(), 0u);
}

}  // namespace
