// The decoder pieces through the test driver: planes against libjpeg-turbo's
// raw decode for files written with the library's API, in raster, reverse
// and random MCU order, truncated scans, byte stuffing and fill bytes,
// refused Huffman tables and the input stream's seeking.
#include <gtest/gtest.h>

#include "ce/bytes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "jpegdriver.h"
#include "media/jpeg_decoder.h"
#include "media/jpeg_encoder.h"
#include "turbo_oracle.h"

namespace {

// Visible samples of every component equal.
::testing::AssertionResult SamePlanes(const JpegDriverImage& ours, const TurboRaw& turbo) {
  if (!turbo.ok) return ::testing::AssertionFailure() << "oracle failed";
  if (ours.components != turbo.components)
    return ::testing::AssertionFailure() << "components " << ours.components;
  for (int32_t c = 0; c < ours.components; ++c) {
    if (ours.compWidth[c] != turbo.compWidth[c] || ours.compHeight[c] != turbo.compHeight[c])
      return ::testing::AssertionFailure() << "size of component " << c;
    for (int32_t y = 0; y < ours.compHeight[c]; ++y)
      for (int32_t x = 0; x < ours.compWidth[c]; ++x) {
        const int a = ours.plane[c][static_cast<size_t>(y) * ours.pitch[c] + x];
        const int b = turbo.plane[c][static_cast<size_t>(y) * turbo.pitch[c] + x];
        if (a != b)
          return ::testing::AssertionFailure()
                 << "component " << c << " at " << x << "," << y << ": " << a << " vs " << b;
      }
  }
  return ::testing::AssertionSuccess();
}

int32_t Decode(const std::vector<uint8_t>& bytes, JpegDriverImage* image,
               const std::vector<int32_t>& order, int32_t budget, int32_t bufferSize = 4096,
               bool accurate = true) {
  std::vector<uint8_t> copy(bytes);
  SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
  JpegDriverDecoder* d = nullptr;
  int32_t rc = JpegDriverDecoderOpen(f, bufferSize, budget, &d);
  if (rc == 0) {
    JpegDriverSetScale(d, 1, accurate, image);
    rc = JpegDriverDecodeAll(d, image, order);
    JpegDriverDecoderClose(d);
  }
  SysFileClose(f);
  return rc;
}

int32_t McuCount(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy(bytes);
  SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
  JpegDriverDecoder* d = nullptr;
  int32_t cols = 0, rows = 0;
  if (JpegDriverDecoderOpen(f, 4096, -1, &d) == 0) {
    JpegDriverGrid(d, &cols, &rows);
    JpegDriverDecoderClose(d);
  }
  SysFileClose(f);
  return cols * rows;
}

TEST(JpegDecoder, PlanesEqualLibjpegTurboInEveryOrder) {
  const struct {
    int32_t kind;
    const char* name;
  } kinds[] = {{1, "4:2:0"}, {2, "4:2:2"}, {3, "4:4:0"}, {4, "4:4:4"}, {0, "grey"}};
  const struct { int32_t width, height; } sizes[] = {{48, 32}, {37, 23}, {160, 96}};
  const struct {
    int32_t pattern, quality;
    const char* name;
  } contents[] = {{0, 85, "gradients q85"},
                  {2, 100, "checkerboard q100, rich in 0xFF"},
                  {1, 95, "noise q95: codes past the 11-bit table, stuffing in every word"}};
  std::mt19937 rng(5);
  for (const auto& k : kinds)
    for (const auto& s : sizes)
      for (const auto& content : contents)
        for (int32_t restart : {0, 1, 3}) {
          const std::string legend = std::string(k.name) + " " + std::to_string(s.width) + "x" +
                                     std::to_string(s.height) + " " + content.name + " restart " +
                                     std::to_string(restart);
          SCOPED_TRACE(legend);
          const TestPlanes p = MakePlanes(k.kind, s.width, s.height, content.pattern, 3);
          const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, content.quality, restart);
          ASSERT_FALSE(bytes.empty());
          const TurboRaw turbo = TurboDecodeRaw(bytes);
          JpegDriverImage image;
          ASSERT_EQ(Decode(bytes, &image, {}, -1), 0);
          EXPECT_TRUE(SamePlanes(image, turbo));
          EXPECT_EQ(image.endMcu, -1);
          const int32_t total = McuCount(bytes);
          std::vector<int32_t> order(total);
          for (int32_t m = 0; m < total; ++m) order[m] = total - 1 - m;
          // Reverse with a checkpoint every few MCUs, random with none and
          // with a small budget, and a small buffer that makes the cursor
          // seek back across buffers.
          JpegDriverImage reverse;
          ASSERT_EQ(Decode(bytes, &reverse, order, 64 + 8 * 8), 0);
          EXPECT_TRUE(SamePlanes(reverse, turbo)) << "reverse";
          std::shuffle(order.begin(), order.end(), rng);
          JpegDriverImage random;
          ASSERT_EQ(Decode(bytes, &random, order, 0), 0);
          EXPECT_TRUE(SamePlanes(random, turbo)) << "random, no checkpoints";
          JpegDriverImage small;
          ASSERT_EQ(Decode(bytes, &small, order, 64 + 8 * 5, 600), 0);
          EXPECT_TRUE(SamePlanes(small, turbo)) << "random, small buffer";
          // The default transform against the library's fast one.
          JpegDriverImage fast;
          ASSERT_EQ(Decode(bytes, &fast, {}, -1, 4096, false), 0);
          EXPECT_TRUE(SamePlanes(fast, TurboDecodeRaw(bytes, true))) << "fast transform";
        }
}

