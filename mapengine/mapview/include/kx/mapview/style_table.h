// The style table of one map view: builds the line and area primitives of the
// 112 line and 96 area styles (and, through the style set, the 26 text
// styles) for the current zoom class and perspective, keeps the per-layer
// style and colour overrides, the style remaps and colours and the category
// colour switches, and owns the deferred-draw arena. Definitions, tables and
// the default sets come from the raster side's kxCMapStyleSet; colours come
// from the map palette. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/mapview/primitives.h"
#include "kx/raster/styles.h"
#include "kx/raster/view_services.h"

inline constexpr uint32_t kDeferredArenaBytes = 1048576;

// The palette and font registries as the style set reads them.
class kxCRegistryResources : public kxIViewResources {
 public:
  uint16_t GetPaletteColour(int32_t index) override;
  const kxFont_t* GetLabelFont(int32_t index) override;
  const kxBitmap_t* GetShieldIcon(int32_t index) override;
};

class kxCStyleTable {
 public:
  // Resets the palette to its defaults through the canvas and loads the
  // default definitions; zoom class 5, no overrides, category switches on.
  kxCStyleTable(kxCCanvas* canvas, int32_t layerCount);
  ~kxCStyleTable();
  kxCStyleTable(const kxCStyleTable&) = delete;
  kxCStyleTable& operator=(const kxCStyleTable&) = delete;

  // Rebuilds when the zoom class or perspective changes or a rebuild waits.
  void Apply(int32_t zoomClass, uint8_t perspective);
  void Rebuild();
  void SetRebuild(uint8_t flag) { m_bRebuild = flag; }
  int32_t GetZoomClass() const { return m_nZoomClass; }
  uint8_t GetPerspective() const { return m_bPerspective; }

  // Null for styles without a primitive and for indexes out of range.
  kxCLinePrimitive* GetLineStyle(int32_t index) const;
  kxCAreaPrimitive* GetAreaStyle(int32_t index) const;
  // Entries above 25 give entry 19.
  kxCLabelDrawer* GetTextStyle(int32_t index) const { return m_styles.GetLabelDrawer(index); }

  int32_t ResolveLineStyle(int32_t style, int32_t layer) const;
  int32_t ResolveAreaStyle(int32_t style, int32_t layer) const;
  int32_t ResolveLineColour(int32_t colour, int32_t style, int32_t layer) const;
  int32_t ResolveAreaColour(int32_t colour, int32_t style, int32_t layer) const;

  bool SetLayerLineStyle(int32_t layer, int32_t style);
  bool SetLayerAreaStyle(int32_t layer, int32_t style);
  bool SetLineStyleRemap(int32_t style, int32_t to);
  bool SetAreaStyleRemap(int32_t style, int32_t to);
  bool SetLayerColour(int32_t layer, int32_t colour);
  bool SetLineStyleColour(int32_t style, int32_t colour);
  bool SetAreaStyleColour(int32_t style, int32_t colour);
  bool StyleOverride() const { return m_bStyleOverride; }
  bool ColourOverride() const { return m_bColourOverride; }

  // Category colour switches of types 1..5.
  bool SetCategoryOutline(int32_t type, bool on);
  bool SetCategoryFill(int32_t type, bool on);
  int32_t GetCategoryOutlineColour(int32_t type) const;
  int32_t GetCategoryFillColour(int32_t type) const;

  // The map control's definitions (styles 1..111 and 1..95); built at the
  // next rebuild.
  bool SetLineStyleDef(int32_t style, const kxLineStyle_t& def);
  bool SetAreaStyleDef(int32_t style, const kxAreaStyle_t& def);
  // Every line and area definition replaced by the standard, resp. the
  // alternative (plain) default set, and the styles built anew.
  void LoadDefaultDefinitions();
  void LoadAlternativeDefinitions();

  void FlushDeferred(int32_t pass, kxCPerspective* perspective) {
    m_deferred.Flush(pass, perspective);
  }
  void ResetDeferred(bool force) { m_deferred.Reset(force); }
  void ResizeArena(uint32_t size) { m_deferred.Resize(size); }
  kxCDeferredList& Deferred() { return m_deferred; }
  kxCMapStyleSet& Styles() { return m_styles; }
  kxCCanvas* Canvas() const { return m_pCanvas; }
  int32_t LayerCount() const { return m_nLayerCount; }

 private:
  void FreeBuilt();
  bool ValidLayer(int32_t layer) const { return layer >= 0 && layer < m_nLayerCount; }

  kxCCanvas* m_pCanvas;
  kxCLinePrimitive* m_lines[kLineStyleCount] = {};
  kxCAreaPrimitive* m_areas[kAreaStyleCount] = {};
  kxCDeferredList m_deferred;
  int32_t m_nZoomClass = 5;
  uint8_t m_bPerspective = 0;
  uint8_t m_bRebuild = 0;
  kxCRegistryResources m_resources;
  kxCMapStyleSet m_styles;
  bool m_bStyleOverride = false;
  bool m_bColourOverride = false;
  int32_t m_nLayerCount;
  std::vector<int32_t> m_layerStyle;   // -1 none
  std::vector<int32_t> m_layerColour;  // 363 none
  int32_t m_lineRemap[kLineStyleCount];
  int32_t m_areaRemap[kAreaStyleCount];
  int32_t m_lineColour[kLineStyleCount];
  int32_t m_areaColour[kAreaStyleCount];
  bool m_outline[6] = {true, true, true, true, true, true};
  bool m_fill[6] = {true, true, true, true, true, true};
};

// A layer as the styling by name reads it: kind 1 area, 2 line.
struct kxNamedLayer_t {
  int32_t kind;
  std::string name;
  std::string className;
};
// Mode set: parks (area 23), water areas (24) and water lines (16); mode
// clear, only with terrain: parks as area style 18. Case-sensitive keywords,
// the first match decides.
void kxStyleLayersByName(kxCStyleTable& table, const std::vector<kxNamedLayer_t>& layers, bool mode,
                         bool hasTerrain);
