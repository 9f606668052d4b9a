// Drawing over loaded maps: the layers, objects and per-map tables the draw
// sources read come from a layer registry (its layer table and range walk,
// the drawing set-up with its switches, visibility, scale windows, category
// filter and region list, the marine decoders), the map catalogue (map and
// layer records, shield tables) and the forbidden object types. Objects are
// walked with a decoded object in cursor mode over the layer's selection;
// the object shapes read the decoded object the walk stands on.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/core/objrecord.h"
#include "kx/draw/drawprep.h"
#include "kx/draw/drawsources.h"
#include "kx/draw/objectshapes.h"

class kxCLayerRegistry;
class kxCMapCatalog;
class kxCMapScaleTables;
class kxForbiddenTypes;
class kxCDrawSetup;
struct kxMapInfo_t;
struct kxLayerInfo_t;

// A map whose four drawing stages are all empty takes its draw groups as
// stages 0 to 2 (ordinary layers, second-group layers, label layers);
// stage 3 keeps only the map's region frame and coverage over.
void kxDrawStagesFromGroups(kxMapInfo_t& map);
// The icon of a point of interest's category and subcategory bytes: the
// map's own POI icons first, then its symbol table's; -1 none.
int32_t kxCategoryIconOfMap(const kxMapInfo_t* map, const uint8_t category[2]);

class kxCRegistryDrawLayers : public kxIDrawLayers, public kxIShapeRecordSource {
 public:
  // Nothing is owned; the scale tables and forbidden types may be null.
  kxCRegistryDrawLayers(kxCLayerRegistry* registry, kxCMapCatalog* catalog,
                        const kxForbiddenTypes* forbidden, kxCMapScaleTables* scales);
  ~kxCRegistryDrawLayers() override;
  kxCRegistryDrawLayers(const kxCRegistryDrawLayers&) = delete;
  kxCRegistryDrawLayers& operator=(const kxCRegistryDrawLayers&) = delete;

  // The preparation whose base-map skipping the label test reads.
  void SetPreparation(const kxCDrawPreparation* prep) { prep_ = prep; }
  // The catalogue's map records as the preparation takes them.
  kxMapInfo_t* const* Maps() const { return maps_.data(); }
  uint16_t MapCount() const { return static_cast<uint16_t>(maps_.size()); }

  bool Complete() const override;
  bool InRange() const override;
  bool StartRange(uint16_t start, uint16_t count) override;
  int32_t NextInRange() override;
  void EndRange() override;
  bool Layer(int32_t position, kxDrawLayer_t& out) override;
  bool SelectObjects(int32_t position, const kxDblBox_t& area, const kxDblBox_t& overlap) override;
  const kxDrawObject_t* NextObject() override;
  void ResetObjects() override;
  int32_t StyleIndexOfType(uint16_t map, int32_t type) override;
  bool TypeAllowed(uint16_t map, uint8_t kind, int32_t type) override;
  int32_t CategoryShown(int32_t position, uint8_t category, uint8_t sub) override;
  int32_t ZoomLevel() override;
  int32_t IconOfCategory(uint16_t map, const uint8_t category[2]) override;
  int32_t ShieldStyleOfNumber(uint16_t map, int32_t number) override;
  bool RegionBox(uint16_t map, kxDblBox_t& box) override;
  bool SkipBaseMapLabels() override;
  const kxDrawObject_t* ObjectByReference(const kxObjectRef& ref, kxDblBox_t* box) override;
  // The marine value with its unit of the current object, when a marine
  // decoder takes and shows it; 0 otherwise.
  int32_t MarineValue(const kxDrawObject_t& object, char* buffer, uint32_t size);

  // The shape record of the object the walk stands on.
  bool Bind(uint32_t reference, const void* object) override;
  void Reset() override;
  const kxShapeRecord_t* GetRecordFacet() override;

  // The identity of the object last yielded.
  const kxObjectRef& CurrentReference() const { return decoded_.Reference(); }
  const kxCObjectRecord& Decoded() const { return decoded_; }

 private:
  kxCDrawSetup* Setup() const;
  kxCLayerTable* Table() const;
  bool FillShape();
  void FillObject(const kxCObjectRecord& r, int32_t position);
  // The symbol or shield number the object's name gives.
  void FillNameCodes(const kxCObjectRecord& r, int32_t position);
  int32_t FeatureTypeCode(const kxCObjectRecord& r, const kxLayerInfo_t& layer) const;

  kxCLayerRegistry* registry_;
  kxCMapCatalog* catalog_;
  const kxForbiddenTypes* forbidden_;
  kxCMapScaleTables* scales_;
  const kxCDrawPreparation* prep_ = nullptr;
  std::vector<kxMapInfo_t*> maps_;
  kxCObjectRecord decoded_;
  kxCObjectRecord single_;                     // one object by reference
  const kxCObjectRecord* source_ = &decoded_;  // what the current object came from
  kxCLayerCursor* selected_ = nullptr;
  int32_t selectedPosition_ = -1;
  kxDrawObject_t object_;
  bool bound_ = false;
  bool shapeFilled_ = false;
  kxShapeRecord_t record_;
  kxCShape outline_;
  std::vector<kxIntPoint_t> points_;
  std::vector<uint16_t> parts_;
  std::vector<uint8_t> edges_;
};

// The preparation's link to a registry's drawing set-up.
class kxCDrawSetupJoin : public kxIDrawSetupLink {
 public:
  explicit kxCDrawSetupJoin(kxCDrawSetup* setup) : setup_(setup) {}
  void Update(const kxIntRect_t& drawn) override;
  void HideBaseMapRanges() override;
  bool TerrainActive() override;
  bool FullRedrawPending() override;

 private:
  kxCDrawSetup* setup_;
};