// FNV-1a over the visible samples of every component, row by row.
uint64_t PlanesHash(const JpegDriverImage& image) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int32_t c = 0; c < image.components; ++c)
    for (int32_t y = 0; y < image.compHeight[c]; ++y)
      for (int32_t x = 0; x < image.compWidth[c]; ++x) {
        h ^= image.plane[c][static_cast<size_t>(y) * image.pitch[c] + x];
        h *= 0x100000001b3ull;
      }
  return h;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Decodes a file another encoder wrote in raster, reverse and random MCU
// order (with checkpoints, without, and with a small buffer) and compares
// each with libjpeg-turbo's raw planes, accurate against JDCT_ISLOW and
// fast against JDCT_IFAST; the accurate raster decode in *image.
void ExpectTurboPlanesInEveryOrder(const std::vector<uint8_t>& bytes, JpegDriverImage* image,
                                   uint32_t seed) {
  const TurboRaw turbo = TurboDecodeRaw(bytes);
  ASSERT_TRUE(turbo.ok);
  ASSERT_EQ(Decode(bytes, image, {}, -1), 0);
  EXPECT_TRUE(SamePlanes(*image, turbo)) << "raster";
  EXPECT_EQ(image->endMcu, -1);
  const int32_t total = McuCount(bytes);
  std::vector<int32_t> order(total);
  for (int32_t m = 0; m < total; ++m) order[m] = total - 1 - m;
  JpegDriverImage reverse;
  ASSERT_EQ(Decode(bytes, &reverse, order, 64 + 8 * 8), 0);
  EXPECT_TRUE(SamePlanes(reverse, turbo)) << "reverse";
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  JpegDriverImage random, small;
  ASSERT_EQ(Decode(bytes, &random, order, 0), 0);
  EXPECT_TRUE(SamePlanes(random, turbo)) << "random, no checkpoints";
  ASSERT_EQ(Decode(bytes, &small, order, 64 + 8 * 5, 600), 0);
  EXPECT_TRUE(SamePlanes(small, turbo)) << "random, small buffer";
  // The default (fast) transform against the library's JDCT_IFAST, in
  // raster and reverse order.
  const TurboRaw turboFast = TurboDecodeRaw(bytes, true);
  ASSERT_TRUE(turboFast.ok);
  JpegDriverImage fast, fastReverse;
  ASSERT_EQ(Decode(bytes, &fast, {}, -1, 4096, false), 0);
  EXPECT_TRUE(SamePlanes(fast, turboFast)) << "fast transform";
  std::reverse(order.begin(), order.end());
  ASSERT_EQ(Decode(bytes, &fastReverse, order, 64 + 8 * 8, 4096, false), 0);
  EXPECT_TRUE(SamePlanes(fastReverse, turboFast)) << "fast transform, shuffled order";
}

std::string Sampling(const JpegDriverImage& image) {
  if (image.components == 1) return "grey";
  const int32_t h = (image.compWidth[0] + image.compWidth[1] - 1) / image.compWidth[1];
  const int32_t v = (image.compHeight[0] + image.compHeight[1] - 1) / image.compHeight[1];
  return h == 2 ? (v == 2 ? "4:2:0" : "4:2:2") : (v == 2 ? "4:4:0" : "4:4:4");
}

// libjpeg-turbo's published test images (scripts/deps.sh fetches them):
// the baseline ones decode to the library's planes in every MCU order, and
// give the planes whose hashes the rows hold (checked while the file has
// the size it had when they were taken); the arithmetic-coded and 12-bit
// frames are refused as unsupported, as is any frame but baseline Huffman
// 8-bit. Other images in the folder either decode to the library's planes
// or are refused the same way.
TEST(JpegDecoder, LibjpegTurboTestImagesGiveItsPlanes) {
  const struct {
    const char* name;
    bool baseline;
    size_t size;
    const char* planes;
  } rows[] = {
      {"testorig.jpg", true, 5770, "db55d1c4ed95238b"},
      {"testimgint.jpg", true, 5756, "291f9148e88ec647"},
      {"testimgari.jpg", false, 0, nullptr},
      {"testorig12.jpg", false, 0, nullptr},
  };
  std::string missing;
  const std::string folder = ReferenceImagesFolder(&missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  std::vector<std::string> absent, names;
  for (const auto& r : rows) names.push_back(r.name);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".jpg" &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  std::sort(names.begin() + std::size(rows), names.end());
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    std::string why;
    const std::vector<uint8_t> bytes = ReferenceImage(name, &why);
    if (bytes.empty()) {
      absent.push_back(why);
      continue;
    }
    const bool known = i < std::size(rows);
    std::vector<uint8_t> copy(bytes);
    SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
    JpegDriverDecoder* d = nullptr;
    const int32_t open = JpegDriverDecoderOpen(f, 4096, -1, &d);
    const bool opened = d != nullptr;
    JpegDriverDecoderClose(d);
    SysFileClose(f);
    EXPECT_EQ(opened, open == 0);
    if (known && !rows[i].baseline) {
      EXPECT_EQ(open, 3) << "an unsupported frame";
      continue;
    }
    if (!known && open == 3) {
      std::printf("%s: refused as unsupported\n", name.c_str());
      continue;
    }
    ASSERT_EQ(open, 0);
    JpegDriverImage image;
    ExpectTurboPlanesInEveryOrder(bytes, &image, 17 + static_cast<uint32_t>(i));
    const std::string hash = Hex(PlanesHash(image));
    std::printf("%s: %dx%d %s, planes %s\n", name.c_str(), image.width, image.height,
                Sampling(image).c_str(), hash.c_str());
    if (known && bytes.size() == rows[i].size) {
      EXPECT_EQ(hash, rows[i].planes);
    }
  }
  if (!absent.empty()) {
    std::string list;
    for (const auto& a : absent) list += (list.empty() ? "" : "; ") + a;
    GTEST_SKIP() << list;
  }
}

