// Skin images from a test-written "snapres.dat": decoded once per id and
// depth, and a damaged file giving no image; the masked blit's weights.
#include <gtest/gtest.h>

#include "camapp/capture.h"
#include "camapp/skinpack.h"
#include "ce/synthcam.h"
#include "hostfixture.h"
#include "media/imgcodec.h"

namespace {

using camtest::ReadBytes;
using camtest::WriteBytes;

// Writes v with the lowest byte first, whatever the host's byte order, over four bytes that must
// already exist: the vector is not grown. 0x51 is stored as 51 00 00 00.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}

class SkinPack : public camtest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The decoders are registered in the manager before the cache receives it. TearDown goes the
    // other way and releases the cache while its manager still exists.
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(camapp::PackCacheInit(manager_), 0);
    // Two JPEG pictures of the synthetic scene, 32 x 16 and 48 x 32.
    for (auto [w, h] : {std::pair{32, 16}, std::pair{48, 32}}) {
      // One byte of brightness for each pixel and half as much again for colour: 768 bytes for 32
      // x 16 and 2304 for 48 x 32. The two sizes differ so that a test can tell by the width which
      // picture was decoded.
      std::vector<uint8_t> frame(size_t(w) * h * 3 / 2);
      ce::synthcam::make_frame(w, w, h, frame.data());
      ASSERT_EQ(camapp::EncodePhotoJpeg(u"\\SDMMC\\skin.jpg", w, h, frame.data(), 15, 90), 1);
      // Both rounds write the same file, so its bytes are read before the next round replaces
      // them.
      jpegs_.push_back(ReadBytes(Device("SDMMC/skin.jpg")));
    }
  }
  void TearDown() override {
    camapp::PackCacheRelease();
    SysCompMgrDestroy(manager_);
    HostTest::TearDown();
  }
  // Ids 7 and 8.
  std::vector<uint8_t> Pack() {
    // One leading word is followed by two entries of 12 bytes, each holding id, length and offset,
    // so the first picture starts at byte 28. The damage tests rewrite these fields by position
    // and depend on this layout.
    std::vector<uint8_t> b(4 + 24, 0);
    Put32(&b, 0, 0x51);
    for (size_t i = 0; i < jpegs_.size(); ++i) {
      Put32(&b, 4 + 12 * i, uint32_t(7 + i));
      Put32(&b, 8 + 12 * i, uint32_t(jpegs_[i].size()));
      // The offset is the present end of the buffer, so it has to be taken before the picture is
      // appended.
      Put32(&b, 12 + 12 * i, uint32_t(b.size()));
      b.insert(b.end(), jpegs_[i].begin(), jpegs_[i].end());
    }
    return b;
  }
  void Write(const std::vector<uint8_t>& b) { WriteBytes(program_ / "snapres.dat", b); }
  SysCompMgr* manager_ = nullptr;
  std::vector<std::vector<uint8_t>> jpegs_;
};

TEST_F(SkinPack, ImagesDecodeOncePerIdAndDepth) {
  Write(Pack());
  camapp::PackImage* a = nullptr;
  camapp::PackImage* b = nullptr;
  ASSERT_EQ(camapp::PackImageLoad(8, &a, 16), 1);
  EXPECT_EQ(a->width, 48);
  EXPECT_EQ(a->height, 32);
  EXPECT_EQ(a->bits, 16);
  // With the file gone, the second load can succeed only from the cache, and the same pointer
  // shows that nothing was decoded again. Depth 24 is cached separately, so that request needs the
  // file and fails.
  std::filesystem::remove(program_ / "snapres.dat");
  ASSERT_EQ(camapp::PackImageLoad(8, &b, 16), 1) << "from the cache";
  EXPECT_EQ(a, b);
  EXPECT_EQ(camapp::PackImageLoad(8, &b, 24), 0) << "24 bits is another image";
  Write(Pack());
  ASSERT_EQ(camapp::PackImageLoad(8, &b, 24), 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->bits, 24);
  // 13 is not a depth the images come in, and the result has 24 bits.
  ASSERT_EQ(camapp::PackImageLoad(7, &b, 13), 1);
  EXPECT_EQ(b->width, 32);
  EXPECT_EQ(b->bits, 24);
}

