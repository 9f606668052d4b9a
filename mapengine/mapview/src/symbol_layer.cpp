// The renderer's symbol layer; see symbol_layer.h.
#include "kx/mapview/symbol_layer.h"

#include "kx/mapview/palette.h"

namespace {

// Gathers point symbols into clusters and draws each cluster as a centred row of icons. Add passes
// symbols that have an icon to the sink, which is tied to m_Index; Draw gives the sink
// DrawClusters as its callback.
void DrawClusters(void*, kxCCanvas* canvas, kxCSymbolClusterIndex* index) {
  for (kxSymbolCluster_t& c : index->Clusters()) {
    int32_t width = 0, count = 0;
    // Icons are one pixel apart: three of width 10 make 32, so the row starts 16 left of the
    // centre.
    for (const kxSymbolRef_t& s : c.slots)
      if (s.icon != nullptr) width += s.icon->width + (count++ > 0 ? 1 : 0);
    int32_t x = c.x - width / 2;
    for (const kxSymbolRef_t& s : c.slots) {
      if (s.icon == nullptr) continue;
      kxDrawBitmapCentred(canvas, x + s.icon->width / 2, c.y, s.icon);
      x += s.icon->width + 1;
    }
    c.drawn = 1;
  }
}

}  // namespace

kxCSymbolLayer::kxCSymbolLayer() : m_Sink(nullptr, &m_Index) {}

void kxCSymbolLayer::Reset() { m_Sink.Clear(); }

void kxCSymbolLayer::Add(int32_t x, int32_t y, int32_t symbol) {
  const kxBitmap_t* icon = kxGetPointSymbol(symbol);
  if (icon == nullptr) return;
  m_Sink.AddSymbol(x, y, icon, kxGetPointSymbolValue(symbol), nullptr, nullptr);
}

void kxCSymbolLayer::Draw(kxCCanvas* canvas) { m_Sink.Draw(canvas, &DrawClusters, nullptr); }
