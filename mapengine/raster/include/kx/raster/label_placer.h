// Label placer: collects the label proposals of a frame (point and area
// names, shields and texts along lines, free texts, names along lines),
// settles conflicts between them as they arrive by style, position and
// feature, and draws the survivors with the style set's label drawers,
// skipping any whose real text box overlaps a label drawn before it.
// One per map view; map view thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "kx/raster/canvas.h"
#include "kx/raster/label_drawers.h"

class kxCMapStyleSet;
class kxIPerspective;
class kxIMapDataContext;

inline constexpr int32_t kLabelTextBytes = 256;  // 255 characters and the terminator
inline constexpr int32_t kLineLabelStyle = 25;

struct kxFeatureId_t {
  int32_t recordNumber;  // -1: a label with its own text
  int32_t mapNumber;     // only the low 16 bits are compared
};

struct kxLabel_t {
  int32_t anchorX, anchorY;
  kxLabelBox_t box;  // edges inclusive; a line label's baseline
  int32_t recordNumber;
  int32_t mapNumber;
  int32_t style;
  char text[kLabelTextBytes];
};

struct kxLabelInfo_t {
  int32_t anchorX, anchorY;
  uint16_t width, height;
  int32_t style;
  char text[kLabelTextBytes];
  const kxBitmap_t* shieldIcon;
};

class kxCLabelPlacer {
 public:
  // Screen and accept rectangles both (0, 0, canvas width, canvas height).
  kxCLabelPlacer(kxCMapStyleSet* styles, kxCCanvas* canvas, kxIPerspective* perspective);
  ~kxCLabelPlacer();
  kxCLabelPlacer(const kxCLabelPlacer&) = delete;
  kxCLabelPlacer& operator=(const kxCLabelPlacer&) = delete;

  void AddFeatureLabel(int32_t x, int32_t y, kxFeatureId_t feature, int32_t style);
  // Texts longer than 255 characters are cut.
  void AddTextLabel(int32_t x, int32_t y, const char* text, int32_t style);
  // AddTextLabel with the width TextLabelWidth gave for the text and style
  // (a negative width is measured here).
  void AddMeasuredTextLabel(int32_t x, int32_t y, const char* text, int32_t style, int32_t width);
  // The width a text label of the style is measured by, and the font it
  // comes from: a caller placing the same names again and again may keep
  // the widths while the font stays (none kept when it is null).
  int32_t TextLabelWidth(const char* text, int32_t style, const kxFont_t** font) const;
  void AddLineShields(const kxPoint_t* points, int32_t count, kxFeatureId_t feature, int32_t style);
  void AddLineTexts(const kxPoint_t* points, int32_t count, const char* text, int32_t style);
  // The feature's name along the straightest middle stretch of the visible
  // line, as a line label (style 25) whose box is its baseline.
  void AddLineLabel(kxCCanvas* canvas, kxIMapDataContext* context, const kxPoint_t* points,
                    int32_t count, kxFeatureId_t feature, const kxFont_t* font);
  void PlaceLineLabel(const char* text, int32_t length, const kxFont_t* font, kxPoint_t start,
                      kxPoint_t end, int32_t offset, kxFeatureId_t feature);
  // Intersection of the two infinite lines; false when nearly parallel.
  static bool IntersectLines(kxPoint_t a, kxPoint_t b, kxPoint_t c, kxPoint_t d, kxPoint_t* out);

  static int32_t GetLabelStyle(int32_t featureClass, int32_t featureType, uint32_t shieldCode);

  enum class Verdict { kNone, kConflict, kReplace };
  // Newest label first; on kReplace *replaced is the label's index. A null
  // box makes only the feature test.
  Verdict FindConflict(const kxLabelBox_t* box, int32_t style, kxFeatureId_t feature,
                       size_t* replaced) const;

  bool FetchText(kxLabel_t& label, kxIMapDataContext* context);
  void DrawLabels(kxIMapDataContext* context);
  void ExportLabels(std::list<kxLabelInfo_t>& out, kxIMapDataContext* context);
  void Clear();

  size_t GetCount() const { return m_labels.size(); }
  // The label whose box holds the point (the last one proposed wins, as it
  // is drawn on top); -1 for none.
  int32_t HitTest(int32_t x, int32_t y) const;
  const kxLabel_t& GetLabel(size_t i) const { return *m_labels[i]; }
  void SetScreenRect(const kxLabelBox_t& r) { m_screen = r; }
  void SetAcceptRect(const kxLabelBox_t& r) { m_accept = r; }

 private:
  bool Perspective() const;
  void Propose(int32_t x, int32_t y, const kxLabelBox_t& box, kxFeatureId_t feature, int32_t style,
               const char* text);

  std::vector<std::unique_ptr<kxLabel_t>> m_labels;
  kxCMapStyleSet* m_pStyles;
  kxIPerspective* m_pPerspective;
  kxLabelBox_t m_screen;
  kxLabelBox_t m_accept;
  kxCCanvas* m_pCanvas;
};
