// The GIF decoder and the frame compositor over files giflib writes (and a
// few written byte by byte): interlaced rows, signatures, frame placement
// and clipping, LZW limits, cut files, palettes through the session, and
// composed frames against giflib's own decode.
#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codectest.h"
#include "testimages/writers.h"
#include "media/gifcompositor.h"
#include "media/imgtype.h"

namespace {

using codectest::Bytes;
using codectest::CodecTest;
using codectest::MemStream;

const std::vector<imgw::Rgb8> kPalette = {{0, 0, 0},     {255, 0, 0},    {0, 255, 0},
                                          {0, 0, 255},   {200, 100, 50}, {9, 99, 199},
                                          {255, 255, 0}, {0, 255, 255}};

Bytes Indexes(int w, int h, int mod, int salt = 0) {
  Bytes b(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 5 + salt) % mod);
  return b;
}

// Indexes that LZW cannot pack much: the data spans many sub-blocks.
Bytes Noise(int w, int h, int mod) {
  Bytes b(static_cast<size_t>(w) * h);
  uint32_t seed = 99;
  for (auto& v : b) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<uint8_t>((seed >> 16) % mod);
  }
  return b;
}

class Gif {
 public:
  Gif(SysCompMgr* manager, Bytes file) : stream_(std::move(file)) {
    EXPECT_EQ(GifDecoderCreate(manager, &codec_), kSysOk);
    open_ = SysCompInit(codec_, stream_.get());
  }
  ~Gif() { SysCompUninit(codec_); }
  int32_t open() const { return open_; }
  void* codec() const { return codec_; }
  int32_t Select(int32_t frame, ImgFrameRecord* record) {
    ImgCodecSetProp(codec_, kImgPropFrameIndex, &frame, 4);
    return ImgCodecGetProp(codec_, kImgPropFrame, record, sizeof *record);
  }
  // Every row of the current frame, one call each: (index, row bytes).
  int32_t Rows(int32_t width, std::vector<std::pair<int32_t, Bytes>>* rows) {
    for (;;) {
      Bytes row(static_cast<size_t>(width));
      uint8_t* planes[3] = {row.data(), nullptr, nullptr};
      const int32_t strides[3] = {(width + 3) / 4 * 4, 0, 0};
      int32_t first = -1, count = 1;
      const int32_t st = ImgCodecDecode(codec_, planes, strides, &first, &count);
      if (st != kSysOk || count == 0) return st;
      rows->push_back({first, row});
    }
  }

 private:
  MemStream stream_;
  void* codec_ = nullptr;
  int32_t open_ = -1;
};

using GifDecoder = CodecTest;

TEST_F(GifDecoder, InterlacedRowsComeInPassOrder) {
  struct Row {
    int height;
    std::vector<int32_t> order;
  } rows[] = {{3, {0, 2, 1}}, {2, {0, 1}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.height);
    const Bytes idx = Indexes(4, r.height, 8);
    Gif g(manager_, imgw::Gif(4, r.height, 3, kPalette, 0, 0, 4, r.height, idx, -1, true));
    ASSERT_EQ(g.open(), kSysOk);
    ImgFrameRecord f{};
    ASSERT_EQ(g.Select(0, &f), kSysOk);
    EXPECT_EQ(f.interlaced, 0x40);
    std::vector<std::pair<int32_t, Bytes>> got;
    ASSERT_EQ(g.Rows(4, &got), kSysOk);
    std::vector<int32_t> order;
    for (auto& [index, row] : got) {
      order.push_back(index);
      EXPECT_EQ(row, Bytes(idx.begin() + index * 4, idx.begin() + index * 4 + 4)) << index;
    }
    EXPECT_EQ(order, r.order);
  }
}

