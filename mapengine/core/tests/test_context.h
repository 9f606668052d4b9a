// A map context for the tests: one transform, routing values and per-map
// entries held in plain fields.
#pragma once

#include <vector>

#include "kx/core/mapcontext.h"

// Serves the engine's map context queries from public fields that a test fills in directly. The
// getters read those fields at call time, so a value changed after installation shows in the next
// query. Per-map getters index maps with n, which must stay below MapCount(). ContextScope
// installs a context on construction and clears it when the block ends.
struct TestMapEntry {
  int32_t kind = 1;
  uint16_t levels = 0;
  uint32_t mark = 0;
  std::vector<int16_t> layers;
  std::vector<uint16_t> secondary;
  uint8_t attrs[2][23];
  TestMapEntry() {
    // Both attribute tables start at 255 throughout, so a test sets just the entries it cares
    // about.
    for (auto& table : attrs)
      for (uint8_t& bit : table) bit = 255;
  }
};

class TestMapContext : public kxIMapContext {
 public:
  int32_t state = 1;
  kxUnitTransform_t transform{1e-5, 1e-5, 0.0, 0.0};
  bool otherTransforms = false;
  bool millisec = false;
  uint16_t multiplier = 1024;
  float version = 1.0f;
  int32_t lengthType = 0;
  std::vector<uint16_t> cosTable;
  int32_t cosOrigin = 0, cosStep = 1;
  std::vector<TestMapEntry> maps;
  const kxCLatitudeTable* latitudes = nullptr;

  int32_t State() const override { return state; }
  const kxUnitTransform_t& Transform() const override { return transform; }
  bool HasOtherTransforms() const override { return otherTransforms; }
  const kxCLatitudeTable* LatitudeTable() const override { return latitudes; }
  bool CostInMillisec() const override { return millisec; }
  uint16_t CosMultiplier() const override { return multiplier; }
  float RoutingVersion() const override { return version; }
  int32_t LengthCalcType() const override { return lengthType; }
  // Size and pointer come from one vector and so stay in step; while it is empty the size is 0 and
  // CosTable() must not be read.
  int32_t CosTableSize() const override { return static_cast<int32_t>(cosTable.size()); }
  int32_t CosOriginIndex() const override { return cosOrigin; }
  int32_t CosStep() const override { return cosStep; }
  const uint16_t* CosTable() const override { return cosTable.data(); }
  uint16_t MapCount() const override { return static_cast<uint16_t>(maps.size()); }
  int32_t MapKind(uint16_t n) const override { return maps[n].kind; }
  uint16_t LevelCount(uint16_t n) const override { return maps[n].levels; }
  uint32_t MarkWord(uint16_t n) const override { return maps[n].mark; }
  uint16_t LayerCount(uint16_t n) const override {
    return static_cast<uint16_t>(maps[n].layers.size());
  }
  // The pointer goes straight into the vector: resizing that list invalidates it.
  const int16_t* LayerIds(uint16_t n) const override { return maps[n].layers.data(); }
  uint16_t SecondaryCount(uint16_t n) const override {
    return static_cast<uint16_t>(maps[n].secondary.size());
  }
  const uint16_t* SecondaryIds(uint16_t n) const override { return maps[n].secondary.data(); }
  uint8_t AttributeBit(uint16_t n, int32_t table, int32_t k) const override {
    return maps[n].attrs[table][k];
  }
};

// Installs a context for the scope of a test.
struct ContextScope {
  // Declare the context before its scope, so that the scope is destroyed first and clears the
  // pointer while the context still exists.
  explicit ContextScope(const kxIMapContext* c) { kxSetMapContext(c); }
  // Resets to null, not to the previous context, so an inner scope's end also uninstalls the outer
  // one.
  ~ContextScope() { kxSetMapContext(nullptr); }
};
