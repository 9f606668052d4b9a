// The decode session over the codec contract: choosing decoders by type
// and priority, its answers about formats and palettes, converting rows,
// and the encode session, with fake codec components where the built-in
// ones cannot show a path.
#include "media/imgsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codectest.h"
#include "testimages/writers.h"
#include "media/imgtype.h"

namespace {

using codectest::Bytes;
using codectest::CodecTest;
using codectest::DecodeAll;
using codectest::MemStream;

// A configurable fake decoder of 4 × 2 rows of 8-bit indices.
struct FakeDecoder {
  // The factory returns the object's address, and the callbacks cast that same pointer back to
  // FakeDecoder.
  SysComponent component;
  SysEntry table[kImgCodecEntries];
  uint32_t classId;
  // Copied from g_openStatus when the factory runs, so later changes to the global do not reach an
  // existing decoder.
  int32_t openStatus;
  int32_t paletteClaim;  // answer to 4096
  // Rows delivered so far, which is also the index of the next row.
  int32_t rows;
};

// One status for each factory slot. Tests set it before ImgDecOpen, which is when the decoders are
// made.
int32_t g_openStatus[4];
int32_t g_paletteClaim = 0;
// Class ids in the order their open was called, refusals included.
std::vector<uint32_t> g_opened;

int32_t fake_open(void* o, const void*) {
  auto* f = static_cast<FakeDecoder*>(o);
  g_opened.push_back(f->classId);
  return f->openStatus;
}
// The one place a fake is freed: a decoder that refused to open leaks unless it is closed as well.
int32_t fake_close(void* o) {
  delete static_cast<FakeDecoder*>(o);
  return 0;
}
int32_t fake_class(void* o, uint32_t* id) {
  *id = static_cast<FakeDecoder*>(o)->classId;
  return 0;
}
// The size argument matters for the palette alone; the other answers write their fixed 4 or 8
// bytes whatever the caller passed.
int32_t fake_get(void* o, uint32_t id, void* buffer, int32_t size) {
  auto* f = static_cast<FakeDecoder*>(o);
  const int32_t pair[2] = {4, 2};
  switch (id) {
    case kImgPropOrganisation: *static_cast<int32_t*>(buffer) = 2; return 0;
    case kImgPropSize:
    case kImgPropOutputSize: std::memcpy(buffer, pair, 8); return 0;
    case kImgPropNativeFormat: *static_cast<int32_t*>(buffer) = 25; return 0;
    case kImgPropPaletteSize: *static_cast<int32_t*>(buffer) = f->paletteClaim; return 0;
    case kImgPropPalette:
      // Writes what it is asked for, as a plug-in may.
      std::memset(buffer, 0x11, static_cast<size_t>(size));
      return 0;
    default: return kSysBadArg;
  }
}
int32_t fake_set(void*, uint32_t, const void*, int32_t) { return kSysCompFail; }
// Gives one row a call, whatever count asks for: indices 0 to 3, then 4 to 7. After that it
// succeeds with a count of 0 and leaves first as it was, which is how the end of the picture is
// told.
int32_t fake_decode(void* o, uint8_t** planes, const int32_t*, int32_t* first, int32_t* count) {
  auto* f = static_cast<FakeDecoder*>(o);
  if (f->rows >= 2) {
    *count = 0;
    return 0;
  }
  for (int i = 0; i < 4; ++i) planes[0][i] = static_cast<uint8_t>(f->rows * 4 + i);
  *first = f->rows++;
  *count = 1;
  return 0;
}

// A factory receives just the manager and the out pointer, so the class id and the status slot are
// template arguments and each registration gets a function of its own.
template <uint32_t Id, int Slot>
int32_t fake_factory(SysCompMgr* manager, void** object) {
  auto* f = new FakeDecoder{};
  const SysEntry entries[kImgCodecEntries] = {
      reinterpret_cast<SysEntry>(fake_open),  reinterpret_cast<SysEntry>(fake_close),
      reinterpret_cast<SysEntry>(fake_class), reinterpret_cast<SysEntry>(ImgCodecVersion),
      reinterpret_cast<SysEntry>(fake_get),   reinterpret_cast<SysEntry>(fake_set),
      reinterpret_cast<SysEntry>(fake_decode)};
  std::memcpy(f->table, entries, sizeof entries);
  f->component = {f->table, manager};
  f->classId = Id;
  f->openStatus = g_openStatus[Slot];
  f->paletteClaim = g_paletteClaim;
  *object = f;
  return 0;
}

class Session : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    // The globals outlive a test, so each test starts from no opens, successful statuses and a
    // palette claim of 0.
    g_opened.clear();
    for (auto& s : g_openStatus) s = 0;
    g_paletteClaim = 0;
  }
};