TEST_F(GifDecoder, SignaturesInAnyCaseOpenAndOthersAreRefused) {
  const Bytes file = imgw::Gif(4, 4, 2, kPalette, 0, 0, 4, 4, Indexes(4, 4, 4));
  struct Row {
    const char* signature;
    int32_t status;
  } rows[] = {{"GIF89a", kSysOk}, {"gif89a", kSysOk}, {"GiF87A", kSysOk}, {"GIF88a", kSysCompFail}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.signature);
    Bytes b = file;
    std::memcpy(b.data(), r.signature, 6);
    Gif g(manager_, b);
    EXPECT_EQ(g.open(), r.status);
  }
  Gif tiny(manager_, Bytes(file.begin(), file.begin() + 12));
  EXPECT_EQ(tiny.open(), kSysCompFail);
  // The global table (4 entries) cut short: refused at open.
  Gif cutTable(manager_, Bytes(file.begin(), file.begin() + 20));
  EXPECT_EQ(cutTable.open(), kSysNoMemory);
  // Through the session: zero bytes are no known type; a cut header and a
  // file cut before its first frame get their errors.
  EXPECT_EQ(codectest::DecodeAll(manager_, {}, 5).status, kSysCompFail);
  EXPECT_EQ(codectest::DecodeAll(manager_, Bytes(file.begin(), file.begin() + 20), 5).status,
            kSysNoMemory);
  EXPECT_EQ(codectest::DecodeAll(manager_, Bytes(file.begin(), file.begin() + 26), 5).status,
            kSysFail);
}

// The image descriptor of a one-frame file written by imgw::Gif without
// transparency: right after the global table.
size_t DescriptorAt(int bits) { return 13 + (size_t{3} << bits); }

TEST_F(GifDecoder, FramesPastTheScreenAreRefusedAndFramesOverItsEdgeClipped) {
  const Bytes file = imgw::Gif(8, 6, 3, kPalette, 0, 0, 8, 6, Indexes(8, 6, 8));
  const size_t at = DescriptorAt(3);
  ASSERT_EQ(file[at], 0x2C);
  struct Row {
    const char* legend;
    int left, top, screenW, screenH;
    int32_t status;
    int width, height;
  } rows[] = {
      {"left at the screen's width", 8, 0, 8, 6, kSysOk, 1, 6},
      {"left beyond it", 9, 0, 8, 6, kSysFail, 0, 0},
      {"top beyond the screen", 0, 7, 8, 6, kSysFail, 0, 0},
      {"wider than the screen", 0, 0, 5, 6, kSysOk, 5, 6},
      {"taller than the screen", 0, 0, 8, 4, kSysOk, 8, 4},
      {"over the bottom right corner", 3, 2, 8, 6, kSysOk, 5, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Bytes b = file;
    b[6] = static_cast<uint8_t>(r.screenW), b[8] = static_cast<uint8_t>(r.screenH);
    b[at + 1] = static_cast<uint8_t>(r.left), b[at + 3] = static_cast<uint8_t>(r.top);
    Gif g(manager_, b);
    ASSERT_EQ(g.open(), kSysOk);
    ImgFrameRecord f{};
    ASSERT_EQ(g.Select(0, &f), r.status);
    if (r.status != kSysOk) continue;
    EXPECT_EQ(f.width, r.width);
    EXPECT_EQ(f.height, r.height);
    // Rows of exactly the record's width: nothing is written past them.
    std::vector<std::pair<int32_t, Bytes>> got;
    ASSERT_EQ(g.Rows(f.width, &got), kSysOk);
    ASSERT_EQ(got.size(), static_cast<size_t>(r.height));
    const Bytes idx = Indexes(8, 6, 8);
    for (auto& [index, row] : got)
      EXPECT_EQ(row, Bytes(idx.begin() + index * 8, idx.begin() + index * 8 + f.width));
  }
}

// Found 2026-12: a data sub-block reaching past the end of a cut file was
// read as far as its size said.
TEST_F(GifDecoder, ACutFileEndsTheFrameWithTheReadError) {
  const Bytes idx = Noise(64, 64, 8);
  const Bytes whole = imgw::Gif(64, 64, 3, kPalette, 0, 0, 64, 64, idx);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * 2 / 3));
  Gif g(manager_, cut);
  ASSERT_EQ(g.open(), kSysOk);
  ImgFrameRecord f{};
  ASSERT_EQ(g.Select(0, &f), kSysOk);
  std::vector<std::pair<int32_t, Bytes>> got;
  EXPECT_EQ(g.Rows(64, &got), kImgReadFailed);
  EXPECT_GT(got.size(), 5u);
  EXPECT_LT(got.size(), 64u);
  for (auto& [index, row] : got)
    EXPECT_EQ(row, Bytes(idx.begin() + index * 64, idx.begin() + index * 64 + 64));
  int32_t count = 1;
  uint8_t row[64];
  uint8_t* planes[3] = {row, nullptr, nullptr};
  const int32_t strides[3] = {64, 0, 0};
  int32_t first = 0;
  EXPECT_EQ(ImgCodecDecode(g.codec(), planes, strides, &first, &count), kSysOk);
  EXPECT_EQ(count, 0) << "the frame has ended";
}

