// The one place where the sign of the map Y axis is settled.
//
// The view transform's map plane is (longitude, -latitude) in degrees: map Y
// grows southward, as screen y does. A north-up view is then a positive
// scaling (m00 > 0, m11 > 0), a two-point fit (a similarity without mirror)
// gives a north-up view, and the latitude aspect correction works on
// non-mirrored matrices. Everywhere else in the engine (map units and their
// unit transform, the geometry library, tiled layer boxes) Y is latitude,
// north positive. Callers cross between the two only through these helpers.
#pragma once

#include "kx/geometry/geometry.h"

inline constexpr double kxViewYSign = -1.0;

inline double kxViewYFromLatitude(double latitude) { return kxViewYSign * latitude; }
inline double kxLatitudeFromViewY(double viewY) { return kxViewYSign * viewY; }

// A layer's grid definition for kxCViewTransform::SetGrid from its unit
// transform (degrees = unit * scale + origin): the Y step and origin flip.
struct kxGridDefinition_t {
  double xStep, yStep, xOrigin, yOrigin;
};

inline kxGridDefinition_t kxViewGridFromUnitTransform(const kxUnitTransform_t& t) {
  return {t.xScale, kxViewYSign * t.yScale, t.xOrigin, kxViewYSign * t.yOrigin};
}

// A view map box (min X, max X, min Y, max Y in view Y) as a latitude box;
// the Y bounds swap because the sign flips.
inline kxDblBox_t kxLatitudeBoxFromViewBox(double x1, double x2, double y1, double y2) {
  return {x1, x2, kxLatitudeFromViewY(y2), kxLatitudeFromViewY(y1)};
}
