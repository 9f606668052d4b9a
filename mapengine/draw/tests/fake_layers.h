// Layers and objects for the drawing tests: slots of layers with their
// objects, range iteration over slots, and the per-map tables.
#pragma once

#include <map>
#include <vector>

#include "kx/draw/drawsources.h"

namespace drawtest {

// Stands in for the layer tables behind the drawing plan, with public fields that a test fills
// directly. AddLayer returns a slot position, which is also the key into objects and the index a
// layer pass carries. Planning walks positions with StartRange, NextInRange and EndRange, while
// drawing calls SelectObjects and then NextObject. There is one range and one object cursor, so a
// new selection drops the previous one.
struct FakeLayers : kxIDrawLayers {
  std::vector<kxDrawLayer_t> slots;
  std::map<int32_t, std::vector<kxDrawObject_t>> objects;
  bool complete = true;
  // Set by hand before a draw, it imitates a range that is already open, and the draw is refused.
  bool inRange = false;
  int32_t next = 0, end = 0;
  int32_t selected = -1;
  size_t cursor = 0;
  kxDblBox_t lastArea{};
  std::map<uint16_t, kxDblBox_t> regions;
  std::vector<int32_t> forbiddenTypes;
  int32_t categoryFilter = 1;  // -1 none, 0 off, 1 on

  bool Complete() const override { return complete; }
  bool InRange() const override { return inRange; }
  bool StartRange(uint16_t start, uint16_t count) override {
    inRange = true;
    next = start;
    end = start + count;
    return true;
  }
  // Running out returns -1 but leaves the range open until EndRange. Start 2 with count 1 gives 2,
  // then -1.
  int32_t NextInRange() override { return inRange && next < end ? next++ : -1; }
  void EndRange() override { inRange = false; }
  bool Layer(int32_t pos, kxDrawLayer_t& out) override {
    if (pos < 0 || size_t(pos) >= slots.size()) return false;
    out = slots[size_t(pos)];
    return true;
  }
  // The area is recorded, not applied: NextObject yields every object of the slot, and a slot
  // without objects still selects successfully.
  bool SelectObjects(int32_t pos, const kxDblBox_t& area, const kxDblBox_t&) override {
    selected = pos;
    cursor = 0;
    lastArea = area;
    return true;
  }
  const kxDrawObject_t* NextObject() override {
    auto it = objects.find(selected);
    if (it == objects.end() || cursor >= it->second.size()) return nullptr;
    return &it->second[cursor++];
  }
  void ResetObjects() override { cursor = 0; }
  // Fixed arithmetic lets tests predict the answer: type 7 gives 107, and a negative type gives 5.
  int32_t StyleIndexOfType(uint16_t, int32_t type) override { return type < 0 ? 5 : 100 + type; }
  bool TypeAllowed(uint16_t, uint8_t, int32_t type) override {
    for (int32_t t : forbiddenTypes)
      if (t == type) return false;
    return true;
  }
  int32_t CategoryShown(int32_t, uint8_t category, uint8_t) override {
    // A negative filter is looked at first, so even category 9 then answers -1 rather than 0.
    return categoryFilter < 0 ? -1 : category == 9 ? 0 : categoryFilter;
  }
  int32_t ZoomLevel() override { return 5; }
  int32_t IconOfCategory(uint16_t, const uint8_t c[2]) override { return c[0] * 256 + c[1]; }
  int32_t ShieldStyleOfNumber(uint16_t, int32_t n) override { return n - 256; }
  bool RegionBox(uint16_t map, kxDblBox_t& box) override {
    auto it = regions.find(map);
    // A map without an entry still succeeds, with a box of four zeros.
    box = it == regions.end() ? kxDblBox_t{} : it->second;
    return true;
  }
  bool SkipBaseMapLabels() override { return false; }

  int32_t AddLayer(uint16_t map, uint8_t kind, bool shown = true, uint16_t flags = 0) {
    kxDrawLayer_t l;
    l.map = map;
    l.kind = kind;
    l.shown = shown;
    l.flags = flags;
    // Only the first window is open, which gives objects of an allowed type label mode 1.
    l.scaleWindow[0] = true;
    l.shapeLayer = {{0.001, 0.001, 0, 0}, {0, 20, 40, 60}};
    slots.push_back(l);
    return int32_t(slots.size() - 1);
  }
};

}  // namespace drawtest