// A 100 × 100 frame of LZW codes written by hand (minimum code size 2):
// a clear code, `literals` codes of index 0 and then `tail` codes, with
// the code size growing as a decoder's does.
Bytes HandLzwGif(int literals, std::vector<int> tail) {
  std::vector<int> codes = {4};
  for (int i = 0; i < literals; ++i) codes.push_back(0);
  codes.insert(codes.end(), tail.begin(), tail.end());
  codes.push_back(5);
  Bytes data;
  uint32_t acc = 0;
  int bits = 0, size = 3, next = 6;
  bool first = true;
  for (int c : codes) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += size;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (c == 4) {
      size = 3, next = 6, first = true;
      continue;
    }
    if (first) {
      first = false;
      continue;
    }
    if (next < 4096) ++next;
    if (next >= (1 << size) && size < 12) ++size;
  }
  if (bits) data.push_back(static_cast<uint8_t>(acc));
  Bytes f = {'G', 'I', 'F', '8', '9', 'a', 100, 0, 100, 0, 0x81, 0, 0};
  for (int i = 0; i < 4; ++i) f.insert(f.end(), {static_cast<uint8_t>(i * 60), 0, 0});
  f.insert(f.end(), {0x2C, 0, 0, 0, 0, 100, 0, 100, 0, 0, 2});
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    f.push_back(static_cast<uint8_t>(n));
    f.insert(f.end(), data.begin() + i, data.begin() + i + n);
  }
  f.push_back(0);
  f.push_back(0x3B);
  return f;
}

TEST_F(GifDecoder, OnlyAClearCodeMayFollowAFullTable) {
  // 1 literal code adds no entry; 4090 more fill entries 6..4095.
  struct Row {
    const char* legend;
    std::vector<int> tail;
    int32_t status;
  } rows[] = {{"clear, then a literal", {4, 1}, kSysOk}, {"a literal", {1}, kSysFail}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Gif g(manager_, HandLzwGif(4091, r.tail));
    ASSERT_EQ(g.open(), kSysOk);
    ImgFrameRecord f{};
    ASSERT_EQ(g.Select(0, &f), kSysOk);
    std::vector<std::pair<int32_t, Bytes>> got;
    EXPECT_EQ(g.Rows(100, &got), r.status);
    // 4091 pixels of index 0 fill rows 0-39 and 91 pixels of row 40.
    if (r.status != kSysOk) {
      EXPECT_EQ(got.size(), 40u) << "the row with the bad code is not delivered";
      continue;
    }
    ASSERT_EQ(got.size(), 41u) << "the data ends in row 40: the frame ends with it";
    EXPECT_EQ(got[40].second[90], 0);
    EXPECT_EQ(got[40].second[92], 0) << "the rest of the row is index 0";
    EXPECT_EQ(got[40].second[91], 1) << "the literal after the clear";
  }
}

Bytes ThreeFrames() {
  std::vector<imgw::GifFrame> frames(4);
  frames[0] = {0, 0, 6, 4, Indexes(6, 4, 8), {}, 0, -1, 1, 10};
  frames[1] = {2, 1, 3, 2, Indexes(3, 2, 4, 1), {{9, 9, 9}, {1, 2, 3}}, 2, 0, 2, 20};
  frames[2] = {1, 1, 4, 3, Indexes(4, 3, 8, 2), {}, 0, 3, 3, 30};
  frames[3] = {0, 2, 6, 2, Indexes(6, 2, 8, 5), {}, 0, -1, 0, 40};
  return imgw::GifFrames(6, 4, 3, kPalette, frames, 0);
}

