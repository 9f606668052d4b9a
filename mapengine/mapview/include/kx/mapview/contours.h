// Three steps of the map renderer: elevation contours (intermediate lines
// dashed, every fifth level solid and labelled with its elevation every 50
// segments), the segment buffer of coded road segments drawn in one later
// step, and the set-up of the label manager (the raster side's label
// placer). UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/style_table.h"
#include "kx/raster/label_placer.h"

// The label manager of a renderer: label area the whole canvas.
kxCLabelPlacer* kxCreateLabelManager(kxCStyleTable* styles, kxCCanvas* canvas,
                                     kxCPerspective* perspective);

inline constexpr int32_t kContourLevels = 10240;
inline constexpr int32_t kContourLabelSpacing = 50;
inline constexpr int32_t kContourLabelStyle = 17;

// Elevation of a contour level index, as the terrain tells it.
class kxIContourLevels {
 public:
  virtual ~kxIContourLevels() = default;
  virtual int32_t LevelElevation(int32_t level) = 0;
};

// One contour step's drawer; the engine calls Segment once per contour piece.
class kxCContourDrawer {
 public:
  // labels may be null (the place-reference switch is off); the perspective
  // is passed only while it is active.
  kxCContourDrawer(kxCLabelPlacer* labels, kxCCanvas* canvas, kxCPerspective* perspective,
                   kxIContourLevels* levels);
  void Segment(const int32_t from[2], const int32_t to[2], int32_t level);
  int16_t Counter(int32_t level) const;

 private:
  kxCLabelPlacer* m_pLabels;
  kxCCanvas* m_pCanvas;
  kxCPerspective* m_pPerspective;
  kxIContourLevels* m_pLevels;
  uint32_t m_nIntermediate, m_nIndex;
  std::vector<int16_t> m_counters;
};

// What the contour step asks of the engine view's terrain: set the visible
// rectangle, then emit the layer's contour pieces to the drawer.
class kxIContourSource : public kxIContourLevels {
 public:
  virtual void SetArea(const int32_t rect[4]) = 0;
  virtual void GenerateContours(kxCContourDrawer* drawer) = 0;
};

// The contour step: the visible rectangle (through the perspective when
// active) goes to the terrain, whose contours are drawn.
void kxDrawContours(kxIContourSource* source, kxCCanvas* canvas, kxCPerspective* perspective,
                    kxCLabelPlacer* labels);

class kxCSegmentBuffer {
 public:
  explicit kxCSegmentBuffer(uint32_t size);
  // False when the arena lacks room; the segment is then not kept.
  bool Add(const kxPoint_t* points, uint32_t byteLength, int32_t count, int32_t code,
           int32_t extra);
  void Rewind() { m_nRead = 0; }
  bool Next(const kxPoint_t** points, uint32_t* byteLength, int32_t* count, int32_t* code,
            int32_t* extra, int32_t* spare);
  void Clear();
  size_t Size() const { return m_records.size(); }

 private:
  struct Record {
    uint32_t offset, byteLength;
    int32_t count, code, extra, spare;
  };
  std::vector<uint8_t> m_arena;
  uint32_t m_nWrite = 0;
  std::vector<Record> m_records;
  size_t m_nRead = 0;
};

inline constexpr int32_t kSegmentLineStyle = 55;
// The segment step: every record with line style 55, coloured by its code
// (H..L: palette 344..348, any other 343), through the perspective when one
// is given.
void kxDrawSegmentBuffer(kxCSegmentBuffer* buffer, kxCStyleTable* styles,
                         kxCPerspective* perspective = nullptr);
