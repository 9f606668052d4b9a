// The line primitive classes behind CreateLinePrimitive.
#pragma once

#include "kx/mapview/primitives.h"

// Kinds 1 and 14.
class kxCPatternLine : public kxCLinePrimitive {
 public:
  // Colour, pattern and width are all plain integers, so swapped arguments still compile; the
  // order is colour, pattern, width.
  kxCPatternLine(kxCCanvas* c, uint32_t colour, uint32_t pattern, int32_t width, bool own)
      : kxCLinePrimitive(c), m_nColour(colour), m_nPattern(pattern), m_nWidth(width), m_bOwn(own) {}
  // A colour reaches the object twice, stored by the constructor and passed again with each call,
  // so a change to the colouring has to consider both sources.
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override;

 private:
  uint32_t m_nColour, m_nPattern;
  int32_t m_nWidth;
  bool m_bOwn;
};

// Kinds 2, 3, 6 and 7 and the hair line: one canvas line per clipped segment.
class kxCSimpleLine : public kxCLinePrimitive {
 public:
  enum Op { kRailway, kThin, kZigzag, kDoubleDotted, kHair };
  // The operation is fixed here and has no setter, so another look on the same canvas needs
  // another object.
  kxCSimpleLine(kxCCanvas* c, Op op, uint32_t colour, int32_t width, bool own)
      : kxCLinePrimitive(c), m_nOp(op), m_nColour(colour), m_nWidth(width), m_bOwn(own) {}
  // One override serves all five operations, so a change meant for one value of Op has to be
  // checked against the other four.
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override;

 private:
  Op m_nOp;
  uint32_t m_nColour;
  int32_t m_nWidth;
  bool m_bOwn;
};

// Kind 4: wide segments with round dots at every point.
class kxCRoundLine : public kxCLinePrimitive {
 public:
  kxCRoundLine(kxCCanvas* c, uint32_t colour, int32_t width, bool own)
      : kxCLinePrimitive(c), m_nColour(colour), m_nWidth(width), m_bOwn(own) {}
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override;

 private:
  uint32_t m_nColour;
  int32_t m_nWidth;
  bool m_bOwn;
};

// Kinds 5 and 10: the casing now, the inner line (and arrows) deferred.
class kxCCasedLine : public kxCLinePrimitive {
 public:
  // The inner line and the arrows share one pointer type, so exchanging them compiles silently;
  // the inner line comes first. The initialisers follow the order of the fields, which is the
  // order C++ runs them in whatever the list says.
  kxCCasedLine(kxCCanvas* c, kxCDeferredList* list, uint32_t casingColour, int32_t casingWidth,
               kxCLinePrimitive* inner, kxCLinePrimitive* arrows, bool own)
      : kxCLinePrimitive(c),
        m_nCasingColour(casingColour),
        m_pList(list),
        m_nCasingWidth(casingWidth),
        m_pInner(inner),
        m_pArrows(arrows),
        m_bOwn(own) {}
  ~kxCCasedLine() override;
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override;
  // Overrides the projected path as well as the flat one, so a change to how the casing and the
  // deferred parts are ordered has to be made for both entry points.
  void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                     uint32_t colour) override;

 private:
  // Receives points and a colour but no perspective, so a projection is not something this step
  // can apply through its arguments.
  void Casing(const kxPoint_t* points, int32_t count, uint32_t colour);
  uint32_t m_nCasingColour;
  kxCDeferredList* m_pList;
  int32_t m_nCasingWidth;
  kxCLinePrimitive* m_pInner;
  kxCLinePrimitive* m_pArrows;
  bool m_bOwn;
};

