// The style table: primitives per zoom class, overrides and remaps.
#include "kx/mapview/style_table.h"

#include "kx/mapview/palette.h"

// Keeps the line and area primitives built for the current zoom class and perspective, and answers
// which style and colour a layer is drawn with. Rebuild resolves each definition and creates its
// primitive; Apply calls it only when something relevant changed. Overrides are plain index
// lookups made at drawing time and need no rebuild: a layer's setting beats a style's, which beats
// the caller's value. The resource methods let the style resolver reach the global palette, fonts
// and icons.
uint16_t kxCRegistryResources::GetPaletteColour(int32_t index) {
  return static_cast<uint16_t>(kxMapPaletteGet(index));
}

const kxFont_t* kxCRegistryResources::GetLabelFont(int32_t index) {
  return static_cast<const kxFont_t*>(kxGetFontData(index));
}

// The cast checks nothing, so the index must name an entry that really holds a bitmap.
const kxBitmap_t* kxCRegistryResources::GetShieldIcon(int32_t index) {
  return static_cast<const kxBitmap_t*>(kxGetTextStyleData(index));
}

// The layer vectors are sized from m_nLayerCount, so that member must be declared before them. A
// negative count becomes 0 and leaves both empty.
kxCStyleTable::kxCStyleTable(kxCCanvas* canvas, int32_t layerCount)
    : m_pCanvas(canvas),
      m_deferred(kDeferredArenaBytes),
      m_styles(canvas, &m_resources),
      m_nLayerCount(layerCount > 0 ? layerCount : 0),
      m_layerStyle(static_cast<size_t>(m_nLayerCount), -1),
      m_layerColour(static_cast<size_t>(m_nLayerCount), kNoColour) {
  // The count is one past the last valid style and marks a style without a remap; the Resolve
  // methods compare against it.
  for (int32_t i = 0; i < kLineStyleCount; ++i) m_lineRemap[i] = kLineStyleCount;
  for (int32_t i = 0; i < kAreaStyleCount; ++i) m_areaRemap[i] = kAreaStyleCount;
  for (int32_t& c : m_lineColour) c = kNoColour;
  for (int32_t& c : m_areaColour) c = kNoColour;
  // Colours set earlier return to their defaults whenever a view is built.
  kxMapPaletteReset(nullptr, canvas);
  m_styles.SetZoom(m_nZoomClass, m_bPerspective);
  Rebuild();
}

// The deferred entries are dropped while the primitives they point at still exist, in the same
// order as in Rebuild.
kxCStyleTable::~kxCStyleTable() {
  m_deferred.Reset(true);
  FreeBuilt();
}

// Slots are set to null because Rebuild does not refill all of them; a stale pointer would
// otherwise be handed out or deleted twice.
void kxCStyleTable::FreeBuilt() {
  for (kxCLinePrimitive*& p : m_lines) {
    delete p;
    p = nullptr;
  }
  for (kxCAreaPrimitive*& p : m_areas) {
    delete p;
    p = nullptr;
  }
}

// Cheap to call repeatedly: with the same zoom class and perspective and no rebuild flag set, it
// returns at once.
void kxCStyleTable::Apply(int32_t zoomClass, uint8_t perspective) {
  if (zoomClass == m_nZoomClass && perspective == m_bPerspective && !m_bRebuild) return;
  m_nZoomClass = zoomClass;
  m_bPerspective = perspective;
  Rebuild();
}

// Deletes and recreates the primitives, so pointers from GetLineStyle and GetAreaStyle must not be
// kept across a call.
void kxCStyleTable::Rebuild() {
  // Parked entries point at the primitives about to go.
  m_deferred.Reset(true);
  FreeBuilt();
  m_styles.SetRebuildPending();
  m_styles.SetZoom(m_nZoomClass, m_bPerspective);
  for (int32_t i = 0; i < kLineStyleCount; ++i) {
    const kxPrimitiveDesc_t d = m_styles.ResolveLineStyle(i);
    // A definition of kind 0 leaves its slot null, and the getter then returns null for a valid
    // index.
    if (d.kind == 0) continue;
    // The factory takes the second width before the width and colour1 before colour0; keep this
    // order when adding arguments.
    m_lines[i] =
        CreateLinePrimitive(d.kind, m_pCanvas, &m_deferred, d.secondWidth, d.width, d.colour1,
                            d.colour0, d.dashMask, d.ownColour, m_bPerspective != 0);
  }
  for (int32_t i = 0; i < kAreaStyleCount; ++i) {
    const kxPrimitiveDesc_t d = m_styles.ResolveAreaStyle(i);
    if (d.kind == 0) continue;
    m_areas[i] = CreateAreaPrimitive(d.kind, m_pCanvas, d.width, d.colour1, d.colour0, d.dashMask,
                                     d.fillPattern, d.ownColour);
  }
  m_bRebuild = 0;
}

