// Image type detection and probes over headers the test writes into
// memory streams, codec listing by priority, and size fitting.
#include "media/imgtype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Probed {
  // The order matters: table rows fill this struct positionally, so 64, -48 style mix-ups between
  // width and height would compile silently.
  int32_t rc, type, width, height, bits, kind;
};

Probed probe(Bytes b) {
  // Every field starts at -1, so an output the probe leaves unwritten stands out from a real 0.
  Probed p{-1, -1, -1, -1, -1, -1};
  SysFile* s = SysMemFileOpen(b.empty() ? nullptr : b.data(), static_cast<int32_t>(b.size()));
  EXPECT_NE(s, nullptr);
  SysFileSeek(s, 1, 0);  // at the end: the probe must come back here
  p.rc = ImgProbeFile(s, &p.type, &p.width, &p.height, &p.bits, &p.kind);
  EXPECT_EQ(SysFileTell(s), static_cast<int64_t>(b.size())) << "position restored";
  SysFileClose(s);
  return p;
}

// The buffer is 54 bytes for either header kind. Size 12 selects 16-bit dimensions at 18 and 20;
// other sizes use 32-bit ones at 18 and 22. A negative height keeps its two's complement bits, so
// -48 is stored as 0xFFFFFFD0 and marks a top-down picture.
Bytes bmp(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits) {
  Bytes b(14 + 40, 0);
  b[0] = 'B';
  b[1] = 'M';
  ce::put_le32(&b[14], headerSize);
  if (headerSize == 12) {
    ce::put_le16(&b[18], static_cast<uint16_t>(w));
    ce::put_le16(&b[20], static_cast<uint16_t>(h));
    ce::put_le16(&b[22], 1);
    ce::put_le16(&b[24], bits);
  } else {
    ce::put_le32(&b[18], static_cast<uint32_t>(w));
    ce::put_le32(&b[22], static_cast<uint32_t>(h));
    ce::put_le16(&b[26], 1);
    ce::put_le16(&b[28], bits);
  }
  return b;
}

// SOI, an APP0 segment, fill bytes and a start-of-frame marker.
Bytes jpeg(uint8_t frame, uint16_t w, uint16_t h, uint8_t components) {
  // SOI takes bytes 0-1 and APP0 bytes 2-7, its length of 4 counting itself. Bytes 8-9 are 0xFF,
  // the frame code is at 10, its length at 11 and the precision at 13.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xFF, frame, 0x00, 0x0B, 8};
  b.resize(b.size() + 5);
  // A frame header stores height before width. The buffer ends at the component count, so the
  // probe must succeed without the component entries that would follow.
  ce::put_be16(&b[14], h);
  ce::put_be16(&b[16], w);
  b[18] = components;
  return b;
}

Bytes png(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour) {
  // The signature fills bytes 0-7, then come the chunk length and name. The header stops after the
  // colour type at 25, making 26 bytes enough to be recognised while 25 are refused.
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  b.resize(26);
  ce::put_be32(&b[16], w);
  ce::put_be32(&b[20], h);
  b[24] = depth;
  b[25] = colour;
  return b;
}

Bytes cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

