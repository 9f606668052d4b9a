// Draw sources: for each pass of a drawing plan, what the map view draws -
// a map's coverage polygon or region frame clipped to the view, the terrain's
// contour lines, or a layer's visible objects one by one with the attributes
// the map view needs (style, label mode, icon, shield style).
#pragma once

#include <cstdint>

#include "kx/draw/clipper.h"
#include "kx/draw/objectshapes.h"
#include "kx/geometry/geometry.h"
#include "kx/layers/layercursor.h"
#include "kx/maps/drawsetup.h"

struct kxMapInfo_t;

// A layer as the drawing sees it.
struct kxDrawLayer_t {
  uint16_t map = 0;
  uint16_t ids[2] = {};
  uint8_t kind = 0;  // layer kind (feature kind of its objects)
  uint8_t type = 0;  // layer type; 1 = point layer
  int32_t attribute = 0;
  uint16_t flags = 0;        // bit 0: flagged layer
  bool shown = true;         // switched on and visible in the drawing set-up
  bool scaleWindow[2] = {};  // the current scale inside the first, second window
  bool baseMap = false;
  kxShapeLayer_t shapeLayer;
};

// One object of a selected layer.
struct kxDrawObject_t {
  uint16_t map = 0;
  uint8_t kind = 0;   // 13 area, 15 label, 16 point of interest, other
  int32_t type = -1;  // -1 when the record cannot be decoded
  uint8_t category[2] = {};
  bool hasZoomRange = false;
  int32_t zoomMin = 0, zoomMax = 0;
  int32_t marine = -1;  // -1 no marine decoder takes it, else the decoder's display flag
  // Labels: the labelled object's kind and type, and its layer's visibility.
  uint8_t labelledKind = 0;
  int32_t labelledType = -1;
  bool labelledLayerShown = true;
  bool labelledBaseUnflagged = false;  // the labelled layer is a base-map layer, not flagged
  int32_t symbol = -1;                 // name facet: symbol number
  int32_t shield = -1;                 // name facet: shield number
  uint32_t reference = 0;
  int32_t position = -1;  // the layer position it was read from
  int32_t nameId = -1;    // the name identifier of a line or area, -1 none
  // The record's attribute data; valid while the object is the current one.
  const uint8_t* attr = nullptr;
  uint32_t attrLength = 0;
};

// The engine services the sources read: layers, their objects and the
// per-map tables. Stands in for the layer registry, cursors, style and symbol
// tables, category filter and forbidden types until those are joined.
class kxIDrawLayers {
 public:
  virtual ~kxIDrawLayers() = default;
  virtual bool Complete() const = 0;
  virtual bool InRange() const = 0;
  virtual bool StartRange(uint16_t start, uint16_t count) = 0;
  virtual int32_t NextInRange() = 0;  // next layer position, -1 at the end
  virtual void EndRange() = 0;
  virtual bool Layer(int32_t position, kxDrawLayer_t& out) = 0;
  virtual bool SelectObjects(int32_t position, const kxDblBox_t& area,
                             const kxDblBox_t& overlap) = 0;
  virtual const kxDrawObject_t* NextObject() = 0;
  virtual void ResetObjects() = 0;
  virtual int32_t StyleIndexOfType(uint16_t map, int32_t type) = 0;
  virtual bool TypeAllowed(uint16_t map, uint8_t kind, int32_t type) = 0;
  // -1 without a category filter, else whether the category is shown.
  virtual int32_t CategoryShown(int32_t position, uint8_t category, uint8_t sub) = 0;
  virtual int32_t ZoomLevel() = 0;
  virtual int32_t IconOfCategory(uint16_t map, const uint8_t category[2]) = 0;
  // The map's symbol table entry of a shield number, -1 when none.
  virtual int32_t ShieldStyleOfNumber(uint16_t map, int32_t number) = 0;
  virtual bool RegionBox(uint16_t map, kxDblBox_t& box) = 0;
  virtual bool SkipBaseMapLabels() = 0;  // a detail map covers the view and skipping is not allowed
  // One object by its reference, decoded apart from any running selection,
  // with its layer position and degree box; it stays the current object
  // (for the shape source too) until the next object is read. Null when it
  // cannot be decoded.
  virtual const kxDrawObject_t* ObjectByReference(const kxObjectRef& ref, kxDblBox_t* box) {
    (void)ref;
    (void)box;
    return nullptr;
  }
};