TEST_F(GifDecoder, FramesAreFoundByIndexAndAskingAnEarlierOneRewinds) {
  Gif g(manager_, ThreeFrames());
  ASSERT_EQ(g.open(), kSysOk);
  int32_t count = 0;
  ASSERT_EQ(ImgCodecGetProp(g.codec(), kImgPropFrameCount, &count, 4), kSysOk);
  EXPECT_EQ(count, 4);
  const int delays[] = {10, 20, 30, 40}, disposals[] = {1, 2, 3, 0};
  for (int32_t i : {0, 1, 3, 0, 2}) {
    SCOPED_TRACE(i);
    ImgFrameRecord f{};
    ASSERT_EQ(g.Select(i, &f), kSysOk);
    EXPECT_EQ(f.delay, delays[i]);
    EXPECT_EQ(f.disposal, disposals[i]);
  }
  ImgFrameRecord f{};
  EXPECT_EQ(g.Select(4, &f), kSysFail);
  ASSERT_EQ(g.Select(1, &f), kSysOk);
  EXPECT_EQ(f.localTable, 0x80);
  EXPECT_EQ(f.transparency, 1);
  int32_t bytes = 0;
  ASSERT_EQ(ImgCodecGetProp(g.codec(), kImgPropPaletteSize, &bytes, 4), kSysOk);
  EXPECT_EQ(bytes, 16);
  int32_t two[2] = {0, 0};
  EXPECT_EQ(ImgCodecSetProp(g.codec(), kImgPropSize, two, 8), kSysCompFail);
  EXPECT_EQ(ImgCodecSetProp(g.codec(), kImgPropSize, two, 1), kSysCompFail);
  EXPECT_EQ(ImgCodecSetProp(g.codec(), kImgPropOutputSize, two, 4), kSysBadArg);
  ASSERT_EQ(ImgCodecSetProp(g.codec(), kImgPropOutputSize, two, 8), kSysOk);
  EXPECT_EQ(two[0], 6);
  int32_t big[2] = {60, 40};
  ASSERT_EQ(ImgCodecSetProp(g.codec(), kImgPropOutputSize, big, 8), kSysOk);
  EXPECT_EQ(big[0], 6);
  EXPECT_EQ(big[1], 4);
}

TEST_F(GifDecoder, TheSessionAnswersTheLocalPaletteElseTheGlobalOne) {
  MemStream s(ThreeFrames());
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
  uint8_t palette[1024];
  ASSERT_EQ(ImgDecGetProp(session, kImgPropPalette, palette, 1024), kSysOk);
  EXPECT_EQ(palette[4 * 4 + 2], 200) << "global entry 4's red";
  for (int32_t frame : {1, 2}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(ImgDecSetProp(session, kImgPropFrameIndex, &frame, 4), kSysOk);
    ImgFrameRecord f{};
    ASSERT_EQ(ImgDecGetProp(session, kImgPropFrame, &f, sizeof f), kSysOk);
    ASSERT_EQ(ImgDecGetProp(session, kImgPropPalette, palette, 1024), kSysOk);
    if (frame == 1) {
      EXPECT_EQ(palette[4], 3) << "local entry 1 is 1, 2, 3: blue first";
      EXPECT_EQ(palette[6], 1);
    } else {
      EXPECT_EQ(palette[4 * 4 + 2], 200);
      EXPECT_EQ(palette[4], 0) << "global entry 1 is red";
      EXPECT_EQ(palette[6], 255);
    }
  }
  ImgDecClose(session);
}

// ---- the session's rows and the still picture ------------------------------

// R, G, B of a palette entry, or white for the transparent index.
imgw::Rgb8 Shown(const std::vector<imgw::Rgb8>& palette, int index, int transparent = -1) {
  if (index == transparent) return {255, 255, 255};
  return index < static_cast<int>(palette.size()) ? palette[index] : imgw::Rgb8{0, 0, 0};
}

Bytes RgbOf(const std::vector<imgw::Rgb8>& pixels) {
  Bytes b;
  for (const imgw::Rgb8& c : pixels) b.insert(b.end(), {c.r, c.g, c.b});
  return b;
}

