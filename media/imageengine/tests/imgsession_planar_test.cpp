// The session's planar paths: a planar decoder's region converted at once
// from its three planes, and rows handed to a planar encoder in bands of
// three planes; both against the blit context run on the whole picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codectest.h"
#include "media/blitter.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"

namespace {

using codectest::Bytes;
using codectest::CodecTest;
using codectest::MemStream;

// The ids are the ones handed to PixFmtIdToCode and to the session's format properties; the test
// counts 2 bytes a pixel for kRgb565 and 3 for kBgr24.
constexpr uint32_t kYuv420 = 15, kRgb565 = 5, kBgr24 = 2;

// What the fake planar decoder delivers: a region of 4:2:0 planes.
struct PlanarPicture {
  int32_t region[4];
  int32_t strides[3];
  int32_t sizes[3];
  Bytes planes[3];
  PlanarPicture(int32_t l, int32_t t, int32_t r, int32_t b) : region{l, t, r, b} {
    // Chroma sizes round up, so odd regions keep their last column and row: {2, 1, 9, 6} is 7x5
    // luma with 4x3 chroma.
    const int32_t w = r - l, h = b - t, cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Luma rows carry at least 4 bytes of padding: width 10 gives stride 16, and its chroma width
    // 5 gives stride 8. Code that took the width for the stride would read shifted rows.
    strides[0] = (w + 3) / 4 * 4 + 4, strides[1] = strides[2] = (cw + 3) / 4 * 4;
    sizes[0] = strides[0] * h, sizes[1] = sizes[2] = strides[1] * ch;
    for (int32_t i = 0; i < 3; ++i) {
      planes[i].resize(static_cast<size_t>(sizes[i]));
      // The multiplier and the last term depend on the plane index, so exchanged planes show up in
      // the comparison.
      for (size_t k = 0; k < planes[i].size(); ++k)
        planes[i][k] = static_cast<uint8_t>((k * (37 + 20 * i)) ^ (k >> 3) ^ (i * 90));
    }
  }
};

// Borrowed, not owned. planar_get and planar_decode read it unchecked, so a test must set it
// before it opens a session.
const PlanarPicture* g_picture = nullptr;
int32_t g_decodeCalls = 0;

struct FakePlanar {
  SysComponent component;
  SysEntry table[kImgCodecEntries];
};

int32_t planar_open(void*, const void*) { return 0; }
// The object comes from new in planar_factory and is freed here, so nothing may use it after
// close.
int32_t planar_close(void* o) {
  delete static_cast<FakePlanar*>(o);
  return 0;
}
int32_t planar_class(void*, uint32_t* id) {
  *id = 0x70003001;
  return 0;
}
// The buffer size is ignored: callers must bring 16 bytes for the region and 12 each for the plane
// sizes and strides.
int32_t planar_get(void*, uint32_t id, void* buffer, int32_t) {
  const PlanarPicture& p = *g_picture;
  // This is the region's right and bottom edge, not its extent: {2, 1, 9, 6} answers 9x6 while the
  // region delivered is 7x5.
  const int32_t size[2] = {p.region[2], p.region[3]};
  switch (id) {
    case kImgPropOrganisation: *static_cast<int32_t*>(buffer) = 4; return 0;
    case kImgPropSize: std::memcpy(buffer, size, 8); return 0;
    case kImgPropNativeFormat: *static_cast<int32_t*>(buffer) = kYuv420; return 0;
    case kImgPropRegion: std::memcpy(buffer, p.region, 16); return 0;
    case kImgPropPlaneSizes: std::memcpy(buffer, p.sizes, 12); return 0;
    case kImgPropPlaneStrides: std::memcpy(buffer, p.strides, 12); return 0;
    default: return kSysBadArg;
  }
}
// Refusing every property leaves the conversion to RGB to the session.
int32_t planar_set(void*, uint32_t, const void*, int32_t) { return kSysCompFail; }
// Delivers the whole region in one call. Each plane is copied with its padding, so the caller's
// buffers must hold the byte counts answered for kImgPropPlaneSizes, laid out with the strides
// answered for kImgPropPlaneStrides. The first row is counted from the region's top, hence 0 even
// where the region starts at row 1.
int32_t planar_decode(void*, uint8_t** planes, const int32_t* strides, int32_t* first,
                      int32_t* count) {
  ++g_decodeCalls;
  const PlanarPicture& p = *g_picture;
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(strides[i], p.strides[i]);
    std::memcpy(planes[i], p.planes[i].data(), p.planes[i].size());
  }
  *first = 0;
  *count = p.region[3] - p.region[1];
  return 0;
}
int32_t planar_factory(SysCompMgr* manager, void** object) {
  auto* f = new FakePlanar{};
  // The position in this list is the slot the entry is called through, so the order must follow
  // the codec contract.
  const SysEntry entries[kImgCodecEntries] = {
      reinterpret_cast<SysEntry>(planar_open),  reinterpret_cast<SysEntry>(planar_close),
      reinterpret_cast<SysEntry>(planar_class), reinterpret_cast<SysEntry>(ImgCodecVersion),
      reinterpret_cast<SysEntry>(planar_get),   reinterpret_cast<SysEntry>(planar_set),
      reinterpret_cast<SysEntry>(planar_decode)};
  std::memcpy(f->table, entries, sizeof entries);
  // The component points at the table inside the same object, so the object must not be copied or
  // moved once this is set.
  f->component = {f->table, manager};
  *object = f;
  return 0;
}