TEST_F(Session, TwoZeroBytesAreWbmpWhichNoDecoderServes) {
  MemStream s(Bytes{0, 0, 0x81, 0x00, 0x05, 0, 0, 0});
  ImgDecSession* session = nullptr;
  EXPECT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kImgNoComponent);
  EXPECT_EQ(session, nullptr);
  // Recognised bytes without a decoder and unrecognised bytes give different errors:
  // kImgNoComponent above, kSysCompFail here.
  MemStream unknown(Bytes{'R', 'I', 'F', 'F', 0, 0});
  EXPECT_EQ(ImgDecOpen(manager_, unknown.get(), 0, &session), kSysCompFail);
}

TEST_F(Session, CandidatesAreTriedByPriorityUntilOneOpens) {
  // Three WBMP decoders: priorities 5 (refuses), 7 (refuses with 1), 1.
  ASSERT_EQ(SysCompMgrRegister(manager_, 0x70000001, kTypeImageDecoder, kImgSubWbmp, 5,
                               fake_factory<0x70000001, 0>),
            kSysOk);
  ASSERT_EQ(SysCompMgrRegister(manager_, 0x70000002, kTypeImageDecoder, kImgSubWbmp, 7,
                               fake_factory<0x70000002, 1>),
            kSysOk);
  ASSERT_EQ(SysCompMgrRegister(manager_, 0x70000003, kTypeImageDecoder, kImgSubWbmp, 1,
                               fake_factory<0x70000003, 2>),
            kSysOk);
  // Two different refusals, to show that either one moves the search on to the next decoder.
  g_openStatus[0] = kSysCompFail;
  g_openStatus[1] = kSysFail;
  MemStream s(Bytes{0, 0, 4, 2, 0, 0});
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
  EXPECT_EQ(g_opened, (std::vector<uint32_t>{0x70000002, 0x70000001, 0x70000003}));
  ImgDecClose(session);

  g_opened.clear();
  // Now all three refuse. The decoder of priority 1 is tried last, so its status is the one
  // returned.
  g_openStatus[2] = kImgReadFailed;
  EXPECT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kImgReadFailed) << "the last refusal";
  EXPECT_EQ(session, nullptr);
}

