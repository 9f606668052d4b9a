// The view transform: an affine matrix from map coordinates (doubles; for
// geographic maps longitude and -latitude in degrees, see map_axes.h) to
// screen pixels (y down), kept beside its inverse, with the ground scale in
// metres per pixel, the rotation constants, and a fixed-point path that takes
// a layer's integer grid points straight to the screen. Every call runs in its
// caller's thread; an object is not shared between threads without a lock.
// Operations answer zeros while the transform is invalid (singular matrix or
// degenerate set-up).
#pragma once

#include <cstdint>

#include "kx/view/map_axes.h"

// Six doubles: the first row with its translation, then the second row.
struct kxMatrixRecord {
  double m00, m01, t0, m10, m11, t1;
};
static_assert(sizeof(kxMatrixRecord) == 6 * sizeof(double));

int kxInvertAffine(const kxMatrixRecord& in, kxMatrixRecord& out, int withTranslation);

// The 3D topography's transform that follows a view (not owned). The terrain
// code implements this interface; the view notifies it of every matrix change
// and asks it for cell positions.
class kxITerrainTransform {
 public:
  virtual ~kxITerrainTransform() = default;
  virtual void SetView(double m00, double m01, double m10, double m11, double u0, double u1) = 0;
  // A map point as terrain cells; returns the conversion's result.
  virtual int DegreesToCells(double X, double Y, int32_t out[2]) = 0;
  // A map displacement as a displacement in cells.
  virtual int DegreesToCellExtent(double dX, double dY, int32_t out[2]) = 0;
};

struct kxMapPoint {
  double x, y;
};
struct kxScreenPoint {
  int32_t x, y;
};
struct kxScreenPointD {
  double x, y;
};
// Minimum X, maximum X, minimum Y, maximum Y.
struct kxMapBox {
  double x1, x2, y1, y2;
};
// Left, top, right, bottom.
struct kxScreenRect {
  int32_t left, top, right, bottom;
};

// Top-left (P0), top-right (P1) and bottom-left (P2) of a view rectangle in
// map coordinates, each X then Y.
struct kxCornerTriple {
  double p[6];
};

// Double to screen integer: halves away from zero, clamped to
// [-2147483647, 2147483646].
int32_t kxRoundToScreen(double v);
int kxLeadingZeros(double v);
double kxCosLatitude(double latitude);
void kxMatchCornerAspect(kxCornerTriple& triple, const kxCornerTriple& model);
double kxCornerTopEdgeSquared(const kxCornerTriple& t);

// Engine-wide scale quantum: ground scales round to 1/quantum (0 = no rounding).
extern double g_kxScaleQuantum;

class kxCViewTransform {
 public:
  kxCViewTransform();
  kxCViewTransform(const kxCViewTransform& other);
  kxCViewTransform& operator=(const kxCViewTransform& other);

  // --- matrix, classification, conversions
  void SetTerrainTransform(kxITerrainTransform* t) { terrain_ = t; }
  kxITerrainTransform* TerrainTransform() const { return terrain_; }
  void SetMatrix(const kxMatrixRecord& m, int kind);
  int UpdateFromForward();
  int UpdateFromInverse();
  void Classify();
  void ComputeGroundScale();
  kxMapPoint ScreenToMap(int32_t x, int32_t y) const;
  kxMapPoint ScreenToMapD(double x, double y) const;
  kxScreenPointD MapToScreenD(double X, double Y) const;
  kxScreenPoint MapToScreen(double X, double Y) const;
  int ScreenToMapArray(const int32_t points[], uint32_t count, double out[]) const;
  kxMapPoint ScreenDeltaToMap(int32_t dx, int32_t dy) const;
  kxScreenPoint MapDeltaToScreen(double dX, double dY) const;
  void NotifyTerrainTransform();

