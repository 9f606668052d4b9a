// Object shapes: one map object's geometry in screen terms. The accessor
// binds to an object, keeps a shape of the kind its record type needs and
// fills it: points and segment ends converted by the view, lines and areas
// converted and clipped by the layer's clipper (so a line or area shape is
// valid until the next clip of any clipper).
#pragma once

#include <cstdint>

#include "kx/draw/clipper.h"
#include "kx/draw/shape.h"
#include "kx/geometry/thinning.h"
#include "kx/view/view_transform.h"

// What the accessor reads of the bound object's record. The map objects
// engine's feature fills it; until that lands the record source below stands
// in for the feature.
struct kxShapeRecord_t {
  uint8_t type = 255;         // record type
  bool decoded = false;       // the object record was decoded
  uint8_t kind = 0;           // object record kind: 1 point, 2 line, 3 area
  kxIntPoint_t point{};       // location (11, 16) or decoded point (19, 20, 21)
  kxIntPoint_t ends[2]{};     // segment ends (17, 18)
  kxCShape* shape = nullptr;  // line (13) or area (12) in map units; thinned in place
  const void* decoder = nullptr;
};

// Stand-in for the feature through which a bound object's record is reached.
class kxIShapeRecordSource {
 public:
  virtual ~kxIShapeRecordSource() = default;
  virtual bool Bind(uint32_t reference, const void* object) = 0;
  virtual void Reset() = 0;
  virtual const kxShapeRecord_t* GetRecordFacet() = 0;
};

// The layer being drawn: its unit transform and map extent (degrees).
struct kxShapeLayer_t {
  kxUnitTransform_t units{};
  kxDblBox_t extent{};
};

struct kxShapeDrawContext_t {
  kxCViewTransform* view = nullptr;
  kxCClipper* clipper = nullptr;
  kxThinTolerance* tolerance = nullptr;  // may be absent
  const int32_t* wholeView = nullptr;
  const kxShapeLayer_t* layer = nullptr;
};

struct kxCPointShape;
struct kxCLineShape;
struct kxCAreaShape;
struct kxCSegmentShape;

struct kxCShapeObject {
  virtual ~kxCShapeObject() = default;
  const void* decoder = nullptr;
  kxCPointShape* asPoint = nullptr;
  kxCLineShape* asLine = nullptr;
  kxCAreaShape* asArea = nullptr;
  kxCSegmentShape* asSegment = nullptr;
};
struct kxCPointShape : kxCShapeObject {
  kxCPointShape() { asPoint = this; }
  kxIntPoint_t point{};
};
struct kxCLineShape : kxCShapeObject {
  kxCLineShape() { asLine = this; }
  kxCShape shape;
};
struct kxCAreaShape : kxCShapeObject {
  kxCAreaShape() { asArea = this; }
  kxCShape shape;
};
struct kxCSegmentShape : kxCShapeObject {
  kxCSegmentShape() { asSegment = this; }
  kxIntPoint_t ends[2]{};
};

class kxCObjectShapes {
 public:
  kxCObjectShapes(kxIShapeRecordSource* feature, const kxShapeDrawContext_t* context)
      : feature_(feature), context_(context) {}
  virtual ~kxCObjectShapes();
  kxCObjectShapes(const kxCObjectShapes&) = delete;
  kxCObjectShapes& operator=(const kxCObjectShapes&) = delete;

  bool Bind(uint32_t reference, const void* object);
  void Unbind();
  // Modes: 0 convert only, 1 clip, 2 thin and convert, 3 thin and clip.
  kxCShapeObject* GetShape(int32_t mode, bool prepare);
  const void* BoundObject() const { return object_; }

 private:
  void PrepareLayer(int32_t mode);
  kxIntPoint_t ToScreen(kxIntPoint_t p) const;
  bool FillOutline(const kxShapeRecord_t& rec, int32_t mode);

  kxIShapeRecordSource* feature_;  // owned by the caller
  const kxShapeDrawContext_t* context_;
  uint8_t type_ = 255;
  kxCShapeObject* shape_ = nullptr;
  const void* object_ = nullptr;
};
