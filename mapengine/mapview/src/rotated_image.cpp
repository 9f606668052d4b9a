// Image rotation with 13-bit fixed-point steps over the view's 256-step
// sine and cosine table.
#include "kx/mapview/rotated_image.h"

#include <cmath>

namespace {

// Entry i holds the sine and cosine of i/256 of a full turn, so entry 64 is a quarter turn. Angles
// between steps are not interpolated.
struct Trig {
  float sine[256];
  float cosine[256];
  Trig() {
    for (int i = 0; i < 256; ++i) {
      const double a = i * 2.0 * 3.14159265358979323846 / 256.0;
      sine[i] = static_cast<float>(std::sin(a));
      cosine[i] = static_cast<float>(std::cos(a));
    }
  }
};

// The table is built on the first call and shared by all images; the constructor calls this so
// that rendering does not pay for it.
const Trig& Table() {
  static const Trig t;
  return t;
}

// The low byte of angle * 256 / 360: negative and over-full turns land on the
// steps of their remainders.
int32_t StepOf(int32_t angle) { return static_cast<int32_t>((int64_t{angle} * 256 / 360) & 0xFF); }

}  // namespace

// The source takes its height first, the target its width first; swapping them compiles without
// complaint. Neither buffer is copied, so both must outlive the image.
kxCRotatedImage::kxCRotatedImage(const uint16_t* source, int32_t sourceHeight, int32_t sourceWidth,
                                 uint16_t* target, int32_t targetWidth, int32_t targetHeight)
    : m_pSource(source),
      m_nSourceSize(sourceWidth * sourceHeight),
      m_pTarget(target),
      m_nSourceWidth(sourceWidth),
      m_nSourceHeight(sourceHeight),
      m_nTargetWidth(targetWidth),
      m_nTargetHeight(targetHeight),
      m_nPivotX(targetWidth >> 1),
      m_nPivotY(targetHeight >> 1),
      m_nTargetCentreX(targetWidth >> 1),
      m_nTargetCentreY(targetHeight >> 1) {
  (void)Table();
}

bool kxCRotatedImage::SetPivot(int32_t x, int32_t y) {
  // The pivot must lie inside the target; otherwise the previous one is kept.
  if (x < 0 || x >= m_nTargetWidth || y < 0 || y >= m_nTargetHeight) return false;
  m_nPivotX = x;
  m_nPivotY = y;
  return true;
}

kxCRotatedImage::Steps kxCRotatedImage::Compute(int32_t angle) const {
  // One step is about 1.4 degrees: 45 gives step 32, -90 gives 192, and 1 still gives 0.
  const int32_t i = StepOf(angle);
  const float s = Table().sine[i], c = Table().cosine[i];
  auto turn = [&](float x, float y, float* ox, float* oy) {
    x *= m_fScale;
    y *= m_fScale;
    *ox = x * c - y * s;
    *oy = x * s + y * c;
  };
  float tlx, tly, trx, try_, blx, bly;
  // Three target corners, taken relative to the pivot, are turned into source offsets. Their
  // differences per column and per row give the steps, so m_fScale above 1 skips source pixels and
  // shrinks the picture.
  const float left = static_cast<float>(-m_nPivotX), top = static_cast<float>(-m_nPivotY);
  turn(left, top, &tlx, &tly);
  turn(left + static_cast<float>(m_nTargetWidth), top, &trx, &try_);
  turn(left, top + static_cast<float>(m_nTargetHeight), &blx, &bly);
  // A target without width or height would otherwise divide by zero.
  const float w = static_cast<float>(m_nTargetWidth > 0 ? m_nTargetWidth : 1);
  const float h = static_cast<float>(m_nTargetHeight > 0 ? m_nTargetHeight : 1);
  Steps st;
  // With scale 1, angle 0 and a 200 by 100 target pivoting at its centre, x0 is -819200 (-100
  // pixels), colX and rowY are 8192 (one pixel), and colY and rowX are 0.
  st.x0 = static_cast<int64_t>(tlx * 8192.0f);
  st.y0 = static_cast<int64_t>(tly * 8192.0f);
  st.colX = static_cast<int64_t>((trx - tlx) / w * 8192.0f);
  st.colY = static_cast<int64_t>((try_ - tly) / w * 8192.0f);
  st.rowX = static_cast<int64_t>((blx - tlx) / h * 8192.0f);
  st.rowY = static_cast<int64_t>((bly - tly) / h * 8192.0f);
  return st;
}

