// The renderer's symbol layer: the point-of-interest symbols of a pass,
// collected in screen space by the raster side's cluster index (symbols that
// would overlap share a cluster of up to four, the highest ranked kept) and
// drawn in the symbol step, each cluster's symbols side by side around its
// point. UI thread only.
#pragma once

#include <cstdint>

#include "kx/mapview/renderer.h"
#include "kx/raster/symbols.h"

class kxCSymbolLayer final : public kxISymbolLayer {
 public:
  kxCSymbolLayer();
  void Reset() override;
  // The point symbol of the index (entry 1's when it has none) with its
  // registered value as the rank; nothing without a bitmap.
  void Add(int32_t x, int32_t y, int32_t symbol) override;
  void Draw(kxCCanvas* canvas) override;
  const kxCSymbolClusterIndex& Index() const { return m_Index; }

 private:
  kxCSymbolClusterIndex m_Index;
  kxCSymbolSink m_Sink;
};