TEST(JpegDecoder, DenseScansStayInStepAcrossBuffersAndScales) {
  // Noise at high quality: long codes, values past the combined lookahead,
  // many 0xFF bytes, scans many buffers long. Every order and buffer size
  // equals libjpeg-turbo; the 1/8 walk (values skipped) keeps every DC.
  for (const int32_t kind : {1, 4})
    for (const int32_t quality : {60, 100}) {
      SCOPED_TRACE(std::to_string(kind) + " q" + std::to_string(quality));
      const TestPlanes p = MakePlanes(kind, 256, 128, 1, 9);
      const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, quality, 0);
      ASSERT_GT(bytes.size(), 8000u);
      const TurboRaw turbo = TurboDecodeRaw(bytes);
      const int32_t total = McuCount(bytes);
      std::vector<int32_t> reverse(total);
      for (int32_t m = 0; m < total; ++m) reverse[m] = total - 1 - m;
      for (const int32_t buffer : {4096, 600, 1 << 20}) {
        SCOPED_TRACE(buffer);
        JpegDriverImage raster, back;
        ASSERT_EQ(Decode(bytes, &raster, {}, -1, buffer), 0);
        EXPECT_TRUE(SamePlanes(raster, turbo)) << "raster";
        ASSERT_EQ(Decode(bytes, &back, reverse, 64 + 8 * 16, buffer), 0);
        EXPECT_TRUE(SamePlanes(back, turbo)) << "reverse";
      }
      JpegDriverImage full, eighth;
      ASSERT_EQ(JpegDriverDecodeBytes(bytes, 1, true, &full), 0);
      ASSERT_EQ(JpegDriverDecodeBytes(bytes, 8, true, &eighth), 0);
      int32_t worst = 0;
      for (int32_t by = 0; by < 16; ++by)
        for (int32_t bx = 0; bx < 32; ++bx) {
          int32_t sum = 0;
          for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
              sum += full.plane[0][static_cast<size_t>(by * 8 + y) * full.pitch[0] + bx * 8 + x];
          const int32_t got = eighth.plane[0][static_cast<size_t>(by) * eighth.pitch[0] + bx];
          worst = std::max(worst, std::abs(got * 64 - sum) / 64);
        }
      EXPECT_LE(worst, 4);
    }
}

// MCUs read in order carry the bit reader over from one to the next; a
// jump ends the run and lands on checkpoints the runs recorded. Chunks of
// the scan in shuffled order (each MCU once) equal libjpeg-turbo, with
// small buffers (runs cross refills and step back across them), restart
// intervals (each ends a run at its marker), and after a raster pass that
// recorded every checkpoint or from a fresh cursor.
TEST(JpegDecoder, InOrderRunsBrokenByJumpsDecodeAsTheScan) {
  std::mt19937 rng(11);
  for (const int32_t kind : {1, 4})
    for (const int32_t restart : {0, 1, 3}) {
      const TestPlanes p = MakePlanes(kind, 256, 128, 1, 9);
      const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, 90, restart);
      const TurboRaw turbo = TurboDecodeRaw(bytes);
      const int32_t total = McuCount(bytes);
      std::vector<std::vector<int32_t>> chunks;
      for (int32_t m = 0; m < total;) {
        const int32_t n = std::min<int32_t>(total - m, 1 + static_cast<int32_t>(rng() % 12));
        chunks.emplace_back();
        for (int32_t i = 0; i < n; ++i) chunks.back().push_back(m + i);
        m += n;
      }
      std::shuffle(chunks.begin(), chunks.end(), rng);
      std::vector<int32_t> order;
      for (const auto& c : chunks) order.insert(order.end(), c.begin(), c.end());
      for (const int32_t buffer : {600, 4096})
        for (const bool rasterFirst : {false, true}) {
          SCOPED_TRACE(std::to_string(kind) + " restart " + std::to_string(restart) + " buffer " +
                       std::to_string(buffer) + (rasterFirst ? " after a raster pass" : ""));
          std::vector<uint8_t> copy(bytes);
          SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
          JpegDriverDecoder* d = nullptr;
          ASSERT_EQ(JpegDriverDecoderOpen(f, buffer, 64 + 8 * 16, &d), 0);
          JpegDriverImage image;
          JpegDriverSetScale(d, 1, true, &image);
          if (rasterFirst) {
            JpegDriverImage raster;
            JpegDriverSetScale(d, 1, true, &raster);
            EXPECT_EQ(JpegDriverDecodeAll(d, &raster), 0);
            EXPECT_TRUE(SamePlanes(raster, turbo)) << "raster";
            JpegDriverSetScale(d, 1, true, &image);
          }
          EXPECT_EQ(JpegDriverDecodeAll(d, &image, order), 0);
          EXPECT_TRUE(SamePlanes(image, turbo));
          EXPECT_EQ(JpegDriverContext(d)->endMcu, -1);
          JpegDriverDecoderClose(d);
          SysFileClose(f);
        }
    }
}

