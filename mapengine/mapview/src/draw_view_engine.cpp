// The map view context's view engine over the engine side's context.
#include "kx/mapview/draw_view_engine.h"

#include <cmath>
#include <new>

#include "kx/core/feature.h"
#include "kx/draw/registrydraw.h"
#include "kx/draw/viewcontext.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/terrain/terrainaccess.h"
#include "kx/view/map_axes.h"

namespace kxmapview {

namespace {

// Hands the context's picked draw objects to a picker's visitor, each by the
// reference its feature binds: the registry layers' current one when given,
// else the object's record in the layer of that position.
class PickForward final : public kxIPickVisitor {
 public:
  // The pointers are borrowed and must outlive this object. WalkObjects keeps it on the stack for
  // a single pick.
  PickForward(kxIObjectVisitor* visitor, const kxCRegistryDrawLayers* current,
              kxCLayerTable* layers)
      : m_pVisitor(visitor), m_pCurrent(current), m_pLayers(layers) {}
  void Begin() override { m_pVisitor->Reset(); }
  int32_t Visit(int32_t position, const kxDrawObject_t& object) override {
    // This reference, with the table position as its layer, is used as it stands when neither
    // branch below applies.
    kxObjectRef ref{object.map, static_cast<int16_t>(position), 0, object.reference};
    const kxObjectRef* current = m_pCurrent != nullptr ? &m_pCurrent->CurrentReference() : nullptr;
    // A highlighted object is read apart from the walk: the walk's current
    // reference is then another object's.
    if (current != nullptr && current->mapSlot == object.map &&
        current->record == object.reference) {
      // Takes over the whole current reference, including what the picked object alone does not
      // tell.
      ref = *current;
    } else if (kxCLayerCursor* layer = m_pLayers != nullptr && position >= 0
                                           ? m_pLayers->GetLayer(static_cast<uint32_t>(position))
                                           : nullptr;
               layer != nullptr && layer->info != nullptr) {
      // Features find their layer by its id, not by its table position.
      ref.layerId = layer->info->layerId;
    }
    // The feature is set before OnObject runs, so the visitor can already read the picked object
    // through it.
    if (kxCFeature* f = m_pVisitor->GetFeature()) f->SetObject(ref, nullptr);
    const int32_t more = m_pVisitor->OnObject(ref);
    return more != 0 ? 1 : 0;
  }

