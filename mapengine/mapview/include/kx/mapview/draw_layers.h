// The view engine's draw-layer list as the map view reads it: the drawing
// preparation plans the visible rectangle into its pass log, and the list
// hands the passes out as entries {step code, layer reference} in drawing
// order - 1 first; per map 7 boundary, 3 category outline, 6 category fill,
// 2 contours, 4 object layers; 8, 9 and 10 last - with the draw source of
// each.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/draw/drawprep.h"

inline constexpr int32_t kxStatusNotReady = static_cast<int32_t>(0x80040003u);

struct kxDrawLayerEntry_t {
  int32_t code;
  int16_t layer;  // map index or layer position; -1 for the opening and closing steps
};

struct kxObjectRef;
class kxIDrawObjectSource;
class kxIDrawStyle;
class kxIDrawObject;

class kxCDrawLayerList {
 public:
  explicit kxCDrawLayerList(kxCDrawPreparation* preparation) : m_pPrep(preparation) {}

  // 0, or kxStatusNotReady when nothing can be queried.
  int32_t QueryLayers(const kxIntRect_t& visible, int32_t mode, const kxIntRect_t* shifted);
  const std::vector<kxDrawLayerEntry_t>& GetDrawLayers() const { return m_entries; }
  kxCDrawSource* GetSource(const kxDrawLayerEntry_t& entry);
  void EndLayers() { m_entries.clear(); }
  // The preparation's clip rectangle (all zeros: the drawn rectangle);
  // answers the previous one.
  kxIntRect_t SwapClipRect(const kxIntRect_t& rect);
  // The view engine's style objects and draw objects (not owned; null:
  // layers have no style and objects no draw object).
  void SetObjectSource(kxIDrawObjectSource* source) { m_pObjects = source; }
  kxIDrawStyle* GetLayerStyle(const kxDrawLayerEntry_t& entry);
  // A new draw object the caller owns, or null.
  kxIDrawObject* MakeDrawObject(const kxObjectRef& ref);

 private:
  kxIDrawObjectSource* m_pObjects = nullptr;
  kxCDrawPreparation* m_pPrep;
  std::vector<kxDrawLayerEntry_t> m_entries;
  kxIntRect_t m_clip{};  // kept without a preparation
};