// Found 2026-12: the global palette copy was filled with four times the
// size the decoder answered, writing past the 1024-byte copy.
TEST_F(Session, APaletteClaimBeyond256EntriesStaysInsideTheCopy) {
  ASSERT_EQ(SysCompMgrRegister(manager_, 0x70000001, kTypeImageDecoder, kImgSubWbmp, 5,
                               fake_factory<0x70000001, 0>),
            kSysOk);
  g_paletteClaim = 1024;  // bytes; four times that would be 4096
  MemStream s(Bytes{0, 0, 4, 2, 0, 0});
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
  uint8_t palette[1024];
  // One byte short of the 1024-byte copy is refused rather than cut off.
  EXPECT_EQ(ImgDecGetProp(session, kImgPropPalette, palette, 1023), kSysBadArg);
  ASSERT_EQ(ImgDecGetProp(session, kImgPropPalette, palette, 1024), kSysOk);
  EXPECT_EQ(palette[1023], 0x11);
  // Rows convert through the palette: every index is colour 0x111111.
  const uint32_t rgb = 1;
  ASSERT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb, 4), kSysOk);
  // Four pixels of 3 bytes fill each 12-byte row exactly.
  uint8_t rows[2][12] = {};
  uint8_t* planes[3] = {rows[0], nullptr, nullptr};
  const int32_t strides[3] = {12, 0, 0};
  int32_t first = -1, count = 2;
  ASSERT_EQ(ImgDecDecodeFrame(session, planes, strides, &first, &count), kSysOk);
  EXPECT_EQ(count, 2);
  // The decoder hands over one row a call and the session gathers both: count is the total, but
  // first is the row of the last call, 1 and not 0.
  EXPECT_EQ(first, 1);
  for (auto& row : rows)
    for (uint8_t b : row) EXPECT_EQ(b, 0x11);
  ImgDecClose(session);
}

TEST_F(Session, AskingTheNativeFormatAgainKeepsNoConverter) {
  imgw::BmpImage s;
  s.w = 3, s.h = 2, s.bpp = 24;
  // Six different colours that stay within 24 bits; the largest is 0x102030 * 6 = 0x60C120.
  for (uint32_t i = 0; i < 6; ++i) s.pixels.push_back(0x102030 * (i + 1));
  const Bytes file = imgw::BmpFile(s);
  const auto direct = DecodeAll(manager_, file, 0);
  ASSERT_EQ(direct.native, 2u);
  MemStream m(file);
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, m.get(), 0, &session), kSysOk);
  const uint32_t rgb565 = 5, native = 2;
  // Going to RGB565 first sets up a conversion that the request for the native format has to drop;
  // the second native request must change nothing.
  ASSERT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb565, 4), kSysOk);
  ASSERT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &native, 4), kSysOk);
  EXPECT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &native, 4), kSysOk);
  uint32_t asked = 0;
  ImgDecGetProp(session, kImgPropOutFormat, &asked, 4);
  EXPECT_EQ(asked, 2u);
  // Without a converter the decoder writes both rows in one call.
  Bytes rows(direct.pixels.size(), 0);
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t strides[3] = {direct.stride, 0, 0};
  int32_t first = -1, count = 2;
  ASSERT_EQ(ImgDecDecodeFrame(session, planes, strides, &first, &count), kSysOk);
  // The fake decoders aside, count is the visible sign here: both rows arrive from a single call,
  // in the decoder's own stride.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rows, direct.pixels);
  ImgDecClose(session);
}

TEST_F(Session, RowsConvertToRgb565AndTheFormatThatFailsStaysRecorded) {
  imgw::BmpImage s;
  s.w = 2, s.h = 1, s.bpp = 24, s.pixels = {0xFF0000, 0x00FF00};
  const auto d = DecodeAll(manager_, imgw::BmpFile(s), 5);
  ASSERT_EQ(d.status, kSysOk);
  // Little-endian words: red 0xFF0000 becomes 0xF800, stored 00 F8, and green 0x00FF00 becomes
  // 0x07E0, stored E0 07. Only the two pixels are compared, as the row may be padded.
  EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 4), (Bytes{0x00, 0xF8, 0xE0, 0x07}));
  // A 4-4-4 file has no converter to RGB565 here: 3, and rows stay native.
  imgw::BmpImage f;
  f.w = 2, f.h = 1, f.bpp = 16, f.compression = 3, f.masks = {0xF00, 0xF0, 0xF};
  f.pixels = {0x0F00, 0x00F0};
  MemStream m(imgw::BmpFile(f));
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, m.get(), 0, &session), kSysOk);
  const uint32_t rgb565 = 5;
  EXPECT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb565, 4), kSysCompFail);
  uint32_t asked = 0;
  ImgDecGetProp(session, kImgPropOutFormat, &asked, 4);
  // A failed request is still what the property answers, so this value does not prove that rows
  // arrive in that format.
  EXPECT_EQ(asked, 5u);
  uint8_t row[4] = {};
  uint8_t* planes[3] = {row, nullptr, nullptr};
  const int32_t strides[3] = {4, 0, 0};
  int32_t first = -1, count = 1;
  ASSERT_EQ(ImgDecDecodeFrame(session, planes, strides, &first, &count), kSysOk);
  // The file's own words 0x0F00 and 0x00F0, low byte first, show that nothing was converted.
  EXPECT_EQ(Bytes(row, row + 4), (Bytes{0x00, 0x0F, 0xF0, 0x00}));
  ImgDecClose(session);
}