 private:
  kxIObjectVisitor* m_pVisitor;
  const kxCRegistryDrawLayers* m_pCurrent;
  kxCLayerTable* m_pLayers;
};

}  // namespace

int32_t kxCDrawTerrain::Elevation(const int32_t point[2], double* out) {
  if (m_pAccess == nullptr || out == nullptr) return 0;
  return m_pAccess->ElevationAt(point, out);
}

int32_t kxCDrawTerrain::SetShading(uint8_t on) {
  if (m_pAccess == nullptr) return 0;
  // The sense is reversed: shading on is mode 0 and off is mode 2. The mode is set on the terrain
  // access itself, so it applies to whoever else uses that access.
  m_pAccess->mode = on != 0 ? 0 : 2;
  return 1;
}

void kxCDrawTerrain::SetArea(const int32_t rect[4]) {
  if (m_pAccess != nullptr) m_pAccess->SetExtents(rect);
}

kxCDrawViewEngine::kxCDrawViewEngine(::kxCMapViewContext* context, kxCViewTransform* view,
                                     kxCLayerTable* layers, kxCMapCatalog* catalog,
                                     ::kxCTerrainAccess* terrain)
    : m_pContext(context), m_pView(view), m_pLayers(layers), m_pCatalog(catalog) {
  // If the allocation fails the pointer stays empty, the same state as with no terrain given.
  if (terrain != nullptr) m_pTerrain.reset(new (std::nothrow) kxCDrawTerrain(terrain));
}

kxCFeature* kxCDrawViewEngine::NewFeature() {
  // The caller owns the new feature and must expect null when memory runs out.
  return new (std::nothrow) kxCFeature(m_pLayers, m_pCatalog);
}

bool kxCDrawViewEngine::WalkObjects(const int32_t point[2], kxIObjectVisitor* visitor, uint8_t mode,
                                    const int32_t rect[4]) {
  // False means that no pick was made. True says only that the pick ran, not that an object was
  // found.
  if (m_pContext == nullptr || visitor == nullptr || !m_pContext->Attached()) return false;
  PickForward forward(visitor, m_pCurrent, m_pLayers);
  kxIntRect_t area{};
  if (rect != nullptr) area = {rect[0], rect[1], rect[2], rect[3]};
  // Only bit 0 of mode counts, so 3 acts like 1 and 2 like 0. A missing rectangle is passed on as
  // null, not as an empty area; area itself has to stay alive through the call.
  m_pContext->Pick(point[0], point[1], &forward, (mode & 1) != 0,
                   rect != nullptr ? &area : nullptr);
  return true;
}

void kxCDrawViewEngine::DegreesToMap(double longitude, double latitude, int32_t out[2]) {
  // Without a view the result is (0, 0), which a real point can also give. TransformPoint
  // therefore reports the missing view through its return value.
  out[0] = out[1] = 0;
  if (m_pView == nullptr) return;
  // Longitude is used directly as x, but latitude must first be converted to the y of the view's
  // plane.
  const kxScreenPoint p = m_pView->MapToScreen(longitude, kxViewYFromLatitude(latitude));
  out[0] = p.x, out[1] = p.y;
}

void kxCDrawViewEngine::SetView(const kxViewRecord_t& view) {
  // Without a context the request is dropped and not remembered for later.
  if (m_pContext == nullptr) return;
  kxViewParams p;
  p.centreX = view.centreX;
  // The record's y is minus the latitude; the context's plane has its own.
  p.centreY = kxViewYFromLatitude(-view.centreY);
  p.scale = view.metres;
  p.rotation = view.rotation;
  m_pContext->Recentre(p);
}

// A result of 0 means that there is no view.
double kxCDrawViewEngine::StoredMetres() { return m_pView != nullptr ? m_pView->groundScale : 0; }

void kxCDrawViewEngine::GetViewRect(int32_t out[4]) {
  // Without a context the rectangle is all zeros.
  const kxIntRect_t r = m_pContext != nullptr ? m_pContext->ScreenRect() : kxIntRect_t{};
  out[0] = r.xmin, out[1] = r.ymin, out[2] = r.xmax, out[3] = r.ymax;
}

bool kxCDrawViewEngine::TransformPoint(const int32_t in[2], int32_t out[2]) {
  out[0] = out[1] = 0;
  if (m_pView == nullptr) return false;
  // The input is in units of 0.00001 degree, longitude first: {1234567, 4500000} stands for
  // 12.34567 and 45.0 degrees.
  DegreesToMap(in[0] * 1e-5, in[1] * 1e-5, out);
  return true;
}

bool kxCDrawViewEngine::TestRect(const int32_t rect[4]) {
  if (m_pContext == nullptr) return false;
  const kxIntRect_t s = m_pContext->ScreenRect();
  // The comparisons are strict, so rectangles that only share an edge do not overlap. With a
  // screen from 0 to 800, one that starts at x = 800 fails and one that starts at 799 can pass.
  return rect[0] < s.xmax && rect[2] > s.xmin && rect[1] < s.ymax && rect[3] > s.ymin;
}

void kxCDrawViewEngine::SetScreenRect(const int32_t rect[4]) {
  if (m_pContext != nullptr) m_pContext->SetScreenRect({rect[0], rect[1], rect[2], rect[3]});
}

void kxCDrawViewEngine::ResetPreparation() {
  if (m_pContext != nullptr) m_pContext->Refresh(true);
}

}  // namespace kxmapview
