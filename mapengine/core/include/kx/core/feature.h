// The map feature: how a caller looks at one map object. A feature is bound
// to an object and hands out facets, each holding one group of the object's
// data, made on first use, loaded lazily from the object record and cleared
// whenever the feature is bound again. One feature serves many objects in
// turn; it belongs to one thread and takes no lock.
//
//   unbound (state 0) --SetObject/SetObjectByIndex--> bound (state 1)
//   any --Reset--> unbound; facets stay made, their data cleared
#pragma once

#include <cstdint>

#include "kx/core/objrecord.h"

class kxCCollation;
class kxCFeature;
class kxCMapCatalog;
struct kxCLayerTable;

// The base of every facet (runtime heap).
class kxCFacet {
 public:
  virtual ~kxCFacet() = default;
  virtual void Clear() { m_bLoaded = 0; }
  virtual int32_t Load() = 0;
  virtual void Attach(kxCFeature* owner, const uint8_t* ownerState) {
    m_pOwner = owner;
    m_pOwnerState = ownerState;
  }
  int32_t IsLoaded() const { return m_bLoaded; }
  // The layer number a place reference facet names (record type 15); -1
  // for every other facet.
  virtual int32_t PlaceLayerNumber() const { return -1; }

  int32_t m_bLoaded = 0;
  kxCFeature* m_pOwner = nullptr;
  const uint8_t* m_pOwnerState = nullptr;
};

// Runs Load; a failed load clears the facet. The result of Load.
int32_t kxLoadFacet(kxCFacet* facet);

// Slot 4: the feature's object record.
class kxCRecordFacet : public kxCFacet {
 public:
  kxCRecordFacet(kxCLayerTable* layers, kxCMapCatalog* catalog) : m_Record(layers, catalog) {}
  void Clear() override;
  // Decodes the bound object.
  int32_t Load() override;
  kxCObjectRecord* Record() { return &m_Record; }

 private:
  kxCObjectRecord m_Record;
};

// Values a place search preset from a place entry.
class kxCEntryFacet : public kxCFacet {
 public:
  void Clear() override;
  int32_t Load() override { return 1; }

  int32_t m_nKeyOrRow = -1;
  int32_t m_bKeyedByRow = 0;
  uint8_t m_nClassCode = 255;
  int16_t m_nKindClass = -1;
  uint8_t m_nCategory = 255;
  uint8_t m_nSubcategory = 255;
};

// Classifies map objects into feature type codes (the map configuration
// installs one; without it the layer's class is the code).
class kxIFeatureClassifier {
 public:
  virtual ~kxIFeatureClassifier() = default;
  // Code, record type, classification word, in/out layer style word.
  virtual uint16_t Classify(uint16_t mapIndex, uint16_t code, uint8_t recordType, int16_t classWord,
                            int16_t* styleWord) = 0;
};
void kxSetFeatureClassifier(kxIFeatureClassifier* classifier);

// Slot 1: identifies and classifies the bound object.
class kxCNameFacet : public kxCFacet {
 public:
  void Clear() override;
  int32_t Load() override;
  void Attach(kxCFeature* owner, const uint8_t* ownerState) override;

  // From the entry facet when preset, else from the decoded record.
  int16_t KindClass();
  uint8_t Category();
  uint8_t Subcategory();
  int32_t PlaceKey();
  int32_t KeyedByRow();

  kxCMapCatalog* m_pCatalog = nullptr;
  kxCObjectRecord* m_pRecord = nullptr;
  uint32_t m_nMapLayerWord = 0xFFFF;  // map index -1, layer id 0
  uint32_t m_nObjectId = 0;
  uint32_t m_nOffset = 0;
  uint8_t m_nRecordType = 21;
  int32_t m_bIsPoi = 0;
  int16_t m_nFeatureType = -1;
  int16_t m_nStyleWord = -1;
  int16_t m_nLayerIndex = -1;
  int16_t m_nDescriptor = -1;
  int16_t m_nFirstLayer = -1;
  int16_t m_nMapExtra = -1;
  int16_t m_nMapIndex = -1;
  kxCEntryFacet m_Entry;

 private:
  kxCObjectRecord* decoded();
};