// The rows of one call of `count` rows in RGB (format 1) into a buffer of
// exactly that many rows: ASan sees a row written past them.
Bytes SessionRows(SysCompMgr* manager, const Bytes& file, int32_t w, int32_t count) {
  MemStream s(file);
  ImgDecSession* session = nullptr;
  EXPECT_EQ(ImgDecOpen(manager, s.get(), 0, &session), kSysOk);
  if (!session) return {};
  const uint32_t rgb = 1;
  EXPECT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb, 4), kSysOk);
  const int32_t stride = (24 * w + 31) / 32 * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * count, 0x77);
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t strides[3] = {stride, 0, 0};
  int32_t first = -1, n = count;
  EXPECT_EQ(ImgDecDecodeFrame(session, planes, strides, &first, &n), kSysOk);
  ImgDecClose(session);
  Bytes packed;
  for (int32_t y = 0; y < count; ++y)
    packed.insert(packed.end(), rows.begin() + y * stride, rows.begin() + y * stride + 3 * w);
  return packed;
}

TEST_F(GifDecoder, TheSessionPutsInterlacedRowsOnTheirLines) {
  const Bytes idx = Noise(5, 11, 8);
  const Bytes plain = imgw::Gif(5, 11, 3, kPalette, 0, 0, 5, 11, idx);
  const Bytes interlaced = imgw::Gif(5, 11, 3, kPalette, 0, 0, 5, 11, idx, -1, true);
  std::vector<imgw::Rgb8> expect;
  for (uint8_t i : idx) expect.push_back(Shown(kPalette, i));
  EXPECT_EQ(SessionRows(manager_, plain, 5, 11), RgbOf(expect));
  EXPECT_EQ(SessionRows(manager_, interlaced, 5, 11), RgbOf(expect));
  // A call for fewer lines than the frame keeps its rows inside them: of
  // the first 9 rows delivered (0, 8, 4, 2, 6, 10, 1, 3, 5) row 10 is
  // dropped, and line 7, not delivered yet, stays as it was.
  const Bytes band = SessionRows(manager_, interlaced, 5, 9), whole = RgbOf(expect);
  for (int32_t y = 0; y < 9; ++y) {
    const Bytes line(band.begin() + 15 * y, band.begin() + 15 * y + 15);
    if (y != 7)
      EXPECT_EQ(line, Bytes(whole.begin() + 15 * y, whole.begin() + 15 * y + 15)) << y;
    else
      EXPECT_EQ(line, Bytes(15, 0x77)) << y;
  }
}

// The still picture (ImgDecDecodeRegion at scale 1 into 24-bit rows, as
// the photo viewer asks) shows the first frame as the frame session does:
// its own table, its transparent index white, placed on a white screen;
// a frame reaching past the screen's right edge is cut there (its rows
// spill onto no other row).
TEST_F(GifDecoder, TheStillPictureShowsTheFirstFrameWithItsTableTransparencyAndPlace) {
  const std::vector<imgw::Rgb8> local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
  struct Row {
    const char* legend;
    int32_t bits;  // global table; 0 none
    imgw::GifFrame frame;
    int32_t screenW = 0, screenH = 0;  // 0: the frame's extent, at least 6 x 5
  } rows[] = {
      {"transparent index", 3, {0, 0, 6, 5, Indexes(6, 5, 8), {}, 0, 2}},
      {"interlaced", 3, {0, 0, 6, 13, Noise(6, 13, 8), {}, 0, -1, 0, 0, true}},
      {"only a local table", 0, {0, 0, 6, 5, Indexes(6, 5, 4), local, 2}},
      {"at an offset", 3, {3, 2, 4, 3, Indexes(4, 3, 8), {}, 0, 5}},
      {"interlaced at an offset, local", 3, {1, 4, 5, 9, Noise(5, 9, 4), local, 2, 1, 0, 0, true}},
      {"past the right edge", 3, {5, 1, 6, 4, Noise(6, 4, 8), {}, 0, -1}, 8, 5},
      {"past the right edge to the last row", 3, {6, 2, 5, 3, Noise(5, 3, 8), {}, 0, -1}, 7, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const int32_t w = r.screenW ? r.screenW : std::max(6, r.frame.left + r.frame.w),
                  h = r.screenH ? r.screenH : std::max(5, r.frame.top + r.frame.h);
    const Bytes file = imgw::GifFrames(w, h, r.bits, kPalette, {r.frame});
    ASSERT_FALSE(file.empty());
    const std::vector<imgw::Rgb8>& palette = r.frame.localBits ? local : kPalette;
    std::vector<imgw::Rgb8> expect(static_cast<size_t>(w) * h, {255, 255, 255});
    for (int y = 0; y < r.frame.h; ++y)
      for (int x = 0; x < r.frame.w && r.frame.left + x < w; ++x)
        expect[static_cast<size_t>(r.frame.top + y) * w + r.frame.left + x] = Shown(
            palette, r.frame.indexes[static_cast<size_t>(y) * r.frame.w + x], r.frame.transparent);
    MemStream s(file);
    ImgDecSession* session = nullptr;
    ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
    const uint32_t rgb = 1;
    ASSERT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb, 4), kSysOk);
    const int32_t stride = (24 * w + 31) / 32 * 4;
    Bytes out(static_cast<size_t>(stride) * h, 0);
    ASSERT_EQ(ImgDecDecodeRegion(session, 1.0, nullptr, out.data(), stride, out.size()), kSysOk);
    ImgDecClose(session);
    Bytes packed;
    for (int32_t y = 0; y < h; ++y)
      packed.insert(packed.end(), out.begin() + y * stride, out.begin() + y * stride + 3 * w);
    EXPECT_EQ(packed, RgbOf(expect));
  }
}