// Kinds 8 and 11: every segment a filled capsule, optionally outlined.
class kxCCorridorLine : public kxCLinePrimitive {
 public:
  // Two widths stand side by side as plain integers, the outline's first and the half width
  // second; swapping them compiles without a warning.
  kxCCorridorLine(kxCCanvas* c, kxCDeferredList* list, uint32_t outlineColour, int32_t outlineWidth,
                  int32_t halfWidth, kxCAreaPrimitive* fill, kxCLinePrimitive* arrows, bool own)
      : kxCLinePrimitive(c),
        m_nOutlineColour(outlineColour),
        m_pList(list),
        m_nOutlineWidth(outlineWidth),
        m_nHalfWidth(halfWidth),
        m_pFill(fill),
        m_pArrows(arrows),
        m_bOwn(own) {}
  ~kxCCorridorLine() override;
  // Parks the fill in the deferred list, which replays line primitives.
  void SetFillLine(kxCLinePrimitive* fillLine) { m_pFillLine = fillLine; }
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override;
  void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                     uint32_t colour) override;

 private:
  // Takes the capsule as a bare pointer with no count, so the code that builds the points and the
  // code that reads them must agree on how many there are. The same holds for FillCapsule.
  void Outline(const kxPoint_t* capsule, uint32_t colour);
  void FillCapsule(const kxPoint_t* capsule, uint32_t colour);
  uint32_t m_nOutlineColour;
  kxCDeferredList* m_pList;
  int32_t m_nOutlineWidth;
  int32_t m_nHalfWidth;
  kxCAreaPrimitive* m_pFill;
  // The one pointer the constructor does not take: it stays null until SetFillLine is called, so
  // code using it has to allow for null. SetFillLine simply overwrites it and does nothing with a
  // pointer set earlier.
  kxCLinePrimitive* m_pFillLine = nullptr;
  kxCLinePrimitive* m_pArrows;
  bool m_bOwn;
};

// Kind 12: a wide band with a dash line over it.
class kxCBandedDashLine : public kxCLinePrimitive {
 public:
  // The colours run band then dash, but the widths run dash then band. With a dash 2 wide on a
  // band 10 wide the call ends in 2, 10, pattern, own.
  kxCBandedDashLine(kxCCanvas* c, uint32_t bandColour, uint32_t dashColour, int32_t dashWidth,
                    int32_t bandWidth, uint32_t pattern, bool own)
      : kxCLinePrimitive(c),
        m_nBandColour(bandColour),
        m_nDashColour(dashColour),
        m_nPattern(pattern),
        m_nDashWidth(dashWidth),
        m_nBandWidth(bandWidth),
        m_bOwn(own) {}
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override;
  void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                     uint32_t colour) override;

 private:
  // Works on a single segment given as four coordinates, and neither the arguments nor a separate
  // field hold a position within the pattern.
  void Dash(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  uint32_t m_nBandColour, m_nDashColour, m_nPattern;
  int32_t m_nDashWidth, m_nBandWidth;
  bool m_bOwn;
};

// Kind 13: a band beside the line on one side.
class kxCSideLine : public kxCLinePrimitive {
 public:
  kxCSideLine(kxCCanvas* c, uint32_t colour, int32_t sideWidth, bool own)
      : kxCLinePrimitive(c), m_nColour(colour), m_nSideWidth(sideWidth), m_bOwn(own) {}
  // The flat and the projected drawing share Side; a null perspective is what marks the flat case.
  void Draw(const kxPoint_t* points, int32_t count, uint32_t colour) override {
    Side(nullptr, points, count, colour);
  }
  // Hands on the perspective it was given, so a null one here ends up in the same flat case as
  // Draw.
  void DrawProjected(kxCPerspective* perspective, const kxPoint_t* points, int32_t count,
                     uint32_t colour) override {
    Side(perspective, points, count, colour);
  }

 private:
  // The perspective may be null, as Draw passes it that way, and must be tested before it is used.
  void Side(kxCPerspective* perspective, const kxPoint_t* points, int32_t count, uint32_t colour);
  uint32_t m_nColour;
  int32_t m_nSideWidth;
  bool m_bOwn;
};

// Kind 9 and the arrows of kinds 10 and 11 (arrow_line.cpp).
kxCLinePrimitive* kxNewArrowLine(kxCCanvas* canvas, int32_t width, int32_t extra,
                                 uint32_t borderColour, uint32_t innerBorderColour,
                                 uint32_t shadeColour, uint32_t bodyColour);