TEST(ImgProbe, HeadersGiveTypeSizeAndBits) {
  struct Case {
    const char* legend;
    Bytes bytes;
    // Bits are per pixel: PNG RGBA gives 4 x 8 = 32, and GIF flags 0xF5 give 5 + 1 = 6 from the
    // low three bits. JPEG reports 24 even for four components. The WBMP width joins seven-bit
    // groups: 0x81 0x00 is 1 x 128 + 0.
    Probed want;
  } cases[] = {
      {"BMP info header, bottom-up", bmp(40, 64, -48, 24), {0, 1, 64, 48, 24, 0}},
      {"BMP OS/2 header", bmp(12, 10, 20, 8), {0, 1, 10, 20, 8, 0}},
      {"JPEG baseline", jpeg(0xC0, 640, 480, 3), {0, 2, 640, 480, 24, 4}},
      {"JPEG progressive CMYK", jpeg(0xC2, 16, 8, 4), {0, 2, 16, 8, 24, 5}},
      {"JPEG lossless grey", jpeg(0xC3, 16, 8, 1), {0, 2, 16, 8, 8, 1}},
      {"JPEG scan before any frame", jpeg(0xDA, 1, 1, 1), {3, -1, -1, -1, -1, -1}},
      {"JPEG cut short", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, {4102, -1, -1, -1, -1, -1}},
      {"GIF",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xF0, 0x00, 0xF5, 0, 0},
       {0, 4, 320, 240, 6, 0}},
      {"PNG RGBA 8-bit", png(100, 50, 8, 6), {0, 8, 100, 50, 32, 0}},
      {"PNG palette 4-bit", png(7, 9, 4, 3), {0, 8, 7, 9, 4, 0}},
      {"PNG of 25 bytes", cut(png(1, 1, 8, 2), 25), {3, -1, -1, -1, -1, -1}},
      // The signature's line ends turned into a bare LF, as a text-mode copy does.
      {"PNG whose signature lost its CR",
       [] {
         Bytes b = png(1, 1, 8, 2);
         b.erase(b.begin() + 4);
         // The added zero restores the length to 26, so the refusal comes from the signature and
         // not from a short file.
         b.push_back(0);
         return b;
       }(),
       {3, -1, -1, -1, -1, -1}},
      {"PNG whose last signature byte changed",
       [] {
         Bytes b = png(1, 1, 8, 2);
         // Comparing just the first seven signature bytes would accept this one.
         b[7] = 0x0D;
         return b;
       }(),
       {3, -1, -1, -1, -1, -1}},
      {"WBMP width 0x81 0x00", Bytes{0, 0, 0x81, 0x00, 0x05}, {0, 32, 128, 5, 1, 0}},
      {"WBMP zero height", Bytes{0, 0, 0x05, 0x00}, {3, -1, -1, -1, -1, -1}},
      {"unknown", Bytes{'R', 'I', 'F', 'F'}, {3, -1, -1, -1, -1, -1}},
      {"three bytes", Bytes{0xFF, 0xD8, 0xFF}, {4102, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const Probed p = probe(c.bytes);
    EXPECT_EQ(p.rc, c.want.rc);
    // A failed probe is judged by its code alone; the -1 values in those rows are not compared.
    if (c.want.rc != 0) continue;
    EXPECT_EQ(p.type, c.want.type);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
    EXPECT_EQ(p.bits, c.want.bits);
    if (c.want.type == kImgTypeJpeg) {
      EXPECT_EQ(p.kind, c.want.kind);
    }
  }
  EXPECT_EQ(ImgDetectType(nullptr, nullptr, nullptr, nullptr, nullptr), kSysBadArg);
}

// The marker walk reads through a window of its own: segments that end
// on, before and after its edges, fill bytes and the frame header across
// an edge, and a segment longer than the window, all reach the frame.
TEST(ImgProbe, JpegSegmentsAcrossTheReadWindowReachTheFrame) {
  // The first segment ends at file offset 4 + first, so the sweep moves that end from 484 to 534
  // one byte at a time, shifting everything after it as well.
  for (int32_t first = 480; first <= 530; ++first)
    for (const int32_t second : {4, 1500}) {
      SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
      Bytes b = {0xFF, 0xD8};
      for (const int32_t length : {first, second}) {
        b.insert(b.end(), {0xFF, 0xE1});
        // Payload of 1 x 1 frames: a walk that loses its place finds one.
        const uint8_t decoy[] = {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 1, 0, 1, 3};
        const size_t at = b.size();
        b.resize(at + static_cast<size_t>(length));
        ce::put_be16(&b[at], static_cast<uint16_t>(length));
        // The length counts its own two bytes, so the payload starts at index 2 and a segment of 4
        // carries two bytes.
        for (size_t i = 2; i < static_cast<size_t>(length); ++i) b[at + i] = decoy[i % 10];
      }
      const Bytes frame = jpeg(0xC2, 1234, 567, 3);
      // Skipping eight bytes drops the SOI and the six-byte APP0 of the helper's file.
      b.insert(b.end(), frame.begin() + 8, frame.end());  // fill bytes and the frame
      const Probed p = probe(b);
      ASSERT_EQ(p.rc, 0);
      EXPECT_EQ(p.width, 1234);
      EXPECT_EQ(p.height, 567);
      EXPECT_EQ(p.kind, 5);
    }
  // A segment running past the end of the file.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00, 1, 2, 3};
  // The segment claims 0x1000 = 4096 bytes but five remain. The answer is the cut-file code 4102,
  // not the 3 given for unrecognised content.
  EXPECT_EQ(probe(b).rc, 4102);
}

TEST(ImgProbe, ContentWinsOverTheName) {
  Bytes b = jpeg(0xC0, 2, 2, 3);
  SysFile* s = SysMemFileOpen(b.data(), static_cast<int32_t>(b.size()));
  int32_t type = 0;
  // Outputs the caller does not need may be null.
  EXPECT_EQ(ImgDetectType(s, &type, nullptr, nullptr, nullptr), kSysOk);
  EXPECT_EQ(type, kImgTypeJpeg);
  EXPECT_EQ(ImgTypeByExtension(u"\\SDMMC\\photo.png"), kImgTypePng);
  SysFileClose(s);
  struct Case {
    const WCHAR* path;
    int32_t type;
  } names[] = {{u"A.JPEG", 2}, {u"a.Jpg", 2}, {u"x.svgz", 256}, {u"x.wbmp", 32}, {u"x.swf", 128},
               {u"noext", 0},  {u".bmp", 0},  {u"x.bmp2", 0},   {u"x.gif", 4},   {u"\\d.x\\f", 0}};
  // Case is ignored and the extension must match whole, so bmp2 gives 0. A name that is nothing
  // but ".bmp" counts as having no extension.
  for (const Case& c : names) EXPECT_EQ(ImgTypeByExtension(c.path), c.type);
}

// The test looks up ids and creates no instance, so a factory yielding null is enough.
int32_t NullFactory(SysCompMgr*, void** out) {
  *out = nullptr;
  return kSysOk;
}

TEST(ImgCodecFind, DecodersOfOneSubTypeComeByPriority) {
  SysCompMgr* m = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &m), kSysOk);
  SysCompMgrRegister(m, 0x81001001, kTypeImageDecoder, 1, 3, NullFactory);  // BMP
  // Priorities are registered as 1, 3, 2, so neither registration order nor its reverse gives the
  // expected 3, 2, 1.
  SysCompMgrRegister(m, 0x81001101, kTypeImageDecoder, 2, 1, NullFactory);
  SysCompMgrRegister(m, 0x81001102, kTypeImageDecoder, 2, 3, NullFactory);
  SysCompMgrRegister(m, 0x81001103, kTypeImageDecoder, 2, 2, NullFactory);
  // With priority 9 this encoder would head the list if the lookup ignored the component type.
  SysCompMgrRegister(m, 0x81002102, kTypeImageEncoder, 2, 9, NullFactory);
  uint32_t ids[4] = {};
  EXPECT_EQ(ImgCodecFind(m, kTypeImageDecoder | 2, ids, 4), kSysOk);
  EXPECT_EQ(ids[0], 0x81001102u);
  EXPECT_EQ(ids[1], 0x81001103u);
  EXPECT_EQ(ids[2], 0x81001101u);
  // Three decoders match, leaving the fourth slot at its initial zero.
  EXPECT_EQ(ids[3], 0u);
  uint32_t one = 0;
  // A list too short for all matches still succeeds and holds the highest priority.
  EXPECT_EQ(ImgCodecFind(m, kTypeImageDecoder | 2, &one, 1), kSysOk);
  EXPECT_EQ(one, 0x81001102u);
  EXPECT_EQ(ImgCodecFind(m, kTypeImageDecoder | 7, ids, 4), kImgNoComponent);
  EXPECT_EQ(ImgCodecFind(nullptr, kTypeImageDecoder | 2, ids, 4), kSysBadArg);
  SysCompMgrDestroy(m);
}