// What a place search hands a feature to bind it to the object of one of a
// place entry's occurrences (a place table row with its occurrences).
struct kxPlaceEntryBinding_t {
  bool valid = false;
  const kxObjectRef* occurrences = nullptr;
  uint32_t occurrenceCount = 0;
  bool keyedByRow = false;  // the table addresses its entries by row
  int32_t row = -1;
  int32_t key = -1;
  bool hasCategories = false;  // the table has a category record set
  uint8_t category = 255, subcategory = 255;
  uint8_t classCode = 255;
  // The table's place layer descriptor (its code pairs give kind classes).
  const struct kxGroupInfo_t* descriptor = nullptr;
  // Presets the place link facet from the entry; false fails the binding.
  bool (*presetLink)(kxCFacet* link, const kxPlaceEntryBinding_t& entry) = nullptr;
  const void* entry = nullptr;  // the place entry itself, for presetLink
};

class kxCFeature {
 public:
  enum Slot : int32_t {
    kName,
    kChart,
    kPlaceLink,
    kRecord,
    kExtended,
    kPlaceRef,
    kSeventh,
    kSlotCount
  };
  // Makes the facet of a slot other than the name and record slots (made
  // with kxCoreNew, as the feature frees them with kxCoreDelete); installed
  // by the code that owns the facet type. Null: out of memory.
  typedef kxCFacet* (*FacetMaker)();
  static FacetMaker InstallFacetMaker(Slot slot, FacetMaker make);
  // The collation of the place table of a layer, through the handle's
  // place table registry (installed by the place database code).
  typedef const kxCCollation* (*PlaceCollationLookup)(kxCFeature* feature, int32_t layer);
  static PlaceCollationLookup InstallPlaceCollationLookup(PlaceCollationLookup lookup);

  kxCFeature(kxCLayerTable* layers, kxCMapCatalog* catalog);
  virtual ~kxCFeature();
  kxCFeature(const kxCFeature&) = delete;
  kxCFeature& operator=(const kxCFeature&) = delete;

  void Reset();
  // Clears every facet but the record facet; the binding stays.
  void ClearAttributes();
  void SetObject(const kxObjectRef& ref, const uint8_t* location);
  void SetObjectByIndex(uint16_t layerIndex, uint32_t objectId, uint32_t offset);
  kxCRecordFacet* EnsureRecordFacet();

  kxCRecordFacet* GetRecordFacet();
  kxCNameFacet* GetNameFacet();
  kxCNameFacet* LoadNameFacet();
  // Slots 2, 3, 5 and 6: Get answers the facet when it holds data, else
  // Load; Load makes the facet (with the installed maker) when the slot is
  // empty and loads it unless it is loaded. Null when there is no maker,
  // no memory, or the facet could not load (an unbound feature never loads).
  kxCFacet* GetFacet(Slot s);
  kxCFacet* LoadFacet(Slot s);
  kxCFacet* GetChartFacet() { return GetFacet(kChart); }
  kxCFacet* LoadChartFacet() { return LoadFacet(kChart); }
  kxCFacet* GetPlaceLinkFacet() { return GetFacet(kPlaceLink); }
  kxCFacet* LoadPlaceLinkFacet() { return LoadFacet(kPlaceLink); }
  kxCFacet* GetExtendedFacet() { return GetFacet(kExtended); }
  kxCFacet* LoadExtendedFacet() { return LoadFacet(kExtended); }
  kxCFacet* GetPlaceRefFacet() { return GetFacet(kPlaceRef); }
  kxCFacet* LoadPlaceRefFacet() { return LoadFacet(kPlaceRef); }

  // Binds the feature to the object of the entry's occurrence and presets
  // the place link facet and the name facet's entry values (state 3). The
  // feature stays reset for an invalid entry, an occurrence beyond the
  // count, or a facet that cannot be made or preset.
  void SetFromPlaceEntry(const kxPlaceEntryBinding_t& entry, uint32_t occurrence);

  // The collation of the place table of the feature's layer (for record
  // type 15 the layer its place reference facet names); null when the
  // feature is unbound or any step finds nothing.
  const kxCCollation* GetPlaceCollation();

  kxCFacet* Slot(Slot s) const { return m_pSlots[s]; }

  uint8_t State() const { return m_nState; }
  int32_t IsValid() const { return m_bValid; }
  kxCLayerTable* Layers() const { return m_pLayers; }
  kxCMapCatalog* Catalog() const { return m_pCatalog; }

 private:
  kxCLayerTable* m_pLayers;
  kxCMapCatalog* m_pCatalog;
  uint8_t m_nState = 0;
  int32_t m_bValid = 0;
  kxCFacet* m_pSlots[kSlotCount] = {};
};
