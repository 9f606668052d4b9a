// The perspective transform of a tilted map view: maps points of the flat
// map image to the tilted image the canvas shows and back. Integer
// arithmetic with 20-bit fixed-point sine and cosine; each transform keeps
// its own, so views with different tilts do not disturb each other.
// UI thread only.
#pragma once

#include <cstdint>

#include "kx/raster/view_services.h"

class kxCPerspective : public kxIPerspective {
 public:
  kxCPerspective() = default;
  ~kxCPerspective() override = default;

  // The renderer passes (0, 0, canvas width, canvas height, tilt, 0). Tilts
  // below 0 are 0, above 0.91 are 0.9.
  void Setup(int32_t left, int32_t top, int32_t right, int32_t bottom, float tilt,
             int32_t topMargin);

  kxPoint_t Project(int32_t x, int32_t y) override;
  kxPoint_t Unproject(int32_t x, int32_t y) override;
  // The flat point lifted by height pixels toward the viewer.
  kxPoint_t ProjectRaised(int32_t x, int32_t y, int32_t height);
  // x0, x1, y0, y1 of the flat image that the tilted view shows.
  void GetVisibleRect(int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1) const;

  int32_t HorizonRow() override { return m_nHorizonY; }
  void GetSourceRect(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) override {
    GetVisibleRect(left, right, top, bottom);
  }

  float Tilt() const { return m_fTilt; }
  int32_t CentreX() const { return m_nCentreX; }
  int32_t CentreY() const { return m_nCentreY; }
  int32_t Focal() const { return m_nFocal; }
  int32_t NearLimit() const { return m_nNearLimit; }
  int64_t SinFix() const { return m_nSinFix; }
  int64_t CosFix() const { return m_nCosFix; }

 private:
  float m_fTilt = 0;
  int32_t m_nCentreX = 0;
  int32_t m_nCentreY = 0;
  int32_t m_nFocal = 0;
  int32_t m_nVisible[4] = {};  // x0, x1, y0, y1
  int32_t m_nHorizonY = 0;
  int32_t m_nNearLimit = 0;
  int64_t m_nSinFix = 0;
  int64_t m_nCosFix = int64_t{1} << 20;
};