TEST(JpegDecoder, CheckpointsCostOneIntervalAndRepeatsReplay) {
  const TestPlanes p = MakePlanes(1, 256, 64, 0);
  const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, 85, 0);
  std::vector<uint8_t> copy(bytes);
  SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
  JpegDriverDecoder* d = nullptr;
  // 64 MCUs; a budget for 9 checkpoints gives an interval of 8.
  ASSERT_EQ(JpegDriverDecoderOpen(f, 4096, 64 + 9 * 12, &d), 0);
  JpegDecContext* c = JpegDriverContext(d);
  EXPECT_EQ(c->cursor->interval, 8);
  JpegDriverImage image;
  JpegDriverSetScale(d, 1, true, &image);
  for (int32_t m = 0; m < 64; ++m) ASSERT_EQ(JpegDriverDecodeMcu(d, m % 16, m / 16, &image), 0);
  EXPECT_EQ(c->cursor->checkpointCount, 8);
  // Back to MCU 21: the jump lands on checkpoint 2 (MCU 16).
  ASSERT_EQ(JpegDriverDecodeMcu(d, 5, 1, &image), 0);
  EXPECT_EQ(c->cursor->nextMcu, 22);
  ASSERT_EQ(JpegDriverDecodeMcu(d, 5, 1, &image), 0);
  EXPECT_EQ(c->cursor->nextMcu, 22);
  EXPECT_TRUE(SamePlanes(image, TurboDecodeRaw(bytes)));
  JpegDriverDecoderClose(d);
  SysFileClose(f);
}

TEST(JpegDecoder, TruncatedScanSetsEndMcuAndKeepsTheRestZero) {
  for (int32_t restart : {0, 2}) {
    SCOPED_TRACE(restart);
    const TestPlanes p = MakePlanes(1, 128, 64, 1);
    std::vector<uint8_t> bytes = TurboEncodeScanlines(p, 90, restart);
    const int32_t total = McuCount(bytes);
    bytes.resize(bytes.size() * 6 / 10);
    JpegDriverImage image;
    ASSERT_EQ(Decode(bytes, &image, {}, -1), 0);
    ASSERT_GT(image.endMcu, 0);
    ASSERT_LT(image.endMcu, total);
    // Past the end every block decodes to zero coefficients: mid grey.
    const int32_t cols = 128 / 16;
    for (int32_t m = image.endMcu + 1; m < total; ++m)
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
          ASSERT_EQ(image.plane[0][static_cast<size_t>((m / cols) * 16 + y) * image.pitch[0] +
                                   (m % cols) * 16 + x],
                    128)
              << "MCU " << m;
    // Asking again, backwards, keeps the same end and the same MCUs before
    // it (the MCU that meets the end keeps what it decoded in order).
    std::vector<int32_t> order(total);
    for (int32_t m = 0; m < total; ++m) order[m] = total - 1 - m;
    JpegDriverImage again;
    ASSERT_EQ(Decode(bytes, &again, order, 64 + 4 * 8), 0);
    EXPECT_EQ(again.endMcu, image.endMcu);
    const int32_t endRow = image.endMcu / cols;
    const size_t before = static_cast<size_t>(endRow) * 16 * image.pitch[0];
    EXPECT_TRUE(std::equal(image.plane[0].begin(), image.plane[0].begin() + before,
                           again.plane[0].begin()));
  }
}

// A tall picture cut early, with the component's checkpoint budget: every
// MCU asked again past the end (backwards, as a row-at-a-time reader asks
// each MCU row once per output row) answers at once with the cursor left
// where it was, whichever MCU the data ended in (the cuts cover both sides
// of a checkpoint), and the whole round costs less than the decode itself.
TEST(JpegDecoder, RequestsPastTheEndOfACutScanCostNothing) {
  const TestPlanes p = MakePlanes(1, 17, 8192, 0);
  const std::vector<uint8_t> whole = TurboEncodeScanlines(p, 90, 0);
  const int32_t total = McuCount(whole);
  for (size_t cut = 1000; cut < 2600; cut += 100) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
    struct Open {
      SysFile* f = nullptr;
      JpegDriverDecoder* d = nullptr;
      ~Open() {
        JpegDriverDecoderClose(d);
        SysFileClose(f);
      }
    } open;
    open.f = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_EQ(JpegDriverDecoderOpen(open.f, 4096, 51200, &open.d), 0);
    JpegDriverDecoder* d = open.d;
    JpegDecContext* c = JpegDriverContext(d);
    JpegDriverImage image;
    JpegDriverSetScale(d, 1, false, &image);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(JpegDriverDecodeAll(d, &image), 0);
    const auto decoded = std::chrono::steady_clock::now();
    ASSERT_GT(c->endMcu, 0);
    ASSERT_LT(c->endMcu, total / 4);
    const int32_t next = c->cursor->nextMcu;
    const int32_t perRow = c->cursor->mcusPerRow;
    // The requests move nothing, so they can be timed again: the fastest of
    // three rounds keeps a loaded machine's pauses out of the comparison.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 3; ++round) {
      const auto from = std::chrono::steady_clock::now();
      for (int32_t m = total - 1; m > c->endMcu; --m) {
        ASSERT_EQ(JpegDriverDecodeMcu(d, m % perRow, m / perRow, &image), 0);
        ASSERT_EQ(c->cursor->nextMcu, next) << "MCU " << m;
      }
      fastest = std::min(fastest, std::chrono::steady_clock::now() - from);
    }
    EXPECT_LT(fastest.count(), 2 * (decoded - start).count());
    // Past the end the picture is flat mid grey.
    const size_t last = static_cast<size_t>(image.plane[0].size() - image.pitch[0]);
    EXPECT_EQ(image.plane[0][last], 128);
  }
}

// Offset of the first coded byte.
size_t ScanStart(const std::vector<uint8_t>& b) {
  size_t i = 2;
  while (i + 4 <= b.size()) {
    const size_t length = ce::get_be16(&b[i + 2]);
    if (b[i + 1] == 0xDA) return i + 2 + length;
    i += 2 + length;
  }
  return 0;
}

