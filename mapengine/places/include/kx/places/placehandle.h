// The place data of a map database handle: each handle (one per thread)
// gets its own external place database, the first one opened from the map
// set's place databases and every further one cloned from a live one, with
// the handle's place layer list and the reader's view of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kx/maps/dbhandle.h"
#include "kx/places/accessors.h"
#include "kx/places/externaldb.h"
#include "kx/places/layernames.h"
#include "kx/places/placereader.h"

struct kxCLayerTable;
class kxCCollation;
class kxCPhonemeDb;
class kxCFeature;

// What the map set's configuration gives the place databases. The layers,
// descriptors and sources are borrowed and outlive every handle.
struct kxPlaceDatabaseSetup_t {
  std::string names;  // database paths joined by ';'
  kxPlaceLayerRef_t* layers = nullptr;
  uint16_t layerCount = 0;
  kxCPlaceLayerGroup* descriptors = nullptr;
  uint16_t descriptorCount = 0;
  const kxPlaceDbSource_t* sources = nullptr;
  std::vector<int16_t> layerTables;   // catalogue layer -> place table
  std::vector<int16_t> databaseMaps;  // database -> the map whose layers its rows name, -1 none
  kxIPlaceGeometry* geometry = nullptr;
};

class kxCPlaceHandlePart : public kxCDbHandlePart {
 public:
  explicit kxCPlaceHandlePart(const kxPlaceDatabaseSetup_t& setup);
  ~kxCPlaceHandlePart() override;
  kxCPlaceHandlePart(const kxCPlaceHandlePart&) = delete;
  kxCPlaceHandlePart& operator=(const kxCPlaceHandlePart&) = delete;

  void Close() override;

  // Null when the databases did not open (or after Close).
  ExternalDBase* Database() const { return m_database.get(); }
  kxCPlaceLayerList* Layers() const { return m_layers.get(); }
  kxCPlaceDatabase* PlaceDatabase() const { return m_view.get(); }
  bool IsClone() const { return m_database && m_database->IsClone(); }

  // The handle's own clone of the maps' phoneme databases (taken over);
  // the street view reads a street's extra text through it.
  void SetPhonemes(std::unique_ptr<kxCPhonemeDb> phonemes);
  kxCPhonemeDb* Phonemes() const { return m_phonemes.get(); }
  // The address of an object's phoneme text in the phoneme table of a
  // place table; -1 when there is none.
  int64_t PhonemeTextAddress(int32_t placeTable, uint32_t objectId) const;
  // The phoneme text at an address (at most size - 1 characters).
  bool PhonemeText(int32_t placeTable, uint32_t address, char* buffer, uint32_t size) const;

  // The handle's part when it is a place part.
  static kxCPlaceHandlePart* Of(kxCDbHandle* handle);

  // Marine and topographic rows of database k name objects of map
  // maps[k] in this layer table (the handle's own); a null table names none.
  void NameObjectsFrom(kxCLayerTable* table, const std::vector<int16_t>& maps);

  // The features' place collation lookup while place databases are
  // installed: the collation of the place table of a layer, through the
  // place part of the handle whose layer table the feature reads; null when
  // that handle has no part or the layer no place table.
  static const kxCCollation* CollationOf(kxCFeature* feature, int32_t layer);
  // The place tables a feature's place link reads: those of the handle
  // whose layer table the feature reads, else those of the calling
  // thread's handle; false when there is neither.
  static bool RegistryOf(kxCFeature* feature, ExternalDBase** database,
                         std::vector<int16_t>* layerTables);
  // A part of the installed place databases over a layer table that is
  // no handle's (a map view's own copy of the tables), for the one thread
  // that reads that table: features over it find their place tables here.
  // Null without installed databases or when they do not open.
  static std::unique_ptr<kxCPlaceHandlePart> ForLayers(kxCLayerTable* table);

 private:
  kxCLayerTable* m_pLayerTable = nullptr;  // the handle's, named by NameObjectsFrom
  std::unique_ptr<ExternalDBase> m_database;
  std::vector<std::unique_ptr<kxCLayerObjectNames>> m_objectNames;
  std::unique_ptr<kxCPlaceLayerList> m_layers;
  std::unique_ptr<kxCPlaceDatabase> m_view;
  std::unique_ptr<kxCPhonemeDb> m_phonemes;
  std::vector<int16_t> m_layerTables;
  std::thread::id m_thread = std::this_thread::get_id();  // the handle's thread
};

// Every later handle gets a place part over these databases, and every
// feature a place link facet over its handle's place tables (so a map
// object under the cursor or a label is named by its place row); null
// setup removes both makers. The setup is copied.
void kxInstallPlaceDatabases(const kxPlaceDatabaseSetup_t* setup);
