// Road shields and map icons a layer pass's object holder names: the label's
// shield text style and text, the point's icon read once per reference.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kx/draw/drawprep.h"
#include "kx/draw/drawsources.h"
#include "kx/mapview/holder_attributes.h"

namespace {

// Map 0's shield numbers 257, 259 and 258 name the shield symbols 1 and 0
// and symbol 12, which is no shield.
struct ShieldLayers : kxIDrawLayers {
  // The tests hand their draw object straight to the holder's Prepare, so the range and object
  // walks below are left empty: NextInRange ends at once with -1 and NextObject with null.
  bool Complete() const override { return true; }
  bool InRange() const override { return false; }
  bool StartRange(uint16_t, uint16_t) override { return false; }
  int32_t NextInRange() override { return -1; }
  void EndRange() override {}
  bool Layer(int32_t, kxDrawLayer_t&) override { return false; }
  bool SelectObjects(int32_t, const kxDblBox_t&, const kxDblBox_t&) override { return false; }
  const kxDrawObject_t* NextObject() override { return nullptr; }
  void ResetObjects() override {}
  int32_t StyleIndexOfType(uint16_t, int32_t) override { return 5; }
  bool TypeAllowed(uint16_t, uint8_t, int32_t) override { return true; }
  int32_t CategoryShown(int32_t, uint8_t, uint8_t) override { return -1; }
  int32_t ZoomLevel() override { return 9; }
  int32_t IconOfCategory(uint16_t, const uint8_t*) override { return -1; }
  // The map is checked before the number, so 257 is symbol 1 on map 0 but -1 on map 1; the row for
  // another map's table relies on this.
  int32_t ShieldStyleOfNumber(uint16_t map, int32_t number) override {
    if (map != 0) return -1;
    return number == 257 ? 1 : number == 259 ? 0 : number == 258 ? 12 : -1;
  }
  // The comma expression resets the caller's box to zeros, then returns true.
  bool RegionBox(uint16_t, kxDblBox_t& box) override { return box = kxDblBox_t{}, true; }
  bool SkipBaseMapLabels() override { return false; }
};

// Icons of map 2: icon 44 is a 2 x 1 pattern of 4 bits; others fail.
std::map<int32_t, int32_t> g_reads;
// Counts the call before looking at the reference, so failed reads show up in g_reads too; the
// check that icon 45 is tried once depends on that order.
bool ReadIcon(int32_t reference, kxPattern_t* out) {
  ++g_reads[reference];
  // The key holds the map in the high 16 bits and the icon number in the low ones: map 2, icon 44
  // gives 131072 + 44 = 131116.
  if (reference != (2 << 16 | 44)) return false;
  out->width = 2, out->height = 1, out->bitsPerPixel = 4;
  // Two pixels of 4 bits fill one byte, so a single row needs one byte in each plane.
  out->colours = {0x47};
  out->mask = {0x00};
  return true;
}

struct Rig {
  Rig() { prep.AttachRegistry(&layers, &view, nullptr); }
  // Takes the object by value and returns the changed copy, so a caller can reuse its template.
  // The holder is new on each call while attributes lives as long as the rig, so icons kept
  // between calls can only come from attributes.
  kxRenderObject_t Apply(const kxDrawObject_t& object, kxRenderObject_t o) {
    kxCObjectHolder holder(&prep, nullptr, nullptr);
    holder.Prepare(object);
    attributes.Apply(holder, &o);
    return o;
  }
  ShieldLayers layers;
  kxCViewTransform view;
  kxCDrawPreparation prep{nullptr, nullptr, 0};
  kxCHolderAttributes attributes{&ReadIcon};
};

// In the shield rows the text style is the symbol plus 5: number 257 gives symbol 1 and style 6,
// 259 gives symbol 0 and style 5. The text loses its prefix up to the hyphen, and a name without
// one is cut to seven characters. Elsewhere style -1 and the full name must remain.
TEST(HolderAttributes, ShieldStylesGiveTheLabelItsShieldTextStyleAndText) {
  Rig rig;
  struct Row {
    const char* legend;
    uint16_t map;
    int32_t shield;
    std::string name;
    int32_t wantStyle;
    std::string wantName;
  } rows[] = {
      {"an interstate shield", 0, 257, "I-95", 6, "95"},
      {"a highway shield", 0, 257, "HW-401", 6, "401"},
      {"the first shield symbol", 0, 259, "S-12", 5, "12"},
      {"a long name is cut to the shield", 0, 257, "Kingsway Road", 6, "Kingswa"},
      {"a symbol that is no shield", 0, 258, "I-95", -1, "I-95"},
      {"a number below the shields", 0, 255, "I-95", -1, "I-95"},
      {"a number above the shields", 0, 264, "I-95", -1, "I-95"},
      {"another map's table", 1, 257, "I-95", -1, "I-95"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    kxDrawObject_t object;
    object.map = r.map;
    object.kind = 5;
    object.type = 3;
    object.shield = r.shield;
    kxRenderObject_t road{};
    road.objectClass = 13;
    road.name = r.name;
    const kxRenderObject_t o = rig.Apply(object, road);
    EXPECT_EQ(r.wantStyle, o.textStyle);
    EXPECT_EQ(r.wantName, o.name);
    EXPECT_EQ(nullptr, o.pattern);
  }
}

TEST(HolderAttributes, MapIconsBecomeThePointsPatternSymbolReadOnce) {
  // The counts are global to the process, so they are emptied before this test relies on exact
  // numbers.
  g_reads.clear();
  Rig rig;
  kxRenderObject_t point{};
  point.objectClass = 11;
  point.displayType = 4;
  kxDrawObject_t object;
  object.map = 2;
  object.kind = 16;
  // Icon numbers start at symbol 256: 300 means icon 44, while 255 in the later rows lies just
  // below the range.
  object.symbol = 256 + 44;
  for (int frame = 0; frame < 3; ++frame) {
    const kxRenderObject_t o = rig.Apply(object, point);
    EXPECT_EQ(kPatternDisplayType, o.displayType);
    ASSERT_NE(nullptr, o.pattern);
    EXPECT_EQ(2, o.pattern->width);
    EXPECT_EQ((std::vector<uint8_t>{0x47}), o.pattern->colours);
    // Kept apart from chart patterns in the process-wide pattern cache.
    EXPECT_EQ(0x80000000u | (2 << 16 | 44), o.pattern->id);
  }
  EXPECT_EQ(1, g_reads[2 << 16 | 44]) << "read once, then kept";

  // An icon that cannot be read, a symbol below the icons and a line keep
  // their symbols; the failed read is not tried again.
  struct Row {
    const char* legend;
    int32_t symbol, objectClass;
  } rows[] = {{"unreadable", 256 + 45, 11}, {"no icon", 255, 11}, {"a line", 256 + 44, 13}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    object.symbol = r.symbol;
    kxRenderObject_t other = point;
    other.objectClass = r.objectClass;
    // The second round would raise the count for icon 45 to 2 if a failed read were tried again.
    for (int frame = 0; frame < 2; ++frame) {
      const kxRenderObject_t o = rig.Apply(object, other);
      EXPECT_EQ(4, o.displayType);
      EXPECT_EQ(nullptr, o.pattern);
    }
  }
  EXPECT_EQ(1, g_reads[2 << 16 | 45]);
  // Icons 44 and 45 make two, the failed one included; symbol 255 adds none.
  EXPECT_EQ(2u, rig.attributes.IconsRead());
  // Without a reader nothing is read.
  kxCHolderAttributes none(nullptr);
  kxCObjectHolder holder(&rig.prep, nullptr, nullptr);
  object.symbol = 256 + 44;
  holder.Prepare(object);
  kxRenderObject_t o = point;
  none.Apply(holder, &o);
  EXPECT_EQ(4, o.displayType);
}

}  // namespace