TEST(JpegDecoder, FillBytesBeforeStuffingDecodeAsOneFf) {
  const TestPlanes p = MakePlanes(4, 64, 32, 2);
  const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, 100, 0);
  const TurboRaw turbo = TurboDecodeRaw(bytes);
  std::vector<uint8_t> filled;
  const size_t start = ScanStart(bytes);
  int inserted = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Each third stuffed 0xFF gets two fill bytes: FF FF FF 00.
    if (i >= start && bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0 &&
        inserted++ % 3 == 0) {
      filled.push_back(0xFF);
      filled.push_back(0xFF);
    }
    filled.push_back(bytes[i]);
  }
  ASSERT_GT(inserted, 20);
  JpegDriverImage image;
  ASSERT_EQ(Decode(filled, &image, {}, -1), 0);
  EXPECT_TRUE(SamePlanes(image, turbo));
  std::vector<int32_t> order;
  for (int32_t m = McuCount(filled) - 1; m >= 0; --m) order.push_back(m);
  JpegDriverImage reverse;
  ASSERT_EQ(Decode(filled, &reverse, order, 64 + 6 * 8), 0);
  EXPECT_TRUE(SamePlanes(reverse, turbo));
}

// Fault: a DHT whose counts pass 256 symbols or whose codes overflow their
// length was decoded; it is refused as a read error.
TEST(JpegDecoder, RefusesOverfullHuffmanTables) {
  const std::vector<uint8_t> good = TurboEncodeScanlines(MakePlanes(0, 16, 16, 0), 85, 0);
  size_t dht = 0;
  for (size_t i = 2; i + 1 < good.size(); ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xC4) {
      dht = i;
      break;
    }
  ASSERT_GT(dht, 0u);
  struct {
    const char* legend;
    uint8_t bits[16];
  } rows[] = {
      {"three codes of length 1", {3, 0}},
      {"two codes of length 1 leave no prefix for longer codes", {2, 1}},
      {"257 symbols", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 243}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    std::vector<uint8_t> bad(good.begin(), good.begin() + dht);
    int32_t n = 0;
    for (uint8_t b : r.bits) n += b;
    const int32_t length = 19 + n;
    const uint8_t head[] = {0xFF, 0xC4, static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length), 0x10};
    bad.insert(bad.end(), head, head + 5);
    bad.insert(bad.end(), r.bits, r.bits + 16);
    for (int32_t i = 0; i < n; ++i) bad.push_back(static_cast<uint8_t>(i));
    bad.insert(bad.end(), good.begin() + dht, good.end());
    JpegDriverImage image;
    EXPECT_EQ(Decode(bad, &image, {}, -1), kJpegReadFailed);
    EXPECT_EQ(JpegDecCheckHuffTable(0, std::vector<uint8_t>(17).data(), nullptr), 1);
  }
  uint8_t dcBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0};
  uint8_t dcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16};
  EXPECT_EQ(JpegDecCheckHuffTable(1, dcBits, dcSymbols), 0);
  EXPECT_EQ(JpegDecCheckHuffTable(1, JpegStdDcLumaBits, JpegStdDcLumaSymbols), 1);
  EXPECT_EQ(JpegDecCheckHuffTable(0, JpegStdAcChromaBits, JpegStdAcChromaSymbols), 1);
}

TEST(JpegDecoder, DerivedTableLookaheadAndSlowSearchAgree) {
  JpegDecContext c{};
  JpegHuffTableSetInit(&c.dcTables);
  JpegHuffTableSetInit(&c.acTables);
  JpegDecInitEntropyState(&c.entropy);
  std::memcpy(c.acTables.tables[0]->bits, JpegStdAcLumaBits, 17);
  std::memcpy(c.acTables.tables[0]->symbols, JpegStdAcLumaSymbols, 162);
  JpegHuffDecTable t;
  ASSERT_EQ(JpegDecDeriveHuffTable(&c, 0, 0, &t), 1);
  JpegHuffDecTable refused;
  EXPECT_EQ(JpegDecDeriveHuffTable(&c, 0, 2, &refused), 0);
  EXPECT_EQ(JpegDecDeriveHuffTable(nullptr, 0, 0, &refused), 0);
  // Every symbol's code, from the encoder's derivation, decodes back.
  JpegEncContext e{};
  JpegHuffTableSetInit(&e.acTables);
  JpegEncAddHuffTable(&e, 0, 0, JpegStdAcLumaBits, JpegStdAcLumaSymbols);
  JpegHuffEncTable enc;
  ASSERT_EQ(JpegEncDeriveHuffTable(&e, 0, 0, &enc), 1);
  uint8_t none[2] = {0xFF, 0xD9};
  c.input.buffer = none;
  for (int32_t s = 0; s < 256; ++s) {
    if (!enc.size[s]) continue;
    JpegBitReader r{none, 0, 0, 0, &c, 0};
    c.unreadMarker = 0xD9;  // nothing more to read: the code alone
    const int32_t n = enc.size[s];
    const uint32_t buffer = static_cast<uint32_t>(enc.code[s]) << (24 - n);
    EXPECT_EQ(JpegHuffDecodeSlow(&r, buffer, 24, &t, 1), s) << s;
    if (n <= 8) {
      EXPECT_EQ(t.lookLength[(enc.code[s] << (8 - n)) & 0xFF], n);
    }
    // The fast table: every 11-bit window that starts with the code gives
    // its run, size and the bits of code and value together.
    const int32_t wide = kJpegLookFullBits;
    for (int32_t tail = 0; tail < (n <= wide ? 1 << (wide - n) : 0); ++tail)
      ASSERT_EQ(t.lookFull[(enc.code[s] << (wide - n)) | tail], s << 8 | (n + (s & 15)))
          << s << " tail " << tail;
    if (n > wide) {
      EXPECT_EQ(t.lookFull[enc.code[s] >> (n - wide)], 0) << s;
    }
  }
}