// Null means either an index out of range or a style that has no primitive.
kxCLinePrimitive* kxCStyleTable::GetLineStyle(int32_t index) const {
  return index >= 0 && index < kLineStyleCount ? m_lines[index] : nullptr;
}

kxCAreaPrimitive* kxCStyleTable::GetAreaStyle(int32_t index) const {
  return index >= 0 && index < kAreaStyleCount ? m_areas[index] : nullptr;
}

// If style 5 is remapped to 9 and layer 2 is set to 16, style 5 gives 16 on layer 2 and 9 on
// layers without a setting. Remaps are not chained: a further remap of 9 does not affect the
// result for 5.
int32_t kxCStyleTable::ResolveLineStyle(int32_t style, int32_t layer) const {
  if (!m_bStyleOverride) return style;
  if (ValidLayer(layer) && m_layerStyle[layer] != -1) return m_layerStyle[layer];
  if (style >= 0 && style < kLineStyleCount && m_lineRemap[style] != kLineStyleCount) {
    return m_lineRemap[style];
  }
  return style;
}

// Reads the same per-layer slot as ResolveLineStyle, but has its own remap table.
int32_t kxCStyleTable::ResolveAreaStyle(int32_t style, int32_t layer) const {
  if (!m_bStyleOverride) return style;
  if (ValidLayer(layer) && m_layerStyle[layer] != -1) return m_layerStyle[layer];
  if (style >= 0 && style < kAreaStyleCount && m_areaRemap[style] != kAreaStyleCount) {
    return m_areaRemap[style];
  }
  return style;
}

// Works like the style lookup but under a separate flag, so colour overrides can be active without
// style overrides. The style passed in selects the per-style colour.
int32_t kxCStyleTable::ResolveLineColour(int32_t colour, int32_t style, int32_t layer) const {
  if (!m_bColourOverride) return colour;
  if (ValidLayer(layer) && m_layerColour[layer] != kNoColour) return m_layerColour[layer];
  if (style >= 0 && style < kLineStyleCount && m_lineColour[style] != kNoColour) {
    return m_lineColour[style];
  }
  return colour;
}

int32_t kxCStyleTable::ResolveAreaColour(int32_t colour, int32_t style, int32_t layer) const {
  if (!m_bColourOverride) return colour;
  if (ValidLayer(layer) && m_layerColour[layer] != kNoColour) return m_layerColour[layer];
  if (style >= 0 && style < kAreaStyleCount && m_areaColour[style] != kNoColour) {
    return m_areaColour[style];
  }
  return colour;
}

// A layer has a single style slot, shared with SetLayerAreaStyle: the later call wins, and its
// number is returned for lines and areas alike.
bool kxCStyleTable::SetLayerLineStyle(int32_t layer, int32_t style) {
  if (style < 0 || style >= kLineStyleCount || !ValidLayer(layer)) return false;
  m_layerStyle[layer] = style;
  m_bStyleOverride = true;
  return true;
}

bool kxCStyleTable::SetLayerAreaStyle(int32_t layer, int32_t style) {
  if (style < 0 || style >= kAreaStyleCount || !ValidLayer(layer)) return false;
  m_layerStyle[layer] = style;
  m_bStyleOverride = true;
  return true;
}

// The marker for no remap is outside the accepted range, so a remap cannot be removed here;
// mapping a style to itself has the same effect.
bool kxCStyleTable::SetLineStyleRemap(int32_t style, int32_t to) {
  if (style < 0 || style >= kLineStyleCount || to < 0 || to >= kLineStyleCount) return false;
  m_lineRemap[style] = to;
  m_bStyleOverride = true;
  return true;
}

bool kxCStyleTable::SetAreaStyleRemap(int32_t style, int32_t to) {
  if (style < 0 || style >= kAreaStyleCount || to < 0 || to >= kAreaStyleCount) return false;
  m_areaRemap[style] = to;
  m_bStyleOverride = true;
  return true;
}

