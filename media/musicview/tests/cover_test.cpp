// Covers from the songs' tags through the tag reader: a whole picture is
// decoded and fitted into the view's box; a frame that states more bytes
// than the file holds, a picture cut short, or no tag give no cover, so
// the view shows its fallback picture.
#include <gtest/gtest.h>

#include "media/tagreader.h"
#include "musicview/mvkit.h"
#include "support/musicfixture.h"

namespace {

class Covers : public musictest::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create),
              0);
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassTagReader, &reader_), 0);
  }
  void TearDown() override {
    if (reader_) SysCompUninit(reader_);
    MusicTest::TearDown();
  }
  UiBitmap* CoverOf(const std::string& file, const std::vector<uint8_t>& bytes) {
    musictest::WriteBytes(root_->path() / "SDMMC" / "My Music" / file, bytes);
    const std::u16string path = u"\\SDMMC\\My Music\\" + ce::from_utf8(file);
    return MvReadCover(manager_, reader_, path.c_str(), 100, 100);
  }
  void* reader_ = nullptr;
};

uint16_t PixelAt(const UiBitmap* b, int x, int y) {
  return reinterpret_cast<const uint16_t*>(b->pixels + y * b->RowBytes())[x];
}

TEST_F(Covers, AWholeApicPictureIsFittedIntoTheBoxKeepingItsProportions) {
  const std::vector<uint8_t> jpeg = musictest::Cover(500, 250, 1);
  std::vector<uint8_t> mp3 = musictest::Id3WithCover(jpeg);
  const std::vector<uint8_t> frames = musictest::MpegFrames(20);
  mp3.insert(mp3.end(), frames.begin(), frames.end());
  std::unique_ptr<UiBitmap> cover(CoverOf("wide.mp3", mp3));
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->width, 100);
  EXPECT_EQ(cover->height, 100);
  EXPECT_EQ(cover->bitsPerPixel, 16);
  // 500 x 250 becomes 100 x 50, centred: the top rows stay empty.
  EXPECT_EQ(PixelAt(cover.get(), 50, 10), 0);
  EXPECT_NE(PixelAt(cover.get(), 50, 50), 0);
  // The same in a WAV's "id3 " chunk.
  std::unique_ptr<UiBitmap> wav(CoverOf("tagged.wav", musictest::Wav(200, mp3)));
  EXPECT_NE(wav, nullptr);
}

TEST_F(Covers, BrokenOrMissingPicturesGiveNoCover) {
  const std::vector<uint8_t> jpeg = musictest::Cover(120, 120, 2);
  const std::vector<uint8_t> frames = musictest::MpegFrames(4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    // The APIC frame states far more than the file holds: the file ends
    // inside the picture.
    std::vector<uint8_t> tag = musictest::Id3WithCover(jpeg, uint32_t(jpeg.size() * 4));
    tag.resize(tag.size() - jpeg.size() / 2);
    cases.push_back({"passes-the-file.mp3", tag});
  }
  {
    // Sizes that agree, but the picture itself stops half way.
    std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 2));
    std::vector<uint8_t> tag = musictest::Id3WithCover(half);
    tag.insert(tag.end(), frames.begin(), frames.end());
    cases.push_back({"cut-picture.mp3", tag});
  }
  {
    std::vector<uint8_t> junk(300, 0x5A);
    junk[0] = 0xFF, junk[1] = 0xD8, junk[298] = 0xFF, junk[299] = 0xD9;
    std::vector<uint8_t> tag = musictest::Id3WithCover(junk);
    tag.insert(tag.end(), frames.begin(), frames.end());
    cases.push_back({"not-a-picture.mp3", tag});
  }
  cases.push_back({"untagged.mp3", frames});
  cases.push_back({"plain.wav", musictest::Wav(200)});
  for (const Case& c : cases) {
    std::unique_ptr<UiBitmap> cover(CoverOf(c.name, c.bytes));
    EXPECT_EQ(cover, nullptr) << c.name;
  }
  EXPECT_EQ(MvReadCover(manager_, reader_, u"\\SDMMC\\My Music\\none.mp3", 100, 100), nullptr);
  EXPECT_EQ(MvReadCover(manager_, nullptr, u"\\SDMMC\\x.mp3", 100, 100), nullptr);
}

TEST(PictureComplete, EachKindEndsWhereItSays) {
  const std::vector<uint8_t> jpeg = musictest::Cover(16, 16, 0);
  EXPECT_TRUE(MvPictureComplete(jpeg.data(), int32_t(jpeg.size())));
  std::vector<uint8_t> padded = jpeg;
  padded.resize(padded.size() + 7, 0);
  EXPECT_TRUE(MvPictureComplete(padded.data(), int32_t(padded.size())));
  EXPECT_FALSE(MvPictureComplete(jpeg.data(), int32_t(jpeg.size()) - 3));
  const std::vector<uint8_t> bmp = kittest::SolidBmp(4, 4, {1, 2, 3});
  EXPECT_TRUE(MvPictureComplete(bmp.data(), int32_t(bmp.size())));
  EXPECT_FALSE(MvPictureComplete(bmp.data(), int32_t(bmp.size()) - 1));
  EXPECT_FALSE(MvPictureComplete(nullptr, 10));
  EXPECT_FALSE(MvPictureComplete(jpeg.data(), 4));
}

}  // namespace
