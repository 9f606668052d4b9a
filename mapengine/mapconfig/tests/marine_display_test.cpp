// Depth contour and depth area rules, and the attribute bytes of lights and
// light sectors.
#include <gtest/gtest.h>

#include <vector>

#include "kx/mapconfig/marine_display.h"

namespace {

// Both rules are set to 0 by hand, since a default settings object uses rule B. The depth goes
// through the setter, which stores its magnitude, so a maxDepth of -10 acts as 10. The limits keep
// their defaults, deep 20 and shallow 10.
kxMarineDisplaySettings_t RuleA(int32_t contourMode, double maxDepth) {
  kxMarineDisplaySettings_t s;
  s.lineRule = s.areaRule = 0;
  kxMarineSetContourMode(s, contourMode);
  kxMarineSetMaxLineDepth(s, maxDepth);
  return s;
}

}  // namespace

TEST(MarineDepthLines, RuleAFollowsTheContourMode) {
  struct {
    int32_t mode;
    double maxDepth, depth;
    bool drawn;
  } cases[] = {{1, 10.0, 10.0, true}, {1, 10.0, 11.0, false}, {1, -10.0, 10.0, true},
               {1, 10.0, 0.0, true},  {0, 10.0, 500.0, true}, {2, 10.0, 5.0, false},
               {2, 10.0, 0.0, false}};
  // Mode 1 draws a line up to and including the maximum: 10 of 10 is drawn, 11 is not. Mode 0
  // ignores the maximum, so 500 passes against 10, and mode 2 hides even depth 0.
  for (auto c : cases) {
    EXPECT_EQ(kxDepthLineVisible(RuleA(c.mode, c.maxDepth), c.depth), c.drawn)
        << "mode " << c.mode << " max " << c.maxDepth << " depth " << c.depth;
  }
}

TEST(MarineDepthLines, RuleBSkipsTheLimitLinesAndNeedsAMaximum) {
  kxMarineDisplaySettings_t s;  // defaults: rule B, deep 20, shallow 10, safety 0
  s.maxLineDepth = 30.0;
  struct {
    double depth;
    bool drawn;
  } cases[] = {{0.0, false}, {10.0, false}, {5.0, true}, {30.0, true}, {31.0, false}};
  // 0 and 10 equal the safety depth and the shallow limit and are skipped, though both lie below
  // the maximum of 30. The maximum itself is still inside: 30 is drawn, 31 is not.
  for (auto c : cases) EXPECT_EQ(kxDepthLineVisible(s, c.depth), c.drawn) << c.depth;
  s.maxLineDepth = 0.0;
  EXPECT_FALSE(kxDepthLineVisible(s, 5.0));
  // Written straight to the field, because the setter would turn -1 into 1. A negative maximum
  // means no maximum, whereas the 0 above hid even depth 5.
  s.maxLineDepth = -1.0;
  EXPECT_TRUE(kxDepthLineVisible(s, 5000.0));
  s.deepLimit = 0.0;  // the limit lines are drawn like any other
  EXPECT_TRUE(kxDepthLineVisible(s, 10.0));
}

TEST(MarineDepthAreas, RuleAClassesByLimits) {
  struct {
    double minDepth, maxDepth;
    bool shaded;
    int16_t cls;
  } cases[] = {{5, 8, true, 1}, {12, 15, true, 2},         {25, 30, false, -1}, {5, -1, true, 0},
               {5, 0, true, 0}, {214748364.6, 1, true, 1}, {20, 30, false, -1}, {10, 12, true, 2}};
  // An area starting on a limit belongs to the deeper side: 20 to 30 is not shaded and 10 to 12 is
  // class 2. A maximum of 0 or -1 gives class 0 even with a minimum of 5. The huge minimum
  // 214748364.6 does not make an area deep, as its maximum of 1 still gives class 1.
  kxMarineDisplaySettings_t s = RuleA(0, 0);
  for (auto c : cases) {
    // 99 is no class, so the -1 expected for an unshaded area must have been written by the call.
    int16_t cls = 99;
    EXPECT_EQ(kxDepthAreaClass(s, c.minDepth, c.maxDepth, &cls), c.shaded) << c.minDepth;
    EXPECT_EQ(cls, c.cls) << c.minDepth << " " << c.maxDepth;
  }
  // This switch overrides the classes: 5 to 8 was class 1 in the loop and is now refused.
  s.noAreaShading = 1;
  int16_t cls = 0;
  EXPECT_FALSE(kxDepthAreaClass(s, 5, 8, &cls));
}

