// The renderer's engine view over the loaded maps of the map set: the view
// transform places the maps on the screen; a query selects, per visible layer
// of the layer table, the objects meeting the drawing extent through the
// layer cursors and their block query, decodes each with its record
// decoder and hands the renderer screen points. Step list: the opening
// step, per map its region frame, category outline and fill and its object
// layers in draw order, then the closing steps. With a drawing preparation
// the frame is planned by its pass log and drawn from its draw sources. The raster placement draws
// the registered raster maps under the view. UI thread only; the map set
// stays loaded while either is used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kx/maps/mapset.h"
#include "kx/mapview/holder_attributes.h"
#include "kx/mapview/renderer.h"
#include "kx/mapview/terrain_contours.h"
#include "kx/view/view_transform.h"

struct kxCLayerTable;
class kxCMapCatalog;
class kxCRasterRenderer;
class kxCRotatedImageTransformer;
class kxCRegistryRasterStore;
class kxCDbView;
class kxCMapViewContext;
class kxIViewTerrain;
class kxCLayerRegistry;
class kxCRegistryDrawLayers;
class kxICategorySource;
class kxCFeature;
struct kxObjectRef;
struct kxCRecordDecoder;

class kxCMapSetRenderEngine final : public kxIRenderEngine {
 public:
  explicit kxCMapSetRenderEngine(kxCMapSet* set);
  ~kxCMapSetRenderEngine() override;
  kxCMapSetRenderEngine(const kxCMapSetRenderEngine&) = delete;
  kxCMapSetRenderEngine& operator=(const kxCMapSetRenderEngine&) = delete;

  // The map point (degrees) at the centre of a width x height screen,
  // the scale in screen pixels per degree of latitude and the rotation in
  // degrees, clockwise. False when the maps are not loaded or the scale is
  // not above 0.
  bool SetView(int32_t width, int32_t height, double centreLon, double centreLat,
               double pixelsPerDegree, double rotationDegrees = 0.0);
  // The same with the map point shown at screen point (x, y) rather than the
  // centre (a position marker below the middle, say).
  //
  // With the latitude correction on (the default), the view transform's
  // latitude aspect stretches the view east-west by the cosine of the
  // latitude shown (taken in whole degrees a little toward the top of the
  // screen), so one pixel covers the same ground both ways; the scale along
  // a meridian stays pixelsPerDegree, so a ground scale of m metres per
  // pixel is pixelsPerDegree = kxMetresPerDegree / m. Off, the view is
  // plain longitude by latitude.
  bool SetViewAt(int32_t width, int32_t height, int32_t x, int32_t y, double lon, double lat,
                 double pixelsPerDegree, double rotationDegrees = 0.0);
  void SetLatitudeCorrection(bool on) { m_correctLatitude = on; }
  // The cosine in use (1 without the correction).
  double LatitudeFactor() const { return m_latitudeFactor; }
  // Centres the loaded maps' bounds on the screen, the whole of them shown.
  bool FitMaps(int32_t width, int32_t height);
  kxCViewTransform& View() { return m_view; }
  double PixelsPerDegree() const { return m_pixelsPerDegree; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }

  // The terrain whose contours the contour step draws (not owned; null:
  // none). It must work on this engine's view transform.
  void SetTerrain(::kxCTerrainAccess* terrain);

  // Plans the frame through the drawing preparation's pass log when one is
  // given (not owned; null: the engine's own step list and its own decoding).
  // Then what is drawn is what the passes' draw sources yield: each object
  // layer pass's objects with their shapes clipped to the visible area (the
  // style of their type, names only where the source allows labels), the
  // coverage and region-frame polygons clipped. The preparation must work on
  // this engine's view transform and its object-layer passes name layer
  // table positions; contour passes are kept only with a terrain.
  void SetPreparation(kxCDrawPreparation* preparation);

  // The engine's own drawing preparation, over a deep copy of the map set's
  // layer registry: layer cursors and a drawing set-up of its own (every
  // layer switched on), the set-up reading scale and region from the copy's
  // view, which follows this engine's view (with the engine's 32-pixel clip
  // margin as its screen rectangle). An engine-side view context over the
  // copy plans the frame and picks its objects. False (the engine decodes
  // its layers itself) when the maps are not loaded or the copy cannot be
  // made. SetPreparation with another preparation, or null, drops it; so
  // does the map set as it unloads its maps or goes. The map set's category
  // filter is built first when it is not (SetCategorySource(null)).
  bool MakeOwnPreparation();
  // The place databases' categories, by which planned frames filter their
  // points of interest (without a filter they show none): builds the map
  // set's category filter, every category shown, unless it has one; the
  // registry copies made after it share its switches. Null: the map set's
  // own place databases (maps without any leave the filter unbuilt). False
  // when the maps are not loaded.
  bool SetCategorySource(const ::kxICategorySource* databases);
  bool HasOwnPreparation() const { return m_pOwn != nullptr; }
  // The engine side's view context of the own preparation; null without.
  ::kxCMapViewContext* OwnContext() const;
  // The registry copy and its draw layers; null without the own preparation.
  kxCLayerRegistry* OwnRegistry() const;
  kxCRegistryDrawLayers* OwnLayers() const;
  // The terrain the own preparation's contour pass draws (not owned; null:
  // none): handed to its view context and drawing set-up. False without
  // the own preparation.
  bool SetViewTerrain(kxIViewTerrain* terrain);
  // The map set's terrain (when its maps have any) made over the copy's
  // view and given to the own preparation; it goes with the copy. False
  // without the own preparation or terrain.
  bool MakeOwnTerrain();
  // The height in metres of the ground at a screen point, from the own
  // preparation's terrain; false without one or where it has no data.
  bool Elevation(int32_t x, int32_t y, double* metres);