void kxCRotatedImage::Sample(int64_t sx, int64_t sy, uint16_t* out) const {
  // Nearest lower pixel: an arithmetic shift floors negative positions too.
  const int64_t col = sx >> 13, row = sy >> 13;
  // The column is checked by itself, since a column past the width would give a valid index into
  // the next row. Rows past the end are caught by the size check.
  if (col < 0 || row < 0 || col >= m_nSourceWidth) return;
  const int64_t index = row * m_nSourceWidth + col;
  if (index >= m_nSourceSize) return;
  const uint16_t v = m_pSource[index];
  // 0xFFFF marks a transparent source pixel, and the target keeps its value there.
  if (v != 0xFFFF) *out = v;
}

void kxCRotatedImage::Render(int32_t sourceX, int32_t sourceY, int32_t angle) {
  if (m_pSource == nullptr || m_pTarget == nullptr) return;
  const Steps st = Compute(angle);
  // Source pixel (sourceX, sourceY) lands on the pivot, because x0 and y0 are the offset of the
  // target's top left corner from it.
  const int64_t bx = (int64_t{sourceX} << 13) + st.x0, by = (int64_t{sourceY} << 13) + st.y0;
  for (int32_t r = 0; r < m_nTargetHeight; ++r) {
    // The row start is multiplied out from the base, and columns then need just two additions per
    // pixel.
    int64_t sx = bx + r * st.rowX, sy = by + r * st.rowY;
    uint16_t* line = m_pTarget + static_cast<int64_t>(r) * m_nTargetWidth;
    for (int32_t c = 0; c < m_nTargetWidth; ++c, sx += st.colX, sy += st.colY)
      Sample(sx, sy, line + c);
  }
}

void kxCRotatedImage::RenderProjected(int32_t sourceX, int32_t sourceY, int32_t angle,
                                      int32_t offsetX, int32_t offsetY, int32_t columns,
                                      int32_t rows) {
  if (m_pPerspective == nullptr || m_pSource == nullptr || m_pTarget == nullptr) return;
  const Steps st = Compute(angle);
  const int64_t bx = (int64_t{sourceX} << 13) + st.x0, by = (int64_t{sourceY} << 13) + st.y0;
  for (int32_t r = 0; r < rows && r < m_nTargetHeight; ++r) {
    uint16_t* line = m_pTarget + static_cast<int64_t>(r) * m_nTargetWidth;
    for (int32_t c = 0; c < columns && c < m_nTargetWidth; ++c) {
      // The mapping is not linear in perspective, so each pixel is taken back to its flat position
      // and the steps are multiplied instead of added up. Positions outside the source are
      // rejected by Sample.
      const kxPoint_t u = m_pPerspective->Unproject(c, r);
      const int64_t fx = int64_t{u.x} - offsetX, fy = int64_t{u.y} - offsetY;
      Sample(bx + fx * st.colX + fy * st.rowX, by + fx * st.colY + fy * st.rowY, line + c);
    }
  }
}

void kxCRotatedImageTransformer::Setup(const uint16_t* source, int32_t sourceHeight,
                                       int32_t sourceWidth, uint16_t* destination,
                                       int32_t destinationWidth, int32_t destinationHeight) {
  // A new image starts with its pivot at the destination's centre.
  m_pImage = std::make_unique<kxCRotatedImage>(source, sourceHeight, sourceWidth, destination,
                                               destinationWidth, destinationHeight);
}

void kxCRotatedImageTransformer::DrawRotated(float centreX, float centreY, int32_t angle) {
  if (m_pImage == nullptr) return;
  // The casts cut the fraction off towards zero, so 10.9 becomes 10.
  m_pImage->Render(static_cast<int32_t>(centreX), static_cast<int32_t>(centreY), angle);
}

void kxCRotatedImageTransformer::DrawPerspective(float centreX, float centreY, int32_t angle,
                                                 int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, int32_t, int32_t) {
  if (m_pImage == nullptr || m_pPerspective == nullptr) return;
  // The perspective is passed on before every projected draw, as RenderProjected does nothing
  // without one.
  m_pImage->SetPerspective(m_pPerspective);
  m_pImage->RenderProjected(static_cast<int32_t>(centreX), static_cast<int32_t>(centreY), angle,
                            left, top, right - left, bottom - top);
}