TEST(MarineDepthAreas, RuleBClassesAndNarrowsTheLimits) {
  struct {
    double minDepth, maxDepth;
    bool shaded;
    int16_t cls;
  } cases[] = {
      {25, 30, false, -1},        // deeper than the deep limit
      {5, 0, true, 0},            // drying
      {214748364.7, 5, true, 1},  // unknown minimum
      {4, 4, true, 1},            // twice 4 below 20
      {15, 15, true, 2},          // neither below 10 nor twice below 20
      {8, 6, false, -1},          // minimum above maximum
      {5, 8, true, 1},            // entirely shallow
  };
  for (auto c : cases) {
    // Fresh settings for each case, because under rule B the call can move the safety depth and
    // the shallow limit, and a later case would then be judged by the moved values.
    kxMarineDisplaySettings_t s;
    int16_t cls = 99;
    EXPECT_EQ(kxDepthAreaClass(s, c.minDepth, c.maxDepth, &cls), c.shaded) << c.minDepth;
    EXPECT_EQ(cls, c.cls) << c.minDepth << " " << c.maxDepth;
  }
  // An area across the deep limit: class 2, the safety depth and shallow
  // limit move towards it.
  kxMarineDisplaySettings_t s;
  // For the area 15 to 25 the safety depth comes down from 50 to the area's maximum, and the
  // shallow limit goes up from 10 to its minimum.
  s.safetyDepth = 50.0;
  int16_t cls = 0;
  EXPECT_TRUE(kxDepthAreaClass(s, 15, 25, &cls));
  EXPECT_EQ(cls, 2);
  EXPECT_EQ(s.safetyDepth, 25.0);
  EXPECT_EQ(s.shallowLimit, 15.0);
  // A deep limit of 0 switches rule B shading off, so even an area as shallow as 1 to 2 is
  // refused.
  s.deepLimit = 0.0;
  EXPECT_FALSE(kxDepthAreaClass(s, 1, 2, &cls));
}

TEST(MarineSettings, DepthSettersStoreMagnitudesAndKeepThePreviousLimits) {
  kxMarineDisplaySettings_t s;
  kxMarineSetDeepLimit(s, -30.0);
  kxMarineSetShallowLimit(s, -5.0);
  kxMarineSetSafetyDepth(s, -2.5);
  kxMarineSetMaxLineDepth(s, -40.0);
  EXPECT_EQ(s.deepLimit, 30.0);
  EXPECT_EQ(s.previousDeepLimit, 20.0);
  EXPECT_EQ(s.shallowLimit, 5.0);
  EXPECT_EQ(s.previousShallowLimit, 10.0);
  EXPECT_EQ(s.safetyDepth, 2.5);
  EXPECT_EQ(s.maxLineDepth, 40.0);
  // One step of history is kept: the previous limit becomes 30, the value just replaced, and the
  // default 20 is gone.
  kxMarineSetDeepLimit(s, 35.0);
  EXPECT_EQ(s.previousDeepLimit, 30.0);
}

namespace {

// The object keeps a bare pointer into attr, so the vector must outlive it and must not be resized
// meanwhile.
kxMarineObject_t Light(const std::vector<uint8_t>& attr) {
  kxMarineObject_t o;
  o.objectKind = kxMarineLightKind;
  o.styleComplete = true;
  o.attr = attr.data();
  o.attrLength = static_cast<uint32_t>(attr.size());
  o.value = 12.5;
  o.objectIdFound = true;
  o.objectId = 77;
  return o;
}

}  // namespace

TEST(MarineLights, AttributesOfFiveBytes) {
  const kxMarineDisplaySettings_t s;
  // The second byte gives 2 * 256 = 512 and the fourth 3 * 256 = 768. The 0xEE bytes after them
  // would add 238 if they were taken as low bytes.
  std::vector<uint8_t> five = {7, 2, 0xEE, 3, 0xEE};
  kxLightAttributes_t a;
  ASSERT_EQ(kxDecodeLightAttributes(s, Light(five), &a), 1);
  EXPECT_EQ(a.code, 7);
  EXPECT_EQ(a.first, 512.0);
  EXPECT_EQ(a.second, 768.0);
  EXPECT_EQ(a.value, 12.5);
  EXPECT_EQ(a.extra[1], 40.0);

  std::vector<uint8_t> six = {7, 2, 0, 3, 0, 0};
  kxMarineObject_t notLight = Light(five);
  notLight.objectKind = 12;
  kxMarineObject_t noStyle = Light(five);
  noStyle.styleComplete = false;
  kxMarineDisplaySettings_t off;
  off.lightAttributesOn = 0;
  struct {
    const char* legend;
    const kxMarineDisplaySettings_t& settings;
    kxMarineObject_t obj;
  } refused[] = {{"six bytes", s, Light(six)},
                 {"not a light", s, notLight},
                 {"incomplete style", s, noStyle},
                 {"display off", off, Light(five)}};
  for (auto& c : refused) {
    // Fills the result with good values first, so that code 0 and value 0 after the refusal prove
    // that the call clears an old result.
    ASSERT_EQ(kxDecodeLightAttributes(s, Light(five), &a), 1);
    EXPECT_EQ(kxDecodeLightAttributes(c.settings, c.obj, &a), 0) << c.legend;
    EXPECT_EQ(a.code, 0) << c.legend;
    EXPECT_EQ(a.value, 0.0) << c.legend;
  }
}

