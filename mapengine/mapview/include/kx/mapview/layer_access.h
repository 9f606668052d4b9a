// The layer access of a map view context: prepares the view engine's
// draw-layer list for the visible rectangle, hands out its entries and
// describes layers from the map catalogue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/mapview/draw_layers.h"
#include "kx/mapview/draw_objects.h"
#include "kx/mapview/style_table.h"

struct kxLayerDescription_t {
  double params[4] = {};
  double bounds[4] = {};
  int16_t layerIndex = -1;
  std::string name;
  std::string groupName;
  // 0 point (11), 1 area (12), 2 line (13), 3 point of interest (16),
  // 4 place reference (15), 5 none or other.
  int32_t kind = 5;
  // Low half: the layer's style word (-1 none); high half: the directory
  // header's 16-bit value.
  int32_t word = 0xFFFF;
  // The directory header's 32-bit value.
  uint32_t value = 0;
};

class kxCPlaceLayerList;
struct kxCLayerTable;
struct kxLayerInfo;

// The layer directory as the layer access reads it: the header of a layer
// by its index, null when the layer has none.
using kxLayerHeaderSource = std::function<const kxLayerInfo*(uint16_t layer)>;

// The headers of a layer table's layers (a layer whose header did not read
// has none); an empty source for a null table.
kxLayerHeaderSource kxLayerHeadersOf(const kxCLayerTable* table);

// A place row of a layer, as ReadPlaceName takes it.
struct kxPlaceRow_t {
  int32_t row;
  int32_t layer;
};

class kxCLayerAccess {
 public:
  // directory: the layer headers of the catalogue's layers, which give the
  // descriptions their parameters, bounds, record type and values; without
  // one the catalogue's entries alone.
  kxCLayerAccess(kxCDrawLayerList* list, kxCMapCatalog* catalog, kxLayerHeaderSource directory = {})
      : m_pList(list), m_pCatalog(catalog), m_directory(std::move(directory)) {}
  virtual ~kxCLayerAccess() = default;

  // rect: left, top, right, bottom pixels; clip may be null. 0, or
  // kxStatusNotReady without a list or when the preparation fails.
  int32_t Prepare(const int32_t rect[4], int32_t mode, const int32_t* clip);
  void Finish();
  uint16_t GetLayerCount() const;
  const kxDrawLayerEntry_t* GetLayers() const;
  static int32_t GetEntryCode(const kxDrawLayerEntry_t* entry) {
    return entry != nullptr ? entry->code : 0;
  }
  kxLayerDescription_t GetLayerDescription(uint16_t layerIndex) const;
  // Every layer of the catalogue as the styling by name reads it.
  std::vector<kxNamedLayer_t> NamedLayers() const;

  // The draw-layer list's clip rectangle; answers the previous one.
  kxIntRect_t SwapClipRect(const kxIntRect_t& rect);
  // The handle's place layers (not owned) that ReadPlaceName reads.
  void SetPlaceLayers(kxCPlaceLayerList* places) { m_pPlaces = places; }
  // The name of a row through the layer's place accessor; false without
  // one or when the row cannot be read.
  bool ReadPlaceName(const kxPlaceRow_t& entry, char* buffer, uint32_t size) const;
  // The layer's style object bound into the access's layer style; null
  // when the layer has none.
  kxCLayerStyle* GetLayerStyle(const kxDrawLayerEntry_t* layer);
  // A new label item (the caller's) owning the view engine's draw object of
  // the reference; null without a draw object or memory.
  kxCLabelItem* CreateLabelItem(const kxObjectRef& ref);

 private:
  kxCDrawLayerList* m_pList;
  kxCMapCatalog* m_pCatalog;
  kxLayerHeaderSource m_directory;
  kxCPlaceLayerList* m_pPlaces = nullptr;
  kxIntRect_t m_clip{};  // kept without a list
  kxCLayerStyle m_Style;
};