// The whole picture through one blit context: what the session must give.
void blit_whole(uint32_t dstId, int32_t w, int32_t h, uint8_t* const dst[3],
                const int32_t dstPitch[3], uint32_t srcId, uint8_t* const src[3],
                const int32_t srcPitch[3], int32_t level) {
  // Both sides have the same size, so the reference converts formats without scaling.
  const BlitImageDesc d{PixFmtIdToCode(dstId), w, h, nullptr},
      s{PixFmtIdToCode(srcId), w, h, nullptr};
  BlitParams p{};
  p.level = level;
  Blitter* b = nullptr;
  EXPECT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
  EXPECT_EQ(BlitterRun(b, dst, nullptr, dstPitch, src, srcPitch), 0);
  BlitterDestroy(b);
}

class PlanarSession : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    // The base SetUp has to run first, because the registration needs its manager_.
    ASSERT_EQ(
        SysCompMgrRegister(manager_, 0x70003001, kTypeImageDecoder, kImgSubWbmp, 3, planar_factory),
        kSysOk);
    g_decodeCalls = 0;
  }
  void TearDown() override {
    // The pointer refers to a local array of the test body, which is gone by now.
    g_picture = nullptr;
    CodecTest::TearDown();
  }
};

}  // namespace

TEST_F(PlanarSession, APlanarRegionConvertsAtOnceAsTheBlitContextSays) {
  // Even and odd regions; the frame size is the region's.
  const PlanarPicture pictures[] = {{0, 0, 10, 6}, {2, 1, 9, 6}, {0, 0, 200, 150}};
  for (const PlanarPicture& pic : pictures) {
    SCOPED_TRACE(testing::Message()
                 << pic.region[2] - pic.region[0] << "x" << pic.region[3] - pic.region[1]);
    g_picture = &pic;
    const int32_t w = pic.region[2] - pic.region[0], h = pic.region[3] - pic.region[1];
    for (const uint32_t out : {kRgb565, kBgr24}) {
      // The fake decoder does not read the stream; the class id passed to ImgDecOpen picks it.
      MemStream s(Bytes{0, 0, 1, 2});
      ImgDecSession* session = nullptr;
      ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0x70003001, &session), kSysOk);
      ASSERT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &out, 4), kSysOk);
      // Two spare bytes end each row (7 pixels of kBgr24 give 23). Both buffers start as 0xEE and
      // are compared whole, so a write into the spare bytes fails the test too.
      const int32_t bpp = out == kRgb565 ? 2 : 3, stride = w * bpp + 2;
      for (int32_t call = 0; call < 2; ++call) {  // the buffers are set up again
        Bytes got(static_cast<size_t>(stride) * h, 0xEE);
        uint8_t* planes[3] = {got.data(), nullptr, nullptr};
        const int32_t strides[3] = {stride, 0, 0};
        int32_t first = -1, count = h;
        ASSERT_EQ(ImgDecDecodeFrame(session, planes, strides, &first, &count), kSysOk);
        EXPECT_EQ(count, h);
        EXPECT_EQ(first, 0);

        Bytes want(got.size(), 0xEE);
        // The blitter takes pointers to mutable bytes while pic is const, so it reads from a copy.
        PlanarPicture copy = pic;
        uint8_t* src[3] = {copy.planes[0].data(), copy.planes[1].data(), copy.planes[2].data()};
        uint8_t* dst[3] = {want.data(), nullptr, nullptr};
        blit_whole(out, w, h, dst, strides, kYuv420, src, pic.strides, 256);
        EXPECT_EQ(got, want);
      }
      // The counter runs on across the sessions of this test; one decoder call per frame adds two
      // for each session.
      EXPECT_EQ(g_decodeCalls % 2, 0);
      ImgDecClose(session);
    }
  }
}