TEST_F(Session, BadArgumentsAndPropertiesWithoutAComponent) {
  ImgDecSession* session = nullptr;
  EXPECT_EQ(ImgDecOpen(nullptr, nullptr, 0, &session), kSysBadArg);
  EXPECT_EQ(ImgDecClose(nullptr), kSysBadArg);
  imgw::BmpImage s;
  s.w = 1, s.h = 1, s.bpp = 24, s.pixels = {0};
  MemStream m(imgw::BmpFile(s));
  ASSERT_EQ(ImgDecOpen(manager_, m.get(), 0, &session), kSysOk);
  int32_t v = 0;
  // The picture size is two 32-bit values, so a 2-byte buffer is refused.
  EXPECT_EQ(ImgDecGetProp(session, kImgPropSize, &v, 2), kSysBadArg);
  EXPECT_EQ(ImgDecGetProp(session, kImgPropSize, nullptr, 8), kSysBadArg);
  const uint8_t alpha = 128;
  // Alpha is a single byte and the size has to match: 4 is refused, 1 is taken.
  EXPECT_EQ(ImgDecSetProp(session, kImgPropAlpha, &alpha, 4), kSysBadArg);
  EXPECT_EQ(ImgDecSetProp(session, kImgPropAlpha, &alpha, 1), kSysOk);
  int32_t resampling = 7;
  // The value 7 is accepted as it is; setting the property reports no range error.
  EXPECT_EQ(ImgDecSetProp(session, kImgPropResampling, &resampling, 4), kSysOk);
  ImgDecClose(session);
}

// A fake encoder that keeps the rows it is given (3 bytes a pixel).
struct FakeEncoder {
  SysComponent component;
  SysEntry table[kImgCodecEntries];
  // A copy of the caller's parameters; enc_encode takes the row width from it.
  ImgEncParams params;
  uint32_t format;
};
// One entry for each row, without padding, and one count for each encode call. Both outlive the
// encoder, so tests clear them first.
std::vector<Bytes> g_encoded;
std::vector<int32_t> g_bands;

int32_t enc_open(void* o, const void* p) {
  static_cast<FakeEncoder*>(o)->params = *static_cast<const ImgEncParams*>(p);
  return 0;
}
int32_t enc_close(void* o) {
  delete static_cast<FakeEncoder*>(o);
  return 0;
}
int32_t enc_class(void*, uint32_t* id) {
  *id = 0x70002002;
  return 0;
}
int32_t enc_get(void*, uint32_t, void*, int32_t) { return kSysBadArg; }
int32_t enc_set(void* o, uint32_t id, const void* v, int32_t) {
  if (id != kImgPropEncoderFormat) return kSysBadArg;
  static_cast<FakeEncoder*>(o)->format = *static_cast<const uint32_t*>(v);
  return 0;
}
// Keeps 3 * width bytes from each row, which is right only while the encoder's format has 3 bytes
// a pixel.
int32_t enc_encode(void* o, uint8_t** planes, const int32_t* strides, int32_t* count) {
  auto* e = static_cast<FakeEncoder*>(o);
  g_bands.push_back(*count);
  for (int32_t y = 0; y < *count; ++y)
    g_encoded.emplace_back(planes[0] + y * strides[0],
                           planes[0] + y * strides[0] + 3 * e->params.width);
  return 0;
}
int32_t enc_factory(SysCompMgr* manager, void** object) {
  auto* e = new FakeEncoder{};
  const SysEntry entries[kImgCodecEntries] = {
      reinterpret_cast<SysEntry>(enc_open),  reinterpret_cast<SysEntry>(enc_close),
      reinterpret_cast<SysEntry>(enc_class), reinterpret_cast<SysEntry>(ImgCodecVersion),
      reinterpret_cast<SysEntry>(enc_get),   reinterpret_cast<SysEntry>(enc_set),
      reinterpret_cast<SysEntry>(enc_encode)};
  std::memcpy(e->table, entries, sizeof entries);
  e->component = {e->table, manager};
  *object = e;
  return 0;
}

