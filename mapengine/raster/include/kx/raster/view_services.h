// What the raster renderer needs of the map view: text measuring, the rotated
// bounding box of the raster image, the integer segment clipper, and the
// view's own objects that the renderer only calls (perspective transform,
// image transformer, feature names, palette, fonts and shield icons). The
// view implements the abstract classes; tests implement fakes.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

// Sum of the glyph widths of the characters (unsigned bytes) inside the
// font's code range; 0 for a null font.
int32_t TextWidth(const char* text, const kxFont_t* font);
inline int32_t kxTextWidth(const char* text, const kxFont_t* font) { return TextWidth(text, font); }

struct kxRotatedRect_t {
  int32_t x0, y0, x1, y1;
};
// Axis-aligned box of the rectangle turned by angle degrees about its centre
// (angles taken modulo 360 through a 256-step table, as the image rotation).
kxRotatedRect_t RotatedBounds(const kxRotatedRect_t& rect, int32_t angle);
inline kxRotatedRect_t kxRotatedBoundingBox(const kxRotatedRect_t& rect, int32_t angle) {
  return RotatedBounds(rect, angle);
}

// Outcode clipper with inclusive edges; the ends are written back only when a
// part of the segment is visible.
bool ClipSegmentInt(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, int32_t xmin, int32_t xmax,
                    int32_t ymin, int32_t ymax);
inline bool kxClipSegment(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, int32_t xmin,
                          int32_t xmax, int32_t ymin, int32_t ymax) {
  return ClipSegmentInt(x0, y0, x1, y1, xmin, xmax, ymin, ymax);
}

// What the renderer asks of the view's perspective transform of a tilted map
// (the map view's kxCPerspective).
class kxIPerspective {
 public:
  virtual ~kxIPerspective() = default;
  virtual kxPoint_t Project(int32_t x, int32_t y) = 0;
  virtual kxPoint_t Unproject(int32_t x, int32_t y) = 0;
  // Topmost screen row of the tilted map.
  virtual int32_t HorizonRow() = 0;
  // Flat-screen rectangle that the tilted view shows.
  virtual void GetSourceRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) = 0;
};

// The view's presenter of a 16-bit image (0xFFFF transparent) on the canvas.
class kxCImageTransformer {
 public:
  virtual ~kxCImageTransformer() = default;
  virtual void Setup(const uint16_t* source, int32_t sourceHeight, int32_t sourceWidth,
                     uint16_t* destination, int32_t destinationWidth,
                     int32_t destinationHeight) = 0;
  virtual void SetPerspective(kxIPerspective* perspective) = 0;
  virtual void DrawRotated(float centreX, float centreY, int32_t angle) = 0;
  virtual void DrawPerspective(float centreX, float centreY, int32_t angle, int32_t left,
                               int32_t top, int32_t right, int32_t bottom, int32_t canvasWidth,
                               int32_t canvasHeight) = 0;
};

// The view's access to map data: names of features.
class kxIMapDataContext {
 public:
  virtual ~kxIMapDataContext() = default;
  // Copies the feature's name into the buffer (at most size bytes with the
  // terminator); false when the map or the name is unavailable.
  virtual bool GetFeatureName(int32_t recordNumber, int32_t mapNumber, char* buffer,
                              uint32_t size) = 0;
};

// The view's palette (363 entries), label fonts (0-2) and shield icons (0-4).
class kxIViewResources {
 public:
  virtual ~kxIViewResources() = default;
  virtual uint16_t GetPaletteColour(int32_t index) = 0;
  virtual const kxFont_t* GetLabelFont(int32_t index) = 0;
  virtual const kxBitmap_t* GetShieldIcon(int32_t index) = 0;
};