  // Layer switches by layer table index (every layer is shown at first).
  void SetLayerShown(int32_t layer, bool shown);
  // Objects the last query handed out, over all layers.
  int32_t ObjectCount() const { return m_objectCount; }

  // kxIRenderEngine.
  void SetDrawExtent(const kxIntRect_t& rect) override { m_extent = rect; }
  int32_t QueryLayers(const kxIntRect_t& visible, int32_t mode,
                      const kxIntRect_t* shifted) override;
  void BeginDrawing() override {}
  std::vector<kxDrawLayerEntry_t> DrawLayers() override { return m_entries; }
  // Gives the shared clip buffers back (the planned frame's polygons are
  // drawn).
  void EndLayers() override;
  void EndDrawing() override {}
  kxIRenderLayer* Layer(int16_t reference) override;
  int32_t MapType(int16_t reference) override;
  bool CoveragePolygon(int16_t reference, std::vector<kxPoint_t>* out) override;
  bool BoundaryPolygon(int16_t reference, std::vector<kxPoint_t>* out) override;
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override;
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override;
  int32_t Rotation() override;
  // Among the objects of the last query (the view they were read for).
  bool ReadObject(const kxMapObjectRef_t& ref, kxRenderObject_t* out) override;
  void PickObjects(int32_t x, int32_t y, int32_t distance,
                   std::vector<kxRenderObject_t>* out) override;
  // A planned frame's contour steps draw the preparation's terrain through
  // the pass's draw source; otherwise the terrain given to SetTerrain.
  kxIContourSource* Contours(int16_t reference) override;

 private:
  class ObjectLayer final : public kxIRenderLayer {
   public:
    int32_t kind = kLayerOther;
    std::vector<kxRenderObject_t> objects;
    int32_t Kind() override { return kind; }
    const std::vector<kxRenderObject_t>& Objects() override { return objects; }
  };
  void QueryLayer(kxCLayerTable* table, uint16_t index, const double area[4]);
  // The objects a layer pass's draw source yields.
  void QuerySource(const kxDrawLayerEntry_t& entry);
  // The clipped coverage (3) or region frame (7) polygon of a map's pass.
  bool SourcePolygon(int32_t code, int16_t reference, std::vector<kxPoint_t>* out);
  kxPoint_t ToScreen(double lon, double lat) const;
  // A point of interest (class 16): its category bytes, its category's
  // icon and its name.
  void SetPointOfInterest(uint16_t map, uint8_t category, uint8_t subcategory, const char* name,
                          kxRenderObject_t* o) const;
  // A place text (class 15) of a type 15 record: its box on the screen,
  // its anchor code and, when `named`, the name of the place entry it
  // refers to, read through a feature over `layers`.
  void SetPlaceText(kxCLayerTable* layers, const kxObjectRef& ref, const kxCRecordDecoder* d,
                    bool named, kxRenderObject_t* o);
  // The own preparation's view follows the engine's.
  void FollowView();
  void UpdatePickLayers();
  struct Own;

  kxCMapSet* m_pSet;
  kxCViewTransform m_view;
  double m_pixelsPerDegree = 0;
  bool m_correctLatitude = true;
  double m_latitudeFactor = 1.0;
  int32_t m_width = 0, m_height = 0;
  kxIntRect_t m_extent{};
  std::vector<kxDrawLayerEntry_t> m_entries;
  std::map<int16_t, ObjectLayer> m_layers;
  std::vector<uint8_t> m_hidden;
  int32_t m_objectCount = 0;
  std::unique_ptr<kxCTerrainContours> m_pContours;
  std::unique_ptr<kxCDrawLayerList> m_pPassLog;
  kxCDrawPreparation* m_pPrep = nullptr;  // the pass log's
  std::unique_ptr<Own> m_pOwn;
  std::unique_ptr<kxCSourceContours> m_pSourceContours;
  std::unique_ptr<kxCHolderAttributes> m_pAttributes;
  // Names the place texts of one query; made over the layer table it reads.
  std::unique_ptr<kxCFeature> m_pPlaceFeature;
  // Linked into the map set's listeners while the own preparation lives.
  class UnloadListener final : public kxCMapSetListener {
   public:
    explicit UnloadListener(kxCMapSetRenderEngine* engine) : m_pEngine(engine) {}
    void Notify(int32_t event) override;

   private:
    kxCMapSetRenderEngine* m_pEngine;
  };
  UnloadListener m_Listener{this};
};

// The registered raster maps (the layer image registry through
// kxCRegistryRasterStore) drawn under the view, turned and tilted with it.
class kxCMapSetRasterPlacement final : public kxIRasterPlacement {
 public:
  // The engine view (not owned) gives the transform and the screen size.
  explicit kxCMapSetRasterPlacement(kxCMapSetRenderEngine* engine);
  ~kxCMapSetRasterPlacement() override;
  kxCMapSetRasterPlacement(const kxCMapSetRasterPlacement&) = delete;
  kxCMapSetRasterPlacement& operator=(const kxCMapSetRasterPlacement&) = delete;

  bool Covers(const double bounds[4]) override;
  void Draw(kxCCanvas* canvas, const double bounds[4], const kxIntRect_t& screen, int32_t rotation,
            float metres, kxCPerspective* perspective, bool full) override;
  std::vector<kxRasterMapFrame_t> Frames(const double bounds[4]) override;

 private:
  kxCMapSetRenderEngine* m_pEngine;
  std::unique_ptr<kxCDbView> m_pView;
  std::unique_ptr<kxCRegistryRasterStore> m_pStore;
  std::unique_ptr<kxCRasterRenderer> m_pRenderer;
  std::unique_ptr<kxCRotatedImageTransformer> m_pTransformer;
};