TEST_F(Session, EncodeRowsAreConvertedToTheEncodersFormatInBandsOf32) {
  g_encoded.clear();
  g_bands.clear();
  // Registered under the JPEG subtype, which is how ImgEncOpen finds it from kImgTypeJpeg with no
  // class id given.
  ASSERT_EQ(
      SysCompMgrRegister(manager_, 0x70002002, kTypeImageEncoder, kImgSubJpeg, 3, enc_factory),
      kSysOk);
  ImgEncParams params{nullptr, 3, 40, 2};  // the encoder takes blue-first 24-bit rows
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgEncOpen(manager_, &params, kImgTypeJpeg, 0, &session), kSysOk);
  // Opening leaves the caller's requested format in place.
  EXPECT_EQ(params.formatId, 2u);
  const uint32_t rgb = 1;
  EXPECT_EQ(ImgDecSetProp(session, kImgPropOutFormat, &rgb, 4), kSysCompFail) << "encode session";
  // The caller hands red-first rows: the session swaps them into blue first.
  ASSERT_EQ(ImgDecSetProp(session, kImgPropEncoderFormat, &rgb, 4), kSysOk);
  // Each row is 9 pixel bytes and 3 spare ones, so the stride of 12 differs from the packed width.
  Bytes rows(40 * 12, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 3; ++x) {
      rows[y * 12 + 3 * x] = static_cast<uint8_t>(y);            // red
      rows[y * 12 + 3 * x + 2] = static_cast<uint8_t>(200 + x);  // blue
    }
  uint8_t* planes[3] = {rows.data(), nullptr, nullptr};
  const int32_t strides[3] = {12, 0, 0};
  int32_t count = 40;
  ASSERT_EQ(ImgEncEncodeRows(session, planes, strides, &count), kSysOk);
  // 40 rows split into a full band of 32 and the remaining 8.
  EXPECT_EQ(g_bands, (std::vector<int32_t>{32, 8}));
  ASSERT_EQ(g_encoded.size(), 40u);
  // The last row has red 39 and blue 200 to 202, now stored blue, green, red. Coming from the
  // second band, it also shows that the source pointer moved on by 32 rows.
  EXPECT_EQ(g_encoded[39], (Bytes{200, 0, 39, 201, 0, 39, 202, 0, 39}));
  ImgDecClose(session);
}

TEST_F(Session, AnEncodeOpenWithoutAnEncoderIsRefused) {
  ImgEncParams params{nullptr, 16, 16, 5};
  ImgDecSession* session = nullptr;
  // With no encoder registered by this test the open gives kSysCompFail, not the kImgNoComponent
  // that ImgDecOpen gives for a missing decoder.
  EXPECT_EQ(ImgEncOpen(manager_, &params, kImgTypeJpeg, 0, &session), kSysCompFail);
  EXPECT_EQ(ImgEncOpen(manager_, &params, 77, 0, &session), kSysCompFail);
  // A zero width is reported as a bad argument although no encoder exists either, so the size is
  // checked before the search.
  params.width = 0;
  EXPECT_EQ(ImgEncOpen(manager_, &params, kImgTypeJpeg, 0, &session), kSysBadArg);
}

}  // namespace