// A frame at the screen's right edge decoded at a reduced size: its place
// and width round up each on their own, so it may reach past the reduced
// picture's right edge (at 0.3 the 7 x 14 screen is 2 x 4, and the
// one-column frame at column 6 lands at column 2, just outside). Its rows
// are cut there: none spills onto the start of the next row (or past the
// picture's last), so every row's pixels left of the frame stay white.
TEST_F(GifDecoder, AFrameAtTheRightEdgeOfAReducedStillPictureIsCutThere) {
  const struct {
    imgw::GifFrame frame;
    int32_t left;  // the frame's place in the reduced picture
  } cases[] = {
      {{6, 0, 1, 14, Bytes(14, 4), {}, 0, -1}, 2},
      {{5, 0, 2, 14, Bytes(28, 5), {}, 0, -1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame.left);
    const Bytes file = imgw::GifFrames(7, 14, 3, kPalette, {c.frame});
    ASSERT_FALSE(file.empty());
    MemStream s(file);
    ImgDecSession* session = nullptr;
    ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
    const uint32_t rgb = 1;
    ASSERT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb, 4), kSysOk);
    constexpr int32_t kStride = 8;
    Bytes out(kStride * 4, 0);
    ASSERT_EQ(ImgDecDecodeRegion(session, 0.3, nullptr, out.data(), kStride, out.size()), kSysOk);
    int32_t size[2] = {};
    ImgFrameRecord placed{};
    ImgDecGetProp(session, kImgPropOutputSize, size, 8);
    ImgDecGetProp(session, kImgPropFrame, &placed, sizeof placed);
    ImgDecClose(session);
    ASSERT_EQ(size[0], 2);
    ASSERT_EQ(size[1], 4);
    ASSERT_EQ(placed.left, c.left);
    ASSERT_EQ(placed.width, 1);
    for (int32_t y = 0; y < 4; ++y) {
      const auto row = out.begin() + y * kStride;
      EXPECT_EQ(Bytes(row, row + 3 * c.left), Bytes(3 * c.left, 0xFF)) << "row " << y;
      if (c.left < 2) {
        EXPECT_NE(Bytes(row + 3, row + 6), Bytes(3, 0xFF)) << "row " << y;
      }
    }
  }
}

// ---- the compositor ------------------------------------------------------------