namespace {

// A fake encoder taking 4:2:0 planes: keeps each band's three planes.
struct PlanarBand {
  // Luma rows in the band. The planes are stored without padding, chroma with (rows + 1) / 2 rows.
  int32_t rows;
  Bytes y, u, v;
};
// Kept outside the encoder because closing the session deletes it before the bands are compared.
std::vector<PlanarBand> g_planarBands;
int32_t g_encWidth = 0;

struct FakePlanarEncoder {
  SysComponent component;
  SysEntry table[kImgCodecEntries];
};
// The encode call brings strides and a row count but no width, so the width is remembered here.
int32_t penc_open(void*, const void* p) {
  g_encWidth = static_cast<const ImgEncParams*>(p)->width;
  return 0;
}
int32_t penc_close(void* o) {
  delete static_cast<FakePlanarEncoder*>(o);
  return 0;
}
int32_t penc_class(void*, uint32_t* id) {
  *id = 0x70003002;
  return 0;
}
int32_t penc_get(void*, uint32_t, void*, int32_t) { return kSysBadArg; }
int32_t penc_set(void*, uint32_t id, const void*, int32_t) {
  return id == kImgPropEncoderFormat ? 0 : kSysBadArg;
}
int32_t penc_encode(void*, uint8_t** planes, const int32_t* strides, int32_t* count) {
  PlanarBand band{*count, {}, {}, {}};
  const int32_t w = g_encWidth, cw = (w + 1) / 2;
  for (int32_t y = 0; y < *count; ++y)
    band.y.insert(band.y.end(), planes[0] + y * strides[0], planes[0] + y * strides[0] + w);
  // A band of 3 rows has 2 chroma rows. Bands join into whole planes because 32 is even: 35 rows
  // give 16 + 2 = 18 chroma rows, the same as (35 + 1) / 2.
  for (int32_t y = 0; y < (*count + 1) / 2; ++y) {
    band.u.insert(band.u.end(), planes[1] + y * strides[1], planes[1] + y * strides[1] + cw);
    band.v.insert(band.v.end(), planes[2] + y * strides[2], planes[2] + y * strides[2] + cw);
  }
  g_planarBands.push_back(band);
  return 0;
}
int32_t penc_factory(SysCompMgr* manager, void** object) {
  auto* e = new FakePlanarEncoder{};
  const SysEntry entries[kImgCodecEntries] = {
      reinterpret_cast<SysEntry>(penc_open),  reinterpret_cast<SysEntry>(penc_close),
      reinterpret_cast<SysEntry>(penc_class), reinterpret_cast<SysEntry>(ImgCodecVersion),
      reinterpret_cast<SysEntry>(penc_get),   reinterpret_cast<SysEntry>(penc_set),
      reinterpret_cast<SysEntry>(penc_encode)};
  std::memcpy(e->table, entries, sizeof entries);
  e->component = {e->table, manager};
  *object = e;
  return 0;
}

}  // namespace

TEST_F(PlanarSession, RowsReachAPlanarEncoderInBandsOfThreePlanes) {
  ASSERT_EQ(
      SysCompMgrRegister(manager_, 0x70003002, kTypeImageEncoder, kImgSubJpeg, 3, penc_factory),
      kSysOk);
  // The level goes to the reference blit alone; no session call here names one. The heights split
  // into 32 + 8 and 32 + 3 rows.
  struct Case {
    int32_t w, h, level;
  } cases[] = {{6, 40, 2}, {7, 35, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    g_planarBands.clear();
    // The format in the parameters is what the encoder takes; kImgPropEncoderFormat below names
    // what the caller hands in.
    ImgEncParams params{nullptr, c.w, c.h, kYuv420};
    ImgDecSession* session = nullptr;
    ASSERT_EQ(ImgEncOpen(manager_, &params, kImgTypeJpeg, 0, &session), kSysOk);
    ASSERT_EQ(ImgDecSetProp(session, kImgPropEncoderFormat, &kBgr24, 4), kSysOk);
    const int32_t stride = c.w * 3 + 1;
    Bytes rows(static_cast<size_t>(stride) * c.h);
    for (size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<uint8_t>(k * 29 ^ (k >> 4));
    uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
    const int32_t strides[3] = {stride, 0, 0};
    int32_t count = c.h;
    ASSERT_EQ(ImgEncEncodeRows(session, planes, strides, &count), kSysOk);
    ImgDecClose(session);

    // The whole picture blitted at once, compared band by band.
    const int32_t cw = (c.w + 1) / 2, ch = (c.h + 1) / 2;
    Bytes y(static_cast<size_t>(c.w) * c.h), u(static_cast<size_t>(cw) * ch), v(u.size());
    uint8_t* dst[3] = {y.data(), u.data(), v.data()};
    const int32_t dstPitch[3] = {c.w, cw, cw};
    blit_whole(kYuv420, c.w, c.h, dst, dstPitch, kBgr24, planes, strides, c.level);
    // Rounds up to whole bands, 2 in both cases. It must be an ASSERT, as front() and back() below
    // need a band to exist.
    ASSERT_EQ(g_planarBands.size(), static_cast<size_t>((c.h + 31) / 32));
    Bytes gy, gu, gv;
    for (const PlanarBand& b : g_planarBands) {
      gy.insert(gy.end(), b.y.begin(), b.y.end());
      gu.insert(gu.end(), b.u.begin(), b.u.end());
      gv.insert(gv.end(), b.v.begin(), b.v.end());
    }
    EXPECT_EQ(g_planarBands.front().rows, 32);
    // Holds for exactly two bands, so a new case needs a height from 33 to 64.
    EXPECT_EQ(g_planarBands.back().rows, c.h - 32);
    EXPECT_EQ(gy, y);
    EXPECT_EQ(gu, u);
    EXPECT_EQ(gv, v);
  }
}
