// What every built-in codec answers alike: the version entry (its text cut
// to a short buffer), the class id entry, property reads without a buffer,
// and the set refusals: read-only ids 3, ids a codec does not know 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codectest.h"
#include "jpegtest.h"
#include "testimages/writers.h"

namespace {

using codectest::Bytes;
using codectest::MemStream;

// The stream member keeps the file alive for as long as the codec may read it. The codec is a bare
// pointer with no destructor behind it, so each test must call SysCompUninit itself, before this
// object goes out of scope and closes the stream.
struct Opened {
  void* codec = nullptr;
  std::unique_ptr<MemStream> stream;
};

// Any class id without a case of its own gets the JPEG, so a new codec needs a case here. Pixel
// data must match the header: the GIF's 8 indices are 4 x 2, and the PNG's two rows hold 4
// one-byte samples each.
Bytes FileFor(uint32_t classId) {
  switch (classId) {
    case kClassBmpDecoder: {
      imgw::BmpImage b;
      b.w = 4, b.h = 2, b.bpp = 24;
      b.pixels.assign(8, 0x102030);
      return imgw::BmpFile(b);
    }
    case kClassGifDecoder:
      return imgw::Gif(4, 2, 1, {{0, 0, 0}, {255, 255, 255}}, 0, 0, 4, 2, Bytes(8, 1));
    case kClassPngDecoder: {
      imgw::PngImage p;
      p.w = 4, p.h = 2, p.colourType = 0, p.depth = 8;
      p.rows.assign(2, Bytes(4, 90));
      return imgw::Png(p);
    }
    default: return jpegtest::File({16, 16, 3, 2, 2});
  }
}

class CodecContract : public codectest::CodecTest {
 protected:
  // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  void Open(uint32_t classId, Opened* o) {
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, classId, &o->codec), kSysOk);
    o->stream = std::make_unique<MemStream>(FileFor(classId));
    ASSERT_EQ(SysCompInit(o->codec, o->stream->get()), kSysOk);
  }
};

TEST_F(CodecContract, VersionClassIdAndPropertyReadsAnswerAlike) {
  // The fixture registers decoders only; without this the JPEG encoder could not be created.
  ASSERT_EQ(ImgRegisterEncoders(manager_), kSysOk);
  for (const uint32_t id : {kClassBmpDecoder, kClassGifDecoder, kClassPngDecoder, kClassJpegDecoder,
                            kClassJpegEncoder}) {
    SCOPED_TRACE(id);
    void* c = nullptr;
    ASSERT_EQ(SysCompMgrCreateInstance(manager_, id, &c), kSysOk);
    // minor starts at -1 because the expected value is 0, which an untouched variable would
    // otherwise match.
    int32_t major = 0, minor = -1, build = 0;
    WCHAR text[32] = {};
    EXPECT_EQ(SysCompEntry<SysCompGetVersionFn>(c, 3)(c, &major, &minor, &build, text, 32), 0);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 2);
    EXPECT_EQ(std::u16string(text), u"2.0.2.01252007");
    // A short buffer still answers 0 and gets the text cut to fit.
    WCHAR shortText[4] = {u'x', u'x', u'x', u'x'};
    // Four units hold "2.0" and its terminator. The x filling shows that the terminator was really
    // written.
    EXPECT_EQ(SysCompEntry<SysCompGetVersionFn>(c, 3)(c, &major, &minor, &build, shortText, 4), 0);
    EXPECT_EQ(std::u16string(shortText), u"2.0");
    uint32_t cls = 0;
    EXPECT_EQ(SysCompGetClassId(c, &cls), kSysOk);
    EXPECT_EQ(cls, id);
    EXPECT_EQ(SysCompGetClassId(c, nullptr), kSysBadArg);
    SysCompUninit(c);
  }
  // The encoder is left out, since Open feeds a picture file to decode.
  for (const uint32_t id :
       {kClassBmpDecoder, kClassGifDecoder, kClassPngDecoder, kClassJpegDecoder}) {
    SCOPED_TRACE(id);
    Opened o;
    ASSERT_NO_FATAL_FAILURE(Open(id, &o));
    int32_t size[2] = {};
    EXPECT_EQ(ImgCodecGetProp(o.codec, kImgPropSize, nullptr, 8), kSysBadArg);
    EXPECT_EQ(ImgCodecGetProp(o.codec, kImgPropSize, size, 8), kSysOk);
    EXPECT_EQ(ImgCodecSetProp(o.codec, kImgPropOutputSize, nullptr, 8), kSysBadArg);
    // The value is valid here; only the length, 4 bytes for two int32_t, is wrong.
    EXPECT_EQ(ImgCodecSetProp(o.codec, kImgPropOutputSize, size, 4), kSysBadArg);
    SysCompUninit(o.codec);
  }
}

TEST_F(CodecContract, ReadOnlyIdsAnswerThreeOnSetAndUnknownOnesTwo) {
  const struct {
    uint32_t classId;
    std::vector<uint32_t> readOnly;
  } rows[] = {
      {kClassGifDecoder, {1, 2, 4096, 4097, 4098, 4101, 4102, 4104, 4866, 4867, 4869}},
      {kClassPngDecoder, {1, 2, 4096, 4097, 4098, 4101, 4102, 4104}},
      {kClassBmpDecoder, {1, 2, 4098, 4101, 4102, 4104, 4609, 4610, 4612}},
  };
  // Non-null and longer than the 8-byte size pair, so a refusal below does not come from a missing
  // buffer.
  const uint8_t value[40] = {};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.classId);
    Opened o;
    ASSERT_NO_FATAL_FAILURE(Open(row.classId, &o));
    for (const uint32_t id : row.readOnly)
      EXPECT_EQ(ImgCodecSetProp(o.codec, id, value, 40), kSysCompFail) << id;
    // None of these ids appears in any row above.
    for (const uint32_t id : {4105u, 5377u, 9999u})
      EXPECT_EQ(ImgCodecSetProp(o.codec, id, value, 40), kSysBadArg) << id;
    SysCompUninit(o.codec);
  }
}

}  // namespace