// The colour is a palette index, not a pixel value. A rejected call changes nothing.
bool kxCStyleTable::SetLayerColour(int32_t layer, int32_t colour) {
  if (colour < 0 || colour >= kPaletteSize || !ValidLayer(layer)) return false;
  m_layerColour[layer] = colour;
  m_bColourOverride = true;
  return true;
}

bool kxCStyleTable::SetLineStyleColour(int32_t style, int32_t colour) {
  if (colour < 0 || colour >= kPaletteSize || style < 0 || style >= kLineStyleCount) return false;
  m_lineColour[style] = colour;
  m_bColourOverride = true;
  return true;
}

bool kxCStyleTable::SetAreaStyleColour(int32_t style, int32_t colour) {
  if (colour < 0 || colour >= kPaletteSize || style < 0 || style >= kAreaStyleCount) return false;
  m_areaColour[style] = colour;
  m_bColourOverride = true;
  return true;
}

bool kxCStyleTable::SetCategoryOutline(int32_t type, bool on) {
  if (type < 0 || type > 5) return false;
  m_outline[type] = on;
  return true;
}

bool kxCStyleTable::SetCategoryFill(int32_t type, bool on) {
  if (type < 0 || type > 5) return false;
  m_fill[type] = on;
  return true;
}

// Types 1 to 5 map to colours 352 to 356, so type 3 gives 354. The result 0 means no outline,
// either because it is switched off or because the type is outside that range.
int32_t kxCStyleTable::GetCategoryOutlineColour(int32_t type) const {
  return type >= 1 && type <= 5 && m_outline[type] ? 351 + type : 0;
}

// The fill colours follow directly after the outline colours, from 357 to 361.
int32_t kxCStyleTable::GetCategoryFillColour(int32_t type) const {
  return type >= 1 && type <= 5 && m_fill[type] ? 356 + type : 0;
}

// Only the definition is replaced; the primitive already built stays in use until the next
// Rebuild. Style 0 cannot be redefined.
bool kxCStyleTable::SetLineStyleDef(int32_t style, const kxLineStyle_t& def) {
  if (style < 1 || style >= kLineStyleCount) return false;
  m_styles.LineStyles()[style] = def;
  return true;
}

bool kxCStyleTable::SetAreaStyleDef(int32_t style, const kxAreaStyle_t& def) {
  if (style < 1 || style >= kAreaStyleCount) return false;
  m_styles.AreaStyles()[style] = def;
  return true;
}

// Unlike the single definition setters, this rebuilds at once, which replaces all primitives.
void kxCStyleTable::LoadDefaultDefinitions() {
  m_styles.LoadStandardStyles();
  Rebuild();
}

void kxCStyleTable::LoadAlternativeDefinitions() {
  m_styles.LoadPlainStyles();
  Rebuild();
}

namespace {

// A case-sensitive substring search in both names, which is why callers list each word in two
// spellings. It also matches inside longer words: "Parking" contains "Park".
bool Contains(const kxNamedLayer_t& l, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (l.name.find(w) != std::string::npos || l.className.find(w) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

// A layer's position in the vector is used as its index in the table, so both must have the same
// order. Layers that match nothing keep the override they had.
void kxStyleLayersByName(kxCStyleTable& table, const std::vector<kxNamedLayer_t>& layers, bool mode,
                         bool hasTerrain) {
  for (size_t i = 0; i < layers.size(); ++i) {
    const kxNamedLayer_t& l = layers[i];
    const int32_t index = static_cast<int32_t>(i);
    if (mode) {
      // Parks are tested before water, so an area layer named "Lake Park" gets style 23, not 24.
      if (l.kind == 1 && Contains(l, {"Park", "park"})) {
        table.SetLayerAreaStyle(index, 23);
      } else if (l.kind == 1 && Contains(l, {"Hydro", "hydro", "Water", "water", "Sea", "sea",
                                             "Ocean", "ocean", "Lake", "lake", "Coast", "coast"})) {
        table.SetLayerAreaStyle(index, 24);
      } else if (l.kind == 2 &&
                 Contains(l, {"Hydro", "hydro", "Water", "water", "River", "river"})) {
        table.SetLayerLineStyle(index, 16);
      }
    } else if (hasTerrain && l.kind == 1 && Contains(l, {"Park", "park"})) {
      table.SetLayerAreaStyle(index, 18);
    }
  }
}