TEST_F(SkinPack, ADamagedFileGivesNoImage) {
  const std::vector<uint8_t> good = Pack();
  struct Case {
    const char* name;
    size_t cut;  // bytes kept; 0 keeps all
    size_t at;   // a field rewritten, 0 none
    uint32_t value;
    int32_t id;
  } cases[] = {
      {"id below the table", 0, 0, 0, 6},
      {"id past the table", 0, 0, 0, 9},
      {"table cut short", 20, 0, 0, 8},
      {"data cut short", good.size() - 10, 0, 0, 8},
      {"length past the end", 0, 20, 0x7FFFFFF0u, 8},
      {"offset past the end", 0, 24, 0xFFFFFFF0u, 8},
      {"id of the entry not the one asked", 0, 16, 9, 8},
  };
  // The second entry has its id at byte 16, its length at 20 and its offset at 24, so a cut at 20
  // leaves only its id. An offset of 0xFFFFFFF0 plus the picture's length would wrap in 32 bits to
  // a small sum that seems to lie inside the file. With 9 written at 16, the table lists 7 and 9,
  // and 8 has no picture.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = good;
    if (c.at) Put32(&b, c.at, c.value);
    if (c.cut) b.resize(c.cut);
    Write(b);
    // Starts as a non-null value, so the check below proves that a failed load clears the caller's
    // pointer.
    camapp::PackImage* img = reinterpret_cast<camapp::PackImage*>(1);
    EXPECT_EQ(camapp::PackImageLoad(c.id, &img, 16), 0);
    EXPECT_EQ(img, nullptr);
  }
  // The entry's bytes are not a picture.
  std::vector<uint8_t> b = good;
  // The first picture starts at 28, so this is the first byte of the second. A JPEG must begin
  // with FF D8; the table stays valid and it is the decoder that has to fail.
  b[28 + jpegs_[0].size()] = 0;
  Write(b);
  camapp::PackImage* img = nullptr;
  EXPECT_EQ(camapp::PackImageLoad(8, &img, 16), 0);
  EXPECT_EQ(img, nullptr);
}

TEST_F(SkinPack, MaskedBlitWeighsImageOverTarget) {
  uint8_t px[4] = {}, mk[4] = {};
  camapp::PackImage img{1, 2, 1, 16, px}, mask{2, 2, 1, 16, mk};
  reinterpret_cast<uint16_t*>(px)[0] = reinterpret_cast<uint16_t*>(px)[1] = 0xFFFF;
  reinterpret_cast<uint16_t*>(mk)[0] = 31, reinterpret_cast<uint16_t*>(mk)[1] = 0;
  uint16_t target[3] = {0, 0, 0x1234};
  // The blit starts at column 1, so target[0] lies outside it. A mask of 31 weighs 31/32: five-bit
  // 31 becomes 30 and six-bit 63 becomes 61, which packs to 0xF7BE.
  camapp::BlitMasked(target, 1, 0, 3, 1, &img, &mask);
  EXPECT_EQ(target[0], 0);
  EXPECT_EQ(target[1], 0xF7BE) << "31/32 of white: 30, 61, 30";
  EXPECT_EQ(target[2], 0x1234) << "mask 0 keeps the target";
  // Two pixels placed at column -5 end before column 0, so no pixel may be written.
  camapp::BlitMasked(target, -5, 0, 3, 1, &img, &mask);  // clipped away
  camapp::PackImage other{3, 2, 1, 24, px};
  camapp::BlitMasked(target, 0, 0, 3, 1, &img, &other);  // depths differ: nothing
  EXPECT_EQ(target[1], 0xF7BE);
}

// 24-bit skins over the 5-6-5 target: each channel weighed by its own mask
// byte, out of 256, plus one.
TEST_F(SkinPack, MaskedBlitOfTwentyFourBitImagesWeighsEachChannel) {
  const struct {
    const char* name;
    uint8_t mask;
    uint16_t before, after;
  } cases[] = {
      {"opaque white over black", 255, 0x0000, 0xFFFF},
      {"half white over black", 128, 0x0000, 0x8410},
      {"clear over white", 0, 0xFFFF, 0xFFFF},
      {"clear over black", 0, 0x0000, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three colour bytes are followed by one that fills the row to four.
    uint8_t px[4] = {255, 255, 255, 0}, mk[4] = {c.mask, c.mask, c.mask, 0};
    camapp::PackImage img{1, 1, 1, 24, px}, mask{2, 1, 1, 24, mk};
    uint16_t target[1] = {c.before};
    // The weight is the mask plus one, over 256, so 255 gives the image in full. For 128, 255 *
    // 129 / 256 is 128, packed as 16, 32, 16, or 0x8410. For 0, 255 / 256 rounds down to nothing
    // over black.
    camapp::BlitMasked(target, 0, 0, 1, 1, &img, &mask);
    EXPECT_EQ(target[0], c.after);
  }
}

}  // namespace
