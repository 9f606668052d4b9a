// The map's drawing-style tables: 112 line styles and 96 area styles, each a
// record of per-level entries that picks a primitive kind, widths, a dash mask,
// a fill pattern and colours for the current zoom level; the standard and the
// plain built-in sets; the eight fill patterns. kxCMapStyleSet is the least
// style set of the map view that these tables and the label drawers need:
// tables, zoom level, perspective flag and one label drawer per style.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

class kxCLabelDrawer;
class kxIViewResources;

inline constexpr int32_t kLevelEntries = 24;
inline constexpr int32_t kLineStyleCount = 112;
inline constexpr int32_t kAreaStyleCount = 96;
inline constexpr int32_t kLabelStyleCount = 26;

struct kxLineStyle_t {
  int32_t colour0;  // palette index, or a raw canvas colour in colour mode 2
  int32_t colour1;
  int32_t width[kLevelEntries];
  int32_t secondWidth[kLevelEntries];
  int32_t dashMask;
  int32_t kind[kLevelEntries];  // 0: nothing drawn at that entry
  int32_t lastEntry;
  int32_t colourMode;  // 0 caller's colour, 1 palette, 2 raw
};
static_assert(sizeof(kxLineStyle_t) == 77 * 4);

struct kxAreaStyle_t {
  int32_t colour0;
  int32_t colour1;
  int32_t width[kLevelEntries];
  int32_t dashMask;
  const kxFillPattern_t* fillPattern;
  int32_t kind[kLevelEntries];
  int32_t lastEntry;
  int32_t colourMode;
};

// The built-in fill patterns 1..8 (4 x 4, key 0x7FFF, painted 0x0200); null
// for other numbers.
const kxFillPattern_t* kxGetFillPattern(int32_t number);

// Entry of a record for a zoom level: the last entry when it is below the
// level, else level - 1 (entry k serves level k + 1).
int32_t kxStyleLevelEntry(int32_t lastEntry, int32_t zoomLevel);

// What a style hands the view's primitive factory at the current level.
struct kxPrimitiveDesc_t {
  int32_t kind;  // 0: the style gets no primitive
  int32_t width;
  int32_t secondWidth;  // lines only
  uint16_t colour0;
  uint16_t colour1;
  uint32_t dashMask;
  const kxFillPattern_t* fillPattern;  // areas only
  bool ownColour;
};

class kxCMapStyleSet {
 public:
  // Tables zeroed then the standard set loaded; label drawers are built on
  // the first SetZoom or BuildLabelDrawers. Resources may be null (no
  // palette: colours 0; no fonts or icons).
  kxCMapStyleSet(kxCCanvas* canvas, kxIViewResources* resources);
  ~kxCMapStyleSet();
  kxCMapStyleSet(const kxCMapStyleSet&) = delete;
  kxCMapStyleSet& operator=(const kxCMapStyleSet&) = delete;

  void LoadStandardStyles();
  void LoadPlainStyles();
  void FillStandardLineStyles();
  void FillStandardAreaStyles();
  void FillPlainLineStyles();
  void FillPlainAreaStyles();

  // Rebuilds the label drawers when the level or flag changes or a rebuild is
  // pending.
  void SetZoom(int32_t zoomLevel, uint8_t perspective);
  void BuildLabelDrawers();
  // Styles above 25 get style 19's drawer; null before the first build.
  kxCLabelDrawer* GetLabelDrawer(int32_t style) const;

  kxPrimitiveDesc_t ResolveLineStyle(int32_t style) const;
  kxPrimitiveDesc_t ResolveAreaStyle(int32_t style) const;

  kxCCanvas* Canvas() const { return m_pCanvas; }
  kxIViewResources* Resources() const { return m_pResources; }
  int32_t ZoomLevel() const { return m_nZoomLevel; }
  uint8_t Perspective() const { return m_bPerspective; }
  void SetRebuildPending() { m_bRebuildPending = 1; }
  kxLineStyle_t* LineStyles() { return m_pLineStyles; }
  kxAreaStyle_t* AreaStyles() { return m_pAreaStyles; }

 private:
  void FreeLabelDrawers();
  uint16_t Colour(int32_t value, int32_t mode) const;

  kxCCanvas* m_pCanvas;
  kxIViewResources* m_pResources;
  kxCLabelDrawer* m_pLabelDrawers[kLabelStyleCount] = {};
  int32_t m_nZoomLevel = 5;
  uint8_t m_bPerspective = 0;
  uint8_t m_bRebuildPending = 0;
  kxLineStyle_t* m_pLineStyles;
  kxAreaStyle_t* m_pAreaStyles;
};
