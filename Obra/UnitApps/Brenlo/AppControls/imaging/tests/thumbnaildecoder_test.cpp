// The thumbnail loader as the Add Media screen and the map screens use
// it: sizes and pitches, files that are missing, refused or broken, names
// outside the OEM code page, and squares from memory.
#include "imaging/thumbnaildecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brenlo/brenloexception.h"
#include "ce/files.h"
#include "testimages/writers.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test gets its own directory as the device root, so a loader path such as "\Media\a.jpg"
// reaches root_/Media/a.jpg. The process id and test name in the directory name keep test
// processes running side by side apart.
class ThumbnailLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("appimaging_thumbs_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Media");
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    // The saved root goes back first, so the device root never names a deleted directory.
    ce::set_device_root(saved_);
    fs::remove_all(root_);
  }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a test decodes it.
  void Put(const std::string& name, const Bytes& b) {
    std::ofstream(root_ / "Media" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Red follows x and green follows y, both modulo 256 (x = 256 gives 0 again). Blue is the same
  // everywhere, so scaling cannot move it and a test can predict it.
  static Bytes Photo(int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200});
    return imgw::Jpeg(w, h, 3, rgb);
  }
  fs::path root_;
  std::string saved_;
};

TEST_F(ThumbnailLoader, APhotoBecomesASeventyByFortySixKitBitmap) {
  Put("IMG_0001.jpg", Photo(640, 480));
  ThumbnailDecoder loader;
  ASSERT_NE(loader.Manager(), nullptr);
  ASSERT_NE(loader.Scaler(), nullptr);
  ThumbnailHolder holder;
  // 640 x 480 is 4:3 and 70 x 46 is not: the bitmap takes the size asked for, not the photo's
  // proportions.
  ASSERT_TRUE(loader.DecodeFile(&holder, u"\\Media\\IMG_0001.jpg", 70, 46));
  ASSERT_FALSE(holder.Empty());
  const std::shared_ptr<ThumbnailBitmap> t = holder.GetBitmap();
  const PegBitmap* b = t->Bitmap();
  EXPECT_EQ(b->width, 70);
  EXPECT_EQ(b->height, 46);
  EXPECT_EQ(b->bpp, 16);
  EXPECT_EQ(b->flags, 0);
  // 70 pixels of 2 bytes, with no padding after a row.
  EXPECT_EQ(t->Buffer().strides[0], 140);
  EXPECT_EQ(b->data, t->Buffer().planes[0]);
  // The picture's blue stays: 200 >> 3 in every pixel's low bits.
  uint16_t px;
  // The last pixel: 45 * 140 + 138 = 6438, the final two of the 6440 bytes.
  std::memcpy(&px, b->data + 45 * 140 + 69 * 2, 2);
  // 200 >> 3 is 25; JPEG loss and scaling may shift it by one step, so 24 to 26 pass.
  EXPECT_NEAR(px & 31, 200 >> 3, 1);
  // The holder shares the bitmap; it lives while either holds it.
  holder.Reset();
  EXPECT_EQ(t->Bitmap()->width, 70);
}