  // --- integer grid path
  void SetGrid(const double definition[4], const double extent[4]);
  void SetVisibleArea(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void PrepareGrid();
  kxScreenPoint GridToScreen(int32_t i, int32_t j) const;
  kxScreenPoint GridToScreenFixed(int32_t i, int32_t j) const;
  int GridToScreenArray(const int32_t points[], uint32_t count, int32_t out[]) const;
  kxScreenRect GridRectToScreen(int32_t i1, int32_t j1, int32_t i2, int32_t j2) const;
  void SetIntegerPath(uint32_t on) { integerPath = on; }
  bool UsesFixedPath() const { return integerPath != 0 && shift != 0; }

  // --- set-up and navigation
  void SetFromOnePoint(int32_t x, int32_t y, double X, double Y, double scale, int kind);
  void SetFromTwoPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double X1, double Y1,
                        double X2, double Y2);
  void SetFromThreePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                          double X1, double Y1, double X2, double Y2, double X3, double Y3);
  void FitControlPoints(const int32_t screen[], const double map[], uint16_t count);
  int PanScreen(const int32_t offset[2]);
  int PanMap(double dX, double dY);
  int SetGroundScale(double scale);
  int RotateAbout(const double centre[2], double angle);
  double GetRotationDegrees() const;
  int GetLatitudeFactor(const int32_t point[2], double& factor) const;
  int SquareToLatitude(const int32_t rect[4], double* factor);
  int FitMapBox(const int32_t rect[4], double X1, double X2, double Y1, double Y2,
                kxCornerTriple& out, const double* step) const;
  kxCornerTriple CornerTriple(const int32_t rect[4]) const;

  // --- visible area
  kxMapBox ScreenRectToMapBox(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  int InscribedMapBox(int32_t left, int32_t top, int32_t right, int32_t bottom, kxMapBox* covering,
                      kxMapBox* inscribed, int* axisAligned) const;
  kxScreenRect MapBoxToScreenRect(double X1, double X2, double Y1, double Y2) const;
  kxMapBox MapBoxToScreenBox(double X1, double X2, double Y1, double Y2) const;
  int ScreenToTerrainCells(const int32_t point[2], int32_t out[2]) const;
  int ScreenRectToTerrainCells(const int32_t rect[4], int32_t out[6]) const;

  // Fields, in the order the engine keeps them. Public so that the map view
  // context and tests can read them; change them only through the operations.
  double rotCos = 0, rotSin = 0, rotSin2 = 0, rotCos2 = 0;
  int32_t axisAligned = 1;
  double pixelFactorX = 1.0, pixelFactorY = 1.0;
  double mapUnitLength = 1.0;
  double groundScaleX = 0, groundScaleY = 0, groundScale = 0;
  kxMatrixRecord fwd{1, 0, 0, 0, 1, 0};
  kxMatrixRecord inv{1, 0, 0, 0, 1, 0};
  int32_t general = 0;
  int32_t valid = 0;
  // Integer grid path.
  int32_t gridScreenX = 0, gridScreenY = 0;
  double coefA = 0, coefB = 0, coefC = 0, coefD = 0, coefE = 0, coefF = 0;
  int32_t fixA = 0, fixB = 0, fixC = 0, fixD = 0;
  uint32_t fixMagA = 0, fixMagD = 0, fixMagB = 0, fixMagC = 0;
  int32_t fixSignA = 1, fixSignD = 1, fixSignB = 1, fixSignC = 1;
  uint8_t shift = 0;
  uint8_t shiftTried = 0;
  double gridXStep = 0.1, gridYStep = 0.1, gridXOrigin = 0, gridYOrigin = 0;
  double gridCentreX = 0, gridCentreY = 0;
  double extentX1 = 0, extentX2 = 0, extentY1 = 0, extentY2 = 0;
  double visMinX = 0, visMaxX = 0, visMinY = 0, visMaxY = 0;
  int32_t visLeft = 0, visTop = 0, visRight = 0, visBottom = 0;
  int32_t gridI = 0, gridJ = 0;
  uint32_t integerPath = 0;

 private:
  void BeginSetup();
  kxScreenPoint GridPoint(int32_t i, int32_t j) const;
  kxITerrainTransform* terrain_ = nullptr;
};