TEST(JpegInputStream, SeeksInsideAndBeforeTheBuffer) {
  std::vector<uint8_t> data(20000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  SysFile* f = SysMemFileOpen(data.data(), static_cast<int32_t>(data.size()));
  std::vector<uint8_t> storage(JpegInputStreamCapacity(100));
  EXPECT_EQ(storage.size(), 4096u);
  EXPECT_EQ(JpegInputStreamCapacity(5001), 5004);
  JpegInputStream s{};
  s.buffer = storage.data();
  ASSERT_EQ(JpegInputStreamInit(&s, 100, f), 1);
  JpegInputStreamSkip(&s, 9000);
  EXPECT_EQ(JpegInputStreamTell(&s), 9000);
  EXPECT_EQ(s.bufferOffset, 8192);
  // Back before the buffer: the byte lands 256 bytes before the new end.
  ASSERT_EQ(JpegInputStreamSeekBitBack(&s, 5000 * 8 + 3), 1);
  EXPECT_EQ(*s.next, data[5000]);
  EXPECT_EQ(s.endOffset - 5000, 256);
  ASSERT_EQ(JpegInputStreamSeekBit(&s, 5100 * 8), 1);  // inside: no read
  EXPECT_EQ(s.bufferOffset, 5000 - 4096 + 256);
  EXPECT_EQ(*s.next, data[5100]);
  ASSERT_EQ(JpegInputStreamSeekBitBack(&s, 100 * 8), 1);
  EXPECT_EQ(s.bufferOffset, 0);
  EXPECT_EQ(*s.next, data[100]);
  // Past the end the stream presents an EOI.
  ASSERT_EQ(JpegInputStreamSeekBit(&s, 30000 * 8), 1);
  EXPECT_EQ(s.left, 2);
  EXPECT_EQ(s.next[0], 0xFF);
  EXPECT_EQ(s.next[1], 0xD9);
  EXPECT_EQ(s.bufferOffset, 30000);
  EXPECT_EQ(s.endOffset, 30000);
  SysFileClose(f);
  SysFile* empty = SysMemFileOpen(data.data(), 0);
  EXPECT_EQ(JpegInputStreamInit(&s, 100, empty), 0);
  SysFileClose(empty);
  int32_t q = 0;
  EXPECT_EQ(JpegDivMod(-7, 2, &q), -1);
  EXPECT_EQ(q, -3);
  EXPECT_EQ(JpegDivMod(7, 2, nullptr), 1);
}

// Past the scale's last stored coefficient the codes are only walked:
// every block's stored coefficients equal a full decode's, and each MCU
// lands where it was asked for, over samplings, odd sizes, restart
// intervals, codes past the 11-bit table, both orders and a buffer small
// enough that the quick path hands over at its end.
TEST(JpegDecoder, ReducedStorageKeepsTheLowCoefficientsOfAFullDecode) {
  const struct {
    int32_t kind;
    const char* name;
  } kinds[] = {{1, "4:2:0"}, {2, "4:2:2"}, {4, "4:4:4"}, {0, "grey"}};
  const struct {
    int32_t pattern, quality;
    const char* name;
  } contents[] = {{0, 85, "gradients q85"}, {2, 100, "checkerboard q100"}, {1, 95, "noise q95"}};
  const struct { int32_t width, height; } sizes[] = {{160, 96}, {37, 23}};
  for (const auto& k : kinds)
    for (const auto& s : sizes)
      for (const auto& content : contents)
        for (const int32_t restart : {0, 3}) {
          SCOPED_TRACE(std::string(k.name) + " " + std::to_string(s.width) + "x" +
                       std::to_string(s.height) + " " + content.name + " restart " +
                       std::to_string(restart));
          const TestPlanes p = MakePlanes(k.kind, s.width, s.height, content.pattern, 3);
          std::vector<uint8_t> bytes = TurboEncodeScanlines(p, content.quality, restart);
          ASSERT_FALSE(bytes.empty());
          SysFile* f = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
          JpegDriverDecoder* full = nullptr;
          ASSERT_EQ(JpegDriverDecoderOpen(f, 4096, -1, &full), 0);
          JpegDriverImage image;
          JpegDriverSetScale(full, 1, true, &image);
          JpegDecContext* fc = JpegDriverContext(full);
          int32_t cols = 0, rows = 0;
          JpegDriverGrid(full, &cols, &rows);
          const int32_t n = fc->blocksInMcu, total = cols * rows;
          std::vector<int16_t> coefficients(static_cast<size_t>(total) * n * 64);
          for (int32_t m = 0; m < total; ++m) {
            std::memset(fc->blocks, 0, sizeof fc->blocks);
            ASSERT_EQ(JpegDecodeMcuAt(fc, &fc->blocks[0][0], m % cols, m / cols), 1);
            std::memcpy(&coefficients[static_cast<size_t>(m) * n * 64], fc->blocks,
                        sizeof(int16_t) * 64 * n);
          }
          JpegDriverDecoderClose(full);
          SysFileClose(f);
          std::vector<int32_t> reverse(total);
          for (int32_t m = 0; m < total; ++m) reverse[m] = total - 1 - m;
          for (const int32_t scale : {2, 4, 8})
            for (const int32_t buffer : {4096, 600})
              for (const bool backwards : {false, true}) {
                SCOPED_TRACE("1/" + std::to_string(scale) + " buffer " + std::to_string(buffer) +
                             (backwards ? " reverse" : " raster"));
                SysFile* g = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
                JpegDriverDecoder* d = nullptr;
                ASSERT_EQ(JpegDriverDecoderOpen(g, buffer, backwards ? 64 + 8 * 8 : -1, &d), 0);
                JpegDriverSetScale(d, scale, true, &image);
                JpegDecContext* c = JpegDriverContext(d);
                const int32_t limit = c->coefLimit;
                int32_t wrong = 0;
                for (int32_t i = 0; i < total && wrong < 5; ++i) {
                  const int32_t m = backwards ? reverse[i] : i;
                  std::memset(c->blocks, 0, sizeof c->blocks);
                  ASSERT_EQ(JpegDecodeMcuAt(c, &c->blocks[0][0], m % cols, m / cols), 1);
                  EXPECT_EQ(c->mcuColumn, m % cols);
                  EXPECT_EQ(c->mcuRow, m / cols);
                  for (int32_t b = 0; b < n; ++b)
                    for (int32_t z = 0; z <= limit; ++z) {
                      const int32_t at = JpegNaturalOrder[z];
                      const int32_t want = coefficients[(static_cast<size_t>(m) * n + b) * 64 + at];
                      if (c->blocks[b][at] != want && ++wrong <= 5)
                        ADD_FAILURE() << "MCU " << m << " block " << b << " zigzag " << z << ": "
                                      << c->blocks[b][at] << " vs " << want;
                    }
                }
                JpegDriverDecoderClose(d);
                SysFileClose(g);
              }
        }
}

TEST(JpegDecoder, ShortBlocksStoreExactlyTheirCoefficientsUpToTheLimit) {
  // AC parts as (zigzag position, value): none, one or two coefficients on
  // either side of the limits of 1/4 (4) and 1/2 (24), runs of 16 zeros,
  // the last position, three coefficients, larger values.
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> kinds = {{},
                                                                       {{1, 1}},
                                                                       {{1, -1}},
                                                                       {{2, 3}},
                                                                       {{4, -2}},
                                                                       {{5, 1}},
                                                                       {{24, 1}},
                                                                       {{25, -1}},
                                                                       {{1, 1}, {2, -1}},
                                                                       {{4, 1}, {5, -1}},
                                                                       {{24, -2}, {25, 3}},
                                                                       {{3, 1}, {63, -1}},
                                                                       {{63, 1}},
                                                                       {{17, 1}},
                                                                       {{33, -1}, {34, 1}},
                                                                       {{1, 1}, {2, 1}, {3, -1}},
                                                                       {{1, 100}},
                                                                       {{6, -37}, {7, 2}}};
  constexpr int32_t kAcross = 64, kDown = 24;
  constexpr int16_t kUntouched = 0x5A5A;
  std::vector<std::vector<int16_t>> blocks(kAcross * kDown, std::vector<int16_t>(64, 0));
  std::vector<size_t> kindOf(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    kindOf[i] = (i * 7) % kinds.size();
    blocks[i][0] = static_cast<int16_t>(static_cast<int32_t>(i % 11) - 5);
    for (const auto& [z, value] : kinds[kindOf[i]])
      blocks[i][static_cast<size_t>(JpegNaturalOrder[z])] = static_cast<int16_t>(value);
  }
  for (const bool optimise : {false, true}) {
    SCOPED_TRACE(optimise ? "fitted tables" : "standard tables");
    const std::vector<uint8_t> bytes = TurboEncodeCoefficients(kAcross, kDown, blocks, optimise);
    ASSERT_GT(bytes.size(), 1500u);  // most blocks lie far enough from the end for the quick path
    for (const int32_t scale : {1, 2, 4, 8}) {
      SCOPED_TRACE("1/" + std::to_string(scale));
      std::vector<uint8_t> copy(bytes);
      SysFile* f = SysMemFileOpen(copy.data(), static_cast<int32_t>(copy.size()));
      JpegDriverDecoder* d = nullptr;
      ASSERT_EQ(JpegDriverDecoderOpen(f, 4096, -1, &d), 0);
      JpegDriverImage image;
      JpegDriverSetScale(d, scale, true, &image);
      JpegDecContext* c = JpegDriverContext(d);
      const int32_t limit = c->coefLimit;
      int32_t wrong = 0;
      for (int32_t m = 0; m < kAcross * kDown && wrong < 5; ++m) {
        std::fill(&c->blocks[0][0], &c->blocks[0][0] + 64, kUntouched);
        ASSERT_EQ(JpegDecodeMcuAt(c, &c->blocks[0][0], m % kAcross, m / kAcross), 1);
        std::vector<int16_t> want(64, kUntouched);
        want[0] = blocks[static_cast<size_t>(m)][0];
        for (const auto& [z, value] : kinds[kindOf[static_cast<size_t>(m)]])
          if (z <= limit)
            want[static_cast<size_t>(JpegNaturalOrder[z])] = static_cast<int16_t>(value);
        for (int32_t i = 0; i < 64; ++i)
          if (c->blocks[0][i] != want[static_cast<size_t>(i)] && ++wrong <= 5)
            ADD_FAILURE() << "block " << m << " kind " << kindOf[static_cast<size_t>(m)] << " at "
                          << i << ": " << c->blocks[0][i] << " vs " << want[static_cast<size_t>(i)];
      }
      JpegDriverDecoderClose(d);
      SysFileClose(f);
    }
  }
}

TEST(JpegDecoder, ReducedStorageKeepsTheBitPosition) {
  // Scale 8 stores only DCs but decodes every AC: later DCs stay right.
  const TestPlanes p = MakePlanes(1, 64, 64, 1);
  const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, 95, 0);
  JpegDriverImage full, eighth;
  ASSERT_EQ(JpegDriverDecodeBytes(bytes, 1, true, &full), 0);
  ASSERT_EQ(JpegDriverDecodeBytes(bytes, 8, true, &eighth), 0);
  EXPECT_EQ(eighth.compWidth[0], 8);
  // Each 1x1 sample is the block mean, within rounding of the full decode.
  for (int32_t by = 0; by < 8; ++by)
    for (int32_t bx = 0; bx < 8; ++bx) {
      int32_t sum = 0;
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
          sum += full.plane[0][static_cast<size_t>(by * 8 + y) * full.pitch[0] + bx * 8 + x];
      EXPECT_NEAR(eighth.plane[0][static_cast<size_t>(by) * eighth.pitch[0] + bx], sum / 64.0, 3)
          << bx << "," << by;
    }
}

}  // namespace

