// Chart records from attribute code bytes, provider selection and label
// placement of text objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "kx/mapview/chart_records.h"
#include "kx/mapview/place_label.h"

namespace {

// The first argument of each decoder is the provider kind, and a decoder answers only to its own:
// 0 depth spot, 1 depth value, 2 depth range, 3 annotation, 4 light sector, 5 static value.
TEST(ChartRecords, DepthsAndLightSectorsFromTheirCodes) {
  // The top two bits pick the scale and the other 14 are a signed number. 00 counts tenths, so
  // 0x3FFF is -1 and gives -0.1, and 0x2000 is -8192 and gives -819.2. 01 counts units (0x64 =
  // 100), 10 tens (7 gives 70) and 11 hundreds (5 gives 500).
  struct Spot {
    uint8_t code[2];
    double value;
  } spots[] = {{{0x3F, 0xFF}, -0.1},
               {{0x40, 0x64}, 100.0},
               {{0xC0, 0x05}, 500.0},
               {{0x80, 0x07}, 70.0},
               {{0x20, 0x00}, -819.2}};
  for (const Spot& s : spots) {
    kxDepthValue_t out{};
    ASSERT_TRUE(kxDecodeDepthSpot(0, s.code, 2, "", &out));
    EXPECT_DOUBLE_EQ(s.value, out.value) << int(s.code[0]) << " " << int(s.code[1]);
    EXPECT_EQ(nullptr, out.text);  // an empty provider text gives none
  }
  // Four bytes, high byte first, form a signed count of tenths: -10 gives -1.0.
  const uint8_t four[] = {0xFF, 0xFF, 0xFF, 0xF6};  // -10
  kxDepthValue_t v{};
  ASSERT_TRUE(kxDecodeDepthValue(1, four, 4, "12 m", &v));
  EXPECT_DOUBLE_EQ(-1.0, v.value);
  ASSERT_NE(nullptr, v.text);
  EXPECT_STREQ("12 m", v.text);
  // The decoder hands out its own copy of the text, which the caller must release with free.
  std::free(v.text);
  EXPECT_TRUE(kxDecodeStaticValue(5, four, 4, nullptr, &v));
  EXPECT_FALSE(kxDecodeStaticValue(1, four, 4, nullptr, &v));
  // Two such counts of tenths: 25 gives 2.5 and 0x100 = 256 gives 25.6.
  const uint8_t eight[] = {0, 0, 0, 25, 0, 0, 1, 0};
  EXPECT_FALSE(kxDecodeDepthValue(1, eight, 8, nullptr, &v));  // wrong length
  EXPECT_FALSE(kxDecodeDepthValue(0, four, 4, nullptr, &v));   // wrong provider
  kxDepthRange_t r{};
  ASSERT_TRUE(kxDecodeDepthRange(2, eight, 8, nullptr, &r));
  EXPECT_DOUBLE_EQ(2.5, r.low);
  EXPECT_DOUBLE_EQ(25.6, r.high);
  // One byte, then two 16-bit bearings in hundredths of a degree: 0x8CA0 is 36000 and gives 360,
  // which is not wrapped to 0. All five bytes are needed, so a length of 4 is refused below.
  const uint8_t sector[] = {0x01, 0x8C, 0xA0, 0x00, 0x00};
  kxChartLightSector_t l{};
  ASSERT_TRUE(kxDecodeLightSector(4, sector, 5, &l));
  EXPECT_EQ(1, l.first);
  EXPECT_EQ(360, l.start);
  EXPECT_EQ(0, l.end);
  EXPECT_FALSE(kxDecodeLightSector(4, sector, 4, &l));
  EXPECT_FALSE(kxDecodeDepthSpot(0, sector, 2, nullptr, nullptr));
}

// Stands in for the map's scale filter: it looks at the scale alone and ignores the other two
// arguments.
struct Scales : kxIScaleFilter {
  std::set<int32_t> active;
  bool Active(int16_t, uint8_t, int32_t scale) override { return active.count(scale) != 0; }
};

// Entries are stored from the highest scale down, but the search starts at the lowest, so with 3
// and 5 both active scale 3 wins. A group takes five bytes and an empty entry one, so entry 2
// starts at byte 5 + 1 = 6 and can only be found by walking over those before it.
TEST(ChartRecords, AnnotationOfTheFirstActiveScale) {
  // Scales 3..5, entries from 5 down to 3: a group, none (255), a group.
  const uint8_t code[] = {0xA9, 0x03, 0x2C, 0xFE, 0x05, 0xFF, 0x12, 0x00, 0x07, 0x01, 0x80};
  const uint8_t pair[2] = {3, 5};
  Scales scales;
  kxAnnotation_t a{};
  EXPECT_FALSE(kxDecodeAnnotation(3, code, sizeof code, pair, "Rock", &scales, 0, &a));
  scales.active = {3, 5};  // scale 3: entry 2
  // The group is 12 00 07 01 80. The low three bits of 0x12 give value3 = 2, 0x0007 gives value9 =
  // 7, and the last two bytes are signed offsets, so 0x80 is -128.
  ASSERT_TRUE(kxDecodeAnnotation(3, code, sizeof code, pair, "Rock", &scales, 0, &a));
  EXPECT_EQ(0, a.flag7);
  EXPECT_EQ(0, a.flag3);
  EXPECT_EQ(0, a.value2);
  EXPECT_EQ(2, a.value3);
  EXPECT_EQ(7, a.value9);
  EXPECT_EQ(0, a.bit200);
  EXPECT_EQ(1, a.dx);
  EXPECT_EQ(-128, a.dy);
  EXPECT_STREQ("Rock", a.text);
  // Each successful decode allocates a new text, so it is freed before the same struct is filled
  // again.
  std::free(a.text);
  scales.active = {5};  // entry 0
  // The group is A9 03 2C FE 05. Bits 7 and 3 of 0xA9 set the two flags. 0x032C holds bit 0x200,
  // and its low nine bits are 0x12C = 300. 0xFE is the offset -2.
  ASSERT_TRUE(kxDecodeAnnotation(3, code, sizeof code, pair, "Rock", &scales, 0, &a));
  EXPECT_EQ(1, a.flag7);
  EXPECT_EQ(1, a.flag3);
  EXPECT_EQ(1, a.value2);
  EXPECT_EQ(1, a.value3);
  EXPECT_EQ(0x12C & 0x1FF, a.value9);
  EXPECT_EQ(1, a.bit200);
  EXPECT_EQ(-2, a.dx);
  EXPECT_EQ(5, a.dy);
  std::free(a.text);
  scales.active = {4};  // entry 1 is 255: none at that scale
  EXPECT_FALSE(kxDecodeAnnotation(3, code, sizeof code, pair, "Rock", &scales, 0, &a));

  struct Refused {
    const char* why;
    bool result;
  } refused[] = {
      {"no name", kxDecodeAnnotation(3, code, sizeof code, pair, "", &scales, 0, &a)},
      {"no filter", kxDecodeAnnotation(3, code, sizeof code, pair, "Rock", nullptr, 0, &a)},
      {"other provider", kxDecodeAnnotation(2, code, sizeof code, pair, "Rock", &scales, 0, &a)},
  };
  for (const Refused& r : refused) EXPECT_FALSE(r.result) << r.why;
  // Equal pair bytes: one entry; a first byte of 255 answers false.
  scales.active = {7};
  // With both bytes 7 the range is one scale, and the five bytes of one[] are exactly its group.
  const uint8_t same[2] = {7, 7};
  const uint8_t one[] = {0x00, 0x00, 0x01, 0x00, 0x00};
  EXPECT_TRUE(kxDecodeAnnotation(3, one, 5, same, "A", &scales, 0, &a));
  std::free(a.text);
  const uint8_t none[] = {0xFF, 0x00, 0x00, 0x01, 0x00, 0x00};
  EXPECT_FALSE(kxDecodeAnnotation(3, none, 6, same, "A", &scales, 0, &a));
  // A group running past the code and ranges of 50 scales or more.
  EXPECT_FALSE(kxDecodeAnnotation(3, one, 4, same, "A", &scales, 0, &a));
  // A high byte less a low byte of 50 is already refused, although scale 0 is active. The reversed
  // pair is refused too.
  const uint8_t wide[2] = {0, 50};
  scales.active = {0};
  EXPECT_FALSE(kxDecodeAnnotation(3, one, 5, wide, "A", &scales, 0, &a));
  const uint8_t reversed[2] = {9, 2};
  EXPECT_FALSE(kxDecodeAnnotation(3, one, 5, reversed, "A", &scales, 0, &a));
}

// A view answers kind 5 and no text both with no facet bound and with a facet that was never
// loaded, so callers can ask without checking first.
TEST(ChartRecords, ViewWithoutAFacetAnswersNone) {
  kxCChartView view;
  EXPECT_EQ(5, view.GetProviderKind());
  EXPECT_FALSE(view.HasProviderText());
  EXPECT_EQ(nullptr, view.GetProviderText());
  kxDepthValue_t v{};
  EXPECT_FALSE(view.GetDepthSpot(&v));
  kxCChartFacet unloaded;
  view.Bind(&unloaded);
  EXPECT_EQ(5, view.GetProviderKind());
}

struct Provider : kxIChartProvider {
  Provider(const char* n, bool accept) : name(n), accepts(accept) {}
  const char* Name() const override { return name; }
  bool Enabled() const override { return true; }
  // Counts how often it is asked, which lets the test see that a repeated selection came from the
  // cache.
  bool Accept(const kxCObjectRecord*) override { return ++asked, accepts; }
  bool Text(const kxCObjectRecord*, char* b, uint32_t) override {
    return std::strcpy(b, "x"), true;
  }
  const char* name;
  bool accepts;
  int asked = 0;
};

// The class code is turned into a kind class by the layer's descriptor and looked up. 255 there
// means no entry, and then the layer's default is taken. Whatever is chosen must still accept the
// object.
TEST(ChartProviders, SelectedByClassThenLayerDefaultAndCached) {
  Provider spot("DEPTH_SPT", true), other("TIDE", true), refusing("ANNOT", false);
  kxPlaceLayerInfo_t descriptor;
  descriptor.SetMembers({0, 1}, {500, 501});  // class codes 0 and 1
  descriptor.pairs = {{0, 0}, {1, 0}};
  kxCChartProviderRegistry reg;
  reg.providers = {&spot, &other, &refusing};
  // Layers 0 and 1 share descriptor 0, and layer 2 has none (-1).
  reg.layerDescriptor = {0, 0, -1};
  reg.layerDefault = {1, 9, 2};
  reg.descriptors = {&descriptor};
  reg.lookup[0].assign(1000, 255);
  reg.lookup[0][501] = 0;  // points of class 1 (kind class 501): depth spots
  reg.lookup[0][7] = 1;    // class 7 beyond the code pairs: the class itself

  kxChartAttributes_t coded;
  coded.hasCode = true;
  auto subject = [](uint32_t object, uint8_t type, uint8_t cls) {
    kxChartSubject_t s;
    // The object number is the only part of the reference that varies, so a new number keeps a
    // selection from being answered out of the cache.
    s.ref = {0, 3, 1, object};
    s.map = 0;
    s.recordType = type;
    s.classCode = cls;
    return s;
  };
  // Class code 1 becomes kind class 501, whose lookup entry 0 is the depth spot provider.
  EXPECT_EQ(&spot, reg.Select(0, subject(1, 11, 1), coded));
  EXPECT_EQ(&spot, reg.Select(0, subject(1, 11, 1), coded));  // same object: cached
  EXPECT_EQ(1, spot.asked);
  EXPECT_EQ(&other, reg.Select(0, subject(2, 11, 7), coded));
  // Class code 0 becomes 500, which still holds 255, so layer 0's default, provider 1, is used.
  EXPECT_EQ(&other, reg.Select(0, subject(3, 11, 0), coded));   // no lookup: layer default 1
  EXPECT_EQ(nullptr, reg.Select(1, subject(4, 11, 0), coded));  // default above 5: none
  EXPECT_EQ(nullptr, reg.Select(2, subject(5, 12, 0), coded));  // the provider refuses
  EXPECT_EQ(nullptr, reg.Select(7, subject(6, 13, 0), coded));  // layer beyond the list
  kxChartAttributes_t bare;  // no attribute code: never a provider
  // The same layer, type and class as object 3, which did get a provider. The missing code alone
  // makes the difference.
  EXPECT_EQ(nullptr, reg.Select(0, subject(7, 11, 0), bare));
  EXPECT_STREQ("ISO_STATIC", kxChartProviderName(5));
  EXPECT_EQ(nullptr, kxChartProviderName(6));
  // Four bytes give eight hex digits and the terminator. The length is passed on its own because
  // the code may hold zero bytes, as its third byte does here.
  char text[9];
  kxFormatChartCode(reinterpret_cast<const uint8_t*>("\x0A\xFF\x00\x7B"), 4, text);
  EXPECT_STREQ("0AFF007B", text);
}

// The low four bits of the code choose the place, with bit 8 adding an inset of 4 pixels across
// and 3 down. The high four bits plus 1 give g, a fraction of 17. Along the top or bottom edge the
// same fraction is taken of screen and label: for 0x71, 170 x 8 / 17 = 80 less 10 x 8 / 17 = 4
// gives 76. So a label that fits stays inside at both ends.
TEST(PlaceLabel, AnchorsOffsetsAndFractions) {
  struct Case {
    kxLabelRect_t screen;
    uint8_t code;
    int32_t w, h;
    kxLabelRect_t want;
  } cases[] = {
      {{0, 0, 170, 100}, 0x71, 10, 8, {76, 0, 86, 8}},       // g = 8: 80 - 4
      {{0, 0, 100, 50}, 0xF1, 90, 8, {10, 0, 100, 8}},       // g = 16: 94 - 84
      {{0, 0, 100, 50}, 0xF1, 95, 8, {5, 0, 100, 8}},        // 94 - 89
      {{10, 20, 110, 70}, 0x10, 20, 10, {50, 40, 70, 50}},   // centred: (110 - 20 + 10) / 2
      {{10, 20, 110, 70}, 0x18, 20, 10, {50, 40, 70, 50}},   // centred, no offsets
      {{10, 20, 110, 70}, 0x08, 20, 10, {14, 23, 34, 33}},   // top left, offsets
      {{10, 20, 110, 70}, 0x0A, 20, 10, {86, 23, 106, 33}},  // top right, offsets
      {{10, 20, 110, 70}, 0x03, 20, 10, {10, 20, 30, 30}},   // g 1: y 22, above T: moved down
      {{10, 20, 110, 70}, 0xF4, 20, 10, {90, 57, 110, 67}},  // y = 20 + 50 * 16 / 17 = 67
      {{10, 20, 110, 70}, 0x0F, 20, 10, {86, 57, 106, 67}},  // bottom right, offsets
      {{10, 20, 110, 70}, 0x05, 20, 10, {10, 60, 30, 70}},
      {{10, 20, 110, 70}, 0x86, 20, 10, {52, 60, 72, 70}},  // g 9: 10 + 52 - 10
  };
  for (const Case& c : cases) {
    // On the side edges the fraction gives the label's lower edge: for 0xF4 that is 67, so the top
    // is 57. For 0x03 it is 22, which would put the top at 12, so the label is moved down to the
    // screen's top at 20.
    const kxLabelRect_t r = kxPlaceLabel(c.screen, c.code, c.w, c.h);
    EXPECT_EQ(c.want.left, r.left) << std::hex << int(c.code);
    EXPECT_EQ(c.want.top, r.top) << std::hex << int(c.code);
    EXPECT_EQ(c.want.right, r.right) << std::hex << int(c.code);
    EXPECT_EQ(c.want.bottom, r.bottom) << std::hex << int(c.code);
  }
}

}  // namespace
