// Geometry of map objects in the searches' frame (longitude, -latitude):
// map units of a layer enter the frame here, through the axis helpers.
#pragma once

#include "kx/search/searchsource.h"

namespace kxsearch {

kxDblPoint_t kxUnitToFrame(const kxUnitTransform_t* t, kxIntPoint_t p);
// Cosine of a frame latitude on the searches' whole-degree table.
float kxFrameCosine(double frameY);
kxDblBox_t kxObjectBounds(const kxSearchObject_t& object, const kxUnitTransform_t* t);
inline kxDblPoint_t kxBoxCentre(const kxDblBox_t& b) {
  return {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
}
// The point of an object that a distance is taken to: the centre of its
// bounds for point kinds when `centreKinds`, the reference itself inside an
// area, else the nearest point of its shape. False without shape.
bool kxMeasureObject(const kxSearchObject_t& object, const kxUnitTransform_t* t, kxDblPoint_t ref,
                     bool centreKinds, kxDblPoint_t* at);

}  // namespace kxsearch