namespace {

// A decoder context over `bytes` (the stream at their start).
struct MarkerFixture {
  std::vector<uint8_t> bytes, storage;
  SysFile* file = nullptr;
  JpegDecContext* c = new JpegDecContext{};
  explicit MarkerFixture(std::vector<uint8_t> b) : bytes(std::move(b)), storage(4096) {
    file = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
    c->input.buffer = storage.data();
    JpegInputStreamInit(&c->input, 4096, file);
  }
  ~MarkerFixture() {
    SysFileClose(file);
    delete c;
  }
};

TEST(JpegDecoder, RestartMarkersResolveAgainstTheExpectedNumber) {
  const struct {
    const char* legend;
    int32_t pending, expected;
    std::vector<uint8_t> bytes;
    int32_t marker;  // unreadMarker afterwards
  } rows[] = {
      {"read from the data, any number is consumed", 0, 5, {0x12, 0xFF, 0x00, 0xFF, 0xD2}, 0},
      {"pending restart, any number is consumed", 0xD3, 0, {}, 0},
      {"a pending marker below 0xC0 is dropped and the next read", 0xB5, 0, {0x00, 0xFF, 0xD0}, 0},
      {"n+1 stays pending", 0xB5, 0, {0xFF, 0xD1}, 0xD1},
      {"n+2 stays pending", 0xB5, 6, {0xFF, 0xD0}, 0xD0},
      {"n-1 is dropped and the next read", 0xB5, 3, {0xFF, 0xD2, 0xFF, 0xD3}, 0},
      {"a far restart is consumed", 0xB5, 0, {0xFF, 0xD4}, 0},
      {"another marker stays pending", 0xC4, 0, {}, 0xC4},
      {"so does an APPn", 0xE1, 0, {0xFF, 0xD0}, 0xE1},
      {"at the end of the file an EOI is pending", 0, 0, {0x01, 0x02}, 0xD9},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    std::vector<uint8_t> b = r.bytes;
    b.push_back(0x77);  // never an empty file
    MarkerFixture f(b);
    f.c->unreadMarker = r.pending;
    f.c->entropy.restartNumber = r.expected;
    ASSERT_EQ(JpegDecReadRestartMarker(f.c), 1);
    EXPECT_EQ(f.c->unreadMarker, r.marker);
    EXPECT_EQ(f.c->entropy.restartNumber, (r.expected + 1) & 7);
  }
}

TEST(JpegEncoder, App1DescriptorIsCheckedBeforeWriting) {
  const uint8_t main[8] = {0, 8, 'E', 'x', 'i', 'f', 0, 0};
  const uint8_t appendix[3] = {1, 2, 3};
  const struct {
    const char* legend;
    JpegExifSegment e;
    int32_t result;
    std::vector<uint8_t> written;
  } rows[] = {
      {"absent: nothing, success", {}, 1, {}},
      {"no main data", {1, nullptr, 1, 0, nullptr, 0, 0, 0, nullptr, 0, 8}, 0, {}},
      {"main required is 0", {1, main, 0, 0, nullptr, 0, 0, 0, nullptr, 0, 8}, 0, {}},
      {"longer than a segment", {1, main, 1, 0, nullptr, 0, 0, 0, nullptr, 0, 65536}, 0, {}},
      {"main data after its length field",
       {1, main, 1, 0, nullptr, 0, 0, 0, nullptr, 0, 8},
       1,
       {0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0}},
      {"appendix B on but not enabled: its size still leaves the main data",
       {1, main, 1, 0, nullptr, 0, 1, 0, appendix, 3, 11},
       1,
       {0xFF, 0xE1, 0, 11, 'E', 'x', 'i', 'f', 0, 0}},
      {"appendix A after the main data",
       {1, main, 1, 1, appendix, 3, 0, 0, nullptr, 0, 11},
       1,
       {0xFF, 0xE1, 0, 11, 'E', 'x', 'i', 'f', 0, 0, 1, 2, 3}},
      {"appendix A on without data", {1, main, 1, 1, nullptr, 0, 0, 0, nullptr, 0, 8}, 0, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    auto* c = new JpegEncContext{};
    JpegStreamWriterInit(&c->writer, nullptr);
    c->exif = r.e;
    EXPECT_EQ(JpegWriteApp1(c), r.result);
    if (r.result == 1) {
      const std::vector<uint8_t> got(c->writer.buffer, c->writer.next);
      EXPECT_EQ(got, r.written);
    }
    delete c;
  }
}

}  // namespace