// giflib's frames composed by the same rules: a white canvas, disposal 2
// fills the previous frame with white, 3 puts back the canvas as it was
// before that frame, transparent indexes leave the canvas.
std::vector<Bytes> GiflibComposed(const Bytes& file) {
  struct Reader {
    const Bytes* b;
    size_t at;
  } reader{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(
      &reader,
      [](GifFileType* g, GifByteType* out, int n) {
        auto* r = static_cast<Reader*>(g->UserData);
        const int k = static_cast<int>(std::min<size_t>(n, r->b->size() - r->at));
        std::memcpy(out, r->b->data() + r->at, k);
        r->at += k;
        return k;
      },
      &error);
  std::vector<Bytes> out;
  if (!gif || DGifSlurp(gif) != GIF_OK) return out;
  const int w = gif->SWidth, h = gif->SHeight;
  Bytes canvas(static_cast<size_t>(w) * h * 3, 255), saved;
  int prevDisposal = 0;
  GifImageDesc prev{};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    if (prevDisposal == 3 && !saved.empty()) canvas = saved;
    if (prevDisposal == 2)
      for (int y = prev.Top; y < prev.Top + prev.Height && y < h; ++y)
        for (int x = prev.Left; x < prev.Left + prev.Width && x < w; ++x)
          std::memset(&canvas[(static_cast<size_t>(y) * w + x) * 3], 255, 3);
    if (gcb.DisposalMode == 3) {
      if (saved.empty()) saved = canvas;
    } else {
      saved.clear();
    }
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < im.ImageDesc.Height; ++y)
      for (int x = 0; x < im.ImageDesc.Width; ++x) {
        const int cx = im.ImageDesc.Left + x, cy = im.ImageDesc.Top + y;
        const int index = im.RasterBits[y * im.ImageDesc.Width + x];
        if (cx >= w || cy >= h || index == gcb.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        uint8_t* p = &canvas[(static_cast<size_t>(cy) * w + cx) * 3];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
      }
    prev = im.ImageDesc;
    prevDisposal = gcb.DisposalMode;
    out.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return out;
}

using GifCompositor = CodecTest;

TEST_F(GifCompositor, ComposedFramesEqualGiflibsDecode) {
  const Bytes file = ThreeFrames();
  const std::vector<Bytes> expected = GiflibComposed(file);
  ASSERT_EQ(expected.size(), 4u);
  MemStream s(file);
  GifFrameCompositor* comp = nullptr;
  ASSERT_EQ(GifCompCreate(manager_, s.get(), &comp), kSysOk);
  int32_t w = 0, h = 0;
  ASSERT_EQ(GifCompPrepare(comp, PixFmtIdToCode(1), 0, &w, &h), kSysOk);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes out(6 * 4 * 3);
    ASSERT_EQ(GifCompRenderNext(comp, out.data(), 18), kSysOk);
    EXPECT_EQ(out, expected[i]);
  }
  Bytes out(6 * 4 * 3);
  EXPECT_EQ(GifCompRenderNext(comp, out.data(), 18), kSysFail);
  EXPECT_EQ(GifCompRenderNext(comp, out.data(), 18), kSysFail) << "a loop limit of 0 never rewinds";
  int32_t count = 0;
  EXPECT_EQ(GifCompFrameCount(comp, &count), kSysOk);
  EXPECT_EQ(count, 4);
  GifCompDestroy(comp);
}

TEST_F(GifCompositor, DisposalTwoClearsToWhiteAndThreeRestores) {
  std::vector<imgw::GifFrame> frames(3);
  frames[0] = {0, 0, 2, 1, {1, 1}, {}, 0, -1, 3, 0};  // red, restored afterwards
  frames[1] = {1, 0, 1, 1, {2}, {}, 0, -1, 2, 0};     // green, cleared afterwards
  frames[2] = {0, 0, 1, 1, {0}, {}, 0, 0, 0, 0};      // transparent
  MemStream s(imgw::GifFrames(2, 1, 3, kPalette, frames));
  GifFrameCompositor* comp = nullptr;
  ASSERT_EQ(GifCompCreate(manager_, s.get(), &comp), kSysOk);
  int32_t w = 0, h = 0;
  ASSERT_EQ(GifCompPrepare(comp, PixFmtIdToCode(1), 0, &w, &h), kSysOk);
  Bytes out(6);
  ASSERT_EQ(GifCompRenderNext(comp, out.data(), 6), kSysOk);
  EXPECT_EQ(out, (Bytes{255, 0, 0, 255, 0, 0}));
  ASSERT_EQ(GifCompRenderNext(comp, out.data(), 6), kSysOk);
  EXPECT_EQ(out, (Bytes{255, 255, 255, 0, 255, 0})) << "frame 0 restored to white, then green";
  ASSERT_EQ(GifCompRenderNext(comp, out.data(), 6), kSysOk);
  EXPECT_EQ(out, (Bytes{255, 255, 255, 255, 255, 255})) << "green cleared; index 0 transparent";
  GifCompDestroy(comp);
}