// The terrain as the contour pass sees it (the terrain accessor).
class kxIContourTerrain {
 public:
  virtual ~kxIContourTerrain() = default;
  virtual bool HasData() = 0;
  virtual bool EdgeFlag() = 0;
  virtual int32_t StateMode() = 0;
  virtual void ClearResult() = 0;
  virtual int32_t Level() = 0;
  virtual int32_t CurrentBlock() = 0;
  // Whether the terrain set meets the view's grid area of the rectangle.
  virtual bool MeetsView(const kxIntRect_t& rect) = 0;
  virtual void DrawContours(const kxIntRect_t& rect, void (*target)(void*), void* arg) = 0;
};

// A view's terrain as the map view context holds it: the contour pass's
// terrain, the drawing set-up's region test, and the per-view update.
class kxIViewTerrain : public kxIContourTerrain, public kxIDrawTerrain {
 public:
  virtual void SetView(kxCViewTransform* view) = 0;
  // Prepares the accessor for the screen rectangle at the view's scale.
  virtual void Update(const kxIntRect_t& screen) = 0;
};

class kxCDrawPreparation;
class kxCLayerObjectIter;
class kxCObjectHolder;

class kxCDrawSource {
 public:
  kxCDrawSource(kxCDrawPreparation* prep, int32_t kind) : prep(prep), kind(kind) {}
  virtual ~kxCDrawSource() = default;
  virtual kxCDrawSource* AsTerrain() { return kind == 2 ? this : nullptr; }
  virtual kxCDrawSource* AsCoverageUnder() { return kind == 3 ? this : nullptr; }
  virtual kxCDrawSource* AsCoverageOver() { return kind == 6 ? this : nullptr; }
  virtual kxCDrawSource* AsRegionFrame() { return kind == 7 ? this : nullptr; }
  virtual kxCDrawSource* AsPass8() { return kind == 8 ? this : nullptr; }
  virtual kxCDrawSource* AsPass9() { return kind == 9 ? this : nullptr; }
  virtual kxCLayerObjectIter* AsLayerObjects() { return nullptr; }

  // Kinds 3 and 6: the map's coverage polygon clipped; 7: the region frame.
  const kxCShape* Polygon();
  // Kind 2: draws the contours through the target; false when nothing is drawn.
  bool DrawTerrain(void (*target)(void*), void* arg);

  kxCDrawPreparation* prep;
  int32_t kind;
  int32_t mapIndex = -1;

 private:
  kxIntPoint_t ring_[5]{};
  uint8_t ringFlags_[5]{};
  uint16_t ringParts_[2]{};
};

class kxCObjectHolder {
 public:
  kxCObjectHolder(kxCDrawPreparation* prep, kxIShapeRecordSource* records,
                  const kxShapeDrawContext_t* ctx)
      : prep(prep), shapes(records, ctx) {}
  // Style, visibility, icon and allowed type from the object.
  bool Prepare(const kxDrawObject_t& object);
  int32_t StyleIndex() const { return style; }
  int32_t LabelMode() const { return allowed ? labelMode : 0; }
  int32_t ShieldStyle() const;
  int32_t IconReference() const;

  kxCDrawPreparation* prep;
  int32_t kind = 5;
  kxCObjectShapes shapes;
  bool marine = false;
  int32_t icon = -1;
  int32_t style = 5;
  bool visible = false;
  bool allowed = true;
  int32_t labelMode = 0;
  const kxDrawObject_t* object = nullptr;
};

class kxCLayerObjectIter : public kxCDrawSource {
 public:
  kxCLayerObjectIter(kxCDrawPreparation* prep, kxIShapeRecordSource* records,
                     const kxShapeDrawContext_t* ctx)
      : kxCDrawSource(prep, 4), holder(prep, records, ctx) {}
  kxCLayerObjectIter* AsLayerObjects() override { return this; }

  // The next visible layer of the running range; false at its end.
  bool NextLayer();
  // Prepares for one layer; false when it is missing.
  bool SetLayer(int32_t position);
  bool Begin();
  kxCObjectHolder* Next();

  int32_t position = -1;
  kxDrawLayer_t layer;
  kxCObjectHolder holder;
  bool active = false;
};
