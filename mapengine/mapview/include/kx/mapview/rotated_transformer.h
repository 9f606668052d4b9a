// The view's image transformer over kxCRotatedImage: the raster renderer
// presents a turned or tilted raster image through it. The source point
// (centre x, centre y) lands on the destination's middle.
#pragma once

#include <cstdint>

#include "kx/raster/view_services.h"

class kxCRotatedImageTransformer final : public kxCImageTransformer {
 public:
  void Setup(const uint16_t* source, int32_t sourceHeight, int32_t sourceWidth,
             uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight) override;
  void SetPerspective(kxIPerspective* perspective) override { m_pPerspective = perspective; }
  void DrawRotated(float centreX, float centreY, int32_t angle) override;
  // Draws the screen rectangle's pixels (left, top, right, bottom, the
  // destination being the rectangle's size) through the perspective.
  void DrawPerspective(float centreX, float centreY, int32_t angle, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t canvasWidth,
                       int32_t canvasHeight) override;

 private:
  const uint16_t* m_pSource = nullptr;
  uint16_t* m_pDestination = nullptr;
  int32_t m_nSourceWidth = 0, m_nSourceHeight = 0;
  int32_t m_nDestinationWidth = 0, m_nDestinationHeight = 0;
  kxIPerspective* m_pPerspective = nullptr;
};
