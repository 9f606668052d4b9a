// Catalogue interface objects: how the rest of the system sees the loaded
// maps without touching the engine's records: a root collection of map
// groups, each a collection of per-map information objects; the growable
// pointer array behind them; the engine's global operation tables; the
// per-map lookup table built at start; and the holder release of record
// decoders. Failures answer false, null or -1 and log nothing. Built and
// read on the engine's start-up thread.
#pragma once

#include <cstdint>

struct kxCRecordDecoder;

// ---- pointer array ----

class kxCPtrArray {
 public:
  explicit kxCPtrArray(uint16_t capacity = 5, uint16_t growth = 5);
  ~kxCPtrArray();
  kxCPtrArray(const kxCPtrArray&) = delete;
  kxCPtrArray& operator=(const kxCPtrArray&) = delete;
  // False without memory or when the 16-bit count is full.
  bool Add(void* p);
  void* At(int32_t i) const { return i >= 0 && i <= m_last ? m_items[i] : nullptr; }
  int32_t Count() const { return m_last + 1; }
  uint16_t Capacity() const { return m_capacity; }

 private:
  uint16_t m_capacity;
  int32_t m_last = -1;
  uint16_t m_growth;
  void** m_items = nullptr;
};

// ---- records the items read ----

// The catalogue record of a loaded map.
struct kxMapCatalogRecord {
  char name[32];
  uint16_t layerCount;
  uint16_t firstIndex;  // the map's first element in the map set
  uint8_t kind;
  int32_t value;
  void* extension;
  const char* styleName;
  int32_t valueA, valueB;  // the two values the item copies
};

struct kxMapDescRecord {
  const char* text1;
  const char* text2;
};

// The map set as the catalogue sees it: elements by index and the
// catalogue record of a map by its index.
class kxIMapSetView {
 public:
  virtual ~kxIMapSetView() = default;
  virtual void* Element(uint32_t index) = 0;
  virtual const kxMapCatalogRecord* MapInfo(uint32_t mapIndex) = 0;
  virtual int32_t Value() = 0;
};

// An element of a collection.
class kxIMapElement {
 public:
  virtual ~kxIMapElement() = default;
  virtual void CopyName(char* buffer) const = 0;  // 32 bytes
  virtual bool IsActive() const { return false; }
  // The collection of a group element; null for a map item.
  virtual class kxCMapCollection* AsCollection() { return nullptr; }
  virtual const void* GetRecord() const { return nullptr; }
};

class kxCMapCollection;

class kxCMapInfoItem : public kxIMapElement {
 public:
  kxCMapInfoItem(const kxMapCatalogRecord* record, const kxMapDescRecord* desc,
                 kxCMapCollection* owner);
  void CopyName(char* buffer) const override;
  const void* GetRecord() const override { return m_record; }
  uint16_t GetLayerCount() const { return m_record->layerCount; }
  void* GetElement(uint32_t i) const;
  const char* GetText1() const;
  // Map kind 2 → 2, 3 → 3, 4 → 5, anything else → 1.
  int32_t GetKind() const;
  const char* GetText2() const;
  int32_t GetValue() const { return m_record->value; }
  int32_t Zero() const { return 0; }
  const char* GetStyleName() const;
  int32_t Offset16(int32_t a) const { return a + 16; }
  bool HasExtension() const { return m_record->extension != nullptr; }
  bool IsActive() const override { return m_active; }
  void SetActive(bool active) { m_active = active; }
  int32_t ValueA() const { return m_valueA; }
  int32_t ValueB() const { return m_valueB; }

 private:
  const kxMapCatalogRecord* m_record;
  const kxMapDescRecord* m_desc;
  kxCMapCollection* m_owner;
  int32_t m_valueA, m_valueB;
  bool m_active = false;
};

// Name test and conversion of the platform's text service.
struct kxTextService {
  bool (*accepts)(const char* name);
  void (*convert)(const char* in, char* out);  // out: 32 bytes
};
// No platform text service exists: null means names compare as they are.
void kxSetTextService(const kxTextService* service);

class kxCMapCollection : public kxIMapElement {
 public:
  kxCMapCollection(const void* owner, kxIMapSetView* mapSet);
  ~kxCMapCollection() override;  // destroys every element
  void CopyName(char* buffer) const override;
  kxCMapCollection* AsCollection() override { return this; }
  // Takes ownership of the element.
  bool Add(kxIMapElement* element);
  kxIMapElement* FirstActive() const;
  const void* GetOwner() const { return m_owner; }
  kxIMapElement* FindByName(const char* name) const;
  int32_t Zero() const { return 0; }
  kxIMapElement* First();
  kxIMapElement* Next();
  // The map item whose catalogue record is the map's, walking the groups.
  kxIMapElement* FindByMap(uint32_t mapIndex);
  int32_t MapSetValue() const { return m_mapSet ? m_mapSet->Value() : 0; }
  kxIMapSetView* MapSet() const { return m_mapSet; }
  int32_t Count() const { return m_items.Count(); }
  // The element at a position, null beyond; leaves the shared walk alone.
  kxIMapElement* At(int32_t i) const { return static_cast<kxIMapElement*>(m_items.At(i)); }

 private:
  const void* m_owner;
  kxCPtrArray m_items;
  int32_t m_iter = -1;
  kxIMapSetView* m_mapSet;
};

// ---- engine operation tables ----

struct kxEngineOps {
  int32_t (*op[5])(void*);
};
struct kxLayerCallbackTable {
  void (*layerSwitch)(void* map, int32_t value);
};
typedef void (*kxLayerSwitchFn)(void* map, int32_t zero, int32_t layer);

// Creates the default service object, installs the operation table and the
// layer callback table (forwarding (map, value) to `layerSwitch` with a
// first argument 0). Also known as kxCreateObjectRegistry.
bool kxInstallEngineOps(const kxEngineOps* ops, kxLayerSwitchFn layerSwitch);
// Both tables fall back to empty ones.
void kxUninstallEngineOps();
const kxEngineOps* kxEngineOpsTable();
const kxLayerCallbackTable* kxLayerCallbacks();

// ---- per-map lookup table ----

struct kxLookupEntry {
  uint16_t a;  // 0xFFFF: none
  uint16_t b;
};
// The data set: registered map count, the global list's entry count, and the
// entry of a map (false when it has none).
struct kxLookupSource {
  uint32_t mapCount;
  uint32_t listCount;
  bool (*entry)(void* context, uint32_t map, kxLookupEntry* out);
  void* context;
};
bool kxLookupTableBuild(const kxLookupSource* source);
const kxLookupEntry* kxLookupTableGet(uint32_t mapIndex);
uint32_t kxLookupTableFound();
uint32_t kxLookupTableBytes();
void kxLookupTableFree();

// Destroys the record decoder the holder points to and clears it.
void kxDecoderHolderRelease(kxCRecordDecoder** holder);
