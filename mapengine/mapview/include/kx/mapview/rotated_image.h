// Rotating and scaling a 16-bit image into another: the raster renderer places
// map tiles and symbols at the map's rotation with it, also in perspective.
// Nearest-lower sampling; source pixels of 0xFFFF are transparent. UI thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "kx/raster/view_services.h"

class kxCRotatedImage {
 public:
  kxCRotatedImage(const uint16_t* source, int32_t sourceHeight, int32_t sourceWidth,
                  uint16_t* target, int32_t targetWidth, int32_t targetHeight);

  void SetZoom(float factor) { m_fScale = 1.0f / factor; }
  // False (pivot kept) outside the target.
  bool SetPivot(int32_t x, int32_t y);
  void SetPerspective(kxIPerspective* perspective) { m_pPerspective = perspective; }
  // Turns the image by angle degrees about the pivot, (sourceX, sourceY) of
  // the source landing on the pivot.
  void Render(int32_t sourceX, int32_t sourceY, int32_t angle);
  // The same for columns x rows target pixels seen through the perspective;
  // nothing without one.
  void RenderProjected(int32_t sourceX, int32_t sourceY, int32_t angle, int32_t offsetX,
                       int32_t offsetY, int32_t columns, int32_t rows);

 private:
  struct Steps {
    int64_t x0, y0;      // source offset of the top-left target pixel, 13-bit fixed
    int64_t colX, colY;  // per target column
    int64_t rowX, rowY;  // per target row
  };
  Steps Compute(int32_t angle) const;
  void Sample(int64_t sx, int64_t sy, uint16_t* out) const;

  const uint16_t* m_pSource;
  int32_t m_nSourceSize;
  uint16_t* m_pTarget;
  int32_t m_nSourceWidth, m_nSourceHeight, m_nTargetWidth, m_nTargetHeight;
  int32_t m_nPivotX, m_nPivotY, m_nTargetCentreX, m_nTargetCentreY;
  float m_fScale = 1.0f;
  kxIPerspective* m_pPerspective = nullptr;
};

// The raster renderer's image transformer over kxCRotatedImage: Setup makes
// the rotation, DrawRotated turns the source about its point onto the
// destination's centre, DrawPerspective does the same through the view's
// perspective over the screen rectangle (its left and top as the offset).
class kxCRotatedImageTransformer final : public kxCImageTransformer {
 public:
  void Setup(const uint16_t* source, int32_t sourceHeight, int32_t sourceWidth,
             uint16_t* destination, int32_t destinationWidth, int32_t destinationHeight) override;
  void SetPerspective(kxIPerspective* perspective) override { m_pPerspective = perspective; }
  void DrawRotated(float centreX, float centreY, int32_t angle) override;
  void DrawPerspective(float centreX, float centreY, int32_t angle, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, int32_t canvasWidth,
                       int32_t canvasHeight) override;

 private:
  std::unique_ptr<kxCRotatedImage> m_pImage;
  kxIPerspective* m_pPerspective = nullptr;
};