TEST_F(GifCompositor, APictureIsFittedIntoTheBoxWithoutEnlarging) {
  const Bytes file = imgw::Gif(10, 10, 3, kPalette, 0, 0, 10, 10, Indexes(10, 10, 8));
  struct Row {
    int32_t boxW, boxH, w, h;
  } rows[] = {{0, 0, 10, 10}, {5, 20, 5, 5}, {40, 40, 10, 10}, {10, 3, 3, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.boxW << " x " << r.boxH);
    MemStream s(file);
    GifFrameCompositor* comp = nullptr;
    ASSERT_EQ(GifCompCreate(manager_, s.get(), &comp), kSysOk);
    int32_t w = r.boxW, h = r.boxH;
    ASSERT_EQ(GifCompPrepare(comp, PixFmtIdToCode(5), 0, &w, &h), kSysOk);
    EXPECT_EQ(w, r.w);
    EXPECT_EQ(h, r.h);
    Bytes out(static_cast<size_t>(w) * h * 2 + 2, 0xEE);
    ASSERT_EQ(GifCompRenderNext(comp, out.data(), w * 2), kSysOk);
    EXPECT_EQ(out[out.size() - 1], 0xEE) << "two bytes per pixel";
    if (r.w == 5) {
      // Canvas pixel (1, 1) shows screen pixel (2, 2).
      const imgw::Rgb8 c = kPalette[Indexes(10, 10, 8)[22]];
      const uint16_t v = static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3);
      EXPECT_EQ(out[2 * (5 + 1)], v & 0xFF);
      EXPECT_EQ(out[2 * (5 + 1) + 1], v >> 8);
    }
    GifCompDestroy(comp);
  }
  const ImgBox box{5, 10, 80, 60};
  ImgBox fitted{};
  EXPECT_EQ(ImgFitPerMille(&box, 640, 480, &fitted), 125);
  EXPECT_EQ(fitted.left, 5);
  EXPECT_EQ(fitted.width, 80);
  EXPECT_EQ(ImgFitPerMille(&box, 10, 10, &fitted), 1000);
  EXPECT_EQ(fitted.left, 40);
  EXPECT_EQ(fitted.top, 35);
}

TEST_F(GifCompositor, BadFormatsAndFilesAreRefused) {
  MemStream s(ThreeFrames());
  GifFrameCompositor* comp = nullptr;
  ASSERT_EQ(GifCompCreate(manager_, s.get(), &comp), kSysOk);
  int32_t w = 0, h = 0;
  EXPECT_EQ(GifCompPrepare(comp, 0x37001777, 0, &w, &h), kSysCompFail);
  uint8_t out[4];
  EXPECT_EQ(GifCompRenderNext(comp, out, 4), kSysBadArg) << "not prepared";
  GifCompDestroy(comp);
  // Found 2026-12 by the fuzz target: a screen of height 0 gave a 0 × 0 canvas.
  Bytes flat = ThreeFrames();
  flat[8] = flat[9] = 0;
  MemStream f(flat);
  ASSERT_EQ(GifCompCreate(manager_, f.get(), &comp), kSysOk);
  w = h = 0;
  EXPECT_EQ(GifCompPrepare(comp, PixFmtIdToCode(1), 0, &w, &h), kSysCompFail);
  GifCompDestroy(comp);
  // Found 2026-12 by the fuzz target: 8 × 65535 in a 64 × 64 box rounds the
  // factor to 0, which divided the canvas maps.
  Bytes thin = imgw::Gif(8, 6, 2, kPalette, 0, 0, 8, 6, Indexes(8, 6, 4));
  thin[8] = thin[9] = 0xFF;
  MemStream t(thin);
  ASSERT_EQ(GifCompCreate(manager_, t.get(), &comp), kSysOk);
  w = h = 64;
  ASSERT_EQ(GifCompPrepare(comp, PixFmtIdToCode(1), 0, &w, &h), kSysOk);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  uint8_t pixel[4] = {};
  EXPECT_EQ(GifCompRenderNext(comp, pixel, 4), kSysOk);
  GifCompDestroy(comp);
  MemStream bad(Bytes{'G', 'I', 'F', '8', '9', 'a', 0});
  EXPECT_EQ(GifCompCreate(manager_, bad.get(), &comp), kSysCompFail);
  EXPECT_EQ(comp, nullptr);
}

}  // namespace