TEST(ImgFit, InsideAndCoverNeverEnlarge) {
  int32_t w = 400, h = 300;
  double scale = 0;
  // The smaller ratio wins: 100/400 = 0.25 against 100/300, giving 100 x 75.
  ImgFitInside(100, 100, &w, &h, &scale);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 75);
  EXPECT_DOUBLE_EQ(scale, 0.25);
  w = 400, h = 300;
  // Cover takes the larger ratio, 1/3, so 400 becomes 133 and the width overhangs the box.
  ImgFitCover(100, 100, &w, &h, &scale);
  EXPECT_EQ(w, 133);
  EXPECT_EQ(h, 100);
  w = 80, h = 60;
  ImgFitSize(100, 100, &w, &h, &scale, kImgFitCover);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  w = 10000, h = 1;
  // The scale is 0.01 and the height would vanish, so it is held at 1. The scale output is
  // optional.
  ImgFitInside(100, 100, &w, &h, nullptr);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 1);

  ImgRect r{1, 3, 5, 7};
  RectScale(&r, 0.5);
  EXPECT_EQ(r.left, 1);  // 0.5 rounds up
  EXPECT_EQ(r.top, 2);
  // 2.5 becomes 3, which rounding halves to even would not give.
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
  int32_t sw = 3, sh = 1;
  // 0.3 and 0.1 both round to 0, and each side is kept at 1.
  SizeScale(&sw, &sh, 0.1);
  EXPECT_EQ(sw, 1);
  EXPECT_EQ(sh, 1);
  ImgRect a{0, 0, 10, 10}, b{5, 5, 20, 20}, c{10, 0, 12, 5}, out{};
  EXPECT_EQ(RectIntersect(&out, &a, &b), 1);
  EXPECT_EQ(RectWidth(&out), 5);
  // Right edges are exclusive: c starts at 10 where a ends, so they do not overlap, and the
  // earlier result in out is cleared.
  EXPECT_EQ(RectIntersect(&out, &a, &c), 0);
  EXPECT_EQ(out.right, 0);
  EXPECT_EQ(RectIsEmpty(nullptr), 1);
}

TEST(ImgAlloc, BlocksComeFromThePoolItServes) {
  alignas(8) uint8_t area[512];
  SysPool pool = SysPoolFormat(area, sizeof area);
  ImgAllocator* a = nullptr;
  ASSERT_EQ(ImgAllocCreate(pool, &a), kSysOk);
  // The allocator object itself must lie in the pool, not just the blocks it hands out.
  EXPECT_GE(reinterpret_cast<uint8_t*>(a), area);
  EXPECT_LT(reinterpret_cast<uint8_t*>(a), area + sizeof area);
  SysPool got = nullptr;
  EXPECT_EQ(ImgAllocGetPool(a, &got), kSysOk);
  EXPECT_EQ(got, pool);
  EXPECT_EQ(ImgAlloc(a, 0), nullptr);
  EXPECT_EQ(ImgAlloc(nullptr, 8), nullptr);
  void* block = ImgAlloc(a, 16);
  EXPECT_GE(static_cast<uint8_t*>(block), area);
  ImgFree(a, block);
  EXPECT_EQ(ImgAllocSetShared(nullptr), kSysBadArg);
  EXPECT_EQ(ImgAllocDestroy(a), kSysOk);
}

}  // namespace
