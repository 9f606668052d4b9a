// The raster renderer's image transformer: see kx/mapview/rotated_transformer.h.
#include "kx/mapview/rotated_transformer.h"

#include <cmath>

#include "kx/mapview/rotated_image.h"

void kxCRotatedImageTransformer::Setup(const uint16_t* source, int32_t sourceHeight,
                                       int32_t sourceWidth, uint16_t* destination,
                                       int32_t destinationWidth, int32_t destinationHeight) {
  // Just remembers the buffers, which must stay valid until the draw calls that read and write
  // them.
  m_pSource = source;
  m_nSourceHeight = sourceHeight;
  m_nSourceWidth = sourceWidth;
  m_pDestination = destination;
  m_nDestinationWidth = destinationWidth;
  m_nDestinationHeight = destinationHeight;
}

void kxCRotatedImageTransformer::DrawRotated(float centreX, float centreY, int32_t angle) {
  if (m_pSource == nullptr || m_pDestination == nullptr || m_nDestinationWidth <= 0 ||
      m_nDestinationHeight <= 0)
    return;
  // The image is made for one call, so the pivot is the destination's centre and (centreX,
  // centreY) is the source pixel shown there.
  kxCRotatedImage image(m_pSource, m_nSourceHeight, m_nSourceWidth, m_pDestination,
                        m_nDestinationWidth, m_nDestinationHeight);
  // Rounded to the nearest pixel, halves away from zero: 10.6 becomes 11 and -2.5 becomes -3.
  image.Render(static_cast<int32_t>(std::lround(centreX)),
               static_cast<int32_t>(std::lround(centreY)), angle);
}

void kxCRotatedImageTransformer::DrawPerspective(float centreX, float centreY, int32_t angle,
                                                 int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, int32_t canvasWidth,
                                                 int32_t canvasHeight) {
  if (m_pSource == nullptr || m_pDestination == nullptr || m_pPerspective == nullptr) return;
  const int32_t columns = right - left, rows = bottom - top;
  // An empty rectangle, or one larger than the canvas, draws nothing at all instead of being
  // clipped.
  if (columns <= 0 || rows <= 0 || columns > canvasWidth || rows > canvasHeight) return;
  kxCRotatedImage image(m_pSource, m_nSourceHeight, m_nSourceWidth, m_pDestination,
                        m_nDestinationWidth, m_nDestinationHeight);
  image.SetPerspective(m_pPerspective);
  // Left and top are subtracted from the unprojected positions, so a pixel whose flat position is
  // (left, top) matches the image's own corner (0, 0). RenderProjected limits columns and rows to
  // the destination's size.
  image.RenderProjected(static_cast<int32_t>(std::lround(centreX)),
                        static_cast<int32_t>(std::lround(centreY)), angle, left, top, columns,
                        rows);
}