TEST_F(ThumbnailLoader, FilesThatGiveNoThumbnail) {
  Bytes cut = Photo(64, 64);
  // The first third still starts like a JPEG, unlike text.jpg.
  cut.resize(cut.size() / 3);
  Put("cut.jpg", cut);
  Put("empty.jpg", {});
  Put("text.jpg", {'h', 'e', 'l', 'l', 'o', '!'});
  ThumbnailDecoder loader;
  const struct {
    const char* legend;
    const char16_t* path;
  } cases[] = {{"a path that does not exist", u"\\Media\\gone.jpg"},
               {"a truncated JPEG", u"\\Media\\cut.jpg"},
               {"a zero-byte file", u"\\Media\\empty.jpg"},
               {"not an image", u"\\Media\\text.jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ThumbnailHolder holder;
    // Starts true, so the check below fails unless the call really returned false.
    bool ok = true;
    EXPECT_NO_THROW(ok = loader.DecodeFile(&holder, c.path, 70, 46));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(holder.Empty());
  }
}

TEST_F(ThumbnailLoader, AWbmpIsRefusedAsNotSupported) {
  Put("logo.wbmp", imgw::Wbmp(16, 8, std::vector<uint8_t>(16 * 8, 1)));
  ThumbnailDecoder loader;
  ThumbnailHolder holder;
  try {
    loader.DecodeFile(&holder, u"\\Media\\logo.wbmp", 70, 46);
    // Without this, a plain return of either value would pass the test.
    ADD_FAILURE() << "no exception";
  } catch (const CBrenloException& e) {
    EXPECT_STREQ(e.what(), "File format is not supported");
  }
  EXPECT_TRUE(holder.Empty());
}

TEST_F(ThumbnailLoader, NamesGoThroughTheOemCodePage) {
  const Bytes photo = Photo(40, 30);
  // "é" is in code page 437, "€" is not.
  std::ofstream(root_ / "Media" / "caf\xc3\xa9.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(photo.data()),
             static_cast<std::streamsize>(photo.size()));
  // The file exists under its UTF-8 name, so the failed decode below comes from the name, not from
  // a missing file.
  std::ofstream(root_ / "Media" / "\xe2\x82\xac.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(photo.data()),
             static_cast<std::streamsize>(photo.size()));
  ThumbnailDecoder loader;
  ThumbnailHolder holder;
  EXPECT_TRUE(loader.DecodeFile(&holder, u"\\Media\\caf\u00e9.jpg", 20, 15));
  EXPECT_FALSE(loader.DecodeFile(&holder, u"\\Media\\\u20ac.jpg", 20, 15));
  // The first decode filled the holder, so this also shows that a failed one empties it.
  EXPECT_TRUE(holder.Empty());
}

TEST_F(ThumbnailLoader, AnImageInMemoryBecomesASquareAsWideAsItIs) {
  imgw::PngImage p;
  p.w = 32, p.h = 16, p.colourType = PNG_COLOR_TYPE_RGB;
  p.rows.assign(16, std::vector<uint8_t>(32 * 3, 0x40));
  const Bytes png = imgw::Png(p);
  ThumbnailDecoder loader;
  ThumbnailHolder holder;
  ASSERT_TRUE(loader.DecodeMemory(&holder, png.data(), static_cast<int32_t>(png.size())));
  const PegBitmap* b = holder.GetBitmap()->Bitmap();
  // The side comes from the width: 32 x 16 becomes 32 x 32.
  EXPECT_EQ(b->width, 32);
  EXPECT_EQ(b->height, 32);
  // An odd width: the kit's rows are exactly that wide.
  imgw::PngImage odd;
  odd.w = 33, odd.h = 10, odd.colourType = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 10; ++y) {
    std::vector<uint8_t> row;
    // Only the last column, x = 32, is red, which makes a wrong row pitch visible.
    for (int x = 0; x < 33; ++x)
      row.insert(row.end(), {static_cast<uint8_t>(x == 32 ? 255 : 0), 0, 0});
    odd.rows.push_back(row);
  }
  const Bytes oddPng = imgw::Png(odd);
  ASSERT_TRUE(loader.DecodeMemory(&holder, oddPng.data(), static_cast<int32_t>(oddPng.size())));
  const PegBitmap* o = holder.GetBitmap()->Bitmap();
  ASSERT_EQ(o->width, 33);
  for (int y : {0, 16, 32}) {
    uint16_t last, first;
    // Row 16 ends at pixel 16 * 33 + 32 = 560. Were rows padded to 34 pixels, that would be column
    // 16, which is black, and the check would fail.
    std::memcpy(&last, o->data + (y * 33 + 32) * 2, 2);
    std::memcpy(&first, o->data + (y * 33) * 2, 2);
    // The mask covers the five red bits of a 5-6-5 pixel.
    EXPECT_EQ(last & 0xF800, 0xF800) << "row " << y << " ends red";
    EXPECT_EQ(first, 0) << "row " << y << " starts black";
  }
  // Eight bytes hold just the PNG signature, with no header or pixels after it.
  EXPECT_FALSE(loader.DecodeMemory(&holder, png.data(), 8));
  EXPECT_TRUE(holder.Empty());
}

TEST_F(ThumbnailLoader, AClosedLoaderDecodesNothing) {
  // A good photo is in place, so only the closed loader can explain the failure.
  Put("a.jpg", Photo(32, 32));
  ThumbnailDecoder loader;
  loader.Close();
  EXPECT_EQ(loader.Manager(), nullptr);
  EXPECT_EQ(loader.Scaler(), nullptr);
  ThumbnailHolder holder;
  EXPECT_FALSE(loader.DecodeFile(&holder, u"\\Media\\a.jpg", 70, 46));
}

}  // namespace
