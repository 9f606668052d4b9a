// The layer registry: what a load produces for reading and drawing maps,
// bundled so that each database handle and map view context can work on a
// copy of it. A shallow copy shares the map set's layer table, databases,
// marine decoders, scale record and drawing set-up (one thread at a time,
// which the copy policy ensures); a deep copy clones them. Every copy has
// its own view transform. Registries that share one set of place databases
// share one reference-counted scratch buffer, whose count is atomic so
// handles and view contexts on several threads may come and go.
#pragma once

#include <atomic>
#include <cstdint>

class kxCViewTransform;
class kxCDrawSetup;
class kxCMarineDecoderTable;
struct kxCLayerTable;

constexpr uint32_t kxScratchBytes = 44376;

// A counted reference to a shared scratch buffer.
class kxScratchRef {
 public:
  struct Holder {
    std::atomic<int32_t> count;
    uint8_t* buffer;
  };
  kxScratchRef() = default;
  ~kxScratchRef() { Release(); }
  kxScratchRef(const kxScratchRef&) = delete;
  kxScratchRef& operator=(const kxScratchRef&) = delete;
  // A new holder of `buffer` with count 1 (the old reference released).
  bool Attach(uint8_t* buffer);
  // Takes a reference to the source's holder, releasing its own first.
  void Share(const kxScratchRef& source);
  // Drops the reference; the last one frees buffer and holder.
  void Release();
  uint8_t* Buffer() const { return m_holder ? m_holder->buffer : nullptr; }
  int32_t Count() const { return m_holder ? m_holder->count.load() : 0; }

 private:
  Holder* m_holder = nullptr;
};

// The place databases' objects as the registry holds them (the place
// engine provides them; null without).
class kxIRegistryDatabase {
 public:
  virtual ~kxIRegistryDatabase() = default;
  // A clone working with the given scratch buffer; null on failure.
  virtual kxIRegistryDatabase* Clone(uint8_t* scratch) const = 0;
};

class kxCLayerRegistry {
 public:
  kxCLayerRegistry() = default;
  kxCLayerRegistry(const kxCLayerRegistry&) = delete;
  kxCLayerRegistry& operator=(const kxCLayerRegistry&) = delete;

  static kxCLayerRegistry* Create();
  static kxCLayerRegistry* CopyShallow(const kxCLayerRegistry* source);
  // Null when a clone cannot be made.
  static kxCLayerRegistry* CopyDeep(const kxCLayerRegistry* source, bool privateFiles,
                                    bool privateDatabases);
  // ReleaseObjects, then the scratch reference; frees the registry.
  static void Destroy(kxCLayerRegistry* registry);

  // The view transform always; for a deep registry also the layer table
  // clone, the databases it owns, the scale record, the marine decoders and
  // the drawing set-up.
  void ReleaseObjects();
  bool IsComplete() const;
  // The shared scratch buffer, allocated when there is none; null without
  // memory.
  uint8_t* GetScratch();

  kxCLayerTable* m_pLayerTable = nullptr;
  kxIRegistryDatabase* m_pExternalDbs = nullptr;
  kxIRegistryDatabase* m_pPhoneticDb = nullptr;
  double* m_pCurrentScale = nullptr;
  kxCMarineDecoderTable* m_pMarine = nullptr;
  kxCViewTransform* m_pView = nullptr;
  kxCDrawSetup* m_pDrawSetup = nullptr;
  int32_t m_drawStatus = 0;
  kxIRegistryDatabase* m_pPlaceLayer = nullptr;
  double m_latThreshold = -1.0;
  double m_latTolerance = 0.1;
  double m_metresPerDegree = 1.0;
  int32_t m_ownsDatabases = 1;
  int32_t m_deep = 1;
  kxScratchRef m_scratch;
};