TEST(MarineLights, SectorsWithRepeats) {
  const kxMarineDisplaySettings_t s;
  // Sector 1: flag A, two-bit 2, flag B, three-bit 5; word flag C, 0x123;
  // -3 and 4. Then a repeat of it, then a sector of zeros, then a repeat.
  std::vector<uint8_t> attr = {0xCD, 0x03, 0x23, 0xFD, 0x04, 255, 0, 0, 0, 0, 0, 255};
  // 3 to 6 inclusive makes four sectors, matching two full ones of five bytes and two one-byte
  // repeats. The sectors themselves are numbered from 1, not from 3.
  const uint8_t header[4] = {3, 6, 0xA1, 0xA2};
  kxMarineObject_t o = Light(attr);
  o.sectorHeader = header;
  kxLightSectors_t r;
  ASSERT_EQ(kxDecodeLightSectors(s, o, &r), 1);
  ASSERT_EQ(r.sectors.size(), 4u);
  // 0xCD is 1 10 0 1 101 in binary: flag A, the two bits, a bit not checked here, flag B and the
  // three bits. The word is read high byte first as 0x0323; its low nine bits are 0x123 and flag C
  // is the bit above them. 0xFD as a signed byte is 253 - 256 = -3.
  const kxLightSector_t& a = r.sectors[0];
  EXPECT_TRUE(a.flagA);
  EXPECT_EQ(a.twoBits, 2);
  EXPECT_TRUE(a.flagB);
  EXPECT_EQ(a.threeBits, 5);
  EXPECT_TRUE(a.flagC);
  EXPECT_EQ(a.nineBits, 0x123);
  EXPECT_EQ(a.signedA, -3);
  EXPECT_EQ(a.signedB, 4);
  EXPECT_EQ(r.sectors[1].nineBits, 0x123);
  EXPECT_EQ(r.sectors[1].number, 2);
  EXPECT_EQ(r.sectors[2].nineBits, 0);
  // The list may end in a repeat marker.
  EXPECT_EQ(r.sectors[3].number, 4);
  EXPECT_EQ(r.objectId, 77u);
  EXPECT_EQ(r.header[1], 0xA2);
}

TEST(MarineLights, SectorListsThatDoNotMatchTheirHeaderFail) {
  const kxMarineDisplaySettings_t s;
  const std::vector<uint8_t> one = {1, 2, 3, 4, 5};
  struct {
    const char* legend;
    std::vector<uint8_t> attr;
    uint8_t first, last;
    bool idFound;
  } cases[] = {{"first sector repeats", {255, 1, 2, 3, 4, 5}, 0, 1, true},
               {"fewer sectors than announced", one, 0, 1, true},
               {"more sectors than announced", {1, 2, 3, 4, 5, 255}, 0, 0, true},
               {"a sector cut short", {1, 2, 3, 4, 5, 1, 2}, 0, 1, true},
               {"last below first", one, 2, 1, true},
               {"51 sectors", one, 0, 50, true},
               {"no object id", one, 0, 0, false}};
  // The header announces last - first + 1 sectors, so 0 to 1 asks for two, and the list must give
  // exactly that many with no bytes left over. The last case has a matching list and fails on the
  // missing object id alone.
  for (auto& c : cases) {
    const uint8_t header[4] = {c.first, c.last, 0, 0};
    kxMarineObject_t o = Light(c.attr);
    o.sectorHeader = header;
    o.objectIdFound = c.idFound;
    kxLightSectors_t r;
    EXPECT_EQ(kxDecodeLightSectors(s, o, &r), 0) << c.legend;
    EXPECT_TRUE(r.sectors.empty()) << c.legend;
  }
  // 50 sectors are allowed.
  std::vector<uint8_t> fifty = one;
  // One full sector and 49 repeat markers make 50, the same as 0 to 49 in the header.
  fifty.insert(fifty.end(), 49, 255);
  const uint8_t header[4] = {0, 49, 0, 0};
  kxMarineObject_t o = Light(fifty);
  o.sectorHeader = header;
  kxLightSectors_t r;
  EXPECT_EQ(kxDecodeLightSectors(s, o, &r), 1);
  EXPECT_EQ(r.sectors.size(), 50u);
}
