// Line and area primitives: each draws one line or area style onto the map
// canvas, segment by segment, clipped against a window 2000 pixels beyond the
// canvas so the canvas's routines never meet huge coordinates. Cased and
// corridor lines park their inner lines and fills in the style table's
// deferred list so that every casing is drawn before any inner line; the
// list is replayed by pass (bit 1 of a pass: draw through the perspective).
// The style table makes and owns the primitives; UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kx/raster/canvas.h"

class kxCPerspective;
class kxCLinePrimitive;

// Outcode clipper on a segment record with 64-bit products.
struct kxSegment_t {
  int32_t x0, y0, x1, y1;
};
struct kxClipRect_t {
  int32_t xmin, xmax, ymin, ymax;
};
bool ClipSegmentToRect(kxSegment_t& segment, const kxClipRect_t& rect);
// Clips points[0..1] against the rectangle grown by 2000 on every side; a
// segment wholly inside the grown window is kept as it is.
bool ClipSegmentToView(kxPoint_t* points, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);

// The deferred-draw arena: points in one byte buffer, entries in insertion
// order, grouped by the primitive that parked them.
class kxCDeferredList {
 public:
  explicit kxCDeferredList(uint32_t bytes);
  kxCDeferredList(const kxCDeferredList&) = delete;
  kxCDeferredList& operator=(const kxCDeferredList&) = delete;

  // False when the buffer lacks room: the caller draws at once.
  bool Defer(const kxPoint_t* points, int32_t count, kxCLinePrimitive* primitive, uint32_t colour,
             int32_t pass);
  // Draws the waiting entries of the pass; entries of other passes keep the
  // list waiting.
  void Flush(int32_t pass, kxCPerspective* perspective);
  // Empties the list when forced or when nothing waits.
  void Reset(bool force);
  void Resize(uint32_t bytes);

  bool Waiting() const { return m_bWaiting; }
  size_t EntryCount() const { return m_entries.size(); }
  size_t GroupCount() const { return m_nGroups; }
  uint32_t FreeBytes() const { return m_nSize - m_nUsed; }

 private:
  struct Entry {
    kxCLinePrimitive* primitive;
    int32_t count;
    uint8_t drawn;
    int32_t pass;
    uint32_t colour;
    uint32_t offset;  // into the buffer
  };
  // Left unset: only the bytes Defer wrote are read, and zeroing the whole
  // arena cost the view's first drawing its page faults.
  std::unique_ptr<uint8_t[]> m_buffer;
  uint32_t m_nSize = 0;
  uint32_t m_nUsed = 0;
  std::vector<Entry> m_entries;
  size_t m_nGroups = 0;
  bool m_bWaiting = false;
};

inline bool DeferDraw(kxCDeferredList* list, const kxPoint_t* points, int32_t count,
                      kxCLinePrimitive* primitive, uint32_t colour, int32_t pass) {
  return list != nullptr && list->Defer(points, count, primitive, colour, pass);
}

class kxCLinePrimitive {
 public:
  explicit kxCLinePrimitive(kxCCanvas* canvas) : m_pCanvas(canvas) {}
  virtual ~kxCLinePrimitive() = default;
  kxCLinePrimitive(const kxCLinePrimitive&) = delete;
  kxCLinePrimitive& operator=(const kxCLinePrimitive&) = delete;

  // The base draws nothing (styles without a primitive kind).
  virtual void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) {
    (void)points, (void)count, (void)colour;
  }
  // Projects every point once, then draws as Draw.
  virtual void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                             uint32_t colour);

 protected:
  // Clips against the canvas's window; false when nothing is left.
  bool Clip(kxPoint_t* segment) const;
  kxCCanvas* m_pCanvas;
};

// Kinds of the line styles (see CreateLinePrimitive).
enum : int32_t {
  kLinePattern = 1,
  kLineRailway = 2,
  kLineThin = 3,
  kLineRound = 4,
  kLineCased = 5,
  kLineZigzag = 6,
  kLineDoubleDotted = 7,
  kLineCorridor = 8,
  kLineArrows = 9,
  kLineCasedArrows = 10,
  kLineCorridorArrows = 11,
  kLineBandedDash = 12,
  kLineSide = 13,
  kLinePatternAlt = 14,
};

// The primitive of a line style's kind at the current zoom class; heavier
// kinds fall back to lighter ones in perspective. Null when out of memory.
kxCLinePrimitive* CreateLinePrimitive(int32_t kind, kxCCanvas* canvas, kxCDeferredList* deferred,
                                      int32_t extra, int32_t width, uint32_t colour2,
                                      uint32_t colour1, uint32_t pattern, bool useOwnColour,
                                      bool perspective);

class kxCAreaPrimitive {
 public:
  kxCAreaPrimitive(kxCCanvas* canvas, int32_t kind, uint32_t ownColour, uint32_t colour2,
                   uint32_t outlinePattern, const kxFillPattern_t* fillPattern, bool useOwnColour)
      : m_pCanvas(canvas),
        m_nKind(kind),
        m_nOwnColour(ownColour),
        m_nColour2(colour2),
        m_nOutlinePattern(outlinePattern),
        m_pFillPattern(fillPattern),
        m_bUseOwnColour(useOwnColour) {}
  virtual ~kxCAreaPrimitive() = default;
  kxCAreaPrimitive(const kxCAreaPrimitive&) = delete;
  kxCAreaPrimitive& operator=(const kxCAreaPrimitive&) = delete;

  // A closed ring; edgeFlags (one byte per edge, the closing edge last) may
  // leave out edges that a tile or database border cut; fills use the whole
  // ring.
  virtual void Draw(const kxPoint_t* points, int32_t count, uint32_t colour,
                    const uint8_t* edgeFlags);
  virtual void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                             uint32_t colour, const uint8_t* edgeFlags);
  int32_t Kind() const { return m_nKind; }

 private:
  void Edges(const kxPoint_t* points, int32_t count, uint32_t colour, const uint8_t* edgeFlags);
  void Edge(kxPoint_t a, kxPoint_t b, uint32_t colour);

  kxCCanvas* m_pCanvas;
  int32_t m_nKind;
  uint32_t m_nOwnColour;
  uint32_t m_nColour2;
  uint32_t m_nOutlinePattern;
  const kxFillPattern_t* m_pFillPattern;
  bool m_bUseOwnColour;
};

// Kinds 1..9 (others draw nothing); null when out of memory.
kxCAreaPrimitive* CreateAreaPrimitive(int32_t kind, kxCCanvas* canvas, int32_t reserved,
                                      uint32_t colour2, uint32_t colour1, uint32_t outlinePattern,
                                      const kxFillPattern_t* fillPattern, bool useOwnColour);

// The 13-point capsule (a band of twice the half width with round ends)
// around a segment; false for a zero-length segment.
bool BuildCapsule(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t halfWidth,
                  kxPoint_t out[13]);
